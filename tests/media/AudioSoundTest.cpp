/*
 * Plays generated tones through AudioSound objects under playback controllers, on a device that
 * captures its mix. A test starts controllers, steps time in frames of 20 ms, then checks the
 * state of the sounds or hands the capture to an outside script that compares it with the decoded
 * tone. A frame is 882 samples at 44,100 Hz, so the positions given to the script follow from
 * frame counts. Segments read as start in the capture, start in the tone, and length, all in
 * samples. The later fixture adds a scene, an agent and a chore, so that a sound track starts the
 * sound instead of the test.
 */
#include "media/AudioFixture.h"

#include "anim/AnimationManager.h"
#include "anim/KeyframedValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "platform/audio/WaveFile.h"

#include <cmath>

namespace {

class AudioSoundTest : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        // A 44,100 Hz tone: its frames line up with the mix's.
        WriteAud("tone.aud", Tone("tone", 44100, 1, 2.0));
        // The reference is decoded from the same Ogg file the sound is made from, not taken from
        // the WAV, because Vorbis is lossy. The options ask for raw signed 16-bit little-endian
        // samples.
        Run("oggdec -Q -R -b 16 -e 0 -s 1 -o tone.raw tone.ogg");
        WriteAud("loop.aud", Tone("loop", 44100, 1, 0.5, 300));
        Run("oggdec -Q -R -b 16 -e 0 -s 1 -o loop.raw loop.ogg");
    }
    // The capture so far through the outside checker.
    void Check(const std::string& arguments) {
        // Run works in the game folder, so the script can be given the capture and the raw tones
        // by bare name.
        const std::string wav = (mTemp.Path() / "capture.wav").string();
        ASSERT_TRUE(WriteWaveFile(wav, GetAudioDevice()->GetCapture(), 2, 44100));
        const char* source = std::getenv("ENGINE_TEST_SOURCE");
        ASSERT_NE(source, nullptr);
        const std::string checker = std::string(source) + "/tests/media/check_capture.py";
        // The first word is the script's mode, and the capture's name goes in after it: "segments
        // tone.raw ..." becomes "segments capture.wav tone.raw ...".
        const std::string words = arguments.substr(0, arguments.find(' '));
        Run("/usr/bin/python3 '" + checker + "' " + words + " capture.wav" + arguments.substr(words.size()));
    }
    // The mix's gain at a level.
    static double Gain(float level) { return std::pow(10.0, LevelToAttenuation(level) / 2000.0); }
};

TEST_F(AudioSoundTest, TwoSoundsOfOneDataStartedApartPlayIndependently) {
    Ptr<PlaybackController> first = Controller(2.0f);
    Sound("tone.aud", first);
    first->Play();
    Frames(25);
    Ptr<PlaybackController> second = Controller(2.0f);
    AudioSound* sound = Sound("tone.aud", second);
    second->Play();
    Frames(35);
    EXPECT_NE(sound->GetBuffer(), nullptr);
    const std::string g = std::to_string(Gain(0.5f));
    // The first sound plays for all 60 frames, 60 x 882 = 52920 samples. The second starts after
    // 25 frames, at 22050, and plays 35, or 30870; both must be found where they overlap.
    Check("segments tone.raw " + g + " 0:0:52920 22050:0:30870");
}

// The pause's stop fades the sound out over 220 frames (5 ms), which moves no cursor.
// The pause fades the sound out, the resume ramps it in from where it was (5 ms each).
TEST_F(AudioSoundTest, APauseStopsAtOnceAndTheResumeGoesOnFromTheCursor) {
    Ptr<PlaybackController> controller = Controller(2.0f);
    AudioSound* sound = Sound("tone.aud", controller);
    controller->Play();
    Frames(10);
    controller->Pause();
    Frames(10);
    EXPECT_FALSE(sound->IsBufferPlaying());
    controller->Play();
    Frames(10);
    const std::string g = std::to_string(Gain(0.5f));
    // Ten frames are 8820 samples. The fade-out plays 220 samples on from 8820, but the resume at
    // 17640 starts from 8820 in the tone again, because the fade left the cursor there. The full
    // level follows for 8820 - 220 = 8600 samples.
    Check("segments tone.raw " + g + " 0:0:8820 8820:8820:220:fade 17640:8820:220:rise 17860:9040:8600");
}

TEST_F(AudioSoundTest, ASoundMovesToItsControllersTimeWhenItDriftsMoreThanAQuarterSecond) {
    Ptr<PlaybackController> parent = Controller(2.0f);
    Ptr<PlaybackController> controller = Controller(2.0f);
    AudioSound* sound = Sound("tone.aud", controller);
    controller->Play();
    parent->Play();
    // One frame gets the sound playing; after that the device is not stepped, so only SetPlayTime
    // and the sound's own correction move the cursor.
    Frames(1);
    using PC = PlaybackController;
    struct Case {
        const char* what;
        uint32_t flags;
        float time, parentTime;
        float playTime;
    };
    // From a cursor at 0.5 s (exact in bytes).
    for (const Case& c : {Case{"0.25 s: stays", 0, 0.75f, 0, 0.5f}, Case{"0.26 s: moves", 0, 0.76f, 0, 0.76f},
                          Case{"behind by 0.26 s: moves", 0, 0.24f, 0, 0.24f},
                          Case{"time sync off: stays", PC::eTimeSyncOff, 1.5f, 0, 0.5f},
                          Case{"the parent's time", PC::eFollowParentTime, 0.5f, 1.25f, 1.25f}}) {
        SCOPED_TRACE(c.what);
        // Flags and parent are set anew for each case, so none depends on the one before.
        controller->ClearFlags(PC::eTimeSyncOff | PC::eFollowParentTime);
        controller->SetFlags(c.flags);
        controller->SetParent(c.flags & PC::eFollowParentTime ? parent.Get() : nullptr);
        parent->mTime = c.parentTime;
        // Time is set directly. 0.75 - 0.5 is exactly 0.25 in floating point, which shows that the
        // limit itself does not move the sound.
        controller->mTime = c.time;
        sound->SetPlayTime(0.5f);
        ASSERT_EQ(sound->GetPlayTime(), 0.5f);
        sound->Update();
        EXPECT_NEAR(sound->GetPlayTime(), c.playTime, 1.0f / 44100);
    }
    controller->SetParent(nullptr);
    // The last case left the cursor at 1.25 s, and 5 s lies beyond the 2 s tone.
    sound->SetPlayTime(5.0f);
    EXPECT_NEAR(sound->GetPlayTime(), 1.25f, 1.0f / 44100) << "past the end: the cursor stays";
}

TEST_F(AudioSoundTest, ALevelOfAThousandthStopsAndAnyMorePlaysAtTheLeastVolume) {
    // With the sound volume at 1, the level is the controller's contribution alone.
    SetSoundVolume(1.0f);
    Ptr<PlaybackController> controller = Controller(2.0f);
    AudioSound* sound = Sound("tone.aud", controller);
    controller->Play();
    // Set before the first frame, so nothing louder gets into the capture.
    controller->mContribution = 0.001f;
    Frames(5);
    EXPECT_FALSE(sound->IsBufferPlaying());
    EXPECT_FALSE(sound->IsPlaying());
    controller->mContribution = 0.0011f;
    Frames(5);
    EXPECT_TRUE(sound->IsBufferPlaying());
    EXPECT_EQ(sound->GetBuffer()->GetVolume(), -10000);
    // A gain of 0 with an empty segment expects silence throughout, although the buffer is playing
    // by the end.
    Check("segments tone.raw 0 0:0:0");
}

TEST_F(AudioSoundTest, ALoopingControllerLoopsItsSound) {
    Ptr<PlaybackController> controller = Controller(0.5f, PlaybackController::eLooping);
    AudioSound* sound = Sound("loop.aud", controller);
    controller->Play();
    Frames(60);
    EXPECT_EQ(sound->GetBuffer()->GetStatus() & AudioBuffer::eStatusLooping, AudioBuffer::eStatusLooping);
    const std::string g = std::to_string(Gain(0.5f));
    // 60 frames are 52920 samples: two whole passes of the 22050-sample loop and 8820 of a third,
    // each starting at the loop's first sample with no gap.
    Check("segments loop.raw " + g + " 0:0:22050 22050:0:22050 44100:0:8820");
}

TEST_F(AudioSoundTest, HalfTheContributionIsAQuarterOfTheAmplitude) {
    SetSoundVolume(1.0f);
    Ptr<PlaybackController> controller = Controller(2.0f);
    Sound("tone.aud", controller);
    controller->Play();
    Frames(25);
    controller->mContribution = 0.5f;
    Frames(25);
    // Compares the two halves of 25 frames each. The amplitude goes with the square of the level,
    // so 0.5 gives 0.25, and 20 x log10(0.25) is -12.04 dB, within 0.1.
    Check("ratio 0 22050 22050 44100 -12.04 0.1");
}

TEST_F(AudioSoundTest, TheControllersStopReleasesDataAndControllerAndTheCallback) {
    Ptr<PlaybackController> controller = Controller(2.0f);
    AudioSound* sound = Sound("tone.aud", controller);
    Handle<AudioData> data(String("tone.aud"));
    controller->Play();
    Frames(2);
    EXPECT_TRUE(data.GetHandleObjectInfo()->IsInUse());
    // Counted while the sound is still registered, so its removal shows as one less.
    const int callbacks = controller->GetStoppedCallbacks().GetCount();
    controller->FireStopped();
    EXPECT_FALSE(sound->IsBufferPlaying());
    EXPECT_EQ(sound->GetController().Get(), nullptr);
    EXPECT_FALSE(data.GetHandleObjectInfo()->IsInUse());
    EXPECT_EQ(controller->GetStoppedCallbacks().GetCount(), callbacks - 1);
    EXPECT_NE(sound->GetBuffer(), nullptr) << "kept until the sound goes";
    const int sounds = AudioSound::GetCount();
    // Both references, the fixture's and the local one, must go before the controller can be
    // collected. The sound pointer is not to be used after that.
    mControllers.clear();
    controller = Ptr<PlaybackController>();
    PlaybackController::CollectUnreferenced();
    EXPECT_EQ(AudioSound::GetCount(), sounds - 1) << "deleted with its controller";
}

TEST_F(AudioSoundTest, WithoutADeviceEverySoundStaysSilentAndStillLetsGo) {
    ReleaseDirectSound();
    AudioDevice::SetCreateFailure(AudioDevice::kErrNoDriver);
    InitAudioDevice(0);
    // The failure is cleared at once, so that the InitAudioDevice at the end of the test can
    // create a device again.
    AudioDevice::SetCreateFailure(0);
    ASSERT_EQ(GetAudioDevice(), nullptr);
    Ptr<PlaybackController> controller = Controller(2.0f);
    AudioSound* sound = Sound("tone.aud", controller);
    controller->Play();
    // Frames would step the device, which is null here, so the updates are called one by one.
    for (int i = 0; i < 3; ++i) {
        PlaybackController::UpdateAll(0.02f);
        AudioSound::UpdateAll();
    }
    EXPECT_EQ(sound->GetBuffer(), nullptr);
    EXPECT_EQ(sound->GetPlayTime(), 0.0f);
    controller->FireStopped();
    EXPECT_EQ(sound->GetController().Get(), nullptr);
    InitAudioDevice(0);
}

TEST_F(AudioSoundTest, TheStreamingTriggerRefillsTheHalfTheCursorLeft) {
    Ptr<PlaybackController> controller = Controller(2.0f);
    AudioSound* sound = Sound("tone.aud", controller);
    AudioData& data = *static_cast<AudioData*>(sound->mpData.GetHandleObjectPointer());
    sound->SetupNotifications();
    ASSERT_EQ(sound->GetNotificationCount(), 10) << "one a tenth of a second";
    EXPECT_EQ(sound->GetNotificationPositions()[3], 26460u) << "0.3 s of 88200 bytes";
    // The stream state belongs to the data, not to the sound.
    AudioData::Streamed& s = data.mStreamInfo;
    ASSERT_EQ(s.mStreamRegionSize, 44100);
    struct Case {
        float cursor;
        int toggleBefore, toggleAfter;
    };
    // Toggle 0 refills half 1 while the cursor is in half 0; toggle 1 half 0 while it is in half 1.
    for (const Case& c : {Case{0.1f, 0, 1}, Case{0.2f, 1, 1}, Case{0.3f, 1, 0}, Case{0.4f, 0, 0}}) {
        SCOPED_TRACE(c.cursor);
        s.mHalfToggle = c.toggleBefore;
        // The factor 2.5 puts the cursor at 0.25, 0.5, 0.75 and 1 s; the first two count as half
        // 0, the others as half 1. At 0.25 s with toggle 0, half 1 is refilled and the toggle
        // becomes 1; at 0.5 s with toggle 1 the cursor is still in the half to be refilled, so
        // nothing changes.
        sound->SetPlayTime(c.cursor * 2.5f);
        sound->RefillStream();
        EXPECT_EQ(s.mHalfToggle, c.toggleAfter);
    }
}

// A chore with a sound track, built with the editing operations and played
// on an agent of an open scene.
class AudioChoreTest : public AudioSoundTest {
protected:
    void SetUp() override {
        AudioSoundTest::SetUp();
        mScene.Open();
        MakeAgent("Radio");
    }
    void TearDown() override {
        PlaybackController::StopAll();
        DestroyAgents();
        mScene.mAgentList.DeleteAll();
        if (mScene.IsActive()) mScene.Close();
        // Deletes only controllers that nobody references; those in mControllers last until the
        // base teardown. The chore's handle is dropped before that too.
        PlaybackController::CollectUnreferenced();
        mChore.Clear();
        AudioSoundTest::TearDown();
    }
    // The cache entry holds the chore and mChore keeps a handle to it; a second call would replace
    // that handle.
    Chore& NewChore(const char* name, float length) {
        auto* chore = new Chore;
        chore->mLength = length;
        mChore = HandleBase(mCache->Create(String(name), chore, GetMetaClassDescription<Chore>()));
        // Creating the entry names only the entry, so this operation passes the name on to the
        // chore itself.
        PerformMetaOperation(chore, GetMetaClassDescription<Chore>(), nullptr, eMetaOpSetObjectName, nullptr,
                             const_cast<String*>(&mChore.GetObjectName()));
        return *chore;
    }
    // Frames as the engine runs them: the sounds follow what the chores set a frame before.
    void ChoreFrames(int count) {
        for (int i = 0; i < count; ++i) {
            Frames(1);
            ChoreInst::UpdateAll();
            AnimationManager::UpdateAll(-2);
            AnimationManager::UpdateAll(1);
        }
    }
    HandleBase mChore;
};

TEST_F(AudioChoreTest, AChoreWithASoundTrackIsHeardInItsBlockOnly) {
    Chore& chore = NewChore("radio.chore", 3.0f);
    const int track = chore.AddResource(String("tone.aud"), 0);
    ChoreResource& resource = *chore.GetResource(track);
    ASSERT_EQ(resource.mResLength, 2.0f);
    // The sound's own fade (none) and length: the block is [0.51, 2.51].
    ASSERT_EQ(resource.AddBlock(0.51f, -1.0f, KeyframedValueInterface::eTangentKnot, 0, 0, -1), 0);
    chore.GetAgent(chore.AddAgent(String("Radio")))->AddResourceIndex(track);

    Ptr<PlaybackController> controller(new PlaybackController);
    mControllers.push_back(controller);
    ASSERT_NE(chore.Play(100, nullptr, controller.Get()), nullptr);
    controller->Play();
    // 160 frames are 3.2 s, enough for the 3 s chore to end although its clock starts a frame
    // late.
    ChoreFrames(160);
    EXPECT_FALSE(controller->IsPlaying()) << "the chore ended";
    // The chore's clock starts moving in the second frame, so it reaches 0.52 s
    // in the 27th, whose chore step opens the track; the sound follows in the
    // next frame's mix, at 27 x 882, and plays its whole 2 s; silence around it.
    const std::string g = std::to_string(Gain(0.5f));
    // The sound starts at its first sample although the block is already a little way in, as that
    // lag is far below the quarter second that would move the cursor.
    Check("segments tone.raw " + g + " 23814:0:88200");
}

} // namespace
