#include "core/GPool.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {
// Each test uses its own slot type: blocks belong to the slot type for the
// whole process.
template <int Tag>
struct Slot {
    unsigned char bytes[24];
};
}  // namespace

TEST(GPool, FirstBlockContiguousThenGrowsByOneBlock) {
    using Pool = GPool<Slot<1>, 4, 3>;
    // The blocks belong to the slot type and stay until exit: a repeated run finds the
    // blocks of the runs before it, so counts are taken against what was there.
    auto blocks = [] {
        int n = 0;
        for (auto* b = Pool::GetBlockList().head; b; b = b->next) ++n;
        return n;
    };
    const int before = blocks();
    Pool pool;
    EXPECT_EQ(pool.GetBlockCount(), before + 1);
    EXPECT_EQ(Pool::GetBlockList().head->block.GetSlotCount(), 4);
    const int usedBefore = pool.GetUsedBytes();
    std::vector<unsigned char*> slots;
    for (int i = 0; i < 4; ++i) slots.push_back(reinterpret_cast<unsigned char*>(pool.Alloc(false)));
    for (int i = 1; i < 4; ++i) EXPECT_EQ(slots[i], slots[i - 1] + 24);
    EXPECT_EQ(pool.GetBlockCount(), before + 1);
    EXPECT_EQ(pool.GetUsedBytes(), usedBefore + 4 * 24);
    // Slots earlier runs gave back are taken before the pool grows.
    std::vector<void*> earlier;
    while (pool.GetUsedBytes() < pool.GetTotalBytes()) earlier.push_back(pool.Alloc(false));
    if (before == 0) {
        EXPECT_TRUE(earlier.empty());
        EXPECT_EQ(pool.GetTotalBytes(), 4 * 24);
    }

    const int total = pool.GetTotalBytes();
    auto* grown = reinterpret_cast<unsigned char*>(pool.Alloc(false));
    EXPECT_EQ(pool.GetBlockCount(), before + 2);
    EXPECT_EQ(pool.GetTotalBytes(), total + 3 * 24);
    EXPECT_EQ(pool.GetUsedBytes(), total + 24);
    EXPECT_EQ(pool.GetInitialCount(), 4);
    EXPECT_EQ(pool.GetGrowCount(), 3);
    for (auto* s : slots) EXPECT_TRUE(grown < s || grown >= s + 24);

    // The new block is the front one: its next slots follow the first.
    auto* next = reinterpret_cast<unsigned char*>(pool.Alloc(false));
    EXPECT_EQ(next, grown + 24);
    EXPECT_TRUE(pool.Free(slots[2], false));
    EXPECT_EQ(pool.GetUsedBytes(), total + 24);
    for (void* p : {static_cast<void*>(slots[0]), static_cast<void*>(slots[1]), static_cast<void*>(slots[3]),
                    static_cast<void*>(grown), static_cast<void*>(next)})
        EXPECT_TRUE(pool.Free(p, false));
    for (void* p : earlier) EXPECT_TRUE(pool.Free(p, false));
}

TEST(GPool, ReuseIsLastInFirstOutAndForeignPointerIsRefused) {
    GPool<Slot<2>, 8, 8> pool;
    void* a = pool.Alloc(false);
    void* b = pool.Alloc(false);
    void* c = pool.Alloc(false);
    EXPECT_TRUE(pool.Free(a, false));
    EXPECT_TRUE(pool.Free(c, false));
    EXPECT_EQ(pool.Alloc(false), c);
    EXPECT_EQ(pool.Alloc(false), a);

    Slot<2> outside{};
    int used = pool.GetUsedBytes();
    EXPECT_FALSE(pool.Free(&outside, false));
    EXPECT_EQ(pool.GetUsedBytes(), used);
    EXPECT_TRUE(pool.Free(b, false));
    EXPECT_EQ(pool.GetUsedBytes(), used - 24);
}

TEST(GPool, TakesFromTheNewestBlockWithRoomAndFindsEveryBlock) {
    using Pool = GPool<Slot<7>, 2, 2>;
    Pool pool;
    std::vector<void*> taken;
    while (pool.GetUsedBytes() < pool.GetTotalBytes()) taken.push_back(pool.Alloc(false));
    // Three new blocks of two: A (oldest), B, C (newest, the list's head).
    std::vector<void*> grown;
    for (int i = 0; i < 6; ++i) grown.push_back(pool.Alloc(false));
    EXPECT_EQ(pool.GetUsedBytes(), pool.GetTotalBytes());
    EXPECT_TRUE(pool.Free(grown[0], false)); // A
    EXPECT_TRUE(pool.Free(grown[3], false)); // B
    EXPECT_EQ(pool.Alloc(false), grown[3]);
    EXPECT_EQ(pool.Alloc(false), grown[0]);
    const int blocks = pool.GetBlockCount();
    void* more = pool.Alloc(false);
    EXPECT_EQ(pool.GetBlockCount(), blocks + 1);
    // Every slot is found in its block, wherever the blocks lie in memory.
    EXPECT_TRUE(pool.Free(more, false));
    for (void* p : grown) EXPECT_TRUE(pool.Free(p, false));
    for (void* p : taken) EXPECT_TRUE(pool.Free(p, false));
    EXPECT_EQ(pool.GetUsedBytes(), 0);
    Slot<7> outside{};
    EXPECT_FALSE(pool.Free(&outside, false));
}

TEST(GPool, ConstructFlagZeroFillsAndHandedSlotHasMarkerCleared) {
    GPool<Slot<3>, 2, 2> pool;
    auto* s = pool.Alloc(true);
    for (unsigned char byte : s->bytes) EXPECT_EQ(byte, 0);
    auto* t = pool.Alloc(false);
    uint32_t marker;
    std::memcpy(&marker, t->bytes + sizeof(void*), 4);
    EXPECT_EQ(marker, 0u);
}

TEST(GPool, PoolsJoinTheGlobalListAtTheTailAndLeaveIt) {
    int before = GPoolBase::GetPoolCount();
    {
        GPool<Slot<4>, 2, 2> p1;
        GPool<Slot<5>, 2, 2> p2;
        EXPECT_EQ(GPoolBase::GetPoolCount(), before + 2);
        GPoolBase* last = GPoolBase::GetFirstPool();
        while (last->GetNextPool()) last = last->GetNextPool();
        EXPECT_EQ(last, &p2);
    }
    EXPECT_EQ(GPoolBase::GetPoolCount(), before);
    // The block stays with the slot type after the pool object is gone.
    EXPECT_EQ((GPool<Slot<4>, 2, 2>::GetBlockList().head != nullptr), true);
}

TEST(GPool, GetPoolBuildsOnePoolOnFirstUse) {
    using Pool = GPool<Slot<6>, 2, 2>;
    Pool& pool = Pool::GetPool();
    EXPECT_EQ(&pool, &Pool::GetPool());
    EXPECT_EQ(pool.GetBlockCount(), 1);
    auto* slot = pool.Alloc(false);
    EXPECT_TRUE(pool.Delete(slot));
    EXPECT_EQ(pool.GetUsedBytes(), 0);
}

namespace {
int gDestroyed = 0;
struct Counted {
    void* link;
    uint32_t marker;
    int value = 7;
    ~Counted() { ++gDestroyed; }
};
}  // namespace

TEST(GPoolBlock, PeakNeverFallsAndFreeAllDestroysOnlySlotsInUse) {
    gDestroyed = 0;
    {
        GPoolBlock<Counted> block;
        block.Init(4);
        Counted* a = block.Alloc(true);
        Counted* b = block.Alloc(true);
        block.Alloc(true);
        EXPECT_EQ(block.GetPeakUse(), 3);
        block.Free(a, true);
        EXPECT_EQ(gDestroyed, 1);
        EXPECT_EQ(block.GetPeakUse(), 3);
        EXPECT_EQ(block.GetFreeCount(), 2);
        EXPECT_EQ(block.GetOperationCount(), 4);
        // A slot in use that happens to carry the marker counts as free.
        b->marker = kGPoolFreeMarker;
        EXPECT_EQ(block.FreeAll(), 1);
        EXPECT_EQ(gDestroyed, 2);
    }
    EXPECT_EQ(gDestroyed, 2);  // nothing left in use at destruction
}
