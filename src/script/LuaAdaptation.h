#pragma once
// The engine's changes to the Lua 5.1 library, all made around the unchanged
// library (the games' scripts were written for a changed Lua 5.0):
//
// 1. Numbers: scripts compute in doubles; every number crossing to or from the
//    engine is a 32-bit float, through ScriptManager::PushNumber / ToNumber
//    (ScriptNumber.h) only; a float arrives as the double of its shortest text.
// 2. Memory: the state takes all its memory from the script heap through
//    ScriptManager::LuaAlloc. A refused request is a memory error of the
//    running script; a shrink that the heap cannot do keeps the old block.
// 3. Loop guard: "LUA infinite loop detected!" at the 100,001st instruction
//    since the interpreter last (re)started on a Lua function: a call of a Lua
//    function (not of a C function), a Lua function returning into a Lua
//    caller, and every resume (coroutine.resume and coroutine.wrap are wrapped;
//    the host calls ResetLoopGuard before lua_resume). The guard is a count hook
//    of each coroutine; a new coroutine copies its creator's.
// 4. Debug hooks: debug.sethook / debug.gethook are wrapped, so a script's hook
//    and the guard share one C hook with separate countdowns. RemoveScriptHook
//    takes away only the script's.
// 5. Watched values (MarkWatched, in place of 5.0's lua_markwatched): while any
//    value is watched and a script hook is set, the script hook is called on
//    every instruction as a line event; without a script hook nothing shows.
// 6. Loading: dofile, loadfile and require's Lua searcher (the name, then the
//    name + ".lua") read through ScriptManager::LoadScriptFile; the C searchers
//    are gone. dofile's error names the calling script and line, as require's does. lua_dofile / lua_dostring report errors through "_ALERT".
// 7. 5.0 library shims: table.getn / table.setn with 5.0's sizes,
//    collectgarbage(n) with a number (a full collection), math.mod, string.gfind,
//    math.random / math.randomseed on the engine's random sequence (5.0's
//    formulas, single precision). "loadlib" and "package.loadlib" refuse: nil
//    and a message; scripts load no native code.
// 8. Collector: collectgarbage keeps the collector's rule (Collector.h): after the
//    call the collector is stopped again, and the engine paces it as the call left it.
//    newproxy, debug.setmetatable and io's functions that may open a handle (open, lines,
//    popen, tmpfile, input, output) count the userdata they make and note the metatables
//    the game gives one, whose finalizers run through the engine's routine.
// 9. The guard counts in stages of a thousand-odd instructions (item 3 holds exactly),
//    and its hook steps the collector there when a step is due (Collector.h).
#include <cstddef>

extern "C" {
#include <lua.h>
}

namespace ScriptManager {

// Instructions the guard allows since its last reset.
constexpr int kLoopGuardLimit = 100000;

// Pushes thread `co` onto L's stack.
void PushThread(lua_State* L, lua_State* co);

// The state's allocator over the script heap.
void* LuaAlloc(void* userData, void* block, size_t oldSize, size_t newSize);

// Opens the libraries in the engine's order (base, table, io, os, string,
// math, debug, package) and makes the changes above; installs the guard.
void OpenLibraries(lua_State* L);

// Restarts the guard's countdown of coroutine `co` (before lua_resume).
void ResetLoopGuard(lua_State* co);
// Removes the script's debug hook of `co`; the guard stays.
void RemoveScriptHook(lua_State* co);
// Marks the collectable value on top of the stack as watched (kept alive in the
// engine's store); false for numbers, booleans and nil. The value stays on the stack.
bool MarkWatched(lua_State* L);

// Loads the named script as a function on the stack: 0, or the error status
// with the message on the stack (2 when no file was found).
int LoadScriptFile(lua_State* L, const char* name);
// After a load that gave `loadStatus` (a load meets no Lua error): runs the loaded function
// behind the door, every result left on the stack, or gives the error to "_ALERT" (the
// load's message, or the run's). The status, as lua_dofile's.
int RunLoadedChunk(lua_State* L, int loadStatus);

}  // namespace ScriptManager

// Loads and runs a script file / a text (its chunk name is the text), all
// results left on the stack; on error the message goes to "_ALERT". The status.
int lua_dofile(lua_State* L, const char* name);
int lua_dostring(lua_State* L, const char* text);
