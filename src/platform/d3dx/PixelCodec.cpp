/*
 * Converts stored pixels to float RGBA texels and back. For linear formats, Load gathers a texel's
 * bytes into an integer and DecodeOne splits it into channels; on the way back EncodeOne builds
 * the integer and Store writes it. Block formats pass instead through a scratch of 16 texels in
 * 8-bit RGBA, shared with the DXT codec. DecodeOne and EncodeOne must agree on the bit position of
 * every field, or a round trip swaps channels.
 */
#include "platform/d3dx/PixelCodec.h"

#include <algorithm>
#include <cmath>

#include "platform/d3dx/DxtCodec.h"
#include "platform/d3dx/PixelFormat.h"

namespace d3dx {
namespace {

float Unorm(uint32_t v, uint32_t max) { return float(v) / float(max); }

// Nearest of 0..max; NaN and below 0 give 0.
uint32_t Quant(float v, uint32_t max) {
    // The negated test catches NaN, which fails every comparison and would otherwise reach the
    // cast below, where its conversion is undefined.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return max;
    // Adding a half before the cast truncates turns it into rounding: 0.5 with max 31 gives 15.5 +
    // 0.5 = 16.
    return uint32_t(v * float(max) + 0.5f);
}

// Two's-complement field of `bits` bits read as -1..1 (the most negative value
// reads slightly below -1, so every stored value comes back unchanged).
float Snorm(uint32_t v, int bits) {
    const int shift = 32 - bits;
    // The left shift moves the field's sign bit to bit 31 and the right shift copies it back down:
    // with 5 bits, 0x1F becomes -1 and 0x10 becomes -16, which reads as -16/15.
    const int s = int32_t(v << shift) >> shift;
    return float(s) / float((1 << (bits - 1)) - 1);
}

uint32_t QuantSigned(float v, int bits) {
    const int max = (1 << (bits - 1)) - 1;
    int s = 0;
    // Only NaN differs from itself, and it stays 0. Clamping comes before lround so that a huge or
    // infinite value cannot overflow. The lower bound is one step below -max to let the lowest
    // value Snorm returns come back: -16/15 in 5 bits gives -16 again.
    if (v == v) s = int(std::lround(std::clamp(v * float(max), float(-max - 1), float(max))));
    // Without the mask the sign extension of a negative value would spill into the fields above
    // it; -1 in 8 bits must be 0xFF.
    return uint32_t(s) & ((1u << bits) - 1);
}

// Reads lowest byte first and one at a time, so alignment and host byte order do not matter and a
// 3-byte texel never reads into its neighbour. `n` must not exceed 4.
uint32_t Load(const uint8_t* p, uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

void Store(uint8_t* p, uint32_t n, uint32_t v) {
    for (uint32_t i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
}

Texel DecodeOne(uint32_t format, uint32_t v) {
    switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_X8R8G8B8:
        return {Unorm((v >> 16) & 255, 255), Unorm((v >> 8) & 255, 255), Unorm(v & 255, 255), 1};
    case D3DFMT_A8R8G8B8:
        return {Unorm((v >> 16) & 255, 255), Unorm((v >> 8) & 255, 255), Unorm(v & 255, 255),
                Unorm(v >> 24, 255)};
    case D3DFMT_R5G6B5:
        // Each field is divided by its own maximum, so a full 5-bit red and a full 6-bit green
        // both read exactly 1.
        return {Unorm((v >> 11) & 31, 31), Unorm((v >> 5) & 63, 63), Unorm(v & 31, 31), 1};
    case D3DFMT_X1R5G5B5:
        return {Unorm((v >> 10) & 31, 31), Unorm((v >> 5) & 31, 31), Unorm(v & 31, 31), 1};
    case D3DFMT_A1R5G5B5:
        return {Unorm((v >> 10) & 31, 31), Unorm((v >> 5) & 31, 31), Unorm(v & 31, 31),
                float((v >> 15) & 1)};
    case D3DFMT_A4R4G4B4:
        return {Unorm((v >> 8) & 15, 15), Unorm((v >> 4) & 15, 15), Unorm(v & 15, 15),
                Unorm((v >> 12) & 15, 15)};
    case D3DFMT_A8: return {0, 0, 0, Unorm(v & 255, 255)};
    case D3DFMT_L8: {
        const float l = Unorm(v & 255, 255);
        return {l, l, l, 1};
    }
    case D3DFMT_A8L8: {
        const float l = Unorm(v & 255, 255);
        return {l, l, l, Unorm((v >> 8) & 255, 255)};
    }
    // In the bump formats r sits in the lowest bits, where the colour formats have b. This one
    // stores no luminance, so b reads as 1.
    case D3DFMT_V8U8: return {Snorm(v & 255, 8), Snorm((v >> 8) & 255, 8), 1, 1};
    case D3DFMT_L6V5U5:
        return {Snorm(v & 31, 5), Snorm((v >> 5) & 31, 5), Unorm((v >> 10) & 63, 63), 1};
    case D3DFMT_X8L8V8U8:
        return {Snorm(v & 255, 8), Snorm((v >> 8) & 255, 8), Unorm((v >> 16) & 255, 255), 1};
    // Every linear format GetFormatLayout accepts has a case above. One added there without a case
    // here would decode to transparent black with no error.
    default: return {};
    }
}

// `old` is the value stored before, whose X bits are kept.
uint32_t EncodeOne(uint32_t format, const Texel& t, uint32_t old) {
    switch (format) {
    case D3DFMT_R8G8B8: return Quant(t.r, 255) << 16 | Quant(t.g, 255) << 8 | Quant(t.b, 255);
    case D3DFMT_X8R8G8B8:
        return (old & 0xFF000000u) | Quant(t.r, 255) << 16 | Quant(t.g, 255) << 8 | Quant(t.b, 255);
    case D3DFMT_A8R8G8B8:
        return Quant(t.a, 255) << 24 | Quant(t.r, 255) << 16 | Quant(t.g, 255) << 8 |
               Quant(t.b, 255);
    case D3DFMT_R5G6B5: return Quant(t.r, 31) << 11 | Quant(t.g, 63) << 5 | Quant(t.b, 31);
    case D3DFMT_X1R5G5B5:
        return (old & 0x8000u) | Quant(t.r, 31) << 10 | Quant(t.g, 31) << 5 | Quant(t.b, 31);
    case D3DFMT_A1R5G5B5:
        // The single alpha bit turns on from 0.5 upwards, since 0.5 * 1 + 0.5 reaches 1.
        return Quant(t.a, 1) << 15 | Quant(t.r, 31) << 10 | Quant(t.g, 31) << 5 | Quant(t.b, 31);
    case D3DFMT_A4R4G4B4:
        return Quant(t.a, 15) << 12 | Quant(t.r, 15) << 8 | Quant(t.g, 15) << 4 | Quant(t.b, 15);
    case D3DFMT_A8: return Quant(t.a, 255);
    case D3DFMT_L8: return Quant(Luminance(t), 255);
    case D3DFMT_A8L8: return Quant(t.a, 255) << 8 | Quant(Luminance(t), 255);
    case D3DFMT_V8U8: return QuantSigned(t.g, 8) << 8 | QuantSigned(t.r, 8);
    case D3DFMT_L6V5U5: return Quant(t.b, 63) << 10 | QuantSigned(t.g, 5) << 5 | QuantSigned(t.r, 5);
    case D3DFMT_X8L8V8U8:
        return (old & 0xFF000000u) | Quant(t.b, 255) << 16 | QuantSigned(t.g, 8) << 8 |
               QuantSigned(t.r, 8);
    default: return 0;
    }
}

} // namespace

// The old value can be 0 because this format has no X bits to keep.
uint32_t PackA8R8G8B8(const Texel& t) { return EncodeOne(D3DFMT_A8R8G8B8, t, 0); }

bool DecodeTexels(uint32_t format, const uint8_t* bits, size_t pitch, uint32_t width,
                  uint32_t height, TexelImage& out) {
    FormatLayout l;
    if (!GetFormatLayout(format, l)) return false;
    // Assigned only once the format is accepted, so a refused format leaves the caller's image as
    // it was.
    out = TexelImage(width, height);
    if (l.block) {
        uint8_t rgba[64];
        for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
            const uint8_t* row = bits + by * pitch;
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
                DecodeDxtBlock(format, row + size_t(bx) * l.bytes, rgba);
                for (uint32_t i = 0; i < 16; ++i) {
                    const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    // A block always yields 16 texels. Those past the edge must be dropped, as At
                    // checks no bounds and x == width would land on the next row.
                    if (x >= width || y >= height) continue;
                    const uint8_t* p = rgba + 4 * i;
                    out.At(x, y) = {Unorm(p[0], 255), Unorm(p[1], 255), Unorm(p[2], 255),
                                    Unorm(p[3], 255)};
                }
            }
        }
        return true;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = bits + y * pitch;
        for (uint32_t x = 0; x < width; ++x) out.At(x, y) = DecodeOne(format, Load(row + x * l.bytes, l.bytes));
    }
    return true;
}

bool EncodeTexels(uint32_t format, const TexelImage& image, uint8_t* bits, size_t pitch) {
    FormatLayout l;
    if (!GetFormatLayout(format, l)) return false;
    const uint32_t width = image.width, height = image.height;
    if (l.block) {
        uint8_t rgba[64];
        for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
            uint8_t* row = bits + by * pitch;
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
                int mask = 0;
                for (uint32_t i = 0; i < 16; ++i) {
                    // Positions past the edge repeat the nearest texel inside, so the whole
                    // scratch block is filled. The subtraction cannot wrap: an empty image has no
                    // blocks and never gets here.
                    const uint32_t x = std::min(bx * 4 + i % 4, width - 1);
                    const uint32_t y = std::min(by * 4 + i / 4, height - 1);
                    // A bit is set only where clamping changed nothing. With a width of 5, the
                    // second block of a full row has just its first column inside: bits 0, 4, 8
                    // and 12, a mask of 0x1111.
                    if (x == bx * 4 + i % 4 && y == by * 4 + i / 4) mask |= 1 << i;
                    const Texel& t = image.At(x, y);
                    rgba[4 * i] = uint8_t(Quant(t.r, 255));
                    rgba[4 * i + 1] = uint8_t(Quant(t.g, 255));
                    rgba[4 * i + 2] = uint8_t(Quant(t.b, 255));
                    rgba[4 * i + 3] = uint8_t(Quant(t.a, 255));
                }
                EncodeDxtBlock(format, rgba, mask, row + size_t(bx) * l.bytes);
            }
        }
        return true;
    }
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = bits + y * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = row + x * l.bytes;
            // The destination is read before it is written because EncodeOne carries its X bits
            // over, so `bits` must hold initialised data.
            Store(p, l.bytes, EncodeOne(format, image.At(x, y), Load(p, l.bytes)));
        }
    }
    return true;
}

} // namespace d3dx
