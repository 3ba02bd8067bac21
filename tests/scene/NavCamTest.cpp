// Navigation cameras on a headless scene: binding to the camera agent, the
// keys, the per-frame update and solve of each mode read back from the output
// values, and camera animations (the search, the field of view, the locks).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "NavCamFixture.h"
#include "anim/IntrinsicCreators.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "movement/Mover.h"
#include "support/ModuleFilesFolder.h"

namespace {

using NavCamTest = NavCamFixture;

TEST_F(NavCamTest, BothModulesGiveABoundNavCamWithItsControllerMoverAndManager) {
    // The list of cameras is shared by the whole program, so the counts are taken relative to what
    // was there before.
    const int before = NavCam::GetCount();
    OpenNavScene();

    NavCam* cam = Nav("cam");
    ASSERT_NE(cam, nullptr);
    ASSERT_NE(Nav("cam2"), nullptr);
    EXPECT_EQ(NavCam::GetCount(), before + 2);
    // The navigation module alone, or the camera module alone, gives nothing.
    for (const char* name : {"navonly", "camonly", "plain"}) {
        EXPECT_EQ(Nav(name), nullptr) << name;
        EXPECT_EQ(AnimationManager::Of(FindAgent(String(name)).Get(), false), nullptr) << name;
    }
    for (const char* name : {"navonly", "camonly", "plain"})
        EXPECT_EQ(Mover::Of(FindAgent(String(name)).Get(), false), nullptr) << name;
    Mover* mover = Mover::Of(FindAgent(String("cam")).Get(), false);
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->mpAgent.Get(), FindAgent(String("cam")).Get());
    // The camera's mover follows its controller and takes its two placement values.
    for (const char* name : {"cam", "cam2"}) {
        Mover* own = Mover::Of(FindAgent(String(name)).Get(), false);
        ASSERT_NE(own, nullptr) << name;
        ASSERT_EQ(own->mControllers.size(), 1u) << name;
        EXPECT_EQ(own->mControllers.begin()->Get(), Nav(name)->GetController().Get()) << name;
        // One absolute value for position and one for rotation, with nothing in the relative
        // mixers: the camera's pose replaces the node's and is not added to it.
        EXPECT_EQ(own->mAbsolutePosMixer.GetEntryCount(), 1) << name;
        EXPECT_EQ(own->mAbsoluteRotMixer.GetEntryCount(), 1) << name;
        EXPECT_EQ(own->mRelativePosMixer.GetEntryCount() + own->mRelativeRotMixer.GetEntryCount(), 0) << name;
    }

    Ptr<PlaybackController> controller = cam->GetController();
    ASSERT_TRUE(controller);
    EXPECT_STREQ(controller->mName.c_str(), "cam - Internal NavCam conroller");
    EXPECT_EQ(controller->mPriority, -1000);
    // The length holds while no animation is bound; binding one gives the controller the
    // animation's own length.
    EXPECT_EQ(controller->mLength, 1.0f);
    EXPECT_TRUE(controller->HasFlags(PlaybackController::eLooping));
    EXPECT_FALSE(controller->IsPlaying());
    AnimationManager* manager = AnimationManager::Of(FindAgent(String("cam")).Get(), false);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->mpControllers.count(controller), 1u);
    EXPECT_EQ(manager->mBindings.mCount, 1);  // "Field of View" drives the agent's key

    // The module's values are taken, not the constructed ones.
    EXPECT_EQ(cam->mHorizontalTriggerPercentage, 0.4f);
    EXPECT_EQ(cam->mVerticalTriggerPercentage, 0.4f);
    EXPECT_EQ(cam->mMode.mVal, NavCam::eLookAt);
    EXPECT_STREQ(cam->GetTargetNodeName().c_str(), "LookHere");
    EXPECT_EQ(cam->mTargetOffset, Vector3(0, 0, 0.5f));
    EXPECT_EQ(cam->GetDynamicConversationDistance(), 2.0f);
    // Without an animation there is no field of view to impose, so the value is marked as not
    // applied and the camera keeps its own.
    EXPECT_TRUE(cam->GetFovValue()->mFlags & eValueFlag_NotApplied);

    // A copy through the description stays out of the list and owns no controller.
    MetaClassDescription* description = GetMetaClassDescription<NavCam>();
    void* memory = EngineAlloc(sizeof(NavCam));
    // The copy is built in place in raw memory, so it is a second live object and has to be ended
    // through the description as well.
    description->CopyConstruct(memory, cam);
    auto* copy = static_cast<NavCam*>(memory);
    EXPECT_EQ(NavCam::GetCount(), before + 2);
    EXPECT_FALSE(copy->GetController());
    // The copy has value objects of its own with equal contents, so writing to one camera's output
    // does not move the other.
    EXPECT_NE(copy->GetPositionValue(), cam->GetPositionValue());
    EXPECT_EQ(copy->GetPositionValue()->mCurrentValue, cam->GetPositionValue()->mCurrentValue);
    description->Delete(copy);
    // Ending the copy must not disturb the original: it was not in the list, and the controller
    // and the three values of "cam" are still there.
    EXPECT_EQ(NavCam::GetCount(), before + 2);
    EXPECT_EQ(cam->GetController(), controller);
    EXPECT_EQ(cam->mValues.mSize, 3);

    // Destroying the agent's node data stops the manager following the controller.
    FindAgent(String("cam"))->GetScene()->Close();
    // Both cameras belonged to the closed scene, so the count returns to where it began.
    EXPECT_EQ(NavCam::GetCount(), before);
}

TEST_F(NavCamTest, TheMoversPlaceTheCameraNodeAtItsSolvedPose) {
    OpenNavScene();
    NavCam& cam = *Nav("cam");
    Key("cam", NavCamKeys::kTargetAgent, String("target"));
    NavCam::UpdateAll();  // the first solve snaps
    ASSERT_TRUE(cam.GetController()->IsPlaying());
    Node& node = *FindAgent(String("cam"))->GetNode();
    // The solve only fills the output values. The node takes the pose when the movers run, so this
    // step has to follow NavCam::UpdateAll.
    Mover::UpdateAll(0.02f);
    ExpectNear(node.mLocal.mTrans, cam.GetPositionValue()->mCurrentValue);
    ExpectNear(Forward(node.mLocal.mRot), Forward(cam.GetRotationValue()->mCurrentValue));
    // The aim point is the target at (3, 0, 10) plus the module's target offset (0, 0, 0.5).
    ExpectNear(Forward(node.GetWorldTransform().mRot), (Vector3(3, 0, 10.5f) - node.mLocal.mTrans).Normalize());
}

TEST_F(NavCamTest, TheModuleFileReadsBackWithItsNineteenKeys) {
    ModuleFilesFolder folder;
    NavCam::WriteModuleProperties();
    PropertySet read;
    ASSERT_TRUE(folder.Read("module_nav_cam.prop", read));

    PropertySet made;
    // The file is compared with keys made in memory, so a key lost or added on the way through the
    // file shows up by name and not only in the count.
    NavCam::AddModuleKeys(made);
    Set<String> names, madeNames;
    read.GetKeyNames(names, false);
    made.GetKeyNames(madeNames, false);
    EXPECT_EQ(names.size(), 19u);
    EXPECT_EQ(names, madeNames);
    // Starts at another mode than the one expected, so the check below needs a real read.
    NavCam::EnumMode mode{{}, NavCam::eNone};
    EXPECT_TRUE(read.GetKeyValue(String(NavCamKeys::kMode), mode, false));
    EXPECT_EQ(mode.mVal, NavCam::eLookAt);
    Polar low;
    EXPECT_TRUE(read.GetKeyValue(String(NavCamKeys::kOrbitMin), low, false));
    EXPECT_EQ(low.mR, 0.0001f);
    EXPECT_EQ(low.mTheta, -99999.0f);
    String reference;
    EXPECT_TRUE(read.GetKeyValue(String(NavCamKeys::kConversationAgent), reference, false));
    // The default names an agent that OpenNavScene also creates, which is why the conversation
    // case needs no key for it.
    EXPECT_STREQ(reference.c_str(), "cam_nav");
    float margin = 0.0f;
    EXPECT_TRUE(read.GetKeyValue(String(NavCamKeys::kTriggerVertical), margin, false));
    EXPECT_EQ(margin, 0.4f);
}

TEST_F(NavCamTest, OrbitOffsetsWaitForBothBoundsAndResetOnActivateClearsAPendingReset) {
    Scene& scene = NewScene("orbit.scene");
    Scene::AgentInfo* info = WithModules(scene, "cam", Vector3(), {mModule, mNav});
    // Before the bounds are bound: it waits.
    info->mAgentSceneProps.SetKeyValue<Polar>(String(NavCamKeys::kOrbitOffset), Polar(0, 0.5f, 0), true);
    scene.Open();
    scene.SetCamera(CameraOfAgent("cam"));
    NavCam* cam = Nav("cam");
    ASSERT_NE(cam, nullptr);
    // Both bounds have arrived by now, but the waiting offset has not been applied: the radius
    // still reads 1 and the offset sits in the pending value until the next update.
    EXPECT_EQ(cam->GetOrbitFlags(), uint32_t(NavCam::eOrbitMinSet | NavCam::eOrbitMaxSet));
    EXPECT_EQ(cam->mOrbitPos.mR, 1.0f);
    EXPECT_EQ(cam->GetPendingOrbitOffset().mTheta, 0.5f);

    NavCam::UpdateAll();
    // The pending offset is clamped as it is applied: its radius of 0 rises to the lower bound
    // 0.0001, while the angle 0.5 lies within the bounds and is kept.
    EXPECT_EQ(cam->mOrbitPos.mR, 0.0001f);
    EXPECT_EQ(cam->mOrbitPos.mTheta, 0.5f);
    EXPECT_TRUE(cam->GetOrbitFlags() & NavCam::eOrbitPendingApplied);

    // New bounds do not clamp the offset in force; a new offset is clamped at once.
    Key("cam", NavCamKeys::kOrbitMax, Polar(5, 0.25f, 1));
    // The angle in force, 0.5, is now above the new limit of 0.25 and stays.
    EXPECT_EQ(cam->mOrbitPos.mTheta, 0.5f);
    Key("cam", NavCamKeys::kOrbitOffset, Polar(9, 0.125f, -3));
    // Of the offset (9, 0.125, -3) only the radius is out of range and is cut to 5; the two angles
    // pass unchanged.
    EXPECT_EQ(cam->mOrbitPos.mR, 5.0f);
    EXPECT_EQ(cam->mOrbitPos.mTheta, 0.125f);
    EXPECT_EQ(cam->mOrbitPos.mPhi, -3.0f);

    // Reset on activate: false clears a pending reset, true asks for one.
    cam->Settle(false);
    Key("cam", NavCamKeys::kResetOnActivate, true);
    // The reset is asked for as soon as the key is delivered; no update of the cameras is needed.
    EXPECT_TRUE(cam->IsResetPending());
    Key("cam", NavCamKeys::kResetOnActivate, false);
    EXPECT_FALSE(cam->IsResetPending());
    EXPECT_FALSE(cam->IsResetOnActivate());

    // The interesting agents are kept, and read back from the properties.
    DCArray<String> agents;
    agents.Push(String("target"));
    Key("cam", NavCamKeys::kInterestingAgents, agents);
    ASSERT_EQ(cam->GetInterestingAgents().GetSize(), 1);
    EXPECT_STREQ(cam->GetInterestingAgents()[0].c_str(), "target");
}

// Each case runs on a fresh scene, "cam" the view camera at (1, 0, 0) facing
// +z, "target" at (3, 0, 10); a sentinel in an output shows a solve that ended early.
TEST_F(NavCamTest, UpdateAndSolve) {
    const Vector3 sentinel(-77, -77, -77);
    const Vector3 targetAt(3, 0, 10);
    // The body of a case gets the fixture and the "cam" of a newly opened scene, so keys changed
    // in one case do not carry over into the next.
    struct Case {
        const char* what;
        std::function<void(NavCamTest&, NavCam&)> run;
    };
    const Case cases[] = {
        {"an inactive camera stops its controller, then snaps when active",
         [&](NavCamTest&, NavCam& cam) {
             Key("cam", NavCamKeys::kHomePosition, Vector3(3, 0, 0));
             NavCam::UpdateAll();  // first solve: a reset, it snaps
             EXPECT_EQ(cam.GetPositionValue()->mCurrentValue, Vector3(3, 0, 0));
             EXPECT_TRUE(cam.GetController()->IsPlaying());
             NavCam::UpdateAll();  // eases a tenth of the way (the node has not moved)
             // Easing starts from the node and not from the last output. The node is still at x =
             // 1, so the result is 1 + (3 - 1) * 0.1 = 1.2.
             ExpectNear(cam.GetPositionValue()->mCurrentValue, Vector3(1.2f, 0, 0));
             Scene* scene = FindAgent(String("cam"))->GetScene().Get();
             // Viewing through "cam2" makes "cam" inactive. Its next update stops the controller
             // and arms a reset, to be used when it becomes active again.
             scene->SetCamera(CameraOfAgent("cam2"));
             NavCam::UpdateAll();
             EXPECT_FALSE(cam.GetController()->IsPlaying());
             EXPECT_TRUE(cam.IsResetPending());
             scene->SetCamera(CameraOfAgent("cam"));
             NavCam::UpdateAll();
             // An exact match shows a snap; easing from x = 1 would again have given 1.2.
             EXPECT_EQ(cam.GetPositionValue()->mCurrentValue, Vector3(3, 0, 0));
             EXPECT_TRUE(cam.IsSettled());
             EXPECT_FALSE(cam.IsResetPending());
         }},
        {"\"Always Active\" solves while another camera is viewed, its dead zone the view camera's",
         [&](NavCamTest&, NavCam& cam) {
             Key("cam", NavCamKeys::kTargetAgent, String("target"));
             // With no offset the aim point is the target's own position, the same point that is
             // projected to the screen below.
             Key("cam", NavCamKeys::kTargetOffset, Vector3());
             FindAgent(String("cam"))->GetScene()->SetCamera(CameraOfAgent("cam2"));
             NavCam::UpdateAll();
             EXPECT_FALSE(cam.GetController()->IsPlaying());
             Key("cam", NavCamKeys::kAlwaysActive, true);
             NavCam::UpdateAll();  // the pending reset: it snaps
             EXPECT_TRUE(cam.GetController()->IsPlaying());
             EXPECT_TRUE(cam.IsSettled());
             // "cam2" (at (3, 0, -1)) sees the target centred; "cam" would see it
             // past its margin. The view camera decides: nothing moves.
             EXPECT_LT(CameraOfAgent("cam")->WorldToScreen(targetAt).x, 0.4f);
             // A solve would overwrite this value, so finding it unchanged after the update shows
             // that the camera did not move.
             cam.GetPositionValue()->SetValue(sentinel);
             NavCam::UpdateAll();
             EXPECT_EQ(cam.GetPositionValue()->mCurrentValue, sentinel);
         }},
        {"an aim point exactly on the dead-zone edge does not trigger; just outside it does",
         [&](NavCamTest&, NavCam& cam) {
             Key("cam", NavCamKeys::kTargetAgent, String("target"));
             Key("cam", NavCamKeys::kTargetOffset, Vector3());
             // With no vertical margin, the horizontal one alone decides in this case.
             Key("cam", NavCamKeys::kTriggerVertical, 0.0f);
             NavCam::UpdateAll();
             ASSERT_TRUE(cam.IsSettled());
             const float edge = CameraOfAgent("cam")->WorldToScreen(targetAt).x;
             // The margin is set to the very x at which the target appears. The comparison is
             // strict, so a point on the edge still counts as inside the dead zone.
             Key("cam", NavCamKeys::kTriggerHorizontal, edge);
             cam.GetPositionValue()->SetValue(sentinel);
             NavCam::UpdateAll();
             EXPECT_EQ(cam.GetPositionValue()->mCurrentValue, sentinel);
             // The next float above the edge is the smallest change that leaves the point outside,
             // which pins the comparison down to a single step.
             Key("cam", NavCamKeys::kTriggerHorizontal, std::nextafter(edge, 1.0f));
             NavCam::UpdateAll();
             // No home is set, so a solve leaves the camera at its node, (1, 0, 0). The sentinel
             // being gone is the proof that it ran.
             EXPECT_EQ(cam.GetPositionValue()->mCurrentValue, Vector3(1, 0, 0));
         }},
        {"eLookAt with home (0, 0, 0.005) stays and turns toward the aim point",
         [&](NavCamTest&, NavCam& cam) {
             Key("cam", NavCamKeys::kTargetAgent, String("target"));
             // A home this close to zero counts as none, so the camera keeps its place. At 0.02,
             // further down, the home is taken.
             Key("cam", NavCamKeys::kHomePosition, Vector3(0, 0, 0.005f));
             NavCam::UpdateAll();
             EXPECT_EQ(cam.GetPositionValue()->mCurrentValue, Vector3(1, 0, 0));
             const Vector3 aim = targetAt + Vector3(0, 0, 0.5f);
             ExpectNear(Forward(cam.GetRotationValue()->mCurrentValue), (aim - Vector3(1, 0, 0)).Normalize());
             // Above the threshold the home is a place to go.
             Key("cam", NavCamKeys::kHomePosition, Vector3(0, 0, 0.02f));
             // Settle(true) solves within the call, so the new pose can be read without another
             // update.
             cam.Settle(true);
             EXPECT_EQ(cam.GetPositionValue()->mCurrentValue, Vector3(0, 0, 0.02f));
         }},
        {"eOrbit absolute and relative to the target's turned node",
         [&](NavCamTest&, NavCam& cam) {
             Quaternion turn;
             // A quarter turn about y takes the target's +z to the world's +x, so the two kinds of
             // orbit end in clearly different places.
             turn.SetAxisAngle(Vector3(0, 1, 0), 1.5707964f);
             NodeOf("target")->SetLocalRotation(turn);
             const Transform frame = NodeOf("target")->GetWorldTransform();
             // The target offset turns with the target's node: (3, 0, 10) plus 0.5 along +x gives
             // (3.5, 0, 10).
             const Vector3 aim = frame.ToWorld(Vector3(0, 0, 0.5f));
             Mode("cam", NavCam::eOrbit);
             Key("cam", NavCamKeys::kTargetAgent, String("target"));
             Key("cam", NavCamKeys::kOrbitOffset, Polar(3, 0, 0));
             NavCam::UpdateAll();
             // The absolute orbit ignores the target's turn and leaves out the target offset: 3
             // along the world's z, at (3, 0, 13).
             const Vector3 absolute = targetAt + Vector3(0, 0, 3);
             ExpectNear(cam.GetPositionValue()->mCurrentValue, absolute);
             ExpectNear(Forward(cam.GetRotationValue()->mCurrentValue), (aim - absolute).Normalize());
             Key("cam", NavCamKeys::kOrbitRelative, true);
             cam.Settle(true);
             // The relative orbit is measured in the turned frame and starts at the aim point: 0.5
             // of offset plus 3 of radius makes 3.5, which is (6.5, 0, 10) in the world.
             const Vector3 relative = frame.ToWorld(Vector3(0, 0, 3.5f));
             ExpectNear(cam.GetPositionValue()->mCurrentValue, relative);
             ExpectNear(Forward(cam.GetRotationValue()->mCurrentValue), (aim - relative).Normalize());
         }},
        {"the conversation camera stands halfway, at distance 2 of 4",
         [&](NavCamTest&, NavCam& cam) {
             Mode("cam", NavCam::eDynamicConversationCamera);
             Key("cam", NavCamKeys::kTargetAgent, String("target"));
             Key("cam", NavCamKeys::kTargetOffset, Vector3());
             NavCam::UpdateAll();
             // "target" is at z = 10 and "cam_nav" at z = 14. The conversation distance of 2 along
             // that line gives z = 12, from where the camera looks back along -z at the target.
             ExpectNear(cam.GetPositionValue()->mCurrentValue, Vector3(3, 0, 12));
             ExpectNear(Forward(cam.GetRotationValue()->mCurrentValue), Vector3(0, 0, -1));
         }},
        {"eAnimation_Time 12 on an animation of length 10 becomes 10",
         [&](NavCamTest& test, NavCam& cam) {
             test.CameraAnimation("slide.anm", 10.0f, 40.0f);
             Animation("cam", "slide.anm");
             Mode("cam", NavCam::eAnimation_Time);
             Key("cam", NavCamKeys::kAnimationTime, 12.0f);
             NavCam::UpdateAll();
             // The time is held to the end of the animation and is not wrapped round to 2.
             EXPECT_EQ(cam.mAnimationTime, 10.0f);
         }},
        {"dampen 5 at an average frame of 0.02 s gives k = 0.1",
         [&](NavCamTest&, NavCam& cam) {
             // Without this the first solve would be a reset and snap; the case needs it to ease.
             Key("cam", NavCamKeys::kResetOnActivate, false);
             Key("cam", NavCamKeys::kTargetAgent, String("target"));
             Key("cam", NavCamKeys::kHomePosition, Vector3(3, 0, 0));
             NavCam::UpdateAll();
             const Vector3 eased(1.2f, 0, 0);
             ExpectNear(cam.GetPositionValue()->mCurrentValue, eased);
             Quaternion tenth;
             // The goal rotation is taken from the eased position, not from where the node stands.
             // The blend goes a tenth of the way to it from the node's identity rotation.
             Quaternion().Slerp(Facing(eased, targetAt + Vector3(0, 0, 0.5f)), 0.1f, tenth);
             ExpectNear(Forward(cam.GetRotationValue()->mCurrentValue), Forward(tenth));
             // A step that leaves most of the way to go must not count as arrival.
             EXPECT_FALSE(cam.IsSettled());
         }},
        {"an opposite-sign rotation counts as settled",
         [&](NavCamTest&, NavCam& cam) {
             Key("cam", NavCamKeys::kResetOnActivate, false);
             Key("cam", NavCamKeys::kTargetAgent, String("target"));
             NavCam::UpdateAll();  // the target looked up
             // q and -q are the same rotation, but their dot product is near -1. The settled test
             // has to accept that sign, or the camera would never come to rest.
             NodeOf("cam")->SetLocalRotation(-Facing(Vector3(1, 0, 0), targetAt + Vector3(0, 0, 0.5f)));
             cam.Settle(true);  // triggered, and eased: reset on activate is off
             EXPECT_TRUE(cam.IsSettled());
         }},
        {"the same rotation settles though rounding puts the dot product past 1",
         [&](NavCamTest&, NavCam& cam) {
             // An aim point whose facing rotation, eased onto itself, rounds past 1.
             const float k = gAverageFrameTime * 5.0f;
             // The loop tries aim points from x = 3.00 to 3.99 until one gives a dot product above
             // 1. Exact unit quaternions cannot exceed 1, so this comes from float rounding alone.
             Vector3 aim;
             Quaternion facing;
             bool found = false;
             for (int i = 0; i < 100 && !found; ++i) {
                 aim = Vector3(3.0f + 0.01f * float(i), 0, 10.5f);
                 facing = Facing(Vector3(1, 0, 0), aim);
                 Quaternion eased;
                 facing.Slerp(facing, k, eased);
                 found = eased.Dot(facing) > 1.0f;
             }
             // If no aim point shows the rounding, the case would prove nothing, so it fails here.
             ASSERT_TRUE(found);
             // The target offset is taken off again, so that the camera's aim point lands on the
             // one found.
             NodeOf("target")->SetLocalPosition(aim - Vector3(0, 0, 0.5f));
             Key("cam", NavCamKeys::kResetOnActivate, false);
             Key("cam", NavCamKeys::kTargetAgent, String("target"));
             NavCam::UpdateAll();
             NodeOf("cam")->SetLocalRotation(facing);
             cam.Settle(true);
             EXPECT_TRUE(cam.IsSettled());
         }},
        {"an unknown target aims at the origin with one diagnostic",
         [&](NavCamTest&, NavCam& cam) {
             Key("cam", NavCamKeys::kTargetAgent, String("nobody"));
             NavCam::UpdateAll();
             // From (1, 0, 0) the origin lies along -x.
             ExpectNear(Forward(cam.GetRotationValue()->mCurrentValue), Vector3(-1, 0, 0));
             NavCam::UpdateAll();
             EXPECT_EQ(cam.GetTarget(), nullptr);
             // Two updates have run with the same unknown name, and the second one adds no report.
             EXPECT_EQ(ReportsNaming("\"nobody\""), 1);
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reports pile up across cases, and the last case counts them, so each one starts with
        // none.
        Reports().clear();
        const std::string name = "solve" + std::to_string(index++) + ".scene";
        Scene& scene = OpenNavScene(name.c_str());
        NavCam* cam = Nav("cam");
        ASSERT_NE(cam, nullptr);
        // A fatal assertion inside a case ends only its lambda, so the scene is still closed
        // below.
        c.run(*this, *cam);
        // Agents are looked up by name without naming a scene, so the old "cam" has to be gone
        // before the next scene brings another.
        scene.Close();
    }
}

TEST_F(NavCamTest, CameraAnimations) {
    HandleObjectInfo* slide = CameraAnimation("slide.anm", 10.0f, 35.0f);
    HandleObjectInfo* other = CameraAnimation("other.anm", 4.0f, 50.0f);
    // The locks are compared with their counts before any camera binds, since the cache's handles
    // may hold some already.
    const int slideLocks = slide->mLockCount;
    const int otherLocks = other->mLockCount;
    OpenNavScene();
    NavCam* cam = Nav("cam");
    ASSERT_NE(cam, nullptr);
    Key("cam", NavCamKeys::kTargetOffset, Vector3());

    // The best time frames the target: the camera at its x, within 0.0001 s.
    Animation("cam", "slide.anm");
    EXPECT_EQ(slide->mLockCount, slideLocks + 1);
    EXPECT_FALSE(static_cast<::Animation*>(slide->mpObject)->Clear());  // its values are in use
    EXPECT_EQ(cam->GetController()->mLength, 10.0f);
    // Binding an animation unsettles the camera, so that the next update solves with it.
    EXPECT_FALSE(cam->IsSettled());
    Mode("cam", NavCam::eAnimation_Track);
    Key("cam", NavCamKeys::kTargetAgent, String("target"));
    NodeOf("target")->SetLocalPosition(Vector3(1.2345f, 0, 10));
    NavCam::UpdateAll();
    // The camera is at x = time - 5, so a target at x = 1.2345 is centred at time 6.2345. A time
    // this fine shows that the search refines its result beyond the samples.
    EXPECT_NEAR(cam->mAnimationTime, 6.2345f, 0.0001f);
    ExpectNear(cam->GetPositionValue()->mCurrentValue, Vector3(1.2345f, 0, 0), 0.001f);

    // Behind every pose: the sample nearest the line of sight, unrefined.
    NodeOf("target")->SetLocalPosition(Vector3(1.2345f, 0, -10));
    // The exact time would again be 6.2345, but with the target behind the camera the search stops
    // at the sample 6.2. For x = -4.96 the exact time is 0.04, and the nearest sample is the
    // start.
    EXPECT_NEAR(cam->FindBestAnimationTime(Vector3(1.2345f, 0, -10)), 6.2f, 0.0001f);
    NodeOf("target")->SetLocalPosition(Vector3(-4.96f, 0, -10));
    EXPECT_NEAR(cam->FindBestAnimationTime(Vector3(-4.96f, 0, -10)), 0.0f, 0.0001f);

    // The animation's field of view reaches the agent's key, and so the camera,
    // while the controller plays.
    Mode("cam", NavCam::eAnimation_Time);
    Key("cam", NavCamKeys::kAnimationTime, 5.0f);
    cam->Settle(true);
    EXPECT_TRUE(cam->GetController()->IsPlaying());
    EXPECT_EQ(cam->GetFovValue()->mCurrentValue, 35.0f);
    EXPECT_FALSE(cam->GetFovValue()->mFlags & eValueFlag_NotApplied);
    // The value travels in two steps: the animation manager writes the agent's "Field of View"
    // key, then the property update hands the key to the camera. Run the other way round, the
    // camera would lag behind the key.
    AnimationManager::UpdateAll(-2);
    PropertySet::UpdateAll();
    float key = 0.0f;
    EXPECT_TRUE(Runtime("cam").GetKeyValue(String("Field of View"), key, true));
    EXPECT_EQ(key, 35.0f);
    EXPECT_EQ(CameraOfAgent("cam")->mHFOV, 35.0f);

    // Another animation, then none: every lock as it was.
    Animation("cam", "other.anm");
    // The old animation is let go when the new one is bound, so one lock at a time is held by the
    // camera.
    EXPECT_EQ(slide->mLockCount, slideLocks);
    EXPECT_EQ(other->mLockCount, otherLocks + 1);
    EXPECT_EQ(cam->GetController()->mLength, 4.0f);
    // An empty value unbinds. The field of view is then no longer applied, as before the first
    // binding.
    Key("cam", NavCamKeys::kAnimation, AnimOrChore());
    EXPECT_EQ(slide->mLockCount, slideLocks);
    EXPECT_EQ(other->mLockCount, otherLocks);
    EXPECT_EQ(cam->GetNavCamAnimation(), nullptr);
    EXPECT_TRUE(cam->GetFovValue()->mFlags & eValueFlag_NotApplied);
}

TEST_F(NavCamTest, AChoreGivesTheCameraItsAgentsPartOfIt) {
    // Has to come before a chore is bound, because its instances need the mixers registered here.
    RegisterIntrinsicCreateAnimMixer(); // start-up's: the chore's mixers
    HandleObjectInfo* slide = CameraAnimation("slide.anm", 10.0f, 35.0f);
    // "pan.chore": the camera agent's one track plays slide.anm in chore time.
    auto* chore = new Chore;
    chore->mLength = 10.0f;
    auto* track = new ChoreResource;
    track->mResName = "slide.anm";
    track->mhObject = slide;
    track->mResLength = 10.0f;
    chore->AdoptResource(track);
    auto* agent = new ChoreAgent;
    agent->mAgentName = "CAM"; // found without regard to case
    // Points at the track by its index in the chore; the one adopted above is at 0.
    agent->mResources.Push(0);
    chore->AdoptAgent(agent);
    mResources.emplace_back(mCache->Create(String("pan.chore"), chore, GetMetaClassDescription<Chore>()));
    OpenNavScene();
    NavCam* cam = Nav("cam");
    ASSERT_NE(cam, nullptr);

    // Bound through the camera's key, or by a script's CameraSetNavChore.
    const std::pair<const char*, std::function<void()>> binders[] = {
        {"the key", [] { Animation("cam", "pan.chore"); }},
        {"CameraSetNavChore",
         [this] {
             // The script names the chore without its extension. The property update afterwards
             // delivers what the call wrote.
             EXPECT_EQ(Run("CameraSetNavChore('cam', 'pan')"), "");
             PropertySet::UpdateAll();
         }},
    };
    for (const auto& [how, bind] : binders) {
        SCOPED_TRACE(how);
        bind();
        // For a chore the camera holds the instance of its own agent's part, not the chore as a
        // whole.
        auto* instance = dynamic_cast<ChoreAgentInst*>(cam->GetNavCamAnimation());
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->GetChoreAgent(), agent);
        EXPECT_EQ(cam->GetController()->mLength, 10.0f);
        // While an instance is bound the chore refuses removals, since the instance depends on its
        // tracks.
        EXPECT_TRUE(chore->RefuseRemovalWhileInUse("RemoveResourceAt"));

        Mode("cam", NavCam::eAnimation_Time);
        Key("cam", NavCamKeys::kAnimationTime, 5.0f);
        cam->Settle(true);
        AnimationManager::UpdateAll(-2);
        PropertySet::UpdateAll();
        float key = 0.0f;
        EXPECT_TRUE(Runtime("cam").GetKeyValue(String("Field of View"), key, true));
        EXPECT_EQ(key, 35.0f);
        EXPECT_EQ(CameraOfAgent("cam")->mHFOV, 35.0f);

        // Unbound, the chore may be edited again.
        Key("cam", NavCamKeys::kAnimation, AnimOrChore());
        EXPECT_EQ(cam->GetNavCamAnimation(), nullptr);
        EXPECT_FALSE(chore->RefuseRemovalWhileInUse("RemoveResourceAt"));
        // Another field of view, so the next binding has to bring 35 again.
        Key("cam", "Field of View", 50.0f);
        // Leaves the animation mode, as no animation is bound until the next binder runs.
        Mode("cam", NavCam::eLookAt);
    }
}

TEST_F(NavCamTest, AnAnimationWithoutItsRootValuesIsReportedAndFallsBackToHome) {
    // The two false arguments leave out position and rotation, so the field of view is all that
    // this animation holds.
    CameraAnimation("fovonly.anm", 2.0f, 30.0f, false, false);
    OpenNavScene();
    NavCam* cam = Nav("cam");
    ASSERT_NE(cam, nullptr);
    Reports().clear();
    Animation("cam", "fovonly.anm");
    EXPECT_EQ(ReportsNaming("fovonly.anm"), 1);
    Key("cam", NavCamKeys::kTargetAgent, String("target"));
    // These modes take the position, the rotation or both from the animation, so the missing
    // values matter in each of them.
    for (NavCam::Mode mode : {NavCam::eAnimation_Track, NavCam::eAnimation_Pos_ProcedualLookAt,
                              NavCam::eAnimation_Time}) {
        SCOPED_TRACE(int(mode));
        Mode("cam", mode);
        cam->Settle(true);
        // No home is set either, so the fallback leaves the camera at its node.
        EXPECT_EQ(cam->GetPositionValue()->mCurrentValue, Vector3(1, 0, 0));
        const Vector3 forward = Forward(cam->GetRotationValue()->mCurrentValue);
        // A direction built from missing data could come out as NaN, which an ordinary comparison
        // might not make plain.
        EXPECT_TRUE(std::isfinite(forward.x) && std::isfinite(forward.z));
    }
    // A chore whose instances cannot be made for the camera binds nothing, with a report.
    auto* chore = new Chore;
    chore->mLength = 3.0f;
    mResources.emplace_back(mCache->Create(String("talk.chore"), chore, GetMetaClassDescription<Chore>()));
    Reports().clear();
    AnimOrChore talk;
    talk.SetName(String("talk.chore"));
    // Clears the settled state left by the loop above. The check after the failed binding shows
    // that it did not settle the camera.
    cam->Settle(false);
    Key("cam", NavCamKeys::kAnimation, talk);
    EXPECT_EQ(cam->GetNavCamAnimation(), nullptr);
    EXPECT_FALSE(cam->IsSettled());
    EXPECT_EQ(ReportsNaming("talk.chore"), 1);
}

}  // namespace
