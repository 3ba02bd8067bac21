#pragma once

// The engine's own values in the script state, out of the game's reach.
//
// The registry is the game's too: debug.getregistry gives it, and what a game finds there
// it may take, write or hand back. So nothing the engine reads back as its own is kept
// there: a userdata it reads as a hook's state or an object's key, a table it gives as a
// metatable, a function it calls as its own. They live in the store: a thread of the
// engine's that never runs, whose stack holds one table of each kind and the entry
// function of the engine's protected works. The collector's
// vault (Collector.cpp) holds the thread, and no value a game reaches leads to it.
//
// Lookups run on the store's own stack: a read pushes nothing on the caller's but its
// result. Writes run on the caller's stack (a table that grows may meet a memory error,
// which must be raised where a protected call or the panic report catches it).

struct lua_State;

namespace ScriptManager {

enum class EngineTable {
    kObjectKeys,    // each object key userdata the engine made -> true (weak keys)
    kReferences,    // reference -> value (MakeEngineReference)
};

// Pushes onto L the entry function of the engine's protected works (ProtectedCall.h).
void PushEngineEntry(lua_State* L);

// Makes the store of a new state and leaves its thread on top of L, for the vault to hold.
void MakeEngineStore(lua_State* L);
// The state has closed, and its store with it.
void ForgetEngineStore();

// Pushes `table` onto L.
void PushEngineTable(lua_State* L, EngineTable table);
// As lua_rawget on `table`: pops the key from L and pushes its value.
void GetEngineTableValue(lua_State* L, EngineTable table);

// Takes the value on top of L (popped) into the store: its reference, LUA_REFNIL for nil.
int MakeEngineReference(lua_State* L);
// Lets go of a reference (LUA_NOREF and LUA_REFNIL are none).
void ReleaseEngineReference(lua_State* L, int reference);
// Pushes the value of a reference onto L, nil for none.
void PushEngineReference(lua_State* L, int reference);

}  // namespace ScriptManager
