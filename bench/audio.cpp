// Sound: loading a 30-s stereo ".aud" file (its Ogg Vorbis stream decoded
// whole into the data's buffer) against libvorbisfile's plain ov_read loop over
// the same bytes in memory; and one 20-ms mix (882 frames at 44,100 Hz) of 1,
// 16 and 64 playing sounds at different volumes against SDL_MixAudioFormat
// adding the same samples at the same volumes. The stream is encoded here with
// libvorbisenc, so the bench needs no outside tools.
#include <SDL.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RatioReporter.h"

#include "media/AudioChannels.h"
#include "media/AudioData.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/audio/AudioBuffer.h"
#include "platform/audio/AudioDevice.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 30;
// 44,100 / 50 = 882 frames, which is 20 ms of sound; output buffers hold two samples, or 4 bytes,
// for each frame.
constexpr uint32_t kMixFrames = kRate / 50;

// A 30-s stereo Ogg Vorbis stream: a chord on the left, a sweep on the right.
std::vector<uint8_t> EncodeStream() {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, kRate, 0.3f) != 0) std::abort();
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    std::vector<uint8_t> out;
    ogg_page page;
    // A page only points into the stream's own storage, so its header and body are copied out
    // before the next libogg call can reuse them.
    auto append = [&](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    ogg_packet head, headComment, headCode;
    // A decoder needs the three header packets before any audio. Flushing them out at once, rather
    // than waiting for a full page, makes the audio start on a page of its own, as Ogg Vorbis
    // requires.
    vorbis_analysis_headerout(&dsp, &comment, &head, &headComment, &headCode);
    ogg_stream_packetin(&stream, &head);
    ogg_stream_packetin(&stream, &headComment);
    ogg_stream_packetin(&stream, &headCode);
    while (ogg_stream_flush(&stream, &page)) append(page);
    // Moves every block the encoder has ready through analysis and bitrate control into the Ogg
    // stream. Page-out hands over full pages only, so the last partial page stays behind until the
    // flush at the end.
    auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) append(page);
            }
        }
    };
    constexpr int kChunk = 1024;
    // Whole chunks are written, so the stream runs slightly over: 1,323,000 frames take 1,292
    // chunks, which hold 1,323,008.
    for (int at = 0; at < kRate * kSeconds; at += kChunk) {
        float** buffers = vorbis_analysis_buffer(&dsp, kChunk);
        for (int i = 0; i < kChunk; ++i) {
            const double t = double(at + i) / kRate;
            // The three amplitudes add up to 0.45 at most, so the chord stays well inside the
            // encoder's range of -1 to 1.
            buffers[0][i] = float(0.2 * std::sin(2 * M_PI * 220 * t) + 0.15 * std::sin(2 * M_PI * 277 * t) +
                                  0.1 * std::sin(2 * M_PI * 330 * t));
            // The phase is (200 + 20t)t, whose rate of change is 200 + 40t: the sweep climbs from
            // 200 Hz to 1,400 Hz over the 30 seconds.
            buffers[1][i] = float(0.4 * std::sin(2 * M_PI * (200 + 20 * t) * t));
        }
        vorbis_analysis_wrote(&dsp, kChunk);
        drain();
    }
    // Writing zero samples tells the encoder that the input has ended. The second drain then
    // collects the blocks it was still holding, the last one marked as the end of the stream.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page)) append(page);
    // Torn down in reverse of the set-up: the block refers to the dsp state and the dsp state to
    // the info, so the info goes last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// The peer's reader: the bytes in memory behind libvorbisfile's callbacks.
struct Memory {
    // Borrowed, not owned. MemoryRead and MemorySeek both keep `at` between 0 and the size, so the
    // subtraction in MemoryRead cannot wrap.
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};
// Follows fread: it copies at most what is left and returns the count of items, so 0 means the
// end. An item size of 0 also returns 0 instead of dividing by it.
size_t MemoryRead(void* out, size_t size, size_t count, void* source) {
    auto* m = static_cast<Memory*>(source);
    const size_t n = std::min(size * count, m->bytes->size() - m->at);
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    return size ? n / size : 0;
}
// Follows fseek: an origin other than SEEK_CUR or SEEK_END counts from the start. A target outside
// the bytes is refused and leaves the cursor alone, while one exactly at the end is allowed, as
// finding the length by seeking there needs.
int MemorySeek(void* source, ogg_int64_t offset, int origin) {
    auto* m = static_cast<Memory*>(source);
    const int64_t base = origin == SEEK_CUR ? int64_t(m->at) : origin == SEEK_END ? int64_t(m->bytes->size()) : 0;
    if (base + offset < 0 || base + offset > int64_t(m->bytes->size())) return -1;
    m->at = size_t(base + offset);
    return 0;
}
long MemoryTell(void* source) { return long(static_cast<Memory*>(source)->at); }

// The shared ground of the benches: a temporary folder mounted as a file system root, the encoded
// sound both on disk (for the engine) and in memory (for the peer), and the size it decodes to.
struct Setup {
    std::filesystem::path root;
    String pack;
    FileSysBase fileSystem;
    // Made by the constructor and deleted by the destructor, which first takes it out of
    // `fileSystem`.
    DirectoryWin32* location = nullptr;
    std::vector<uint8_t> file; // the ".aud" file's bytes
    // Measured by one trial load; BM_LoadAud checks each load against it, and BM_OvReadLoop uses
    // it as the amount to decode.
    uint32_t decodedBytes = 0;

    Setup() {
        RegisterIntrinsicSerialize();
        InitAudioDevice(0);
        // EngineMix calls the device without testing it for null, so a missing one stops the run
        // here.
        if (!GetAudioDevice()) std::abort();
        std::string pattern = (std::filesystem::temp_directory_path() / "vqbench_XXXXXX").string();
        // mkdtemp replaces the six X's in place, so the folder's real name is in `pattern` only
        // after this call.
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        // The engine's form of the path ends in a backslash so that a file name can simply be
        // appended; `root` keeps the host's form for std::filesystem.
        pack = String((pattern + "\\").c_str());
        location = new DirectoryWin32(pack, true);
        fileSystem.AddRoot(location, true);
        fileSystem.SetSpecialDirectory(FileSysBase::kGameDataHome, location);

        String problem;
        if (!AudioData::MakeFile(EncodeStream(), String("bench.aud"), {}, file, problem)) std::abort();
        // The temporary ofstream closes at the end of this statement, so the whole file is on disk
        // before the trial load opens it.
        std::ofstream(root / "bench.aud", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        // The buffer the load makes: mLength (the stream's time) in whole frames.
        AudioData data;
        MetaStream in;
        if (!in.Open(pack + "bench.aud", MetaStream::eMode_Read)) std::abort();
        PerformSerialize(&data, GetMetaClassDescription<AudioData>(), in);
        if (in.HasFailed() || !data.GetBuffer()) std::abort();
        decodedBytes = data.GetBuffer()->GetSize();
        // At least 29 s must have been decoded (44,100 * 29 * 4 = 5,115,600 bytes). StartOf picks
        // frames below that same limit, so each start lies inside the buffer.
        if (decodedBytes < uint32_t(kRate * (kSeconds - 1) * 4)) std::abort();
    }
    ~Setup() {
        fileSystem.RemoveRoot(location);
        delete location;
        // The error code overload keeps a failed clean-up from throwing out of a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

// Built on the first call, which the benches make before their timed loop, so encoding and the
// trial load are not measured. It then serves the later benches until the process exits.
Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_LoadAud(benchmark::State& state) {
    Setup& s = TheSetup();
    for (auto _ : state) {
        // Data and stream are new in each round, so opening, reading, decoding and freeing are all
        // timed.
        AudioData data;
        MetaStream in;
        if (!in.Open(s.pack + "bench.aud", MetaStream::eMode_Read)) std::abort();
        PerformSerialize(&data, GetMetaClassDescription<AudioData>(), in);
        if (in.HasFailed() || !data.GetBuffer() || data.GetBuffer()->GetSize() != s.decodedBytes) std::abort();
        // Touches the last stereo frame, 4 bytes, so that the result of the load counts as used.
        benchmark::DoNotOptimize(data.GetBuffer()->Lock(s.decodedBytes - 4, 4)[0]);
    }
    // Both sides count decoded bytes, not file bytes, which keeps their throughput figures
    // comparable.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.decodedBytes));
}

void BM_OvReadLoop(benchmark::State& state) {
    Setup& s = TheSetup();
    for (auto _ : state) {
        // Allocated inside the timed loop, because the engine's load makes its buffer there too.
        std::vector<char> out(s.decodedBytes);
        Memory memory{&s.file};
        OggVorbis_File vf;
        // There is no close callback, since Setup owns the bytes; ov_clear then frees only the
        // decoder's own state.
        if (ov_open_callbacks(&memory, &vf, nullptr, 0, {&MemoryRead, &MemorySeek, nullptr, &MemoryTell}) != 0)
            std::abort();
        uint32_t done = 0;
        int section = 0;
        while (done < s.decodedBytes) {
            // Asks for little-endian, 2-byte, signed samples. One call returns only part of the
            // request, hence the loop; 0 (the end) or a negative value (an error) leaves it, and
            // the check below judges whether enough came out.
            const long n = ov_read(&vf, out.data() + done, int(s.decodedBytes - done), 0, 2, 1, &section);
            if (n <= 0) break;
            done += uint32_t(n);
        }
        ov_clear(&vf);
        // Allows the peer to fall up to 4,096 bytes short, which is 1,024 frames or about 23 ms.
        if (done + 4 * 1024 < s.decodedBytes) std::abort();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.decodedBytes));
}

// ---- the mix ----

// Sound i of a mix: its start in the shared samples and its volume (hundredths
// of a decibel, 0 to -30 dB).
uint32_t StartOf(int i) { return uint32_t(i) * 12345u % uint32_t(kRate * (kSeconds - 1)); }
// Sound 0 plays at full volume and sound 63, the last of the largest mix, at -2961, or -29.61 dB.
int32_t VolumeOf(int i) { return -int32_t(i * 47 % 3000); }

// One decoded sound, played `n` times at once through our device.
struct EngineMix {
    AudioData data;
    std::vector<AudioBuffer*> sounds;
    std::vector<int16_t> out = std::vector<int16_t>(2 * kMixFrames);

    // With n = 0 it only loads the samples and plays nothing, which is how BM_MixSdl uses it.
    explicit EngineMix(int n) {
        Setup& s = TheSetup();
        MetaStream in;
        if (!in.Open(s.pack + "bench.aud", MetaStream::eMode_Read)) std::abort();
        PerformSerialize(&data, GetMetaClassDescription<AudioData>(), in);
        if (!data.GetBuffer()) std::abort();
        for (int i = 0; i < n; ++i) {
            AudioBuffer* sound = GetAudioDevice()->DuplicateBuffer(*data.GetBuffer());
            // StartOf counts frames and the position is in bytes: sound 3 starts at frame 37,035,
            // byte 148,140.
            sound->SetCurrentPosition(StartOf(i) * 4);
            sound->SetVolume(VolumeOf(i));
            // Looped, so that the number of playing sounds stays the same however many rounds the
            // benchmark runs.
            sound->Play(true);
            sounds.push_back(sound);
        }
    }
    ~EngineMix() {
        // Mix takes no list of sounds, so none may stay behind on the shared device for a later
        // bench. This body also runs before `data` is destroyed, so the duplicates go before the
        // buffer they were made from.
        for (AudioBuffer* sound : sounds) delete sound;
    }
};

void BM_MixEngine(benchmark::State& state) {
    EngineMix mix(int(state.range(0)));
    for (auto _ : state) {
        GetAudioDevice()->Mix(mix.out.data(), kMixFrames);
        benchmark::DoNotOptimize(mix.out.data());
    }
    // An item is one frame of one sound, so 64 sounds make 64 * 882 = 56,448 items a round.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * kMixFrames);
}

// The same samples, cursors and volumes (as SDL's 0-128 scale) through SDL.
void BM_MixSdl(benchmark::State& state) {
    const int n = int(state.range(0));
    // Must live to the end of the function, because `samples` points into its buffer.
    EngineMix source(0);
    const auto* samples = reinterpret_cast<const Uint8*>(source.data.GetBuffer()->Lock(0, 0));
    const uint32_t frames = source.data.GetBuffer()->GetSize() / 4;
    std::vector<uint32_t> cursors;
    std::vector<int> volumes;
    for (int i = 0; i < n; ++i) {
        cursors.push_back(StartOf(i));
        // Hundredths of a decibel become a linear factor through 10^(v / 2000): sound 20 at -940
        // gives 0.339, times 128 is 43.
        volumes.push_back(int(std::lround(SDL_MIX_MAXVOLUME * std::pow(10.0, VolumeOf(i) / 2000.0))));
    }
    std::vector<Uint8> out(4 * kMixFrames);
    for (auto _ : state) {
        // SDL adds onto what the buffer already holds, so without clearing it each round would
        // pile onto the one before.
        std::memset(out.data(), 0, out.size());
        for (int i = 0; i < n; ++i) {
            // Looping as the engine's sounds do: the run to the buffer's end, then from its start.
            uint32_t done = 0;
            while (done < kMixFrames) {
                // A cursor stays below `frames`, so a run is at least one frame and the loop ends.
                // With 100 frames left before the buffer's end, the mix is made of runs of 100 and
                // 782.
                const uint32_t run = std::min(kMixFrames - done, frames - cursors[i]);
                SDL_MixAudioFormat(out.data() + 4 * done, samples + 4 * size_t(cursors[i]), AUDIO_S16LSB, 4 * run,
                                   volumes[i]);
                done += run;
                cursors[i] = (cursors[i] + run) % frames;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n * kMixFrames);
}

// ---- the sample's load: one voice at 16,000 Hz and two effects at the mix rate ----

constexpr uint32_t kVoiceRate = 16000;

// One second of a voice-like sound at `rate`: a few partials that wander in pitch.
std::vector<int16_t> VoiceLike(uint32_t rate) {
    std::vector<int16_t> samples(rate);
    for (uint32_t i = 0; i < rate; ++i) {
        const double t = double(i) / rate;
        const double f = 140 + 40 * std::sin(2 * M_PI * 3 * t);
        double v = 0;
        for (int h = 1; h <= 12; ++h) v += std::sin(2 * M_PI * f * h * t) / h;
        // The twelve partials sum to at most about 3.10, so the peak is below 18,700 and fits in
        // 16 bits.
        samples[i] = int16_t(std::lround(6000 * v));
    }
    return samples;
}

std::vector<int16_t> Tone(double hz, uint32_t frames) {
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i) samples[i] = int16_t(std::lround(12000 * std::sin(2 * M_PI * hz * i / kRate)));
    return samples;
}

// The three vectors run in parallel by index. Entry 0 must stay the voice, since the SDL side
// resamples that one and mixes the rest directly.
struct SampleLoad {
    // The effects last 13,230 and 4,410 frames, exactly 264 and 15 cycles of their tones, so they
    // loop without a jump.
    std::vector<std::vector<int16_t>> sources{VoiceLike(kVoiceRate), Tone(880, kRate * 3 / 10), Tone(150, kRate / 10)};
    std::vector<uint32_t> rates{kVoiceRate, kRate, kRate};
    std::vector<int32_t> volumes{0, -300, -600};
};

void BM_MixSampleLoadEngine(benchmark::State& state) {
    SampleLoad load;
    std::vector<AudioBuffer*> sounds;
    for (size_t i = 0; i < load.sources.size(); ++i) {
        const auto& source = load.sources[i];
        // The engine gets each source as it is, mono and at its own rate; the size is in bytes,
        // two per sample.
        AudioBuffer* sound = GetAudioDevice()->CreateBuffer(1, load.rates[i], uint32_t(source.size() * 2));
        std::memcpy(sound->Lock(0, sound->GetSize()), source.data(), source.size() * 2);
        sound->SetVolume(load.volumes[i]);
        sound->Play(true);
        sounds.push_back(sound);
    }
    std::vector<int16_t> out(2 * kMixFrames);
    for (auto _ : state) {
        GetAudioDevice()->Mix(out.data(), kMixFrames);
        benchmark::DoNotOptimize(out.data());
    }
    for (AudioBuffer* sound : sounds) delete sound;
    // Here an item is one frame of the finished mix, not multiplied by the number of sounds as in
    // BM_MixEngine; the SDL side counts the same way.
    state.SetItemsProcessed(int64_t(state.iterations()) * kMixFrames);
}

// SDL: the voice through an audio stream to the mix rate in stereo, the effects made
// stereo, the three added at their volumes; every source loops as the engine's do.
void BM_MixSampleLoadSdl(benchmark::State& state) {
    SampleLoad load;
    std::vector<std::vector<int16_t>> stereo;
    for (const auto& source : load.sources) {
        // SDL_MixAudioFormat does not change the channel count, so each mono sample is doubled
        // into left and right beforehand, outside the timing.
        std::vector<int16_t> both(2 * source.size());
        for (size_t i = 0; i < source.size(); ++i) both[2 * i] = both[2 * i + 1] = source[i];
        stereo.push_back(std::move(both));
    }
    std::vector<int> volumes;
    // The volumes 0, -300 and -600 become 128, 91 and 64.
    for (int32_t v : load.volumes) volumes.push_back(int(std::lround(SDL_MIX_MAXVOLUME * std::pow(10.0, v / 2000.0))));
    SDL_AudioStream* voice = SDL_NewAudioStream(AUDIO_S16SYS, 2, int(kVoiceRate), AUDIO_S16SYS, 2, kRate);
    if (!voice) std::abort();
    std::vector<uint32_t> cursors(load.sources.size(), 0);
    std::vector<int16_t> resampled(2 * kMixFrames);
    std::vector<Uint8> out(4 * kMixFrames);
    for (auto _ : state) {
        std::memset(out.data(), 0, out.size());
        const auto voiceFrames = uint32_t(stereo[0].size() / 2);
        // Loops on what the stream can deliver, not on a fixed count, because a resampler may hold
        // some input back. Each put is 160 frames, 10 ms of voice, and 16,000 is a multiple of
        // 160, so the voice wraps without a short run.
        while (SDL_AudioStreamAvailable(voice) < int(4 * kMixFrames)) {
            const uint32_t run = std::min<uint32_t>(160, voiceFrames - cursors[0]);
            SDL_AudioStreamPut(voice, stereo[0].data() + 2 * size_t(cursors[0]), int(4 * run));
            cursors[0] = (cursors[0] + run) % voiceFrames;
        }
        // The loop above guarantees a full 3,528 bytes, so no stale samples remain in `resampled`;
        // any surplus waits in the stream for the next round.
        SDL_AudioStreamGet(voice, resampled.data(), int(4 * kMixFrames));
        SDL_MixAudioFormat(out.data(), reinterpret_cast<const Uint8*>(resampled.data()), AUDIO_S16SYS,
                           4 * kMixFrames, volumes[0]);
        // Starts at 1 because the voice has already been added.
        for (size_t i = 1; i < stereo.size(); ++i) {
            const auto frames = uint32_t(stereo[i].size() / 2);
            uint32_t done = 0;
            while (done < kMixFrames) {
                const uint32_t run = std::min(kMixFrames - done, frames - cursors[i]);
                SDL_MixAudioFormat(out.data() + 4 * done,
                                   reinterpret_cast<const Uint8*>(stereo[i].data() + 2 * size_t(cursors[i])),
                                   AUDIO_S16SYS, 4 * run, volumes[i]);
                done += run;
                cursors[i] = (cursors[i] + run) % frames;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    SDL_FreeAudioStream(voice);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMixFrames);
}

} // namespace

// RatioReporter pairs sides by the text before "/engine" and "/peer" and by the arguments after,
// so both sides need the same case name; a mismatch prints no ratio.
BENCHMARK(BM_LoadAud)->Name("LoadAud30sStereo/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OvReadLoop)->Name("LoadAud30sStereo/peer_ov_read")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixEngine)->Name("Mix20ms/engine")->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
// The arguments must match those of the engine's side, as "Mix20ms/engine/16" is compared only
// with a peer that also ends in "/16".
BENCHMARK(BM_MixSdl)->Name("Mix20ms/peer_sdl")->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixSampleLoadEngine)->Name("Mix20msSampleLoad/engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixSampleLoadSdl)->Name("Mix20msSampleLoad/peer_sdl")->Unit(benchmark::kMicrosecond);

RATIO_BENCHMARK_MAIN();
