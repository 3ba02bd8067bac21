#include "script/EngineStore.h"

#include "script/ProtectedCall.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace ScriptManager {

namespace {

constexpr int kTableCount = int(EngineTable::kReferences) + 1;

// The store's thread: slot i + 1 of its stack holds table i, the slot above them the
// entry function. It never runs, and is never resumed: only the vault holds it.
constinit lua_State* gStore = nullptr;

int Slot(EngineTable table) { return int(table) + 1; }
constexpr int kEntrySlot = kTableCount + 1;

bool HasWeakKeys(EngineTable table) {
    return table != EngineTable::kReferences;
}

}  // namespace

void MakeEngineStore(lua_State* L) {
    gStore = lua_newthread(L);
    lua_sethook(gStore, nullptr, 0, 0);
    // Room for the tables, the entry function and, above them, a key and its value at a lookup.
    lua_checkstack(gStore, kEntrySlot + 2);
    for (int i = 0; i < kTableCount; ++i) {
        lua_newtable(gStore);
        if (HasWeakKeys(EngineTable(i))) {
            lua_createtable(gStore, 0, 1);
            lua_pushliteral(gStore, "k");
            lua_setfield(gStore, -2, "__mode");
            lua_setmetatable(gStore, -2);
        }
    }
    lua_pushcfunction(gStore, EnterProtectedWork);
}

void ForgetEngineStore() { gStore = nullptr; }

void PushEngineTable(lua_State* L, EngineTable table) {
    lua_pushvalue(gStore, Slot(table));
    lua_xmove(gStore, L, 1);
}

void PushEngineEntry(lua_State* L) {
    lua_pushvalue(gStore, kEntrySlot);
    lua_xmove(gStore, L, 1);
}

void GetEngineTableValue(lua_State* L, EngineTable table) {
    lua_xmove(L, gStore, 1);
    lua_rawget(gStore, Slot(table));
    lua_xmove(gStore, L, 1);
}

int MakeEngineReference(lua_State* L) {
    PushEngineTable(L, EngineTable::kReferences);
    lua_insert(L, -2);
    const int reference = luaL_ref(L, -2);
    lua_pop(L, 1);
    return reference;
}

void ReleaseEngineReference(lua_State* L, int reference) {
    if (reference == LUA_NOREF || reference == LUA_REFNIL || !gStore) return;
    PushEngineTable(L, EngineTable::kReferences);
    luaL_unref(L, -1, reference);
    lua_pop(L, 1);
}

void PushEngineReference(lua_State* L, int reference) {
    if (reference == LUA_NOREF || reference == LUA_REFNIL) {
        lua_pushnil(L);
        return;
    }
    lua_rawgeti(gStore, Slot(EngineTable::kReferences), reference);
    lua_xmove(gStore, L, 1);
}

}  // namespace ScriptManager
