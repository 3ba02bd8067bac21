/*
 * Exercises PropertySet against a live object cache: key lookup through parents, typed reads and
 * conversions, the queue of changed keys, the lock that children put on a parent's record, and
 * what a cache shutdown frees. Most sets come from MakeSet as handles and are reached through Of;
 * others are plain PropertySet objects outside the cache. Changed keys go onto the static list
 * sModifiedKeys, which the sets share, so a test that needs clean flags or an immediate removal
 * calls Drain first. Handles keep sets alive, so several tests use inner blocks to let them go
 * before checking what is left.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Flags.h"
#include "meta/MetaOpIntrinsics.h"
#include "resource/HandleMeta.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"

#include "PropertySetFixture.h"

namespace {

class PropertySetTest : public PropertySetFixture {
protected:
    void SetUp() override {
        // The initialiser of a function-local static runs once per process, so the registration is
        // done a single time however many tests run. The comma expression merely gives the
        // variable a value.
        static const bool registered = (RegisterIntrinsicToString(), true);
        (void)registered;
        PropertySetFixture::SetUp();
    }

    // What a dispatch does to the queue marks, without running callbacks.
    static void Drain() {
        // Ends with the global list empty. The mask clears just the two queue marks, so a key
        // marked eRemovalDeferred keeps that flag and stays in its set.
        while (PropertySet::sModifiedKeys.mpHead) {
            PropertySet::KeyInfo* key = PropertySet::sModifiedKeys.RemoveHead();
            key->mKeyFlags &= ~uint32_t(PropertySet::KeyInfo::eModified | PropertySet::KeyInfo::eQueued);
        }
    }
    static std::string Str(PropertySet& set, const char* key, bool searchParents = true) {
        String out;
        return set.GetKeyValue<String>(String(key), out, searchParents) ? out.c_str() : "<none>";
    }

    // The mode is handed to RemoveParent: with 0 the child keeps its own value for a key the
    // parent introduced, with 1 that value goes too.
    void RemoveParentCase(int mode);
};

TEST_F(PropertySetTest, LocalKeyWinsAndParentsAreSearchedDepthFirstInOrder) {
    // The child gets the parents first and second, in that order, and grand is the parent of
    // first. "k" is in grand and second, "only2" in second alone, so the search goes child, first,
    // grand, second.
    Handle<PropertySet> child = MakeSet("child.prop"), first = MakeSet("first.prop"),
                        second = MakeSet("second.prop"), grand = MakeSet("grand.prop");
    Of(grand).SetKeyValue(String("k"), String("grand"), true);
    Of(second).SetKeyValue(String("k"), String("second"), true);
    Of(second).SetKeyValue(String("only2"), String("second"), true);
    ASSERT_TRUE(Of(first).AddParent(grand));
    ASSERT_TRUE(Of(child).AddParent(first));
    ASSERT_TRUE(Of(child).AddParent(second));

    // The first parent's inherited key beats the second parent's own.
    EXPECT_EQ(Str(Of(child), "k"), "grand");
    EXPECT_EQ(Str(Of(child), "only2"), "second");
    // Without the parent search an inherited key counts as absent.
    EXPECT_EQ(Str(Of(child), "k", false), "<none>");
    EXPECT_EQ(Of(child).GetKeyValueSet(String("k")), grand);
    EXPECT_EQ(Of(child).GetKeyIntroducingSet(String("k")), grand);
    EXPECT_TRUE(Of(child).ExistKeyInParents(String("only2")));

    Of(child).SetKeyValue(String("k"), String("local"), true);
    EXPECT_EQ(Str(Of(child), "k"), "local");
    EXPECT_EQ(Of(child).GetKeyValueSet(String("k")), child);
    // Without this the key just set would still be queued, and RemoveKey would mark it for later
    // instead of taking it out, so the inherited value would not show again.
    Drain();
    EXPECT_TRUE(Of(child).RemoveKey(String("k")));
    EXPECT_EQ(Str(Of(child), "k"), "grand");

    Set<String> names;
    Of(child).GetKeyNames(names, true);
    // "k" is found in two ancestors but is one name in the set, so with "only2" that makes two.
    EXPECT_EQ(names.size(), 2u);
    Set<Handle<PropertySet>> parents;
    Of(child).GetParents(parents, true);
    // The recursive listing gives first, second and grand; the direct one would leave out grand,
    // as the HasParent checks below show.
    EXPECT_EQ(parents.size(), 3u);
    EXPECT_TRUE(Of(child).HasParent(grand, true));
    EXPECT_FALSE(Of(child).HasParent(grand, false));
}

TEST_F(PropertySetTest, TypedReadsStopAtALocalKeyOfAnotherType) {
    Handle<PropertySet> child = MakeSet("c.prop"), parent = MakeSet("p.prop");
    ASSERT_TRUE(Of(child).AddParent(parent));
    Of(parent).SetKeyValue(String("k"), 2.5f, true);
    float out = -1.0f;
    EXPECT_TRUE(Of(child).GetKeyValue(String("k"), out, true));
    EXPECT_EQ(out, 2.5f);

    // From here the child has an int under the name its parent holds as a float. The search ends
    // at the nearest key of that name, even when its type doesn't fit the read.
    int local = 7;
    Of(child).SetKeyValueRaw(String("k"), &local, GetMetaClassDescription<int>());
    // Back to a value neither set holds, so the check after the failed read proves that the output
    // was left untouched.
    out = -1.0f;
    EXPECT_FALSE(Of(child).GetKeyValue(String("k"), out, true));
    EXPECT_EQ(out, -1.0f);
    EXPECT_EQ(*Of(child).GetKeyValuePtr<int>(String("k"), true), 7);

    // Type names are the reflection spellings.
    Of(child).SetKeyValue(String("s"), String("x"), true);
    Of(child).SetKeyValue(String("b"), true, true);
    // The raw setter takes an address and a class description, here the address of a handle, so
    // the key holds the handle itself and not the set it names.
    Of(child).SetKeyValueRaw(String("h"), &parent, GetMetaClassDescription<Handle<PropertySet>>());
    EXPECT_STREQ(Of(child).GetKeyType(String("s"))->mpTypeName, "class String");
    EXPECT_STREQ(Of(child).GetKeyType(String("b"))->mpTypeName, "bool");
    EXPECT_STREQ(Of(child).GetKeyType(String("k"))->mpTypeName, "int");
    EXPECT_STREQ(Of(child).GetKeyType(String("h"))->mpTypeName, "class Handle<class PropertySet>");

    String text;
    EXPECT_TRUE(Of(child).KeyValueToString(String("b"), text, true));
    EXPECT_STREQ(text.c_str(), "True");
    EXPECT_FALSE(Of(child).KeyValueToString(String("missing"), text, true));
}

TEST_F(PropertySetTest, SetKeyValueLeavesAnInheritedKeyUnlessForced) {
    Handle<PropertySet> child = MakeSet("c.prop"), parent = MakeSet("p.prop");
    ASSERT_TRUE(Of(child).AddParent(parent));
    Of(parent).SetKeyValue(String("flag"), false, true);
    // With the last argument false, a key that a parent already supplies is left alone and the
    // child gets no entry of its own.
    Of(child).SetKeyValue(String("flag"), true, false);
    EXPECT_FALSE(Of(child).ExistKey(String("flag"), false));
    // Forced, the same call creates a local key that overrides the parent's.
    Of(child).SetKeyValue(String("flag"), true, true);
    bool value = false;
    EXPECT_TRUE(Of(child).GetKeyValue(String("flag"), value, false));
    EXPECT_TRUE(value);
    // The read runs before the && looks at value, so the true left by the child's read is
    // overwritten by the parent's false. The line fails only if the parent's flag has become true.
    EXPECT_FALSE(Of(parent).GetKeyValue(String("flag"), value, false) && value);
}

TEST_F(PropertySetTest, KeysAreQueuedAddedRemovedAndFlagged) {
    PropertySet set;
    // AddKey alone, with no value set, creates a zero int, queues the key at the tail of the
    // global list and records both a value and a key change on the set.
    PropertySet::KeyInfo* key = set.AddKey(String("n"), GetMetaClassDescription<int>());
    EXPECT_EQ(*set.GetKeyValuePtr<int>(String("n"), false), 0);
    EXPECT_EQ(key->mKeyFlags, PropertySet::KeyInfo::eModified | PropertySet::KeyInfo::eQueued);
    EXPECT_EQ(PropertySet::sModifiedKeys.mpTail, key);
    EXPECT_EQ(set.mModifiedFlags, PropertySet::eValuesChanged | PropertySet::eKeysChanged);
    EXPECT_EQ(key->mpFirstType, GetMetaClassDescription<int>());

    // A key still due for its callbacks is only marked for removal.
    EXPECT_TRUE(set.RemoveKey(String("n")));
    EXPECT_TRUE(key->mKeyFlags & PropertySet::KeyInfo::eRemovalDeferred);
    EXPECT_TRUE(set.ExistKey(String("n"), false));

    Drain();
    set.AddKey(String("m"), GetMetaClassDescription<float>());
    // With its marks cleared the key is no longer due for anything, so RemoveKey takes it out at
    // once and a second call finds nothing.
    Drain();
    EXPECT_TRUE(set.RemoveKey(String("m")));
    EXPECT_FALSE(set.ExistKey(String("m"), false));
    EXPECT_FALSE(set.RemoveKey(String("m")));

    // A record that goes while queued leaves the global list.
    set.SetKeyValue(String("q"), 1.0f, true);
    // The drain above emptied the list, so the one entry is "q".
    EXPECT_EQ(PropertySet::sModifiedKeys.mCount, 1);
    // EraseKey does not wait for callbacks as RemoveKey does. It has to unlink the record from the
    // global list, which would otherwise keep a pointer to a key that is gone.
    set.EraseKey(String("q"));
    EXPECT_EQ(PropertySet::sModifiedKeys.mCount, 0);
}

TEST_F(PropertySetTest, AValueOfAnotherTypeIsConvertedOrRefused) {
    PropertySet set;
    set.SetKeyValue(String("name"), String("kept"), true);
    PropertySet::KeyInfo* key = set.GetKeyInfo(String("name"), false, false);
    Drain();
    // Taken after Drain, so the checks below can tell that a refused value changes nothing: text,
    // change count, flags and type stay as they were.
    int changes = key->mChangeCount;
    bool b = true;
    EXPECT_FALSE(key->SetValue(&b, GetMetaClassDescription<bool>()));
    EXPECT_EQ(Str(set, "name"), "kept");
    EXPECT_EQ(key->mChangeCount, changes);
    EXPECT_EQ(key->mKeyFlags, 0u);
    EXPECT_EQ(key->mValue.mpType, GetMetaClassDescription<String>());

    // int takes a Flags value through its conversion.
    int zero = 0;
    set.SetKeyValueRaw(String("n"), &zero, GetMetaClassDescription<int>());
    Flags flags;
    flags.mFlags = 0x44;
    // The key keeps its int type and takes the flag bits as a number, 0x44, instead of turning
    // into a Flags key.
    EXPECT_TRUE(set.SetKeyValueRaw(String("n"), &flags, GetMetaClassDescription<Flags>()));
    EXPECT_EQ(*set.GetKeyValuePtr<int>(String("n"), false), 0x44);

    // Values larger than the inline room live on the heap and copy whole.
    Map<String, String> big;
    big.Insert(String("a"), String("b"));
    set.SetKeyValueRaw(String("map"), &big, GetMetaClassDescription<Map<String, String>>());
    // Copying a KeyInfo brings the value along but not the name, as the last check shows, so a
    // copy has to be given a name before it can serve as a key.
    PropertySet::KeyInfo copy(*set.GetKeyInfo(String("map"), false, false));
    auto* copied = static_cast<Map<String, String>*>(copy.mValue.mpValue);
    ASSERT_NE(copied, nullptr);
    EXPECT_STREQ(copied->Find(String("a"))->c_str(), "b");
    EXPECT_TRUE(copy.mKeyName.empty());
}

TEST_F(PropertySetTest, AddParentRefusesCycles) {
    Handle<PropertySet> a = MakeSet("a.prop"), b = MakeSet("b.prop"), c = MakeSet("c.prop");
    EXPECT_FALSE(Of(a).AddParent(a));
    EXPECT_FALSE(Of(a).AddParent(Handle<PropertySet>()));
    // Builds the chain c to b to a. Making a inherit from b closes a loop of two, and from c a
    // loop of three, so the check has to look through the whole ancestry and not just the direct
    // parents.
    ASSERT_TRUE(Of(b).AddParent(a));
    ASSERT_TRUE(Of(c).AddParent(b));
    EXPECT_FALSE(Of(a).AddParent(b));
    EXPECT_FALSE(Of(a).AddParent(c));
    EXPECT_TRUE(Of(c).AddParent(a));  // already an ancestor: nothing added
    // The entry is b alone. The call above returned true because a was already reached through b,
    // so true does not mean that the list grew.
    EXPECT_EQ(Of(c).mParentList.size(), 1u);
    EXPECT_TRUE(Of(a).mParentList.empty());
}

// Sets whose keys hold handles on one another (or on themselves), held by nothing
// else, go at the cache's shutdown, and what only they held with them; a set something
// else holds stays with all it holds.
TEST_F(PropertySetTest, SetsHeldOnlyByEachOtherGoAtShutdown) {
    const String key("Other");
    // Stores a handle as a key's value, which makes one set hold another without any parent link.
    auto hold = [&](const Handle<PropertySet>& from, const Handle<PropertySet>& to) {
        Of(from).SetKeyValue(key, to, true);
    };
    // A set the shutdown could free leaves the cache (and is freed: the leak check of
    // the test build would see it stay).
    const std::vector<std::string> gone = {"me.prop", "a.prop", "b.prop", "c.prop", "leaf.prop"},
                                   kept = {"held.prop", "other.prop"};
    // Declared before the block so that it outlives the other handles and is the one outside
    // reference to the held pair.
    Handle<PropertySet> outside;
    {
        // These handles must be gone before the shutdown, since any of them would count as an
        // outside holder of its set.
        Handle<PropertySet> me = MakeSet("me.prop"), a = MakeSet("a.prop"), b = MakeSet("b.prop"),
                            c = MakeSet("c.prop"), leaf = MakeSet("leaf.prop"), held = MakeSet("held.prop"),
                            other = MakeSet("other.prop");
        hold(me, me);
        hold(a, b);
        hold(b, a);
        hold(c, a);  // into the pair, from a set nothing holds
        // Leaf is held through a key of a, and in turn holds me as its parent, so freeing the
        // group has to follow both kinds of link.
        Of(a).SetKeyValue(String("Leaf"), leaf, true);
        ASSERT_TRUE(Of(leaf).AddParent(me));  // a parent is held too
        hold(held, other);                    // a pair the test holds one of
        hold(other, held);
        outside = held;
    }
    PropertySet::UpdateAll();
    mCache->Shutdown();
    for (const std::string& name : gone) EXPECT_FALSE(mCache->Contains(String(name.c_str()))) << name;
    for (const std::string& name : kept) EXPECT_TRUE(mCache->Contains(String(name.c_str()))) << name;
    ASSERT_TRUE(PropertySet::Resolve(outside));
    Handle<PropertySet> other;
    // Reads the surviving partner back out of the held set, which shows that its key still leads
    // to a set that is whole.
    ASSERT_TRUE(Of(outside).GetKeyValue(key, other, false));
    EXPECT_EQ(other.GetObjectName(), String("other.prop"));
    ASSERT_TRUE(PropertySet::Resolve(other));
    EXPECT_TRUE(Of(other).ExistKey(key, false));
    // Let go by the test, the pair goes at the next shutdown as any other.
    Of(outside).ClearKeys();
    outside = Handle<PropertySet>();
    other = Handle<PropertySet>();
    mCache->Shutdown();
    for (const std::string& name : kept) EXPECT_FALSE(mCache->Contains(String(name.c_str()))) << name;
}

TEST_F(PropertySetTest, RemoveParentKeepsOrRemovesTheKeysItIntroduced) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        RemoveParentCase(mode);
        mCache->Shutdown();
        mCache.reset();  // before the next: the cache going clears the global one
        // A plain assignment would construct the new cache before destroying the old one, hence
        // the reset above.
        mCache = std::make_unique<ObjCache>();
    }
}

// Runs one mode with a fresh pair of sets. The inner block drops the handles before the caller
// shuts the cache down. A failed ASSERT leaves this function only, and the caller carries on.
void PropertySetTest::RemoveParentCase(int mode) {
    {
        Handle<PropertySet> child = MakeSet("c.prop"), parent = MakeSet("p.prop");
        Of(parent).SetKeyValue(String("inherited"), 1, true);
        ASSERT_TRUE(Of(child).AddParent(parent));
        // The child now has its own value for a key the parent introduced, next to "own", which
        // the parent never had and which must survive both modes.
        Of(child).SetKeyValue(String("inherited"), 2, true);
        Of(child).SetKeyValue(String("own"), 3, true);
        // Clears the queue marks so that mode 1 can remove the key at once; a queued key would
        // still exist when checked.
        Drain();
        // The argument is the very entry of the child's list that the call removes.
        Of(child).RemoveParent(Of(child).mParentList.front(), mode);
        EXPECT_TRUE(Of(child).mParentList.empty());
        EXPECT_TRUE(Of(parent).Children().empty());
        EXPECT_EQ(Of(child).ExistKey(String("inherited"), false), mode == 0);
        EXPECT_TRUE(Of(child).ExistKey(String("own"), false));
    }
}

TEST_F(PropertySetTest, ASetWithChildrenHoldsOneLockOnItsOwnRecord) {
    Handle<PropertySet> parent = MakeSet("p.prop"), x = MakeSet("x.prop");
    // A plain pointer that counts as no handle; the parent handle above keeps the record alive.
    HandleObjectInfo* record = parent.mpHandleObjectInfo;
    {
        PropertySet first, second;
        ASSERT_TRUE(first.AddParent(parent));
        ASSERT_TRUE(second.AddParent(parent));
        // Two children, yet one lock: it stands for having children at all, not for their number.
        EXPECT_EQ(record->mLockCount, 1);
        EXPECT_TRUE(Of(parent).mbHasChildren);
        first.RemoveParent(parent, 0);
        EXPECT_EQ(record->mLockCount, 1);
        // Gives the first set another parent, so its destructor has a link to undo as well, and
        // the lock on x must also be back at zero after the block.
        ASSERT_TRUE(first.AddParent(x));
    }
    // The last child went with its destructor.
    EXPECT_EQ(record->mLockCount, 0);
    EXPECT_FALSE(Of(parent).mbHasChildren);
    EXPECT_EQ(x.mpHandleObjectInfo->mLockCount, 0);
}

// Many children (a class set many agents inherit from): they keep their order
// as some go, however they go, and the last one's going unlocks the record.
TEST_F(PropertySetTest, ManyChildrenKeepTheirOrderAsTheyGo) {
    Handle<PropertySet> parent = MakeSet("p.prop");
    std::vector<std::unique_ptr<PropertySet>> children;
    for (int i = 0; i < 40; ++i) {
        children.push_back(std::make_unique<PropertySet>());
        ASSERT_TRUE(children.back()->AddParent(parent));
    }
    // Turns the parent's child list into indices in the vector, in list order. Slots already reset
    // hold null and match no child.
    auto order = [&] {
        std::vector<int> at;
        for (PropertySet* child : Of(parent).Children())
            for (size_t i = 0; i < children.size(); ++i)
                if (children[i].get() == child) at.push_back(int(i));
        return at;
    };
    // Three ways of leaving: by named parent, by clearing the parents and by destruction. Child 3
    // then comes back and must join at the end, not in its old place.
    children[3]->RemoveParent(parent, 0);
    children[20]->ClearParents();
    children[39].reset();
    ASSERT_TRUE(children[3]->AddParent(parent));
    std::vector<int> expected;
    // Stops at 38 because child 39 is destroyed. The expected order is 0 to 2, 4 to 19, 21 to 38,
    // then 3.
    for (int i = 0; i < 39; ++i)
        if (i != 3 && i != 20) expected.push_back(i);
    expected.push_back(3);
    EXPECT_EQ(order(), expected);
    for (auto& child : children) child.reset();
    EXPECT_TRUE(Of(parent).Children().empty());
    EXPECT_EQ(parent.mpHandleObjectInfo->mLockCount, 0);
}

TEST_F(PropertySetTest, ASetOutsideTheCacheNamesItselfWithARecordOfItsOwn) {
    Handle<PropertySet> kept;
    {
        PropertySet set;
        kept = set.GetHandle();
        ASSERT_NE(kept.mpHandleObjectInfo, nullptr);
        // Asking again gives the same record, so handles taken at different times agree.
        EXPECT_EQ(kept.mpHandleObjectInfo, set.GetHandle().mpHandleObjectInfo);
        EXPECT_TRUE(kept.GetObjectName().empty());
        EXPECT_FALSE(kept.IsCached());
        EXPECT_EQ(PropertySet::Resolve(kept), &set);
        PropertySet child;
        ASSERT_TRUE(child.AddParent(kept));
        // The lock works on a set's own record just as on a cached one.
        EXPECT_EQ(kept.mpHandleObjectInfo->mLockCount, 1);
        set.CreateRuntimeSet();
        EXPECT_TRUE(set.mPropertyFlags.mFlags & PropertySet::eHasRuntimeSet);
    }
    // The record outlives the set but no longer leads to it.
    EXPECT_EQ(kept.mpHandleObjectInfo->mpObject, nullptr);
    // The one handle left is kept; the child was destroyed first, and its parent entry went with
    // it.
    EXPECT_EQ(kept.mpHandleObjectInfo->mHandleCount, 1);
}

// A set that exists already, given a name without entering the cache (runtime sets,
// saved games): the record is new each time and never owns the set.
TEST_F(PropertySetTest, ASetWrappedUnderANameStaysOutOfTheCacheAndItsOwners) {
    // The set lives on the stack, so a record that owned it would try to free memory that was
    // never allocated.
    PropertySet set;
    set.SetKeyValue(String("Walk Speed"), 2.0f, true);
    {
        Handle<PropertySet> named(&set, String("Agent_Runtime.prop"));
        EXPECT_EQ(named.GetObjectName(), "Agent_Runtime.prop");
        EXPECT_EQ(PropertySet::Resolve(named), &set);
        EXPECT_FALSE(named.IsCached());
        // Find returns a reference to the shared empty handle for an unknown name, so comparing
        // addresses proves that the name was not entered.
        EXPECT_TRUE(&mCache->Find(String("agent_runtime.prop")) == &gEmptyHandle);
        EXPECT_NE(Handle<PropertySet>(&set, String("Agent_Runtime.prop")).mpHandleObjectInfo, named.mpHandleObjectInfo);

        PropertySet child;
        ASSERT_TRUE(child.AddParent(named));
        float speed = 0;
        EXPECT_TRUE(child.GetKeyValue(String("Walk Speed"), speed, true));
        EXPECT_EQ(speed, 2.0f);
    }
    // The handles are gone and the set is still whole.
    float speed = 0;
    EXPECT_TRUE(set.GetKeyValue(String("Walk Speed"), speed, false));
    EXPECT_EQ(speed, 2.0f);
}

TEST_F(PropertySetTest, EnteringTheCacheMovesTheChildrensLockToTheCachesRecord) {
    // Made through the class description and not on the stack, because the cache takes it over
    // below and frees what it owns.
    auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    Handle<PropertySet> own = set->GetHandle();
    PropertySet child;
    ASSERT_TRUE(child.AddParent(own));
    EXPECT_EQ(own.mpHandleObjectInfo->mLockCount, 1);

    Handle<PropertySet> cached(mCache->Create(String("late.prop"), set, GetMetaClassDescription<PropertySet>()));
    // The set's own record is now the cache's, and the lock has moved with it instead of being
    // held on both.
    EXPECT_EQ(set->OwnInfo(), cached.mpHandleObjectInfo);
    EXPECT_EQ(cached.mpHandleObjectInfo->mLockCount, 1);
    EXPECT_EQ(own.mpHandleObjectInfo->mLockCount, 0);
    EXPECT_EQ(own.mpHandleObjectInfo->mHandleCount, 2);  // ours and the child's entry

    // The child's entry still names the old record, so removal has to accept that handle while
    // releasing the lock on the new one.
    child.RemoveParent(own, 0);
    EXPECT_EQ(cached.mpHandleObjectInfo->mLockCount, 0);
    EXPECT_FALSE(set->mbHasChildren);
}

TEST_F(PropertySetTest, TheSetIsAResourceClassWithItsMembers) {
    MetaClassDescription* cls = GetMetaClassDescription<PropertySet>();
    EXPECT_STREQ(cls->mpExtension, "prop");
    EXPECT_STREQ(cls->mpDescription, "Property File");
    EXPECT_EQ(MetaClassDescription::FindByExtension("prop"), cls);
    MetaMemberDescription* member = cls->mpFirstMember;
    // Pairs of member name and declared type in registration order. The spelling must match
    // exactly, down to the space between closing brackets.
    const char* expected[][2] = {{"mPropertyFlags", "class Flags"},
                                 {"mParentList", "class List<class Handle<class PropertySet> >"},
                                 {"mKeyMap", "class Map<class String,class PropertySet::KeyInfo *,struct "
                                             "std::less<class String> >"}};
    for (const auto& e : expected) {
        // Stops the test if the class has fewer members than expected, before the null is
        // followed; the check after the loop catches extra ones.
        ASSERT_NE(member, nullptr);
        EXPECT_STREQ(member->mpName, e[0]);
        EXPECT_STREQ(member->mpDeclaredType->name(), e[1]);
        member = member->mpNextMember;
    }
    EXPECT_EQ(member, nullptr);
    // The key map is described but flagged out of the member-by-member serialisation.
    EXPECT_EQ(cls->FindMember(String("mKeyMap"))->mFlags, uint32_t(MemberFlag_NotSerialized));
    EXPECT_NE(cls->mOperations[eMetaOpAddToCache], nullptr);
}

}  // namespace
