#include "script/ScriptWork.h"

#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "core/Console.h"
#include "resource/ObjCache.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"

extern "C" {
#include <lauxlib.h>
}

namespace ScriptManager {

namespace {

// The functions that free or replace what the engine's work may hold: resources
// (purged, unloaded, deleted, read again), the language's databases and lines, the
// scenes and their agents, the whole game. AgentDestroy needs no place here: the
// scene queues its removals for its own update.
constexpr const char* kWaitingFunctions[] = {
    "ResourcePurge", "ResourcePurgeUnreferencedObjects", "ResourcePurgeToCeiling", "ResourceDelete",
    "Unload", "UnloadAll", "Revert", "LanguageSetDatabase", "SceneOpen", "SceneAdd", "NewGame", "LoadGame",
};
constexpr const char* kScriptRunners[] = {"ThreadStart", "DoString"};

struct DeferredCall {
    const LuaFunctionRegObject* record = nullptr;
    std::vector<int> arguments;  // registry references, in order
    uint64_t generation = 0;     // the state they live in
    String place;
    bool fromLoadingCall = false;
};

int gDepth = 0;
bool gInLoadingCall = false;
std::deque<DeferredCall> gDeferred;
// The calls set aside by each WorkPause in force, innermost last.
std::vector<std::deque<DeferredCall>> gKeptByPauses;
String gRunningPlace;

void ReleaseArguments(lua_State* L, const DeferredCall& call) {
    if (!L || call.generation != GetStateGeneration()) return;
    for (int reference : call.arguments) luaL_unref(L, LUA_REGISTRYINDEX, reference);
}

}  // namespace

WorkRole WorkRoleOf(const char* name) {
    if (!name) return WorkRole::eWork;
    for (const char* waiting : kWaitingFunctions)
        if (std::strcmp(name, waiting) == 0) return WorkRole::eWaitsForWork;
    for (const char* runner : kScriptRunners)
        if (std::strcmp(name, runner) == 0) return WorkRole::eRunsScript;
    return WorkRole::eWork;
}

EngineWork::EngineWork() { EnterWork(); }
EngineWork::~EngineWork() { LeaveWork(); }

bool IsEngineAtWork() { return gDepth > 0; }

WorkPause::WorkPause() : mDepth(gDepth) {
    gKeptByPauses.emplace_back();
    gKeptByPauses.back().swap(gDeferred);
    gDepth = 0;
}

WorkPause::~WorkPause() {
    std::deque<DeferredCall> kept = std::move(gKeptByPauses.back());
    gKeptByPauses.pop_back();
    // What was kept before goes first; anything kept since that no work ran yet, after.
    for (DeferredCall& call : gDeferred) kept.push_back(std::move(call));
    gDeferred.swap(kept);
    gDepth = mDepth;
}

void EnterWork() { ++gDepth; }

void LeaveWork() {
    if (gDepth > 0) --gDepth;
    if (gDepth == 0) RunDeferredCalls();
}

int WorkDepth() { return gDepth; }

void RestoreWorkDepth(int depth) {
    gDepth = depth;
    if (gDepth == 0) RunDeferredCalls();
}

void DeferCall(lua_State* L, const LuaFunctionRegObject& record) {
    DeferredCall call;
    call.record = &record;
    call.generation = GetStateGeneration();
    call.place = GetScriptPlace(L);
    call.fromLoadingCall = gInLoadingCall;
    const int count = lua_gettop(L);
    call.arguments.reserve(size_t(count));
    // The registry is the whole state's, a coroutine's included.
    for (int i = 1; i <= count; ++i) {
        lua_pushvalue(L, i);
        call.arguments.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    }
    gDeferred.push_back(std::move(call));
}

void RunDeferredCalls() {
    if (gDepth > 0 || gDeferred.empty()) return;
    // Calls kept while these run (inside their own work) are run as each ends.
    std::deque<DeferredCall> calls;
    calls.swap(gDeferred);
    while (!calls.empty()) {
        DeferredCall call = std::move(calls.front());
        calls.pop_front();
        lua_State* L = GetState();
        // A state closed since (a new game) took the arguments with it.
        if (!L || call.generation != GetStateGeneration()) continue;
        const int top = lua_gettop(L);
        lua_pushcfunction(L, call.record->GetFunction());
        for (int reference : call.arguments) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
            luaL_unref(L, LUA_REGISTRYINDEX, reference);
        }
        String previousPlace = std::move(gRunningPlace);
        gRunningPlace = call.place;
        // A loading call's switch or purge loads again: run, the call would ask for
        // the same again, for ever.
        const bool held = ObjCache::HoldLoadingCall(false);
        ObjCache::HoldLoadingCall(held || call.fromLoadingCall);
        const int status = lua_pcall(L, int(call.arguments.size()), 0, 0);
        ObjCache::HoldLoadingCall(held);
        if (status != 0) {
            String text = call.place;
            if (!text.empty()) text.append(": ");
            ConsoleReportScriptText(0, "ScriptError", text.append(ErrorText(L, -1)));
            ReportScriptFailure(String("The call of ").append(call.record->mName).append(" a callback asked for"));
        }
        gRunningPlace = std::move(previousPlace);
        lua_settop(L, top);
    }
}

void DropDeferredCalls() {
    lua_State* L = GetState();
    for (const DeferredCall& call : gDeferred) ReleaseArguments(L, call);
    gDeferred.clear();
}

const String& DeferredCallPlace() { return gRunningPlace; }

void SetInLoadingCall(bool in) { gInLoadingCall = in; }
bool InLoadingCall() { return gInLoadingCall; }

}  // namespace ScriptManager
