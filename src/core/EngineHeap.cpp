#include "core/EngineHeap.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

// Placeholder backend: the system allocator with exact usable-size accounting.
MemoryHeap::MemoryHeap() = default;

bool MemoryHeap::Create(size_t, bool) {
    if (!mSpace) mSpace = this;
    return true;
}

void* MemoryHeap::Alloc(size_t n) {
    void* p = std::malloc(n ? n : 1);
    mBytesInUse += UsableSize(p);
    return p;
}

void* MemoryHeap::Realloc(void* p, size_t n) {
    mBytesInUse -= UsableSize(p);
    void* q = std::realloc(p, n ? n : 1);
    mBytesInUse += UsableSize(q ? q : p);
    return q;
}

void MemoryHeap::Free(void* p) {
    if (!p) return;
    mBytesInUse -= UsableSize(p);
    std::free(p);
}

size_t MemoryHeap::UsableSize(const void* p) {
    return p ? malloc_usable_size(const_cast<void*>(p)) : 0;
}

int MemoryHeap::Release() {
    mSpace = nullptr;
    return 0;
}

EngineHeap::EngineHeap() { mHeap.Create(134217728, true); }
EngineHeap::~EngineHeap() { mHeap.Release(); }

EngineHeap& EngineHeap::Get() {
    static EngineHeap* heap = new (std::malloc(sizeof(EngineHeap))) EngineHeap;
    return *heap;
}

void* EngineAlloc(size_t n) { return EngineHeap::Get().Alloc(n); }
void EngineFree(void* p) { EngineHeap::Get().Free(p); }
