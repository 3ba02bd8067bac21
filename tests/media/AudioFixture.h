#pragma once
// Sound tests: the mounted game folder and cache of GameStateFixture, the
// headless platform with its audio device (capturing), and ".aud" files made
// from tones that sox makes and oggenc encodes, outside the engine.
#include <cstdlib>
#include <string>
#include <vector>

#include "anim/PlaybackController.h"
#include "app/StartupTypes.h"
#include "core/FrameClock.h"
#include "media/AudioChannels.h"
#include "media/AudioData.h"
#include "media/AudioSound.h"
#include "platform/audio/AudioDevice.h"
#include "scene/GameStateFixture.h"
#include "support/HeadlessPlatform.h"

class AudioFixture : public GameStateFixture {
protected:
    void SetUp() override {
        GameStateFixture::SetUp();
        HeadlessPlatform::ResetAll();
        static const bool described = [] {
            DescribeStartupTypes();
            return true;
        }();
        (void)described;
        ResetAudioChannels();
        gTimeScale = 1.0f;
        InitAudioDevice(0);
        GetAudioDevice()->SetCapture(true);
    }
    void TearDown() override {
        mControllers.clear();
        PlaybackController::StopAll();
        GameStateFixture::TearDown();
        ReleaseDirectSound();
        ResetAudioChannels();
        HeadlessPlatform::ResetAll();
    }

    // Runs a shell command in the game folder; the test fails when it does.
    void Run(const std::string& command) {
        const std::string line = "cd '" + mTemp.Path().string() + "' && " + command;
        ASSERT_EQ(std::system(line.c_str()), 0) << line;
    }
    // `name`.ogg: a sine tone of `frequency` Hz, `seconds` long, as sox makes and oggenc encodes it.
    std::vector<uint8_t> Tone(const std::string& name, int rate, int channels, double seconds, int frequency = 440) {
        Run("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 " + name +
            ".wav synth " + std::to_string(seconds) + " sine " + std::to_string(frequency) + " vol 0.5 && oggenc -Q -o " +
            name + ".ogg " + name + ".wav");
        return Bytes(name + ".ogg");
    }
    std::vector<uint8_t> Bytes(const std::string& relative) {
        const std::string text = TempFolder::Read(mTemp.Path() / relative);
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    // `name` (".aud") made from the Ogg bytes into the game folder.
    void WriteAud(const std::string& name, const std::vector<uint8_t>& ogg,
                  const AudioData::FileOptions& options = {}) {
        std::vector<uint8_t> bytes;
        String problem;
        ASSERT_TRUE(AudioData::MakeFile(ogg, String(name.c_str()), options, bytes, problem)) << problem.c_str();
        mTemp.Write(name, std::string(bytes.begin(), bytes.end()));
    }
    AudioData* Load(const std::string& name) {
        return static_cast<AudioData*>(Handle<AudioData>(String(name.c_str())).GetHandleObjectPointer());
    }
    static std::vector<uint8_t> BufferBytes(const AudioData& data) {
        AudioBuffer* buffer = data.GetBuffer();
        const uint8_t* bytes = buffer->Lock(0, buffer->GetSize());
        return std::vector<uint8_t>(bytes, bytes + buffer->GetSize());
    }

    // A playing controller kept by the test, `length` seconds long.
    Ptr<PlaybackController> Controller(float length, uint32_t flags = 0) {
        Ptr<PlaybackController> controller(new PlaybackController);
        controller->SetLength(length);
        controller->SetFlags(flags);
        mControllers.push_back(controller);
        return controller;
    }
    // A sound of `data` under `controller`, owned by it.
    AudioSound* Sound(const std::string& data, const Ptr<PlaybackController>& controller) {
        auto* sound = new AudioSound;
        sound->SetData(Handle<AudioData>(String(data.c_str())));
        sound->SetController(controller);
        controller->AddAnonymousObjData<AudioSound>(sound);
        return sound;
    }
    // Frames of 20 ms: the clocks, the sounds, then the mix of the frame's time.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            HeadlessClock::Instance().SleepMs(20);
            PlaybackController::UpdateAll(0.02f);
            AudioSound::UpdateAll();
            GetAudioDevice()->Step();
        }
    }

    std::vector<Ptr<PlaybackController>> mControllers;
};
