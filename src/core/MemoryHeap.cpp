#include "core/MemoryHeap.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <sched.h>
#include <sys/mman.h>
#include <sys/single_threaded.h>
#include <unistd.h>

namespace {

// Every block starts with this header; the payload follows it. The header is
// 16 bytes so payloads stay 16-aligned when payload sizes are multiples of 16.
struct Block {
    Block* prevPhys;  // the block just below in memory, null for the first of an area
    size_t sizeFlags; // payload bytes | kFreeBit | kPrevFreeBit

    static constexpr size_t kFreeBit = 1;
    // Kept so that freeing reads the lower neighbour only when it can be merged.
    static constexpr size_t kPrevFreeBit = 2;
    static constexpr size_t kFlags = 15;

    size_t Size() const { return sizeFlags & ~kFlags; }
    bool IsFree() const { return sizeFlags & kFreeBit; }
    bool IsPrevFree() const { return sizeFlags & kPrevFreeBit; }
    void SetSize(size_t size) { sizeFlags = size | (sizeFlags & kFlags); }
    void SetFlag(size_t flag, bool on) { sizeFlags = on ? sizeFlags | flag : sizeFlags & ~flag; }
    void* Payload() { return reinterpret_cast<char*>(this) + sizeof(Block); }
    Block* NextPhys() { return reinterpret_cast<Block*>(static_cast<char*>(Payload()) + Size()); }
    // Free-list links live in the payload of a free block.
    Block*& NextFree() { return static_cast<Block**>(Payload())[0]; }
    Block*& PrevFree() { return static_cast<Block**>(Payload())[1]; }

    static Block* FromPayload(const void* p) {
        return reinterpret_cast<Block*>(const_cast<char*>(static_cast<const char*>(p)) -
                                        sizeof(Block));
    }
};
static_assert(sizeof(Block) == MemoryHeap::kAlignment);

constexpr size_t kHeader = sizeof(Block);
constexpr size_t kMinPayload = 16; // room for the two free-list links
constexpr size_t kMinBlock = kHeader + kMinPayload;

// Second level: 32 lists per power of two; below 512 bytes one list per 16 bytes.
constexpr int kSlLog2 = 5;
constexpr int kSlCount = 1 << kSlLog2;
constexpr int kAlignLog2 = 4;
constexpr int kFlShift = kSlLog2 + kAlignLog2;
constexpr size_t kSmallBlock = size_t(1) << kFlShift;
constexpr int kFlMax = 38; // blocks below 256 GB
constexpr int kFlCount = kFlMax - kFlShift + 1;
constexpr size_t kMaxPayload = size_t(1) << kFlMax;

int Fls(size_t v) {
    return 63 - std::countl_zero(v);
}

void MapInsert(size_t size, int& fl, int& sl) {
    if (size < kSmallBlock) {
        fl = 0;
        sl = int(size >> kAlignLog2);
    } else {
        int f = Fls(size);
        sl = int(size >> (f - kSlLog2)) ^ kSlCount;
        fl = f - (kFlShift - 1);
    }
}

// Rounded up to the next list boundary, so that every block of the list it maps
// to fits the request.
size_t SearchSize(size_t size) {
    return size < kSmallBlock ? size : size + (size_t(1) << (Fls(size) - kSlLog2)) - 1;
}

size_t RoundUp(size_t v, size_t a) {
    return (v + a - 1) & ~(a - 1);
}

size_t PageSize() {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

void* MapMemory(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// The header of every pool mapped for growth, linked for Release.
struct Pool {
    Pool* next;
    size_t bytes;
};
static_assert(sizeof(Pool) == 16);

// Freed small blocks wait, unmerged and still marked used, in one short stack
// per exact size, so that the common small request is served without touching
// any neighbour. They are merged back before the heap grows or refuses.
constexpr size_t kCachedMax = 1024;
constexpr int kCacheClasses = int(kCachedMax / MemoryHeap::kAlignment);
constexpr int kCacheDepth = 16;

int CacheClass(size_t size) {
    return int(size / MemoryHeap::kAlignment) - 1;
}

} // namespace

struct MemoryHeap::Space {
    uint32_t flBitmap;
    uint32_t slBitmap[kFlCount];
    Block* lists[kFlCount][kSlCount];
    Block* cache[kCacheClasses];
    uint8_t cacheCount[kCacheClasses];
    bool grow;
    size_t growStep;
    size_t reserved;
    Pool* pools;

    Block* PopCached(size_t size) {
        if (size > kCachedMax) return nullptr;
        int c = CacheClass(size);
        Block* b = cache[c];
        if (b) {
            cache[c] = b->NextFree();
            --cacheCount[c];
        }
        return b;
    }

    bool PushCached(Block* b) {
        size_t size = b->Size();
        if (size > kCachedMax) return false;
        int c = CacheClass(size);
        if (cacheCount[c] == kCacheDepth) return false;
        b->NextFree() = cache[c];
        cache[c] = b;
        ++cacheCount[c];
        return true;
    }

    void FlushCache() {
        for (int c = 0; c < kCacheClasses; ++c) {
            while (Block* b = cache[c]) {
                cache[c] = b->NextFree();
                b->SetFlag(Block::kFreeBit, true);
                Reclaim(b);
            }
            cacheCount[c] = 0;
        }
    }

    void Insert(Block* b) {
        int fl, sl;
        MapInsert(b->Size(), fl, sl);
        Block* head = lists[fl][sl];
        b->NextFree() = head;
        b->PrevFree() = nullptr;
        if (head) head->PrevFree() = b;
        lists[fl][sl] = b;
        flBitmap |= 1u << fl;
        slBitmap[fl] |= 1u << sl;
    }

    void Unlink(Block* b) {
        int fl, sl;
        MapInsert(b->Size(), fl, sl);
        Block* next = b->NextFree();
        Block* prev = b->PrevFree();
        if (next) next->PrevFree() = prev;
        if (prev) {
            prev->NextFree() = next;
        } else {
            lists[fl][sl] = next;
            if (!next) {
                slBitmap[fl] &= ~(1u << sl);
                if (!slBitmap[fl]) flBitmap &= ~(1u << fl);
            }
        }
    }

    // Takes a free block with at least `size` payload bytes off its list.
    Block* Take(size_t size) {
        int fl, sl;
        MapInsert(SearchSize(size), fl, sl);
        if (fl >= kFlCount) return nullptr;
        uint32_t slMap = slBitmap[fl] & (~0u << sl);
        if (!slMap) {
            uint32_t flMap = flBitmap & (~0u << (fl + 1));
            if (!flMap) return nullptr;
            fl = std::countr_zero(flMap);
            slMap = slBitmap[fl];
        }
        sl = std::countr_zero(slMap);
        Block* b = lists[fl][sl];
        Unlink(b);
        return b;
    }

    // Merges a block just marked free with its free neighbours and lists it.
    void Reclaim(Block* b) {
        if (b->IsPrevFree()) {
            Block* prev = b->prevPhys;
            Unlink(prev);
            prev->SetSize(prev->Size() + kHeader + b->Size());
            b = prev;
            b->NextPhys()->prevPhys = b;
        }
        Block* next = b->NextPhys();
        if (next->IsFree()) {
            Unlink(next);
            b->SetSize(b->Size() + kHeader + next->Size());
            next = b->NextPhys();
            next->prevPhys = b;
        }
        next->SetFlag(Block::kPrevFreeBit, true);
        Insert(b);
    }

    // Marks a block used with a payload of `size`, freeing what is left over.
    void Use(Block* b, size_t size) {
        b->SetFlag(Block::kFreeBit, false);
        if (b->Size() < size + kMinBlock) {
            b->NextPhys()->SetFlag(Block::kPrevFreeBit, false);
            return;
        }
        Block* rest = reinterpret_cast<Block*>(static_cast<char*>(b->Payload()) + size);
        rest->prevPhys = b;
        rest->sizeFlags = (b->Size() - size - kHeader) | Block::kFreeBit;
        rest->NextPhys()->prevPhys = rest;
        b->SetSize(size);
        Reclaim(rest);
    }

    // Lays one free block and a used end marker over [begin, end).
    void AddArea(char* begin, char* end) {
        Block* b = reinterpret_cast<Block*>(begin);
        Block* last = reinterpret_cast<Block*>(end - kHeader);
        b->prevPhys = nullptr;
        b->sizeFlags = (size_t(end - begin) - 2 * kHeader) | Block::kFreeBit;
        last->prevPhys = b;
        last->sizeFlags = Block::kPrevFreeBit;
        Insert(b);
    }

    // Maps a pool big enough for a `size` payload; false when the system refuses.
    bool AddPool(size_t size) {
        size_t need = SearchSize(size) + sizeof(Pool) + 2 * kHeader;
        size_t bytes = RoundUp(need > growStep ? need : growStep, PageSize());
        void* mem = MapMemory(bytes);
        if (!mem) return false;
        Pool* pool = static_cast<Pool*>(mem);
        pool->next = pools;
        pool->bytes = bytes;
        pools = pool;
        reserved += bytes;
        AddArea(static_cast<char*>(mem) + sizeof(Pool), static_cast<char*>(mem) + bytes);
        return true;
    }

    Block* TakeOrGrow(size_t size) {
        Block* b = Take(size);
        if (!b) {
            FlushCache();
            b = Take(size);
        }
        if (!b && grow && AddPool(size)) b = Take(size);
        return b;
    }
};

namespace {
// Requests are rounded up to whole 16-byte units, never below the minimum.
bool Adjust(size_t n, size_t& size) {
    static_assert(MemoryHeap::kMaxRequest <= kMaxPayload / 2);
    if (n > MemoryHeap::kMaxRequest) return false;
    size = n < kMinPayload ? kMinPayload : RoundUp(n, MemoryHeap::kAlignment);
    return true;
}
} // namespace

MemoryHeap::MemoryHeap() = default;

MemoryHeap::~MemoryHeap() {
    Release();
}

void MemoryHeap::Lock() {
    // Until the process starts its first thread nobody can contend, and the
    // flag only turns false inside pthread_create, never inside the heap.
    if (__libc_single_threaded) return;
    while (mLocked.exchange(true, std::memory_order_acquire)) {
        while (mLocked.load(std::memory_order_relaxed))
            sched_yield();
    }
}

bool MemoryHeap::Create(size_t bytes, bool grow) {
    if (mSpace) return true;
    size_t spaceBytes = RoundUp(sizeof(Space), kAlignment);
    if (bytes < spaceBytes + 2 * kHeader + kMinPayload || bytes > kMaxPayload) return false;
    bytes = RoundUp(bytes, kAlignment);
    void* mem = MapMemory(bytes);
    if (!mem) return false;
    mRegionBase = mem;
    mRegionSize = bytes;
    // A fresh mapping is zero-filled: every list and bitmap starts empty.
    mSpace = new (mem) Space{};
    mSpace->grow = grow;
    mSpace->growStep = bytes;
    mSpace->reserved = bytes;
    mSpace->AddArea(static_cast<char*>(mem) + spaceBytes, static_cast<char*>(mem) + bytes);
    return true;
}

void* MemoryHeap::Alloc(size_t n) {
    size_t size;
    if (!mSpace || !Adjust(n, size)) return nullptr;
    Lock();
    Block* b = mSpace->PopCached(size);
    if (!b) {
        b = mSpace->TakeOrGrow(size);
        if (b) mSpace->Use(b, size);
    }
    if (b) AddBytes(b->Size());
    Unlock();
    return b ? b->Payload() : nullptr;
}

void* MemoryHeap::AllocAligned(size_t n, size_t alignment) {
    if (alignment <= kAlignment) return Alloc(n);
    size_t size;
    if (!mSpace || (alignment & (alignment - 1)) || alignment > MemoryHeap::kMaxRequest ||
        !Adjust(n, size))
        return nullptr;
    Lock();
    // Room for the worst gap in front: a whole free block must fit in it.
    Block* b = mSpace->TakeOrGrow(size + alignment + kMinBlock);
    if (b) {
        uintptr_t payload = reinterpret_cast<uintptr_t>(b->Payload());
        uintptr_t aligned = RoundUp(payload, alignment);
        if (aligned != payload && aligned - payload < kMinBlock)
            aligned = RoundUp(payload + kMinBlock, alignment);
        if (size_t gap = aligned - payload) {
            // The front becomes a free block of its own; its lower neighbour is
            // used (free blocks never touch), so it needs no merging.
            Block* front = b;
            b = Block::FromPayload(reinterpret_cast<void*>(aligned));
            b->prevPhys = front;
            b->sizeFlags = (front->Size() - gap) | Block::kFreeBit | Block::kPrevFreeBit;
            b->NextPhys()->prevPhys = b;
            front->SetSize(gap - kHeader);
            mSpace->Insert(front);
        }
        mSpace->Use(b, size);
        AddBytes(b->Size());
    }
    Unlock();
    return b ? b->Payload() : nullptr;
}

void* MemoryHeap::Realloc(void* p, size_t n) {
    if (!p) return Alloc(n);
    size_t size;
    if (!mSpace || !Adjust(n, size)) return nullptr;
    Block* b = Block::FromPayload(p);
    Lock();
    size_t old = b->Size();
    Block* next = b->NextPhys();
    if (old < size && next->IsFree() && old + kHeader + next->Size() >= size) {
        mSpace->Unlink(next);
        b->SetSize(old + kHeader + next->Size());
        b->NextPhys()->prevPhys = b;
    }
    if (b->Size() >= size) {
        mSpace->Use(b, size);
        SubBytes(old);
        AddBytes(b->Size());
        Unlock();
        return p;
    }
    Unlock();
    void* q = Alloc(n);
    if (!q) return nullptr;
    std::memcpy(q, p, old);
    Free(p);
    return q;
}

void MemoryHeap::Free(void* p) {
    // After Release the block's memory is gone: there is nothing to give back.
    if (!p || !mSpace) return;
    Block* b = Block::FromPayload(p);
    Lock();
    SubBytes(b->Size());
    if (!mSpace->PushCached(b)) {
        b->SetFlag(Block::kFreeBit, true);
        mSpace->Reclaim(b);
    }
    Unlock();
}

size_t MemoryHeap::GetReservedBytes() const {
    return mSpace ? mSpace->reserved : 0;
}

size_t MemoryHeap::UsableSize(const void* p) {
    return p ? Block::FromPayload(p)->Size() : 0;
}

int MemoryHeap::Release() {
    if (!mRegionBase) return 0;
    Pool* pool = mSpace->pools;
    while (pool) {
        Pool* next = pool->next;
        munmap(pool, pool->bytes);
        pool = next;
    }
    int ok = munmap(mRegionBase, mRegionSize) == 0;
    mRegionBase = nullptr;
    mSpace = nullptr;
    mRegionSize = 0;
    mBytesInUse.store(0, std::memory_order_relaxed);
    return ok;
}
