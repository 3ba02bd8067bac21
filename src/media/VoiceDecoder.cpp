/*
 * Turns stretches of a voice's time into 16-bit samples, one Speex frame at a time. SetData ties
 * the decoder to a voice; DecodeRange works out which packets a stretch covers, DecodePacket
 * leaves a packet's samples in mFrame, and ReadPacket supplies its plain bytes. mFrameIndex names
 * the packet now in mFrame, so successive ranges that meet inside a frame share one decode. The
 * voice is held by plain pointer and must outlive its use here.
 */
#include "media/VoiceDecoder.h"

#include "core/BlowfishCipher.h"
#include "media/VoiceData.h"

#include <speex/speex.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const BlowfishCipher& Cipher() {
    static const BlowfishCipher cipher = [] {
        BlowfishCipher c;
        c.Initialize();
        return c;
    }();
    return cipher;
}

} // namespace

VoiceDecoder::~VoiceDecoder() { SetData(nullptr); }

void VoiceDecoder::SetData(const VoiceData* data) {
    if (mpData) {
        speex_bits_destroy(&mBits);
        if (mpState) speex_decoder_destroy(mpState);
        mpState = nullptr;
        mFrame.clear();
        mpData = nullptr;
    }
    mFrameIndex = -1;
    if (!data) return;
    const SpeexMode* mode = VoiceData::FrameSizeOfMode(data->mMode) ? speex_lib_get_mode(data->mMode) : nullptr;
    speex_bits_init(&mBits);
    mpState = mode ? speex_decoder_init(mode) : nullptr;
    if (mpState) {
        int enhance = 1;
        speex_decoder_ctl(mpState, SPEEX_SET_ENH, &enhance);
    }
    // speex_decode fills a whole frame of the mode, so this size must match it;
    // VoiceData::CheckTable ensures that for loaded voices.
    mFrame.assign(size_t(data->mPacketSamples > 0 ? data->mPacketSamples : 0), 0.0f);
    mpData = data;
}

const uint8_t* VoiceDecoder::ReadPacket(int index, int& size) {
    const uint8_t* bytes = nullptr;
    if (!mpData || !mpData->GetPacket(index, bytes, size) || size > int(sizeof mPacket)) return nullptr;
    // Deciphering works on a copy, so the voice's own bytes stay as stored for other readers.
    std::memcpy(mPacket, bytes, size_t(size));
    if (mpData->mbEncrypted && index % VoiceData::kCipherInterval == 0 && size > 8)
        Cipher().Decrypt(mPacket, size_t(size - size % 8));
    return mPacket;
}

void VoiceDecoder::DecodePacket(int index) {
    int size = 0;
    const uint8_t* bytes = ReadPacket(index, size);
    if (!bytes) {
        if (mFrameIndex != -1) std::fill(mFrame.begin(), mFrame.end(), 0.0f);
        mFrameIndex = -1;
        return;
    }
    // Speex carries state from packet to packet, so decoding the same one again would alter the
    // sound that follows.
    if (index == mFrameIndex || !mpState) return;
    speex_bits_read_from(&mBits, reinterpret_cast<const char*>(bytes), size);
    // A failed decode keeps the index; the frame holds what the decoder left,
    // clamped too, as no 16-bit sample could hold it unclamped.
    if (speex_decode(mpState, &mBits, mFrame.data()) == 0) mFrameIndex = index;
    for (float& s : mFrame) s = std::isnan(s) ? -kClamp : std::clamp(s, -kClamp, kClamp);
}

size_t VoiceDecoder::DecodeRange(float start, float duration, int16_t* out, size_t capacity) {
    if (!mpData || mFrame.empty()) return 0;
    const double rate = double(mpData->mSampleRate);
    const double a = std::trunc(rate * double(start)), b = std::trunc(rate * (double(start) + double(duration)));
    // Times no line reaches (NaN among them) give nothing.
    if (!(a >= -1e12 && b <= 1e12) || b <= a) return 0;
    const int64_t first = int64_t(a), last = int64_t(b);
    const int64_t frame = int64_t(mFrame.size());
    size_t written = 0;
    // Before time 0 there is silence.
    for (int64_t s = first; s < std::min<int64_t>(last, 0); ++s)
        if (written < capacity) out[written++] = 0;
    const int64_t from = std::max<int64_t>(first, 0);
    // At 16000 samples a second with frames of 320, start 0.25 and duration 0.0625 cover samples
    // 4000 up to 5000: packet 12 gives its last 160, packets 13 and 14 give 320 each, and packet
    // 15 its first 200, 1000 in all.
    for (int64_t p = from / frame; p <= last / frame && from < last; ++p) {
        DecodePacket(p > INT32_MAX ? -1 : int(p));
        const int64_t base = p * frame;
        const int64_t j0 = std::max<int64_t>(from - base, 0), j1 = std::min<int64_t>(last - base, frame);
        for (int64_t j = j0; j < j1 && written < capacity; ++j) out[written++] = int16_t(mFrame[size_t(j)]);
    }
    // This is the length of the range, even when capacity was too small to store it all.
    return size_t(last - first);
}

void VoiceDecoder::DecodeRange(float start, float duration, std::vector<int16_t>& out) {
    const size_t at = out.size();
    if (!mpData || mFrame.empty()) return;
    const double rate = double(mpData->mSampleRate);
    const double count = std::trunc(rate * (double(start) + double(duration))) - std::trunc(rate * double(start));
    if (!(count > 0 && count < 1e9)) return;
    out.resize(at + size_t(count));
    // Both methods truncate alike, so the sizes agree; a range refused there returns 0, which
    // trims out back to its old contents.
    out.resize(at + DecodeRange(start, duration, out.data() + at, size_t(count)));
}
