#pragma once
// The texel formats D3DX converts between, by their Direct3D 8 numbers, and how
// each one lays out its texels. Uncompressed rows are packed in files; surfaces
// give their own pitch. Block formats store 4×4 texels per block, rows of blocks.
#include <cstddef>
#include <cstdint>

namespace d3dx {

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

enum PixelFormat : uint32_t {
    kFmtUnknown = 0,
    kFmtR8G8B8 = 20,
    kFmtA8R8G8B8 = 21,
    kFmtX8R8G8B8 = 22,
    kFmtR5G6B5 = 23,
    kFmtX1R5G5B5 = 24,
    kFmtA1R5G5B5 = 25,
    kFmtA4R4G4B4 = 26,
    kFmtA8 = 28,
    kFmtL8 = 50,
    kFmtA8L8 = 51,
    kFmtV8U8 = 60,
    kFmtL6V5U5 = 61,
    kFmtX8L8V8U8 = 62,
    kFmtDXT1 = MakeFourCC('D', 'X', 'T', '1'),
    kFmtDXT2 = MakeFourCC('D', 'X', 'T', '2'),
    kFmtDXT3 = MakeFourCC('D', 'X', 'T', '3'),
    kFmtDXT4 = MakeFourCC('D', 'X', 'T', '4'),
    kFmtDXT5 = MakeFourCC('D', 'X', 'T', '5'),
};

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

// Packed sizes (no row padding): one row of texels or of blocks, one whole level.
// 0 for a format without a codec. Computed in 64 bits.
uint64_t PackedRowBytes(uint32_t format, uint32_t width);
uint64_t PackedRows(uint32_t format, uint32_t height);
uint64_t PackedLevelBytes(uint32_t format, uint32_t width, uint32_t height);

// Levels of a full chain down to 1×1, each side halved with truncation.
uint32_t FullChainLength(uint32_t width, uint32_t height);
inline uint32_t LevelSize(uint32_t size, uint32_t level) {
    uint32_t s = level >= 32 ? 0 : size >> level;
    return s ? s : 1;
}

} // namespace d3dx
