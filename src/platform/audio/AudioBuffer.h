#pragma once
// One sound buffer of the audio device: 16-bit PCM, mono or stereo, at any rate,
// zero-filled when made. A duplicate shares the sample memory of its original and
// has its own cursor, volume, loop flag and state. Buffers are made by the device
// (AudioDevice::CreateBuffer, DuplicateBuffer) and released by deleting them.
//
// A sound cut short clicks: a buffer stopped while it plays, or deleted then, is
// faded out over kFadeFrames from where it was, on a cursor of its own, so the
// stop's cursor stays where it was and a deleted buffer's tail is the device's.
// A sound begun part-way clicks too: a play from a cursor past the first frame (a
// resume) and a cursor moved while playing (a seek) ramp in over kFadeFrames, the
// sound left fading out under it. A start from the first frame is heard whole.
//
// Everything but the sample memory is guarded by the device's mutex, since a
// backend may mix on a thread of its own. Writing samples through Lock while a
// duplicate plays them races with the mix by design: what the mix reads then is
// old or new samples, never anything else.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/AudioResampler.h"

class AudioDevice;

class AudioBuffer {
public:
    // GetStatus bits.
    enum : uint32_t { eStatusPlaying = 0x1, eStatusLooping = 0x4 };
    // The volume range, in hundredths of a decibel.
    static constexpr int32_t kVolumeMin = -10000;
    static constexpr int32_t kVolumeMax = 0;
    // The fade-out of a stop, in frames of the mix (5 ms).
    static constexpr uint32_t kFadeFrames = 220;

    ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    int GetChannels() const { return mChannels; }
    // Only the caller's thread changes the rate: it reads it without the lock.
    uint32_t GetSampleRate() const { return mSampleRate; }
    uint32_t GetBlockAlign() const { return uint32_t(mChannels) * 2; }
    uint32_t GetSize() const { return uint32_t(mSamples->size() * 2); }

    // The bytes [offset, offset + bytes) of the sample memory to write; null when
    // the range does not lie inside the buffer.
    uint8_t* Lock(uint32_t offset, uint32_t bytes);
    void Unlock() {}

    // Starts from the cursor (again, with the new loop flag, when playing): from the
    // first frame whole, a fade-out still sounding ending at once; from past it
    // ramping in, the fade-out going on under it. A stop that nothing was mixed
    // since is undone: the sound goes on unbroken.
    void Play(bool looping);
    // Stops, fading out what played; the cursor stays.
    void Stop();
    uint32_t GetStatus() const;
    // The play cursor in bytes, on a block boundary.
    uint32_t GetCurrentPosition() const;
    // Moves the cursor (down to a block boundary); a position past the end is
    // refused and the cursor stays. While playing, a move to another frame fades out
    // the old place and ramps in at the new one.
    bool SetCurrentPosition(uint32_t bytes);
    // Hundredths of a decibel, kept within [kVolumeMin, kVolumeMax]: a positive
    // attenuation plays at full volume. The gain is 10^(volume / 2000).
    void SetVolume(int32_t volume);
    int32_t GetVolume() const;
    // Plays the samples at `rate` from now on, playing or not, the cursor staying on
    // its frame (a pitch change); false and no change for a rate outside the
    // device's range (AudioDevice::kMinSampleRate to kMaxSampleRate). A rate other
    // than the mix rate builds a resampler's filter: a millisecond or so.
    bool SetFrequency(uint32_t rate);
    // Frames the mix has moved the cursor through since the buffer was made, at the
    // buffer's own rate: whole laps of a loop count, cursor moves and fade-outs do not.
    uint64_t GetFramesPlayed() const;

private:
    friend class AudioDevice;
    friend class AudioMixer;
    AudioBuffer(AudioDevice* device, int channels, uint32_t sampleRate,
                std::shared_ptr<std::vector<int16_t>> samples);
    // Under the device's lock: the sound from the cursor fades out, as a stop's does.
    void StartFade();
    uint32_t FrameCount() const { return uint32_t(mSamples->size() / size_t(mChannels)); }
    // Makes the resampler a buffer at another rate than the mix's plays through, on
    // the caller's thread, so that the mix does not build its filter.
    void PrepareResampler();

    AudioDevice* mpDevice; // null once the device is gone
    int mChannels;
    uint32_t mSampleRate;
    std::shared_ptr<std::vector<int16_t>> mSamples;
    // In frames, 32.32 fixed point: the mix steps through a buffer at its own rate.
    uint64_t mPosition = 0;
    int32_t mVolume = 0;
    int32_t mGain = 65536; // 16.16
    bool mbPlaying = false;
    bool mbLooping = false;
    uint64_t mFramesPlayed = 0;
    uint32_t mPlayedFraction = 0; // of a frame, in 1/2^32
    // The fade-out under way: mix frames left, and its own cursor (32.32).
    uint32_t mFadeLeft = 0;
    uint64_t mFadePosition = 0;
    // Mix frames of the play's ramp-in still to go.
    uint32_t mRiseLeft = 0;
    // At a rate other than the mix's: the resampler, and the cursor (of the play or
    // of the fade) its output has reached; any other cursor restarts it there.
    static constexpr uint64_t kNotResampled = UINT64_MAX;
    std::unique_ptr<AudioResampler> mpResampler;
    uint64_t mResampledTo = kNotResampled;
};
