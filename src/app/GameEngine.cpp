#include "app/GameEngine.h"

#include "core/EngineHeap.h"

namespace {
alignas(16) char gScratchBuffer[GameEngine::kScratchBufferSize];
bool gScratchBufferBusy = false;
}  // namespace

char* GameEngine::AcquireScratchBuffer() {
    if (gScratchBufferBusy) return static_cast<char*>(EngineAlloc(kScratchBufferSize));
    gScratchBufferBusy = true;
    return gScratchBuffer;
}

void GameEngine::ReleaseScratchBuffer(char* buffer) {
    if (buffer == gScratchBuffer)
        gScratchBufferBusy = false;
    else if (buffer)
        EngineFree(buffer);
}

bool GameEngine::IsScratchBufferBusy() { return gScratchBufferBusy; }
