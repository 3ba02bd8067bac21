#include "platform/audio/AudioMixer.h"

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/AudioDevice.h"

#include <algorithm>
#include <cmath>

int32_t AudioMixer::GainOf(int32_t volume) {
    return int32_t(std::lround(std::pow(10.0, double(volume) / 2000.0) * 65536.0));
}

void AudioMixer::Saturate(const int32_t* sum, int16_t* out, uint32_t samples) {
    for (uint32_t i = 0; i < samples; ++i) out[i] = int16_t(std::clamp(sum[i], -32768, 32767));
}

namespace {

// One side's sample at a 32.32 position between two frames: the next one is the
// buffer's first when looping, else the last one held.
int32_t SampleAt(const AudioBuffer& buffer, const int16_t* samples, uint32_t count, uint64_t position, int side,
                 bool stereo, bool looping) {
    const uint32_t frame = uint32_t(position >> 32);
    const uint32_t next = frame + 1 < count ? frame + 1 : (looping ? 0 : frame);
    const int64_t fraction = int64_t(position & 0xFFFFFFFFu);
    const int channel = stereo ? side : 0;
    const int64_t a = samples[size_t(frame) * buffer.GetChannels() + channel];
    const int64_t b = samples[size_t(next) * buffer.GetChannels() + channel];
    return int32_t(a + (((b - a) * fraction) >> 32));
}

} // namespace

void AudioMixer::AccumulateFade(AudioBuffer& buffer, int32_t* sum, uint32_t frames) {
    const int16_t* samples = buffer.mSamples->data();
    const uint32_t count = buffer.FrameCount();
    const bool stereo = buffer.mChannels == 2;
    const uint64_t end = uint64_t(count) << 32;
    const uint64_t step = (uint64_t(buffer.mSampleRate) << 32) / AudioDevice::kMixRate;
    uint64_t position = buffer.mFadePosition;
    uint32_t left = buffer.mFadeLeft;
    for (uint32_t done = 0; done < frames && left > 0; ++done, --left, position += step) {
        if (position >= end) {
            if (!buffer.mbLooping || count == 0) {
                left = 0;
                break;
            }
            position %= end;
        }
        // The gain times the share of the fade still to go, both 16.16.
        const int64_t gain = int64_t(buffer.mGain) * left / AudioBuffer::kFadeFrames;
        for (int side = 0; side < 2; ++side)
            sum[2 * size_t(done) + side] +=
                int32_t((SampleAt(buffer, samples, count, position, side, stereo, buffer.mbLooping) * gain) >> 16);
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
    const uint64_t step = (uint64_t(buffer.mSampleRate) << 32) / AudioDevice::kMixRate;
    uint64_t position = buffer.mPosition;
    uint64_t played = buffer.mFramesPlayed;
    uint64_t fraction = buffer.mPlayedFraction;
    uint32_t done = 0;
    while (done < frames) {
        if (position >= end) {
            if (!buffer.mbLooping) {
                buffer.mbPlaying = false;
                position = 0;
                break;
            }
            position %= end;
        }
        const uint32_t frame = uint32_t(position >> 32);
        if (step == (uint64_t(1) << 32) && (position & 0xFFFFFFFFu) == 0) {
            // At the mix rate on a whole frame: a straight run to the end or the buffer's end.
            const uint32_t run = std::min(frames - done, count - frame);
            int32_t* to = sum + 2 * size_t(done);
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
            done += run;
            position += uint64_t(run) << 32;
            played += run;
            continue;
        }
        for (int side = 0; side < 2; ++side)
            sum[2 * size_t(done) + side] +=
                (SampleAt(buffer, samples, count, position, side, stereo, buffer.mbLooping) * gain) >> 16;
        ++done;
        position += step;
        fraction += step & 0xFFFFFFFFu;
        played += (step >> 32) + (fraction >> 32);
        fraction &= 0xFFFFFFFFu;
    }
    buffer.mPosition = position;
    buffer.mFramesPlayed = played;
    buffer.mPlayedFraction = uint32_t(fraction);
}
