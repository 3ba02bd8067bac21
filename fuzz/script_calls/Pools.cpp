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
        {Pool::Property,
         {"box.prop", "figure.prop", "shade.prop", "prefs.prop", "fresh.prop", "never.prop", "crossed.prop"}},
        // Keys of a number, a text, none, and every key the modules give a handle of a
        // resource (a name of another class is what a script or a data file gets wrong).
        {Pool::Key,
         {"Glow", "Shadow Properties", "Text String", "Never Key", "Walk Animator - Walk Boxes", "Walk Boxes",
          "Skeleton File", "D3D Mesh", "Text Font", "Dialog Resource", "Text Dialog File", "Rollover Cursor Props",
          "Rollover Mesh", "Cursor Texture", "Footsteps - Sound files"}},
        // A name of every class of resource the game has, for a value of any type.
        {Pool::Value,
         {"box.prop", "floor.wbox", "glow.anm", "wave.chore", "talk.dlg", "english.langdb", "fuzz.scene", "1.vox",
          "tone.aud", "fuzz.lua", "crossed.prop"}},
        // Cb1 to Cb3: functions an input defines (see Play).
        {Pool::Function, {"print", "FuzzNever", "SceneOpen", "", "Cb1", "Cb2", "Cb3"}},
        {Pool::Code, {"Cb1()", "Cb2()", "Cb3()", "glow.anm", "FuzzNever()", "print('loading')"}},
        // A key's types: of a number, a text, a place, a handle of a resource, none.
        {Pool::Type, {"float", "int", "bool", "class String", "class Vector3", "class Handle<PropertySet>",
                      "class Handle<Chore>", "never"}},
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
    case Pool::Vector: {
        // A place, then places no walk or move can reach: not a number, infinite, far.
        static const char* const kPlaces[] = {"plain", "plain", "plain", "plain", "nanpos", "infpos", "farpos"};
        return n < std::size(kPlaces) ? Named(kPlaces[n]) : WrongType(int(n));
    }
    case Pool::Result: {
        // An object an earlier call returned (a controller, a thread), else the wrong type.
        if (n >= 4) return WrongType(int(n));
        Value v;
        v.kind = Value::Result;
        v.index = int(n);
        return v;
    }
    case Pool::Value:
        // Any type: a name of each class, a number, a place, a flag.
        switch (n % 4) {
        case 0: break;
        case 1: return Pick(Pool::Number, n / 4);
        case 2: return Pick(Pool::Vector, n / 4);
        default: return Pick(Pool::Bool, n / 4);
        }
        n /= 4;
        break;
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
    const bool flag = name.size() > 1 && name[0] == 'b' && std::isupper(static_cast<unsigned char>(name[1]));
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name == "playbackcontroller" || name == "controller" || name == "thread") return Pool::Result;
    if (name == "luastring" || name == "lua_code") return Pool::Code;
    if (name == "typename" || name == "_propertyvaluetype") return Pool::Type;
    // Numbers a play, walk, wait or move takes, whatever else the name holds ("chore_length").
    if (Has(name, "length") || name == "_len" || Has(name, "time") || Has(name, "second") ||
        Has(name, "duration") || Has(name, "speed") || Has(name, "fade") || Has(name, "scale") ||
        Has(name, "volume") || Has(name, "degrees") || name == "vel" || name == "acc")
        return Pool::Number;
    if (name == "value" || name == "val" || name == "property_value" || name == "_keyvalue") return Pool::Value;
    if (Has(name, "agent") || Has(name, "cam") || Has(name, "user") || Has(name, "usee") || name == "newname" ||
        name == "actorname")
        return Pool::Agent;
    if (Has(name, "scene")) return Pool::Scene;
    if (Has(name, "chore")) return Pool::Chore;
    if (Has(name, "anim")) return Pool::Animation;
    if (Has(name, "aud") || Has(name, "vox") || Has(name, "voice") || Has(name, "sound")) return Pool::Sound;
    if (Has(name, "dialog") || Has(name, "branch") || Has(name, "item")) return Pool::Dialog;
    if (Has(name, "database") || Has(name, "language")) return Pool::Language;
    if (Has(name, "propertyset")) return Pool::Property;
    if (Has(name, "key")) return Pool::Key;
    if (Has(name, "prop")) return Pool::Property;
    if (Has(name, "func") || Has(name, "callback")) return Pool::Function;
    // One coordinate of a place or turn ("posX", "_quat_w") is a number.
    if ((Has(name, "pos") || Has(name, "rot") || Has(name, "quat")) && std::string("xyzw").find(name.back()) != std::string::npos)
        return Pool::Number;
    if (Has(name, "pos") || Has(name, "vec") || Has(name, "color") || Has(name, "quat") || Has(name, "rot") ||
        Has(name, "destination"))
        return Pool::Vector;
    if (flag || Has(name, "onoff") || Has(name, "enable") || Has(name, "hide") || Has(name, "has"))
        return Pool::Bool;
    if (Has(name, "name") || Has(name, "file") || Has(name, "res") || Has(name, "texture") || Has(name, "mesh") ||
        Has(name, "movie") || Has(name, "walk") || Has(name, "skeleton") || Has(name, "container") ||
        Has(name, "script") || Has(name, "font"))
        return Pool::File;
    if (Has(name, "x") || Has(name, "y") || Has(name, "z") || Has(name, "index") || Has(name, "id") ||
        Has(name, "radius") || Has(name, "width") || Has(name, "height") || Has(name, "amount") ||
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
            f.returns = prototype.substr(0, prototype.find(' '));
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


bool IsRegistered(const std::string& name) { return gFunctionByName.count(name) != 0; }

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
