// Chore playback: a chore's tracks driven by their time and contribution
// curves, the resource groups that weigh their values, and what a chore does
// to its agents while it plays and when it stops.
#include <functional>
#include <string>
#include <vector>

#include "ChorePlayFixture.h"
#include "core/FrameClock.h"

namespace {

class ChorePlaybackTest : public ChorePlayFixture {};

// One track of wave.anm on Hero, sampled once the chore is played at chore
// time 1.0 (time and contribution left as the block wrote them unless the
// case changes them).
struct TrackCase {
    const char* name;
    // Runs once the track, its block and the agent exist but before Play, so an edit shapes what
    // the instance is built from. Null leaves the block as written.
    std::function<void(Chore&, ChoreResource&, ChoreAgent&)> change;
    bool groupFilterNonSkeleton; // the preference
    bool followsChore;           // the track controller's time is the chore's
    // Seconds into wave.anm, not a fraction of it. Read only when followsChore is false, so a
    // following case can leave it 0.
    float trackTime;             // otherwise
    float contribution;
    // The scale each value carries inside its mixer, separate from the contribution above, which
    // belongs to the track's controller as a whole. A 0.3 contribution curve therefore still
    // leaves these at 1.
    float armScale, hipsScale, glowScale; // -1: no mixer
    bool moverValues;
};

TEST_F(ChorePlaybackTest, TimeContributionAndGroupsDriveEachTrack) {
    // Every case is sampled at chore time 1.0 with a block starting at 0.5. The track is thus 1.0
    // - 0.5 = 0.5 s in, and the 0.25 s fade-in ended at 0.75, which gives full contribution.
    const TrackCase cases[] = {
        {"block as written", nullptr, true, false, 0.5f, 1.0f, 1, 1, 1, true},
        {"no time curve follows the chore",
         [](Chore&, ChoreResource& t, ChoreAgent&) {
             t.mControlAnimation.RemoveValue(t.FindControlValue(String("time")));
         },
         true, true, 0, 1.0f, 1, 1, 1, true},
        {"a constant 0.5 holds half the length",
         [](Chore&, ChoreResource& t, ChoreAgent&) {
             // The time curve holds fractions of the resource's length: a constant 0.5 over the 2
             // s wave.anm puts the track at 1.0 s. The block's own keys must be cleared first, or
             // they would still shape the curve.
             KeyframedValue<float>* time = t.FindControlFloat(String("time"));
             time->mSamples.Clear();
             time->AddKey(0.0f, 0.5f, KeyframedValueInterface::eTangentKnot);
         },
         true, false, 1.0f, 1.0f, 1, 1, 1, true},
        {"the contribution curve sets the controller's",
         [](Chore&, ChoreResource& t, ChoreAgent&) {
             // Replaces the block's fade keys with one constant key, so the controller's
             // contribution is 0.3 at whatever time the chore is sampled.
             KeyframedValue<float>* c = t.FindControlFloat(String("contribution"));
             c->mSamples.Clear();
             c->AddKey(0.0f, 0.3f, KeyframedValueInterface::eTangentKnot);
         },
         true, false, 0.5f, 0.3f, 1, 1, 1, true},
        {"a group at 0.5 weighs its joints, passes non-joints by the preference",
         [](Chore&, ChoreResource& t, ChoreAgent&) { t.mResourceGroupInclude[String("upper")] = 0.5f; }, true,
         false, 0.5f, 1.0f, 0.5f, -1, 1, true},
        {"without the preference non-joints are left out, movers too",
         [](Chore&, ChoreResource& t, ChoreAgent&) { t.mResourceGroupInclude[String("upper")] = 0.5f; }, false,
         false, 0.5f, 1.0f, 0.5f, -1, -1, false},
        {"the chore agent's flag 0x2 lets non-joints pass",
         [](Chore&, ChoreResource& t, ChoreAgent& a) {
             // Same group and preference as the case before, so the flag alone brings back Glow
             // and the mover value. The hips joint stays out, because it is a joint outside the
             // group.
             t.mResourceGroupInclude[String("upper")] = 0.5f;
             a.mFlags.mFlags |= ChoreAgent::eGroupFilterNonSkeleton;
         },
         false, false, 0.5f, 1.0f, 0.5f, -1, 1, true},
        {"groups summing over 1 weigh 1",
         [](Chore&, ChoreResource& t, ChoreAgent&) {
             // The arm belongs to "upper" at 1.0 and to no other group, so it gets 0.8 x 1.0 =
             // 0.8. No joint of the skeleton is in "other", whose 0.9 adds nothing to it. Glow,
             // not being a joint, keeps 1.
             t.mResourceGroupInclude[String("upper")] = 0.8f;
             t.mResourceGroupInclude[String("other")] = 0.9f;
         },
         true, false, 0.5f, 1.0f, 0.8f, -1, 1, true},
        {"the chore agent's flag 0x1 leaves mover values out",
         [](Chore&, ChoreResource&, ChoreAgent& a) { a.mFlags.mFlags |= ChoreAgent::eNoRootMotion; }, true, false,
         0.5f, 1.0f, 1, 1, 1, false},
    };
    // The mover value: a root-motion curve on wave.anm.
    auto* root = new KeyframedValue<Vector3>;
    root->mName = "absoluteNode";
    // This flag is what makes the curve a mover value, which the moverValues column then looks for
    // under this name. The curve goes onto the shared animation before any chore is built, so
    // every case plays it.
    root->mFlags |= eValueFlag_RootMotion;
    root->AddKey(0.0f, Vector3(), KeyframedValueInterface::eTangentKnot);
    root->AddKey(2.0f, Vector3(1, 0, 0), KeyframedValueInterface::eTangentKnot);
    mWave->AddValue(root);

    int index = 0;
    for (const TrackCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool preference = c.groupFilterNonSkeleton;
        // The seam's lambda captures nothing, yet it can name a static local. The pointer is set
        // again on each pass because the preference it points to lives only for one iteration.
        static bool* sPreference;
        sPreference = &preference;
        ScopedSeamFill<decltype(Seams::ChoreGroupFilterIncludesNonskeleton)> filter(
            Seams::ChoreGroupFilterIncludesNonskeleton, [] { return *sPreference; });
        // Each case needs its own name, since the handles of earlier chores stay in mChores until
        // TearDown.
        Chore& chore = NewChore(("case" + std::to_string(index++) + ".chore").c_str(), 3.0f);
        ChoreResource& track = Track(chore, "wave.anm");
        track.AddBlock(0.5f, 0.25f, KeyframedValueInterface::eTangentKnot, 0, 0, -1);
        ChoreAgent& agent = AgentOf(chore, "Hero", {0});
        if (c.change) c.change(chore, track, agent);

        Ptr<PC> controller(new PC);
        ChoreInst* instance = chore.Play(100, nullptr, controller.Get());
        // Setting the time by hand and applying the controls once samples the chore at exactly
        // 1.0, with no frame run and the controller never started.
        controller->mTime = 1.0f;
        instance->ApplyControls();
        ChoreAgentInst* hero = instance->FindAgentInst(mHero);
        ASSERT_NE(hero, nullptr);
        // The controls are the time and contribution curves. Removing the time curve leaves only
        // contribution, hence 1.
        ASSERT_EQ(hero->GetControlCount(), c.followsChore ? 1 : 2);
        auto* mixer = dynamic_cast<AnimationMixer<Vector3, 1>*>(
            hero->FindValue(GetMetaClassDescription<Vector3>(), String("arm")));
        ASSERT_NE(mixer, nullptr);
        PC* trackController = mixer->mMixedValues.mpHead->mpController.Get();
        // The track's controller is timed by its owner in both modes. Following the parent's time
        // is an addition to that, set only when there is no time curve.
        EXPECT_TRUE(trackController->HasFlags(PC::eOwnerTimed));
        EXPECT_EQ(trackController->HasFlags(PC::eFollowParentTime), c.followsChore);
        EXPECT_FLOAT_EQ(trackController->GetTime(), c.followsChore ? 1.0f : c.trackTime);
        EXPECT_FLOAT_EQ(trackController->mContribution, c.contribution);
        EXPECT_FLOAT_EQ(MixerScale<Vector3>(*hero, "arm"), c.armScale);
        EXPECT_FLOAT_EQ(MixerScale<Vector3>(*hero, "hips"), c.hipsScale);
        EXPECT_FLOAT_EQ(MixerScale<float>(*hero, "Glow"), c.glowScale);
        EXPECT_EQ(MixerScale<Vector3>(*hero, "absoluteNode") > 0, c.moverValues);
        // Control curves steer the track and must not turn up among the values applied to the
        // agent.
        EXPECT_EQ(hero->FindValueByName(String("time")), nullptr);
        // Stop, drop the reference, then collect: the counts of 0 after the loop hold only if each
        // case leaves no instance or controller behind.
        controller->FireStopped();
        controller.Clear();
        PC::CollectUnreferenced();
    }
    EXPECT_EQ(ChoreInst::GetList().mCount, 0);
    EXPECT_EQ(PC::GetCount(), 0);
    EXPECT_EQ(mChores.front().mpHandleObjectInfo->mLockCount, 0);
    EXPECT_EQ(mWave.mpHandleObjectInfo->mLockCount, 0);
    EXPECT_EQ(mSkeleton.mpHandleObjectInfo->mLockCount, 1); // Hero's skeleton instance
}

// A play lets go of its chore as it stops, though its controller lives on (a script
// keeps it): the chore is no longer in use, so an Unload takes it at once.
TEST_F(ChorePlaybackTest, AStoppedPlayHoldsItsChoreNoLonger) {
    const struct Case {
        const char* how;
        void (*stop)(PC&);
    } cases[] = {
        {"played to its end",
         [](PC& c) {
             // The controller outlives its play, so the end shows as a change in the stop count.
             // Twenty frames of 0.5 s allow 10 s for a 3 s chore, and the bound keeps a play that
             // never stops from hanging the test.
             const uint32_t stops = c.GetStopCount();
             for (int i = 0; i < 20 && c.GetStopCount() == stops; ++i) Frame(0.5f);
         }},
        {"ended (completed, then stopped)", [](PC& c) { c.End(); }},
        {"stopped by its owner's stop", [](PC& c) { c.FireStopped(); }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Chore& chore = NewChore(("held" + std::to_string(index++) + ".chore").c_str(), 3.0f);
        Track(chore, "wave.anm").AddBlock(0.5f, 0.25f, KeyframedValueInterface::eTangentKnot, 0, 0, -1);
        AgentOf(chore, "Hero", {0});
        HandleObjectInfo* record = mChores.back().mpHandleObjectInfo;
        // Taken before Play and already counting the handle in mChores, so equality after the stop
        // means the play returned every handle it took.
        const int handles = record->mHandleCount;
        Ptr<PC> controller = Play(chore);
        ChoreInst* instance = InstanceOf(controller.Get());
        ASSERT_NE(instance, nullptr);
        EXPECT_GT(record->mLockCount, 0);
        EXPECT_TRUE(record->IsInUse());
        c.stop(*controller);
        // The instance may still be read here because the controller holds it; after the Clear
        // below that no longer stands.
        EXPECT_EQ(InstanceOf(controller.Get()), instance) << "the controller keeps its instance";
        EXPECT_EQ(instance->GetChore(), nullptr);
        EXPECT_EQ(record->mLockCount, 0);
        EXPECT_EQ(record->mHandleCount, handles);
        EXPECT_FALSE(record->IsInUse());
        controller.Clear();
        PC::CollectUnreferenced();
    }
}

// The frame's chore pass is the per-instance pass over every instance: one
// instance's pass drives its own tracks only, and the passes of all of them
// leave the tracks as the frame's pass does. A controller not yet played is
// left alone; a paused one still drives its tracks.
TEST_F(ChorePlaybackTest, OneInstancesPassIsItsShareOfTheFramesPass) {
    Chore& early = NewChore("early.chore", 3.0f);
    Track(early, "wave.anm").AddBlock(0.0f, 0.25f, KeyframedValueInterface::eTangentKnot, 0, 0, -1);
    AgentOf(early, "Hero", {0});
    Chore& idle = NewChore("idle.chore", 3.0f);
    Track(idle, "wave.anm").AddBlock(0.0f, 0.25f, KeyframedValueInterface::eTangentKnot, 0, 0, -1);
    AgentOf(idle, "Hero", {0});
    Ptr<PC> walking = Play(Walk());
    Ptr<PC> paused = Play(early);
    // Given a chore but never started, so its time stays 0.
    Ptr<PC> waiting(new PC);
    idle.Play(100, nullptr, waiting.Get());
    std::vector<ChoreInst*> instances = {InstanceOf(walking.Get()), InstanceOf(paused.Get()), InstanceOf(waiting.Get())};
    // Reads the first agent and the first mixed source, which is enough because each of these
    // chores has one agent with one track.
    auto trackOf = [](ChoreInst* instance) {
        ChoreAgentInst* hero = instance->GetAgentInsts().mpHead;
        auto* mixer = dynamic_cast<AnimationMixer<Vector3, 1>*>(
            hero->FindValue(GetMetaClassDescription<Vector3>(), String("arm")));
        return mixer->mMixedValues.mpHead->mpController.Get();
    };
    auto times = [&] {
        std::vector<float> out;
        for (ChoreInst* instance : instances) out.push_back(trackOf(instance)->GetTime());
        return out;
    };
    // 0.01 is a mark no pass here would write: the idle chore at time 0, with a block from 0,
    // would give 0. A track still at 0.01 was therefore not driven.
    auto scramble = [&] {
        for (ChoreInst* instance : instances) trackOf(instance)->SetTime(0.01f);
    };
    for (ChoreInst* instance : instances) ASSERT_NE(instance, nullptr);

    // The first update after Play does not advance the time, so the next one brings both started
    // chores to 1.0 and not 1.25.
    PC::UpdateAll(0.25f); // the started frame
    PC::UpdateAll(1.0f);
    // Paused only after reaching chore time 1. Its block starts at 0, so its pass must give a
    // track time of 1.0, against 0.5 for the walk.
    paused->Pause();
    scramble();
    instances[0]->Update();
    EXPECT_EQ(times(), (std::vector<float>{0.5f, 0.01f, 0.01f})) << "the walk alone: chore time 1 is 0.5 into its block";
    instances[1]->Update();
    EXPECT_EQ(times(), (std::vector<float>{0.5f, 1.0f, 0.01f}));
    instances[2]->Update();
    EXPECT_EQ(times(), (std::vector<float>{0.5f, 1.0f, 0.01f})) << "a controller not yet played drives nothing";

    // The walk moves on to chore time 1.5, which is 1.0 into its block, while the paused chore
    // stays at 1.
    PC::UpdateAll(0.5f);
    scramble();
    ChoreInst::UpdateAll();
    const std::vector<float> whole = times();
    // Marks the tracks again, so that times left by the frame's pass cannot stand in for work the
    // single passes failed to do.
    scramble();
    for (ChoreInst* instance : instances) instance->Update();
    EXPECT_EQ(times(), whole);
    // Without this, the comparison above would also hold if neither pass had driven anything.
    EXPECT_NE(whole[0], 0.01f);
}

} // namespace
