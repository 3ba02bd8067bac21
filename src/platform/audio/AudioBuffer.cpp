/*
 * Holds the playback state of one sound, which the caller changes and the mixer reads under the
 * device's lock. The cursor counts frames in 32.32 fixed point, and byte positions are converted
 * at the interface. Play, Stop and a seek do not cut the sound; they set the fade and ramp
 * counters that the mix works off. Whenever the resampler's past input no longer fits,
 * mResampledTo is set to kNotResampled so that it starts afresh.
 */
#include "platform/audio/AudioBuffer.h"

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <mutex>

AudioBuffer::AudioBuffer(AudioDevice* device, int channels, uint32_t sampleRate,
                         std::shared_ptr<std::vector<int16_t>> samples)
    : mpDevice(device), mChannels(channels), mSampleRate(sampleRate), mSamples(std::move(samples)) {}

AudioBuffer::~AudioBuffer() {
    // Runs while the members still exist, so the device can take over what it needs for the fading
    // tail.
    if (mpDevice) mpDevice->Release(this);
}

uint8_t* AudioBuffer::Lock(uint32_t offset, uint32_t bytes) {
    // Summed in 64 bits: offset 0xFFFFFFF0 plus 0x20 bytes would wrap to 0x10 in 32 bits and pass
    // the check.
    const uint64_t end = uint64_t(offset) + bytes;
    if (end > GetSize()) return nullptr;
    return reinterpret_cast<uint8_t*>(mSamples->data()) + offset;
}

void AudioBuffer::PrepareResampler() {
    if (mSampleRate == AudioDevice::kMixRate) return;
    {
        auto lock = AudioDevice::Guard(mpDevice);
        if (mpResampler && mpResampler->GetRate() == mSampleRate) return;
    }
    // Built between the two locked sections, so the mix is not held up while the filter is
    // computed.
    std::unique_ptr<AudioResampler> made = AudioResampler::Create(mChannels, mSampleRate);
    auto lock = AudioDevice::Guard(mpDevice);
    mpResampler = std::move(made);
    mResampledTo = kNotResampled;
}

void AudioBuffer::Play(bool looping) {
    PrepareResampler();
    auto lock = AudioDevice::Guard(mpDevice);
    // What the resampler read past a buffer's end depends on the loop flag.
    if (looping != mbLooping) mResampledTo = kNotResampled;
    // A Play on a sound already playing skips this and leaves its cursor, ramp and fade alone.
    if (!mbPlaying) {
        // This holds only while the counters are as StartFade left them. Stopped with 100 ramp
        // frames to go, the fade is 120 long; 120 equals 220 - 100, so the fade is dropped and the
        // ramp continues with its 100 frames.
        if (mFadeLeft == kFadeFrames - mRiseLeft && mFadePosition == mPosition) {
            // Stopped and started again with nothing mixed between: never broken.
            mFadeLeft = 0;
        } else if ((mPosition >> 32) != 0) {
            mRiseLeft = kFadeFrames;
        } else {
            mRiseLeft = 0;
            mFadeLeft = 0;
        }
    }
    mbPlaying = true;
    mbLooping = looping;
}

void AudioBuffer::StartFade() {
    // From the level a ramp-in reached.
    mFadeLeft = kFadeFrames - mRiseLeft;
    mFadePosition = mPosition;
    // The fade starts its resampler afresh, as a deleted buffer's copy of it does,
    // so that the two sound alike.
    mResampledTo = kNotResampled;
}

void AudioBuffer::Stop() {
    auto lock = AudioDevice::Guard(mpDevice);
    // A second Stop must not start the fade again. The ramp counter is left as it is, because Play
    // compares the fade with it.
    if (mbPlaying) StartFade();
    mbPlaying = false;
}

bool AudioBuffer::SetFrequency(uint32_t rate) {
    if (rate < AudioDevice::kMinSampleRate || rate > AudioDevice::kMaxSampleRate) return false;
    if (rate == mSampleRate) return true;
    // The filter is built here, before the rate changes under the lock, so that the
    // mix never builds one.
    std::unique_ptr<AudioResampler> made;
    if (rate != AudioDevice::kMixRate) made = AudioResampler::Create(mChannels, rate);
    auto lock = AudioDevice::Guard(mpDevice);
    mSampleRate = rate;
    // At the mix rate `made` is null, which drops the old resampler.
    mpResampler = std::move(made);
    mResampledTo = kNotResampled;
    return true;
}

uint32_t AudioBuffer::GetStatus() const {
    auto lock = AudioDevice::Guard(mpDevice);
    return (mbPlaying ? eStatusPlaying : 0u) | (mbPlaying && mbLooping ? eStatusLooping : 0u);
}

uint32_t AudioBuffer::GetCurrentPosition() const {
    auto lock = AudioDevice::Guard(mpDevice);
    return uint32_t(mPosition >> 32) * GetBlockAlign();
}

bool AudioBuffer::SetCurrentPosition(uint32_t bytes) {
    auto lock = AudioDevice::Guard(mpDevice);
    // In a stereo buffer a block is 4 bytes, so byte 403 means frame 100. The position just past
    // the last frame is refused too.
    const uint32_t frame = bytes / GetBlockAlign();
    if (frame >= FrameCount()) return false;
    if (mbPlaying && frame != uint32_t(mPosition >> 32)) {
        // Must come before the ramp and the cursor are set, since the fade takes its level and
        // place from their old values.
        StartFade();
        mRiseLeft = kFadeFrames;
    }
    mPosition = uint64_t(frame) << 32;
    return true;
}

void AudioBuffer::SetVolume(int32_t volume) {
    volume = std::clamp(volume, kVolumeMin, kVolumeMax);
    // The gain is worked out before locking, then stored together with the volume so that the two
    // always agree.
    const int32_t gain = AudioMixer::GainOf(volume);
    auto lock = AudioDevice::Guard(mpDevice);
    mVolume = volume;
    mGain = gain;
}

int32_t AudioBuffer::GetVolume() const {
    auto lock = AudioDevice::Guard(mpDevice);
    return mVolume;
}

uint64_t AudioBuffer::GetFramesPlayed() const {
    auto lock = AudioDevice::Guard(mpDevice);
    return mFramesPlayed;
}
