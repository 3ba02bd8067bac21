// A 10-s spoken line decoded as a voice decodes it, in 0.02-s ranges (VoiceDecoder::
// DecodeRange), against libspeex's plain loop over the same packets in memory
// (speex_bits_read_from, speex_decode_int). Both start from a fresh decoder with the
// enhancer on. The line: wideband Speex that libspeex encodes here from a voiced
// tone whose pitch and loudness wander, with some noise.
#include <benchmark/benchmark.h>
#include <speex/speex.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "RatioReporter.h"
#include "media/VoiceData.h"
#include "media/VoiceDecoder.h"

namespace {

// A slice is 0.02 x 16000 = 320 samples, which is also one wideband Speex frame, and the line has
// 500 of them.
constexpr int kRate = 16000;
constexpr float kSeconds = 10.0f;
constexpr float kSlice = 0.02f;

struct Line {
    VoiceData data;
    // Byte length of each packet. The packets lie end to end with no length between them, so the
    // peer needs this beside the start positions.
    std::vector<int> sizes;
};

// Encoded once, on the first call, and kept for the rest of the run. Both benchmarks call it
// before their timed loops, so encoding is not measured and both decode the same bytes.
const Line& TheLine() {
    static Line* line = [] {
        auto* made = new Line;
        void* encoder = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
        int quality = 8;
        speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
        int frame = 0;
        speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frame);
        SpeexBits bits;
        speex_bits_init(&bits);
        std::vector<uint8_t> packets;
        std::vector<int16_t> pcm(static_cast<size_t>(frame));
        uint32_t noise = 1;
        double phase = 0;
        const int frames = int(kSeconds * kRate) / frame;
        for (int f = 0; f < frames; ++f) {
            for (int i = 0; i < frame; ++i) {
                const double t = double(f * frame + i) / kRate;
                const double pitch = 140 + 40 * std::sin(2 * M_PI * 0.7 * t);
                // The phase is accumulated because the pitch wanders between 100 and 180 Hz;
                // multiplying the current pitch by the time would make the wave jump.
                phase += 2 * M_PI * pitch / kRate;
                const double loud = 0.5 + 0.5 * std::sin(2 * M_PI * 3.1 * t);
                double s = 0;
                for (int h = 1; h <= 12; ++h) s += std::sin(h * phase) / h;
                // A fixed seed gives the same noise in every run. The top 12 bits, less 2048,
                // range from -2048 to 2047.
                noise = noise * 1664525u + 1013904223u;
                s = 6000 * loud * s + double(int(noise >> 20) - 2048);
                // The cast cannot overflow: the harmonics add up to at most about 3.1, so the peak
                // is below 6000 x 3.1 + 2048, roughly 20,700.
                pcm[size_t(i)] = int16_t(s);
            }
            // Emptied before each frame so that a packet holds exactly one.
            speex_bits_reset(&bits);
            speex_encode_int(encoder, pcm.data(), &bits);
            char buffer[1024];
            const int size = speex_bits_write(&bits, buffer, sizeof buffer);
            // Recorded before the bytes are appended, so it is the packet's start offset.
            made->data.mPacketPositions.Push(int(packets.size()));
            made->sizes.push_back(size);
            packets.insert(packets.end(), buffer, buffer + size);
        }
        speex_bits_destroy(&bits);
        speex_encoder_destroy(encoder);
        made->data.mMode = SPEEX_MODEID_WB;
        made->data.mPacketSamples = frame;
        made->data.mSampleRate = kRate;
        made->data.mLength = kSeconds;
        // Must be read before the vector is moved away on the next statement.
        made->data.mAllPacketsSize = int32_t(packets.size());
        made->data.SetPackets(std::move(packets));
        return made;
    }();
    return *line;
}

void BM_Engine(benchmark::State& state) {
    const Line& line = TheLine();
    std::vector<int16_t> out(size_t(kSeconds * kRate) + 1024);
    // Rounded, since a quotient of floats just under 500 would otherwise truncate to 499 slices.
    const int slices = int(std::lround(kSeconds / kSlice));
    for (auto _ : state) {
        VoiceDecoder decoder;
        decoder.SetData(&line.data);
        size_t at = 0;
        // Each slice is appended where the last one ended, and the remaining room is passed along
        // with it.
        for (int i = 0; i < slices; ++i) at += decoder.DecodeRange(float(i) * kSlice, kSlice, out.data() + at, out.size() - at);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(at);
    }
}

void BM_Peer(benchmark::State& state) {
    const Line& line = TheLine();
    const std::vector<uint8_t>& packets = line.data.GetPacketBytes();
    const int frame = line.data.mPacketSamples;
    std::vector<int16_t> out(size_t(line.sizes.size()) * size_t(frame));
    for (auto _ : state) {
        void* decoder = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
        int enhance = 1;
        speex_decoder_ctl(decoder, SPEEX_SET_ENH, &enhance);
        SpeexBits bits;
        speex_bits_init(&bits);
        // One decoder takes the packets in order, because Speex carries state from frame to frame.
        // Packet p fills its own frame of the output: with 320 samples, packet 3 starts at 960.
        for (size_t p = 0; p < line.sizes.size(); ++p) {
            speex_bits_read_from(&bits, reinterpret_cast<const char*>(packets.data()) + line.data.mPacketPositions[int(p)],
                                 line.sizes[p]);
            speex_decode_int(decoder, &bits, out.data() + p * size_t(frame));
        }
        speex_bits_destroy(&bits);
        speex_decoder_destroy(decoder);
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

BENCHMARK(BM_Engine)->Name("VoiceDecode/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer)->Name("VoiceDecode/peer")->Unit(benchmark::kMillisecond);

RATIO_BENCHMARK_MAIN();
