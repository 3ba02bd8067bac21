#include "media/VoiceFixture.h"

#include "platform/MessageBoxes.h"

#include <functional>

namespace {

class VoiceSoundTest : public VoiceFixture {
protected:
    void SetUp() override {
        VoiceFixture::SetUp();
        Tone16k("tone", 2.0);
        WriteVox("tone.vox", "tone", {false, 2.0f});
    }
    VoiceSound* Voice(const std::string& data, const Ptr<PlaybackController>& controller) {
        auto* voice = new VoiceSound;
        voice->SetVoiceData(Handle<VoiceData>(String(data.c_str())));
        voice->SetController(controller);
        controller->AddAnonymousObjData<VoiceSound>(voice);
        return voice;
    }
    void VoiceFrames(int count) {
        for (int i = 0; i < count; ++i) {
            HeadlessClock::Instance().SleepMs(20);
            PlaybackController::UpdateAll(0.02f);
            VoiceSound::UpdateAll();
            GetAudioDevice()->Step();
        }
    }
    // A table of made files: the members given, no packets.
    void WriteTable(const std::string& name, int rate, float length) {
        VoiceData data;
        data.mMode = 0;
        data.mPacketSamples = 160;
        data.mSampleRate = rate;
        data.mLength = length;
        std::vector<uint8_t> file;
        ASSERT_TRUE(VoiceData::WriteFile(data, String(name.c_str()), file));
        mTemp.Write(name, std::string(file.begin(), file.end()));
    }
};

TEST_F(VoiceSoundTest, VoicesFollowTheirControllersByTheVoiceRules) {
    using PC = PlaybackController;
    SetVoiceVolume(0.8f);
    struct Case {
        const char* what;
        uint32_t flags;
        float cursor;                                         // the voice's time before the update
        std::function<void(PlaybackController&)> change;      // then the controller's change
        bool playing;                                         // after the update
        float cursorAfter;                                    // -1: any
        float voiceVolume;                                    // the line's level, or -1
    };
    auto at = [](float time) { return [time](PlaybackController& c) { c.mTime = time; }; };
    const Case cases[] = {
        {"a drift of 0.5 s stays", 0, 0.5f, at(1.0f), true, 0.5f, -1},
        {"a drift of 0.51 s moves", 0, 0.5f, at(1.01f), true, 1.01f, -1},
        {"a line at no contribution plays on", PC::eVoiceChannel, 0.5f,
         [](PlaybackController& c) { c.mTime = 0.5f; c.mContribution = 0.0f; }, true, 0.5f, 0.8f},
        {"a line at time scale 0.5 plays on", PC::eVoiceChannel, 0.5f,
         [](PlaybackController& c) { c.mTime = 0.5f; gTimeScale = 0.5f; }, true, 0.5f, 0.8f},
        {"past its length, 0.09 s apart, runs on", 0, 1.96f, at(2.05f), true, -1, -1},
        {"past its length, 0.11 s apart, stops", 0, 1.96f, at(2.07f), false, -1, -1},
        {"a paused looping controller stops at once", PC::eLooping, 0.5f,
         [](PlaybackController& c) { c.mTime = 0.5f; c.Pause(); }, false, -1, -1},
        {"a paused controller runs on within 0.1 s", 0, 0.5f,
         [](PlaybackController& c) { c.mTime = 0.55f; c.Pause(); }, true, -1, -1},
        {"a paused controller stops past 0.1 s", 0, 0.5f,
         [](PlaybackController& c) { c.mTime = 0.61f; c.Pause(); }, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gTimeScale = 1.0f;
        Ptr<PlaybackController> controller = Controller(2.0f, c.flags);
        VoiceSound* voice = Voice("tone.vox", controller);
        controller->Play();
        VoiceFrames(1);
        ASSERT_TRUE(voice->IsBufferPlaying());
        voice->SetPlayTime(c.cursor);
        c.change(*controller);
        voice->Update();
        EXPECT_EQ(voice->IsBufferPlaying(), c.playing);
        if (c.cursorAfter >= 0) {
            EXPECT_NEAR(voice->GetPlayTime(), c.cursorAfter, 1.0f / 16000);
        }
        if (c.voiceVolume >= 0) {
            EXPECT_EQ(voice->GetBuffer()->GetVolume(), LevelToAttenuation(c.voiceVolume));
        }
        controller->Stop();
    }
    gTimeScale = 1.0f;
}

// A voice whose clock passed its start during the frame starts from its first
// sample, a line at "Volume Voice" whatever its clock's contribution (a chore's,
// rising as the line begins); only a voice far from its clock's time starts there.
TEST_F(VoiceSoundTest, AVoiceStartsWholeUnlessItsClockIsFarIntoIt) {
    using PC = PlaybackController;
    SetVoiceVolume(0.8f);
    SetSoundVolume(0.5f);
    const struct {
        const char* what;
        uint32_t flags;
        float time;         // the clock's when the voice first updates
        float contribution; // the clock's
        float cursor;       // where the voice starts
        float level;        // its level
    } cases[] = {
        {"a line 6 ms in, its contribution rising", PC::eVoiceChannel, 0.006f, 0.1f, 0.0f, 0.8f},
        {"a line 6 ms in", PC::eVoiceChannel, 0.006f, 1.0f, 0.0f, 0.8f},
        {"a voice 6 ms in", 0, 0.006f, 1.0f, 0.0f, 0.5f},
        {"a voice 1 s in", 0, 1.0f, 1.0f, 1.0f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ptr<PlaybackController> controller = Controller(2.0f, c.flags);
        VoiceSound* voice = Voice("tone.vox", controller);
        controller->mContribution = c.contribution;
        controller->Play();
        controller->mTime = c.time;
        voice->Update();
        ASSERT_TRUE(voice->IsBufferPlaying());
        EXPECT_NEAR(voice->GetPlayTime(), c.cursor, 1.0f / 16000);
        EXPECT_EQ(voice->GetBuffer()->GetVolume(), LevelToAttenuation(c.level));
        controller->Stop();
    }
}

// How late a voice that is not a spoken line falls behind its clock: one whose clock is
// up to 0.1 s in when it first updates (a chore's clock passes the block's start during
// a frame) starts from its first sample, and a second later it is still that far behind,
// since a playing voice is moved only once it is over 0.5 s off. Further in, it starts
// at its clock.
TEST_F(VoiceSoundTest, AVoiceStartedWholeStaysAsLateAsItsClockWasIn) {
    for (const float in : {0.02f, 0.05f, 0.099f, 0.11f, 0.3f}) {
        SCOPED_TRACE(in);
        Ptr<PlaybackController> controller = Controller(2.0f);
        VoiceSound* voice = Voice("tone.vox", controller);
        controller->Play();
        controller->mTime = in;
        voice->Update();
        VoiceFrames(50);
        ASSERT_TRUE(voice->IsBufferPlaying());
        const float late = controller->mTime - voice->GetPlayTime();
        EXPECT_NEAR(late, in <= VoiceSound::kRunOnSeconds ? in : 0.0f, 0.025f) << controller->mTime;
        controller->Stop();
    }
}

TEST_F(VoiceSoundTest, TheBufferHoldsTheLineAndAFailedOneShowsTheBox) {
    WriteTable("rate.vox", 22050, 2.0f);
    Ptr<PlaybackController> controller = Controller(2.0f);
    VoiceSound* voice = Voice("rate.vox", controller);
    ASSERT_NE(voice->GetBuffer(), nullptr);
    EXPECT_EQ(voice->GetBuffer()->GetSize(), 88200u) << "two bytes for each of 2.0 x 22050 samples";
    EXPECT_TRUE(HeadlessMessageBoxes::Instance().GetShown().empty());

    // The tone's buffer holds its decoded line.
    VoiceSound* tone = Voice("tone.vox", Controller(2.0f));
    const std::vector<int16_t> decoded = DecodeAll(*LoadVoice("tone.vox"));
    AudioBuffer* buffer = tone->GetBuffer();
    ASSERT_EQ(buffer->GetSize(), decoded.size() * 2);
    EXPECT_EQ(std::memcmp(buffer->Lock(0, buffer->GetSize()), decoded.data(), buffer->GetSize()), 0);

    WriteTable("empty.vox", 16000, 0.0f);
    VoiceSound* empty = Voice("empty.vox", Controller(1.0f));
    EXPECT_EQ(empty->GetBuffer(), nullptr);
    const auto& shown = HeadlessMessageBoxes::Instance().GetShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Unable to create audio buffer!.");
    EXPECT_EQ(shown[0].caption, "Velquist Games");
    EXPECT_EQ(shown[0].style, uint32_t(MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK));
}

TEST_F(VoiceSoundTest, TheControllersStopReleasesDataControllerAndCallback) {
    Ptr<PlaybackController> controller = Controller(2.0f);
    VoiceSound* voice = Voice("tone.vox", controller);
    Handle<VoiceData> data(String("tone.vox"));
    controller->Play();
    VoiceFrames(2);
    EXPECT_TRUE(data.GetHandleObjectInfo()->IsInUse());
    const int callbacks = controller->GetStoppedCallbacks().GetCount();
    controller->FireStopped();
    EXPECT_FALSE(voice->IsBufferPlaying());
    EXPECT_EQ(voice->GetController().Get(), nullptr);
    EXPECT_FALSE(data.GetHandleObjectInfo()->IsInUse());
    EXPECT_EQ(controller->GetStoppedCallbacks().GetCount(), callbacks - 1);
    const int voices = VoiceSound::GetCount();
    mControllers.clear();
    controller = Ptr<PlaybackController>();
    PlaybackController::CollectUnreferenced();
    EXPECT_EQ(VoiceSound::GetCount(), voices - 1) << "deleted with its controller";
}

} // namespace
