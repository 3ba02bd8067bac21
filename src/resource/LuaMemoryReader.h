#pragma once
// Hands a script text that is already in memory to the script library's loader in one
// piece.
#include <cstddef>

struct lua_State;

struct LuaMemoryReaderData {
    const char* data = nullptr;
    size_t size = 0;
    size_t handedOut = 0; // bytes given to the loader so far
};

// The loader's chunk reader: the whole block on the first call, nothing afterwards.
const char* LuaMemoryReader(lua_State* state, void* data, size_t* size);
