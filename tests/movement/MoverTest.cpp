// Root motion: what the animations an agent plays hand its mover, and how the
// mover places and moves the agent's node from it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "MovementFixture.h"
#include "movement/Mover.h"

namespace {

// Feeds root motion values to agents and checks where their nodes end up. Each case opens an
// agent, gives an animation values with the root motion flag, plays it under a clock and then
// steps Mover::UpdateAll by hand, so the frame time and the expected position can be worked out
// exactly. The cases share one fixture, and closing the scenes after each lets the next open its
// own "hero". The second test drives a mover directly, because what matters there is that the
// stopped callbacks it leaves on controllers go away with it.
class MoverTest : public MovementFixture {
public:
    static void ExpectNear(const Vector3& got, const Vector3& want) {
        EXPECT_NEAR(got.x, want.x, 1e-4f);
        EXPECT_NEAR(got.y, want.y, 1e-4f);
        EXPECT_NEAR(got.z, want.z, 1e-4f);
    }
};

TEST_F(MoverTest, RootMotionPlacesAndMovesTheAgent) {
    Quaternion turned;
    // A quarter turn about y takes local +z to world +x, so the relative (0, 0, 1) must show up as
    // motion in x.
    turned.SetAxisAngle(Vector3(0, 1, 0), float(M_PI / 2));
    struct Case {
        const char* what;
        std::function<void(MoverTest&)> run;
    };
    const Case cases[] = {
        {"a relative (0, 0, 1) moves an agent turned 90 degrees along world +x, 1 unit a second",
         [&](MoverTest& t) {
             Agent& hero = t.OpenAgent("hero", {}, Vector3(), turned);
             Animation* walk = t.MakeAnimation("walk", 1.0f);
             RootValue(walk, "relativeNode", Vector3(0, 0, 1));
             Play(hero, t.Clock(1.0f), walk);
             // One unit a second for 0.5 s gives 0.5.
             Mover::UpdateAll(0.5f);
             ExpectNear(NodeOf(hero).mLocal.mTrans, Vector3(0.5f, 0, 0));
             // A relative value is a speed multiplied by the frame time, so a frame of 0 s must
             // leave the node where it is.
             Mover::UpdateAll(0.0f);
             ExpectNear(NodeOf(hero).mLocal.mTrans, Vector3(0.5f, 0, 0));
             ExpectNear(hero.GetWorldPosition(), Vector3(0.5f, 0, 0));
         }},
        {"an absolute position at contribution 0.5 halves the remaining distance every frame",
         [&](MoverTest& t) {
             Agent& hero = t.OpenAgent("hero");
             Animation* place = t.MakeAnimation("place", 1.0f);
             RootValue(place, "absoluteNode", Vector3(8, 0, 0));
             PlaybackController* clock = t.Clock(1.0f);
             // At 0.5 each frame covers half of what is left: of 8 units 4, then 2, then 1, hence
             // 4, 6, 7. The frame time of 0.02 plays no part in these numbers.
             clock->mContribution = 0.5f;
             Play(hero, clock, place);
             for (float x : {4.0f, 6.0f, 7.0f}) {
                 Mover::UpdateAll(0.02f);
                 ExpectNear(NodeOf(hero).mLocal.mTrans, Vector3(x, 0, 0));
             }
         }},
        {"\"AbsoluteNode\" is ignored",
         [&](MoverTest& t) {
             Agent& hero = t.OpenAgent("hero", {}, Vector3(1, 2, 3));
             Animation* place = t.MakeAnimation("place", 1.0f);
             // The value differs from the accepted "absoluteNode" only in its capital A, so the
             // match is by exact case.
             RootValue(place, "AbsoluteNode", Vector3(8, 0, 0));
             Play(hero, t.Clock(1.0f), place);
             Mover* mover = Mover::Of(&hero, false);
             // Playing the animation has already given the agent a mover, although the value goes
             // into none of the absolute positions.
             ASSERT_NE(mover, nullptr);
             EXPECT_EQ(mover->mAbsolutePosMixer.GetEntryCount(), 0);
             Mover::UpdateAll(0.02f);
             EXPECT_EQ(NodeOf(hero).mLocal.mTrans, Vector3(1, 2, 3));
         }},
        {"stopping the controller removes its values and the agent stays",
         [&](MoverTest& t) {
             Agent& hero = t.OpenAgent("hero");
             Animation* both = t.MakeAnimation("both", 1.0f);
             RootValue(both, "absoluteNode", Vector3(8, 0, 0));
             // Position and rotation share one name; the type of the value decides which mixer
             // takes it.
             RootValue(both, "absoluteNode", turned);
             RootValue(both, "relativeNode", Vector3(0, 0, 1));
             PlaybackController* clock = t.Clock(1.0f);
             Play(hero, clock, both);
             Mover::UpdateAll(0.02f);
             // The relative value alone would add 0.02 in this frame, far above the tolerance of
             // 1e-4, so this also shows that an absolute position at full contribution leaves no
             // relative step on top.
             ExpectNear(NodeOf(hero).mLocal.mTrans, Vector3(8, 0, 0));
             clock->FireStopped();
             Mover* mover = Mover::Of(&hero, false);
             // Counts cannot be negative, so a sum of 0 means that all three mixers are empty.
             EXPECT_EQ(mover->mAbsolutePosMixer.GetEntryCount() + mover->mAbsoluteRotMixer.GetEntryCount() +
                           mover->mRelativePosMixer.GetEntryCount(),
                       0);
             EXPECT_TRUE(mover->mControllers.empty());
             EXPECT_EQ(clock->GetStoppedCallbacks().GetCount(), 0);
             // A relative value left behind would carry the agent another 0.5 units in this frame.
             Mover::UpdateAll(0.5f);
             ExpectNear(NodeOf(hero).mLocal.mTrans, Vector3(8, 0, 0));
             EXPECT_TRUE(Quaternion::IsSameRotation(NodeOf(hero).mLocal.mRot, turned));
         }},
        {"AgentEnableMover(false) freezes all root motion until enabled again",
         [&](MoverTest& t) {
             Agent& hero = t.OpenAgent("hero");
             Animation* walk = t.MakeAnimation("walk", 1.0f);
             RootValue(walk, "relativeNode", Vector3(0, 0, 1));
             Play(hero, t.Clock(1.0f), walk);
             EXPECT_EQ(t.Run("AgentEnableMover('hero', false)"), "");
             Mover::UpdateAll(0.5f);
             // Compared exactly: a disabled mover must not write even a tiny offset.
             EXPECT_EQ(NodeOf(hero).mLocal.mTrans, Vector3());
             EXPECT_EQ(t.Run("AgentEnableMover('hero', true)"), "");
             Mover::UpdateAll(0.5f);
             // Only the second half second counts. The time spent disabled is not made up, or z
             // would be 1.
             ExpectNear(NodeOf(hero).mLocal.mTrans, Vector3(0, 0, 0.5f));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An ASSERT that fails inside a case returns from its lambda only, so the scenes are still
        // closed and the other cases still run.
        c.run(*this);
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
    }
}

TEST_F(MoverTest, AMoverDestroyedWhileWatchingLeavesNoCallbackBehind) {
    Agent& hero = OpenAgent("hero");
    PlaybackController* first = Clock(1.0f, "first");
    PlaybackController* second = Clock(1.0f, "second");
    // Held by the test and not by the agent, so that it can be destroyed at a chosen moment while
    // the fixture's clocks live on.
    auto mover = std::make_unique<Mover>();
    mover->SetAgent(Ptr<Agent>(&hero));
    Animation* walk = MakeAnimation("walk", 1.0f);
    RootValue(walk, "relativeNode", Vector3(0, 0, 1));
    mover->CreateControllerCallback(first);
    mover->CreateControllerCallback(first);  // twice: two callbacks, one entry
    mover->CreateControllerCallback(second);
    // The second controller is already watched, so adding a value for it must not make another
    // entry: two controllers, two entries.
    mover->AddRootMotionValue(second, walk->mValues[0].Get());
    EXPECT_EQ(mover->mControllers.size(), 2u);
    EXPECT_EQ(first->GetStoppedCallbacks().GetCount(), 2);

    // The destructor has to remove each callback it registered, including the doubled one on the
    // first controller, since the controllers outlive the mover.
    mover.reset();
    EXPECT_EQ(first->GetStoppedCallbacks().GetCount(), 0);
    EXPECT_EQ(second->GetStoppedCallbacks().GetCount(), 0);
    first->FireStopped();  // would reach the freed mover
    second->FireStopped();

    // Stopped normally, a doubly watched controller lets go of both callbacks.
    Mover* kept = Mover::Of(&hero, true);
    PlaybackController* third = Clock(1.0f, "third");
    kept->CreateControllerCallback(third);
    kept->CreateControllerCallback(third);
    third->FireStopped();
    EXPECT_EQ(third->GetStoppedCallbacks().GetCount(), 0);
    EXPECT_TRUE(kept->mControllers.empty());
}

} // namespace
