#pragma once
// The engine's changes to the Lua 5.1 library (the games' scripts were written for a changed
// Lua 5.0): some made in the library's own source, by the patches of cmake/lua/ (its
// configuration, the loop guard, watched values, the step point, the yield question, 5.0's
// table for and table sizes, hooks that leave the watched code as it was, faults of Lua 5.1.5
// itself mended), the rest around it,
// here:
//
// 1. Numbers: the library's numbers are 32-bit floats (luaconf.h, cmake/lua/), so
//    scripts count in floats and a number crosses to or from the engine as it is,
//    through ScriptManager::PushNumber / ToNumber (ScriptNumber.h). A number's text
//    (tostring, print, `..`, io.write) is the shortest decimal that reads back as
//    the same float: 0.7 prints as 0.7.
// 2. Memory: the state takes all its memory from the script heap through
//    ScriptManager::LuaAlloc. A refused request is a memory error of the
//    running script; a shrink that the heap cannot do keeps the old block.
// 3. Loop guard: the interpreter itself (our patch of the library, cmake/lua/) raises
//    "LUA infinite loop detected!" at the 100,001st instruction since it last (re)started on
//    a Lua function: entered from C (any call, protected call, resume, metamethod or library
//    callback), a call of a Lua function (a tail call too), a Lua function returning into a
//    Lua caller, and Lua code run for a C function ending (returned, failed, yielded), which
//    restarts its caller's count. A loop whose every turn runs a Lua function never meets
//    it; one that calls only C functions running none does. A protected call whose Lua code
//    met the guard returns its error, and its caller's next lines run. No hook: a game's
//    debug.sethook sees only its own hook, as Lua's debug library keeps it; a hook that Lua
//    code run from C sets is called from the caller's next line on.
// 4. The step point (ours in the library): the allocator raises the state's when a collection
//    step is due and the wall-clock watch when a piece overruns; where a Lua function is next
//    called or returned into, after the next call of a C function, where Lua code run from C
//    hands back, at the first instruction of the next run of Lua code entered from C after a
//    run ended with it raised (a library's loop over a short function), or within a
//    thousand-odd instructions of whatever Lua code runs, the interpreter calls the engine,
//    which stops or steps there (Collector.h, WorkWatch.h).
// 5. Watched values: lua_markwatched (ours in the library) marks a value; where a thread with
//    a line hook moves it, the hook is called at the next instruction, on the same line too.
// 6. Loading: dofile, loadfile and require's Lua searcher (the name, then the
//    name + ".lua") read through ScriptManager::LoadScriptFile; the C searchers
//    are gone. dofile's error names the calling script and line, as require's does. lua_dofile / lua_dostring report errors through "_ALERT".
// 7. 5.0's language: the library is built with 5.0's nested long strings, math.mod and
//    string.gfind (luaconf.h), reads table sizes by 5.0's three rules and iterates a table
//    given to the generic for (cmake/lua/); collectgarbage(n) with a number (a full
//    collection), math.random / math.randomseed on the engine's random sequence (5.0's
//    formulas, single precision). "loadlib" and "package.loadlib" refuse: nil
//    and a message; scripts load no native code.
// 8. Collector: collectgarbage keeps the collector's rule (Collector.h): after the
//    call the collector is stopped again, and the engine paces it as the call left it.
//    newproxy, debug.setmetatable and io's functions that may open a handle (open, lines,
//    popen, tmpfile, input, output) count the userdata they make and note the metatables
//    the game gives one, whose finalizers run through the engine's routine.
#include <cstddef>

extern "C" {
#include <lua.h>
}

namespace ScriptManager {

// Pushes thread `co` onto L's stack.
void PushThread(lua_State* L, lua_State* co);

// The state's allocator over the script heap; `userData` is the state once made (null before),
// whose step point it raises when a collection step is due.
void* LuaAlloc(void* userData, void* block, size_t oldSize, size_t newSize);

// Opens the libraries in the engine's order (base, table, io, os, string,
// math, debug, package) and makes the changes above; sets the engine's step point.
void OpenLibraries(lua_State* L);

// Removes any debug hook of `co` (the loop guard is the interpreter's, and stays).
void RemoveScriptHook(lua_State* co);
// Marks the collectable value on top of the stack as watched (lua_markwatched); false for
// numbers, booleans and nil. The value stays on the stack.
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
