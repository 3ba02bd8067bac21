#pragma once
// The collector stands still while a script function's body runs.
//
// Lua 5.1 unwinds an error by a long jump, past C++ destructors, and runs a game's
// finalizers (__gc) unprotected at whatever allocation lets the collector take a step:
// a finalizer that raised inside a body would skip the handles, locks and texts the
// body's frames hold, and a game's pcall would go on with them held for ever. So
// RunScriptFunction stops the collector for the body, and a protected call of the game's
// code the engine makes from within a body (ProtectedCallScope) lets it run again while
// it lasts: an error there is caught before it reaches the body.
//
// A game's own collectgarbage("stop") stands: the collector comes back after a body
// only when the game has not stopped it (collectgarbage is watched, NoteGameCollector).
//
// Stopping costs: Lua 5.1 lets a stopped collector run again with its next step due at
// once, which keeps it busy for a game that calls engine functions often. Only a
// userdata can have a finalizer, and a game gives one a finalizer only through its
// metatable, so the collector is left alone until the game first reaches a userdata's
// metatable (NoteFinalizersReachable, from the library's wrapped functions).
extern "C" {
#include <lua.h>
}

namespace ScriptManager {

// Around a body (RunScriptFunction): the collector stops at the entry and runs again
// once the outermost body has returned.
void EnterFunctionBody(lua_State* L);
void LeaveFunctionBody(lua_State* L);
// Whether a body runs now, outside every protected call it made (the script heap's
// limit is not held against it: a memory error there would unwind the body).
bool InFunctionBody();

// What the game's collectgarbage call with `option` ("stop", "restart", "collect",
// "step"...; null for a full collection) leaves the collector doing. Read before the call.
void NoteGameCollector(const char* option);
// The game has reached a userdata's metatable (newproxy, getmetatable of a userdata,
// the debug library's metatable and registry functions): from now on, for the
// state's life, the collector stands still in bodies.
void NoteFinalizersReachable();
// A new script state: no body runs in it, its collector runs, no finalizer is reachable.
void ResetCollectorPause();
// Stops the collector again when a body or a CollectorStopped wants it still (a full
// collection lets it run), else lets it run when this file stopped it and the game has not.
void SettleCollector(lua_State* L);

// Held around every protected call the engine makes into Lua (ProtectedCall.h): within a
// body the collector runs for a call of the game's code; at its end, however the call ended (a body inside it
// that raised into the game's pcall and never returned included), the bodies around
// it count again and the collector stands still again for them.
class ProtectedCallScope {
public:
    // Without `letCollectorRun` (the engine's own works behind the door) the collector
    // stays as the bodies around want it; the depth is put back all the same.
    explicit ProtectedCallScope(lua_State* L, bool letCollectorRun = true);
    ~ProtectedCallScope();
    ProtectedCallScope(const ProtectedCallScope&) = delete;
    ProtectedCallScope& operator=(const ProtectedCallScope&) = delete;

private:
    lua_State* L;
    int mDepth;
};

// While one lives, Lua's collector takes no step of its own (a pushed text or table
// runs no finalizer): for engine work that walks its own lists while it hands objects
// to Lua. A full collection in it (CollectGarbage) stops the collector again after;
// as it goes, the collector runs again unless a body or the game keeps it still.
class CollectorStopped {
public:
    explicit CollectorStopped(lua_State* L);
    ~CollectorStopped();
    CollectorStopped(const CollectorStopped&) = delete;
    CollectorStopped& operator=(const CollectorStopped&) = delete;
    // Whether one lives.
    static bool Any();

private:
    lua_State* mpState;
};

}  // namespace ScriptManager
