// Skeleton instances: the skeleton module giving agents their joints, poses
// from mixed bone values, the kinds of position values a bone takes, extra
// nodes, homogenized positions, and skeletons changed under an instance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KeyedValues.h"
#include "anim/SkeletonInstance.h"
#include "resource/HandleMeta.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySetFixture.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "support/ModuleFilesFolder.h"

namespace {

using PC = PlaybackController;

// The report watcher is a plain function and cannot reach the fixture, so the count is kept in a
// function-local static and reset by SetUp.
int& ReportCount() {
    static int count = 0;
    return count;
}
void CountReport(int, const char*, const String&) { ++ReportCount(); }

// Compares each component separately, so a failure shows which axis is off.
void ExpectNear(const Vector3& got, const Vector3& want, float tolerance) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// hips (root) <- spine <- head, and "tip" at the end of the head with no offset.
Skeleton* MakeSkeleton(float length) {
    auto* skeleton = new Skeleton;
    // Offsets grow with `length` while rotations and the animation scale do not, so the skeleton
    // of length 2 has the same shape with bones twice as long.
    skeleton->AddEntry(String("hips"), String(), Vector3(0, length, 0), Quaternion(0, 0, 0, 1));
    skeleton->AddEntry(String("spine"), String("hips"), Vector3(0, 0.5f * length, 0.2f * length),
                       Quaternion(0, 0, 0, 1));
    // A unit rotation (0.36 + 0.64 = 1) that is not the identity, so the blend test starts from a
    // real turn.
    skeleton->AddEntry(String("head"), String("spine"), Vector3(0, 0.3f * length, 0), Quaternion(0, 0.6f, 0, 0.8f));
    skeleton->AddEntry(String("tip"), String("head"), Vector3(0, 0, 0), Quaternion(0, 0, 0, 1));
    // Animations made for other proportions: the spine's scale turns its bone.
    skeleton->mEntries[1].mAnimTranslationScale = Vector3(1, 2, 1);
    return skeleton;
}

// Provides two skeletons of the same joints in different sizes, and two ways to an instance:
// through an agent whose properties derive from the skeleton module, or loose under a bare node.
// Instances refer to curves and controllers owned by the fixture, so they must go before these do.
class SkeletonInstanceTest : public PropertySetFixture {
protected:
    void SetUp() override {
        PropertySetFixture::SetUp();
        // Starting from zero lets the same check in TearDown pin a controller left over on this
        // test.
        ASSERT_EQ(PC::GetCount(), 0);
        ReportCount() = 0;
        // The previous watcher is kept and put back in TearDown, so counting does not carry over
        // to other tests.
        mOldWatcher = SetConsoleReportWatcher(&CountReport);
        mModule = MakeSet("module_skeleton.prop");
        Of(mModule).SetKeyValue<Handle<Skeleton>>(String("Skeleton File"), Handle<Skeleton>(), true);
        LoadModuleHandles();
        mScene.SetName(String("yard.scene"));
        mHero = Handle<Skeleton>(mCache->Create(String("hero.skl"), MakeSkeleton(1.0f),
                                                GetMetaClassDescription<Skeleton>()));
        mBig = Handle<Skeleton>(mCache->Create(String("big.skl"), MakeSkeleton(2.0f),
                                               GetMetaClassDescription<Skeleton>()));
        mHero->Prepare();
        mBig->Prepare();
    }
    void TearDown() override {
        // Loose instances hold references to the controllers of their values. They are deleted
        // first, or the controllers would still be in use when unreferenced ones are collected
        // below.
        for (SkeletonInstance* instance : mLoose) delete instance;
        for (Ptr<Agent>& agent : mAgents)
            if (agent) {
                if (Ptr<Node> node = agent->GetNode()) node->Detach(false);
                Agent::Destroy(agent);
            }
        // MakeAgent allocates the list's entries with new; they are deleted here, after the agents
        // themselves.
        mScene.mAgentList.DeleteAll();
        mClocks.clear();
        // Emptying mClocks only drops the fixture's references; this call removes the controllers
        // nobody refers to. A count above zero afterwards means some value entry was not released.
        PC::CollectUnreferenced();
        EXPECT_EQ(PC::GetCount(), 0);
        mHero.Clear();
        mBig.Clear();
        mModule.Clear();
        ReleaseModuleHandles();
        SetConsoleReportWatcher(mOldWatcher);
        PropertySetFixture::TearDown();
    }

    // An agent of the yard and its runtime set, derived from `parents` (not given to the agent yet).
    Agent& MakeAgent(const char* name, std::vector<Handle<PropertySet>> parents, Handle<PropertySet>& props) {
        auto* info = new Scene::AgentInfo;
        info->mAgentName = name;
        mScene.mAgentList.AddTail(info);
        // The agent is entered both in the scene's list, through its info, and in mAgents.
        info->mpAgent = Agent::Create(String(name), Ptr<Scene>(&mScene));
        mAgents.push_back(info->mpAgent);
        // Handed back through `props` so that a test can add its keys before calling
        // SetProperties, which is when the skeleton instance appears.
        props = MakeSet((std::string(name) + ".prop").c_str());
        for (const Handle<PropertySet>& parent : parents) EXPECT_TRUE(Of(props).AddParent(parent));
        return *mAgents.back();
    }
    // The false means look only: without an instance the result is null, which the tests on
    // unusable files rely on.
    static SkeletonInstance* InstanceOf(Agent& agent) {
        return agent.GetNode()->GetObjData<SkeletonInstance>(String(), false);
    }

    // An instance of `skeleton` under a node of no agent, deleted by the fixture.
    SkeletonInstance* Loose(const Handle<Skeleton>& skeleton) {
        // mParents holds the node for the whole test, so an instance never outlives its parent.
        mParents.push_back(Node::Create());
        SkeletonInstance* instance = SkeletonInstance::Create(*skeleton.GetObject(), mParents.back());
        // Create receives only the skeleton itself, so the handle is filled in here.
        instance->mhSkeleton = skeleton;
        mLoose.push_back(instance);
        return instance;
    }
    // Started at once, because a stopped controller leaves the pose as it is. The contribution is
    // the weight with which its values are mixed in.
    PC* Clock(float contribution) {
        PC* c = new PC;
        mClocks.emplace_back(c);
        c->mContribution = contribution;
        c->Play();
        return c;
    }
    // The curve's name decides which joint it is bound to. Instances get a raw pointer, and
    // mCurves keeps the curve until after TearDown has deleted them.
    template <class T> KeyframedValue<T>* Curve(const char* name, std::initializer_list<KeyEntry<T>> keys) {
        auto* curve = new KeyframedValue<T>(Keyed<T>(keys));
        curve->mName = name;
        mCurves.emplace_back(curve);
        return curve;
    }
    static Node& NodeOf(SkeletonInstance* instance, const char* joint) {
        return *instance->FindNode(String(joint))->mNode;
    }

    Handle<PropertySet> mModule;
    Handle<Skeleton> mHero;
    Handle<Skeleton> mBig;
    Scene mScene;
    std::vector<Ptr<Agent>> mAgents;
    std::vector<Ptr<Node>> mParents;
    std::vector<SkeletonInstance*> mLoose;
    std::vector<Ptr<PC>> mClocks;
    std::vector<std::unique_ptr<AnimationValueInterfaceBase>> mCurves;
    ConsoleReportWatcher mOldWatcher = nullptr;
};

TEST_F(SkeletonInstanceTest, AnAgentOfTheModuleGetsOneNodePerJointAndLocksItsSkeleton) {
    // Taken as a baseline, since the handles held by the fixture may count already; the test
    // checks only for one more with the agent and one fewer without.
    const int locks = mHero.mpHandleObjectInfo->mLockCount;
    Handle<PropertySet> props;
    Agent& hero = MakeAgent("Hero", {mModule}, props);
    Of(props).SetKeyValue<Handle<Skeleton>>(String("Skeleton File"), mHero, true);
    hero.SetProperties(props);

    SkeletonInstance* instance = InstanceOf(hero);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->mpAgent.Get(), &hero);
    EXPECT_EQ(mHero.mpHandleObjectInfo->mLockCount, locks + 1);
    Node* root = instance->mRootNode.Get();
    EXPECT_STREQ(root->mName.c_str(), "Skeleton Instance");
    EXPECT_EQ(root->GetParent(), hero.GetNode().Get());
    ASSERT_EQ(instance->mNodes.mSize, 4);
    // Read in step with `joints`: parents[i] is the expected parent of joints[i]. The root joint
    // hangs under the instance's own node, not directly under the agent's.
    const char* parents[] = {"Skeleton Instance", "hips", "spine", "head"};
    const char* joints[] = {"hips", "spine", "head", "tip"};
    for (int i = 0; i < 4; ++i) {
        Node* node = instance->mNodes[i].mNode.Get();
        EXPECT_STREQ(node->mName.c_str(), joints[i]);
        EXPECT_STREQ(node->GetParent()->mName.c_str(), parents[i]);
        EXPECT_EQ(node->GetAgent().Get(), &hero);
        EXPECT_TRUE(instance->mNodes[i].mbBlendFromNode);
    }
    // The heights add up to 1 + 0.5 + 0.3 = 1.8, and z comes from the spine's 0.2. The head's own
    // rotation does not move the head.
    ExpectNear(NodeOf(instance, "head").GetWorldTransform().mTrans, Vector3(0, 1.8f, 0.2f), 1e-6f);

    // Joints are found through the instance; extra nodes are not joints.
    EXPECT_EQ(hero.FindNode(String("spine")).Get(), instance->mNodes[1].mNode.Get());
    // With true a missing node is created. It belongs to the agent but has no parent yet, and
    // hanging it somewhere is left to the caller.
    SkeletonInstance::SklNodeData* look = instance->FindOrAddNode(String("LookHere"), true);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->mNode->GetParent(), nullptr);
    EXPECT_EQ(look->mNode->GetAgent().Get(), &hero);
    EXPECT_EQ(instance->FindOrAddNode(String("LookHere"), false), look);
    EXPECT_EQ(instance->FindNode(String("LookHere")), nullptr);
    // With false nothing is created, so an unknown name gives null.
    EXPECT_EQ(instance->FindOrAddNode(String("Elsewhere"), false), nullptr);
    EXPECT_EQ(hero.FindNode(String("LookHere")).Get(), nullptr);

    // The instance goes with the agent's node, and the lock with it.
    Ptr<Agent> gone = mAgents.back();
    mAgents.back().Clear();
    // Same order as in TearDown: the node is detached before its agent is destroyed. `gone` keeps
    // the agent reachable once its slot is empty.
    gone->GetNode()->Detach(false);
    Agent::Destroy(gone);
    EXPECT_EQ(mHero.mpHandleObjectInfo->mLockCount, locks);
}

TEST_F(SkeletonInstanceTest, AgentsWithoutAUsableSkeletonFileGetNoInstance) {
    // Each case lacks one thing: the module as a parent, a key of its own, a name in the handle,
    // an existing skeleton of that name, or the right type of key.
    struct Case {
        const char* name;
        bool inModule;
        const char* file;  // null: the module's empty default
        bool asText = false;
    } const cases[] = {
        {"Outsider", false, "hero.skl"}, {"Defaulted", true, nullptr}, {"Emptied", true, ""},
        {"Ghost", true, "ghost.skl"},    {"Texted", true, "hero.skl", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handle<PropertySet> props;
        Agent& agent = MakeAgent(c.name, c.inModule ? std::vector{mModule} : std::vector<Handle<PropertySet>>{}, props);
        // A null file writes no key, so the module's empty default shows through, while "" writes
        // an empty handle on the agent itself. "Texted" stores the right name as a String, which
        // must not be taken for a skeleton handle.
        if (c.file && c.asText)
            Of(props).SetKeyValue<String>(String("Skeleton File"), String(c.file), true);
        else if (c.file)
            Of(props).SetKeyValue<Handle<Skeleton>>(String("Skeleton File"), Handle<Skeleton>(String(c.file)), true);
        agent.SetProperties(props);
        EXPECT_EQ(InstanceOf(agent), nullptr);
        // Not even an empty root node may be left under the agent's node.
        EXPECT_EQ(agent.GetNode()->GetFirstChild(), nullptr);
    }
}

TEST_F(SkeletonInstanceTest, TheModuleFileHoldsOneEmptySkeletonFileKey) {
    ModuleFilesFolder folder;
    BuildModulePropertySets();
    PropertySet read;
    ASSERT_TRUE(folder.Read("module_skeleton.prop", read));
    Set<String> names;
    read.GetKeyNames(names, false);
    EXPECT_EQ(names.size(), 1u);
    Handle<Skeleton>* file = read.GetKeyValuePtr<Handle<Skeleton>>(String("Skeleton File"), false);
    ASSERT_NE(file, nullptr);
    // The key has to exist with the handle type, so that agents can override it, but it names no
    // skeleton.
    EXPECT_TRUE(file->GetObjectName().empty());
}

TEST_F(SkeletonInstanceTest, BonesArePosedFromTheirMixers) {
    SkeletonInstance* instance = Loose(mHero);
    const Quaternion turn(0, 0, 0.6f, 0.8f);
    PC* full = Clock(1.0f);
    // Position and rotation of one joint are two values of the same name; their type sends them to
    // the position or the rotation mixer.
    instance->AddValue(Ptr<PC>(full), Curve<Vector3>("hips", {{0.0f, Vector3(1, 2, 3)}}));
    instance->AddValue(Ptr<PC>(full), Curve<Quaternion>("hips", {{0.0f, turn}}));
    PC* half = Clock(0.5f);
    // x and y equal the rest offset, so only z moves and the blend can be read from one number.
    instance->AddValue(Ptr<PC>(half), Curve<Vector3>("head", {{0.0f, Vector3(0, 0.3f, 8)}}));
    EXPECT_EQ(full->mRefCount, 3);  // ours and two entries

    const Vector3 spine = NodeOf(instance, "spine").mLocal.mTrans;
    const Quaternion spineTurn = NodeOf(instance, "spine").mLocal.mRot;
    // Called for its effect: it makes the world transform valid, so that finding it invalid after
    // the updates really comes from posing.
    NodeOf(instance, "tip").GetWorldTransform();
    // A reference, so it follows the mixer from frame to frame instead of keeping the first value.
    const Quaternion& mixedTurn = instance->FindNode(String("hips"))->mQuatMixer.mCurrentValue;
    // Each update blends from the pose the node already has, not from rest. With a weight of 0.5
    // the head's z goes from 0 to 4, 6 and 7 on its way to 8.
    for (int frame = 1; frame <= 3; ++frame) {
        instance->Update();
        EXPECT_EQ(NodeOf(instance, "hips").mLocal.mTrans, Vector3(1, 2, 3));
        EXPECT_EQ(NodeOf(instance, "hips").mLocal.mRot, mixedTurn);
        EXPECT_NEAR(mixedTurn.Dot(turn), 1.0f, 1e-6f);
        // Half the remaining distance each frame.
        EXPECT_NEAR(NodeOf(instance, "head").mLocal.mTrans.z, 8.0f - 8.0f / float(1 << frame), 1e-5f);
        // No sources: the pose stays.
        EXPECT_EQ(NodeOf(instance, "spine").mLocal.mTrans, spine);
        EXPECT_EQ(NodeOf(instance, "spine").mLocal.mRot, spineTurn);
    }
    // Posing only marks the world transforms below as stale.
    EXPECT_FALSE(NodeOf(instance, "tip").IsWorldTransformValid());

    // Stopped: the pose of the last frame holds.
    full->Stop();
    half->Stop();
    // Taken after the controllers stop: z is 7 by now, and one more update must not bring it to
    // 7.5.
    const Vector3 head = NodeOf(instance, "head").mLocal.mTrans;
    instance->Update();
    EXPECT_EQ(NodeOf(instance, "hips").mLocal.mTrans, Vector3(1, 2, 3));
    EXPECT_EQ(NodeOf(instance, "hips").mLocal.mRot, mixedTurn);
    EXPECT_EQ(NodeOf(instance, "head").mLocal.mTrans, head);

    // Rotation weights: 0.999999 still slerps from the current pose, above it the value is taken.
    const Quaternion target(0.6f, 0, 0, 0.8f);
    // The two weights lie on either side of the point where blending gives way to copying. The
    // comparison below is exact, so taking the wrong path can show even in the last bits.
    for (float weight : {0.999999f, 1.0f}) {
        SCOPED_TRACE(weight);
        SkeletonInstance* fresh = Loose(mHero);
        PC* clock = Clock(weight);
        fresh->AddValue(Ptr<PC>(clock), Curve<Quaternion>("head", {{0.0f, target}}));
        // Copied before the update overwrites it, as the slerp's starting point must be the old
        // pose.
        const Quaternion base = NodeOf(fresh, "head").mLocal.mRot;
        fresh->Update();
        const Quaternion mixed = fresh->FindNode(String("head"))->mQuatMixer.mCurrentValue;
        EXPECT_NEAR(mixed.Dot(target), 1.0f, 1e-6f);
        Quaternion expected = mixed;
        if (weight < 1.0f) base.Slerp(mixed, weight, expected);
        EXPECT_EQ(NodeOf(fresh, "head").mLocal.mRot, expected);
    }
}

TEST_F(SkeletonInstanceTest, ABoneKeepsTheKindOfPositionsItFirstMixed) {
    SkeletonInstance* instance = Loose(mHero);
    PC* first = Clock(1.0f);
    KeyframedValue<Vector3>* homogenized = Curve<Vector3>("spine", {{0.0f, Vector3(0, 1, 0)}});
    // The flag is set by hand; the key itself is not converted, because only the kind of value
    // matters here.
    homogenized->mFlags |= eValueFlag_Homogenized;
    instance->AddValue(Ptr<PC>(first), homogenized);
    SkeletonInstance::SklNodeData* spine = instance->FindNode(String("spine"));
    EXPECT_EQ(spine->mPosMixer.GetEntryCount(), 1);
    instance->RemoveController(first);
    // The mixer is empty again, yet the kind stays fixed: the plain positions offered next are
    // refused.
    EXPECT_EQ(spine->mPosMixer.GetEntryCount(), 0);

    PC* second = Clock(1.0f);
    ReportCount() = 0;
    instance->AddValue(Ptr<PC>(second), Curve<Vector3>("spine", {{0.0f, Vector3(5, 5, 5)}}));
    // The refusal is reported exactly once and leaves no entry behind.
    EXPECT_EQ(ReportCount(), 1);
    EXPECT_EQ(spine->mPosMixer.GetEntryCount(), 0);
    instance->AddValue(Ptr<PC>(second), Curve<Quaternion>("spine", {{0.0f, Quaternion(0, 1, 0, 0)}}));
    EXPECT_EQ(spine->mQuatMixer.GetEntryCount(), 1);
    // The test's own reference and the rotation entry; the refused position value took none.
    EXPECT_EQ(second->mRefCount, 2);

    // Plain positions are scaled by the joint's animation scale; an extra node's are not.
    PC* third = Clock(1.0f);
    SkeletonInstance::SklNodeData* look = instance->FindOrAddNode(String("LookHere"), true);
    instance->AddValue(Ptr<PC>(third), Curve<Vector3>("LookHere", {{0.0f, Vector3(1, 1, 1)}}));
    // The first instance's spine already takes homogenized positions only, so the plain ones need
    // a fresh instance.
    SkeletonInstance* other = Loose(mHero);
    other->AddValue(Ptr<PC>(third), Curve<Vector3>("spine", {{0.0f, Vector3(1, 1, 1)}}));
    // Two sources of one bone under one controller leave together.
    other->AddValue(Ptr<PC>(third), Curve<Vector3>("spine", {{0.0f, Vector3(1, 1, 1)}}));
    instance->Update();
    other->Update();
    EXPECT_EQ(look->mNode->mLocal.mTrans, Vector3(1, 1, 1));
    // (1, 1, 1) times the spine's animation scale (1, 2, 1). Two equal sources mix to the same
    // position as one.
    ExpectNear(NodeOf(other, "spine").mLocal.mTrans, Vector3(1, 2, 1), 1e-6f);
    other->RemoveController(third);
    EXPECT_EQ(other->FindNode(String("spine"))->mPosMixer.GetEntryCount(), 0);
    // Values named like nothing, or of other types, are not bound.
    instance->AddValue(Ptr<PC>(third), Curve<Vector3>("nobody", {{0.0f, Vector3(1, 1, 1)}}));
    instance->AddValue(Ptr<PC>(third), Curve<float>("hips", {{0.0f, 1.0f}}));
    // The test's own reference and the LookHere entry. The two spine entries were released with
    // RemoveController, and neither the unknown name nor the float curve took one.
    EXPECT_EQ(third->mRefCount, 2);
}

TEST_F(SkeletonInstanceTest, HomogenizedPositionsFollowTheBoneLengthsOfTheSkeletonPlayed) {
    const Vector3 a(0.1f, 0.55f, 0.25f), b(-0.2f, 0.4f, 0.3f);
    KeyframedValue<Vector3>* curve = Curve<Vector3>("spine", {{0.0f, a}, {1.0f, b}});
    // Converting rewrites the keys in place, and the curve has to show that by raising this
    // number.
    const int transactions = curve->mTransaction;
    EXPECT_TRUE(curve->Homogenize(mHero));
    EXPECT_GT(curve->mTransaction, transactions);
    EXPECT_TRUE(curve->mFlags & eValueFlag_Homogenized);
    const Vector3 stored = curve->mSamples[0].mValue;
    // The flag prevents a second conversion, which would divide out the bone length again and
    // spoil the keys.
    EXPECT_FALSE(curve->Homogenize(mHero));
    EXPECT_EQ(curve->mSamples[0].mValue, stored);
    // The keys must really have changed; otherwise the checks below could pass with no conversion
    // at all.
    EXPECT_GT((stored - a).Length(), 0.1f);

    for (const Handle<Skeleton>* skeleton : {&mHero, &mBig}) {
        // The bones of the second skeleton are twice as long, so the same key (0.1, 0.55, 0.25)
        // must come out as (0.2, 1.1, 0.5).
        const float factor = skeleton == &mHero ? 1.0f : 2.0f;
        SCOPED_TRACE(factor);
        SkeletonInstance* instance = Loose(*skeleton);
        PC* clock = Clock(1.0f);
        instance->AddValue(Ptr<PC>(clock), curve);
        for (float t : {0.0f, 1.0f}) {
            // The time is set directly on the controller, so the update reads exactly the first or
            // the last key, with nothing interpolated.
            clock->mTime = t;
            instance->Update();
            // The spine's animation scale does not apply to homogenized positions: with it, the y
            // of 0.55 would become 1.1 even on the skeleton the keys were made for.
            ExpectNear(NodeOf(instance, "spine").mLocal.mTrans, (t == 0.0f ? a : b) * factor, 1e-5f);
        }
    }

    // A joint without an offset is marked but keeps its keys; a name of no joint is left alone.
    KeyframedValue<Vector3>* tip = Curve<Vector3>("tip", {{0.0f, a}});
    // With an offset of zero there is no bone length to relate the keys to, so they stay as they
    // are. The call still returns true, since the curve now counts as homogenized.
    EXPECT_TRUE(tip->Homogenize(mHero));
    EXPECT_TRUE(tip->mFlags & eValueFlag_Homogenized);
    EXPECT_EQ(tip->mSamples[0].mValue, a);
    KeyframedValue<Vector3>* stray = Curve<Vector3>("tail", {{0.0f, a}});
    // False, with no flag set, so the curve can still be converted for a skeleton that has the
    // joint. Rotations are refused as well, because only positions depend on bone length.
    EXPECT_FALSE(stray->Homogenize(mHero));
    EXPECT_EQ(stray->mFlags, 0);
    EXPECT_FALSE(Curve<Quaternion>("spine", {{0.0f, Quaternion(0, 0, 0, 1)}})->Homogenize(mHero));
}

TEST_F(SkeletonInstanceTest, ASkeletonChangedUnderItsInstanceIsReadOnlyWhereItHasEntries) {
    SkeletonInstance* instance = Loose(mHero);
    PC* clock = Clock(1.0f);
    instance->AddValue(Ptr<PC>(clock), Curve<Vector3>("spine", {{0.0f, Vector3(1, 1, 1)}}));
    // A stale rotation nothing mixes any more never reaches the bone.
    const float nan = std::nanf("");
    // Written straight into a mixer that has no sources. If the update used it, the NaN would show
    // up in the head's rotation, where the check below looks.
    instance->FindNode(String("head"))->mQuatMixer.mCurrentValue = Quaternion(nan, nan, nan, nan);

    // The instance keeps its four nodes while the skeleton now has no entries, so the update must
    // not look up a joint's scale by index without checking. The spine's y stays 1 instead of
    // becoming 2.
    mHero->mEntries.Clear();
    instance->Update();
    ExpectNear(NodeOf(instance, "spine").mLocal.mTrans, Vector3(1, 1, 1), 1e-6f);  // unscaled
    EXPECT_FALSE(std::isnan(NodeOf(instance, "head").mLocal.mRot.w));

    // A stored parent index naming no joint hangs the joint under the instance node.
    Skeleton& grown = *mHero.GetObject();
    grown.AddEntry(String("stray"), String(), Vector3(0, 1, 0), Quaternion(0, 0, 0, 1));
    // There is a single entry, so an index of 99 points far past the end and must be treated like
    // having no parent.
    grown.mEntries[0].mParentIndex = 99;
    SkeletonInstance* odd = Loose(mHero);
    EXPECT_EQ(odd->mNodes[0].mNode->GetParent(), odd->mRootNode.Get());
    grown.mEntries.Clear();

    // Now the skeleton is longer than the instance: five entries against four nodes. "e" has index
    // 4, one past the last node.
    for (const char* joint : {"a", "b", "c", "d", "e"})
        grown.AddEntry(String(joint), String(), Vector3(0, 1, 0), Quaternion(0, 0, 0, 1));
    instance->AddValue(Ptr<PC>(clock), Curve<Vector3>("e", {{0.0f, Vector3(1, 1, 1)}}));
    // The test's own reference and the spine entry from the start; "e" is found in the skeleton
    // but has no node here, so nothing was bound.
    EXPECT_EQ(clock->mRefCount, 2);
    // The old spine value is still mixed here, although the entries now carry other names; the
    // update only has to get through.
    instance->Update();
}

}  // namespace
