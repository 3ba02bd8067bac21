// Runtime property sets: made on demand in the object cache under their names,
// cleared for a new game.
#include <string>
#include <vector>

#include "resource/PropertySetFixture.h"
#include "scene/RuntimeProperties.h"

namespace {

// Requests runtime property sets by name and checks the cache records, flags and contents behind
// the handles. A set lives in the object cache, so whether a handle still refers to it decides if
// ClearRuntimeProperties empties it or purges it. The fixture installs a console watcher for each
// test, so that a refused name can be seen to be reported. The watcher is a plain function, so its
// list is static and shared by the tests; SetUp must therefore clear it.
class RuntimePropertiesTest : public PropertySetFixture {
protected:
    void SetUp() override {
        PropertySetFixture::SetUp();
        mReports.clear();
        mOldWatcher = SetConsoleReportWatcher(&Record);
    }
    void TearDown() override {
        // Restores the previous watcher, so later reports no longer reach this fixture's list.
        SetConsoleReportWatcher(mOldWatcher);
        PropertySetFixture::TearDown();
    }
    static void Record(int, const char*, const String& text) { mReports.emplace_back(text.c_str(), text.size()); }

    static inline std::vector<std::string> mReports;
    ConsoleReportWatcher mOldWatcher = nullptr;
};

TEST_F(RuntimePropertiesTest, OneSetPerNameWhateverItsCase) {
    Handle<PropertySet> upper = GetRuntimeProperties(String("A"));
    Handle<PropertySet> lower = GetRuntimeProperties(String("a"));
    PropertySet* set = PropertySet::Resolve(upper);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(PropertySet::Resolve(lower), set);
    // Compares the whole flag word: a new runtime set carries this flag and no other.
    EXPECT_EQ(uint32_t(set->mPropertyFlags.mFlags), uint32_t(PropertySet::eRuntimeProperties));
    EXPECT_TRUE(set->mKeyMap.empty());
    HandleObjectInfo* record = upper.mpHandleObjectInfo;
    EXPECT_TRUE(record->HasFlags(HandleObjectInfo::eNotPurgeable));
    EXPECT_EQ(record->GetState(), uint32_t(HandleObjectInfo::eLoaded));
    EXPECT_TRUE(mCache->Find(String("A")) == upper);
}

TEST_F(RuntimePropertiesTest, ClearEmptiesHeldSetsPurgesTheOthersAndLeavesFileSets) {
    Handle<PropertySet> parent = MakeSet("parent.prop");
    Of(parent).SetKeyValue(String("inherited"), 1, true);
    // This handle lives through the clear, so the set is emptied in place and keeps its address.
    Handle<PropertySet> held = GetRuntimeProperties(String("held"));
    PropertySet* heldSet = PropertySet::Resolve(held);
    ASSERT_TRUE(heldSet->AddParent(parent));
    heldSet->SetKeyValue(String("own"), 2, true);
    // The temporary handle is gone once the statement ends, so nothing refers to "loose" when the
    // clear comes and it leaves the cache.
    GetRuntimeProperties(String("loose"))->SetKeyValue(String("own"), 3, true);
    Of(parent).SetKeyValue(String("kept"), 4, true);  // a set read from a file carries no 0x10
    PropertySet::UpdateAll();

    ClearRuntimeProperties();
    EXPECT_EQ(PropertySet::Resolve(held), heldSet);
    EXPECT_TRUE(heldSet->mKeyMap.empty());
    // Clearing removes own keys but keeps the parent links, so inherited values stay visible.
    ASSERT_EQ(heldSet->mParentList.size(), 1u);
    EXPECT_TRUE(heldSet->mParentList.front() == parent);
    EXPECT_TRUE(heldSet->ExistKey(String("inherited"), true));
    EXPECT_TRUE(mCache->Contains(String("held")));
    EXPECT_FALSE(mCache->Contains(String("loose")));
    EXPECT_EQ(Of(parent).mKeyMap.size(), 2u);

    // The next request for a purged name makes a new empty set.
    Handle<PropertySet> again = GetRuntimeProperties(String("loose"));
    ASSERT_NE(PropertySet::Resolve(again), nullptr);
    EXPECT_TRUE(again->mKeyMap.empty());
}

TEST_F(RuntimePropertiesTest, ANameCachedAsAnotherClassGivesTheEmptyHandle) {
    // Puts a String object in the cache under the name, so the request below finds an entry of the
    // wrong class.
    MetaClassDescription* textClass = GetMetaClassDescription<String>();
    mCache->Create(String("thing.text"), textClass->New(), textClass);
    // Emptied here so that a report found at the end comes from the request and not from the
    // setup.
    mReports.clear();
    Handle<PropertySet> handle = GetRuntimeProperties(String("thing.text"));
    EXPECT_TRUE(handle == gEmptyHandle);
    EXPECT_EQ(PropertySet::Resolve(handle), nullptr);
    EXPECT_FALSE(mReports.empty());
}

TEST_F(RuntimePropertiesTest, ANameWhoseFileDidNotLoadSharesTheNewSetWithEarlierHandles) {
    // Made before the runtime set exists, and resolves to null because no such file loads.
    Handle<PropertySet> early(String("ghost.prop"));
    ASSERT_EQ(PropertySet::Resolve(early), nullptr);
    Handle<PropertySet> runtime = GetRuntimeProperties(String("ghost.prop"));
    PropertySet* set = PropertySet::Resolve(runtime);
    ASSERT_NE(set, nullptr);
    // The new set went into the cache entry the earlier handle already refers to, so that handle
    // now resolves without being fetched again.
    EXPECT_EQ(PropertySet::Resolve(early), set);
    EXPECT_NE(uint32_t(set->mPropertyFlags.mFlags) & PropertySet::eRuntimeProperties, 0u);
    EXPECT_TRUE(runtime.mpHandleObjectInfo->HasFlags(HandleObjectInfo::eNotPurgeable));
}

}  // namespace
