/*
 * Converts single 4×4 blocks between DXT bytes and RGBA texels. A DXT1 block is 8 bytes of colour;
 * the other formats put 8 bytes of alpha before the colour. Decoding builds a small palette from
 * two endpoints and looks up each texel's index, except for explicit alpha, which is stored per
 * texel.
 */
#include "platform/d3dx/DxtCodec.h"

#include <squish.h>

#include "platform/d3dx/PixelFormat.h"

namespace d3dx {
namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void DecodeColours(const uint8_t* block, bool allowPunchThrough, uint8_t rgba[64]) {
    const uint16_t c[2] = {U16(block), U16(block + 2)};
    uint8_t pal[4][4];
    for (int i = 0; i < 2; ++i) {
        const int r = (c[i] >> 11) & 31, g = (c[i] >> 5) & 63, b = c[i] & 31;
        // Repeating the top bits below stretches the range fully: 31 becomes 255, and 16 becomes
        // 132.
        pal[i][0] = uint8_t(r << 3 | r >> 2);
        pal[i][1] = uint8_t(g << 2 | g >> 4);
        pal[i][2] = uint8_t(b << 3 | b >> 2);
        pal[i][3] = 255;
    }
    // In DXT1 the order of the endpoints picks the mode: when the first is not greater, index 3 is
    // transparent black and index 2 the midpoint.
    const bool four = !allowPunchThrough || c[0] > c[1];
    for (int k = 0; k < 3; ++k) {
        if (four) {
            // Adding 1 rounds to the nearest: endpoints 0 and 100 give 33 and 67.
            pal[2][k] = uint8_t((2 * pal[0][k] + pal[1][k] + 1) / 3);
            pal[3][k] = uint8_t((pal[0][k] + 2 * pal[1][k] + 1) / 3);
        } else {
            pal[2][k] = uint8_t((pal[0][k] + pal[1][k] + 1) / 2);
            pal[3][k] = 0;
        }
    }
    pal[2][3] = 255;
    pal[3][3] = four ? 255 : 0;
    const uint32_t bits = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                          uint32_t(block[7]) << 24;
    for (int i = 0; i < 16; ++i) {
        const uint8_t* p = pal[(bits >> (2 * i)) & 3];
        for (int k = 0; k < 4; ++k) rgba[4 * i + k] = p[k];
    }
}

void DecodeExplicitAlpha(const uint8_t* block, uint8_t rgba[64]) {
    for (int i = 0; i < 16; ++i) {
        // Even texels take the low four bits of a byte, odd ones the high four.
        const int v = (block[i / 2] >> (4 * (i & 1))) & 15;
        rgba[4 * i + 3] = uint8_t(v * 17);
    }
}

void DecodeInterpolatedAlpha(const uint8_t* block, uint8_t rgba[64]) {
    const int a0 = block[0], a1 = block[1];
    int pal[8] = {a0, a1};
    if (a0 > a1) {
        // With endpoints 255 and 0, i = 1 gives 1533 / 7 = 219. Equal endpoints go to the other
        // branch.
        for (int i = 1; i < 7; ++i) pal[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (int i = 1; i < 5; ++i) pal[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        pal[6] = 0;
        pal[7] = 255;
    }
    // Indices of 3 bits straddle bytes (texel 2 uses bits 6 to 8), so all 48 bits are joined
    // first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) rgba[4 * i + 3] = uint8_t(pal[(bits >> (3 * i)) & 7]);
}

} // namespace

void DecodeDxtBlock(uint32_t format, const uint8_t* block, uint8_t rgba[64]) {
    if (format == D3DFMT_DXT1) {
        DecodeColours(block, true, rgba);
        return;
    }
    // Colours go first: they set every alpha to 255, which the alpha pass then overwrites.
    DecodeColours(block + 8, false, rgba);
    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) DecodeExplicitAlpha(block, rgba);
    else DecodeInterpolatedAlpha(block, rgba);
}

void EncodeDxtBlock(uint32_t format, const uint8_t rgba[64], int mask, uint8_t* block) {
    // The iterative fit costs little more and keeps smooth gradients far closer.
    int flags = squish::kColourIterativeClusterFit;
    if (format == D3DFMT_DXT1) flags |= squish::kDxt1;
    else if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) flags |= squish::kDxt3;
    else flags |= squish::kDxt5;
    squish::CompressMasked(rgba, mask, block, flags);
}

} // namespace d3dx
