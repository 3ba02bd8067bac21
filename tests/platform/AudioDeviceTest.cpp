#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/WaveFile.h"
#include "support/HeadlessPlatform.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

class AudioDeviceTest : public HeadlessPlatform {
protected:
    void SetUp() override {
        HeadlessPlatform::SetUp();
        int32_t error = 1;
        mDevice = AudioDevice::Create(error);
        ASSERT_TRUE(mDevice);
        EXPECT_EQ(error, 0);
    }
    // A buffer holding `samples`.
    AudioBuffer* Buffer(int channels, uint32_t rate, const std::vector<int16_t>& samples) {
        AudioBuffer* buffer = mDevice->CreateBuffer(channels, rate, uint32_t(samples.size() * 2));
        std::memcpy(buffer->Lock(0, buffer->GetSize()), samples.data(), samples.size() * 2);
        buffer->Unlock();
        return buffer;
    }
    std::vector<int16_t> Mix(uint32_t frames) {
        // Not silence to begin with: a mix writes every sample, silence too.
        std::vector<int16_t> out(2 * frames, int16_t(0x5A5A));
        mDevice->Mix(out.data(), frames);
        return out;
    }
    std::unique_ptr<AudioDevice> mDevice;
};

TEST_F(AudioDeviceTest, BuffersAreMadeZeroFilledInTheFormatsOfTheEngine) {
    struct Case {
        int channels;
        uint32_t rate, bytes;
        bool made;
        uint32_t size;
    };
    for (const Case& c : {Case{1, 22050, 100, true, 100}, Case{2, 44100, 103, true, 100}, Case{2, 8000, 3, false, 0},
                          Case{0, 44100, 100, false, 0}, Case{3, 44100, 120, false, 0}, Case{1, 0, 100, false, 0},
                          Case{1, AudioDevice::kMinSampleRate - 1, 100, false, 0},
                          Case{1, AudioDevice::kMaxSampleRate + 1, 100, false, 0},
                          Case{1, AudioDevice::kMinSampleRate, 100, true, 100},
                          Case{1, 44100, AudioDevice::kMaxBufferBytes + 1, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.channels << " " << c.rate << " " << c.bytes);
        std::unique_ptr<AudioBuffer> buffer(mDevice->CreateBuffer(c.channels, c.rate, c.bytes));
        ASSERT_EQ(buffer != nullptr, c.made);
        if (!buffer) continue;
        EXPECT_EQ(buffer->GetSize(), c.size) << "whole blocks";
        const uint8_t* bytes = buffer->Lock(0, c.size);
        EXPECT_TRUE(std::all_of(bytes, bytes + c.size, [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(buffer->Lock(c.size - 2, 4), nullptr) << "past the end";
        EXPECT_EQ(buffer->GetStatus(), 0u);
    }
}

TEST_F(AudioDeviceTest, AStereoBufferAtTheMixRatePlaysAsItIsAndAMonoOneOnBothSides) {
    std::unique_ptr<AudioBuffer> stereo(Buffer(2, 44100, {100, -200, 300, -400, 500, -600}));
    stereo->Play(false);
    EXPECT_EQ(Mix(4), (std::vector<int16_t>{100, -200, 300, -400, 500, -600, 0, 0}));
    EXPECT_EQ(stereo->GetStatus(), 0u) << "stopped at its end";
    EXPECT_EQ(stereo->GetCurrentPosition(), 0u);

    std::unique_ptr<AudioBuffer> mono(Buffer(1, 44100, {1000, 2000}));
    mono->Play(true);
    EXPECT_EQ(mono->GetStatus(), AudioBuffer::eStatusPlaying | AudioBuffer::eStatusLooping);
    EXPECT_EQ(Mix(3), (std::vector<int16_t>{1000, 1000, 2000, 2000, 1000, 1000})) << "looping";
    EXPECT_EQ(mono->GetCurrentPosition(), 2u);
}

// The energy of one side of a mix above `above` Hz, in decibels against its energy
// within 100 Hz of `tone`: a Hann-windowed transform of `frames` frames from `from`.
double EnergyAboveAgainstTone(const std::vector<int16_t>& mix, size_t from, size_t frames, double above,
                              double tone) {
    std::vector<double> windowed(frames), cosines(frames), sines(frames);
    for (size_t i = 0; i < frames; ++i) {
        cosines[i] = std::cos(2 * M_PI * double(i) / double(frames));
        sines[i] = std::sin(2 * M_PI * double(i) / double(frames));
        windowed[i] = mix[2 * (from + i)] * (0.5 - 0.5 * cosines[i]);
    }
    double high = 0, near = 0;
    for (size_t k = 1; k < frames / 2; ++k) {
        const double hz = double(k) * AudioDevice::kMixRate / double(frames);
        const bool inTone = std::fabs(hz - tone) <= 100;
        if (!inTone && hz <= above) continue;
        double re = 0, im = 0;
        for (size_t i = 0, at = 0; i < frames; ++i, at = (at + k) % frames) {
            re += windowed[i] * cosines[at];
            im -= windowed[i] * sines[at];
        }
        (inTone ? near : high) += re * re + im * im;
    }
    return 10 * std::log10(high / near);
}

// A buffer at a lower rate than the mix's carries nothing above its own half rate:
// its mix must not either (interpolating linearly leaves the tone's images some 45 dB
// down, heard as hiss over every voice).
TEST_F(AudioDeviceTest, ABufferAtALowerRateAddsNothingAboveItsHalfRate) {
    struct Case {
        int channels;
        uint32_t rate;
        double tone;
    };
    for (const Case& c : {Case{1, 16000, 1000}, Case{2, 22050, 1000}, Case{1, 11025, 440}}) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate);
        std::vector<int16_t> samples(size_t(c.rate) * size_t(c.channels));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(std::lround(16000 * std::sin(2 * M_PI * c.tone * double(i / c.channels) / c.rate)));
        std::unique_ptr<AudioBuffer> buffer(Buffer(c.channels, c.rate, samples));
        buffer->Play(true);
        const std::vector<int16_t> mix = Mix(8000);
        EXPECT_LE(EnergyAboveAgainstTone(mix, 3000, 4096, c.rate / 2 + 500, c.tone), -80.0);
    }
}

// A 1,000-Hz tone at 16,000 Hz, looping, heard as the tone it is wherever its cursor
// goes: across the loop's end, after a cursor move, after a change of rate while it
// plays (a rate out of range is refused), and, not looping, to its end.
TEST_F(AudioDeviceTest, AResampledBufferFollowsItsCursorAcrossLoopsMovesAndRateChanges) {
    constexpr uint32_t kFrames = 1600; // 100 periods of 16 frames
    std::vector<int16_t> samples(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) samples[i] = int16_t(std::lround(16000 * std::sin(2 * M_PI * i / 16.0)));
    enum class Change { None, Move, Rate };
    struct Case {
        const char* name;
        Change change;
    };
    for (const Case& c : {Case{"across the loop's end", Change::None}, Case{"after a cursor move", Change::Move},
                          Case{"after a rate change", Change::Rate}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<AudioBuffer> buffer(Buffer(1, 16000, samples));
        buffer->Play(true);
        // Where each mix frame's source position lies, in source frames.
        double at = 0, step = 16000.0 / AudioDevice::kMixRate;
        std::vector<int16_t> mix = Mix(3000);
        std::vector<double> positions;
        for (uint32_t i = 0; i < 3000; ++i, at += step) positions.push_back(at);
        if (c.change == Change::Move) {
            EXPECT_TRUE(buffer->SetCurrentPosition(805 * 2));
            at = 805;
        } else if (c.change == Change::Rate) {
            EXPECT_FALSE(buffer->SetFrequency(AudioDevice::kMaxSampleRate + 1));
            EXPECT_EQ(buffer->GetSampleRate(), 16000u);
            EXPECT_TRUE(buffer->SetFrequency(24000));
            step = 24000.0 / AudioDevice::kMixRate;
        }
        const std::vector<int16_t> more = Mix(5000);
        mix.insert(mix.end(), more.begin(), more.end());
        for (uint32_t i = 0; i < 5000; ++i, at += step) positions.push_back(at);
        int worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < positions.size(); ++i) {
            // A move crossfades for 220 frames (ABufferBegunPartWayRampsIn checks them).
            if (c.change == Change::Move && i >= 3000 && i < 3000 + AudioBuffer::kFadeFrames) continue;
            const int ideal = int(std::lround(16000 * std::sin(2 * M_PI * positions[i] / 16.0)));
            const int error = std::abs(mix[2 * i] - ideal);
            if (error > worst) worst = error, worstAt = i;
            ASSERT_EQ(mix[2 * i], mix[2 * i + 1]) << "mono on both sides";
        }
        // A restart lands within 1/80 of a mix frame of the cursor at 24,000 Hz: 0.3 us.
        EXPECT_LE(worst, 60) << "at mix frame " << worstAt;
        EXPECT_EQ(buffer->GetCurrentPosition(), uint32_t(std::fmod(at, kFrames)) * 2);
        buffer.reset();
        Mix(AudioBuffer::kFadeFrames); // its fade-out, before the next case's mix
    }
    std::unique_ptr<AudioBuffer> once(Buffer(1, 16000, samples));
    once->Play(false);
    Mix(4409);
    EXPECT_EQ(once->GetStatus(), AudioBuffer::eStatusPlaying) << "1600 frames last some 4410 mix frames";
    EXPECT_EQ(once->GetCurrentPosition(), 1599u * 2);
    const std::vector<int16_t> last = Mix(3);
    EXPECT_EQ(once->GetStatus(), 0u);
    EXPECT_EQ(once->GetCurrentPosition(), 0u);
    EXPECT_EQ(once->GetFramesPlayed(), 1600u);
    EXPECT_EQ(last[4], 0) << "nothing after its end";
}

TEST_F(AudioDeviceTest, VolumesScaleAndTheSumSaturates) {
    std::unique_ptr<AudioBuffer> a(Buffer(1, 44100, std::vector<int16_t>(4, 20000)));
    std::unique_ptr<AudioBuffer> b(mDevice->DuplicateBuffer(*a));
    struct Case {
        int32_t volume;
        int32_t kept;
        int16_t one;
    };
    // Hundredths of a decibel; -602 halves the amplitude, and a positive one is full.
    for (const Case& c : {Case{0, 0, 20000}, Case{-602, -602, 10000}, Case{-1204, -1204, 5000},
                          Case{+1204, 0, 20000}, Case{-10000, -10000, 0}, Case{-20000, -10000, 0}}) {
        a->SetVolume(c.volume);
        EXPECT_EQ(a->GetVolume(), c.kept) << c.volume;
        a->SetCurrentPosition(0);
        a->Play(false);
        EXPECT_EQ(Mix(1)[0], c.one) << c.volume;
        a->Stop();
    }
    a->SetVolume(0);
    a->SetCurrentPosition(0);
    a->Play(false);
    b->Play(false);
    EXPECT_EQ(Mix(1), (std::vector<int16_t>{32767, 32767})) << "40000 saturates";
}

TEST_F(AudioDeviceTest, ADuplicateSharesTheSamplesAndKeepsItsOwnCursorAndState) {
    std::unique_ptr<AudioBuffer> original(Buffer(1, 44100, {1, 2, 3, 4}));
    std::unique_ptr<AudioBuffer> copy(mDevice->DuplicateBuffer(*original));
    EXPECT_EQ(copy->GetSize(), 8u);
    EXPECT_EQ(copy->Lock(0, 8), original->Lock(0, 8)) << "one sample memory";
    EXPECT_TRUE(copy->SetCurrentPosition(6));
    EXPECT_FALSE(copy->SetCurrentPosition(8)) << "past the end: refused";
    EXPECT_EQ(copy->GetCurrentPosition(), 6u) << "the cursor stays";
    EXPECT_TRUE(copy->SetCurrentPosition(5));
    EXPECT_EQ(copy->GetCurrentPosition(), 4u) << "on a block";
    copy->Play(false);
    EXPECT_EQ(original->GetStatus(), 0u);
    Mix(2);
    EXPECT_EQ(copy->GetFramesPlayed(), 2u) << "from its own cursor";
    EXPECT_EQ(original->GetCurrentPosition(), 0u);
    EXPECT_EQ(mDevice->GetBufferCount(), 2);
    copy.reset();
    EXPECT_EQ(mDevice->GetBufferCount(), 1);
    // A buffer that outlives its device is mixed no more but stays usable.
    mDevice.reset();
    original->Play(true);
    EXPECT_EQ(original->GetStatus(), AudioBuffer::eStatusPlaying | AudioBuffer::eStatusLooping);
}

// A sound cut short fades out over 220 frames (5 ms) instead of stepping to silence:
// stopped (its cursor staying where the stop found it) or deleted while it plays. A
// play during the fade ends the fade.
TEST_F(AudioDeviceTest, AStopOrADeleteWhilePlayingFadesOutAndAPlayEndsTheFade) {
    // The largest step between two frames of a mix, on the left side.
    auto largestStep = [](const std::vector<int16_t>& out) {
        int step = 0;
        for (size_t i = 2; i < out.size(); i += 2) step = std::max(step, std::abs(out[i] - out[i - 2]));
        return step;
    };
    const std::vector<int16_t> loud(1000, 30000);
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "stopped");
        std::unique_ptr<AudioBuffer> a(Buffer(1, 44100, loud));
        a->Play(true);
        std::vector<int16_t> out = Mix(10);
        const uint32_t at = a->GetCurrentPosition();
        if (deleted) a.reset();
        else a->Stop();
        const std::vector<int16_t> fade = Mix(300);
        out.insert(out.end(), fade.begin(), fade.end());
        EXPECT_LE(largestStep(out), 30000 / 220 + 1);
        EXPECT_GT(fade[2 * 200], 0) << "still fading after 200 frames";
        EXPECT_TRUE(std::all_of(fade.begin() + 2 * 220, fade.end(), [](int16_t v) { return v == 0; }))
            << "silent after 220";
        if (deleted) continue;
        EXPECT_EQ(a->GetStatus(), 0u);
        EXPECT_EQ(a->GetCurrentPosition(), at) << "the fade moves no cursor";
        EXPECT_EQ(a->GetFramesPlayed(), 10u);
        // Resumed part-way, it ramps in; a stop undone before a mix breaks nothing.
        a->Play(true);
        a->Stop();
        a->Play(true);
        const std::vector<int16_t> resumed = Mix(3);
        EXPECT_EQ(resumed, (std::vector<int16_t>{135, 135, 272, 272, 408, 408})) << "no fade sounds under the ramp";
        a->Stop();
        Mix(AudioBuffer::kFadeFrames);
    }
    // One that stopped at its own end has nothing to fade.
    std::unique_ptr<AudioBuffer> once(Buffer(1, 44100, {1000, 1000}));
    once->Play(false);
    Mix(4);
    once.reset();
    EXPECT_EQ(Mix(2), (std::vector<int16_t>(4, 0)));
}

// A sound begun part-way ramps in over 220 frames (5 ms) as a stop fades out: a play
// resumed after a stop, and a cursor moved while playing (the old place fading out
// under the new), at the mix rate and resampled. A play from the first frame is whole.
TEST_F(AudioDeviceTest, ABufferBegunPartWayRampsIn) {
    // A 1,000-Hz tone at amplitude 16,000: between two frames it steps by 2,280 at most.
    auto tone = [](uint32_t rate) {
        std::vector<int16_t> samples(rate / 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(std::lround(16000 * std::sin(2 * M_PI * 1000.0 * double(i) / rate)));
        return samples;
    };
    auto largestStep = [](const std::vector<int16_t>& out) {
        int step = 0;
        for (size_t i = 2; i < out.size(); i += 2) step = std::max(step, std::abs(out[i] - out[i - 2]));
        return step;
    };
    auto level = [](const std::vector<int16_t>& out, size_t from, size_t to) {
        int peak = 0;
        for (size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(int(out[2 * i])));
        return peak;
    };
    enum class Begin { FromStart, Resumed, Moved };
    const struct {
        const char* name;
        Begin begin;
    } cases[] = {{"from the first frame", Begin::FromStart}, {"resumed", Begin::Resumed}, {"moved", Begin::Moved}};
    for (const uint32_t rate : {44100u, 16000u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rate) + " Hz");
            std::unique_ptr<AudioBuffer> buffer(Buffer(1, rate, tone(rate)));
            std::vector<int16_t> out;
            if (c.begin != Begin::FromStart) {
                buffer->Play(false);
                out = Mix(1000);
                if (c.begin == Begin::Resumed) {
                    buffer->Stop();
                    Mix(AudioBuffer::kFadeFrames + 1000);
                    out.clear();
                    buffer->Play(false);
                } else {
                    // A quarter period on: without a crossfade, a step of 16,000.
                    ASSERT_TRUE(buffer->SetCurrentPosition((buffer->GetCurrentPosition() / 2 + rate / 4000) * 2));
                }
            } else {
                buffer->Play(false);
            }
            const size_t begun = out.size() / 2;
            const std::vector<int16_t> more = Mix(1000);
            out.insert(out.end(), more.begin(), more.end());
            EXPECT_LE(largestStep(out), 3000) << "no click";
            if (c.begin == Begin::Resumed) {
                EXPECT_LE(std::abs(out[0]), 16000 / 220 + 1) << "rising from silence";
                EXPECT_LT(level(out, 0, 22), 16000 / 5) << "a tenth of the way in";
            } else if (c.begin == Begin::FromStart) {
                EXPECT_GT(level(out, 0, 22), 15000) << "whole: its first half period at full level";
            }
            EXPECT_GT(level(out, begun + 300, begun + 1000), 15500) << "at full level after 220 frames";
            buffer.reset();
            Mix(AudioBuffer::kFadeFrames);
        }
    }
}

// A deleted buffer's fade-out keeps a copy of the few samples it reaches: it sounds
// as a stop of the same buffer would, across a loop's end, a buffer's end and rates.
TEST_F(AudioDeviceTest, ADeletedBuffersFadeSoundsAsItsStopWould) {
    const struct {
        const char* name;
        int channels;
        uint32_t rate;
        bool looping;
        uint32_t frames;
        uint32_t mixedFirst;
    } cases[] = {
        {"a short loop at an odd rate", 1, 30011, true, 37, 50},
        {"stereo ending within the fade", 2, 48000, false, 400, 300},
        {"a loop at the highest rate", 2, AudioDevice::kMaxSampleRate, true, 5000, 10},
        {"at the mix rate", 1, 44100, false, 1000, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> samples(size_t(c.frames) * size_t(c.channels));
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(int(i * 977 % 20000) - 10000);
        std::vector<int16_t> heard[2];
        for (const bool deleted : {false, true}) {
            std::unique_ptr<AudioBuffer> buffer(Buffer(c.channels, c.rate, samples));
            buffer->SetVolume(-300);
            buffer->Play(c.looping);
            Mix(c.mixedFirst);
            if (deleted) buffer.reset();
            else buffer->Stop();
            heard[deleted] = Mix(AudioBuffer::kFadeFrames + 20);
        }
        EXPECT_NE(heard[0], std::vector<int16_t>(heard[0].size(), 0)) << "a fade sounds";
        EXPECT_EQ(heard[1], heard[0]);
    }
}

// A device that is not mixing (a frozen clock, a paused output) still lets the
// sample memory of deleted buffers go: their fade-outs are few and short.
TEST_F(AudioDeviceTest, ADeviceThatDoesNotMixKeepsLittleOfTheBuffersDeletedWhilePlaying) {
    for (int i = 0; i < 300; ++i) {
        std::unique_ptr<AudioBuffer> buffer(mDevice->CreateBuffer(2, 44100, 100000));
        buffer->Play(true);
    }
    // At most kMaxTails fades of 220 frames of 16-bit stereo at the mix rate.
    EXPECT_LE(mDevice->GetTailBytes(), AudioDevice::kMaxTails * (AudioBuffer::kFadeFrames + 1) * 4);
    EXPECT_GT(mDevice->GetTailBytes(), 0u);
    Mix(AudioBuffer::kFadeFrames);
    EXPECT_EQ(mDevice->GetTailBytes(), 0u) << "the mix ends them";
}

TEST_F(AudioDeviceTest, TheFramesPlayedCountEveryLapOfALoopAtTheBuffersRate) {
    std::unique_ptr<AudioBuffer> ring(Buffer(2, 44100, std::vector<int16_t>(200, 1)));
    ring->Play(true);
    Mix(250);
    EXPECT_EQ(ring->GetFramesPlayed(), 250u) << "two and a half laps of 100";
    EXPECT_EQ(ring->GetCurrentPosition(), 50u * 4);
    ring->SetCurrentPosition(0);
    EXPECT_EQ(ring->GetFramesPlayed(), 250u) << "a cursor move plays nothing";
    std::unique_ptr<AudioBuffer> half(Buffer(1, 22050, std::vector<int16_t>(100, 1)));
    half->Play(true);
    Mix(301);
    EXPECT_EQ(half->GetFramesPlayed(), 150u) << "at half the mix rate";
}

TEST_F(AudioDeviceTest, EachHeadlessStepMixesTheClocksTimeSinceTheLastAndTheCaptureIsWrittenAtRelease) {
    TempFolder temp;
    const std::string path = (temp.Path() / "mix.wav").string();
    setenv(kAudioCaptureSetting, path.c_str(), 1);
    int32_t error = 0;
    mDevice = AudioDevice::Create(error);
    unsetenv(kAudioCaptureSetting);
    std::unique_ptr<AudioBuffer> tone(Buffer(1, 44100, std::vector<int16_t>(1000, 7)));
    tone->Play(true);
    mDevice->Step();
    EXPECT_TRUE(mDevice->GetCapture().empty()) << "no time yet";
    // 3 ms is 132.3 frames: the fraction waits for the next step.
    for (uint32_t ms : {3u, 3u, 14u, 1000u}) {
        HeadlessClock::Instance().SleepMs(ms);
        mDevice->Step();
    }
    EXPECT_EQ(mDevice->GetCapture().size(), 2u * 44982) << "1020 ms at 44.1 frames a millisecond";
    EXPECT_EQ(mDevice->GetCapture()[2 * 44981], 7);
    const std::vector<uint8_t> expected = MakeWaveFile(mDevice->GetCapture(), 2, 44100);
    tone.reset();
    mDevice.reset();
    const std::string written = TempFolder::Read(path);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_EQ(std::memcmp(written.data(), expected.data(), expected.size()), 0);
    EXPECT_EQ(written.substr(0, 4), "RIFF");
    EXPECT_EQ(written.substr(8, 8), "WAVEfmt ");
}

TEST_F(AudioDeviceTest, AnInjectedFailureMakesNoDevice) {
    AudioDevice::SetCreateFailure(AudioDevice::kErrAllocated);
    int32_t error = 0;
    EXPECT_EQ(AudioDevice::Create(error), nullptr);
    EXPECT_EQ(error, AudioDevice::kErrAllocated);
    AudioDevice::SetCreateFailure(0);
    EXPECT_NE(AudioDevice::Create(error), nullptr);
}

} // namespace
