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

// The small front. Blocks of up to 1 KB are carved from pages of one size each,
// aligned to the page size and taken from the region as ordinary blocks, so a
// block's class is found from its address alone: freeing never reads memory
// next to the block. Freed blocks first wait in a short stack of pointers per
// class, which reuses the most recently freed (still cached) memory and, like
// the stacks above, touches no block at all; only when a stack is full is a
// block threaded onto its page's free list. Pages come only from the region
// (the table of pages covers it), never from grown pools.
constexpr size_t kSmallMax = kCachedMax;
constexpr int kSmallClasses = kCacheClasses;
constexpr uint32_t kNoPage = ~0u;
constexpr uint16_t kNoBlock = 0xffff;

// One entry of the page table. Blocks within a page are named by their index.
struct Page {
    uint32_t next; // neighbours in the class's list of pages with room
    uint32_t prev;
    uint16_t free; // first block handed back to the page; each links the next by index
    uint16_t used; // blocks out of the page (held by callers or by the recent stacks)
    uint16_t carved; // blocks cut so far; the rest of the page is untouched
    uint16_t capacity;

    bool HasRoom() const { return free != kNoBlock || carved < capacity; }
};
static_assert(sizeof(Page) == 16);

size_t ClassSize(int c) {
    return size_t(c + 1) * MemoryHeap::kAlignment;
}

} // namespace

struct MemoryHeap::Space {
    // The page table: one entry per page-sized window from pagesBase up to the
    // region's end; pageClass holds the class + 1 of a small page, else 0.
    char* pagesBase;
    size_t pagesSpan;
    uint8_t* pageClass;
    Page* pages;
    int pageShift;
    int recentDepth;
    void** recent; // recentDepth slots per class
    uint8_t recentCount[kSmallClasses];
    uint32_t classPages[kSmallClasses]; // pages with room, per class
    // Set when no page could be cut from the region; cleared when room returns.
    bool pagesExhausted;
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
        FlushSmall();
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
        if (b->Size() >= 2 * PageBytes()) pagesExhausted = false;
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

    // A used block with a `size` payload aligned to `alignment` (above 16).
    Block* TakeAligned(size_t size, size_t alignment, bool mayGrow) {
        // Room for the worst gap in front: a whole free block must fit in it.
        size_t need = size + alignment + kMinBlock;
        Block* b = mayGrow ? TakeOrGrow(need) : Take(need);
        if (!b) return nullptr;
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
            Insert(front);
        }
        Use(b, size);
        return b;
    }

    // The small front.
    size_t PageBytes() const { return size_t(1) << pageShift; }
    char* PageStart(uint32_t i) const { return pagesBase + (size_t(i) << pageShift); }
    // The class + 1 of a block of a small page, 0 for any other block.
    int ClassOf(const void* p, uint32_t& page) const {
        size_t off = size_t(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(pagesBase));
        if (off >= pagesSpan) return 0;
        page = uint32_t(off >> pageShift);
        return pageClass[page];
    }

    void ListPage(int c, uint32_t i) {
        Page& pg = pages[i];
        pg.prev = kNoPage;
        pg.next = classPages[c];
        if (pg.next != kNoPage) pages[pg.next].prev = i;
        classPages[c] = i;
    }

    void UnlistPage(int c, uint32_t i) {
        Page& pg = pages[i];
        if (pg.prev != kNoPage) pages[pg.prev].next = pg.next;
        else classPages[c] = pg.next;
        if (pg.next != kNoPage) pages[pg.next].prev = pg.prev;
    }

    // Cuts a fresh page for class c from the region, without flushing or
    // growing; kNoPage when none can be had there.
    uint32_t NewPage(int c) {
        if (pagesExhausted) return kNoPage;
        size_t bytes = PageBytes();
        // The payload ends 16 bytes short of the window, where the next block's
        // header goes, so pages can follow each other window by window.
        Block* b = TakeAligned(bytes - kHeader, bytes, false);
        uint32_t i = kNoPage;
        if (b && ClassOf(b->Payload(), i) == 0 && i != kNoPage) {
            Page& pg = pages[i];
            pg.free = kNoBlock;
            pg.used = 0;
            pg.carved = 0;
            pg.capacity = uint16_t((bytes - kHeader) / ClassSize(c));
            pageClass[i] = uint8_t(c + 1);
            ListPage(c, i);
            return i;
        }
        if (b) { // from a grown pool: it goes back
            b->SetFlag(Block::kFreeBit, true);
            Reclaim(b);
        }
        pagesExhausted = true;
        return kNoPage;
    }

    void ReleasePage(int c, uint32_t i) {
        UnlistPage(c, i);
        pageClass[i] = 0;
        Block* b = Block::FromPayload(PageStart(i));
        b->SetFlag(Block::kFreeBit, true);
        Reclaim(b);
        pagesExhausted = false;
    }

    void* TakeSmall(int c) {
        if (recentCount[c]) return recent[c * recentDepth + --recentCount[c]];
        uint32_t i = classPages[c];
        if (i == kNoPage && (i = NewPage(c)) == kNoPage) return nullptr;
        Page& pg = pages[i];
        char* p;
        if (pg.free != kNoBlock) {
            p = PageStart(i) + pg.free * ClassSize(c);
            pg.free = *reinterpret_cast<uint16_t*>(p);
            // The next block's link is read at the next request: fetched now, a run
            // of requests does not wait on one cold block after another.
            if (pg.free != kNoBlock) __builtin_prefetch(PageStart(i) + pg.free * ClassSize(c), 1);
        } else {
            p = PageStart(i) + pg.carved++ * ClassSize(c);
        }
        ++pg.used;
        if (!pg.HasRoom()) UnlistPage(c, i);
        return p;
    }

    // Threads a block back onto its page; a page left empty goes back to the
    // region unless it is the one its class allocates from.
    void GiveToPage(int c, uint32_t i, void* p) {
        Page& pg = pages[i];
        if (!pg.HasRoom()) ListPage(c, i);
        *static_cast<uint16_t*>(p) = pg.free;
        pg.free = uint16_t(size_t(static_cast<char*>(p) - PageStart(i)) / ClassSize(c));
        if (--pg.used == 0 && classPages[c] != i) ReleasePage(c, i);
    }

    void FreeSmall(int c, uint32_t i, void* p) {
        if (recentCount[c] < recentDepth) recent[c * recentDepth + recentCount[c]++] = p;
        else GiveToPage(c, i, p);
    }

    // Every waiting block back to its page and every empty page back to the region.
    void FlushSmall() {
        for (int c = 0; c < kSmallClasses; ++c) {
            while (recentCount[c]) {
                void* p = recent[c * recentDepth + --recentCount[c]];
                uint32_t i = 0;
                ClassOf(p, i);
                GiveToPage(c, i, p);
            }
            for (uint32_t i = classPages[c]; i != kNoPage;) {
                uint32_t next = pages[i].next;
                if (pages[i].used == 0) ReleasePage(c, i);
                i = next;
            }
        }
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
    // Pages of 8 to 64 KB, about 1/128 of the region each; a large region
    // keeps more freed blocks waiting per class.
    size_t pageBytes = std::bit_floor(bytes / 128);
    pageBytes = pageBytes < 8192 ? 8192 : pageBytes > 65536 ? 65536 : pageBytes;
    int recentDepth = bytes >= (size_t(32) << 20) ? 32 : 8;
    size_t pageCount = RoundUp(bytes, pageBytes) / pageBytes + 1;
    size_t spaceBytes = RoundUp(sizeof(Space) + pageCount * (sizeof(Page) + 1) +
                                    kSmallClasses * recentDepth * sizeof(void*),
                                kAlignment);
    if (bytes < spaceBytes + 2 * kHeader + kMinPayload || bytes > kMaxPayload) return false;
    bytes = RoundUp(bytes, kAlignment);
    void* mem = MapMemory(bytes);
    if (!mem) return false;
    mRegionBase = mem;
    mRegionSize = bytes;
    // A fresh mapping is zero-filled: every list, bitmap and table starts empty.
    char* base = static_cast<char*>(mem);
    Space* space = new (mem) Space{};
    space->grow = grow;
    space->growStep = bytes;
    space->reserved = bytes;
    space->pageShift = std::countr_zero(pageBytes);
    space->pagesBase = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(base) & ~(pageBytes - 1));
    space->pagesSpan = size_t(base + bytes - space->pagesBase) & ~(pageBytes - 1);
    space->recentDepth = recentDepth;
    char* tables = base + sizeof(Space);
    space->recent = reinterpret_cast<void**>(tables);
    space->pages = reinterpret_cast<Page*>(tables + kSmallClasses * recentDepth * sizeof(void*));
    space->pageClass = reinterpret_cast<uint8_t*>(space->pages + pageCount);
    for (uint32_t& head : space->classPages)
        head = kNoPage;
    space->AddArea(base + spaceBytes, base + bytes);
    mSpace = space;
    Register(this);
    return true;
}

// Alloc and Free first try the common case, a small block to or from its
// class's waiting stack in a process with one thread, in a few instructions;
// everything else is on the slow path.
void* MemoryHeap::Alloc(size_t n) {
    Space* space = mSpace;
    if (space && n <= kSmallMax && __libc_single_threaded) {
        int c = n ? int((n - 1) / kAlignment) : 0;
        if (uint8_t k = space->recentCount[c]) {
            space->recentCount[c] = --k;
            Handed(ClassSize(c));
            return space->recent[c * space->recentDepth + k];
        }
    }
    return AllocSlow(n);
}

void* MemoryHeap::AllocSlow(size_t n) {
    size_t size;
    if (!mSpace || !Adjust(n, size)) return nullptr;
    Lock();
    if (size <= kSmallMax) {
        if (void* p = mSpace->TakeSmall(CacheClass(size))) {
            Handed(size);
            Unlock();
            return p;
        }
    }
    return AllocBlock(size);
}

void* MemoryHeap::AllocBlock(size_t size) {
    Block* b = mSpace->PopCached(size);
    if (!b) {
        b = mSpace->TakeOrGrow(size);
        if (b) mSpace->Use(b, size);
    }
    if (b) Handed(b->Size());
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
    Block* b = mSpace->TakeAligned(size, alignment, true);
    if (b) Handed(b->Size());
    Unlock();
    return b ? b->Payload() : nullptr;
}

// Blocks made or moved here are ordinary blocks, never of the small front:
// realloc-style callers grow their blocks, and an ordinary block grows in place
// into free space behind it.
void* MemoryHeap::Realloc(void* p, size_t n) {
    size_t size;
    if (!mSpace || !Adjust(n, size)) return nullptr;
    if (!p) {
        Lock();
        return AllocBlock(size);
    }
    uint32_t page;
    if (int c = mSpace->ClassOf(p, page)) {
        size_t old = ClassSize(c - 1);
        if (size <= old) return p;
        Lock();
        void* q = AllocBlock(size);
        if (!q) return nullptr;
        std::memcpy(q, p, old);
        Free(p);
        return q;
    }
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
    void* q = AllocBlock(size);
    if (!q) return nullptr;
    std::memcpy(q, p, old);
    Free(p);
    return q;
}

void MemoryHeap::Free(void* p) {
    // After Release the block's memory is gone: there is nothing to give back.
    Space* space = mSpace;
    if (!p || !space) return;
    // A small page's class does not change while one of its blocks lives, so
    // it is read before the lock.
    uint32_t page = 0;
    int c = space->ClassOf(p, page);
    if (c && __libc_single_threaded) {
        uint8_t& k = space->recentCount[c - 1];
        if (k < space->recentDepth) {
            space->recent[(c - 1) * space->recentDepth + k++] = p;
            SubBytes(ClassSize(c - 1));
            return;
        }
    }
    FreeSlow(p, c, page);
}

void MemoryHeap::FreeSlow(void* p, int c, uint32_t page) {
    Lock();
    if (c) {
        SubBytes(ClassSize(c - 1));
        mSpace->FreeSmall(c - 1, page, p);
        Unlock();
        return;
    }
    Block* b = Block::FromPayload(p);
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

// UsableSize needs no instance, but a block of a small page has no header: the
// live heaps are listed so that the one holding the block can name its class.
namespace {
std::atomic<bool> gHeapsLocked{false};
MemoryHeap* gHeaps = nullptr;

struct HeapsLock {
    HeapsLock() {
        while (gHeapsLocked.exchange(true, std::memory_order_acquire))
            sched_yield();
    }
    ~HeapsLock() { gHeapsLocked.store(false, std::memory_order_release); }
};
} // namespace

void MemoryHeap::Register(MemoryHeap* heap) {
    HeapsLock lock;
    heap->mNextHeap = gHeaps;
    gHeaps = heap;
}

void MemoryHeap::Unregister(MemoryHeap* heap) {
    HeapsLock lock;
    for (MemoryHeap** link = &gHeaps; *link; link = &(*link)->mNextHeap) {
        if (*link == heap) {
            *link = heap->mNextHeap;
            break;
        }
    }
}

size_t MemoryHeap::UsableSize(const void* p) {
    if (!p) return 0;
    {
        HeapsLock lock;
        uint32_t page;
        for (MemoryHeap* heap = gHeaps; heap; heap = heap->mNextHeap)
            if (int c = heap->mSpace->ClassOf(p, page)) return ClassSize(c - 1);
    }
    return Block::FromPayload(p)->Size();
}

int MemoryHeap::Release() {
    if (!mRegionBase) return 0;
    Unregister(this);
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
