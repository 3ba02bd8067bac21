/*
 * Checks how a controller's sound level is worked out and how the process copes with a sound
 * device that cannot be created. The level tests set channel volumes, controller flags and time
 * scales, then read the resulting factor and its conversion to an attenuation. The device test
 * makes creation fail with chosen error codes and reads the message boxes that the headless
 * platform recorded. Volumes, the time scale and the device are process-wide, so the fixture
 * resets them around each test.
 */
#include "anim/PlaybackController.h"
#include "core/FrameClock.h"
#include "media/AudioChannels.h"
#include "platform/audio/AudioDevice.h"
#include "scene/GameStateFixture.h"
#include "support/HeadlessPlatform.h"

namespace {

class AudioChannelsTest : public GameStateFixture {
protected:
    void SetUp() override {
        GameStateFixture::SetUp();
        HeadlessPlatform::ResetAll();
        ResetAudioChannels();
        gTimeScale = 1.0f;
    }
    void TearDown() override {
        gTimeScale = 1.0f;
        ResetAudioChannels();
        ReleaseDirectSound();
        AudioDevice::SetCreateFailure(0);
        // The fixture's reference has to go first, or the collection would leave the controller in
        // place.
        mController = Ptr<PlaybackController>();
        PlaybackController::CollectUnreferenced();
        GameStateFixture::TearDown();
    }
    Ptr<PlaybackController> mController{new PlaybackController};
};

TEST_F(AudioChannelsTest, LevelsComeFromContributionChannelAndTimeScale) {
    SetVoiceVolume(0.8f);
    SetMusicVolume(0.6f);
    SetAmbientVolume(0.4f);
    SetSoundVolume(0.2f);
    using PC = PlaybackController;
    struct Case {
        const char* what;
        uint32_t flags;
        float processScale, sceneScale;
        float level;
    };
    // Where several channel flags are set, voice goes before music and music before ambient;
    // without a flag the sound volume applies. A time scale below 0.9, from the process or the
    // scene, mutes unless time sync is off.
    for (const Case& c : {
             Case{"voice and music: voice", PC::eVoiceChannel | PC::eMusicChannel, 1, 1, 0.8f},
             Case{"music and ambient: music", PC::eMusicChannel | PC::eAmbientChannel, 1, 1, 0.6f},
             Case{"ambient", PC::eAmbientChannel, 1, 1, 0.4f},
             Case{"none: sound", 0, 1, 1, 0.2f},
             Case{"time scale 0.9 plays", 0, 0.9f, 1, 0.2f},
             Case{"0.89 mutes", 0, 0.89f, 1, 0.0f},
             Case{"0.89 with time sync off plays", PC::eTimeSyncOff, 0.89f, 1, 0.2f},
             Case{"a scene scale of 0.5 mutes", 0, 1, 0.5f, 0.0f},
             Case{"a scene scale with time sync off plays", PC::eTimeSyncOff, 1, 0.5f, 0.2f},
         }) {
        SCOPED_TRACE(c.what);
        mController->mFlags.mFlags = int(c.flags);
        gTimeScale = c.processScale;
        mScene.mTimeScale = c.sceneScale;
        mController->SetScene(&mScene);
        EXPECT_FLOAT_EQ(SoundLevelOfController(*mController), c.level);
    }

    // The contribution, times the parent's.
    mController->mFlags.mFlags = 0;
    gTimeScale = 1.0f;
    mScene.mTimeScale = 1.0f;
    Ptr<PlaybackController> parent(new PlaybackController);
    parent->mContribution = 0.5f;
    mController->SetParent(parent.Get());
    mController->mContribution = 0.5f;
    // The sound volume 0.2 times the controller's 0.5 times the parent's 0.5.
    EXPECT_FLOAT_EQ(SoundLevelOfController(*mController), 0.05f);
    // The parent is a local of this test, so it is unlinked once its check is done.
    mController->SetParent(nullptr);

    // Channels are stored as given.
    SetSoundVolume(3.0f);
    mController->mContribution = 1.0f;
    // Nothing limits the volume to 1, so a value of 3 passes straight through to the level.
    EXPECT_FLOAT_EQ(SoundLevelOfController(*mController), 3.0f);

    // The attenuation is 4000 times the decimal logarithm of the level, without its fraction and
    // no lower than -10000. So 0.5 gives -1204, half of that again gives -2408, and 2 gives a
    // positive 1204. 0.0011 would come to about -11834 and is held at the floor, which also takes
    // zero and negative levels.
    for (const auto& [level, attenuation] : std::initializer_list<std::pair<float, int32_t>>{
             {1.0f, 0}, {0.5f, -1204}, {0.25f, -2408}, {2.0f, 1204}, {0.001f, -10000}, {0.0011f, -10000},
             {0.0f, -10000}, {-1.0f, -10000}})
        EXPECT_EQ(LevelToAttenuation(level), attenuation) << level;
}

TEST_F(AudioChannelsTest, AFailedDeviceShowsItsBoxAndTheProcessGoesOnWithoutSound) {
    const std::string kHead = "Unable to create audio device!";
    const std::string kTail = "   Try shutting down all open programs.";
    struct Case {
        int32_t error;
        const char* reason;
    };
    // The last code is not one of the named errors, so the box shows the head and the tail with no
    // reason between them.
    for (const Case& c : {Case{AudioDevice::kErrOutOfMemory, "  Insufficient memory."},
                          Case{AudioDevice::kErrAllocated, "  Audio device already in use."},
                          Case{AudioDevice::kErrNoDriver, "  No sound driver is available for use."},
                          Case{int32_t(0x80004005), ""}}) {
        // Emptied for each round so that exactly one box is expected, whatever the rounds before
        // showed.
        HeadlessMessageBoxes::Instance().Reset();
        AudioDevice::SetCreateFailure(c.error);
        // True is returned even though no device was made: callers go on and must expect
        // GetAudioDevice() to be null.
        EXPECT_TRUE(InitAudioDevice(7));
        EXPECT_EQ(GetAudioDevice(), nullptr);
        const auto& shown = HeadlessMessageBoxes::Instance().GetShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, kHead + c.reason + kTail);
        EXPECT_EQ(shown[0].caption, "Velquist Games");
        EXPECT_EQ(shown[0].owner, 0u);
        EXPECT_EQ(shown[0].style, 0x2030u);
    }
    // A failure is not remembered. Once creation works again the next call makes the device, and a
    // further call keeps the same one without showing a box.
    AudioDevice::SetCreateFailure(0);
    HeadlessMessageBoxes::Instance().Reset();
    EXPECT_TRUE(InitAudioDevice(7)) << "a later call tries again";
    AudioDevice* device = GetAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(InitAudioDevice(7));
    EXPECT_EQ(GetAudioDevice(), device) << "a second call changes nothing";
    EXPECT_TRUE(HeadlessMessageBoxes::Instance().GetShown().empty());
    ReleaseDirectSound();
    EXPECT_EQ(GetAudioDevice(), nullptr);
}

} // namespace
