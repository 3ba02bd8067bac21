#pragma once
// The engine's process-wide heap. Every allocation of the program, the standard
// library's included, goes through EngineAlloc/EngineFree (they replace the
// global operator new and delete), so the frame loop can read the exact number
// of bytes in use, and the number of allocations made, in one load each.
#include <cstddef>
#include <cstdint>

#include "core/MemoryHeap.h"

class EngineHeap {
public:
    static constexpr size_t kRegionBytes = 134217728;

    EngineHeap();
    ~EngineHeap();
    EngineHeap(const EngineHeap&) = delete;
    EngineHeap& operator=(const EngineHeap&) = delete;

    void* Alloc(size_t n);
    void* AllocAligned(size_t n, size_t alignment);
    // Null does nothing.
    void Free(void* p);
    size_t GetBytesInUse() const;
    // Blocks handed out since the start of the process; a loop that allocates
    // nothing leaves it unchanged.
    uint64_t GetAllocationCount() const;
    // Usable size of a block of this heap; 0 for null.
    static size_t UsableSize(const void* p);

    // The one heap. Built on first use in static storage, so it exists before
    // any static object that allocates, and never destroyed, so a static object
    // that frees during exit never touches a released region.
    static EngineHeap& Get();

private:
    MemoryHeap mHeap;
};

// Null when no memory can be had; operator new turns that into std::bad_alloc.
void* EngineAlloc(size_t n);
void EngineFree(void* p);
