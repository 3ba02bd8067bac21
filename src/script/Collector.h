#pragma once
// The collector's one rule: it takes no step of its own. The engine steps it, behind
// the door (ProtectedCall.h), only where a game's Lua code could run anyway.
//
// Lua 5.1 runs a finalizer (`__gc`: a game's, or the engine's own that lets go of a
// script object) at whatever allocation lets the collector take a step, and unwinds
// the finalizer's error by a long jump. Inside the engine's C++ (a script function's
// body, a metamethod or library wrapper of the engine's, the frame's work, a load, a
// dispatch, a report, the state's close) that would run a game's code in the middle of
// work that does not expect it, and its error would skip what the work's frames hold,
// or reach Lua's panic. So:
//
// 1. The collector stands still for the state's whole life: stopped before the state
//    runs any of the game's code (StartCollector) and again after every collection, so
//    no allocation, the engine's or the game's, takes a step of its own.
// 2. The engine steps it, paced as Lua paces itself (a cycle begins once the heap holds
//    the pause times what the game held as the last one ended; a step then pays for the
//    bytes allocated since it was due, and a cycle begun late pays for the lateness, a
//    few dozen kilobytes a step), at two kinds of places only:
//    - in the game's Lua code, at the loop guard's hook events (LuaAdaptation.h): a Lua
//      function's call or return, the guard's count every thousand-odd instructions,
//      and a C function's call or return when Lua code called it;
//    - once a frame, before the script threads' turn (ScriptManager::Update).
//    Each step runs behind the door, on a thread of the collector's own; a finalizer's
//    error there is said on "ScriptError" ("The garbage collection: ...") and ends
//    nothing else.
// 3. Full collections run where they are asked: the engine's (ScriptManager::
//    CollectGarbage, behind the door, its errors said so) and the game's own
//    collectgarbage calls, whose finalizers' errors reach the game's code as Lua's do.
//
// A game's collectgarbage("stop") stands until its "restart" or a collection it asks
// for: the engine steps nothing meanwhile.
#include <cstddef>
#include <cstdint>

extern "C" {
#include <lua.h>
}

namespace ScriptManager {

namespace CollectorState {
// The bytes the state holds, as Lua counts them (kept by the allocator).
inline constinit size_t gBytes = 0;
// A step is due once the state holds this many (SIZE_MAX: none, the game stopped it).
inline constinit size_t gDue = SIZE_MAX;
// The bytes the state's blocks have grown by (made or enlarged) since the process began:
// the pace reads what was made between two moments.
inline constinit size_t gGrown = 0;
// Collections running now (a step, the game's or the engine's full collection): Lua
// lifts its threshold while a finalizer runs, and nothing may step inside them.
inline constinit int gCollecting = 0;
}  // namespace CollectorState

// The allocator's account of a block of `oldSize` bytes (0 for a new one) that now
// holds `newSize` (0 when freed).
inline void NoteScriptBytes(size_t oldSize, size_t newSize) {
    CollectorState::gBytes = CollectorState::gBytes - oldSize + newSize;
    CollectorState::gGrown += newSize > oldSize ? newSize - oldSize : 0;
}
// Whether a step is due and none runs.
inline bool CollectionDue() {
    return CollectorState::gBytes >= CollectorState::gDue && CollectorState::gCollecting == 0;
}
// A script function's body keeps the collector still inside a collection too (a
// finalizer that calls the engine runs with Lua's threshold lifted for it).
inline void KeepCollectorStillInBody(lua_State* L) {
    if (CollectorState::gCollecting != 0) lua_gc(L, LUA_GCSTOP, 0);
}

// A new state: the collector stopped, its pace begun.
void StartCollector(lua_State* L);

// One step when one is due: behind the door, its finalizers' errors said. For the places
// of point 2 only.
void StepCollector(lua_State* L);

// A full collection behind the door, its finalizers' errors said; each error ends the
// collection where it is, and it is made again (at most 64 times: a finalizer that
// makes another failing one each time must not hold the engine for ever).
void CollectFully(lua_State* L);

// The game's collectgarbage: runs the library's function (upvalue 1 of the running C
// function, with the arguments on the stack: `option` is what the game asked, "" for a
// full collection) in the game's code, then stops the collector again and keeps the
// pace the call leaves; a collection's error is raised again for the game. An option
// that collects nothing runs the function in place: no step of the collector's own
// follows it. The values to return.
int RunGameCollection(lua_State* L, const char* option);

// Keeps the table on top of the stack (a metatable the game gave a
// userdata: newproxy, debug.setmetatable) among those the close looks at. A game reaches
// no other userdata's metatable but the library's and the script objects', which the
// close finds in the registry and the key set.
void NoteUserdataMetatable(lua_State* L);
// Just before the state closes: lua_close runs the finalizers of what the game still
// holds and drops their errors unsaid, so each finalizer the game may have set (on a
// metatable NoteUserdataMetatable kept, one the registry holds, a script object's table)
// is first wrapped in one that runs it behind the door and says its error.
void SayFinalizerErrorsAtClose(lua_State* L);

}  // namespace ScriptManager
