// The region allocator is tested on instances of its own, so these tests run the
// real allocator in every build (the global heap hands requests to the system
// allocator under the sanitizers).
#include "core/MemoryHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr size_t kRegion = 1 << 20;

bool Aligned(const void* p, size_t a) {
    return reinterpret_cast<uintptr_t>(p) % a == 0;
}

struct Live {
    unsigned char* p;
    size_t n;
    unsigned char tag;
};

void Fill(const Live& b) {
    std::memset(b.p, b.tag, b.n);
}

bool Intact(const Live& b) {
    for (size_t i = 0; i < b.n; ++i)
        if (b.p[i] != b.tag) return false;
    return true;
}

size_t SumUsable(const std::vector<Live>& live) {
    size_t sum = 0;
    for (const Live& b : live)
        sum += MemoryHeap::UsableSize(b.p);
    return sum;
}

// A heap that, once every block is freed, can give its whole region back as
// one block has merged every neighbour.
void ExpectFullyMerged(MemoryHeap& heap) {
    ASSERT_EQ(heap.GetBytesInUse(), 0u);
    size_t reserved = heap.GetReservedBytes();
    void* all = heap.Alloc(kRegion - 16 * 1024);
    EXPECT_NE(all, nullptr);
    EXPECT_EQ(heap.GetReservedBytes(), reserved);
    heap.Free(all);
}

} // namespace

TEST(MemoryHeap, BlocksAreAlignedDistinctAndCountedBySize) {
    MemoryHeap heap;
    ASSERT_TRUE(heap.Create(kRegion, false));
    std::vector<Live> live;
    const size_t sizes[] = {0, 1, 15, 16, 17, 100, 511, 512, 513, 1000, 4000, 65536};
    unsigned char tag = 1;
    for (size_t n : sizes) {
        auto* p = static_cast<unsigned char*>(heap.Alloc(n));
        ASSERT_NE(p, nullptr) << n;
        EXPECT_TRUE(Aligned(p, 16)) << n;
        size_t usable = MemoryHeap::UsableSize(p);
        EXPECT_GE(usable, n ? n : 1) << n;
        EXPECT_LT(usable, n + 48) << n;
        live.push_back({p, usable, tag++});
        Fill(live.back());
        EXPECT_EQ(heap.GetBytesInUse(), SumUsable(live));
    }
    for (const Live& b : live)
        EXPECT_TRUE(Intact(b)) << b.n;
    for (const Live& b : live)
        heap.Free(b.p);
    ExpectFullyMerged(heap);
}

TEST(MemoryHeap, NullAndRepeatedCallsChangeNothing) {
    MemoryHeap heap;
    EXPECT_EQ(heap.Release(), 0);
    EXPECT_EQ(heap.Alloc(16), nullptr);
    ASSERT_TRUE(heap.Create(kRegion, true));
    void* p = heap.Alloc(100);
    size_t total = heap.GetBytesInUse();
    heap.Free(nullptr);
    EXPECT_EQ(MemoryHeap::UsableSize(nullptr), 0u);
    EXPECT_TRUE(heap.Create(4 * kRegion, true));
    EXPECT_EQ(heap.GetBytesInUse(), total);
    EXPECT_EQ(heap.GetReservedBytes(), kRegion);
    heap.Free(p);
    EXPECT_EQ(heap.GetBytesInUse(), 0u);
    EXPECT_EQ(heap.Alloc(MemoryHeap::kMaxRequest + 1), nullptr);
    EXPECT_EQ(heap.GetBytesInUse(), 0u);
    void* late = heap.Alloc(16);
    EXPECT_EQ(heap.Release(), 1);
    heap.Free(late); // its region is gone: nothing may touch it
    EXPECT_EQ(heap.Release(), 0);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
}

// Every block handed out counts once, whichever path serves it; frees and
// failed requests count nothing, so a loop freeing what it took still shows.
TEST(MemoryHeap, CountsEveryBlockHandedOut) {
    MemoryHeap heap;
    ASSERT_TRUE(heap.Create(kRegion, false));
    EXPECT_EQ(heap.GetAllocationCount(), 0u);
    uint64_t expected = 0;
    auto step = [&](const char* what, uint64_t more) {
        expected += more;
        EXPECT_EQ(heap.GetAllocationCount(), expected) << what;
    };
    // Reallocation first, on the fresh region, so the block has room behind it.
    void* grown = heap.Realloc(nullptr, 40);
    step("a reallocation of null", 1);
    ASSERT_EQ(heap.Realloc(grown, 3000), grown);
    step("a growth in place", 0);
    void* wall = heap.Alloc(2048);
    step("an ordinary block", 1);
    void* moved = heap.Realloc(grown, 9000);
    ASSERT_NE(moved, grown);
    step("a reallocation that moves", 1);
    void* small = heap.Alloc(32);
    step("a small block from its page", 1);
    heap.Free(small);
    step("a free", 0);
    small = heap.Alloc(32);
    step("the freed block handed out again", 1);
    void* aligned = heap.AllocAligned(100, 256);
    step("an aligned block", 1);
    EXPECT_EQ(heap.Alloc(MemoryHeap::kMaxRequest + 1), nullptr);
    EXPECT_EQ(heap.Alloc(2 * kRegion), nullptr);
    EXPECT_EQ(heap.AllocAligned(16, 48), nullptr);
    step("refused requests", 0);
    for (void* p : {small, aligned, wall, moved})
        heap.Free(p);
    step("frees", 0);
}

TEST(MemoryHeap, ReallocKeepsContentsAndAccounting) {
    MemoryHeap heap;
    ASSERT_TRUE(heap.Create(kRegion, false));
    auto* p = static_cast<unsigned char*>(heap.Realloc(nullptr, 40));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.GetBytesInUse(), MemoryHeap::UsableSize(p));
    std::memset(p, 7, 40);

    // Growing into the free space behind the block keeps it in place.
    auto* q = static_cast<unsigned char*>(heap.Realloc(p, 3000));
    EXPECT_EQ(q, p);
    EXPECT_EQ(heap.GetBytesInUse(), MemoryHeap::UsableSize(q));

    // A neighbour in the way makes it move, with the contents. (The wall is
    // above 1 KB: smaller blocks come from pages of their own, elsewhere.)
    void* wall = heap.Alloc(2048);
    auto* r = static_cast<unsigned char*>(heap.Realloc(q, 9000));
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r, q);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(r[i], 7);
    EXPECT_EQ(heap.GetBytesInUse(), MemoryHeap::UsableSize(r) + MemoryHeap::UsableSize(wall));

    // Shrinking stays in place and gives the tail back.
    auto* s = static_cast<unsigned char*>(heap.Realloc(r, 20));
    EXPECT_EQ(s, r);
    EXPECT_EQ(MemoryHeap::UsableSize(s), 32u);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(s[i], 7);

    // A failed resize leaves the block alive and counted.
    size_t before = heap.GetBytesInUse();
    EXPECT_EQ(heap.Realloc(s, 2 * kRegion), nullptr);
    EXPECT_EQ(heap.GetBytesInUse(), before);
    EXPECT_EQ(s[0], 7);
    heap.Free(s);
    heap.Free(wall);
    ExpectFullyMerged(heap);
}

TEST(MemoryHeap, GrowFlagDecidesWhatAFullRegionDoes) {
    for (bool grow : {false, true}) {
        SCOPED_TRACE(grow);
        MemoryHeap heap;
        ASSERT_TRUE(heap.Create(kRegion, grow));
        std::vector<void*> blocks;
        while (heap.GetBytesInUse() < kRegion - 64 * 1024) {
            blocks.push_back(heap.Alloc(32 * 1024));
            ASSERT_NE(blocks.back(), nullptr);
        }
        size_t total = heap.GetBytesInUse();
        void* big = heap.Alloc(kRegion / 2);
        if (!grow) {
            EXPECT_EQ(big, nullptr);
            EXPECT_EQ(heap.GetBytesInUse(), total);
            EXPECT_EQ(heap.GetReservedBytes(), kRegion);
        } else {
            ASSERT_NE(big, nullptr);
            std::memset(big, 1, kRegion / 2);
            EXPECT_GT(heap.GetBytesInUse(), kRegion);
            EXPECT_GT(heap.GetReservedBytes(), kRegion);
            // A request larger than the growth step gets a pool of its own.
            void* huge = heap.Alloc(3 * kRegion);
            ASSERT_NE(huge, nullptr);
            std::memset(huge, 2, 3 * kRegion);
            heap.Free(huge);
            heap.Free(big);
        }
        for (void* b : blocks)
            heap.Free(b);
        EXPECT_EQ(heap.GetBytesInUse(), 0u);
    }
}

TEST(MemoryHeap, AlignedBlocks) {
    MemoryHeap heap;
    ASSERT_TRUE(heap.Create(kRegion, false));
    std::vector<void*> blocks;
    for (size_t align : {8, 16, 32, 64, 256, 4096}) {
        for (size_t n : {1, 100, 5000}) {
            blocks.push_back(heap.Alloc(24)); // shifts the next block's start
            void* p = heap.AllocAligned(n, align);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(Aligned(p, align < 16 ? 16 : align)) << align;
            EXPECT_GE(MemoryHeap::UsableSize(p), n);
            std::memset(p, 3, n);
            blocks.push_back(p);
        }
    }
    EXPECT_EQ(heap.AllocAligned(16, 48), nullptr); // not a power of two
    size_t sum = 0;
    for (void* p : blocks)
        sum += MemoryHeap::UsableSize(p);
    EXPECT_EQ(heap.GetBytesInUse(), sum);
    for (void* p : blocks)
        heap.Free(p);
    ExpectFullyMerged(heap);
}

TEST(MemoryHeap, RandomWorkKeepsEveryBlockIntactAndMerges) {
    MemoryHeap heap;
    ASSERT_TRUE(heap.Create(kRegion, false));
    std::mt19937 rng(12345);
    std::vector<Live> live;
    unsigned char tag = 0;
    for (int step = 0; step < 20000; ++step) {
        unsigned op = rng() % 8;
        size_t n = rng() % 2 ? rng() % 256 : rng() % 8192;
        if (op < 4 || live.empty()) {
            auto* p = static_cast<unsigned char*>(heap.Alloc(n));
            if (!p) continue; // full: the region is small on purpose
            live.push_back({p, n, ++tag});
            Fill(live.back());
        } else {
            size_t i = rng() % live.size();
            ASSERT_TRUE(Intact(live[i])) << step;
            if (op < 6) {
                auto* p = static_cast<unsigned char*>(heap.Realloc(live[i].p, n));
                if (!p) continue;
                live[i].p = p;
                live[i].n = std::min(live[i].n, n);
                ASSERT_TRUE(Intact(live[i])) << step;
                live[i].n = n;
                Fill(live[i]);
            } else {
                heap.Free(live[i].p);
                live[i] = live.back();
                live.pop_back();
            }
        }
        ASSERT_EQ(heap.GetBytesInUse(), SumUsable(live)) << step;
    }
    for (const Live& b : live) {
        ASSERT_TRUE(Intact(b));
        heap.Free(b.p);
    }
    ExpectFullyMerged(heap);
}

TEST(MemoryHeap, ThreadsMayShareOneHeap) {
    MemoryHeap heap;
    ASSERT_TRUE(heap.Create(kRegion, true));
    std::vector<std::thread> threads;
    std::atomic<uint64_t> allocations{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&heap, &allocations, t] {
            std::mt19937 rng(t);
            std::vector<Live> live;
            for (int i = 0; i < 20000; ++i) {
                if (live.size() < 64 && rng() % 2) {
                    size_t n = 16 + rng() % 512;
                    live.push_back({static_cast<unsigned char*>(heap.Alloc(n)), n,
                                    static_cast<unsigned char>(t + 1)});
                    allocations.fetch_add(1, std::memory_order_relaxed);
                    Fill(live.back());
                } else if (!live.empty()) {
                    if (!Intact(live.back())) std::abort();
                    heap.Free(live.back().p);
                    live.pop_back();
                }
            }
            for (const Live& b : live)
                heap.Free(b.p);
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(heap.GetAllocationCount(), allocations.load());
    ExpectFullyMerged(heap);
}

// Blocks of up to 1 KB come from pages of one size each: every size stays
// exact in the total, reallocation keeps contents across classes, and once all
// are freed every page goes back, so the region merges whole again.
TEST(MemoryHeap, SmallBlocksFromPagesMergeBackWhole) {
    MemoryHeap heap;
    ASSERT_TRUE(heap.Create(kRegion, false));
    std::mt19937 rng(7);
    std::vector<Live> live;
    unsigned char tag = 0;
    for (int i = 0; i < 800; ++i) {
        size_t n = rng() % 1025;
        auto* p = static_cast<unsigned char*>(heap.Alloc(n));
        ASSERT_NE(p, nullptr) << i;
        ASSERT_TRUE(Aligned(p, 16));
        ASSERT_EQ(MemoryHeap::UsableSize(p), n <= 16 ? 16 : (n + 15) / 16 * 16) << n;
        live.push_back({p, n, ++tag});
        Fill(live.back());
    }
    ASSERT_EQ(heap.GetBytesInUse(), SumUsable(live));
    std::shuffle(live.begin(), live.end(), rng);
    for (size_t i = 0; i < live.size(); i += 3) {
        ASSERT_TRUE(Intact(live[i]));
        heap.Free(live[i].p);
        live[i].p = nullptr;
    }
    std::erase_if(live, [](const Live& b) { return !b.p; });
    // A block refilled into freed places is still distinct from every live one.
    for (int i = 0; i < 300; ++i) {
        auto* p = static_cast<unsigned char*>(heap.Alloc(rng() % 1025));
        live.push_back({p, MemoryHeap::UsableSize(p), ++tag});
        Fill(live.back());
    }
    for (size_t i = 0; i < live.size(); i += 5) {
        Live& b = live[i];
        size_t usable = MemoryHeap::UsableSize(b.p);
        // Shrinking stays in place; growing past the class moves, with the contents.
        EXPECT_EQ(heap.Realloc(b.p, usable / 2), b.p);
        auto* q = static_cast<unsigned char*>(heap.Realloc(b.p, usable + 1 + rng() % 1500));
        ASSERT_NE(q, nullptr);
        b.p = q;
        ASSERT_TRUE(Intact(b));
        b.n = MemoryHeap::UsableSize(q);
        Fill(b);
    }
    ASSERT_EQ(heap.GetBytesInUse(), SumUsable(live));
    for (const Live& b : live) {
        ASSERT_TRUE(Intact(b));
        heap.Free(b.p);
    }
    ExpectFullyMerged(heap);
}

// Once the region has no room for a page, small blocks come from grown pools as
// ordinary blocks; UsableSize names each block's size whichever heap holds it.
TEST(MemoryHeap, SmallBlocksBeyondTheRegionAndAcrossHeaps) {
    MemoryHeap first, second;
    ASSERT_TRUE(first.Create(kRegion, true));
    ASSERT_TRUE(second.Create(2 * kRegion, false));
    std::vector<void*> blocks;
    while (first.GetBytesInUse() < 3 * kRegion) {
        void* p = first.Alloc(500);
        ASSERT_NE(p, nullptr);
        std::memset(p, 5, 500);
        blocks.push_back(p);
    }
    EXPECT_GT(first.GetReservedBytes(), kRegion);
    void* other = second.Alloc(40);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(MemoryHeap::UsableSize(other), 48u);
    size_t sum = 0;
    for (void* p : blocks) {
        EXPECT_GE(MemoryHeap::UsableSize(p), 512u);
        sum += MemoryHeap::UsableSize(p);
    }
    EXPECT_EQ(first.GetBytesInUse(), sum);
    for (void* p : blocks)
        first.Free(p);
    EXPECT_EQ(first.GetBytesInUse(), 0u);
    EXPECT_EQ(first.Release(), 1);
    EXPECT_EQ(MemoryHeap::UsableSize(other), 48u);
    second.Free(other);
    EXPECT_EQ(second.GetBytesInUse(), 0u);
}
