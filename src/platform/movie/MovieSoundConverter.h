#pragma once
// A movie's decoded sound turned into what the mixer plays: stereo 16-bit samples at
// AudioDevice::kMixRate. Every channel of the sound is heard: a layout that names its
// channels is mixed down as FFmpeg's resampler mixes it, leaving out only a named
// low-frequency channel (as a stereo downmix usually does); a sound that names no
// layout (Matroska's PCM) is taken as the usual layout of its channel count that has
// no low-frequency channel, where there is one. Mono plays at full level on both
// sides, as the mixer plays a mono buffer.
//
// A decoder may change its sound's format mid-stream; each new format gets a
// resampler of its own.
#include <cstdint>
#include <vector>

struct AVChannelLayout;
struct AVFrame;
struct SwrContext;

class MovieSoundConverter {
public:
    MovieSoundConverter() = default;
    ~MovieSoundConverter();
    MovieSoundConverter(const MovieSoundConverter&) = delete;
    MovieSoundConverter& operator=(const MovieSoundConverter&) = delete;

    // Whether a sound of `layout` at `rate` plays: a rate of the mixer's range
    // (AudioDevice::kMinSampleRate to kMaxSampleRate) and channels that all reach the
    // stereo mix, as above. The rate is checked first: a resampler built for one far
    // past the range takes seconds and hundreds of megabytes.
    static bool Playable(int rate, const AVChannelLayout& layout);

    // Appends `frame` converted to `out` (two samples a frame, left first). A frame in
    // another format than the one before gets a resampler of its own, what the old one
    // still held appended first; a frame that cannot be played appends silence of its
    // length, so that the sound after it keeps its time.
    void Convert(const AVFrame& frame, std::vector<int16_t>& out);
    // Appends what the resampler still holds (at the sound's end).
    void Flush(std::vector<int16_t>& out);

private:
    void Release();
    // Runs the resampler on `inputs` frames of `planes` (null: its remainder).
    void Run(const uint8_t* const* planes, int inputs, std::vector<int16_t>& out);

    SwrContext* mResample = nullptr;
    // The format the resampler was made for, as the decoder gave it.
    AVChannelLayout* mLayout = nullptr;
    int mFormat = -1;
    int mRate = 0;
};
