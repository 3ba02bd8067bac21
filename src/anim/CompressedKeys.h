#pragma once
// What the two compressed curve classes share: the 16-bit key word (14 bits of
// the key's time within the curve's time range, then the low two bits of its
// tangent mode; a flat key is stored as 0, so it comes back as an unknown one)
// and the raw little-endian fields of their stream form.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "anim/AnimationValueInterfaceBase.h"
#include "anim/KeyframedValueInterface.h"
#include "core/DCArray.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"

namespace CompressedKeyTime {

constexpr float kStep = 1.0f / 16383.0f;

inline uint16_t Encode(float time, int tangentMode, float start, float end) {
    uint32_t q = 0;
    const float span = end - start;
    // An empty range has no finite quotient: every key sits at the start.
    if (span != 0.0f) {
        const float f = (time - start) / span * 16383.0f;
        if (std::isfinite(f) && f > 0.0f) q = f >= 16383.0f ? 16383u : uint32_t(f);
    }
    const uint32_t mode = tangentMode == KeyframedValueInterface::eTangentFlat ? 0u : uint32_t(tangentMode) & 3u;
    return uint16_t(q | mode << 14);
}

inline float DecodeTime(uint16_t word, float start, float end) {
    return start + float(word & 0x3FFF) * kStep * (end - start);
}

inline int DecodeMode(uint16_t word) { return word >> 14; }

}  // namespace CompressedKeyTime

namespace CompressedKeyStream {

// One raw field in the stream's direction; a failed read leaves it as it was.
template <class T> void Field(MetaStream& stream, T& value) {
    uint8_t raw[sizeof(T)];
    if (stream.IsWriting()) {
        std::memcpy(raw, &value, sizeof(T));
        stream.WriteBytes(raw, int(sizeof(T)));
    } else if (stream.ReadBytes(raw, int(sizeof(T))) == int(sizeof(T))) {
        std::memcpy(&value, raw, sizeof(T));
    }
}

// The name, the flags; then `middle` (bounds and times); then the u16 count and
// the samples, each a time word and a value word. A curve is written with at
// most 65535 samples (Compress keeps longer ones keyframed).
template <class Sample, class Middle>
void Transfer(MetaStream& stream, MetaClassDescription* classDescription, AnimationValueInterfaceBase& value,
              DCArray<Sample>& samples, Middle middle) {
    if (stream.IsWriting()) stream.AddVersionInfo(*classDescription->GetSerializedVersionInfo());
    stream.SerializeString(value.mName);
    Field(stream, value.mFlags);
    middle();
    uint16_t count = uint16_t(samples.mSize > 0xFFFF ? 0xFFFF : samples.mSize);
    Field(stream, count);
    if (stream.IsWriting()) {
        for (int i = 0; i < count; ++i) {
            Field(stream, samples[i].mTimeWord);
            Field(stream, samples[i].mValueWord);
        }
        return;
    }
    if (!stream.CheckCount(count, 6)) return;
    samples.Resize(count);
    for (int i = 0; i < count && !stream.HasFailed(); ++i) {
        Sample sample;
        Field(stream, sample.mTimeWord);
        Field(stream, sample.mValueWord);
        samples.Push(sample);
    }
}

}  // namespace CompressedKeyStream
