#include "platform/audio/AudioDevice.h"

#include "platform/DebugOutput.h"
#include "platform/PlatformBackend.h"
#include "platform/PlatformClock.h"
#include "platform/PlatformProcess.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioResampler.h"
#include "platform/audio/WaveFile.h"
#ifdef VQ_PLATFORM_HAVE_SDL
#include "platform/audio/SdlAudioDevice.h"
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

int32_t gCreateFailure = 0;

// Mixes the platform clock's time: each step the frames from the last step's
// reading to this one's, counted from the device's making so that no rounding
// accumulates.
class HeadlessAudioDevice final : public AudioDevice {
public:
    HeadlessAudioDevice() : mLastMs(PlatformClock::Get().NowMs()) {
        if (const char* path = std::getenv(kAudioCaptureSetting); path && *path) {
            // A relative name is the start folder's: the engine keeps its working
            // folder in the game's data.
            mCapturePath = path[0] == '/' ? std::string(path) : PlatformStartFolder() + path;
            mbCapture = true;
        }
    }

    void Step() override {
        const uint32_t now = PlatformClock::Get().NowMs();
        mElapsedMs += ClockElapsedMs(now, mLastMs);
        mLastMs = now;
        const uint64_t target = mElapsedMs * kMixRate / 1000;
        if (target <= mFramesMixed) return;
        const uint32_t frames = uint32_t(std::min<uint64_t>(target - mFramesMixed, 1u << 24));
        mFramesMixed += frames;
        mOut.resize(2 * size_t(frames));
        Mix(mOut.data(), frames);
        if (mbCapture) mCapture.insert(mCapture.end(), mOut.begin(), mOut.end());
    }

private:
    uint32_t mLastMs;
    uint64_t mElapsedMs = 0;
    uint64_t mFramesMixed = 0;
    std::vector<int16_t> mOut;
};

} // namespace

void AudioDevice::SetCreateFailure(int32_t error) { gCreateFailure = error; }

std::unique_ptr<AudioDevice> AudioDevice::Create(int32_t& error) {
    error = gCreateFailure;
    if (error) return nullptr;
#ifdef VQ_PLATFORM_HAVE_SDL
    if (GetPlatformBackend() == PlatformBackend::Sdl) return CreateSdlAudioDevice(error);
#endif
    return std::unique_ptr<AudioDevice>(new HeadlessAudioDevice);
}

AudioDevice::~AudioDevice() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (AudioBuffer* buffer : mBuffers) buffer->mpDevice = nullptr;
        mBuffers.clear();
        mTails.clear();
    }
    if (!mCapturePath.empty() && !WriteWaveFile(mCapturePath, mCapture, 2, kMixRate)) {
        // The user asked for the file: say so even with debug output off.
        WriteEscaped(stderr, (std::string(kAudioCaptureSetting) + ": could not write \"" + mCapturePath + "\"\n").c_str());
    }
}

AudioBuffer* AudioDevice::CreateBuffer(int channels, uint32_t sampleRate, uint32_t bytes) {
    if (channels < 1 || channels > 2 || sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate ||
        bytes > kMaxBufferBytes)
        return nullptr;
    const size_t frames = bytes / (uint32_t(channels) * 2);
    if (frames == 0) return nullptr;
    auto samples = std::make_shared<std::vector<int16_t>>(frames * size_t(channels));
    auto* buffer = new AudioBuffer(this, channels, sampleRate, std::move(samples));
    std::lock_guard<std::mutex> lock(mMutex);
    mBuffers.push_back(buffer);
    return buffer;
}

AudioBuffer* AudioDevice::DuplicateBuffer(const AudioBuffer& original) {
    auto* buffer = new AudioBuffer(this, original.mChannels, original.mSampleRate, original.mSamples);
    std::lock_guard<std::mutex> lock(mMutex);
    mBuffers.push_back(buffer);
    return buffer;
}

void AudioDevice::Release(AudioBuffer* buffer) {
    std::lock_guard<std::mutex> lock(mMutex);
    mBuffers.erase(std::remove(mBuffers.begin(), mBuffers.end(), buffer), mBuffers.end());
    if (!buffer->mbPlaying && buffer->mFadeLeft == 0) return;
    // From the level a ramp-in reached.
    const uint32_t left = buffer->mbPlaying ? AudioBuffer::kFadeFrames - buffer->mRiseLeft : buffer->mFadeLeft;
    if (left == 0) return;
    const uint64_t from = buffer->mbPlaying ? buffer->mPosition : buffer->mFadePosition;
    const uint32_t count = buffer->FrameCount();
    uint64_t first = from >> 32;
    if (buffer->mbLooping && count > 0) first %= count;
    if (first >= count) return; // the fade would end before its first frame
    // The frames the fade's positions fall in, and the one after the last; at another
    // rate than the mix's, the resampler's too: those it reads ahead, and those before
    // the first it restarts on. A loop is laid out straight, a buffer's start and end
    // are kept where they are.
    const uint64_t step = AudioMixer::StepOf(*buffer);
    const uint64_t fraction = from & 0xFFFFFFFFu;
    uint64_t frames = ((fraction + uint64_t(left - 1) * step) >> 32) + 2;
    uint64_t before = 0;
    if (buffer->mSampleRate != kMixRate) {
        frames += AudioResampler::LookaheadFramesOf(buffer->mSampleRate);
        before = AudioResampler::HistoryFramesOf(buffer->mSampleRate);
        if (!buffer->mbLooping) before = std::min(before, first);
    }
    if (!buffer->mbLooping) frames = std::min<uint64_t>(frames, count - first);
    const size_t channels = size_t(buffer->mChannels);
    auto samples = std::make_shared<std::vector<int16_t>>(size_t(before + frames) * channels);
    const uint64_t start = first + uint64_t(count) * ((before + count - 1) / count) - before;
    for (uint64_t i = 0; i < before + frames; ++i) {
        const int16_t* source = buffer->mSamples->data() + size_t((start + i) % count) * channels;
        std::copy(source, source + channels, samples->data() + size_t(i) * channels);
    }
    auto tail = std::unique_ptr<AudioBuffer>(
        new AudioBuffer(nullptr, buffer->mChannels, buffer->mSampleRate, std::move(samples)));
    tail->mGain = buffer->mGain;
    tail->mFadeLeft = left;
    tail->mFadePosition = (before << 32) | fraction;
    // The buffer's resampler goes with it: its filter is costly to build.
    if (buffer->mpResampler && buffer->mpResampler->GetRate() == buffer->mSampleRate)
        tail->mpResampler = std::move(buffer->mpResampler);
    if (mTails.size() >= kMaxTails) mTails.erase(mTails.begin());
    mTails.push_back(std::move(tail));
}

size_t AudioDevice::GetTailBytes() const {
    std::lock_guard<std::mutex> lock(mMutex);
    size_t bytes = 0;
    for (const auto& tail : mTails) bytes += tail->mSamples->size() * sizeof(int16_t);
    return bytes;
}

void AudioDevice::Mix(int16_t* out, uint32_t frames) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Nothing sounding mixes to silence: written at once, without a sum to saturate (a
    // game that plays nothing mixes every frame all the same).
    if (mTails.empty() && std::none_of(mBuffers.begin(), mBuffers.end(), [](const AudioBuffer* buffer) {
            return buffer->mbPlaying || buffer->mFadeLeft;
        })) {
        std::fill_n(out, 2 * size_t(frames), int16_t(0));
        return;
    }
    mMixScratch.assign(2 * size_t(frames), 0);
    for (AudioBuffer* buffer : mBuffers) {
        if (buffer->mbPlaying) AudioMixer::Accumulate(*buffer, mMixScratch.data(), frames);
        if (buffer->mFadeLeft) AudioMixer::AccumulateFade(*buffer, mMixScratch.data(), frames);
    }
    for (auto& tail : mTails) AudioMixer::AccumulateFade(*tail, mMixScratch.data(), frames);
    mTails.erase(std::remove_if(mTails.begin(), mTails.end(), [](const auto& t) { return t->mFadeLeft == 0; }),
                 mTails.end());
    AudioMixer::Saturate(mMixScratch.data(), out, 2 * frames);
}
