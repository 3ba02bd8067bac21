#include "script/YieldPlace.h"

#include <cstring>

namespace ScriptManager {

namespace {

// The name a script knows the C function at `index` by: a global's ("pcall") or a standard
// library table's field ("table.sort"); empty when none holds it. Read raw: no game's
// metamethod runs.
String LibraryName(lua_State* L, int index) {
    static const char* const kTables[] = {nullptr, "table", "string", "coroutine", "math", "os", "io", "debug"};
    for (const char* table : kTables) {
        if (table) {
            lua_pushstring(L, table);
            lua_rawget(L, LUA_GLOBALSINDEX);
        } else {
            lua_pushvalue(L, LUA_GLOBALSINDEX);
        }
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            while (lua_next(L, -2)) {
                if (lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, index)) {
                    String name = table ? String(table).append(".") : String();
                    name.append(lua_tostring(L, -2));
                    lua_pop(L, 3);
                    return name;
                }
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    return String();
}

}  // namespace

bool CanYield(lua_State* L) { return lua_yieldbarrier(L) == LUA_YIELDOK; }

bool IsCoroutine(lua_State* L) { return lua_yieldbarrier(L) != LUA_YIELDNOTHREAD; }

String YieldBarrier(lua_State* L) {
    switch (lua_yieldbarrier(L)) {
    case LUA_YIELDHOOK:
        return String("a debug hook");
    case LUA_YIELDHANDLER:
        return String("a message handler");
    default:
        break;
    }
    // The walk's function, a library table, its key and value: within the slots Lua leaves
    // every C function (LUA_MINSTACK), which the test build's API checks hold.
    lua_Debug ar;
    for (int level = 1; lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Snf", &ar)) break;
        if (std::strcmp(ar.what, "C") == 0) {
            String name = LibraryName(L, lua_gettop(L));
            lua_pop(L, 1);
            if (name.empty() && ar.name) name = ar.name;
            return name.empty() ? String("a C function") : name;
        }
        lua_pop(L, 1);
        if (ar.name && std::strcmp(ar.name, "(for generator)") == 0) return String("a for loop's iterator");
    }
    return String("a metamethod");
}

}  // namespace ScriptManager
