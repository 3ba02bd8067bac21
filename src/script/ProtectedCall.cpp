#include "script/ProtectedCall.h"

#include "core/Console.h"
#include "core/WorkWatch.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"

#include <cstdio>

extern "C" {
#include <lauxlib.h>
}

namespace ScriptManager {

namespace {

struct Job {
    ProtectedWork work;
    void* data;
};

// The registry key of the state's entry function.
char gEnterKey;

// The function every protected work runs in: its first argument is the job.
int Enter(lua_State* L) {
    const Job* job = static_cast<const Job*>(lua_touserdata(L, 1));
    lua_remove(L, 1);
    const int arguments = lua_gettop(L);
    job->work(L, job->data);
    return lua_gettop(L) - arguments;
}

int MakeEnter(lua_State* L) {
    lua_pushlightuserdata(L, &gEnterKey);
    lua_pushcfunction(L, Enter);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

// Pushes the state's entry function. Kept in the registry, so that pushing it makes
// nothing; made, protected, the first time and whenever a script's debug.getregistry
// took it away. False, with the error pushed, when that failed.
bool PushEnter(lua_State* L) {
    lua_pushlightuserdata(L, &gEnterKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_tocfunction(L, -1) == Enter) return true;
    lua_pop(L, 1);
    if (lua_cpcall(L, MakeEnter, nullptr) != 0) return false;
    lua_pushlightuserdata(L, &gEnterKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    return true;
}

int Panic(lua_State* L) {
    // Nothing here may allocate in the state: its error would come back here.
    const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    String report("The script engine met an error where nothing could catch it; the game ends: ");
    report.append(text ? text : "(error object is no text)");
    std::fprintf(stderr, "%s\n", report.c_str());
    ConsoleReport(0, "ScriptError", report);
    return 0;
}

// Whose code runs inside a protected call, and what the work watch is told it does, put
// back at its end however the call ended (a body inside it that raised into the game's pcall
// never left).
class CallScope {
public:
    explicit CallScope(bool gameCode)
        : mBodyDepth(DoorState::gBodyDepth), mGameCall(DoorState::gGameCall), mDoing(WorkWatch::Doing()) {
        DoorState::gBodyDepth = 0;
        DoorState::gGameCall = gameCode;
    }
    ~CallScope() {
        DoorState::gBodyDepth = mBodyDepth;
        DoorState::gGameCall = mGameCall;
        WorkWatch::Doing(mDoing);
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    int mBodyDepth;
    bool mGameCall;
    const char* mDoing;
};

// The one lua_pcall.
int Call(lua_State* L, int arguments, int results, bool gameCode) {
    CallScope scope(gameCode);
    return lua_pcall(L, arguments, results, 0);
}

}  // namespace

int ProtectedCall(lua_State* L, int arguments, int results) { return Call(L, arguments, results, true); }

int RunProtected(lua_State* L, ProtectedWork work, void* data, int arguments, int results) {
    Job job{work, data};
    if (!PushEnter(L)) {
        // The error above the arguments, which go.
        for (int i = 0; i < arguments; ++i) lua_remove(L, -2);
        return LUA_ERRRUN;
    }
    lua_pushlightuserdata(L, &job);
    // The entry function and the job below the arguments.
    lua_insert(L, -(arguments + 2));
    lua_insert(L, -(arguments + 2));
    return Call(L, arguments + 1, results, false);
}

void ReportProtectedError(lua_State* L, const String& what) {
    String text = what;
    text.append(": ").append(ErrorText(L, -1));
    lua_pop(L, 1);
    ConsoleReportScriptText(0, "ScriptError", text);
    ReportScriptFailure(what);
}

void InstallPanicReport(lua_State* L) { lua_atpanic(L, Panic); }

void ResetDoorState() {
    DoorState::gBodyDepth = 0;
    DoorState::gGameCall = false;
}

}  // namespace ScriptManager
