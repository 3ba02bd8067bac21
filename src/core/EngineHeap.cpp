/*
 * Allocation requests from EngineAlloc and EngineFree reach one process-wide heap through
 * EngineHeap::Get, which builds it on the first call. The class has two bodies chosen by
 * ENGINE_SANITIZE: one uses the system allocator and keeps its own counters, the other forwards to
 * the MemoryHeap member. Both answer the same queries, so callers need not know which is built in.
 */
#include "core/EngineHeap.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#ifdef ENGINE_SANITIZE
#include <atomic>
#include <malloc.h>

// Under the sanitizers every request goes to the system allocator, so that
// AddressSanitizer sees each block; the total stays exact through the system's
// usable sizes. MemoryHeap itself is untouched and is tested on its own.
namespace {
// Relaxed order is enough, since these are plain totals and no other data is published through
// them.
std::atomic<size_t> gSystemBytes{0};
std::atomic<uint64_t> gSystemAllocations{0};

void* Counted(void* p) {
    if (p) {
        // Adds the usable size, not the requested one, because Free can learn only the usable size
        // and must subtract the same amount.
        gSystemBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
        gSystemAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    return p;
}
} // namespace

EngineHeap::EngineHeap() = default;
EngineHeap::~EngineHeap() = default;

void* EngineHeap::Alloc(size_t n) {
    if (n > MemoryHeap::kMaxRequest) return nullptr;
    // malloc(0) may return null, which callers would take for a failed allocation, so an empty
    // request asks for 1 byte.
    return Counted(std::malloc(n ? n : 1));
}

void* EngineHeap::AllocAligned(size_t n, size_t alignment) {
    if (alignment <= MemoryHeap::kAlignment) return Alloc(n);
    void* p = nullptr;
    if (n > MemoryHeap::kMaxRequest) return nullptr;
    if (posix_memalign(&p, alignment, n ? n : 1) != 0) return nullptr;
    return Counted(p);
}

void EngineHeap::Free(void* p) {
    if (!p) return;
    // The size has to be read before the block is freed; the allocation count is not lowered.
    gSystemBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

size_t EngineHeap::GetBytesInUse() const {
    return gSystemBytes.load(std::memory_order_relaxed);
}

uint64_t EngineHeap::GetAllocationCount() const {
    return gSystemAllocations.load(std::memory_order_relaxed);
}

size_t EngineHeap::UsableSize(const void* p) {
    return p ? malloc_usable_size(const_cast<void*>(p)) : 0;
}

#else

EngineHeap::EngineHeap() {
    if (!mHeap.Create(kRegionBytes, true)) {
        std::fputs("The engine heap could not reserve its memory region.\n", stderr);
        std::abort();
    }
}

EngineHeap::~EngineHeap() {
    mHeap.Release();
}

void* EngineHeap::Alloc(size_t n) {
    return mHeap.Alloc(n);
}
void* EngineHeap::AllocAligned(size_t n, size_t alignment) {
    return mHeap.AllocAligned(n, alignment);
}
void EngineHeap::Free(void* p) {
    mHeap.Free(p);
}
size_t EngineHeap::GetBytesInUse() const {
    return mHeap.GetBytesInUse();
}
uint64_t EngineHeap::GetAllocationCount() const {
    return mHeap.GetAllocationCount();
}
size_t EngineHeap::UsableSize(const void* p) {
    return MemoryHeap::UsableSize(p);
}

#endif

namespace {
// Out of line, so that every allocation's path to the heap saves no registers.
[[gnu::noinline]] EngineHeap* BuildHeap() {
    // Placement new into a static buffer needs no allocation, which would lead back into this
    // heap, and registers no destructor to run at exit.
    alignas(EngineHeap) static unsigned char storage[sizeof(EngineHeap)];
    return ::new (storage) EngineHeap;
}
} // namespace

EngineHeap& EngineHeap::Get() {
    static EngineHeap* heap = BuildHeap();
    return *heap;
}

void* EngineAlloc(size_t n) {
    return EngineHeap::Get().Alloc(n);
}
void EngineFree(void* p) {
    EngineHeap::Get().Free(p);
}

#ifndef ENGINE_HEAP_OPERATORS_IN_PROGRAMS
#include "core/EngineHeapOperators.inl"
#endif
