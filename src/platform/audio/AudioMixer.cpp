#include "platform/audio/AudioMixer.h"

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioResampler.h"

#include <algorithm>
#include <cmath>

int32_t AudioMixer::GainOf(int32_t volume) {
    return int32_t(std::lround(std::pow(10.0, double(volume) / 2000.0) * 65536.0));
}

void AudioMixer::Saturate(const int32_t* sum, int16_t* out, uint32_t samples) {
    for (uint32_t i = 0; i < samples; ++i) out[i] = int16_t(std::clamp(sum[i], -32768, 32767));
}

namespace {

// The frames resampled at a time, in mix frames.
constexpr uint32_t kChunk = 256;

// The mix frames from a 32.32 position to the buffer's end at `step` a frame: the
// last one is the last whose position lies before the end.
uint64_t FramesToEnd(uint64_t position, uint64_t end, uint64_t step) {
    return position >= end ? 0 : (end - position + step - 1) / step;
}

// Moves a 32.32 position by `frames` mix frames and counts the buffer frames passed.
void Advance(uint64_t& position, uint64_t step, uint32_t frames, uint64_t& played, uint32_t& fraction) {
    const uint64_t moved = uint64_t(frames) * step;
    position += moved;
    const uint64_t passed = uint64_t(fraction) + (moved & 0xFFFFFFFFu);
    played += (moved >> 32) + (passed >> 32);
    fraction = uint32_t(passed);
}

// A float sample scaled to the sum's units, rounded to the nearest (the mix's
// sums stay far inside 32 bits); inline, where lrint is a call of the library's.
inline int32_t Rounded(float v) { return int32_t(v + (v >= 0.0f ? 0.5f : -0.5f)); }

// Adds `frames` resampled frames, at the 16.16 gain times `share(i)` (1 for a plain
// play, the fade's share of it for a fade), to `sum`: mono on both sides.
template <class Share>
void AddResampled(const float* from, int channels, int32_t gain, Share share, int32_t* sum, uint32_t frames) {
    // Float samples are of full scale 1: 32768 in 16 bits, times a 16.16 gain.
    const float scale = float(gain) / 2.0f;
    if (channels == 2) {
        for (uint32_t i = 0; i < 2 * frames; ++i) sum[i] += Rounded(from[i] * scale * share(i / 2));
    } else {
        for (uint32_t i = 0; i < frames; ++i) {
            const int32_t v = Rounded(from[i] * scale * share(i));
            sum[2 * size_t(i)] += v;
            sum[2 * size_t(i) + 1] += v;
        }
    }
}

// Adds `frames` frames of `count` at the mix rate, from `first` on (wrapping at the
// count), at the 16.16 gain times shareOf(i) / kFadeFrames (a fade's or a ramp's
// share, in mix frames), to `sum`: mono on both sides.
template <class ShareOf>
void AddShared(const int16_t* samples, int channels, uint32_t count, uint32_t first, int32_t gain, ShareOf shareOf,
               int32_t* sum, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t frame = uint32_t((uint64_t(first) + i) % count);
        const int64_t shared = int64_t(gain) * shareOf(i) / AudioBuffer::kFadeFrames;
        for (int side = 0; side < 2; ++side) {
            const int64_t v = samples[size_t(frame) * size_t(channels) + (channels == 2 ? side : 0)];
            sum[2 * size_t(i) + side] += int32_t((v * shared) >> 16);
        }
    }
}

} // namespace

uint64_t AudioMixer::StepOf(const AudioBuffer& buffer) {
    return (uint64_t(buffer.mSampleRate) << 32) / AudioDevice::kMixRate;
}

bool AudioMixer::Resample(AudioBuffer& buffer, uint64_t position, float* out, uint32_t frames) {
    const AudioResampler::Source source{buffer.mSamples->data(), buffer.FrameCount(), buffer.mbLooping};
    AudioResampler* resampler = buffer.mpResampler.get();
    if (!resampler || resampler->GetRate() != buffer.mSampleRate) {
        // The caller's thread makes it as the buffer starts; this is the fallback.
        buffer.mpResampler = AudioResampler::Create(buffer.mChannels, buffer.mSampleRate);
        buffer.mResampledTo = AudioBuffer::kNotResampled;
        resampler = buffer.mpResampler.get();
    }
    bool made = resampler != nullptr;
    if (made && buffer.mResampledTo != position) made = resampler->Start(source, position);
    if (made) made = resampler->Produce(source, out, frames);
    if (!made) std::fill(out, out + size_t(frames) * size_t(buffer.mChannels), 0.0f);
    return made;
}

void AudioMixer::AccumulateFade(AudioBuffer& buffer, int32_t* sum, uint32_t frames) {
    const uint32_t count = buffer.FrameCount();
    const uint64_t end = uint64_t(count) << 32;
    const uint64_t step = StepOf(buffer);
    uint64_t position = buffer.mFadePosition;
    uint32_t left = buffer.mFadeLeft;
    uint64_t unusedPlayed = 0;
    uint32_t unusedFraction = 0;
    float resampled[2 * kChunk];
    uint32_t done = 0;
    while (done < frames && left > 0) {
        if (position >= end) {
            if (!buffer.mbLooping || count == 0) {
                left = 0;
                break;
            }
            position %= end;
        }
        uint32_t run = std::min({frames - done, left, kChunk});
        if (!buffer.mbLooping) run = uint32_t(std::min<uint64_t>(run, FramesToEnd(position, end, step)));
        bool resampledOk = false;
        // The gain times the share of the fade still to go.
        const auto still = [left](uint32_t i) { return left - i; };
        if (buffer.mSampleRate == AudioDevice::kMixRate) {
            AddShared(buffer.mSamples->data(), buffer.mChannels, count, uint32_t(position >> 32), buffer.mGain, still,
                      sum + 2 * size_t(done), run);
        } else {
            resampledOk = Resample(buffer, position, resampled, run);
            AddResampled(resampled, buffer.mChannels, buffer.mGain,
                         [&](uint32_t i) { return float(still(i)) / float(AudioBuffer::kFadeFrames); },
                         sum + 2 * size_t(done), run);
        }
        Advance(position, step, run, unusedPlayed, unusedFraction);
        if (buffer.mbLooping) position %= end;
        buffer.mResampledTo = resampledOk ? position : AudioBuffer::kNotResampled;
        done += run;
        left -= run;
    }
    buffer.mFadeLeft = left;
    buffer.mFadePosition = position;
}

void AudioMixer::Accumulate(AudioBuffer& buffer, int32_t* sum, uint32_t frames) {
    const int16_t* samples = buffer.mSamples->data();
    const uint32_t count = buffer.FrameCount();
    const int32_t gain = buffer.mGain;
    const bool stereo = buffer.mChannels == 2;
    if (count == 0) {
        buffer.mbPlaying = false;
        return;
    }
    const uint64_t end = uint64_t(count) << 32;
    const uint64_t step = StepOf(buffer);
    const bool atMixRate = buffer.mSampleRate == AudioDevice::kMixRate;
    // At the mix rate frames are taken whole: a rate changed to it drops the fraction.
    uint64_t position = atMixRate ? buffer.mPosition & ~uint64_t(0xFFFFFFFFu) : buffer.mPosition;
    float resampled[2 * kChunk];
    uint32_t done = 0;
    while (done < frames) {
        if (position >= end) {
            if (!buffer.mbLooping) {
                buffer.mbPlaying = false;
                position = 0;
                buffer.mResampledTo = AudioBuffer::kNotResampled;
                break;
            }
            position %= end;
        }
        int32_t* to = sum + 2 * size_t(done);
        uint32_t run;
        bool resampledOk = false;
        // A ramp-in under way: its frames go up one share at a time to the whole.
        const uint32_t rising = buffer.mRiseLeft;
        const auto risen = [rising](uint32_t i) { return AudioBuffer::kFadeFrames - rising + i + 1; };
        if (atMixRate && rising) {
            const uint32_t frame = uint32_t(position >> 32);
            run = std::min({frames - done, count - frame, rising});
            AddShared(samples, buffer.mChannels, count, frame, gain, risen, to, run);
        } else if (atMixRate) {
            // A straight run to the end or the buffer's end.
            const uint32_t frame = uint32_t(position >> 32);
            run = std::min(frames - done, count - frame);
            if (stereo) {
                const int16_t* from = samples + 2 * size_t(frame);
                for (uint32_t i = 0; i < 2 * run; ++i) to[i] += (int32_t(from[i]) * gain) >> 16;
            } else {
                const int16_t* from = samples + frame;
                for (uint32_t i = 0; i < run; ++i) {
                    const int32_t v = (int32_t(from[i]) * gain) >> 16;
                    to[2 * i] += v;
                    to[2 * i + 1] += v;
                }
            }
        } else {
            run = std::min(frames - done, kChunk);
            if (rising) run = std::min(run, rising);
            if (!buffer.mbLooping) run = uint32_t(std::min<uint64_t>(run, FramesToEnd(position, end, step)));
            resampledOk = Resample(buffer, position, resampled, run);
            if (rising)
                AddResampled(resampled, buffer.mChannels, gain,
                             [&](uint32_t i) { return float(risen(i)) / float(AudioBuffer::kFadeFrames); }, to, run);
            else
                AddResampled(resampled, buffer.mChannels, gain, [](uint32_t) { return 1.0f; }, to, run);
        }
        buffer.mRiseLeft = rising - std::min(rising, run);
        Advance(position, step, run, buffer.mFramesPlayed, buffer.mPlayedFraction);
        if (buffer.mbLooping) position %= end;
        buffer.mResampledTo = resampledOk ? position : AudioBuffer::kNotResampled;
        done += run;
    }
    buffer.mPosition = position;
}
