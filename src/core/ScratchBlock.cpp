/*
 * Lends one static buffer under a busy flag and falls back to heap blocks; Release tells the two
 * apart by address, so callers keep no record.
 */
#include "core/ScratchBlock.h"

namespace {
alignas(16) char gScratchBuffer[ScratchBuffer::kSize];
bool gScratchBufferBusy = false;
}  // namespace

char* ScratchBuffer::Acquire() {
    if (gScratchBufferBusy) return static_cast<char*>(EngineAlloc(kSize));
    gScratchBufferBusy = true;
    return gScratchBuffer;
}

void ScratchBuffer::Release(char* buffer) {
    if (buffer == gScratchBuffer)
        gScratchBufferBusy = false;
    else if (buffer)
        EngineFree(buffer);
}

bool ScratchBuffer::IsBusy() { return gScratchBufferBusy; }
