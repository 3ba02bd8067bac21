#pragma once
// The collector's one rule: it takes no step of its own, and a game's finalizer is the
// game's code, run by the engine. The engine steps the collector, behind the door
// (ProtectedCall.h), only where a game's Lua code could run anyway.
//
// Lua 5.1 runs a finalizer (`__gc`: a game's, or the engine's own that lets go of a
// script object) at whatever allocation lets the collector take a step, on the thread
// that collects, with that thread's hooks off and the collector's threshold lifted (not
// stopped: a finalizer that allocates as much as the heap holds makes Lua step inside
// it, running the next finalizer there), and unwinds the finalizer's error by a long
// jump. Inside the engine's C++ (a script function's body, a metamethod or library
// wrapper of the engine's, the frame's work, a load, a dispatch, a report, the state's
// close) that would run a game's code in the middle of work that does not expect it, its
// error would skip what the work's frames hold, or reach Lua's panic. So:
//
// 1. The collector stands still for the state's whole life: stopped before the state
//    runs any of the game's code (StartCollector) and again after every collection, a
//    step or full, the engine's or the game's, before anything else runs, so no
//    allocation, the engine's or the game's, takes a step of its own.
// 2. The engine steps it, paced as Lua paces itself (a cycle begins once the heap holds
//    the pause times what the game held as the last one ended; then each step is one of
//    Lua's, its step multiplier's share of work, due a kilobyte after the last, or at the
//    next allocation while the cycle is behind, paying a kilobyte of what it is behind: a
//    game that makes a few large texts pays as much for them as in plain Lua), at two
//    kinds of places only:
//    - in the game's Lua code, at the interpreter's step point (LuaAdaptation.h), once an
//      allocation made a step due: where a Lua function is called or returned into, after a
//      call of a C function, or within a thousand-odd instructions of any run of the
//      interpreter (not inside a hook; the running frame's registers kept, whatever results
//      a call has just left), and again at the next such place while one is still due;
//    - once a frame, before the script threads' turn (ScriptManager::Update).
//    Each step runs behind the door, on a thread of the collector's own. No step runs
//    inside a collection (CollectionDue).
// 3. Full collections run where they are asked: the engine's (ScriptManager::
//    CollectGarbage) and the game's own collectgarbage calls.
// 4. Every finalizer a game can set runs through one routine of the engine's
//    (NoteDueFinalizer in Collector.cpp), whatever its value (a function, a callable
//    table, a value that is no function at all) and whatever made its userdata (newproxy,
//    io's functions that open a handle, a script object's key) or gave it its metatable
//    (debug.setmetatable). Inside a collection the routine only notes the userdata; its
//    finalizer runs once the collection has ended and the collector is stopped again (the
//    `__gc` read then, as Lua reads it as it calls it), so no game's code runs inside a
//    collection. As the state closes they run as Lua ends its finalizers: at a mark made
//    before the state's libraries open, the oldest userdata, which Lua finalizes last
//    (the library's standard files' finalizers among those it runs). Lua finalizes, as the
//    state closes, what had a finalizer as that close began: one set then on a value that
//    had none, or on a value made then, never runs. A finalizer runs behind the door, on a
//    thread of the engine's own whose loop guard is reset and on (so a finalizer that
//    loops is stopped as any loop is), with the collector still for its whole run
//    whatever it allocates. Its error is said on "ScriptError" as a text whatever its
//    value ("The garbage collection: ...", at the close "A finalizer run as the game's
//    scripts close: ..."), reading that text (a `__tostring`) being the game's code too,
//    and ends nothing else: not in the engine's collections, not in the game's own
//    collectgarbage either, whose caller never meets it. The routine is put in place of
//    each game's `__gc` on the metatables a game can give a userdata (the noted ones, the
//    library's file metatable, script objects' tables; no other table a game keeps, in the
//    registry or anywhere) before a full collection, before the
//    close, and at a cycle's first finalizer (a mark let go of as a step begins, where none
//    waits or a userdata a game may give a finalizer was made since the last, which Lua
//    finalizes first); a cycle that has reached its finalizers finds the rest of them in
//    the same collection, so no game's code sets one between the look and the last. A
//    finalizer that asks for a collection itself runs that one's finalizers inside it, up
//    to kDeepestFinalizers deep; one deeper is said and not run. The engine's own values
//    (its threads, the noted metatables, the finalizers due, the close's mark, each
//    mark's metatable, the engine's store: EngineStore.h) are out of the game's reach,
//    though a game reaches the registry (debug.getregistry): the registry only keeps alive
//    the thread that holds them, and is given it again before every collection.
// 5. Lua lifts its threshold only for a `__gc` it calls, and every one it calls is the
//    engine's own: the routine (in place of each of the game's), the marks, a script
//    object's ObjectGcHandler. The routine and the marks pass EngineFunction, which
//    stops the collector before any of the game's code runs there (the close's
//    finalizers run inside Lua's close); ObjectGcHandler runs none. No other C
//    function of the engine's needs the stop.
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
// Collections running now (a step, the game's or the engine's full collection, the close,
// a finalizer's run): nothing may step inside them.
inline constinit int gCollecting = 0;
// Userdata a game may give a finalizer, made since the collector's last mark (Collector.cpp).
inline constinit unsigned gNewUserdata = 0;
}  // namespace CollectorState

// A userdata was made that a game may give a finalizer (newproxy, an io handle, a script
// object's key).
inline void NoteNewUserdata() { ++CollectorState::gNewUserdata; }

// The allocator's account of a block of `oldSize` bytes (0 for a new one) that now
// holds `newSize` (0 when freed).
inline void NoteScriptBytes(size_t oldSize, size_t newSize) {
    CollectorState::gBytes = CollectorState::gBytes - oldSize + newSize;
}
// Whether a step is due and no collection runs.
inline bool CollectionDue() {
    return CollectorState::gBytes >= CollectorState::gDue && CollectorState::gCollecting == 0;
}

// The place the engine's own finalizers (the routine, the marks) pass: inside a collection
// Lua has lifted its threshold (for the `__gc` it calls), and their work, or a game's
// finalizer they run, must allocate without a step.
template <lua_CFunction Function>
int EngineFunction(lua_State* L) {
    if (CollectorState::gCollecting != 0) lua_gc(L, LUA_GCSTOP, 0);
    return Function(L);
}
// Pushes `Function` through that place, as a C closure of the top `upvalues` values.
template <lua_CFunction Function>
void PushEngineFunction(lua_State* L, int upvalues = 0) {
    lua_pushcclosure(L, EngineFunction<Function>, upvalues);
}

// How deep finalizers may run inside the collections other finalizers ask for.
constexpr int kDeepestFinalizers = 16;

// A new state's first work, before its libraries open: the collector's own values made
// (Collector.cpp), the close's mark the oldest userdata.
void OpenCollector(lua_State* L);
// A new state: the collector stopped, its pace begun.
void StartCollector(lua_State* L);

// One step when one is due: behind the door, its finalizers' errors said. For the places
// of point 2 only.
void StepCollector(lua_State* L);

// A full collection behind the door, its finalizers' errors said.
void CollectFully(lua_State* L);

// The game's collectgarbage: runs the library's function (upvalue 1 of the running C
// function, with the arguments on the stack: `option` is what the game asked, "" for a
// full collection) in the game's code, then stops the collector again and keeps the
// pace the call leaves. An option that collects nothing runs the function in place: no
// step of the collector's own follows it. The values to return.
int RunGameCollection(lua_State* L, const char* option);

// Keeps the table on top of the stack (a metatable the game gave a userdata) in the set of
// metatables a userdata carries that the game may give a finalizer (the library's file
// metatable, and those the game gave one with newproxy, debug.setmetatable or io's handles),
// those whose finalizer runs through the engine's routine besides the script objects' (found
// in the objects' keys). The set is made anew as it sheds what it grew to: it is read here
// each time, not kept.
void NoteUserdataMetatable(lua_State* L);
// Closes the state: lua_close runs the finalizers of what the game still holds, each
// through the engine's routine (point 4), its error said.
void CloseCollectedState(lua_State* L);

}  // namespace ScriptManager
