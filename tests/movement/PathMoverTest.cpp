// The path mover: walking speeds, limits and scales, the arrival, and walks
// that cannot start.
#include <gtest/gtest.h>

#include <functional>

#include "WalkingFixture.h"
#include "core/Console.h"

namespace {

// Walks agents along a straight strip and compares distance, speed and position with values worked
// out from the frame count. A walk starts with WalkTo, which hands back the controller that stands
// for it, or nothing when there is no way to go; Frame then advances the scene by kDt, 0.02 s.
// Reaching the end and completing are two separate frames: the distance remaining falls to 0
// first, and the next frame stops the controller and ends the pathing. Scale, time scales and the
// length limit are set on the mover, the controller, the scene or the agent's properties, and each
// test reads their effect back from the mover and the node.
class PathMoverTest : public WalkingFixture {};

// Names the animation without holding it; the name is found because MakeAnimation caches names
// that end in ".anm".
AnimOrChore Entry(const char* name) {
    AnimOrChore entry;
    entry.SetName(String(name));
    return entry;
}

TEST_F(PathMoverTest, SpeedsLimitsAndScales) {
    const Vector3 start(0.5f, 0, 0.5f), end(3.5f, 0, 0.5f);
    struct Case {
        const char* what;
        std::function<void(PathMoverTest&)> run;
    };
    const Case cases[] = {
        {"without a walk animator 3 units take 3 s at scale 1; the walk completes the next frame",
         [&](PathMoverTest& t) {
             Agent& hero = t.Walker("hero", t.mStrip, start);
             Ptr<PlaybackController> walk = WalkTo(hero, end);
             ASSERT_TRUE(walk);
             EXPECT_FLOAT_EQ(MoverOf(hero).GetPath()->GetLength(), 3.0f);
             int frames = 0;
             while (MoverOf(hero).GetDistanceRemaining() > 0.0f && frames < 1000) t.Frame(), ++frames;
             // At 1 unit a second 3 units take 150 frames of 0.02 s; summing floats may cost one
             // frame more or less, hence the tolerance of one kDt.
             EXPECT_NEAR(frames * kDt, 3.0f, kDt + 1e-4f);
             EXPECT_EQ(MoverOf(hero).mSpeed, 1.0f);
             EXPECT_TRUE(MoverOf(hero).IsPathing());
             // Taken before the completing frame, so that the check below sees exactly one stop
             // added by it.
             const uint32_t stops = walk->GetStopCount();
             t.Frame();
             EXPECT_FALSE(MoverOf(hero).IsPathing());
             EXPECT_EQ(walk->GetStopCount(), stops + 1);
             EXPECT_TRUE(Near(hero.GetWorldPosition(), end));
         }},
        {"\"Max Path Length\" 1.5 stops it at 1.5 and completes the next frame",
         [&](PathMoverTest& t) {
             // The agent's own key overrides the 1000 that the "module_path_to.prop" parent
             // supplies.
             Agent& hero = t.Walker("hero", t.mStrip, {t.mPathTo},
                                    [](PropertySet& own) { own.SetKeyValue<float>(String("Max Path Length"), 1.5f, true); },
                                    start);
             ASSERT_TRUE(WalkTo(hero, end));
             EXPECT_EQ(MoverOf(hero).mMaxDistanceToTravel, 1.5f);
             int frames = 0;
             while (MoverOf(hero).mDistanceAlongPath < 1.5f && frames < 1000) t.Frame(), ++frames;
             // The limit of 1.5 units is reached after about 75 frames, half of the whole path.
             EXPECT_NEAR(frames * kDt, 1.5f, kDt + 1e-4f);
             EXPECT_TRUE(MoverOf(hero).IsPathing());
             t.Frame();
             EXPECT_FALSE(MoverOf(hero).IsPathing());
             // Started at x = 0.5 and stopped 1.5 further on, short of the requested 3.5.
             EXPECT_TRUE(Near(hero.GetWorldPosition(), Vector3(2.0f, 0, 0.5f)));
         }},
        {"scale 0 never ends",
         [&](PathMoverTest& t) {
             Agent& hero = t.Walker("hero", t.mStrip, start);
             // Set before the walk begins: starting a walk keeps the mover's scale.
             MoverOf(hero).mScale = 0.0f;
             ASSERT_TRUE(WalkTo(hero, end));
             // 300 frames are 6 s, twice what the whole path takes at scale 1.
             for (int i = 0; i < 300; ++i) t.Frame();
             EXPECT_TRUE(MoverOf(hero).IsPathing());
             EXPECT_TRUE(Near(hero.GetWorldPosition(), start));
         }},
        {"a negative scale walks back to the start and stays, still walking",
         [&](PathMoverTest& t) {
             Agent& hero = t.Walker("hero", t.mStrip, start);
             ASSERT_TRUE(WalkTo(hero, end));
             for (int i = 0; i < 50; ++i) t.Frame();
             // 50 frames are 1 s, so x = 0.5 + 1. The tolerance of 0.03 leaves room for a node
             // that is one frame, 0.02, behind the distance.
             EXPECT_TRUE(Near(hero.GetWorldPosition(), Vector3(1.5f, 0, 0.5f), 0.03f));
             MoverOf(hero).mScale = -1.0f;
             // Twice the frames needed to get back, so the distance would run to about -1 if it
             // were not held at 0.
             for (int i = 0; i < 100; ++i) t.Frame();
             EXPECT_EQ(MoverOf(hero).mDistanceAlongPath, 0.0f);
             EXPECT_TRUE(Near(hero.GetWorldPosition(), start));
             // Only the far end completes a walk. Standing at the start keeps it running, so a
             // positive scale could still take it on.
             EXPECT_TRUE(MoverOf(hero).IsPathing());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run(*this);
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
    }
}

// The expected speed is the cycle's z times both time scales: 1.2 * 0.5 = 0.6, whichever of the
// two is halved.
TEST_F(PathMoverTest, TheWalkCycleSetsTheSpeedUnderTheWalksTimeScale) {
    struct Case {
        const char* what;
        float controllerScale;
        float sceneScale;
        float speed;
    };
    const Case cases[] = {
        {"the cycle's \"relativeNode\" z", 1.0f, 1.0f, 1.2f},
        {"the walk's controller at half speed", 0.5f, 1.0f, 0.6f},
        {"the scene at half speed", 1.0f, 0.5f, 0.6f},
    };
    // Made once for all cases, since the cache keeps it while the scenes come and go.
    RootValue(MakeAnimation("walk.anm", 1.0f), "relativeNode", Vector3(0, 0, 1.2f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Agent& hero = Walker("hero", mStrip, {mWalk},
                             [](PropertySet& own) {
                                 own.SetKeyValue<AnimOrChore>(String("Walk Animation - Forward"), Entry("walk.anm"),
                                                              true);
                             },
                             Vector3(0.5f, 0, 0.5f));
        Ptr<PlaybackController> walk = WalkTo(hero, Vector3(3.5f, 0, 0.5f));
        ASSERT_TRUE(walk);
        // Can only be set once the walk has begun, because the controller is made by WalkTo.
        walk->mTimeScale = c.controllerScale;
        hero.GetScene()->mTimeScale = c.sceneScale;
        // 50 frames make 1 s, so the distance walked equals the speed in number.
        for (int i = 0; i < 50; ++i) Frame();
        EXPECT_NEAR(MoverOf(hero).mSpeed, c.speed, 1e-5f);
        EXPECT_NEAR(MoverOf(hero).mDistanceAlongPath, c.speed, 1e-3f);
        // The node shows the distance of the frame before, one step of speed * kDt behind: 0.5 +
        // 1.2 - 0.024 = 1.676 for the first case.
        EXPECT_NEAR(hero.GetWorldPosition().x, 0.5f + c.speed - c.speed * kDt, 1e-3f);
        // Lets go of the controller before the scene that ran it is closed.
        walk = Ptr<PlaybackController>();
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
    }
}

TEST_F(PathMoverTest, WalksThatCannotStartLeaveTheAgentIdle) {
    Agent& hero = Walker("hero", mStrip, Vector3(0.5f, 0, 0.5f));
    Ptr<PlaybackController> first = WalkTo(hero, Vector3(3.5f, 0, 0.5f));
    ASSERT_TRUE(first);
    Frame();
    // Its own position: a path of length 0. The running walk has ended.
    EXPECT_FALSE(WalkTo(hero, hero.GetWorldPosition()));
    EXPECT_FALSE(first->IsPlaying());
    // Exactly one stop: the old walk is ended once by the attempt, even though no new walk takes
    // its place.
    EXPECT_EQ(first->GetStopCount(), 1u);
    EXPECT_FALSE(MoverOf(hero).IsPathing());
    EXPECT_EQ(MoverOf(hero).GetPath(), nullptr);
    // With no global console the check passes by itself; with one, its level must be 2 after the
    // refused walk.
    EXPECT_EQ(ConsoleBase::GetGlobal() ? ConsoleBase::GetGlobal()->GetLevel() : 2, 2);
    // No walk boxes at all.
    hero.GetScene()->SetWalkBoxes(Handle<WalkBoxes>());
    // The same target was accepted at the top of the test, so only the missing walk boxes can
    // refuse it here.
    EXPECT_FALSE(WalkTo(hero, Vector3(3.5f, 0, 0.5f)));
}

} // namespace
