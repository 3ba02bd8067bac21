// Foot steps: an agent of "module_footsteps.prop" with two foot nodes whose
// heights the test sets frame by frame, three step sounds made from tones, and
// the controllers each step makes (named by the sound they play).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "AudioFixture.h"
#include "core/Periodic.h"
#include "media/FootSteps.h"
#include "movement/WalkAnimator.h"
#include "resource/ModulePropertySets.h"
#include "support/ModuleFilesFolder.h"

namespace {

// Drives the step logic through property keys and foot heights, and checks which sounds come out.
// SetUp puts the sounds, volume and height limits on an entry set whose parent is the module set,
// makes the agent, then names its foot nodes. Each test then calls Frame, which moves the feet,
// runs one periodic update and returns the names of controllers not met before. The sound list and
// the up or down state of each foot carry over from frame to frame, so the order of Frame calls
// within a test matters.
class FootStepsTest : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        for (int i = 0; i < 3; ++i) WriteAud("s" + std::to_string(i) + ".aud", Tone("s" + std::to_string(i), 22050, 1, 0.1, 300 + 100 * i));
        mModule = MakeSet("module_footsteps.prop");
        LoadModuleHandles();
        PropertySet& entry = Of(MakeSet("walker_entry.prop"));
        EXPECT_TRUE(entry.AddParent(mModule));
        DCArray<Handle<AudioData>> sounds;
        for (const char* name : {"s0.aud", "s1.aud", "s2.aud"}) *sounds.AddElement() = Handle<AudioData>(String(name));
        entry.SetKeyValue(String("Footsteps - Sound files"), sounds, true);
        entry.SetKeyValue(String("Footsteps - Volume Adjust"), 0.9f, true);
        entry.SetKeyValue(String("Footsteps - Min Height"), 0.05f, true);
        entry.SetKeyValue(String("Footsteps - Max Height"), 0.075f, true);
        mAgent = &MakeAgent("walker");
        for (const char* name : {"left", "right"}) {
            Ptr<Node> foot = Node::Create();
            foot->mName = name;
            foot->AttachTo(mAgent->GetNode().Get(), false);
            // Height 1 is far above the 0.075 maximum, so both feet begin up.
            foot->SetLocalPosition(Vector3(0, 1, 0));
            mFeet.push_back(foot);
        }
        // No node is called "missing": the name gets no monitor, hence the two expected below for
        // three names.
        SetFootNodes({"left", "right", "missing"});
        mSteps = FootSteps::Of(mAgent);
        ASSERT_NE(mSteps, nullptr);
        ASSERT_EQ(mSteps->mMonitors.GetSize(), 2);
        gFrameTime = 0.02f;
    }
    void TearDown() override {
        mFeet.clear();
        DestroyAgents();
        ReleaseModuleHandles();
        mModule = Handle<PropertySet>();
        AudioFixture::TearDown();
    }

    void SetFootNodes(std::initializer_list<const char*> names) {
        DCArray<String> list;
        for (const char* name : names) *list.AddElement() = String(name);
        PropsOf(*mAgent).SetKeyValue(String("Footsteps - Foot Nodes"), list, true);
        // Monitors take up the new list through this update, so callers can look at them straight
        // away.
        PropertySet::UpdateAll();
    }
    // One frame with the feet at these heights; the sounds it started, as "s0.aud ...".
    std::string Frame(float left, float right) {
        mFeet[0]->SetLocalPosition(Vector3(0, left, 0));
        mFeet[1]->SetLocalPosition(Vector3(0, right, 0));
        Periodic::UpdateAll();
        std::string started;
        for (PlaybackController* c = PlaybackController::GetFirst(); c; c = PlaybackController::GetNext(c)) {
            // A controller may still be playing several frames after its step; the set lets it
            // count only in the frame that first shows it.
            if (!mSeen.insert(c).second) continue;
            started += (started.empty() ? "" : " ") + std::string(c->mName.c_str());
            EXPECT_TRUE(c->Bits() & PlaybackController::eTimeSyncOff);
            // The entry's "Footsteps - Volume Adjust", unscaled.
            EXPECT_EQ(c->mContribution, 0.9f);
            EXPECT_TRUE(c->IsPlaying());
            EXPECT_EQ(c->GetObjDataCount(), 1) << "the sound, owned by its controller";
        }
        return started;
    }
    // A walk animator whose forward clock weighs `weight`.
    void WalkAt(float weight) {
        WalkAnimator* walk = WalkAnimator::Of(mAgent);
        if (!walk) walk = mAgent->GetNode()->AddObjData(new WalkAnimator, String());
        if (!walk->mpForwardController) {
            walk->mpForwardController = Controller(10.0f);
            // Marked as seen, or the next Frame would report it as a step sound and hold it to the
            // checks meant for those.
            mSeen.insert(walk->mpForwardController.Get());
        }
        walk->mpForwardController->Play();
        walk->mpForwardController->mContribution = weight;
    }

    Handle<PropertySet> mModule;
    Agent* mAgent = nullptr;
    FootSteps* mSteps = nullptr;
    std::vector<Ptr<Node>> mFeet;
    // Controllers already reported or made by WalkAt; compared by address only, never
    // dereferenced.
    std::set<PlaybackController*> mSeen;
};

TEST_F(FootStepsTest, StepsPlayTheListInTurnAfterASilentFirst) {
    std::string played;
    for (int dip = 0; dip < 4; ++dip) {
        played += "|" + Frame(0.01f, 1);
        // 0.06 lies between the limits 0.05 and 0.075: the foot that went down at 0.01 stays down,
        // so there is no second step until 0.1 has lifted it.
        played += Frame(0.06f, 1);
        played += Frame(0.1f, 1);
    }
    EXPECT_EQ(played, "||s0.aud|s1.aud|s2.aud");
    EXPECT_EQ(Frame(0.01f, 1), "s0.aud") << "and round again";
    Frame(1, 1);
    EXPECT_EQ(Frame(0.0f, 0.0f), "s1.aud") << "two feet down in one frame: one sound";
    EXPECT_TRUE(mSteps->mMonitors[0].mbFootDown && mSteps->mMonitors[1].mbFootDown);
}

// The sounds run s0, s1, s2 across the whole test, which also shows that the frames without a step
// use up no entry of the list.
TEST_F(FootStepsTest, HeightsAtTheirLimitsWalkWeightAndStoppedTime) {
    Frame(0.0f, 1);  // the silent first step
    Frame(1, 1);
    EXPECT_EQ(Frame(0.05f, 1), "") << "exactly the minimum is no step";
    EXPECT_EQ(Frame(0.04f, 1), "s0.aud");
    EXPECT_EQ(Frame(0.075f, 1), "");
    EXPECT_TRUE(mSteps->mMonitors[0].mbFootDown) << "exactly the maximum stays down";
    Frame(0.08f, 1);
    EXPECT_FALSE(mSteps->mMonitors[0].mbFootDown);

    // Not zero, but small enough to count as stopped; both feet at 0.0 would otherwise be a step.
    gFrameTime = 0.0000005f;
    EXPECT_EQ(Frame(0.0f, 0.0f), "") << "time stopped changes nothing";
    EXPECT_FALSE(mSteps->mMonitors[0].mbFootDown);
    gFrameTime = 0.02f;

    WalkAt(0.89f);
    EXPECT_EQ(Frame(0.0f, 1), "") << "a weak walk cycle freezes the feet";
    EXPECT_FALSE(mSteps->mMonitors[0].mbFootDown);
    WalkAt(0.9f);
    // Same height as the frozen frame before: the foot was still up, so a weight of exactly 0.9
    // lets the step through.
    EXPECT_EQ(Frame(0.0f, 1), "s1.aud");

    // Lifts the foot while the weight is still 0.9; at weight 0 it would stay frozen down and no
    // new step could follow.
    Frame(1, 1);
    WalkAt(0.0f);
    // With weight 0 the walk animator would block the step, so a sound here proves that its weight
    // is no longer asked.
    PropsOf(*mAgent).SetKeyValue(String("Footsteps - Use Walk Animator"), false, true);
    EXPECT_EQ(Frame(0.0f, 1), "s2.aud") << "the heights alone decide";
}

TEST_F(FootStepsTest, NewKeysReachTheMonitors) {
    PropsOf(*mAgent).SetKeyValue(String("Footsteps - Min Height"), 0.5f, true);
    PropsOf(*mAgent).SetKeyValue(String("Footsteps - Max Height"), 0.7f, true);
    PropertySet::UpdateAll();
    for (const FootSteps::FootStepMonitor& m : mSteps->mMonitors) {
        EXPECT_EQ(m.mMinHeight, 0.5f);
        EXPECT_EQ(m.mMaxHeight, 0.7f);
    }
    // 0.4 is a step only under the new minimum of 0.5; by the old limits both feet would be up.
    Frame(0.4f, 0.4f);
    EXPECT_TRUE(mSteps->mMonitors[1].mbFootDown);
    // The right foot was down a line ago. Its monitor is made anew, so it starts up, yet takes its
    // limits from the agent's keys.
    SetFootNodes({"right"});
    ASSERT_EQ(mSteps->mMonitors.GetSize(), 1);
    EXPECT_FALSE(mSteps->mMonitors[0].mbFootDown) << "new foot nodes start up";
    EXPECT_EQ(mSteps->mMonitors[0].mMinHeight, 0.5f);
}

TEST_F(FootStepsTest, TheModuleFileReadsBackWithItsSixKeys) {
    ModuleFilesFolder folder;
    BuildModulePropertySets();
    PropertySet set;
    ASSERT_TRUE(folder.Read("module_footsteps.prop", set));
    Set<String> names;
    set.GetKeyNames(names, false);
    std::string got;
    for (const String& name : names) got += std::string(name.c_str()) + "|";
    // One string checks the names, their number and the set's sorted order together.
    EXPECT_EQ(got, "Footsteps - Foot Nodes|Footsteps - Max Height|Footsteps - Min Height|Footsteps - Sound files|"
                   "Footsteps - Use Walk Animator|Footsteps - Volume Adjust|");
    DCArray<Handle<AudioData>> sounds;
    EXPECT_TRUE(set.GetKeyValue(String("Footsteps - Sound files"), sounds, false));
    float volume = 0;
    // Starts as the opposite of the expected value, as volume does with 0, so a read that stores
    // nothing cannot pass.
    bool useWalk = false;
    EXPECT_TRUE(set.GetKeyValue(String("Footsteps - Volume Adjust"), volume, false));
    EXPECT_EQ(volume, 0.9f);
    EXPECT_TRUE(set.GetKeyValue(String("Footsteps - Use Walk Animator"), useWalk, false));
    EXPECT_TRUE(useWalk);
}

}  // namespace
