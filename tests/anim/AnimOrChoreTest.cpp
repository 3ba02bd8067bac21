// References to an animation or a chore: binding by name, what they resolve
// to, their locks through copies and assignments, their class description,
// and keyframed curves of them (file form, sampling, edits, reduction).
#include <gtest/gtest.h>

#include "KeyedValues.h"
#include "anim/AnimOrChore.h"
#include "anim/IntrinsicCreators.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/StreamTestSupport.h"
#include "resource/HandleMeta.h"
#include "resource/ObjCache.h"

namespace {

// Checks AnimOrChore, a reference that holds an animation handle and a chore handle and answers
// for whichever is bound. Tests put records into the fixture's cache with AddAnimation or
// AddChore, build references with Named, and read the outcome from the reference or from the
// record's lock count. Named is never given the cache, yet the references it makes reach those
// records by name. The later tests send the same references through class-description operations
// and keyframed curves, where a name with no resource behind it behaves differently from one that
// resolves.
class AnimOrChoreTest : public ::testing::Test {
protected:
    // The references are locals of the test bodies, so they are destroyed, and their locks given
    // back, before the cache shuts down. A reference kept as a fixture member would outlive this
    // call.
    void TearDown() override { mCache.Shutdown(); }

    // A resource of that name put into the cache; the cache owns it.
    HandleObjectInfo* AddAnimation(const char* name, float length) {
        auto* animation = new Animation;
        animation->mLength = length;
        // The record is returned, not the object, because tests compare its mLockCount and
        // mpObject with what a reference reports.
        return mCache.Create(String(name), animation, GetMetaClassDescription<Animation>()).mpHandleObjectInfo;
    }
    HandleObjectInfo* AddChore(const char* name, float length) {
        auto* chore = new Chore;
        chore->mLength = length;
        return mCache.Create(String(name), chore, GetMetaClassDescription<Chore>()).mpHandleObjectInfo;
    }
    // Needs no resource of that name: the reference keeps a name that resolves to nothing, and a
    // name with neither extension leaves both handles empty.
    static AnimOrChore Named(const char* name) {
        AnimOrChore ref;
        ref.SetName(String(name));
        return ref;
    }

    ObjCache mCache;
};

TEST_F(AnimOrChoreTest, NamesBindByTheirExactExtension) {
    HandleObjectInfo* chore = AddChore("dance.chore", 2.5f);
    struct Case {
        const char* name;
        bool anim, chore;
    } const cases[] = {{"walk.anm", true, false}, {"dance.chore", false, true}, {"walk.ANM", false, false},
                       {"dance.Chore", false, false}, {"walk", false, false}, {"dance.chore.txt", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a bound animation shows that SetName drops the old binding even when the
        // new name fits neither kind: after "walk.ANM" both handles are empty and GetName gives
        // "", not "old.anm".
        AnimOrChore ref = Named("old.anm");
        ref.SetName(String(c.name));
        EXPECT_EQ(!ref.mhAnim.GetObjectName().empty(), c.anim);
        EXPECT_EQ(!ref.mhChore.GetObjectName().empty(), c.chore);
        EXPECT_STREQ(ref.GetName().c_str(), c.anim || c.chore ? c.name : "");
    }
    // The animation file is missing: nothing resolves and its length is 0.
    const AnimOrChore missing = Named("walk.anm");
    // Empty here means that no resource was found, not that no name is bound: the table above
    // shows GetName still returning "walk.anm" for such a reference.
    EXPECT_TRUE(missing.IsEmpty());
    EXPECT_EQ(missing.GetLength(), 0.0f);
    const AnimOrChore dance = Named("dance.chore");
    EXPECT_TRUE(dance.IsSet());
    EXPECT_EQ(dance.GetLength(), 2.5f);
    EXPECT_EQ(dance.GetObject(), chore->mpObject);
    EXPECT_EQ(dance.GetTypeDescription(), GetMetaClassDescription<Chore>());

    // Where both are bound the animation wins.
    AnimOrChore both = dance;
    // The handle is assigned directly because SetName leaves only one side bound. The lengths
    // differ, 4.0 against 2.5, so the result tells which handle answered.
    both.mhAnim = Handle<Animation>(AddAnimation("dance.anm", 4.0f));
    EXPECT_STREQ(both.GetName().c_str(), "dance.anm");
    EXPECT_EQ(both.GetLength(), 4.0f);
    EXPECT_EQ(both.GetTypeDescription(), GetMetaClassDescription<Animation>());
    EXPECT_FALSE(both == dance);
    // Equality follows the winning animation: "both" still holds the chore handle and the other
    // reference does not, yet they compare equal.
    EXPECT_TRUE(Named("dance.anm") == both);
}

TEST_F(AnimOrChoreTest, EveryLockTakenIsGivenBackOnce) {
    HandleObjectInfo* walk = AddAnimation("walk.anm", 1.0f);
    HandleObjectInfo* dance = AddChore("dance.chore", 1.0f);
    // Counts are compared with where they stood after creation, so the checks don't depend on any
    // locks the cache may hold itself.
    const int walkLocks = walk->mLockCount;
    const int danceLocks = dance->mLockCount;
    {
        AnimOrChore ref = Named("walk.anm");
        ref.Lock();
        // Locking again adds nothing: a reference holds at most one lock, so the count rises by 1
        // and a single Clear gives it back.
        ref.Lock();
        EXPECT_TRUE(ref.IsLocked());
        EXPECT_EQ(walk->mLockCount, walkLocks + 1);
        ref.Clear();
        EXPECT_FALSE(ref.IsLocked());
        EXPECT_EQ(walk->mLockCount, walkLocks);
    }
    {
        AnimOrChore locked = Named("walk.anm");
        locked.Lock();
        AnimOrChore other = Named("dance.chore");
        other.Lock();
        // A copy takes the references, not the locks.
        AnimOrChore copy = locked;
        EXPECT_FALSE(copy.IsLocked());
        // Assigning over a locked reference gives its locks back first.
        locked = other;
        EXPECT_FALSE(locked.IsLocked());
        EXPECT_EQ(walk->mLockCount, walkLocks);
        // The one extra lock is the one "other" took; assignment, like copying, passes none on.
        EXPECT_EQ(dance->mLockCount, danceLocks + 1);
        EXPECT_STREQ(locked.GetName().c_str(), "dance.chore");
        // A handle rebound directly: the lock still goes back to the record it was taken on.
        locked.Lock();
        locked.mhChore.Clear();
        // Two locks remain, one from "other" and one from "locked", although the chore handle of
        // "locked" no longer names the record. Both go back when the scope ends.
        EXPECT_EQ(dance->mLockCount, danceLocks + 2);
    }
    EXPECT_EQ(walk->mLockCount, walkLocks);
    EXPECT_EQ(dance->mLockCount, danceLocks);
}

TEST_F(AnimOrChoreTest, TheClassDescriptionConvertsPrintsParsesAndCompares) {
    AddAnimation("walk.anm", 1.0f);
    MetaClassDescription* description = GetMetaClassDescription<AnimOrChore>();
    AnimOrChore ref = Named("walk.anm");
    ref.Lock();
    Handle<Chore> chore(String("dance.chore"));
    MetaConvertFromInfo from{&chore, GetMetaClassDescription<Handle<Chore>>()};
    PerformMetaOperation(&ref, description, nullptr, eMetaOpConvertFrom, MetaOp_ConvertFromDefault, &from);
    // Converting replaces the whole reference: the handle of the other kind is emptied and the
    // lock held on "walk.anm" is dropped.
    EXPECT_TRUE(ref.mhAnim.GetObjectName().empty());
    EXPECT_STREQ(ref.mhChore.GetObjectName().c_str(), "dance.chore");
    EXPECT_FALSE(ref.IsLocked());

    Handle<Animation> walk(String("walk.anm"));
    from = {&walk, GetMetaClassDescription<Handle<Animation>>()};
    PerformMetaOperation(&ref, description, nullptr, eMetaOpConvertFrom, MetaOp_ConvertFromDefault, &from);
    EXPECT_STREQ(ref.GetName().c_str(), "walk.anm");
    // Checked on the handle itself, since GetName prefers the animation and would hide a chore
    // left behind.
    EXPECT_TRUE(ref.mhChore.GetObjectName().empty());

    String text;
    PerformMetaOperation(&ref, description, nullptr, eMetaOpToString, MetaOp_ToStringDefault, &text);
    EXPECT_STREQ(text.c_str(), "walk.anm");
    AnimOrChore parsed;
    String name("dance.chore");
    PerformMetaOperation(&parsed, description, nullptr, eMetaOpFromString, MetaOp_FromStringDefault, &name);
    EXPECT_STREQ(parsed.GetName().c_str(), "dance.chore");
    // Same base name, different extension: different references.
    MetaEquivalenceInfo eq{true, &parsed};
    // mbEqual starts as the opposite of the expected answer, here and in the second comparison, so
    // an operation that never wrote it would fail the test.
    PerformMetaOperation(&ref, description, nullptr, eMetaOpEquivalence, MetaOp_EquivalenceDefault, &eq);
    EXPECT_FALSE(eq.mbEqual);
    AnimOrChore same = Named("walk.anm");
    eq = {false, &same};
    PerformMetaOperation(&ref, description, nullptr, eMetaOpEquivalence, MetaOp_EquivalenceDefault, &eq);
    EXPECT_TRUE(eq.mbEqual);
}

TEST_F(AnimOrChoreTest, KeyframedReferencesStepAtHalfwayAndComeBackFromAFile) {
    RegisterIntrinsicSerialize();
    MountedFolder dir;
    KeyframedValue<AnimOrChore> written =
        Keyed<AnimOrChore>({{0.0f, Named("walk.anm")}, {1.0f, Named("dance.chore")}, {2.0f, AnimOrChore()}});
    written.mName = "play";
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(dir.Path("refs.bin"), MetaStream::eMode_Write));
        PerformSerialize(written.GetObject(), written.GetClassDescription(), out);
        ASSERT_TRUE(out.Close());
    }
    KeyframedValue<AnimOrChore> read;
    {
        MetaStream in;
        ASSERT_TRUE(in.Open(dir.Path("refs.bin"), MetaStream::eMode_Read));
        PerformSerialize(read.GetObject(), read.GetClassDescription(), in);
        ASSERT_FALSE(in.HasFailed());
    }
    read.Finalize();
    ASSERT_EQ(read.GetNumKeys(), 3);
    EXPECT_STREQ(read.mName.c_str(), "play");
    EXPECT_STREQ(SampleAt(read, 0.49f).GetName().c_str(), "walk.anm");
    // The midpoint already belongs to the later key: between keys at 0 and 1 the value changes at
    // 0.5. By 1.7, past the midpoint of 1 and 2, the empty third key is in force.
    EXPECT_STREQ(SampleAt(read, 0.5f).GetName().c_str(), "dance.chore");
    EXPECT_STREQ(SampleAt(read, 1.7f).GetName().c_str(), "");
    EXPECT_TRUE(SampleAt(read, 1.7f).mhAnim.GetObjectName().empty());

    KeyframedValue<AnimOrChore> none;
    none.SetTime(1.0f);
    EXPECT_EQ(none.GetContribution(1.0f), 0.0f);
    EXPECT_STREQ(none.mCurrentValue.GetName().c_str(), "");

    AnimationValueInterfaceBase* made = nullptr;
    RegisterIntrinsicCreateKeyFramedValue();
    // No instance is needed, only the class description. The new curve comes back through "made",
    // and the caller has to delete it.
    PerformMetaOperation(nullptr, GetMetaClassDescription<AnimOrChore>(), nullptr, eMetaOpCreateKeyFramedValue,
                         nullptr, &made);
    ASSERT_NE(dynamic_cast<KeyframedValue<AnimOrChore>*>(made), nullptr);
    delete made;
}

TEST_F(AnimOrChoreTest, KeyEditsEmptyAValueChangeAndReductionComparesWhatResolves) {
    KeyframedValue<AnimOrChore> curve =
        Keyed<AnimOrChore>({{0.0f, Named("walk.anm")}, {1.0f, Named("walk.anm")}, {2.0f, Named("walk.anm")}});
    curve.SetKeySelected(1, true);
    float dt = 5.0f;
    AnimOrChore change = Named("run.anm");
    void* changePtr = &change;
    curve.ClampSelectedMove(&dt, nullptr, &changePtr, GetMetaClassDescription<AnimOrChore>());
    // Key 1 sits at 1.0 and its neighbour at 2.0, so the requested move of 5 is cut to just under
    // 1 and the key can't reach or pass the next one.
    EXPECT_FLOAT_EQ(dt, 0.99999f);
    EXPECT_STREQ(change.GetName().c_str(), "");
    // Filled again because the clamp emptied it; the move must cope with a named change by itself.
    // The selected key goes from 1.0 to 1.5 and its value becomes empty, while the unselected key
    // 0 keeps its name.
    change = Named("run.anm");
    dt = 0.5f;
    curve.MoveSelectedKeys(&dt, &changePtr, GetMetaClassDescription<AnimOrChore>());
    EXPECT_FLOAT_EQ(curve.GetKeyTime(1), 1.5f);
    EXPECT_STREQ(curve.mSamples[1].mValue.GetName().c_str(), "");
    EXPECT_STREQ(curve.mSamples[0].mValue.GetName().c_str(), "walk.anm");

    // Three knots naming a missing animation: nothing is equivalent, nothing goes.
    KeyframedValue<AnimOrChore> missing =
        Keyed<AnimOrChore>({{0.0f, Named("walk.anm")}, {1.0f, Named("walk.anm")}, {2.0f, Named("walk.anm")}});
    EXPECT_FALSE(missing.ReduceKeys());
    EXPECT_EQ(missing.GetNumKeys(), 3);
    // Naming one in memory they are, and one key is left.
    AddAnimation("idle.anm", 1.0f);
    KeyframedValue<AnimOrChore> idle =
        Keyed<AnimOrChore>({{0.0f, Named("idle.anm")}, {1.0f, Named("idle.anm")}, {2.0f, Named("idle.anm")}});
    EXPECT_TRUE(idle.ReduceKeys());
    EXPECT_EQ(idle.GetNumKeys(), 1);
    // Stepped repeats compare names alone.
    KeyframedValue<AnimOrChore> stepped = Keyed<AnimOrChore>(
        {{0.0f, Named("gone.chore"), kStepped}, {1.0f, Named("gone.chore"), kStepped}, {2.0f, Named("x.anm")}});
    EXPECT_TRUE(stepped.ReduceKeys());
    // "gone.chore" isn't in the cache either, yet one of its two stepped keys goes, unlike the
    // unresolved "walk.anm" keys above. The key with a different name stays, so 3 keys become 2.
    EXPECT_EQ(stepped.GetNumKeys(), 2);
}

}  // namespace
