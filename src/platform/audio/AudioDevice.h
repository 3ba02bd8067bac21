#pragma once
// The audio device: makes sound buffers and mixes the playing ones into one
// output (AudioMixer: 44,100 Hz, 16-bit stereo). Two backends, chosen like the
// window's by VQ_PLATFORM:
// - headless (the default, every test): nothing is heard; each Step mixes exactly
//   the platform clock's time since the last mix, so runs repeat sample for sample.
//   With VQ_AUDIO_CAPTURE=<file> (read when the device is made) the whole mix is
//   kept and written as a WAV file when the device is released;
// - sdl: SDL2's audio pulls the mix on SDL's own thread; Step does nothing.
// One mutex guards what the main thread changes (the buffer list, cursors,
// volumes, states) against that thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioBuffer.h"

inline constexpr const char* kAudioCaptureSetting = "VQ_AUDIO_CAPTURE";

class AudioDevice {
public:
    // Failures of Create.
    static constexpr int32_t kErrOutOfMemory = int32_t(0x8007000E);
    static constexpr int32_t kErrAllocated = int32_t(0x8878000A);
    static constexpr int32_t kErrNoDriver = int32_t(0x88780078);

    static constexpr uint32_t kMixRate = 44100;
    // The rates a buffer is mixed from: a resampler's filter for a rate far outside
    // them would take seconds and hundreds of megabytes to build.
    static constexpr uint32_t kMinSampleRate = 100;
    static constexpr uint32_t kMaxSampleRate = 200000;
    // The largest buffer the device makes, in bytes.
    static constexpr uint32_t kMaxBufferBytes = 0x0FFFFFFF;
    // The most fade-outs of deleted buffers kept at once: the mix plays each in 5 ms,
    // but a device that is not mixing would keep them all; beyond this the oldest goes.
    static constexpr size_t kMaxTails = 64;

    // The device of the backend in force; null with the failure's code in `error`.
    static std::unique_ptr<AudioDevice> Create(int32_t& error);
    // Tests: the next Creates fail with `error` (0: they do not).
    static void SetCreateFailure(int32_t error);

    virtual ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // A zero-filled buffer of `bytes` (down to whole blocks); null for a format
    // other than 1-2 channels at kMinSampleRate to kMaxSampleRate, or a size of no
    // block or above kMaxBufferBytes.
    AudioBuffer* CreateBuffer(int channels, uint32_t sampleRate, uint32_t bytes);
    // A buffer over the same samples, stopped, at cursor 0 and full volume.
    AudioBuffer* DuplicateBuffer(const AudioBuffer& original);

    // The frame's sound step (headless: the mix up to the clock's time now).
    virtual void Step() {}
    // Mixes the next `frames` stereo frames of every playing buffer into `out`.
    void Mix(int16_t* out, uint32_t frames);

    // Headless: keep every mixed frame (VQ_AUDIO_CAPTURE turns it on).
    void SetCapture(bool on) { mbCapture = on; }
    const std::vector<int16_t>& GetCapture() const { return mCapture; }
    int GetBufferCount() const { return int(mBuffers.size()); }
    // The sample bytes the fade-outs of deleted buffers hold.
    size_t GetTailBytes() const;

protected:
    AudioDevice() = default;
    std::vector<int16_t> mCapture;
    bool mbCapture = false;
    std::string mCapturePath;

private:
    friend class AudioBuffer;
    // A buffer being deleted leaves the list; one still sounding leaves its fade-out
    // (AudioBuffer::kFadeFrames) to the device, on a copy of the few samples the fade
    // reaches, so that the buffer's own sample memory goes with it.
    void Release(AudioBuffer* buffer);
    // The device's lock; a buffer that outlived its device is mixed no more and
    // takes none.
    static std::unique_lock<std::mutex> Guard(AudioDevice* device) {
        return device ? std::unique_lock<std::mutex>(device->mMutex) : std::unique_lock<std::mutex>();
    }

    mutable std::mutex mMutex;
    std::vector<AudioBuffer*> mBuffers;
    // Fading tails of deleted buffers; they take no lock of their own.
    std::vector<std::unique_ptr<AudioBuffer>> mTails;
    std::vector<int32_t> mMixScratch;
};
