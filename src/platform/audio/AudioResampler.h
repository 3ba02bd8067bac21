#pragma once
// Brings one buffer's 16-bit frames at its own rate to the mix rate through FFmpeg's
// resampler (a windowed-sinc filter), as float frames of the buffer's channel count.
// Linear interpolation leaves images of every sound up to the top of the mix; this
// keeps them some 100 dB down.
//
// The filter reads ahead of the cursor and needs frames behind it, so the resampler
// holds what it was fed. Each (re)start, at a cursor move, a rate change, a stop's or
// a deleted buffer's fade, feeds it the buffer's own frames before the cursor (a
// loop's end for a looping buffer, silence before a buffer's start) and drops the
// output they make, choosing how many so that the first kept frame falls as near the
// cursor as the rates allow: a restart sounds as if nothing had happened.
//
// Making one builds the filter's table (a millisecond for 16,000 Hz): the device's
// buffers make theirs on the caller's thread when they start playing, not in the mix.
#include <cstdint>
#include <memory>

struct SwrContext;

class AudioResampler {
public:
    // The frames a resampler reads, as the buffer lays them out.
    struct Source {
        const int16_t* samples;
        uint32_t frames;
        bool looping; // past the end comes the start, else silence
    };

    // For `channels` (1 or 2) at `rate`; null when FFmpeg refuses.
    static std::unique_ptr<AudioResampler> Create(int channels, uint32_t rate);
    ~AudioResampler();
    AudioResampler(const AudioResampler&) = delete;
    AudioResampler& operator=(const AudioResampler&) = delete;

    uint32_t GetRate() const { return mRate; }
    // At `rate`: the source frames a restart reads before the cursor, at most, and
    // those past an output's position whose values its output depends on.
    static uint32_t HistoryFramesOf(uint32_t rate);
    static uint32_t LookaheadFramesOf(uint32_t rate);

    // Starts afresh with the first output frame at `position` (frames of the
    // source, 32.32). False when FFmpeg fails.
    bool Start(const Source& source, uint64_t position);
    // Writes the next `frames` output frames to `out`; silence for what FFmpeg fails.
    bool Produce(const Source& source, float* out, uint32_t frames);

private:
    AudioResampler(SwrContext* context, int channels, uint32_t rate);
    bool Feed(const Source& source, float* out, uint32_t frames);

    SwrContext* mpContext;
    int mChannels;
    uint32_t mRate;
    // Half the filter's length in source frames (and a margin), and the further
    // frames a restart may add to bring its first output onto the cursor.
    static uint32_t HalfFilterOf(uint32_t rate);
    static uint32_t AlignSpanOf(uint32_t rate);
    uint32_t mHistory;
    uint32_t mAlignSpan;
    // The source frame fed next; below 0 before a buffer's start.
    int64_t mFeed = 0;
};
