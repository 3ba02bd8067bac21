#include "script/ScriptCallbacks.h"

#include "core/Console.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptConversions.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "script/StackIndex.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace ScriptManager {

namespace {

// Where a script named a callback's function, and whether the name was said missing in
// the current script state.
struct Naming {
    String place;
    String setter;
    uint64_t reportedIn = 0;
};
using NamingKey = std::pair<std::string, std::string>;  // the callback's kind, the name

// A game names a handful of callbacks; a script that names thousands (in a loop) must
// not grow this without end: past the bound the notes start afresh, and a report then
// may lack its place.
constexpr size_t kMostNamings = 4096;

std::map<NamingKey, Naming>& Namings() {
    static auto* namings = new std::map<NamingKey, Naming>;
    return *namings;
}

NamingKey KeyOf(const char* kind, const String& name) { return {kind, std::string(name.c_str(), name.size())}; }

// The state whose script runs now: the thread being resumed, else the main state.
lua_State* RunningState() { return gpCurrentCoroutine ? gpCurrentCoroutine : GetState(); }

void NoteIn(lua_State* L, const char* kind, const String& name) {
    if (!L || name.empty()) return;
    const RunningScriptFunction running = FindRunningScriptFunction(L);
    if (!running.record || !running.record->mName) return;
    String place = GetScriptLocation(L);
    // No script place: the location is the native stack, no help to a game maker.
    if (!place.empty() && place[0] == '\n') place.clear();
    auto& namings = Namings();
    if (namings.size() >= kMostNamings) namings.clear();
    Naming& naming = namings[KeyOf(kind, name)];
    naming.place = place;
    naming.setter = running.record->mName;
}

// The name of a global (a string key of the globals table) whose value is the function at
// `index`; the first in byte order when several hold it, so that the choice is the same
// run after run.
bool GlobalNameOf(lua_State* L, int index, String& name) {
    bool found = false;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, index)) {
            size_t length = 0;
            const char* key = lua_tolstring(L, -2, &length);
            String candidate(key, length);
            if (!found || std::string(candidate.c_str(), candidate.size()) < std::string(name.c_str(), name.size()))
                name = candidate;
            found = true;
        }
        lua_pop(L, 1);
    }
    return found;
}

bool IsReservedWord(const std::string& word) {
    static constexpr const char* kReserved[] = {"and",  "break", "do",    "else", "elseif", "end",   "false",
                                                "for",  "function", "if", "in",   "local",  "nil",   "not",
                                                "or",   "repeat", "return", "then", "true", "until", "while"};
    for (const char* reserved : kReserved)
        if (word == reserved) return true;
    return false;
}

}  // namespace

bool ToCallbackName(lua_State* L, int index, const char* kind, String& name) {
    index = AbsoluteIndex(L, index);
    switch (lua_type(L, index)) {
    case LUA_TNONE:
    case LUA_TNIL:
        // Nil is how games switch a callback off.
        name.clear();
        return true;
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        name = String(text, length);
        NoteIn(L, kind, name);
        return true;
    }
    case LUA_TFUNCTION: {
        String global;
        if (!GlobalNameOf(L, index, global)) {
            // A local or anonymous function: the engine calls callbacks by a global's name.
            ReportNotTaken(L, index, "a global function, or the name of one (no global holds this function),");
            return false;
        }
        name = global;
        NoteIn(L, kind, name);
        return true;
    }
    default:
        ReportNotTaken(L, index, "a function's name (a text)");
        return false;
    }
}

void NoteCallbackName(const char* kind, const String& name) { NoteIn(RunningState(), kind, name); }

namespace {
std::map<std::string, const char*>& CallbackKeys() {
    static auto* keys = new std::map<std::string, const char*>;
    return *keys;
}
}  // namespace

void RegisterCallbackKey(const char* key, const char* kind) { CallbackKeys()[key] = kind; }

void NoteCallbackKey(lua_State* L, const String& key, const String& value) {
    const auto& keys = CallbackKeys();
    if (keys.empty()) return;
    const auto found = keys.find(std::string(key.c_str(), key.size()));
    if (found != keys.end()) NoteIn(L, found->second, value);
}

bool CallbackIsDue(const char* kind, const String& name, const String& origin) {
    if (name.empty()) return false;
    if (FunctionExists(name)) return true;
    if (!GetState()) return false;
    auto& namings = Namings();
    if (namings.size() >= kMostNamings) namings.clear();
    Naming& naming = namings[KeyOf(kind, name)];
    // Once per state: a callback due every frame (a rollover, a key) says it once.
    const uint64_t generation = GetStateGeneration();
    if (naming.reportedIn == generation) return false;
    naming.reportedIn = generation;
    String text;
    if (!naming.setter.empty()) {
        if (!naming.place.empty()) text.append(naming.place).append(": ");
        text.append(naming.setter).append(": ");
    } else if (!origin.empty()) {
        text.append(origin).append(": ");
    }
    // A page of text given for a name makes no page of report: its start is enough.
    const std::string quoted = ScriptFrame::Quoted(ScriptTextName(name));
    text.append("no function is named ")
        .append(String(quoted.data(), quoted.size()))
        .append(" as ")
        .append(kind)
        .append(" is due; it calls nothing (define a global function of that name before then, or name one "
                "that is defined)");
    ConsoleReport(0, "ScriptError", text);
    return false;
}

String CalledFunctionName(const String& text) {
    std::string word(text.c_str(), text.size());
    if (word.size() > 2 && word.compare(word.size() - 2, 2, "()") == 0) word.resize(word.size() - 2);
    // A Lua name, in ASCII whatever the locale.
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (word.empty() || !letter(word[0])) return String();
    for (char c : word)
        if (!letter(c) && !(c >= '0' && c <= '9')) return String();
    if (IsReservedWord(word)) return String();
    return String(word.c_str(), word.size());
}

void RunCallbackText(const char* kind, const String& text, const String& origin) {
    const String function = CalledFunctionName(text);
    if (function.empty()) {
        DoString(text);
        return;
    }
    // Run as the text the name makes, as a text naming it this way always ran.
    if (CallbackIsDue(kind, function, origin)) DoString(String(function).append("()"));
}

}  // namespace ScriptManager
