#pragma once
// The standard allocator interface over the engine heap, for the nodes of the
// engine's maps, sets and lists and the blocks of its arrays.
#include <cstddef>
#include <new>

#include "core/EngineHeap.h"

template <typename T> class StdAllocator {
public:
    using value_type = T;

    StdAllocator() noexcept = default;
    template <typename U> StdAllocator(const StdAllocator<U>&) noexcept {}

    // Throws std::bad_alloc when the heap has no memory left, as the standard
    // containers expect.
    T* allocate(size_t n) {
        if (n > MemoryHeap::kMaxRequest / sizeof(T)) throw std::bad_alloc();
        void* p = alignof(T) > MemoryHeap::kAlignment
                      ? EngineHeap::Get().AllocAligned(n * sizeof(T), alignof(T))
                      : EngineAlloc(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { EngineFree(p); }

    template <typename U> bool operator==(const StdAllocator<U>&) const noexcept { return true; }
};
