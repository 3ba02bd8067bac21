#pragma once
// The process's shared scratch buffer for whole-file reads, and the block that
// takes it for one read. The application object hands the buffer out (its
// GameEngine::AcquireScratchBuffer and the rest forward here).
#include "core/EngineHeap.h"

#include <cstddef>

namespace ScratchBuffer {
inline constexpr int kSize = 0x80000;
// The shared buffer, marked busy. While it is busy (a use that nests in
// another) a heap block of the same size is handed out instead, so no two
// users ever share it; null only when the heap has no room for that block.
char* Acquire();
// Gives back what Acquire handed out (null does nothing).
void Release(char* buffer);
bool IsBusy();
}  // namespace ScratchBuffer

// A block of bytes for one whole-file read: the shared scratch buffer when the
// bytes fit in it, else a block of the engine heap. Given back when it goes out
// of scope. Bytes() is null when the heap had no room.
class ScratchBlock {
public:
    explicit ScratchBlock(size_t size)
        : mbScratch(size <= size_t(ScratchBuffer::kSize)),
          mpBytes(mbScratch ? ScratchBuffer::Acquire() : static_cast<char*>(EngineAlloc(size))) {}
    ~ScratchBlock() {
        if (mbScratch)
            ScratchBuffer::Release(mpBytes);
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
