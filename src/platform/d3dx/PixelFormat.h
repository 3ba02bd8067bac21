#pragma once
// What D3DX knows of the formats it converts between, beyond the device's format
// table: which ones have a codec, whether they carry alpha or signed bump channels,
// and their packed sizes as files store them (rows not padded; rows of blocks for
// DXT). Sizes are computed in 64 bits.
#include <cstddef>
#include <cstdint>

#include "platform/d3d8/D3D8Types.h"
#include "platform/d3d8/D3DFormatTable.h"

namespace d3dx {

struct FormatLayout {
    uint32_t bytes = 0;  // per texel, or per block for block formats
    bool block = false;  // 4×4 blocks
    bool alpha = false;  // carries alpha
    bool bump = false;   // signed du/dv channels
};

// The layout of a format D3DX can decode and encode; false for any other.
bool GetFormatLayout(uint32_t format, FormatLayout& out);
inline bool IsCodecFormat(uint32_t format) {
    FormatLayout l;
    return GetFormatLayout(format, l);
}
bool IsBlockFormat(uint32_t format);

// 0 for a format without a codec.
uint64_t PackedRowBytes(uint32_t format, uint32_t width);
uint64_t PackedLevelBytes(uint32_t format, uint32_t width, uint32_t height);

} // namespace d3dx
