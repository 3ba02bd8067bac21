#pragma once
// Decodes time ranges of a VoiceData's packets into 16-bit mono samples, with
// the Speex decoder's perceptual enhancement on. The decoder keeps its Speex
// state from packet to packet, so ranges are meant to come in increasing
// order; a packet is decoded once for consecutive ranges that meet inside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <speex/speex_bits.h>

class VoiceData;

class VoiceDecoder {
public:
    // Samples are clamped to this, not to the 16-bit range.
    static constexpr float kClamp = 32000.0f;

    VoiceDecoder() = default;
    ~VoiceDecoder();
    VoiceDecoder(const VoiceDecoder&) = delete;
    VoiceDecoder& operator=(const VoiceDecoder&) = delete;

    // Binds `data` (null only unbinds); the frame is silent and no packet is in it.
    void SetData(const VoiceData* data);
    const VoiceData* GetData() const { return mpData; }
    // Packet `index`'s bytes, deciphered when needed; null when there is none.
    const uint8_t* ReadPacket(int index, int& size);

    // The samples of [start, start + duration): from trunc(rate × start) up to
    // trunc(rate × (start + duration)), written to `out` up to `capacity`
    // (samples before time 0 and past the packets are silent). Answers the
    // count of the range (0 when it is empty or nothing is bound).
    size_t DecodeRange(float start, float duration, int16_t* out, size_t capacity);
    // Same, appended to `out`.
    void DecodeRange(float start, float duration, std::vector<int16_t>& out);

private:
    void DecodePacket(int index);

    const VoiceData* mpData = nullptr;
    SpeexBits mBits{};
    void* mpState = nullptr;
    std::vector<float> mFrame;
    int mFrameIndex = -1;
    uint8_t mPacket[1024];
};
