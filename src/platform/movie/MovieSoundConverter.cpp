#include "platform/movie/MovieSoundConverter.h"

#include "platform/audio/AudioDevice.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace {

// The most channels the resampler mixes (its own limit).
constexpr int kMaxChannels = 64;

bool HasLowFrequency(const AVChannelLayout& layout) {
    return av_channel_layout_index_from_channel(&layout, AV_CHAN_LOW_FREQUENCY) >= 0 ||
           av_channel_layout_index_from_channel(&layout, AV_CHAN_LOW_FREQUENCY_2) >= 0;
}

// The layout a sound is mixed as: its own when it names its channels. A sound that
// names none would otherwise be taken as FFmpeg's default of its count, which calls
// the third of three channels, or the fourth of six or eight, low-frequency effects
// and leaves it out of a stereo mix: such a sound gets the first usual layout of its
// count without one instead, where there is one.
void LayoutToMix(const AVChannelLayout& source, AVChannelLayout& out) {
    if (source.order != AV_CHANNEL_ORDER_UNSPEC) {
        if (av_channel_layout_copy(&out, &source) < 0) out = AVChannelLayout{};
        return;
    }
    av_channel_layout_default(&out, source.nb_channels);
    if (!HasLowFrequency(out)) return;
    void* at = nullptr;
    while (const AVChannelLayout* usual = av_channel_layout_standard(&at))
        if (usual->nb_channels == source.nb_channels && !HasLowFrequency(*usual)) {
            av_channel_layout_uninit(&out);
            av_channel_layout_copy(&out, usual);
            return;
        }
}

// The weights of `layout`'s channels in the stereo mix (matrix[i + kMaxChannels *
// side]), as FFmpeg's resampler would make them for 16-bit output; mono at full level
// on both sides. False when the resampler cannot mix the layout down or a channel
// other than a low-frequency one would not be heard. The matrix has the resampler's
// own stride: FFmpeg 5 writes past a narrower one.
bool StereoMatrix(const AVChannelLayout& layout, std::vector<double>& matrix) {
    const int n = layout.nb_channels;
    if (n < 1 || n > kMaxChannels) return false;
    matrix.assign(size_t(kMaxChannels) * kMaxChannels, 0.0);
    if (n == 1) {
        matrix[0] = matrix[kMaxChannels] = 1.0;
        return true;
    }
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_build_matrix2(&layout, &stereo, M_SQRT1_2, M_SQRT1_2, 0.0, 1.0, 1.0, matrix.data(), kMaxChannels,
                          AV_MATRIX_ENCODING_NONE, nullptr) < 0)
        return false;
    for (int i = 0; i < n; ++i) {
        if (matrix[size_t(i)] != 0.0 || matrix[size_t(i + kMaxChannels)] != 0.0) continue;
        const AVChannel channel = av_channel_layout_channel_from_index(&layout, unsigned(i));
        if (channel != AV_CHAN_LOW_FREQUENCY && channel != AV_CHAN_LOW_FREQUENCY_2) return false;
    }
    return true;
}

bool RateInRange(int rate) {
    return rate >= int(AudioDevice::kMinSampleRate) && rate <= int(AudioDevice::kMaxSampleRate);
}

// A resampler from `source` (mixed as LayoutToMix says) in `format` at `rate` to the
// mixer's form; null when the sound does not play.
SwrContext* MakeResampler(const AVChannelLayout& source, int format, int rate) {
    if (!RateInRange(rate) || source.nb_channels < 1) return nullptr;
    AVChannelLayout layout{};
    LayoutToMix(source, layout);
    std::vector<double> matrix;
    SwrContext* resample = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO; // FFmpeg 5 leaves the parameters unqualified
    const bool made = StereoMatrix(layout, matrix) &&
                      swr_alloc_set_opts2(&resample, &stereo, AV_SAMPLE_FMT_S16, int(AudioDevice::kMixRate), &layout,
                                          AVSampleFormat(format), rate, 0, nullptr) >= 0 &&
                      swr_set_matrix(resample, matrix.data(), kMaxChannels) >= 0 && swr_init(resample) >= 0;
    av_channel_layout_uninit(&layout);
    if (!made) swr_free(&resample);
    return resample;
}

} // namespace

bool MovieSoundConverter::Playable(int rate, const AVChannelLayout& layout) {
    // The trial is built at the mixer's rate once the rate is known to be in range:
    // whether the channels mix down does not depend on it.
    if (!RateInRange(rate)) return false;
    SwrContext* trial = MakeResampler(layout, AV_SAMPLE_FMT_S16, int(AudioDevice::kMixRate));
    const bool plays = trial != nullptr;
    swr_free(&trial);
    return plays;
}

MovieSoundConverter::~MovieSoundConverter() { Release(); }

void MovieSoundConverter::Release() {
    swr_free(&mResample);
    if (mLayout) av_channel_layout_uninit(mLayout);
    av_freep(&mLayout);
}

void MovieSoundConverter::Run(const uint8_t* const* planes, int inputs, std::vector<int16_t>& out) {
    if (!mResample) return;
    const int capacity = swr_get_out_samples(mResample, inputs);
    if (capacity <= 0) return;
    const size_t at = out.size();
    out.resize(at + size_t(capacity) * 2);
    uint8_t* to = reinterpret_cast<uint8_t*>(out.data() + at);
    const int made = swr_convert(mResample, &to, capacity, const_cast<const uint8_t**>(planes), inputs);
    out.resize(at + size_t(std::max(made, 0)) * 2);
}

void MovieSoundConverter::Convert(const AVFrame& frame, std::vector<int16_t>& out) {
    if (frame.nb_samples <= 0) return;
    const bool same = mLayout && frame.format == mFormat && frame.sample_rate == mRate &&
                      av_channel_layout_compare(&frame.ch_layout, mLayout) == 0;
    if (!same) {
        Flush(out);
        Release();
        mLayout = static_cast<AVChannelLayout*>(av_mallocz(sizeof(AVChannelLayout)));
        if (mLayout && av_channel_layout_copy(mLayout, &frame.ch_layout) < 0) av_freep(&mLayout);
        mFormat = frame.format;
        mRate = frame.sample_rate;
        mResample = mLayout ? MakeResampler(*mLayout, mFormat, mRate) : nullptr;
    }
    if (mResample) {
        Run(frame.extended_data, frame.nb_samples, out);
    } else if (frame.sample_rate > 0) {
        const int64_t frames = av_rescale(frame.nb_samples, AudioDevice::kMixRate, frame.sample_rate);
        out.resize(out.size() + size_t(std::clamp<int64_t>(frames, 0, int64_t(AudioDevice::kMixRate) * 60)) * 2, 0);
    }
}

void MovieSoundConverter::Flush(std::vector<int16_t>& out) { Run(nullptr, 0, out); }
