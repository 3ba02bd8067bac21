#pragma once
// Whether a script function running on a Lua state may yield it, and what stands in the
// way when it may not: asked by every function that waits, before any of its work, so that
// Lua never refuses a yield of the engine's (its refusal is a long jump, past whatever the
// function started). The library answers (lua_yieldbarrier, ours: cmake/lua/), by the rule
// lua_yield itself follows.
#include "core/String.h"

extern "C" {
#include <lua.h>
}

namespace ScriptManager {

// Whether lua_yield would take L for the script function running on it (called from L's
// Lua code): L is a coroutine, resumed, with no call between its resume and the function
// that Lua cannot yield across (a lua_call or lua_pcall of C code: pcall, xpcall, a
// library function calling back as table.sort does; a metamethod; a for loop's iterator).
bool CanYield(lua_State* L);

// Whether L is a coroutine (resumed at least once), not the main state nor a thread the
// engine calls into (a finalizer's).
bool IsCoroutine(lua_State* L);

// What stands in the way of a yield of L (CanYield false), for a report: the nearest C
// function on L's stack by the name a script knows it by ("pcall", "table.sort"), "a for
// loop's iterator", "a metamethod", "a debug hook" (the game's hook function) or "a message
// handler" (an xpcall's).
String YieldBarrier(lua_State* L);

}  // namespace ScriptManager
