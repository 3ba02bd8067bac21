// Computed looks: a look-at turning a host toward an agent, a node or the view
// camera within its limits, its binding to a chore's keys and an agent's
// skeleton, and eyes following the camera. Directions are checked against
// Eigen: the result must turn +Z toward the clamped target direction.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "anim/IntrinsicCreators.h"
#include "anim/KeyframedValue.h"
#include "anim/ProceduralEyes.h"
#include "anim/Procedural_LookAt.h"
#include "anim/SkeletonInstance.h"
#include "chore/AddToChoreDefault.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "core/Seams.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaStream.h"
#include "meta/StreamTestSupport.h"
#include "resource/HandleMeta.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySetFixture.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

using PC = PlaybackController;
// Radians per degree: multiply to turn degrees into radians, divide to go back. 90 * kDeg is about
// 1.5708.
constexpr float kDeg = 0.017453292f;

// Eigen's constructor takes w first, while Quaternion is built as x, y, z, w, so the order changes
// here. The input is normalized before use, so a quaternion of the wrong length still gives a unit
// direction; length has to be checked separately.
Eigen::Vector3f Turned(const Quaternion& q) {
    return Eigen::Quaternionf(q.w, q.x, q.y, q.z).normalized() * Eigen::Vector3f::UnitZ();
}

// The unit direction toward `d` with its yaw and pitch held to the limits (degrees).
Eigen::Vector3f Clamped(const Vector3& d, float yawLimit, float up, float down) {
    // Straight up or down there is no yaw to speak of, so it is set to 0 outright. Left to atan2,
    // a z of -0.0 would give a half turn instead.
    float yaw = (d.x == 0.0f && d.z == 0.0f) ? 0.0f : std::atan2(d.x, d.z);
    // The sign is kept when the target is behind: (-1, 0, -5) has a yaw of about -168.7 degrees
    // and is held to -40, not +40.
    yaw = std::clamp(yaw, -yawLimit * kDeg, yawLimit * kDeg);
    // Pitch is measured against the horizontal distance before the yaw is held, so limiting the
    // yaw does not change it. For (1, 0.5, 4) the horizontal distance is about 4.12, the pitch
    // about 6.9 degrees and the yaw about 14.
    float pitch = std::atan2(d.y, std::hypot(d.x, d.z));
    // Both limits are given as positive degrees, so the downward one is negated to become the
    // lower bound.
    pitch = std::clamp(pitch, -down * kDeg, up * kDeg);
    // Zero yaw and pitch give (0, 0, 1), the same +Z axis that Turned starts from, so the two
    // results can be subtracted directly.
    return {std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
}

// Signed degrees, positive toward +X. It reads the turned direction rather than the quaternion's
// parts, so a roll about the look axis does not show.
float YawOf(const Quaternion& q) {
    Eigen::Vector3f v = Turned(q);
    return std::atan2(v.x(), v.z()) / kDeg;
}
// Rounding can push y slightly past 1, where asin gives NaN, hence the clamp. Positive is up.
float PitchOf(const Quaternion& q) { return std::asin(std::clamp(Turned(q).y(), -1.0f, 1.0f)) / kDeg; }

// Accepts w near +1 only; the same rotation written with w = -1 fails. NaN fails as well, because
// comparisons with it are false, so the tests also use this to rule NaN out.
bool IsIdentity(const Quaternion& q) {
    return std::fabs(q.x) < 1e-6f && std::fabs(q.y) < 1e-6f && std::fabs(q.z) < 1e-6f && std::fabs(q.w - 1) < 1e-6f;
}

// The preferences hook is a plain function without access to the fixture, so the handle lives in a
// function-local static. It outlasts each test, which is why SetUp assigns it and TearDown clears
// it.
Handle<PropertySet>& PrefsForTest() {
    static Handle<PropertySet> prefs;
    return prefs;
}
Handle<PropertySet> TestPrefs() { return PrefsForTest(); }

// A skinned agent: hips, neck, head, two eyes, then bones whose names hold
// "head" or "eye_L" among other text.
Skeleton* MakeSkeleton() {
    // The rest rotations are identities, so offsets simply add up: the head rests at height 1 +
    // 0.5 + 0.2 = 1.7 and the eyes at 1.75, 0.1 forward. Expected values in the tests depend on
    // these sums.
    auto* s = new Skeleton;
    const Quaternion rest(0, 0, 0, 1);
    s->AddEntry(String("hips"), String(), Vector3(0, 1, 0), rest);
    s->AddEntry(String("neck"), String("hips"), Vector3(0, 0.5f, 0), rest);
    s->AddEntry(String("head"), String("neck"), Vector3(0, 0.2f, 0), rest);
    s->AddEntry(String("Bip_eye_L_01"), String("head"), Vector3(0.03f, 0.05f, 0.1f), rest);
    s->AddEntry(String("Bip_eye_R_01"), String("head"), Vector3(-0.03f, 0.05f, 0.1f), rest);
    s->AddEntry(String("Bip_head_B"), String("neck"), Vector3(0, 0.2f, 0), rest);
    // This name holds both "eye_L" and "head" and comes last, so it shows which part of the eyes
    // claims it. Renaming or reordering the bones changes what the eye test must expect.
    s->AddEntry(String("eye_L_head"), String("head"), Vector3(0.03f, 0.05f, 0.1f), rest);
    return s;
}

// Keeps alive what a look needs: a skeleton, agents in one scene, a second scene for the view
// camera, and controllers. Tests that bind a look make the host first, because they fetch it as
// mAgents.front().
class ProceduralLookTest : public PropertySetFixture {
protected:
    void SetUp() override {
        PropertySetFixture::SetUp();
        RegisterIntrinsicCreateAnimMixer();
        mModule = MakeSet("module_skeleton.prop");
        // The module's own key is an empty handle; a skinned agent derives from this set and
        // overrides it with mSkeleton.
        Of(mModule).SetKeyValue<Handle<Skeleton>>(String("Skeleton File"), Handle<Skeleton>(), true);
        LoadModuleHandles();
        mSkeleton = Handle<Skeleton>(mCache->Create(String("hero.skl"), MakeSkeleton(),
                                                    GetMetaClassDescription<Skeleton>()));
        mSkeleton->Prepare();
        mScene.SetName(String("yard.scene"));
        mView.SetName(String("view.scene"));
        PrefsForTest() = MakeSet("prefs.prop");
        // The binding test expects "head" in the look's host node key because of this preference.
        Of(PrefsForTest()).SetKeyValue<String>(String("Default LookAt Host Node"), String("head"), true);
    }
    // Users go before what they use: looks and eyes first, then the camera and agents, then the
    // controllers, and the resource handles last. CollectUnreferenced comes after mClocks is
    // emptied, since until then the fixture itself still refers to the controllers.
    void TearDown() override {
        mLooks.clear();
        mEyes.clear();
        mCamera.reset();
        // Only tests that call OpenView have this scene open.
        if (mView.IsActive()) mView.Close();
        // A test that destroys an agent itself clears its slot first, and the empty slot is
        // skipped here.
        for (Ptr<Agent>& agent : mAgents)
            if (agent) {
                agent->GetNode()->Detach(false);
                Agent::Destroy(agent);
            }
        mAgents.clear();
        mClocks.clear();
        PC::CollectUnreferenced();
        mSkeleton.Clear();
        mModule.Clear();
        PrefsForTest().Clear();
        ReleaseModuleHandles();
        PropertySetFixture::TearDown();
    }

    // The agent is appended to mAgents, which keeps it referenced, so the returned reference stays
    // good until TearDown or until a test clears the slot and destroys the agent.
    Agent& MakeAgent(const char* name, Vector3 at, bool skinned) {
        Ptr<Agent> agent = Agent::Create(String(name), Ptr<Scene>(&mScene));
        Handle<PropertySet> props = MakeSet((std::string(name) + ".prop").c_str());
        if (skinned) {
            EXPECT_TRUE(Of(props).AddParent(mModule));
            Of(props).SetKeyValue<Handle<Skeleton>>(String("Skeleton File"), mSkeleton, true);
        }
        // The set gets its parent and skeleton key before the agent receives it, so the agent
        // starts from complete properties.
        agent->SetProperties(props);
        agent->GetNode()->SetLocalPosition(at);
        mAgents.push_back(agent);
        return *agent;
    }
    // An open scene whose view camera sits on an agent at `at`.
    void OpenView(Vector3 at) {
        // The viewer is appended after agents made earlier, so a hero created first stays at
        // mAgents.front().
        Agent& viewer = MakeAgent("Viewer", at, false);
        mCamera = std::make_unique<Camera>();
        mCamera->SetAgent(Ptr<Agent>(&viewer));
        mView.Open();
        // The scene gets a raw pointer; mCamera remains the owner, and a test can pop the same
        // pointer again.
        mView.PushCamera(mCamera.get());
    }
    // The vector holds pointers to heap objects, so the returned reference survives later calls
    // that grow the vector.
    Procedural_LookAt& NewLook() {
        mLooks.emplace_back(Procedural_LookAt::Create());
        return *mLooks.back();
    }
    ProceduralEyes& NewEyes() {
        mEyes.emplace_back(ProceduralEyes::Create());
        return *mEyes.back();
    }
    // The controller is not started. The looks are sampled directly through Sample, so it serves
    // only as the track's controller when binding.
    PC* Clock() {
        mClocks.emplace_back(new PC);
        mClocks.back()->mLength = 1.0f;
        return mClocks.back().Get();
    }
    // Dereferences the result unchecked, so it is for skinned agents only; without an instance the
    // lookup gives null.
    static SkeletonInstance& SkeletonOf(Agent& agent) {
        return *agent.GetNode()->GetObjData<SkeletonInstance>(String(), false);
    }
    // Finds joints only and dereferences the result, so the name must be one from MakeSkeleton.
    // Extra nodes are reached through FindOrAddNode or mExtraNodes instead.
    static Node* Bone(Agent& agent, const char* name) { return SkeletonOf(agent).FindNode(String(name))->mNode.Get(); }
    // GetValue returns an untyped pointer, so this is valid only for values that produce a
    // Quaternion. The result is copied out, so two samples can be compared without sharing
    // storage.
    static Quaternion Sample(AnimationValueInterfaceBase& value) {
        value.SetTime(0.0f);
        return *static_cast<Quaternion*>(value.GetValue());
    }
    // userData must fit the operation: a ChoreResource for eMetaOpAddToChore, a ChoreAgentInst for
    // eMetaOpAddToChoreAgentInst. Any operation other than the first gets the agent instance
    // default, so a third one would need its own branch.
    static MetaOpResult Perform(Animation& animation, MetaOpId op, void* userData) {
        return PerformMetaOperation(&animation, animation.GetClassDescription(), nullptr, op,
                                    op == eMetaOpAddToChore ? MetaOp_AddToChoreDefault
                                                            : MetaOp_AddToChoreAgentInstDefault,
                                    userData);
    }

    // Being a member, this fills the hook when the fixture is constructed, before SetUp runs. The
    // hook reads the static handle on each call, so it sees the set that SetUp assigns later.
    ScopedSeamFill<decltype(Seams::GetPrefs)> mPrefs{Seams::GetPrefs, &TestPrefs};
    Handle<PropertySet> mModule;
    Handle<Skeleton> mSkeleton;
    Scene mScene;
    Scene mView;
    std::unique_ptr<Camera> mCamera;
    std::vector<Ptr<Agent>> mAgents;
    std::vector<Ptr<PC>> mClocks;
    std::vector<std::unique_ptr<Procedural_LookAt>> mLooks;
    std::vector<std::unique_ptr<ProceduralEyes>> mEyes;
};

// The look is used without a chore here, so the limits are its own: 40 degrees to either side, 35
// up and 20 down.
TEST_F(ProceduralLookTest, TheLookTurnsTowardTheTargetWithinItsLimits) {
    Agent& host = MakeAgent("Host", Vector3(), false);
    Agent& target = MakeAgent("Target", Vector3(), false);
    Procedural_LookAt& look = NewLook();
    // The host is held by its agent's id and the target by name, which is why the end of the test
    // can destroy the host and still find the id set.
    look.mHostAgent.SetID(host.GetWeakId());
    look.mTargetAgent = "Target";

    struct Case {
        const char* name;
        Vector3 at;
    };
    // The cases pass each limit and also stay inside them. (3, -5, 1) has a yaw of about 71.6 and
    // a pitch of about -57.7 degrees, held to 40 and -20; (1, 0.5, 4) comes through unchanged.
    const Case cases[] = {
        {"ahead", {0, 0, 5}},          {"straight above", {0, 5, 0}}, {"straight below", {0, -5, 0}},
        {"behind on -x", {-1, 0, -5}}, {"behind on +x", {1, 0, -5}},  {"low and far right", {3, -5, 1}},
        {"within the limits", {1, 0.5f, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target.GetNode()->SetLocalPosition(c.at);
        const Quaternion q = Sample(*look.mValues[0]);
        EXPECT_TRUE((Turned(q) - Clamped(c.at, 40, 35, 20)).norm() < 1e-4f);
        // Turned normalizes its input and so would hide a scaled quaternion; the unit length is
        // checked on the raw result.
        EXPECT_NEAR(q.Dot(q), 1.0f, 1e-5f);
    }
    target.GetNode()->SetLocalPosition(Vector3(0, 0, 5));
    // Stronger than comparing directions: a roll about +Z would leave the direction right but
    // would not be the identity.
    EXPECT_TRUE(IsIdentity(Sample(*look.mValues[0])));
    target.GetNode()->SetLocalPosition(Vector3(0, 5, 0));
    EXPECT_NEAR(YawOf(Sample(*look.mValues[0])), 0.0f, 1e-3f);
    EXPECT_NEAR(PitchOf(Sample(*look.mValues[0])), 35.0f, 1e-3f);
    target.GetNode()->SetLocalPosition(Vector3(-1, 0, -5));
    EXPECT_NEAR(YawOf(Sample(*look.mValues[0])), -40.0f, 1e-3f);

    // A target at the host has no direction: the identity, never NaN.
    target.GetNode()->SetLocalPosition(Vector3());
    EXPECT_TRUE(IsIdentity(Sample(*look.mValues[0])));
    target.GetNode()->SetLocalPosition(Vector3(0, 0, 1e-8f));
    // A tiny but nonzero distance must not produce NaN when the direction is formed. The target
    // lies on +Z, so the identity is also the right direction.
    EXPECT_TRUE(IsIdentity(Sample(*look.mValues[0])));

    // The offset is taken in the target node's frame.
    target.GetNode()->SetLocalPosition(Vector3(0, 0, 5));
    Quaternion quarter;
    // A quarter turn about +Y carries +Z onto +X, so the offset (0, 0, 1) moves the aim from (0,
    // 0, 5) to (1, 0, 5), a yaw of about 11.3 degrees. Taken in world axes it would give (0, 0, 6)
    // and no yaw at all.
    quarter.SetAxisAngle(Vector3(0, 1, 0), 90.0f * kDeg);
    target.GetNode()->SetLocalRotation(quarter);
    look.mTargetOffset = Vector3(0, 0, 1); // turned onto +x
    EXPECT_TRUE((Turned(Sample(*look.mValues[0])) - Clamped(Vector3(1, 0, 5), 40, 35, 20)).norm() < 1e-4f);
    look.mTargetOffset = Vector3();

    // A host gone with its agent gives the identity, though its id is kept.
    target.GetNode()->SetLocalPosition(Vector3(3, 0, 3));
    // Shows that the look is turning before the host goes, so the identity below can only come
    // from losing the host.
    EXPECT_FALSE(IsIdentity(Sample(*look.mValues[0])));
    // The extra reference keeps the agent reachable for Destroy after its slot is emptied; the
    // empty slot stops TearDown from destroying it again.
    Ptr<Agent> gone = mAgents.front();
    mAgents.front().Clear();
    Agent::Destroy(gone);
    EXPECT_NE(look.mHostAgent.GetID(), 0u);
    EXPECT_TRUE(IsIdentity(Sample(*look.mValues[0])));
}

// Once bound to a chore, the look takes its limits from the keys, whose default yaw limit is 30
// degrees instead of the unbound look's 40. The host has no skeleton, so directions are measured
// from its place at the origin.
TEST_F(ProceduralLookTest, TheChoreDefaultsHoldPitchAndYaw) {
    MakeAgent("Host", Vector3(), false);
    Agent& target = MakeAgent("Target", Vector3(), false);
    ChoreResource resource;
    std::unique_ptr<Procedural_LookAt> owned(Procedural_LookAt::Create()); // goes before the resource
    Procedural_LookAt& look = *owned;
    EXPECT_EQ(Perform(look, eMetaOpAddToChore, &resource), eMetaOpSuccess);
    // The keys are changed after eMetaOpAddToChore has filled in the defaults and before the
    // binding reads them. The default target node, "LookHere", is replaced by an empty name so
    // that the agent's own position is the target.
    resource.mResourceProperties.SetKeyValue<String>(String("Target Agent"), String("Target"), true);
    resource.mResourceProperties.SetKeyValue<String>(String("Target Agent Node"), String(), true);
    ChoreAgentInst inst;
    inst.SetAgent(nullptr, mAgents.front().Get());
    inst.SetCurrentTrack(&resource, Clock());
    EXPECT_EQ(Perform(look, eMetaOpAddToChoreAgentInst, &inst), eMetaOpSuccess);
    float maxYaw = 0, maxUp = 0, maxDown = 0;
    // A grid of 7 * 5 * 4 = 140 targets, in front and behind. z is never 0, and ±20 beside ±1
    // gives angles near 87 degrees, far beyond each limit.
    for (float x : {-20.0f, -3.0f, -0.5f, 0.0f, 0.5f, 3.0f, 20.0f})
        for (float y : {-20.0f, -2.0f, 0.0f, 2.0f, 20.0f})
            for (float z : {-20.0f, -1.0f, 1.0f, 20.0f}) {
                target.GetNode()->SetLocalPosition(Vector3(x, y, z));
                const Quaternion q = Sample(*look.mValues[0]);
                ASSERT_TRUE((Turned(q) - Clamped(Vector3(x, y, z), 30, 35, 20)).norm() < 1e-4f);
                // The comparison above shows no direction goes past a limit; the largest angles
                // seen show that each limit is actually reached.
                maxYaw = std::max(maxYaw, std::fabs(YawOf(q)));
                maxUp = std::max(maxUp, PitchOf(q));
                maxDown = std::max(maxDown, -PitchOf(q));
            }
    EXPECT_NEAR(maxYaw, 30.0f, 1e-3f);
    EXPECT_NEAR(maxUp, 35.0f, 1e-3f);
    EXPECT_NEAR(maxDown, 20.0f, 1e-3f);
}

TEST_F(ProceduralLookTest, CamIsTheViewCameraAndAnyOtherSpellingAnAgentName) {
    Agent& host = MakeAgent("Host", Vector3(), false);
    // An agent really named "Cam" stands on -x while the camera will be on +x, so the sign of the
    // yaw tells which of the two was followed. Both lie about 78.7 degrees to the side.
    MakeAgent("Cam", Vector3(-5, 0, 1), false);
    Procedural_LookAt& look = NewLook();
    look.mHostAgent.SetID(host.GetWeakId());
    look.mTargetAgent = "cam";
    // No visible scene, so no camera: no target.
    EXPECT_TRUE(IsIdentity(Sample(*look.mValues[0])));
    OpenView(Vector3(5, 0, 1));
    EXPECT_GT(YawOf(Sample(*look.mValues[0])), 30.0f);
    look.mTargetAgent = "Cam";
    EXPECT_LT(YawOf(Sample(*look.mValues[0])), -30.0f);
    // A visible scene without a view camera: no target either.
    look.mTargetAgent = "cam";
    // The scene stays open, so this tells a missing camera apart from a missing scene.
    mView.PopCamera(mCamera.get());
    EXPECT_TRUE(IsIdentity(Sample(*look.mValues[0])));
}

TEST_F(ProceduralLookTest, BindingInsertsThePrivateNodeOnceAndFollowsTheKeys) {
    Agent& hero = MakeAgent("Hero", Vector3(), true);
    // At the head's rest height of 1.7 and about 84 degrees to the side, so the yaw limit decides
    // the result and the pitch stays 0.
    Agent& target = MakeAgent("Target", Vector3(10, 1.7f, 1), false);
    Node* head = Bone(hero, "head");
    Node* neck = Bone(hero, "neck");
    ASSERT_EQ(head->GetParent(), neck);

    // Keys already there, in the set or its parents, are kept.
    ChoreResource resource;
    Handle<PropertySet> parent = MakeSet("look keys.prop");
    Of(parent).SetKeyValue<String>(String("Target Agent"), String("Target"), true);
    ASSERT_TRUE(resource.mResourceProperties.AddParent(parent));
    // Differs from the unbound look's 35 degrees, so a default written over it would show in the
    // checks below.
    resource.mResourceProperties.SetKeyValue<float>(String("Max Up Angle"), 10.0f, true);
    std::unique_ptr<Procedural_LookAt> owned(Procedural_LookAt::Create());
    Procedural_LookAt& look = *owned;
    EXPECT_EQ(Perform(look, eMetaOpAddToChore, &resource), eMetaOpSuccess);
    // Adding the look a second time must change nothing: existing keys stay, and the count below
    // still finds a single contribution curve.
    EXPECT_EQ(Perform(look, eMetaOpAddToChore, &resource), eMetaOpSuccess);
    PropertySet& keys = resource.mResourceProperties;
    EXPECT_FALSE(keys.GetKeyInfo(String("Target Agent"), false, false)); // still the parent's
    float up = 0;
    EXPECT_TRUE(keys.GetKeyValue<float>(String("Max Up Angle"), up, false));
    EXPECT_EQ(up, 10.0f);
    String host, node;
    EXPECT_TRUE(keys.GetKeyValue<String>(String("Host Agent Node"), host, false));
    EXPECT_STREQ(host.c_str(), "head"); // from the preferences
    EXPECT_TRUE(keys.GetKeyValue<String>(String("Target Agent Node"), node, false));
    EXPECT_STREQ(node.c_str(), "LookHere");
    float yaw = 0;
    EXPECT_TRUE(keys.GetKeyValue<float>(String("Max Left/Right Angle"), yaw, false));
    EXPECT_EQ(yaw, 30.0f);
    int curves = 0;
    for (auto& value : resource.mControlAnimation.mValues) {
        if (value->mName != String("contribution")) continue;
        ++curves;
        auto* curve = dynamic_cast<KeyframedValue<float>*>(value.Get());
        ASSERT_NE(curve, nullptr);
        EXPECT_NE(curve->mFlags & eValueFlag_ContributionCurve, 0);
        EXPECT_EQ(curve->mMinVal, 0.0f);
        EXPECT_EQ(curve->mMaxVal, 1.0f);
    }
    EXPECT_EQ(curves, 1);

    // Two bindings, one private node between the bone and its former parent.
    for (int binding = 0; binding < 2; ++binding) {
        // The chore instance is new in each round while the look and the agent's skeleton stay, so
        // the second round meets the private node left by the first.
        ChoreAgentInst inst;
        inst.SetAgent(nullptr, mAgents.front().Get());
        inst.SetCurrentTrack(&resource, Clock());
        EXPECT_EQ(Perform(look, eMetaOpAddToChoreAgentInst, &inst), eMetaOpSuccess);
        EXPECT_NE(inst.FindValueByName(String("head:procedual look")), nullptr); // handed over
    }
    // The value, the extra node and the chore lookup are matched by this exact text, spelling
    // included. Changing it in one place would break the link between them.
    EXPECT_STREQ(look.mValues[0]->mName.c_str(), "head:procedual look");
    int privateNodes = 0;
    for (const SkeletonInstance::SklNodeData& extra : SkeletonOf(hero).mExtraNodes)
        privateNodes += extra.mNode->mName == String("head:procedual look");
    EXPECT_EQ(privateNodes, 1);
    SkeletonInstance::SklNodeData* own = SkeletonOf(hero).FindOrAddNode(String("head:procedual look"), false);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->mbBlendFromNode);
    // The chain is now neck, private node, head. The private node can then turn the head without
    // touching the head's own animated rotation.
    EXPECT_EQ(head->GetParent(), own->mNode.Get());
    EXPECT_EQ(own->mNode->GetParent(), neck);
    EXPECT_NEAR(head->GetWorldTransform().mTrans.y, 1.7f, 1e-5f); // the bone has not moved

    // The target far to the side: the key's 30 degrees, then a changed key at once.
    EXPECT_NEAR(YawOf(Sample(*look.mValues[0])), 30.0f, 1e-3f);
    keys.SetKeyValue<float>(String("Max Left/Right Angle"), 12.0f, true);
    // Delivers the changed key to the look; the next sample uses 12 degrees without a new binding.
    PropertySet::UpdateAll();
    EXPECT_NEAR(YawOf(Sample(*look.mValues[0])), 12.0f, 1e-3f);
    // Seen from the head this is (0.5, 10, 10): a yaw of about 2.9 degrees, inside the 12, and a
    // pitch near 45, held to the key's 10 rather than the default 35.
    target.GetNode()->SetLocalPosition(Vector3(0.5f, 11.7f, 10));
    EXPECT_NEAR(PitchOf(Sample(*look.mValues[0])), 10.0f, 1e-3f);

    // Gone, it hears no more keys.
    keys.SetKeyValue<float>(String("Max Down Angle"), 5.0f, true);
    // One notification although the look was bound twice, so the second binding does not add a
    // second listener.
    EXPECT_EQ(PropertySet::DispatchModifiedKeys(), 1);
    // The resource and its keys outlive the look here, so a listener left behind would be called
    // with a dead look. Writing another value to the same key then has to reach nobody.
    owned.reset();
    keys.SetKeyValue<float>(String("Max Down Angle"), 6.0f, true);
    EXPECT_EQ(PropertySet::DispatchModifiedKeys(), 0);
    PropertySet::UpdateAll();
}

TEST_F(ProceduralLookTest, WithoutThePrivateNodeTheValueDrivesTheBoneItself) {
    Agent& hero = MakeAgent("Hero", Vector3(), true);
    MakeAgent("Target", Vector3(-10, 1.7f, 1), false);
    ChoreResource resource;
    // Set before eMetaOpAddToChore, which keeps keys that are already present, so the default
    // cannot undo it.
    resource.mResourceProperties.SetKeyValue<bool>(String("Use Private Node"), false, true);
    resource.mResourceProperties.SetKeyValue<String>(String("Target Agent"), String("Target"), true);
    // The target has no node of this name; the angles below show that its own position is used
    // then.
    resource.mResourceProperties.SetKeyValue<String>(String("Target Agent Node"), String("nowhere"), true);
    std::unique_ptr<Procedural_LookAt> owned(Procedural_LookAt::Create());
    Procedural_LookAt& look = *owned;
    Perform(look, eMetaOpAddToChore, &resource);
    ChoreAgentInst inst;
    inst.SetAgent(nullptr, mAgents.front().Get());
    inst.SetCurrentTrack(&resource, Clock());
    Perform(look, eMetaOpAddToChoreAgentInst, &inst);
    EXPECT_STREQ(look.mValues[0]->mName.c_str(), "head");
    EXPECT_NE(inst.FindValueByName(String("head")), nullptr);
    // Binding still sets the private node up; resting at the parent's origin,
    // it leaves the bone where it was.
    EXPECT_NEAR(Bone(hero, "head")->GetWorldTransform().mTrans.y, 1.7f, 1e-5f);
    // Measured from the bone at rest: the far target on -x at the bone's height.
    EXPECT_NEAR(YawOf(Sample(*look.mValues[0])), -30.0f, 1e-3f);
    // Zero only when measured from the bone at 1.7. From the agent's origin the same target would
    // be about 9.6 degrees up.
    EXPECT_NEAR(PitchOf(Sample(*look.mValues[0])), 0.0f, 1e-3f);
}

TEST_F(ProceduralLookTest, ACopyAnswersForItsValue) {
    Procedural_LookAt& look = NewLook();
    look.mTargetAgent = "Target";
    // Through the class description's copy.
    void* memory = ::operator new(sizeof(Procedural_LookAt));
    // Constructed in raw memory, so the destructor and the release of the memory are both called
    // by hand below.
    GetMetaClassDescription<Procedural_LookAt>()->CopyConstruct(memory, &look);
    auto* copy = static_cast<Procedural_LookAt*>(memory);
    ASSERT_EQ(copy->mValues.mSize, 1);
    // The copy takes over the value instead of sharing it, leaving the source with none; the
    // value's mpOwner has to move to the copy along with it.
    EXPECT_EQ(look.mValues.mSize, 0);
    EXPECT_EQ(static_cast<Procedural_LookAt_Value*>(copy->mValues[0].Get())->mpOwner, copy);
    EXPECT_STREQ(copy->mTargetAgent.c_str(), "Target");
    copy->~Procedural_LookAt();
    ::operator delete(memory);

    ProceduralEyes& eyes = NewEyes();
    std::unique_ptr<ProceduralEyes> eyesCopy(new ProceduralEyes(eyes));
    ASSERT_EQ(eyesCopy->mValues.mSize, 3);
    for (auto& value : eyesCopy->mValues)
        EXPECT_EQ(static_cast<Procedural_Eyes_Value*>(value.Get())->mpOwner, eyesCopy.get());
    // The source's pointers are cleared when its values go to the copy, and it must still answer a
    // rotation request, with the identity.
    EXPECT_EQ(eyes.mpRightEye, nullptr);
    EXPECT_TRUE(IsIdentity(eyes.ComputeRotation()));
}

TEST_F(ProceduralLookTest, EyesFindTheirBonesAndFollowTheCamera) {
    Agent& hero = MakeAgent("Hero", Vector3(), true);
    ProceduralEyes& eyes = NewEyes();
    EXPECT_EQ(eyes.mpHead->GetContribution(0.3f), 1.0f); // before binding
    ChoreResource resource;
    EXPECT_EQ(Perform(eyes, eMetaOpAddToChore, &resource), eMetaOpSuccess);
    EXPECT_NE(resource.mControlAnimation.FindValueByName(String("contribution")), nullptr);
    ChoreAgentInst inst;
    inst.SetAgent(nullptr, mAgents.front().Get());
    inst.SetCurrentTrack(&resource, Clock());
    EXPECT_EQ(Perform(eyes, eMetaOpAddToChoreAgentInst, &inst), eMetaOpSuccess);
    // Bones are matched by part of their name, and a later match replaces an earlier one:
    // "Bip_head_B" wins over "head". "eye_L_head" would fit the head as well, but goes to the left
    // eye.
    EXPECT_STREQ(eyes.mpLeftEye->mName.c_str(), "eye_L_head");
    EXPECT_STREQ(eyes.mpRightEye->mName.c_str(), "Bip_eye_R_01");
    EXPECT_STREQ(eyes.mpHead->mName.c_str(), "Bip_head_B");
    EXPECT_NE(inst.FindValueByName(String("Bip_eye_R_01")), nullptr);

    // The eyes reach full weight at a contribution of 0.1: 0.05 gives 0.5, and from 0.1 up it
    // stays 1. The head, once bound, has a steady 0.1 in place of the 1 it had before.
    EXPECT_FLOAT_EQ(eyes.mpLeftEye->GetContribution(0.05f), 0.5f);
    for (float c : {0.1f, 0.4f, 1.0f})
        EXPECT_FLOAT_EQ(eyes.mpRightEye->GetContribution(c), 1.0f);
    for (float c : {0.05f, 0.5f, 1.0f})
        EXPECT_FLOAT_EQ(eyes.mpHead->GetContribution(c), 0.1f);

    // No visible scene: toward the world origin, from the right eye.
    const Vector3 eye = Bone(hero, "Bip_eye_R_01")->GetWorldTransform().mTrans;
    // The origin lies below and behind the eye at (-0.03, 1.75, 0.1), so the expected result sits
    // at both limits, 40 degrees yaw and 20 down. The head and the left eye use the right eye's
    // position too.
    for (Procedural_Eyes_Value* value : {eyes.mpLeftEye, eyes.mpRightEye, eyes.mpHead})
        EXPECT_TRUE((Turned(Sample(*value)) - Clamped(Vector3() - eye, 40, 35, 20)).norm() < 1e-4f);

    // A camera far to the side: the 40 degree limit; far above: 35 up.
    OpenView(eye + Vector3(1000, 0, 0));
    EXPECT_NEAR(YawOf(Sample(*eyes.mpRightEye)), 40.0f, 1e-3f);
    EXPECT_NEAR(PitchOf(Sample(*eyes.mpRightEye)), 0.0f, 1e-3f);
    mCamera->GetAgent()->GetNode()->SetLocalPosition(eye + Vector3(0, 1000, 0));
    EXPECT_NEAR(YawOf(Sample(*eyes.mpHead)), 0.0f, 1e-3f);
    EXPECT_NEAR(PitchOf(Sample(*eyes.mpHead)), 35.0f, 1e-3f);
    mCamera->GetAgent()->GetNode()->SetLocalPosition(eye + Vector3(0, 0, 3));
    // The camera is straight ahead of the right eye. Measured from the left eye, 0.06 to the side,
    // the yaw would be about -1.1 degrees and not the identity.
    EXPECT_TRUE(IsIdentity(Sample(*eyes.mpLeftEye)));

    // Gone with the agent: the identity.
    Ptr<Agent> gone = mAgents.front();
    mAgents.front().Clear();
    Agent::Destroy(gone);
    EXPECT_TRUE(IsIdentity(Sample(*eyes.mpLeftEye)));
}

// Written and read back: a look-at keeps its Animation part and value, eyes
// come back fresh.
TEST(ProceduralLookFile, OnlyTheAnimationPartOfALookAtTravelsAndEyesComeBackFresh) {
    RegisterIntrinsicSerialize();
    GetMetaClassDescription<Procedural_LookAt>();
    GetMetaClassDescription<ProceduralEyes>();
    MountedFolder dir;
    // ASSERT needs a function that returns void, and a failure leaves only this lambda, not the
    // test.
    auto save = [&](Animation& animation, const char* name) {
        MetaStream out;
        ASSERT_TRUE(out.Open(dir.Path(name), MetaStream::eMode_Write));
        PerformSerialize(&animation, animation.GetClassDescription(), out);
        ASSERT_TRUE(out.Close());
    };
    // No object is passed in; the loader makes one and leaves it in the request. The callers wrap
    // it in a unique_ptr and so own it.
    auto load = [&](MetaClassDescription* type, const char* name) {
        MetaLoadRequest request;
        request.mName = dir.Path(name);
        MetaOp_LoadDefault(nullptr, type, nullptr, &request);
        return static_cast<Animation*>(request.mpObject);
    };

    std::unique_ptr<Procedural_LookAt> look(Procedural_LookAt::Create());
    look->mName = "look.anm";
    look->mLength = 2.5f;
    look->mTargetAgent = "Target";
    look->SetHostNode(String("head"));
    save(*look, "look.look");
    std::unique_ptr<Procedural_LookAt> lookBack(
        static_cast<Procedural_LookAt*>(load(GetMetaClassDescription<Procedural_LookAt>(), "look.look")));
    ASSERT_NE(lookBack, nullptr);
    EXPECT_EQ(lookBack->mLength, 2.5f);
    EXPECT_TRUE(lookBack->mTargetAgent.empty());
    EXPECT_TRUE(lookBack->mHostNode.empty());
    // Exactly one value, owned by the loaded look: reading must neither add a second beside the
    // one a look has nor leave the owner pointing elsewhere.
    ASSERT_EQ(lookBack->mValues.mSize, 1);
    auto* value = dynamic_cast<Procedural_LookAt_Value*>(lookBack->mValues[0].Get());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->mpOwner, lookBack.get());
    EXPECT_STREQ(value->mName.c_str(), ""); // the value is its class name alone

    std::unique_ptr<ProceduralEyes> eyes(ProceduralEyes::Create());
    eyes->mpLeftEye->mName = "eye_L";
    eyes->mpHead->mCurrentContribution = 0.1f;
    eyes->mLength = 4.0f;
    save(*eyes, "eyes.eyes");
    std::unique_ptr<ProceduralEyes> eyesBack(
        static_cast<ProceduralEyes*>(load(GetMetaClassDescription<ProceduralEyes>(), "eyes.eyes")));
    ASSERT_NE(eyesBack, nullptr);
    // The saved length of 4 is gone and the length of a fresh object stands. The same goes for the
    // bone name and the head's contribution, which answers 1 again as it does before binding.
    EXPECT_EQ(eyesBack->mLength, 1.0f);
    ASSERT_EQ(eyesBack->mValues.mSize, 3);
    EXPECT_TRUE(eyesBack->mpLeftEye->mName.empty());
    EXPECT_EQ(eyesBack->mpHead->GetContribution(0.5f), 1.0f);
    EXPECT_EQ(eyesBack->mpLeftEye->mpOwner, eyesBack.get());
}

} // namespace
