/*
 * Feeds Lua's loader from memory, with handedOut marking the block as spent.
 */
#include "resource/LuaMemoryReader.h"

const char* LuaMemoryReader(lua_State*, void* data, size_t* size) {
    auto* block = static_cast<LuaMemoryReaderData*>(data);
    if (block->handedOut != 0 || !block->data) {
        *size = 0;
        return nullptr;
    }
    // Stays 0 for an empty block, whose zero size ends the load anyway.
    block->handedOut = block->size;
    *size = block->size;
    return block->data;
}
