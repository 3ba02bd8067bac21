#include "core/MemoryHeap.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Every block starts with this header; the payload follows it. The header is
// 16 bytes so payloads stay 16-aligned when payload sizes are multiples of 16.
struct Block {
    Block* prevPhys;  // the block just below in memory, null for the first of an area
    size_t sizeFlags; // payload bytes | kFreeBit

    static constexpr size_t kFreeBit = 1;

    size_t Size() const { return sizeFlags & ~size_t(15); }
    bool IsFree() const { return sizeFlags & kFreeBit; }
    void Set(size_t size, bool free) { sizeFlags = size | (free ? kFreeBit : 0); }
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

} // namespace

struct MemoryHeap::Space {
    uint32_t flBitmap;
    uint32_t slBitmap[kFlCount];
    Block* lists[kFlCount][kSlCount];
    bool grow;
    size_t growStep;
    size_t reserved;
    Pool* pools;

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

    // Joins a free block with its free neighbours; the result is on no list.
    Block* Coalesce(Block* b) {
        Block* prev = b->prevPhys;
        if (prev && prev->IsFree()) {
            Unlink(prev);
            prev->Set(prev->Size() + kHeader + b->Size(), true);
            prev->NextPhys()->prevPhys = prev;
            b = prev;
        }
        Block* next = b->NextPhys();
        if (next->IsFree()) {
            Unlink(next);
            b->Set(b->Size() + kHeader + next->Size(), true);
            b->NextPhys()->prevPhys = b;
        }
        return b;
    }

    // Cuts the payload of a used block down to `size`, freeing the rest.
    void Trim(Block* b, size_t size) {
        if (b->Size() < size + kMinBlock) return;
        Block* rest = reinterpret_cast<Block*>(static_cast<char*>(b->Payload()) + size);
        rest->prevPhys = b;
        rest->Set(b->Size() - size - kHeader, true);
        rest->NextPhys()->prevPhys = rest;
        b->Set(size, false);
        Insert(Coalesce(rest));
    }

    // Lays one free block and an end marker over [begin, end).
    void AddArea(char* begin, char* end) {
        Block* b = reinterpret_cast<Block*>(begin);
        Block* last = reinterpret_cast<Block*>(end - kHeader);
        b->prevPhys = nullptr;
        b->Set(size_t(end - begin) - 2 * kHeader, true);
        last->prevPhys = b;
        last->Set(0, false);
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
    Block* b = mSpace->TakeOrGrow(size);
    if (b) {
        b->Set(b->Size(), false);
        mSpace->Trim(b, size);
        AddBytes(b->Size());
    }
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
            b->Set(front->Size() - gap, false);
            b->NextPhys()->prevPhys = b;
            front->Set(gap - kHeader, true);
            mSpace->Insert(front);
        }
        b->Set(b->Size(), false);
        mSpace->Trim(b, size);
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
        b->Set(old + kHeader + next->Size(), false);
        b->NextPhys()->prevPhys = b;
    }
    if (b->Size() >= size) {
        mSpace->Trim(b, size);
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
    if (!p) return;
    Block* b = Block::FromPayload(p);
    Lock();
    SubBytes(b->Size());
    b->Set(b->Size(), true);
    mSpace->Insert(mSpace->Coalesce(b));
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
