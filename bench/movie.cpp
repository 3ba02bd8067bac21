// Per picture of a 1280 x 720 MPEG-4 movie (2 s at 25 pictures a second, FFmpeg's tool
// makes it from lavfi's testsrc2): the movie mode's work, which reads the movie through
// the file interface, decodes each picture, converts it to BGR and uploads it into the
// movie texture on the headless device (GameWindowMovieDecodeFrame), against libavcodec
// decoding the same packets alone, demuxed beforehand. Goal: at most 1.5 times the peer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HeadlessDevice.h"
#include "RatioReporter.h"
#include "core/MemoryFile.h"
#include "media/MoviePlayback.h"
#include "platform/movie/MovieFile.h"
#include "render/texture/D3DTexture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// 25 pictures a second for 2 seconds, as asked of ffmpeg in TheMovie. Change the rate or duration
// there and this must follow, or both benchmarks report a short movie.
constexpr int kPictures = 50;

// Makes the movie once, on first use, and needs ffmpeg on the path. The vector is never deleted,
// so the reference stays valid until exit.
const std::vector<uint8_t>& TheMovie() {
    static std::vector<uint8_t>* bytes = [] {
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "bench_movie_720p.mkv";
        // The picture size must match the texture created in BM_Engine. The single quotes keep a
        // temporary path with spaces in one shell argument.
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=2 "
                                    "-c:v mpeg4 -q:v 4 '" + file.string() + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        std::ifstream in(file, std::ios::binary);
        auto* made = new std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
        std::filesystem::remove(file);
        return made;
    }();
    return *bytes;
}

// Created once and kept until exit, because it is also installed as the renderer's device.
HeadlessDevice& Device() {
    static HeadlessDevice* device = [] {
        auto* made = new HeadlessDevice(64, 48, false);
        UseAsRendererDevice(made->device);
        return made;
    }();
    return *device;
}

void BM_Engine(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = TheMovie();
    if (!Device().device) {
        state.SkipWithError("no headless device");
        return;
    }
    D3DTexture texture;
    texture.Create(1280, 720, false, false);
    MovieFile::PixelLayout layout = MovieFile::PixelLayout::BGRX;
    // Asked after Create, since the layout depends on the format the texture was given.
    MovieLayoutOf(texture.mD3DFormat, layout);
    for (auto _ : state) {
        std::string error;
        // The movie is opened anew in each iteration, so opening is part of the time; BM_Peer
        // likewise opens its decoder inside the loop.
        std::unique_ptr<MovieFile> movie =
            MovieFile::Open(new MemoryFile(bytes.data(), int(bytes.size())), nullptr, error);
        if (!movie) {
            state.SkipWithError(error.c_str());
            // SkipWithError only marks the run as failed and does not leave the function.
            return;
        }
        int shown = 0;
        while (shown < kPictures) {
            // Counted before the call, so a true result on call 50 still leaves 50 and passes,
            // while one on call 30 leaves 30 and is reported as short.
            ++shown;
            if (GameWindowMovieDecodeFrame(movie.get(), layout, false, &texture)) break;
        }
        if (shown != kPictures) state.SkipWithError("the movie is short");
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}

// The video packets of the movie, demuxed once.
struct Packets {
    AVCodecParameters* parameters = nullptr;
    std::vector<AVPacket*> packets;
};

// Runs once, outside the timed loop, so the peer is charged for decoding alone.
const Packets& ThePackets() {
    static Packets* made = [] {
        auto* p = new Packets;
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "bench_movie_packets.mkv";
        {
            // The inner scope closes the stream, so all bytes are in the file before libavformat
            // opens it.
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(TheMovie().data()), std::streamsize(TheMovie().size()));
        }
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, file.string().c_str(), nullptr, nullptr) < 0) std::abort();
        p->parameters = avcodec_parameters_alloc();
        // A copy is needed because the stream's own parameters are freed with the format context
        // below.
        avcodec_parameters_copy(p->parameters, format->streams[0]->codecpar);
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            // The clone holds its own reference to the data, so it survives the unref that readies
            // packet for the next read. Stream 0 is the video, the only stream ffmpeg was asked to
            // make.
            if (packet->stream_index == 0) p->packets.push_back(av_packet_clone(packet));
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&format);
        std::filesystem::remove(file);
        return p;
    }();
    return *made;
}

void BM_Peer(benchmark::State& state) {
    const Packets& input = ThePackets();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state) {
        const AVCodec* codec = avcodec_find_decoder(input.parameters->codec_id);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, input.parameters);
        // Must be set before avcodec_open2 to take effect; it keeps the peer to one decoding
        // thread.
        context->thread_count = 1;
        avcodec_open2(context, codec, nullptr);
        int decoded = 0;
        for (AVPacket* packet : input.packets) {
            // Ready frames are taken out after each packet, so the decoder has room to accept the
            // next one.
            avcodec_send_packet(context, packet);
            while (avcodec_receive_frame(context, frame) >= 0) ++decoded;
        }
        // A null packet starts draining, which releases frames the decoder still holds back. A
        // drained decoder takes no further packets without a flush, and each iteration makes a new
        // one.
        avcodec_send_packet(context, nullptr);
        while (avcodec_receive_frame(context, frame) >= 0) ++decoded;
        if (decoded != kPictures) state.SkipWithError("the movie is short");
        avcodec_free_context(&context);
    }
    av_frame_free(&frame);
    state.SetItemsProcessed(state.iterations() * kPictures);
}

} // namespace

BENCHMARK(BM_Engine)->Name("MoviePictures/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer)->Name("MoviePictures/peer")->Unit(benchmark::kMillisecond);

RATIO_BENCHMARK_MAIN();
