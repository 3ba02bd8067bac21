#include "platform/audio/AudioBuffer.h"

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <mutex>

AudioBuffer::AudioBuffer(AudioDevice* device, int channels, uint32_t sampleRate,
                         std::shared_ptr<std::vector<int16_t>> samples)
    : mpDevice(device), mChannels(channels), mSampleRate(sampleRate), mSamples(std::move(samples)) {}

AudioBuffer::~AudioBuffer() {
    if (mpDevice) mpDevice->Release(this);
}

uint8_t* AudioBuffer::Lock(uint32_t offset, uint32_t bytes) {
    const uint64_t end = uint64_t(offset) + bytes;
    if (end > GetSize()) return nullptr;
    return reinterpret_cast<uint8_t*>(mSamples->data()) + offset;
}

void AudioBuffer::Play(bool looping) {
    auto lock = AudioDevice::Guard(mpDevice);
    mbPlaying = true;
    mbLooping = looping;
    mFadeLeft = 0;
}

void AudioBuffer::Stop() {
    auto lock = AudioDevice::Guard(mpDevice);
    if (mbPlaying) {
        mFadeLeft = kFadeFrames;
        mFadePosition = mPosition;
    }
    mbPlaying = false;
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
    const uint32_t frame = bytes / GetBlockAlign();
    if (frame >= FrameCount()) return false;
    mPosition = uint64_t(frame) << 32;
    return true;
}

void AudioBuffer::SetVolume(int32_t volume) {
    volume = std::clamp(volume, kVolumeMin, kVolumeMax);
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
