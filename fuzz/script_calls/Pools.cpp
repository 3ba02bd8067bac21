// The pools the arguments of calls draw from, and which pool each parameter of the
// registered functions takes, by the name its prototype gives it.
#include <cctype>
#include <cmath>
#include <iterator>

#include "script/ScriptManager.h"
#include "ScriptCalls.h"

namespace script_calls {

Value Text(std::string text)
{
    Value v;
    v.kind = Value::Text;
    v.text = std::move(text);
    return v;
}
Value Num(double n)
{
    Value v;
    v.kind = Value::Number;
    v.number = n;
    return v;
}
Value Named(const char* name)
{
    Value v;
    v.kind = Value::Named;
    v.text = name;
    return v;
}

std::vector<std::string> gFileNames;

const std::vector<std::string>& Names(Pool pool)
{
    static const std::map<Pool, std::vector<std::string>> names = {
        {Pool::Agent, {"hero", "fig", "fig_shadow", "gone", "renamed", "nobody", "fuzz.scene"}},
        {Pool::Scene, {"fuzz", "fuzz.scene", "other", "other.scene", "fresh", "never"}},
        {Pool::Chore, {"wave", "talk", "wave.chore", "talk.chore", "fresh.chore", "never"}},
        {Pool::Animation, {"glow", "glow.anm", "fresh.anm", "never.anm"}},
        {Pool::Sound, {"tone.aud", "1.vox", "never.aud"}},
        {Pool::Dialog, {"talk.dlg", "greeting", "hello", "never.dlg"}},
        {Pool::Language, {"english.langdb", "french.langdb", "english", "french", "never.langdb"}},
        {Pool::Property, {"box.prop", "figure.prop", "shade.prop", "prefs.prop", "fresh.prop", "never.prop"}},
        {Pool::Key, {"Glow", "Shadow Properties", "Text String", "Never Key"}},
        {Pool::Function, {"print", "FuzzNever", "SceneOpen", ""}},
    };
    if (pool == Pool::File) return gFileNames;
    const auto found = names.find(pool);
    static const std::vector<std::string> none;
    return found == names.end() ? none : found->second;
}

// The forms of a name that scripts get wrong or that attack the file system.
std::string Hostile(const std::string& name, int form)
{
    switch (form) {
    case 0: return name;
    case 1: return name + std::string("\0.x", 3);
    case 2: return name + "\n";
    case 3: return "../" + name;
    case 4: return "link/" + name;
    case 5: return name + "\x7f";
    case 6: return name.substr(0, name.rfind('.') == std::string::npos ? name.size() : name.rfind('.'));
    case 7: return "";
    case 8: return "..";
    case 9: return std::string(300, 'n') + name;
    case 10: return "link/sentinel.txt";
    default: return std::string("\0", 1) + name;
    }
}

// Values of the wrong type, every pool's too.
Value WrongType(int n)
{
    switch (n % 6) {
    case 0: return Value();
    case 1: return Num(0);
    case 2: return Named("plain");
    case 3: return Named("gone");
    case 4: return Named("func");
    default: return Named("props");
    }
}

Value Pick(Pool pool, uint64_t n)
{
    switch (pool) {
    case Pool::Number: return n < std::size(kNumbers) ? Num(kNumbers[n]) : WrongType(int(n));
    case Pool::Bool: {
        Value v;
        v.kind = n < 2 ? Value::Boolean : Value::Nil;
        v.number = double(n & 1);
        return n < 3 ? v : WrongType(int(n));
    }
    case Pool::Vector: return n < 4 ? Named("plain") : WrongType(int(n));
    case Pool::Any: {
        static const Pool kinds[] = {Pool::Agent, Pool::File, Pool::Number, Pool::Scene, Pool::Chore};
        return Pick(kinds[n % std::size(kinds)], n / std::size(kinds));
    }
    default: break;
    }
    const std::vector<std::string>& names = Names(pool);
    if (names.empty()) return WrongType(int(n));
    const uint64_t count = names.size();
    if (pool == Pool::Agent && n % 4 == 3) return Named(n % 8 == 3 ? "hero" : "gone");
    const uint64_t form = n / count;
    if (form >= uint64_t(kHostileForms)) return WrongType(int(form));
    return Text(Hostile(names[n % count], int(form)));
}

bool Has(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

// The pool of a parameter, by the name its function's prototype gives it.
Pool PoolOf(std::string name)
{
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (Has(name, "agent") || Has(name, "cam") || Has(name, "user") || Has(name, "usee")) return Pool::Agent;
    if (Has(name, "scene")) return Pool::Scene;
    if (Has(name, "chore")) return Pool::Chore;
    if (Has(name, "anim")) return Pool::Animation;
    if (Has(name, "aud") || Has(name, "vox") || Has(name, "voice") || Has(name, "sound")) return Pool::Sound;
    if (Has(name, "dialog") || Has(name, "branch") || Has(name, "item")) return Pool::Dialog;
    if (Has(name, "database") || Has(name, "language")) return Pool::Language;
    if (Has(name, "prop")) return Pool::Property;
    if (Has(name, "key")) return Pool::Key;
    if (Has(name, "func") || Has(name, "callback")) return Pool::Function;
    if (Has(name, "pos") || Has(name, "vec") || Has(name, "color") || Has(name, "quat") || Has(name, "rot"))
        return Pool::Vector;
    if (Has(name, "onoff") || Has(name, "enable") || Has(name, "hide") || Has(name, "has") ||
        (name.size() > 1 && name[0] == 'b' && std::isupper(static_cast<unsigned char>(name[1]))))
        return Pool::Bool;
    if (Has(name, "name") || Has(name, "file") || Has(name, "res") || Has(name, "texture") || Has(name, "mesh") ||
        Has(name, "movie") || Has(name, "walk") || Has(name, "skeleton") || Has(name, "container") ||
        Has(name, "script") || Has(name, "font"))
        return Pool::File;
    if (Has(name, "x") || Has(name, "y") || Has(name, "z") || Has(name, "time") || Has(name, "scale") ||
        Has(name, "index") || Has(name, "id") || Has(name, "radius") || Has(name, "width") || Has(name, "height") ||
        Has(name, "amount") || Has(name, "volume") || Has(name, "second") || Has(name, "speed") ||
        Has(name, "count") || Has(name, "num") || Has(name, "priority") || Has(name, "value"))
        return Pool::Number;
    return Pool::Any;
}

// ---- the registered functions ----

std::vector<Function> gFunctions;
std::map<std::string, size_t> gFunctionByName;

void ReadRegistrations()
{
    gFunctions.clear();
    gFunctionByName.clear();
    for (const LuaFunctionList* list : ScriptManager::GetCategoryList())
        for (LuaFunctionRegObject* record = list->mpHead; record; record = LuaFunctionList::Next(record)) {
            Function f;
            f.name = record->mName;
            f.function = record->GetFunction();
            const std::string prototype = record->mPrototype ? record->mPrototype : "";
            const size_t open = prototype.find('('), close = prototype.rfind(')');
            if (open != std::string::npos && close != std::string::npos && close > open + 1) {
                std::string parameter;
                for (size_t i = open + 1; i <= close; ++i) {
                    const char c = prototype[i];
                    if (c == ',' || c == ')') {
                        parameter.erase(0, parameter.find_first_not_of(" []"));
                        if (!parameter.empty()) f.parameters.push_back(PoolOf(parameter));
                        parameter.clear();
                    } else {
                        parameter += c;
                    }
                }
            }
            gFunctionByName.emplace(f.name, gFunctions.size());
            gFunctions.push_back(std::move(f));
        }
    if (gFunctions.empty()) Fail("no script function is registered");
}


const Function& FunctionNamed(const std::string& name)
{
    const auto found = gFunctionByName.find(name);
    if (found != gFunctionByName.end()) return gFunctions[found->second];
    uint64_t hash = 1469598103934665603ull;
    for (const char c : name) hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    const Function& chosen = gFunctions[hash % gFunctions.size()];
    if (gShow) std::fprintf(gOut, "(%s is not registered: %s is called)\n", name.c_str(), chosen.name.c_str());
    return chosen;
}

}  // namespace script_calls
