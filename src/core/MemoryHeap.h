#pragma once
// One region of memory run as one allocator space.
//
// The allocator is a two-level segregated fit (TLSF): free blocks sit in
// size-class lists found through two bitmaps, so Alloc and Free take constant
// time and neighbouring free blocks are merged at once. Its state lives at the
// start of the region. With the grow flag set, a request that finds no room maps
// a further pool from the system; without it the request fails and nothing more
// is taken. Every block is aligned to 16 bytes and the running total counts the
// usable size of every live block, so it is exact at every moment; a second
// counter counts the blocks handed out, so a loop that frees what it allocates
// still shows its allocations.
//
// Blocks of up to 1 KB come from a front of pages of one size class each, cut
// from the region at addresses aligned to the page size: a block's class is
// found from its address, so freeing reads no header and recently freed blocks
// are handed out again first. Empty pages, and freed blocks still waiting, go
// back to the region before the heap grows or refuses a request.
//
// Why not mimalloc (Debian's 2.0.9): its arenas can be placed in a given region,
// but a heap bound to an exclusive arena cannot grow beyond it, a shared arena
// serves every heap of the process, and an arena can never be removed, so a
// region could not be given back.
#include <atomic>
#include <cstddef>
#include <cstdint>

class MemoryHeap {
public:
    static constexpr size_t kAlignment = 16;
    // Larger requests fail at once (no system has the memory).
    static constexpr size_t kMaxRequest = size_t(1) << 37;

    MemoryHeap();
    ~MemoryHeap();
    MemoryHeap(const MemoryHeap&) = delete;
    MemoryHeap& operator=(const MemoryHeap&) = delete;

    // Takes `bytes` from the system in one call and places the allocator in it.
    // Does nothing when a space already exists. False when the system refuses or
    // the region is too small to hold the allocator's state.
    bool Create(size_t bytes, bool grow);

    // Null when no memory can be had (the total is then unchanged).
    void* Alloc(size_t n);
    // `alignment` is a power of two; at most 16 is the same as Alloc.
    void* AllocAligned(size_t n, size_t alignment);
    // Null `p` allocates. Contents up to the smaller size are kept; the block may
    // move. On failure null is returned and `p` stays valid and counted. Blocks
    // it makes grow in place into free space behind them where they can.
    void* Realloc(void* p, size_t n);
    // Null does nothing, and so does a block freed after Release.
    void Free(void* p);

    size_t GetBytesInUse() const { return mBytesInUse.load(std::memory_order_relaxed); }
    // Blocks handed out since the heap was made: every successful Alloc and
    // AllocAligned, and every Realloc that made or moved a block.
    uint64_t GetAllocationCount() const { return mAllocations.load(std::memory_order_relaxed); }
    // Bytes taken from the system: the region plus every pool mapped for growth.
    size_t GetReservedBytes() const;
    // Usable size of a live block of any MemoryHeap; 0 for null.
    static size_t UsableSize(const void* p);

    // Gives the region and every grown pool back to the system; every block dies
    // with them. Returns 1 when a region was held, else 0.
    int Release();

    struct Space;

private:
    [[gnu::noinline]] void* AllocSlow(size_t n);
    // `c` and `page` as the small front found them.
    [[gnu::noinline]] void FreeSlow(void* p, int c, uint32_t page);
    // An ordinary block of `size` (already adjusted), taken under the lock,
    // which it releases.
    void* AllocBlock(size_t size);
    static void Register(MemoryHeap* heap);
    static void Unregister(MemoryHeap* heap);
    void Lock();
    void Unlock() { mLocked.store(false, std::memory_order_release); }
    void AddBytes(size_t n) {
        mBytesInUse.store(mBytesInUse.load(std::memory_order_relaxed) + n,
                          std::memory_order_relaxed);
    }
    // A block of `n` bytes handed out.
    void Handed(size_t n) {
        AddBytes(n);
        mAllocations.store(mAllocations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    void SubBytes(size_t n) {
        mBytesInUse.store(mBytesInUse.load(std::memory_order_relaxed) - n,
                          std::memory_order_relaxed);
    }

    void* mRegionBase = nullptr;
    Space* mSpace = nullptr;
    // Written under the lock; read by the frame loop without it.
    std::atomic<size_t> mBytesInUse{0};
    std::atomic<uint64_t> mAllocations{0};
    size_t mRegionSize = 0;
    // Engine code allocates on the main thread, but operator new is global: the
    // standard library frees a thread's state on that thread, so the heap keeps
    // a tiny lock, skipped until the process starts its first thread.
    std::atomic<bool> mLocked{false};
    MemoryHeap* mNextHeap = nullptr; // the list of live heaps, for UsableSize
};
