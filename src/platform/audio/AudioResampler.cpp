#include "platform/audio/AudioResampler.h"

#include "platform/audio/AudioDevice.h"

#include <algorithm>
#include <cmath>
#include <numeric>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

// FFmpeg's default filter: 32 taps at the lower of the two rates, its pass band
// ending at 0.97 of that rate's Nyquist frequency.
constexpr double kFilterTaps = 32.0;
constexpr double kCutoff = 0.97;
// The most extra history frames a restart tries to bring its first output onto the cursor.
constexpr uint32_t kMaxAlignSpan = 256;

// Silence fed past a buffer's end and before its start.
constexpr uint32_t kSilentFrames = 256;
const int16_t kSilence[2 * kSilentFrames] = {};

} // namespace

std::unique_ptr<AudioResampler> AudioResampler::Create(int channels, uint32_t rate) {
    if (channels < 1 || channels > 2 || rate == 0) return nullptr;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    SwrContext* context = nullptr;
    if (swr_alloc_set_opts2(&context, &layout, AV_SAMPLE_FMT_FLT, int(AudioDevice::kMixRate), &layout,
                            AV_SAMPLE_FMT_S16, int(rate), 0, nullptr) < 0 ||
        swr_init(context) < 0) {
        swr_free(&context);
        return nullptr;
    }
    return std::unique_ptr<AudioResampler>(new AudioResampler(context, channels, rate));
}

uint32_t AudioResampler::HalfFilterOf(uint32_t rate) {
    // Above the mix rate the filter stretches with the rate.
    const double factor = std::min(1.0, kCutoff * AudioDevice::kMixRate / rate);
    return uint32_t(std::ceil(kFilterTaps / factor)) / 2 + 2;
}

uint32_t AudioResampler::AlignSpanOf(uint32_t rate) {
    // The output frames fall on a grid of 1/den of a source frame: more history than
    // den frames repeats the same offsets.
    return std::min(rate / std::gcd(rate, AudioDevice::kMixRate), kMaxAlignSpan);
}

uint32_t AudioResampler::HistoryFramesOf(uint32_t rate) { return HalfFilterOf(rate) + AlignSpanOf(rate); }

uint32_t AudioResampler::LookaheadFramesOf(uint32_t rate) { return HalfFilterOf(rate); }

AudioResampler::AudioResampler(SwrContext* context, int channels, uint32_t rate)
    : mpContext(context), mChannels(channels), mRate(rate), mHistory(HalfFilterOf(rate)),
      mAlignSpan(AlignSpanOf(rate)) {}

AudioResampler::~AudioResampler() { swr_free(&mpContext); }

bool AudioResampler::Start(const Source& source, uint64_t position) {
    // A restart feeds `history` frames before the cursor's frame, which puts output
    // frame j at history + fraction - j * rate / mix source frames before the cursor;
    // it drops the frames before the cursor and keeps the one nearest after it.
    const uint64_t fraction = position & 0xFFFFFFFFu;
    const uint64_t sourceUnit = uint64_t(mRate) << 32;
    uint32_t history = mHistory;
    uint64_t drop = 0, bestLate = UINT64_MAX;
    for (uint32_t h = mHistory; h < mHistory + mAlignSpan && bestLate > 0; ++h) {
        const uint64_t before = ((uint64_t(h) << 32) + fraction) * AudioDevice::kMixRate;
        const uint64_t j = (before + sourceUnit - 1) / sourceUnit;
        if (j * sourceUnit - before < bestLate) {
            bestLate = j * sourceUnit - before;
            history = h;
            drop = j;
        }
    }
    if (swr_init(mpContext) < 0) return false;
    mFeed = int64_t(position >> 32) - int64_t(history);
    if (source.looping && source.frames > 0) {
        const int64_t frames = int64_t(source.frames);
        mFeed = (mFeed % frames + frames) % frames;
    }
    float dropped[2 * kSilentFrames];
    while (drop > 0) {
        const uint32_t n = uint32_t(std::min<uint64_t>(drop, kSilentFrames));
        if (!Feed(source, dropped, n)) return false;
        drop -= n;
    }
    return true;
}

bool AudioResampler::Produce(const Source& source, float* out, uint32_t frames) {
    if (Feed(source, out, frames)) return true;
    std::fill(out, out + size_t(frames) * size_t(mChannels), 0.0f);
    return false;
}

bool AudioResampler::Feed(const Source& source, float* out, uint32_t frames) {
    uint32_t done = 0;
    // Each round feeds at least one frame; far more rounds than frames means FFmpeg makes nothing.
    for (uint64_t rounds = 0; done < frames; ++rounds) {
        if (rounds > uint64_t(frames) * 4 + mHistory + 64) return false;
        // What the rest of the output needs beyond what the filter already holds.
        const int64_t held = swr_get_delay(mpContext, mRate);
        const int64_t need = int64_t((uint64_t(frames - done) * mRate + AudioDevice::kMixRate - 1) /
                                     AudioDevice::kMixRate) + mHistory - held;
        uint32_t run = uint32_t(std::clamp<int64_t>(need, 1, 4096));
        const int16_t* from = kSilence;
        if (source.looping && source.frames > 0) {
            run = std::min(run, uint32_t(source.frames - mFeed));
            from = source.samples + size_t(mFeed) * size_t(mChannels);
        } else if (mFeed < 0) {
            run = uint32_t(std::min<int64_t>({run, -mFeed, kSilentFrames}));
        } else if (mFeed >= int64_t(source.frames)) {
            run = std::min(run, kSilentFrames);
        } else {
            run = std::min(run, uint32_t(source.frames - mFeed));
            from = source.samples + size_t(mFeed) * size_t(mChannels);
        }
        const auto* in = reinterpret_cast<const uint8_t*>(from);
        auto* to = reinterpret_cast<uint8_t*>(out + size_t(done) * size_t(mChannels));
        const int made = swr_convert(mpContext, &to, int(frames - done), &in, int(run));
        if (made < 0) return false;
        done += uint32_t(made);
        mFeed += run;
        if (source.looping && mFeed >= int64_t(source.frames)) mFeed = 0;
    }
    return true;
}
