#include "platform/movie/MovieFile.h"

#include "core/FileInterface.h"
#include "platform/PlatformClock.h"
#include "platform/audio/AudioBuffer.h"
#include "platform/audio/AudioDevice.h"
#include "platform/movie/MovieSoundConverter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kIoBufferBytes = 32768;
// The feed keeps a quarter second of sound ahead of the cursor, in a buffer of eight
// seconds. The buffer loops only while the sound written ahead runs past its end, so a
// frame of the game that outlasts what was fed hears silence up to the buffer's end,
// where the mix stops it, rather than the sound of a lap before; a long buffer makes
// the looping stretches rare.
constexpr uint32_t kRingFrames = AudioDevice::kMixRate * 8;
constexpr uint32_t kLeadFrames = AudioDevice::kMixRate / 4;
// Video packets read ahead while looking for sound; past this the sound waits.
constexpr size_t kMaxQueuedPackets = 256;
// Sound decoded ahead of the buffer beyond this is dropped: the picture is that far behind.
constexpr size_t kMaxPendingFrames = 4 * AudioDevice::kMixRate;
// No picture larger than the largest texture is ever shown; the decoder refuses to make one.
constexpr int64_t kMaxPixels = int64_t(4096) * 4096;
// A frame of the game longer than this (a splash loading, say) counts as this long for
// the movie: picture and sound go on from where they were, together, rather than the
// sound jumping the stall while the picture catches up one frame at a time.
constexpr uint32_t kLongestFrameMs = 250;

int ReadFile(void* opaque, uint8_t* buffer, int size) {
    const int got = static_cast<FileInterface*>(opaque)->Read(buffer, size);
    return got > 0 ? got : AVERROR_EOF;
}

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
    auto* file = static_cast<FileInterface*>(opaque);
    if (whence & AVSEEK_SIZE) {
        const int at = file->Tell();
        if (!file->Seek(0, 2)) return AVERROR(EIO);
        const int size = file->Tell();
        file->Seek(at, 0);
        return size;
    }
    whence &= ~AVSEEK_FORCE;
    if (offset < INT32_MIN || offset > INT32_MAX) return AVERROR(EINVAL);
    const int origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? 1 : whence == SEEK_END ? 2 : -1;
    if (origin < 0 || !file->Seek(int(offset), origin)) return AVERROR(EIO);
    return file->Tell();
}

bool DecoderAllowed(const AVCodec* codec) {
    if (!codec) return false;
    const std::string_view list = MovieFile::kDecoders;
    const std::string_view name = codec->name;
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string_view::npos) end = list.size();
        if (list.substr(at, end - at) == name) return true;
        at = end + 1;
    }
    return false;
}

// Milliseconds of `pts` after `first` in `base`; 0 for anything before it or unknown.
int64_t MillisecondsAfter(int64_t pts, int64_t first, AVRational base) {
    if (pts == AV_NOPTS_VALUE || first == AV_NOPTS_VALUE || pts <= first) return 0;
    int64_t delta = 0;
    if (__builtin_sub_overflow(pts, first, &delta)) return INT64_MAX / 2;
    return av_rescale_q_rnd(delta, base, AVRational{1, 1000},
                            AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

std::string SoundFormatText(int rate, int channels) {
    return "A sound of " + std::to_string(channels) + (channels == 1 ? " channel at " : " channels at ") +
           std::to_string(rate) + " Hz cannot be played (channels that mix down to stereo, at " +
           std::to_string(AudioDevice::kMinSampleRate) + " to " + std::to_string(AudioDevice::kMaxSampleRate) +
           " Hz)";
}

std::string SoundKindText(AVCodecID codec) {
    return std::string("A sound in ") + avcodec_get_name(codec) +
           " cannot be played (Bink audio or 16-bit PCM)";
}

} // namespace

struct MovieFile::State {
    FileInterface* file = nullptr;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoStream = -1;
    int audioStream = -1;
    SwsContext* scale = nullptr;
    MovieSoundConverter converter;
    AVPacket* packet = nullptr;
    AVFrame* current = nullptr;  // the picture shown
    AVFrame* next = nullptr;     // the picture read ahead
    AVFrame* sound = nullptr;
    std::deque<AVPacket*> videoPackets;
    bool demuxEnded = false;
    bool videoFlushed = false;
    bool audioEnded = false;
    bool hasCurrent = false;
    bool hasNext = false;
    uint32_t width = 0, height = 0;
    uint32_t shown = 0;
    int64_t firstPts = AV_NOPTS_VALUE;
    int64_t lastPts = AV_NOPTS_VALUE;

    // Pacing: the clock at the open, the time spent paused since, and the time of long
    // frames past kLongestFrameMs, which the movie does not count either.
    uint32_t startMs = 0;
    uint32_t pausedMs = 0;
    uint32_t pauseStartMs = 0;
    bool paused = false;
    uint32_t seenMs = 0; // the clock when the movie last looked
    int64_t stalledMs = 0;

    // The sound: resampled samples not yet in the buffer (stereo, 16-bit), and the
    // buffer the mixer plays in a loop.
    std::vector<int16_t> pcm;
    size_t pcmRead = 0;
    AudioBuffer* ring = nullptr;
    uint64_t framesWritten = 0;
    uint64_t framesConsumed = 0;
    // Sound frames still to drop as they are decoded: their time has passed.
    uint64_t toSkip = 0;
    // Mix frames of long frames' uncounted time since the last feed: the mix played
    // them without new sound, yet the movie's time did not pass.
    uint64_t stalledFrames = 0;
    // The buffer is silent from framesWritten up to here: a mix that outruns the feed
    // hears silence, not the sound of a lap ago. It is made silent.
    uint64_t silentUntil = kRingFrames;
    bool soundStarted = false;
    bool looping = false;
    int volume = kFullVolume;

    ~State() {
        delete ring;
        for (AVPacket* p : videoPackets) av_packet_free(&p);
        av_packet_free(&packet);
        av_frame_free(&current);
        av_frame_free(&next);
        av_frame_free(&sound);
        sws_freeContext(scale);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (file) file->Close();
    }

    int OpenDecoder(int stream, AVCodecContext*& context) {
        const AVCodecParameters* parameters = format->streams[stream]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!DecoderAllowed(codec)) return AVERROR_DECODER_NOT_FOUND;
        context = avcodec_alloc_context3(codec);
        if (!context) return AVERROR(ENOMEM);
        int error = avcodec_parameters_to_context(context, parameters);
        if (error < 0) return error;
        context->pkt_timebase = format->streams[stream]->time_base;
        // One thread: the decode stays on the main thread and repeats exactly.
        context->thread_count = 1;
        context->max_pixels = kMaxPixels;
        return avcodec_open2(context, codec, nullptr);
    }

    // Reads one packet: video packets wait for the picture decode, sound is decoded at
    // once. False at the end of the file (or a read error, which ends it too).
    bool Demux() {
        if (demuxEnded) return false;
        if (av_read_frame(format, packet) < 0) {
            demuxEnded = true;
            EndSound();
            return false;
        }
        if (packet->stream_index == videoStream) {
            videoPackets.push_back(av_packet_clone(packet));
            if (!videoPackets.back()) videoPackets.pop_back();
        } else if (packet->stream_index == audioStream && audio) {
            DecodeSound(packet);
        }
        av_packet_unref(packet);
        return true;
    }

    void DecodeSound(const AVPacket* input) {
        // A packet the decoder refuses is dropped; the sound goes on with the next.
        if (avcodec_send_packet(audio, input) < 0 && input) return;
        while (avcodec_receive_frame(audio, sound) >= 0) {
            converter.Convert(*sound, pcm);
            av_frame_unref(sound);
            Decoded();
        }
    }

    void EndSound() {
        if (!audio || audioEnded) return;
        audioEnded = true;
        DecodeSound(nullptr);
        converter.Flush(pcm);
        Decoded();
    }

    // After sound was appended: what is due to be dropped goes, and what lies too far
    // ahead.
    void Decoded() {
        Skip(0);
        const size_t pending = (pcm.size() - pcmRead) / 2;
        if (pending > kMaxPendingFrames) pcmRead += (pending - kMaxPendingFrames) * 2;
    }

    // The next picture into `next`; false when the movie has no more.
    bool DecodePicture() {
        for (;;) {
            const int got = avcodec_receive_frame(video, next);
            if (got >= 0) {
                StampPicture();
                return true;
            }
            if (got != AVERROR(EAGAIN)) return false;
            if (!videoPackets.empty()) {
                AVPacket* p = videoPackets.front();
                videoPackets.pop_front();
                // A damaged packet is skipped: the decoder goes on with the next one.
                avcodec_send_packet(video, p);
                av_packet_free(&p);
            } else if (!Demux()) {
                if (videoFlushed) return false;
                videoFlushed = true;
                avcodec_send_packet(video, nullptr);
            }
        }
    }

    // A picture without a timestamp keeps the one before it.
    void StampPicture() {
        int64_t pts = next->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = lastPts;
        if (firstPts == AV_NOPTS_VALUE) firstPts = pts;
        lastPts = pts;
        next->pts = pts;
    }

    uint32_t NowMs() const { return PlatformClock::Get().NowMs(); }

    // Milliseconds of movie time passed: the clock since the open, less the pauses and
    // the long frames' excess.
    int64_t MovieTimeMs() const {
        const uint32_t now = paused ? pauseStartMs : NowMs();
        return int64_t(ClockElapsedMs(now, startMs)) - int64_t(pausedMs) - stalledMs;
    }

    // Once a frame, before the movie's time is read or its sound fed: a frame longer
    // than kLongestFrameMs counts as that long.
    void Look() {
        const uint32_t now = NowMs();
        const uint32_t frame = ClockElapsedMs(now, seenMs);
        seenMs = now;
        if (paused || frame <= kLongestFrameMs) return;
        const uint32_t excess = frame - kLongestFrameMs;
        stalledMs += excess;
        stalledFrames += uint64_t(excess) * AudioDevice::kMixRate / 1000;
    }

    // Drops `frames` more of the sound not yet in the buffer: what is queued first,
    // the rest from what is decoded next.
    void Skip(uint64_t frames) {
        toSkip += frames;
        const uint64_t queued = (pcm.size() - pcmRead) / 2;
        const uint64_t now = std::min(toSkip, queued);
        pcmRead += size_t(now) * 2;
        toSkip -= now;
    }

    // The sound's buffer kept a lead ahead of the mixer's cursor.
    void FeedSound() {
        if (!ring) return;
        // Counted in full from the mix, which stops at the buffer's end unless it loops.
        framesConsumed = ring->GetFramesPlayed();
        // Behind the cursor (the feed starved): the time the mix went on without new
        // sound has passed, and its sound with it, so that the sound goes on with the
        // picture. A long frame's uncounted time is no movie time: its sound is kept.
        if (framesConsumed > framesWritten) {
            const uint64_t behind = framesConsumed - framesWritten;
            Skip(behind - std::min(behind, stalledFrames));
            framesWritten = framesConsumed;
        }
        stalledFrames = 0;
        while (Lead() < kLeadFrames && !demuxEnded && videoPackets.size() < kMaxQueuedPackets) Demux();
        // No more than the lead, however much is decoded (a slow rate's packets hold
        // long stretches): what a long frame hears of it is what the movie counts.
        const uint64_t until = framesConsumed + kLeadFrames;
        while (framesWritten < until) {
            const uint32_t room = uint32_t(until - framesWritten);
            const size_t ready = (pcm.size() - pcmRead) / 2;
            // Past the sound's end, silence: the loop must not play old samples again.
            if (ready == 0 && !audioEnded) break;
            const uint32_t at = uint32_t(framesWritten % kRingFrames);
            const uint32_t frames = std::min<uint32_t>({room, kRingFrames - at,
                                                        ready ? uint32_t(std::min<size_t>(ready, room)) : room});
            uint8_t* bytes = ring->Lock(at * 4, frames * 4);
            if (!bytes) break;
            if (ready) {
                std::memcpy(bytes, pcm.data() + pcmRead, size_t(frames) * 4);
                pcmRead += size_t(frames) * 2;
            } else {
                std::memset(bytes, 0, size_t(frames) * 4);
            }
            ring->Unlock();
            framesWritten += frames;
        }
        Silence(framesConsumed + kRingFrames);
        Drive();
        if (pcmRead == pcm.size()) {
            pcm.clear();
            pcmRead = 0;
        } else if (pcmRead > (1u << 20)) {
            pcm.erase(pcm.begin(), pcm.begin() + std::ptrdiff_t(pcmRead));
            pcmRead = 0;
        }
    }

    // The buffer played from its cursor once the sound has started and while the movie
    // is not paused (again after the mix stopped it at its end), looping only while the
    // sound written ahead runs past its end.
    void Drive() {
        if (!soundStarted || paused) return;
        const bool wraps = framesWritten > framesConsumed && (framesWritten - 1) / kRingFrames > framesConsumed / kRingFrames;
        if (wraps == looping && (ring->GetStatus() & AudioBuffer::eStatusPlaying)) return;
        looping = wraps;
        ring->Play(looping);
    }

    // The buffer from what is written up to `end` (at most a lap past the cursor)
    // made silent where it is not yet.
    void Silence(uint64_t end) {
        for (uint64_t from = std::max(framesWritten, silentUntil); from < end;) {
            const uint32_t at = uint32_t(from % kRingFrames);
            const uint32_t frames = uint32_t(std::min<uint64_t>(end - from, kRingFrames - at));
            uint8_t* bytes = ring->Lock(at * 4, frames * 4);
            if (!bytes) return;
            std::memset(bytes, 0, size_t(frames) * 4);
            ring->Unlock();
            from += frames;
        }
        silentUntil = std::max(silentUntil, end);
    }

    uint64_t Lead() const { return (framesWritten - framesConsumed) + (pcm.size() - pcmRead) / 2; }

    void ApplyVolume() {
        if (!ring) return;
        if (volume <= 0) {
            ring->SetVolume(AudioBuffer::kVolumeMin);
            return;
        }
        const double gain = std::min(1.0, double(volume) / kFullVolume);
        ring->SetVolume(int32_t(std::lround(2000.0 * std::log10(gain))));
    }
};

MovieFile::MovieFile(std::unique_ptr<State> state) : m(std::move(state)) {}
MovieFile::~MovieFile() = default;

std::string MovieFile::ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::unique_ptr<MovieFile> MovieFile::Open(FileInterface* file, AudioDevice* device, std::string& error,
                                           bool* notAMovie) {
    // FFmpeg's own log stays quiet: a failure reaches the player as its error text.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    if (notAMovie) *notAMovie = false;
    if (!file) {
        error = ErrorText(AVERROR(ENOENT));
        return nullptr;
    }
    auto s = std::make_unique<State>();
    s->file = file;
    auto fail = [&](int code) {
        error = ErrorText(code);
        return nullptr;
    };
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (!buffer) return fail(AVERROR(ENOMEM));
    s->io = avio_alloc_context(buffer, kIoBufferBytes, 0, file, &ReadFile, nullptr, &SeekFile);
    if (!s->io) {
        av_free(buffer);
        return fail(AVERROR(ENOMEM));
    }
    s->format = avformat_alloc_context();
    if (!s->format) return fail(AVERROR(ENOMEM));
    s->format->pb = s->io;
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    s->format->format_whitelist = av_strdup(kDemuxers);
    s->format->codec_whitelist = av_strdup(kDecoders);
    int code = avformat_open_input(&s->format, nullptr, nullptr, nullptr);
    // Data no demuxer knows, or that only one outside the list knows, is no movie.
    if (notAMovie) *notAMovie = code == AVERROR_INVALIDDATA || code == AVERROR(EINVAL);
    if (code < 0) return fail(code); // avformat_open_input freed the context
    s->videoStream = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (notAMovie) *notAMovie = s->videoStream < 0;
    if (s->videoStream < 0) return fail(s->videoStream);
    if ((code = s->OpenDecoder(s->videoStream, s->video)) < 0) return fail(code);
    const AVCodecParameters* picture = s->format->streams[s->videoStream]->codecpar;
    if (picture->width <= 0 || picture->height <= 0) return fail(AVERROR_INVALIDDATA);
    s->width = uint32_t(picture->width);
    s->height = uint32_t(picture->height);
    // A sound of a kind the movie does not decode (mp3, Vorbis), or in a format the
    // mixer does not play (a rate past its own, channels the resampler cannot mix
    // down), refuses the movie: played silent, the fault would go unnoticed.
    const int soundStream = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, s->videoStream, nullptr, 0);
    if (soundStream >= 0) {
        const AVCodecParameters* sound = s->format->streams[soundStream]->codecpar;
        if (!DecoderAllowed(avcodec_find_decoder(sound->codec_id))) {
            error = SoundKindText(sound->codec_id);
            return nullptr;
        }
        if (!MovieSoundConverter::Playable(sound->sample_rate, sound->ch_layout)) {
            error = SoundFormatText(sound->sample_rate, sound->ch_layout.nb_channels);
            return nullptr;
        }
    }
    // A movie without usable sound, or without a device to hear it on, plays silent.
    s->audioStream = device ? soundStream : -1;
    if (s->audioStream >= 0 && (s->OpenDecoder(s->audioStream, s->audio) < 0 ||
                                !MovieSoundConverter::Playable(s->audio->sample_rate, s->audio->ch_layout))) {
        avcodec_free_context(&s->audio);
        s->audioStream = -1;
    }
    s->packet = av_packet_alloc();
    s->current = av_frame_alloc();
    s->next = av_frame_alloc();
    s->sound = av_frame_alloc();
    if (!s->packet || !s->current || !s->next || !s->sound) return fail(AVERROR(ENOMEM));
    s->hasNext = s->DecodePicture();
    if (!s->hasNext) return fail(AVERROR_INVALIDDATA);
    if (device && s->audio) {
        s->ring = device->CreateBuffer(2, AudioDevice::kMixRate, kRingFrames * 4);
        s->ApplyVolume();
    }
    s->startMs = s->seenMs = s->NowMs();
    s->FeedSound();
    return std::unique_ptr<MovieFile>(new MovieFile(std::move(s)));
}

uint32_t MovieFile::GetWidth() const { return m->width; }
uint32_t MovieFile::GetHeight() const { return m->height; }
bool MovieFile::HasSound() const { return m->ring != nullptr; }
uint32_t MovieFile::GetCurrentFrame() const { return m->shown; }
bool MovieFile::IsLastFrame() const { return m->hasCurrent && !m->hasNext; }
bool MovieFile::IsPaused() const { return m->paused; }
int MovieFile::GetVolume() const { return m->volume; }

bool MovieFile::Wait() {
    m->Look();
    m->FeedSound();
    if (m->paused || !m->hasNext) return true;
    const AVStream* stream = m->format->streams[m->videoStream];
    return m->MovieTimeMs() < MillisecondsAfter(m->next->pts, m->firstPts, stream->time_base);
}

void MovieFile::DoFrame() {
    if (!m->hasNext) return;
    m->Look();
    std::swap(m->current, m->next);
    av_frame_unref(m->next);
    m->hasCurrent = true;
    ++m->shown;
    if (m->ring && !m->soundStarted && !m->paused) {
        m->soundStarted = true;
        m->Drive();
    }
    m->hasNext = m->DecodePicture();
    m->FeedSound();
}

void MovieFile::CopyToBuffer(uint8_t* bits, int pitch, uint32_t height, PixelLayout layout) {
    if (!bits || pitch <= 0) return;
    const uint32_t rows = std::min(height, m->height);
    const int bytesPerPixel = layout == PixelLayout::BGR ? 3 : 4;
    const AVFrame* frame = m->current;
    if (!m->hasCurrent || frame->width <= 0 || frame->height <= 0) {
        for (uint32_t y = 0; y < rows; ++y) std::memset(bits + size_t(y) * pitch, 0, size_t(m->width) * bytesPerPixel);
        return;
    }
    // BGRX is written as BGRA: the unused byte may as well be 255, and swscale's fast
    // converters write BGRA but not BGR0.
    const AVPixelFormat target = layout == PixelLayout::BGR ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA;
    // A picture of another size than the stream's is scaled to the stream's.
    m->scale = sws_getCachedContext(m->scale, frame->width, frame->height, AVPixelFormat(frame->format),
                                    int(m->width), int(rows), target, SWS_BILINEAR, nullptr,
                                    nullptr, nullptr);
    if (!m->scale) return;
    uint8_t* planes[4] = {bits, nullptr, nullptr, nullptr};
    int pitches[4] = {pitch, 0, 0, 0};
    sws_scale(m->scale, frame->data, frame->linesize, 0, frame->height, planes, pitches);
}

void MovieFile::Pause(bool pause) {
    if (pause == m->paused) return;
    const uint32_t now = m->NowMs();
    if (pause) {
        m->pauseStartMs = now;
    } else {
        m->pausedMs += ClockElapsedMs(now, m->pauseStartMs);
        m->seenMs = now; // a pause is no long frame
    }
    m->paused = pause;
    if (m->ring && m->soundStarted) {
        if (pause) m->ring->Stop();
        else m->Drive();
    }
}

void MovieFile::SetVolume(int volume) {
    m->volume = std::clamp(volume, 0, kFullVolume);
    m->ApplyVolume();
}
