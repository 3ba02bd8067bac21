// Computed tracks played by a chore: an embedded look-at turning a head bone
// toward another agent under its block's envelope and letting go after it,
// and eyes following the view camera only while their block plays.
#include <algorithm>
#include <cmath>

#include "ChorePlayFixture.h"
#include "anim/ProceduralEyes.h"
#include "anim/Procedural_LookAt.h"
#include "scene/Camera.h"

namespace {

class ChoreLookTest : public ChorePlayFixture {
protected:
    // Frames of an eighth of a second until the chore's time reaches `time`.
    static void RunTo(PC& controller, float time) {
        while (controller.GetTime() < time - 1e-4f) Frame(0.125f);
    }
    // Degrees between `node`'s world +z and the direction from `pivot` to `target`.
    static float DegreesOff(Node& node, Node& pivot, const Vector3& target) {
        Vector3 forward = node.GetWorldTransform().mRot * Vector3(0, 0, 1);
        Vector3 toward = target - pivot.GetWorldTransform().mTrans;
        forward.Normalize();
        toward.Normalize();
        return std::acos(std::clamp(Dot(forward, toward), -1.0f, 1.0f)) / kLookDegrees;
    }
    // Degrees the local rotation of `node` turns +z about y (left/right).
    static float LocalYaw(Node& node) {
        const Vector3 forward = node.mLocal.mRot * Vector3(0, 0, 1);
        return std::atan2(forward.x, forward.z) / kLookDegrees;
    }
};

TEST_F(ChoreLookTest, AnEmbeddedLookAtTurnsTheHeadTowardItsTargetUnderItsEnvelopeOnly) {
    Agent* boy = MakeAgent("Boy", false);
    // The look turns the head about its parent, the hips at (0, 1, 0): the
    // target lies 27 degrees to the side and 32 up, within the look-at's 30 and 35.
    const Vector3 target(0.5f, 1.7f, 1.0f);
    boy->GetNode()->SetLocalPosition(target);
    Chore& chore = NewChore("look.chore", 3.0f);
    ChoreAgent& hero = AgentOf(chore, "Hero", {});
    ChoreResource* look = hero.AddLookAtResource(1.0f, 1.0f, String("Boy"), String(), Vector3(), 0.25f, 0.25f);
    ASSERT_NE(look, nullptr);
    look->mResourceProperties.SetKeyValue(String(Procedural_LookAt::kHostNode), String("head"), true);

    Ptr<PC> controller = Play(chore);
    Node* head = Joint(mHero, "head");
    Node* hips = Joint(mHero, "hips");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(hips, nullptr);
    const float ahead = DegreesOff(*head, *hips, target);
    EXPECT_GT(ahead, 30.0f);
    RunTo(*controller, 0.75f);
    EXPECT_NEAR(DegreesOff(*head, *hips, target), ahead, 0.1f) << "before the block";
    RunTo(*controller, 1.5f);
    EXPECT_LT(DegreesOff(*head, *hips, target), 0.5f) << "in the block's middle, under the whole envelope";
    RunTo(*controller, 1.875f);
    const float fading = DegreesOff(*head, *hips, target);
    EXPECT_GT(fading, 1.0f) << "half way through the fade-out";
    EXPECT_LT(fading, ahead - 1.0f);
    RunTo(*controller, 2.25f);
    EXPECT_NEAR(DegreesOff(*head, *hips, target), ahead, 0.1f) << "after the block";
}

TEST_F(ChoreLookTest, AnEyesTrackFollowsTheViewCameraWhileItsBlockPlays) {
    // The yard's view camera far to Hero's side.
    Agent* viewer = MakeAgent("Viewer", false);
    viewer->GetNode()->SetLocalPosition(Vector3(1000, 1.8f, 0));
    auto* camera = new Camera;
    camera->SetAgent(Ptr<Agent>(viewer));
    viewer->GetNode()->AddObjData(camera, String());
    mScene.PushCamera(camera);

    mChores.emplace_back(mCache->Create(String("hero.eyes"), ProceduralEyes::Create(),
                                        GetMetaClassDescription<ProceduralEyes>()));
    Chore& chore = NewChore("eyes.chore", 3.0f);
    ASSERT_GE(Track(chore, "hero.eyes").AddBlock(0.5f, 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0, 1.0f), 0);
    AgentOf(chore, "Hero", {0});

    Ptr<PC> controller = Play(chore);
    Node* eye = Joint(mHero, "eye_R");
    Node* head = Joint(mHero, "head");
    ASSERT_NE(eye, nullptr);
    ASSERT_NE(head, nullptr);
    RunTo(*controller, 0.25f);
    EXPECT_NEAR(LocalYaw(*eye), 0.0f, 0.01f) << "before the block";
    RunTo(*controller, 1.0f);
    // The eyes turn to their 40 degree limit; the head a tenth of the way each frame.
    EXPECT_NEAR(LocalYaw(*eye), 40.0f, 0.5f);
    EXPECT_GT(LocalYaw(*head), 1.0f);
    EXPECT_LT(LocalYaw(*head), 40.0f);
    // Past the block the eyes follow no more: the camera moves, they stay.
    RunTo(*controller, 2.0f);
    const float eyeAfter = LocalYaw(*eye), headAfter = LocalYaw(*head);
    viewer->GetNode()->SetLocalPosition(Vector3(-1000, 1.8f, 0));
    RunTo(*controller, 2.5f);
    EXPECT_EQ(LocalYaw(*eye), eyeAfter);
    EXPECT_EQ(LocalYaw(*head), headAfter);
    mScene.PopCamera(camera);
}

} // namespace
