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
#include "script/CollectorPause.h"
#include "script/LuaAdaptation.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"
#include "script/ScriptObject.h"
#include "script/ScriptThreads.h"

#include <execinfo.h>

#include <cerrno>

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

int LoadScriptFile(lua_State* L, const char* name) {
    String fileName(name);
    String chunkName("@");
    chunkName.append(fileName);

    // An error left by earlier work must not be given as this script's.
    PlatformSetLastError(0);
    FileInterface* file = OpenScript(EncipheredName(fileName));
    bool isEnciphered = file != nullptr;
    if (!file) file = OpenScript(fileName);
    if (!file) {
        ConsoleReport(0, nullptr, String("File not found:  ").append(fileName));
        lua_pushfstring(L, "cannot read %s: %s", name, ReadFailure("not found").c_str());
        return LUA_ERRRUN;
    }

    int size = FileSizeFromStart(file);
    if (size < 0) {
        file->Close();
        lua_pushfstring(L, "cannot read %s: %s", name, ReadFailure("size unknown").c_str());
        return LUA_ERRRUN;
    }
    ScratchBlock text{size_t(size)};
    if (!text.Bytes()) {
        file->Close();
        lua_pushfstring(L, "cannot read %s: not enough memory", name);
        return LUA_ERRMEM;
    }
    int got = size > 0 ? file->Read(text.Bytes(), size) : 0;
    file->Close();
    if (got != size) {
        lua_pushfstring(L, "cannot read %s: %s", name, ReadFailure("cut short").c_str());
        return LUA_ERRRUN;
    }

    if (isEnciphered) {
        BlowfishCipher cipher;
        cipher.Initialize();
        cipher.Decrypt(text.Bytes(), size_t(size) & ~size_t(7));
    }

    // Lua 5.1 runs bytecode unverified: a crafted chunk can corrupt memory.
    if (size > 0 && text.Bytes()[0] == LUA_SIGNATURE[0]) {
        ConsoleReport(0, "ScriptError", String("Precompiled script refused: ").append(fileName));
        lua_pushfstring(L, "%s: precompiled scripts are not loaded", name);
        return LUA_ERRSYNTAX;
    }

    LuaMemoryReaderData data{text.Bytes(), size_t(size), 0};
    return lua_load(L, LuaMemoryReader, &data, chunkName.c_str());
}

bool FunctionExists(const String& name) {
    lua_State* L = GetState();
    if (!L) return false;
    lua_pushlstring(L, name.c_str(), name.size());
    lua_rawget(L, LUA_GLOBALSINDEX);
    bool isFunction = lua_isfunction(L, -1);
    lua_pop(L, 1);
    return isFunction;
}

bool GetFunction(lua_State* L, const String& name, int* index) {
    lua_pushlstring(L, name.c_str(), name.size());
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (index) *index = lua_gettop(L);
    if (lua_isfunction(L, -1)) return true;
    // Callbacks that name no function must not pile values up on the stack.
    lua_pop(L, 1);
    ConsoleReport(0, "ScriptError", name);
    return false;
}

void CallFunctionAtStack(lua_State* L, int index, const String& name) {
    if (GetCallbacksAsThreads()) {
        StartCallbackThread(L, index, name);
        return;
    }
    if (CallFunctionOnStack(L, index) != 0) {
        // Every caller drops what is left on the stack: unreported, the error would be lost.
        String text = name;
        if (!text.empty()) text.append(": ");
        ConsoleReportScriptText(0, "ScriptError", text.append(ErrorText(L, -1)));
        ReportScriptFailure(name.empty() ? String("A script callback")
                                         : String("The script callback \"").append(name).append("\""));
    }
}

namespace {

// loadstring(text): true with the function pushed, else false with nothing pushed and
// Lua's reason in `why` when given.
bool LoadString(lua_State* L, const String& text, String* why = nullptr) {
    lua_getglobal(L, "loadstring");
    lua_pushlstring(L, text.c_str(), text.size());
    if (PCall(L, 1, 2) != 0) {
        if (why) *why = ErrorText(L, -1);
        lua_pop(L, 1);
        return false;
    }
    if (lua_isfunction(L, -2)) {
        lua_pop(L, 1);
        return true;
    }
    if (why) *why = ErrorText(L, -1);
    lua_pop(L, 2);
    return false;
}

}  // namespace

DCArray<String> DoString(const String& text) {
    DCArray<String> results;
    lua_State* L = GetState();
    if (!L) return results;
    int top = lua_gettop(L);
    String why;
    if (!LoadString(L, String("return ").append(text)) && !LoadString(L, text, &why)) {
        // Lua's reason holds the line in the text; the place is the script that asked.
        String report = GetRunningScriptLocation();
        if (!report.empty()) report.append(": ");
        report.append("the script text \"").append(text).append("\" does not compile: ").append(why);
        ConsoleReportScriptText(0, "ScriptError", report);
        ReportScriptFailure(String("The script text \"").append(text).append("\""));
    } else if (StartCallbackThread(L, top + 1, text)) {
        int count = lua_gettop(L);
        for (int i = top + 1; i <= count; ++i) {
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            const char* value = nullptr;
            size_t length = 0;
            if (PCall(L, 1, 1) == 0) value = lua_tolstring(L, -1, &length);
            results.Push(value ? String(value, length) : String());
            lua_pop(L, 1);
        }
    }
    lua_settop(L, top);
    CollectGarbage();
    return results;
}

void CallFunctionWithObjects(const String& name, ScriptObject* a, ScriptObject* b) {
    lua_State* L = GetState();
    if (!L) return;
    int top = lua_gettop(L);
    int index = 0;
    if (GetFunction(L, name, &index)) {
        if (a) a->Push(L, false);
        if (b) b->Push(L, false);
        CallFunctionAtStack(L, index, name);
    }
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
    int index = 0;
    if (GetFunction(L, name, &index)) {
        if (pushArguments) pushArguments(L, argument);
        CallFunctionAtStack(L, index, name);
    }
    lua_settop(L, top);
}

void CallEventFunction(lua_State* L, const String& name, int code, int type, float x, float y, Ptr<Agent> agent) {
    if (!L) return;
    int top = lua_gettop(L);
    int index = 0;
    if (GetFunction(L, name, &index)) {
        lua_newtable(L);
        const std::pair<const char*, double> numbers[] = {{"code", code}, {"type", type}, {"x", x}, {"y", y}};
        for (const auto& [field, value] : numbers) {
            lua_pushstring(L, field);
            PushNumber(L, value);
            lua_rawset(L, -3);
        }
        lua_pushliteral(L, "agent");
        if (ScriptObject* object = agent ? GetAgentScriptObject(agent.Get()) : nullptr)
            object->Push(L, false);
        else
            lua_pushnil(L);
        lua_rawset(L, -3);
        String agentName;
        if (agent && Seams::ScriptAgents.IsFilled())
            if (const Seams::ScriptAgentAccess* agents = Seams::ScriptAgents(); agents && agents->agentName)
                agentName = agents->agentName(agent.Get());
        lua_pushliteral(L, "agentName");
        lua_pushlstring(L, agentName.c_str(), agentName.size());
        lua_rawset(L, -3);
        CallFunctionAtStack(L, index, name);
    }
    lua_settop(L, top);
}

int CallFunctionOnStack(lua_State* L, int index) {
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    return PCall(L, lua_gettop(L) - index, LUA_MULTRET);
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

int Yield(lua_State* L) { return lua_yield(L, 0); }
bool IsString(lua_State* L, int index) { return lua_isstring(L, index) != 0; }
const char* ToString(lua_State* L, int index) { return lua_tostring(L, index); }

String ErrorText(lua_State* L, int index) {
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    size_t length = 0;
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
        const char* text = lua_tolstring(L, index, &length);
        return String(text, length);
    }
    // A thrown object that can describe itself; its __tostring may fail in turn.
    if (luaL_getmetafield(L, index, "__tostring")) {
        lua_pop(L, 1);
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, index);
        if (PCall(L, 1, 1) == 0 && lua_type(L, -1) == LUA_TSTRING) {
            const char* text = lua_tolstring(L, -1, &length);
            String described(text, length);
            lua_pop(L, 1);
            return described;
        }
        lua_pop(L, 1);
    }
    return String("(error object is a ").append(luaL_typename(L, index)).append(" value)");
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
