#include "script/CollectorPause.h"

#include "script/ScriptManager.h"

#include <cstring>

namespace ScriptManager {

namespace {
// Bodies running now, outside the protected calls they made.
constinit int gBodyDepth = 0;
// CollectorStopped objects alive.
constinit int gEngineStops = 0;
// The game stopped the collector (collectgarbage("stop")) and has not let it run since.
constinit bool gGameStopped = false;
// The game may have given a userdata a finalizer.
constinit bool gFinalizersReachable = false;
// The collector stands still because this file stopped it.
constinit bool gStoppedHere = false;

bool WantStill() { return gEngineStops > 0 || (gBodyDepth > 0 && gFinalizersReachable); }
}  // namespace

// Stopping is asked again every time it is wanted (cheap in Lua 5.1): a full collection
// since, the game's or the engine's, set the collector going. Letting it run again costs
// a step at once, so that is done only on the way out of a stop made here.
void SettleCollector(lua_State* L) {
    if (!L) return;
    if (WantStill()) {
        lua_gc(L, LUA_GCSTOP, 0);
        gStoppedHere = true;
    } else if (gStoppedHere) {
        gStoppedHere = false;
        if (!gGameStopped) lua_gc(L, LUA_GCRESTART, 0);
    }
}

void EnterFunctionBody(lua_State* L) {
    ++gBodyDepth;
    SettleCollector(L);
}

void LeaveFunctionBody(lua_State* L) {
    if (gBodyDepth > 0) --gBodyDepth;
    SettleCollector(L);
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
    gStoppedHere = false;
}

ProtectedCallScope::ProtectedCallScope(lua_State* state, bool letCollectorRun) : L(state), mDepth(gBodyDepth) {
    if (mDepth == 0 || !letCollectorRun) return;
    gBodyDepth = 0;
    SettleCollector(L);
}

ProtectedCallScope::~ProtectedCallScope() {
    // However the call ended (a body inside it that raised into the game's pcall never
    // left), the bodies around it count again.
    gBodyDepth = mDepth;
    SettleCollector(L);
}

CollectorStopped::CollectorStopped(lua_State* L) : mpState(L) {
    if (!mpState) return;
    ++gEngineStops;
    SettleCollector(mpState);
}

CollectorStopped::~CollectorStopped() {
    if (!mpState) return;
    --gEngineStops;
    // A state closed meanwhile is not touched.
    if (mpState == GetState()) SettleCollector(mpState);
}

bool CollectorStopped::Any() { return gEngineStops > 0; }

}  // namespace ScriptManager
