#pragma once
// The engine's process-wide heap. Every engine allocation, the standard library's
// included, goes through EngineAlloc/EngineFree so the frame loop can read the
// exact number of bytes in use in one load.
#include <cstddef>
#include <cstdint>

// One region run as one allocator space.
class MemoryHeap {
public:
    MemoryHeap();

    // Takes `bytes` from the system once; a second call does nothing.
    // `grow`: take more from the system when the region is full (else fail).
    bool Create(size_t bytes, bool grow);
    void* Alloc(size_t n);
    void* Realloc(void* p, size_t n);
    void Free(void* p);
    size_t GetBytesInUse() const { return mBytesInUse; }
    static size_t UsableSize(const void* p);
    int Release();

private:
    void* mRegionBase = nullptr;
    void* mSpace = nullptr;
    size_t mBytesInUse = 0;
};

class EngineHeap {
public:
    EngineHeap();
    ~EngineHeap();
    void* Alloc(size_t n) { return mHeap.Alloc(n); }
    void Free(void* p) { if (p) mHeap.Free(p); }
    size_t GetBytesInUse() const { return mHeap.GetBytesInUse(); }

    // The one heap, built before any other engine object.
    static EngineHeap& Get();

private:
    MemoryHeap mHeap;
};

void* EngineAlloc(size_t n);
void EngineFree(void* p);
