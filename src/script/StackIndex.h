#pragma once
// A stack index that stays put while the stack grows: a function that pushes before it
// reads an argument given as -1 must read it where it was.

extern "C" {
#include <lua.h>
}

namespace ScriptManager {

// `index` as a positive index of L's stack; one counted from the top (negative) becomes
// the slot it names now, and a pseudo-index (the registry, the globals, an upvalue) stays.
inline int AbsoluteIndex(lua_State* L, int index) {
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

}  // namespace ScriptManager
