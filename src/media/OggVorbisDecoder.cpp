/*
 * Gives vorbisfile a stdio-like view of bytes held in memory and passes decoding, seeking and
 * stream queries on to it. Open moves the bytes in and registers the four callbacks with this
 * object as their data source, so the library's reads and seeks work on mBytes and mPosition.
 * mbOpen guards the calls into the library: a closed decoder answers zero or false.
 */
#include "media/OggVorbisDecoder.h"

// The header's own stdio callbacks are not used.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

struct OggVorbisDecoder::State {
    OggVorbis_File file;
};

OggVorbisDecoder::OggVorbisDecoder() : mpState(std::make_unique<State>()) {}

OggVorbisDecoder::~OggVorbisDecoder() { Close(); }

size_t OggVorbisDecoder::OggRead(void* out, size_t size, size_t count, void* reader) {
    auto* self = static_cast<OggVorbisDecoder*>(reader);
    // OggSeek lets the position pass the end, so this test must come before the subtraction below,
    // which would wrap round.
    if (size == 0 || self->mPosition >= self->mBytes.size()) return 0;
    const size_t wanted = size * count;
    const size_t n = std::min(wanted, self->mBytes.size() - self->mPosition);
    std::memcpy(out, self->mBytes.data() + self->mPosition, n);
    self->mPosition += n;
    return n;
}

int OggVorbisDecoder::OggSeek(void* reader, ogg_int64_t offset, int origin) {
    auto* self = static_cast<OggVorbisDecoder*>(reader);
    const int64_t base = origin == 1 ? int64_t(self->mPosition) : origin == 2 ? int64_t(self->mBytes.size()) : 0;
    // Refuses a target before the first byte: at position 100, origin 1 with offset -101 gives
    // -101 < -100, so the position stays.
    if (offset < -base) return -1;
    self->mPosition = size_t(base + offset);
    return 0;
}

int OggVorbisDecoder::OggClose(void*) { return 0; }

long OggVorbisDecoder::OggTell(void* reader) { return long(static_cast<OggVorbisDecoder*>(reader)->mPosition); }

bool OggVorbisDecoder::Open(std::vector<uint8_t> bytes) {
    Close();
    mBytes = std::move(bytes);
    mPosition = 0;
    const ov_callbacks callbacks{&OggRead, &OggSeek, &OggClose, &OggTell};
    // The library already reads through the callbacks during this call, so the bytes and position
    // must be in place. On failure it clears its own state, and mbOpen stays false so that Close
    // does not clear it again.
    mbOpen = ov_open_callbacks(this, &mpState->file, nullptr, 0, callbacks) == 0;
    if (!mbOpen) mBytes.clear();
    return mbOpen;
}

void OggVorbisDecoder::Close() {
    // The decoder's state is cleared even when opening failed part way.
    if (mbOpen) ov_clear(&mpState->file);
    mbOpen = false;
    mBytes.clear();
    mBytes.shrink_to_fit();
    mPosition = 0;
}

long OggVorbisDecoder::Read(uint8_t* out, int bytes) {
    if (!mbOpen) return 0;
    int section = 0;
    return ov_read(&mpState->file, reinterpret_cast<char*>(out), bytes, 0, 2, 1, &section);
}

uint32_t OggVorbisDecoder::ReadFully(uint8_t* out, uint32_t bytes) {
    uint32_t done = 0;
    while (done < bytes) {
        // Read takes an int, so one request is capped at 2^30 bytes; ov_read may also return fewer
        // than asked, hence the loop.
        const int ask = int(std::min<uint32_t>(bytes - done, 1u << 30));
        const long n = Read(out + done, ask);
        if (n == kHole) continue;
        if (n <= 0) break;
        done += uint32_t(n);
    }
    return done;
}

double OggVorbisDecoder::TimeTell() { return mbOpen ? ov_time_tell(&mpState->file) : 0.0; }

bool OggVorbisDecoder::PcmSeek(int64_t sample) { return mbOpen && ov_pcm_seek(&mpState->file, sample) == 0; }

bool OggVorbisDecoder::TimeSeek(double seconds) { return mbOpen && ov_time_seek(&mpState->file, seconds) == 0; }

int OggVorbisDecoder::GetChannels() {
    // Link -1 asks for the section being decoded now.
    const vorbis_info* info = mbOpen ? ov_info(&mpState->file, -1) : nullptr;
    return info ? info->channels : 0;
}

uint32_t OggVorbisDecoder::GetRate() {
    const vorbis_info* info = mbOpen ? ov_info(&mpState->file, -1) : nullptr;
    return info && info->rate > 0 ? uint32_t(info->rate) : 0;
}

double OggVorbisDecoder::TimeTotal() {
    const double total = mbOpen ? ov_time_total(&mpState->file, -1) : 0.0;
    return total > 0.0 ? total : 0.0;
}
