#include "resource/WeakPtr.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {

struct Target {
    int mValue = 0;
};

} // namespace

template <> struct MetaTypeName<Target> : MetaNamed<"class Target"> {};

namespace {

TEST(WeakSlotTable, ReusedSlotGetsANewGenerationAndOldIdsStopResolving) {
    auto table = std::make_unique<WeakSlotTable>();
    int a = 0, b = 0;
    const uint32_t first = table->Take(&a);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(table->Resolve(first), &a);

    table->Release(first);
    EXPECT_EQ(table->Resolve(first), nullptr);

    // The freed slot is the next one handed out (last freed, first taken).
    const uint32_t second = table->Take(&b);
    EXPECT_EQ(second & 0xFFFF, first & 0xFFFF);
    EXPECT_EQ(second >> 16, (first >> 16) + 1);
    EXPECT_EQ(table->Resolve(second), &b);
    EXPECT_EQ(table->Resolve(first), nullptr);

    // A stale id cannot free the slot its successor now holds.
    table->Release(first);
    EXPECT_EQ(table->Resolve(second), &b);
}

TEST(WeakSlotTable, IdZeroAndOutOfRangeIdsNeverResolve) {
    auto table = std::make_unique<WeakSlotTable>();
    int a = 0;
    // Slot 0 is the first handed out; its id still is not 0.
    const uint32_t id = table->Take(&a);
    EXPECT_EQ(id & 0xFFFF, 0u);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(table->Resolve(0), nullptr);
    EXPECT_EQ(table->Resolve((id >> 16) << 16 | 0xFFFF), nullptr);
    table->Release(0);
    EXPECT_EQ(table->Resolve(id), &a);
}

// The table grows past its first block as far as an id's 16 index bits reach;
// ids of every block resolve.
TEST(WeakSlotTable, TableGrowsToTheIdLimitThenHandsOutZeroAndDoubleReleaseFreesOnce) {
    auto table = std::make_unique<WeakSlotTable>();
    int a = 0;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 0x10000; ++i) ids.push_back(table->Take(&a));
    EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), ids.size());
    for (uint32_t id : {ids[0], ids[4095], ids[4096], ids[40000], ids[0xFFFF]}) EXPECT_EQ(table->Resolve(id), &a);
    EXPECT_EQ(table->Take(&a), 0u);

    table->Release(ids[7]);
    table->Release(ids[7]);
    EXPECT_NE(table->Take(&a), 0u);
    EXPECT_EQ(table->Take(&a), 0u);
}

// A slot taken and freed over and over never hands out an id twice: an old
// reference never resolves to a later target, whatever came in between. Once
// its generations are spent the slot is retired and the next one serves.
TEST(WeakSlotTable, AnIdIsNeverHandedOutTwiceSoOldReferencesNeverResolveAgain) {
    auto table = std::make_unique<WeakSlotTable>();
    int gone = 0, later = 0;
    const uint32_t old = table->Take(&gone);
    table->Release(old);
    uint32_t id = 0;
    for (int i = 0; i < 0x20000; ++i) {
        id = table->Take(&later);
        ASSERT_NE(id, old) << i;
        ASSERT_NE(id >> 16, 0u) << i;
        ASSERT_EQ(table->Resolve(old), nullptr) << i;
        table->Release(id);
    }
    EXPECT_NE(id & 0xFFFF, old & 0xFFFF);
}

TEST(WeakPtr, ResolvesUntilTheTargetReleasesItsSlot) {
    Target target;
    WeakPtr<Target> own(&target);
    WeakPtr<Target> ref;
    EXPECT_TRUE(ref.IsNull());
    ref.SetID(own.GetID());
    EXPECT_TRUE(ref.IsValid());
    EXPECT_EQ(ref.Get(), &target);

    own.ReleaseSlot();
    EXPECT_EQ(own.GetID(), 0u);
    EXPECT_TRUE(ref.IsNull());
    EXPECT_EQ(ref.Get(), nullptr);
}

TEST(WeakPtr, IsDescribedByItsIdAlone) {
    MetaClassDescription* d = GetMetaClassDescription<WeakPtr<Target, 4096>>();
    EXPECT_STREQ(d->mpTypeName, "class WeakPtr<class Target,4096>");
    ASSERT_NE(d->mpFirstMember, nullptr);
    EXPECT_STREQ(d->mpFirstMember->mpName, "mWeakPointerID");
    EXPECT_EQ(d->mpFirstMember->GetTypeDescription(), GetMetaClassDescription<unsigned int>());
    EXPECT_EQ(d->mpFirstMember->mpNextMember, nullptr);
}

} // namespace
