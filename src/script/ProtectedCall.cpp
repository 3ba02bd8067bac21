#include "script/ProtectedCall.h"

#include "core/Console.h"
#include "core/WorkWatch.h"
#include "script/EngineStore.h"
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

// The job RunProtected has pushed and its call has not yet entered. The entry function is
// the engine's own, kept in its store (EngineStore.h), but a game's code that runs inside a
// work (a metamethod the work meets) finds it on the stack (debug.getinfo) and may call it:
// only the call RunProtected makes runs a job, whatever a game passes.
constinit const Job* gDueJob = nullptr;

}  // namespace

// The function every protected work runs in: its first argument is the job.
int EnterProtectedWork(lua_State* L) {
    const Job* job = gDueJob;
    if (!job || lua_type(L, 1) != LUA_TLIGHTUSERDATA || lua_touserdata(L, 1) != job)
        return luaL_error(L, "the engine's own");
    gDueJob = nullptr;
    lua_remove(L, 1);
    const int arguments = lua_gettop(L);
    job->work(L, job->data);
    return lua_gettop(L) - arguments;
}

namespace {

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
        : mBodyDepth(DoorState::gBodyDepth), mGameCall(DoorState::gGameCall), mCall(DoorState::gCall),
          mDoing(WorkWatch::Doing()) {
        DoorState::gBodyDepth = 0;
        DoorState::gGameCall = gameCode;
        DoorState::gCall = ++DoorState::gCalls;
    }
    ~CallScope() {
        DoorState::gBodyDepth = mBodyDepth;
        DoorState::gGameCall = mGameCall;
        DoorState::gCall = mCall;
        WorkWatch::Doing(mDoing);
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    int mBodyDepth;
    bool mGameCall;
    unsigned long long mCall;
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
    PushEngineEntry(L);
    lua_pushlightuserdata(L, &job);
    // The entry function and the job below the arguments.
    lua_insert(L, -(arguments + 2));
    lua_insert(L, -(arguments + 2));
    // The one due before, when a work runs here before that one's call entered (a game's
    // debug hook at its call event calls the engine), is due again after.
    const Job* before = gDueJob;
    gDueJob = &job;
    const int status = Call(L, arguments + 1, results, false);
    // Not entered when the call failed before it ran (a stack overflow, the loop guard's stop).
    gDueJob = before;
    return status;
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
