#pragma once
// A block of bytes for one whole-file read: the application's shared scratch
// buffer when the bytes fit in it, else a block of the engine heap. Given back
// when it goes out of scope. Bytes() is null when the heap had no room.
#include "app/GameEngine.h"
#include "core/EngineHeap.h"

#include <cstddef>

class ScratchBlock {
public:
    explicit ScratchBlock(size_t size)
        : mbScratch(size <= size_t(GameEngine::GetScratchBufferSize())),
          mpBytes(mbScratch ? GameEngine::AcquireScratchBuffer() : static_cast<char*>(EngineAlloc(size))) {}
    ~ScratchBlock() {
        if (mbScratch)
            GameEngine::ReleaseScratchBuffer(mpBytes);
        else
            EngineFree(mpBytes);
    }
    ScratchBlock(const ScratchBlock&) = delete;
    ScratchBlock& operator=(const ScratchBlock&) = delete;

    char* Bytes() const { return mpBytes; }

private:
    bool mbScratch;
    char* mpBytes;
};
