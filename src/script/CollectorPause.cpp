#include "script/CollectorPause.h"

#include <cstring>

namespace ScriptManager {

namespace {
// Bodies running now, outside the protected calls they made.
constinit int gBodyDepth = 0;
// The game stopped the collector (collectgarbage("stop")) and has not let it run since.
constinit bool gGameStopped = false;
// The game may have given a userdata a finalizer.
constinit bool gFinalizersReachable = false;

void StopCollector(lua_State* L) {
    if (gFinalizersReachable) lua_gc(L, LUA_GCSTOP, 0);
}

void LetCollectorRun(lua_State* L) {
    if (gFinalizersReachable && !gGameStopped) lua_gc(L, LUA_GCRESTART, 0);
}
}  // namespace

void EnterFunctionBody(lua_State* L) {
    ++gBodyDepth;
    // Every time, not only for the outermost: a collection the game asked for since
    // (Lua's own full collection lets the collector run again) must not reach this body.
    StopCollector(L);
}

void LeaveFunctionBody(lua_State* L) {
    if (gBodyDepth > 0 && --gBodyDepth == 0) LetCollectorRun(L);
}

bool InFunctionBody() { return gBodyDepth > 0; }

void NoteGameCollector(const char* option) {
    if (!option || std::strcmp(option, "restart") == 0 || std::strcmp(option, "collect") == 0 ||
        std::strcmp(option, "step") == 0)
        gGameStopped = false;
    else if (std::strcmp(option, "stop") == 0)
        gGameStopped = true;
}

void NoteFinalizersReachable() { gFinalizersReachable = true; }

void ResetCollectorPause() {
    gBodyDepth = 0;
    gGameStopped = false;
    gFinalizersReachable = false;
}

ProtectedCallScope::ProtectedCallScope(lua_State* state) : L(state), mDepth(gBodyDepth) {
    if (mDepth == 0) return;
    gBodyDepth = 0;
    LetCollectorRun(L);
}

ProtectedCallScope::~ProtectedCallScope() {
    const bool paused = gBodyDepth > 0;
    gBodyDepth = mDepth;
    if (mDepth > 0)
        StopCollector(L);
    else if (paused)
        LetCollectorRun(L);
}

int PCall(lua_State* L, int arguments, int results) {
    ProtectedCallScope protect(L);
    return lua_pcall(L, arguments, results, 0);
}

}  // namespace ScriptManager
