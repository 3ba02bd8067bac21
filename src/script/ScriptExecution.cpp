// Reading script files, engine calls into scripts, script locations and the
// Lua "print" and "_ALERT".
#include "script/ScriptExecution.h"

#include "core/BlowfishCipher.h"
#include "core/Console.h"
#include "core/EngineHeap.h"
#include "core/FileInterface.h"
#include "core/ScratchBlock.h"
#include "core/Seams.h"
#include "platform/PlatformError.h"
#include "resource/FileSysBase.h"
#include "resource/LuaMemoryReader.h"
#include "script/LuaAdaptation.h"
#include "script/ProtectedCall.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"
#include "script/ScriptObject.h"
#include "script/StackIndex.h"
#include "script/ScriptThreads.h"

#include <execinfo.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

extern "C" {
#include <lauxlib.h>
}

namespace ScriptManager {

namespace {

// Opens `name` for reading through the file system; null when it is not there.
FileInterface* OpenScript(const String& name) {
    FileSysBase* files = FileSysBase::Get();
    return files ? files->Open(name, 2) : nullptr;
}

// Why a script could not be read: the system's text for an error the attempt
// recorded, else `otherwise` (a file that is not there records none).
String ReadFailure(const char* otherwise) {
    const int code = PlatformGetLastError();
    if (code == 0 || code == ENOENT || code == ENOTDIR) return String(otherwise);
    return String(PlatformErrorText().c_str());
}

// The native call stack, one frame a line ("" when the platform gives none).
String NativeBacktrace() {
    void* frames[64];
    int count = backtrace(frames, 64);
    String text;
    if (count <= 0) return text;
    char** names = backtrace_symbols(frames, count);
    if (!names) return text;
    for (int i = 0; i < count; ++i) {
        text.append(names[i]);
        text.append("\n");
    }
    std::free(names);
    return text;
}

// The enciphered form of a script, tried before the name itself.
String EncipheredName(const String& name) {
    String enciphered = name;
    enciphered.SetExtension("lenc");
    return enciphered;
}

}  // namespace

bool ScriptFileExists(const String& name) {
    FileSysBase* files = FileSysBase::Get();
    return files && !name.empty() && (files->Exists(EncipheredName(name)) || files->Exists(name));
}

namespace {

// Why a script's text is not loaded, or null: Lua 5.1 runs bytecode unverified, and a
// crafted chunk can corrupt memory. Files and script texts alike are read here.
const char* PrecompiledRefusal(const char* bytes, size_t size) {
    return size > 0 && bytes[0] == LUA_SIGNATURE[0] ? "precompiled scripts are not loaded" : nullptr;
}

// Reads and loads the script `fileName` onto L's stack (0), or gives the status with
// the reason in `why` and nothing pushed. lua_load is protected within: nothing here
// meets a Lua error while the text's block is held.
int ReadScriptFile(lua_State* L, const String& fileName, String& why) {
    String chunkName("@");
    chunkName.append(fileName);

    // An error left by earlier work must not be given as this script's.
    PlatformSetLastError(0);
    FileInterface* file = OpenScript(EncipheredName(fileName));
    bool isEnciphered = file != nullptr;
    if (!file) file = OpenScript(fileName);
    if (!file) {
        ConsoleReport(0, nullptr, String("File not found:  ").append(fileName));
        why = ReadFailure("not found");
        return LUA_ERRRUN;
    }

    int size = FileSizeFromStart(file);
    if (size < 0) {
        file->Close();
        why = ReadFailure("size unknown");
        return LUA_ERRRUN;
    }
    ScratchBlock text{size_t(size)};
    if (!text.Bytes()) {
        file->Close();
        why = "not enough memory";
        return LUA_ERRMEM;
    }
    int got = size > 0 ? file->Read(text.Bytes(), size) : 0;
    file->Close();
    if (got != size) {
        why = ReadFailure("cut short");
        return LUA_ERRRUN;
    }

    if (isEnciphered) {
        BlowfishCipher cipher;
        cipher.Initialize();
        cipher.Decrypt(text.Bytes(), size_t(size) & ~size_t(7));
    }

    if (const char* refusal = PrecompiledRefusal(text.Bytes(), size_t(size))) {
        ConsoleReport(0, "ScriptError", String("Precompiled script refused: ").append(fileName));
        why = refusal;
        return LUA_ERRSYNTAX;
    }

    LuaMemoryReaderData data{text.Bytes(), size_t(size), 0};
    return lua_load(L, LuaMemoryReader, &data, chunkName.c_str());
}

}  // namespace

int LoadScriptFile(lua_State* L, const char* name) {
    // The reason is pushed once every block is let go: called by the game's code (dofile),
    // a push may meet the script heap's limit, and the error must find nothing held.
    char reason[512];
    int status;
    {
        String why;
        status = ReadScriptFile(L, String(name), why);
        if (status == 0) return 0;
        // lua_load's own message is on the stack already.
        if (why.empty()) return status;
        std::snprintf(reason, sizeof reason, "%s", why.c_str());
    }
    if (status == LUA_ERRSYNTAX)
        lua_pushfstring(L, "%s: %s", name, reason);
    else
        lua_pushfstring(L, "cannot read %s: %s", name, reason);
    return status;
}

namespace {

// Pushes the global `name` (read without metamethods) and what `pushArguments` pushes.
// Gives the number of values pushed: 0 when `name` holds no function (nothing pushed).
template <class Push>
int PushFunctionCall(lua_State* L, const String& name, Push& pushArguments) {
    const int top = lua_gettop(L);
    lua_pushlstring(L, name.c_str(), name.size());
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        return 0;
    }
    pushArguments(L);
    return lua_gettop(L) - top;
}

void PushNothing(lua_State*) {}

// After PushFunctionCall gave `pushed` above `top`: the call, or the report of a name that
// holds no function.
void CallPushed(lua_State* L, int top, int pushed, const String& name) {
    if (pushed > 0)
        CallFunctionAtStack(L, top + 1, name);
    else
        ConsoleReport(0, "ScriptError", name);
}

}  // namespace

bool FunctionExists(const String& name) {
    lua_State* L = GetState();
    if (!L) return false;
    auto push = PushNothing;
    const bool isFunction = PushFunctionCall(L, name, push) > 0;
    if (isFunction) lua_pop(L, 1);
    return isFunction;
}

bool GetFunction(lua_State* L, const String& name, int* index) {
    auto push = PushNothing;
    const int top = lua_gettop(L);
    if (index) *index = top + 1;
    if (PushFunctionCall(L, name, push) > 0) return true;
    ConsoleReport(0, "ScriptError", name);
    return false;
}

namespace {

// The function at `index` called with the values above it, to its end, as no script
// thread (it must finish at once: a wait in it is said as outside a thread). True with
// its results in its place; false, the error reported and its message left there.
bool CallAtOnce(lua_State* L, int index, const String& name) {
    NoCurrentThread outside;
    if (CallFunctionOnStack(L, index) == 0) return true;
    // Every caller drops what is left on the stack: unreported, the error would be lost.
    String text = name;
    if (!text.empty()) text.append(": ");
    ConsoleReportScriptText(0, "ScriptError", text.append(ErrorText(L, -1)));
    ReportScriptFailure(name.empty() ? String("A script callback")
                                     : String("The script callback \"").append(name).append("\""));
    return false;
}

}  // namespace

void CallFunctionAtStack(lua_State* L, int index, const String& name) {
    if (GetCallbacksAsThreads())
        StartCallbackThread(L, index, name);
    else
        CallAtOnce(L, index, name);
}

namespace {

enum class Loaded { eFunction, eNotCompiled, eRaised };

// loadstring(text, name): eFunction with the function pushed, else nothing pushed: Lua's
// reason in `why` (when given) for a text that does not compile; eRaised when reading
// `loadstring` (a strict script's globals) or calling it raised (said, as the text's error).
Loaded LoadString(lua_State* L, const String& text, const String& name, String* why = nullptr) {
    const String what = String("The script text \"").append(ScriptTextName(text)).append("\"");
    auto read = [](lua_State* state) { lua_getglobal(state, "loadstring"); };
    if (!RunReported(L, what, read, 0, 1)) return Loaded::eRaised;
    lua_pushlstring(L, text.c_str(), text.size());
    lua_pushlstring(L, name.c_str(), name.size());
    if (ProtectedCall(L, 2, 2) != 0) {
        ReportProtectedError(L, what);
        return Loaded::eRaised;
    }
    if (lua_isfunction(L, -2)) {
        lua_pop(L, 1);
        return Loaded::eFunction;
    }
    if (why) *why = ErrorText(L, -1);
    lua_pop(L, 2);
    return Loaded::eNotCompiled;
}

// tostring(value) for each value from `first` on: their texts. Where a text cannot be had
// (tostring unreadable or raising, or giving neither a text nor a number, which Lua's own
// print refuses too), that is said as an error of `ran`, the script text, at the place of
// the script that ran it, and the text is empty.
void TextsOf(lua_State* L, int first, const String& ran, DCArray<String>& texts) {
    const int count = lua_gettop(L);
    if (count < first) return;
    String place = GetRunningScriptLocation();
    if (!place.empty()) place.append(": ");
    const String quoted = String(" of the script text \"").append(ScriptTextName(ran)).append("\"");
    // Read once (a strict script's globals may raise): every text empty when it did.
    auto read = [](lua_State* state) { lua_getglobal(state, "tostring"); };
    if (!RunReported(L, String(place).append("The results").append(quoted), read, 0, 1)) {
        for (int i = first; i <= count; ++i) texts.Push(String());
        return;
    }
    const int tostring = lua_gettop(L);
    for (int i = first; i <= count; ++i) {
        lua_pushvalue(L, tostring);
        lua_pushvalue(L, i);
        int status = ProtectedCall(L, 1, 1);
        if (status == 0 && !lua_isstring(L, -1)) {
            lua_pop(L, 1);
            lua_pushliteral(L, "'tostring' must return a string");
            status = LUA_ERRRUN;
        }
        if (status != 0) {
            String what(place);
            what.append("Result ").append(String::FromInt(i - first + 1)).append(quoted);
            ReportProtectedError(L, what);
            texts.Push(String());
            continue;
        }
        size_t length = 0;
        const char* value = lua_tolstring(L, -1, &length);
        texts.Push(String(value, length));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

}  // namespace

String ScriptTextName(const String& text) {
    constexpr size_t kShown = 128;
    if (text.size() <= kShown) return text;
    size_t cut = kShown;
    // Not inside a character: back to its first byte.
    while (cut > 0 && (static_cast<unsigned char>(text.c_str()[cut]) & 0xC0) == 0x80) --cut;
    return String(text.c_str(), cut).append("...");
}

DCArray<String> DoString(const String& text) {
    DCArray<String> results;
    lua_State* L = GetState();
    if (!L) return results;
    int top = lua_gettop(L);
    String why;
    // The text as it ran: with "return " first while it compiles so, to give its values.
    String ran = String("return ").append(text);
    // Named by the text as given, as Lua names a chunk: its reports' places ("[string
    // \"LC()\"]:1:") show no text the game never wrote.
    Loaded loaded = Loaded::eNotCompiled;
    if (const char* refusal = PrecompiledRefusal(text.c_str(), text.size()))
        why = refusal;  // neither form is loaded
    else
        loaded = LoadString(L, ran, text);
    if (loaded == Loaded::eNotCompiled && why.empty()) {
        ran = text;
        loaded = LoadString(L, text, text, &why);
    }
    if (loaded == Loaded::eRaised) {
        // Said as the text's error.
    } else if (loaded == Loaded::eNotCompiled) {
        // Lua's reason holds the line in the text; the place is the script that asked.
        String report = GetRunningScriptLocation();
        if (!report.empty()) report.append(": ");
        const String name = ScriptTextName(text);
        report.append("the script text \"").append(name).append("\" does not compile: ").append(why);
        ConsoleReportScriptText(0, "ScriptError", report);
        ReportScriptFailure(String("The script text \"").append(name).append("\""));
    } else if (GetCallbacksAsThreads() ? StartCallbackThread(L, top + 1, ScriptTextName(text)) != nullptr
                                       : CallAtOnce(L, top + 1, ScriptTextName(text))) {
        TextsOf(L, top + 1, ran, results);
    }
    lua_settop(L, top);
    CollectGarbage();
    return results;
}

void CallFunctionWithObjects(const String& name, ScriptObject* a, ScriptObject* b) {
    lua_State* L = GetState();
    if (!L) return;
    int top = lua_gettop(L);
    auto push = [a, b](lua_State* state) {
        if (a) a->Push(state, false);
        if (b) b->Push(state, false);
    };
    CallPushed(L, top, PushFunctionCall(L, name, push), name);
    // Results are not used: the main stack stays bounded.
    lua_settop(L, top);
}

void CallFunctionIfExists(const String& name, void (*pushArguments)(lua_State*, const void*),
                          const void* argument) {
    if (name.empty() || !FunctionExists(name)) return;
    CallFunction(name, pushArguments, argument);
}

void CallFunction(const String& name, void (*pushArguments)(lua_State*, const void*), const void* argument) {
    lua_State* L = GetState();
    if (!L) return;
    const int top = lua_gettop(L);
    auto push = [pushArguments, argument](lua_State* state) {
        if (pushArguments) pushArguments(state, argument);
    };
    CallPushed(L, top, PushFunctionCall(L, name, push), name);
    lua_settop(L, top);
}

void CallEventFunction(lua_State* L, const String& name, int code, int type, float x, float y, Ptr<Agent> agent) {
    if (!L) return;
    int top = lua_gettop(L);
    String agentName;
    if (agent && Seams::ScriptAgents.IsFilled())
        if (const Seams::ScriptAgentAccess* agents = Seams::ScriptAgents(); agents && agents->agentName)
            agentName = agents->agentName(agent.Get());
    Agent* agentObject = agent.Get();
    auto push = [&](lua_State* state) {
        lua_newtable(state);
        const std::pair<const char*, double> numbers[] = {{"code", code}, {"type", type}, {"x", x}, {"y", y}};
        for (const auto& [field, value] : numbers) {
            lua_pushstring(state, field);
            PushNumber(state, value);
            lua_rawset(state, -3);
        }
        lua_pushliteral(state, "agent");
        if (ScriptObject* object = agentObject ? GetAgentScriptObject(agentObject) : nullptr)
            object->Push(state, false);
        else
            lua_pushnil(state);
        lua_rawset(state, -3);
        lua_pushliteral(state, "agentName");
        lua_pushlstring(state, agentName.c_str(), agentName.size());
        lua_rawset(state, -3);
    };
    CallPushed(L, top, PushFunctionCall(L, name, push), name);
    lua_settop(L, top);
}

int CallFunctionOnStack(lua_State* L, int index) {
    index = AbsoluteIndex(L, index);
    return ProtectedCall(L, lua_gettop(L) - index, LUA_MULTRET);
}

void CopyTable(lua_State* L) {
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_settable(L, -5);
    }
}

namespace {
// The place of the innermost script function running on `L`, as Lua's own error messages
// name it ("_boot.lua:2", not "@_boot.lua:2"): engine functions and those a script calls
// through (pcall's "=[C]:-1") are passed over to the script that called them. "" when no
// script runs there.
String ScriptPlace(lua_State* L) {
    lua_Debug ar;
    for (int level = 0; L && lua_getstack(L, level, &ar); ++level)
        if (lua_getinfo(L, "Sl", &ar) && ar.currentline > 0)
            return String(ar.short_src).append(":").append(String::FromInt(ar.currentline));
    return String();
}
}  // namespace

String GetScriptLocation(lua_State* L) {
    String place = ScriptPlace(L);
    return place.empty() ? String("\n").append(NativeBacktrace()) : place;
}

String GetScriptPlace(lua_State* L) { return ScriptPlace(L); }

String GetRunningScriptLocation() { return ScriptPlace(gpCurrentCoroutine ? gpCurrentCoroutine : GetState()); }

String GetCurrentScriptLocation() { return gpCurrentCoroutine ? GetScriptLocation(gpCurrentCoroutine) : String(); }

bool IsString(lua_State* L, int index) { return lua_isstring(L, index) != 0; }
const char* ToString(lua_State* L, int index) { return lua_tostring(L, index); }

String ErrorText(lua_State* L, int index) {
    index = AbsoluteIndex(L, index);
    size_t length = 0;
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
        const char* text = lua_tolstring(L, index, &length);
        return String(text, length);
    }
    // A thrown object that can describe itself; its __tostring may fail in turn, said with
    // its own error when that is a text (the loop guard's, one that never ended).
    String why;
    if (luaL_getmetafield(L, index, "__tostring")) {
        lua_pushvalue(L, index);
        const int status = ProtectedCall(L, 1, 1);
        if (status == 0 && lua_type(L, -1) == LUA_TSTRING) {
            const char* text = lua_tolstring(L, -1, &length);
            String described(text, length);
            lua_pop(L, 1);
            return described;
        }
        if (status != 0 && (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)) {
            const char* text = lua_tolstring(L, -1, &length);
            why = String("; its __tostring failed: ").append(String(text, length));
        }
        lua_pop(L, 1);
    }
    return String("(error object is a ").append(luaL_typename(L, index)).append(" value").append(why).append(")");
}

namespace {
int ReportStrings(lua_State* L, const char* channel) {
    int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i)
        if (lua_type(L, i) == LUA_TSTRING) {
            size_t length = 0;
            const char* text = lua_tolstring(L, i, &length);
            ConsoleReportScriptText(0, channel, String(text, length));
        }
    return 0;
}
}  // namespace

int PrintHandler(lua_State* L) { return ReportStrings(L, "ScriptOutput"); }
int AlertHandler(lua_State* L) { return ReportStrings(L, "ScriptError"); }

}  // namespace ScriptManager
