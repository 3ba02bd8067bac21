#pragma once
// The application object's process-wide services. Start-up and shutdown join
// this class when they are built; for now it holds the shared scratch buffer.
class GameEngine {
public:
    // 512 KB: whole-file reads, strings of the serialiser and the like that fit
    // use the one shared buffer instead of a heap block of their own.
    static constexpr int kScratchBufferSize = 0x80000;

    static int GetScratchBufferSize() { return kScratchBufferSize; }
    // The shared buffer, marked busy. While it is busy (a use that nests in
    // another) a heap block of the same size is handed out instead, so no two
    // users ever share it; null only when the heap has no room for that block.
    static char* AcquireScratchBuffer();
    // Gives back what AcquireScratchBuffer handed out (null does nothing).
    static void ReleaseScratchBuffer(char* buffer);
    static bool IsScratchBufferBusy();
};
