/*
 * Checks the conversion between stored pixel formats and float texels, and the sizes of packed
 * rows and levels. Most tests encode an image into a buffer, decode it again and hold the
 * difference against the precision of the format; others start from stored bytes or look at the
 * bits written. The DXT decoder is also held against libsquish as an independent reference. Encode
 * and RoundTrip do the shared work and report a refused format as a test failure.
 */
#include "platform/d3dx/DxtCodec.h"
#include "platform/d3dx/PixelCodec.h"
#include "platform/d3dx/PixelFormat.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstdlib>
#include <vector>

#include "D3DXTestSupport.h"

using namespace d3dx;
using d3dxtest::Byte;

namespace {

// Sizes the buffer for packed rows and hands the pitch back, since decoding needs the same one.
// The buffer starts as zeros, so bits the encoder leaves alone, such as X bits, read as 0.
std::vector<uint8_t> Encode(uint32_t format, const TexelImage& image, size_t& pitch) {
    pitch = PackedRowBytes(format, image.width);
    std::vector<uint8_t> bits(PackedLevelBytes(format, image.width, image.height));
    EXPECT_TRUE(EncodeTexels(format, image, bits.data(), pitch));
    return bits;
}

// Decoding gets the width and height from the source image, because the bits carry no size of
// their own.
TexelImage RoundTrip(uint32_t format, const TexelImage& image) {
    size_t pitch;
    std::vector<uint8_t> bits = Encode(format, image, pitch);
    TexelImage back;
    EXPECT_TRUE(DecodeTexels(format, bits.data(), pitch, image.width, image.height, back));
    return back;
}

struct Precision {
    uint32_t format;
    int r, g, b, a; // largest 8-bit error per channel; -1: the channel is not kept
    bool luminance; // r, g and b come back as the luminance
};

} // namespace

// Every format's texels, starting from A8R8G8B8 values, come back within the
// format's own precision; channels a format lacks come back as 1 (alpha) or as
// the luminance.
TEST(PixelCodec, RoundTripsWithinEachFormatsPrecision) {
    // The limits are half a step of each channel, in 8-bit units. Five bits step by 255 / 31 =
    // 8.2, so at most 4; six bits by about 4, so 2; four bits by 17, so 8. One alpha bit can be
    // off by 127.
    const Precision table[] = {
        {D3DFMT_A8R8G8B8, 0, 0, 0, 0, false}, {D3DFMT_X8R8G8B8, 0, 0, 0, -1, false},
        {D3DFMT_R8G8B8, 0, 0, 0, -1, false},  {D3DFMT_R5G6B5, 4, 2, 4, -1, false},
        {D3DFMT_X1R5G5B5, 4, 4, 4, -1, false}, {D3DFMT_A1R5G5B5, 4, 4, 4, 127, false},
        {D3DFMT_A4R4G4B4, 8, 8, 8, 8, false}, {D3DFMT_A8L8, 0, 0, 0, 0, true},
        {D3DFMT_L8, 0, 0, 0, -1, true},
    };
    // Seven texels of three bytes make a 21-byte row, so a codec that rounded rows up to a
    // multiple of four would fail here.
    const TexelImage image = d3dxtest::Pattern(7, 5, true);
    for (const Precision& p : table) {
        SCOPED_TRACE(p.format);
        const TexelImage back = RoundTrip(p.format, image);
        for (size_t i = 0; i < image.texels.size(); ++i) {
            const Texel& t = image.texels[i];
            const Texel& u = back.texels[i];
            // For luminance formats all three colour channels are compared with this one value
            // instead of the source's own red, green and blue.
            const float l = p.luminance ? Luminance(t) : 0;
            EXPECT_LE(std::abs(Byte(u.r) - Byte(p.luminance ? l : t.r)), p.r);
            EXPECT_LE(std::abs(Byte(u.g) - Byte(p.luminance ? l : t.g)), p.g);
            EXPECT_LE(std::abs(Byte(u.b) - Byte(p.luminance ? l : t.b)), p.b);
            // A channel that is not kept must decode to exactly 1, whatever alpha the source had.
            if (p.a < 0) EXPECT_EQ(u.a, 1.0f);
            else EXPECT_LE(std::abs(Byte(u.a) - Byte(t.a)), p.a);
        }
    }
    // A8 keeps alpha only.
    const TexelImage alpha = RoundTrip(D3DFMT_A8, image);
    // The colour is lost: it decodes to 0 and not to the 1 that a missing alpha gets.
    EXPECT_EQ(Byte(alpha.At(3, 2).a), Byte(image.At(3, 2).a));
    EXPECT_EQ(alpha.At(3, 2).r, 0.0f);
}

TEST(PixelCodec, LuminanceUsesRec709Weights) {
    TexelImage image(3, 1);
    image.At(0, 0) = {1, 0, 0, 1};
    image.At(1, 0) = {0, 1, 0, 1};
    image.At(2, 0) = {0, 0, 1, 1};
    uint8_t bits[3];
    ASSERT_TRUE(EncodeTexels(D3DFMT_L8, image, bits, 3));
    EXPECT_EQ(bits[0], 54);  // 0.2126 × 255
    EXPECT_EQ(bits[1], 182); // 0.7152 × 255
    EXPECT_EQ(bits[2], 18);  // 0.0722 × 255
}

// Every stored value of a bump format decodes and encodes back to itself, and
// the X byte is neither read nor replaced.
TEST(PixelCodec, BumpFormatsAreSignedAndExact) {
    for (uint32_t format : {D3DFMT_V8U8, D3DFMT_L6V5U5}) {
        std::vector<uint8_t> bits(65536 * 2);
        // Lays out each 16-bit value once, low byte first, as a single row 65536 texels wide.
        for (uint32_t v = 0; v < 65536; ++v) bits[2 * v] = uint8_t(v), bits[2 * v + 1] = uint8_t(v >> 8);
        TexelImage image;
        ASSERT_TRUE(DecodeTexels(format, bits.data(), bits.size(), 65536, 1, image));
        std::vector<uint8_t> again(bits.size());
        ASSERT_TRUE(EncodeTexels(format, image, again.data(), again.size()));
        // Exactness also covers the lowest signed value: in V8U8 the bytes 0x80 and 0x81 must
        // decode to different floats, or one of them could not come back as itself.
        EXPECT_EQ(again, bits) << format;
    }
    uint8_t x8l8v8u8[4] = {0x81, 0x7F, 200, 0x5A}; // u -127, v 127, L 200, X 0x5A
    TexelImage image;
    ASSERT_TRUE(DecodeTexels(D3DFMT_X8L8V8U8, x8l8v8u8, 4, 1, 1, image));
    // The signed bytes are divided by 127, so -127 gives -1 and 127 gives 1.
    EXPECT_FLOAT_EQ(image.At(0, 0).r, -1.0f);
    EXPECT_FLOAT_EQ(image.At(0, 0).g, 1.0f);
    EXPECT_FLOAT_EQ(image.At(0, 0).a, 1.0f);
    image.At(0, 0).r = 0.5f;
    // Encodes over the bytes just decoded, so what the encoder leaves alone stays visible. The new
    // u is 0.5 * 127 = 63.5, rounded to 64, while L and X keep their 200 and 0x5A.
    ASSERT_TRUE(EncodeTexels(D3DFMT_X8L8V8U8, image, x8l8v8u8, 4));
    EXPECT_EQ(x8l8v8u8[0], 64);
    EXPECT_EQ(x8l8v8u8[2], 200);
    EXPECT_EQ(x8l8v8u8[3], 0x5A);
}

TEST(PixelCodec, XBitsAreNeitherAlphaNorOverwritten) {
    uint8_t x8[4] = {10, 20, 30, 0x00};
    uint8_t x1[2] = {0x1F, 0x00};
    TexelImage image;
    ASSERT_TRUE(DecodeTexels(D3DFMT_X8R8G8B8, x8, 4, 1, 1, image));
    EXPECT_EQ(image.At(0, 0).a, 1.0f);
    // The X byte changes between decode and encode: an encoder that wrote 0 or a full alpha here
    // would destroy the 0x77.
    x8[3] = 0x77;
    ASSERT_TRUE(EncodeTexels(D3DFMT_X8R8G8B8, image, x8, 4));
    EXPECT_EQ(x8[3], 0x77);
    ASSERT_TRUE(DecodeTexels(D3DFMT_X1R5G5B5, x1, 2, 1, 1, image));
    EXPECT_EQ(image.At(0, 0).a, 1.0f);
    // In X1R5G5B5 the X bit is the top bit of the second byte, shared with red, so the encoder has
    // to merge its colour bits around it.
    x1[1] = 0x80;
    ASSERT_TRUE(EncodeTexels(D3DFMT_X1R5G5B5, image, x1, 2));
    EXPECT_EQ(x1[1] & 0x80, 0x80);
}

TEST(PixelCodec, EncodingRoundsToNearestAndClamps) {
    TexelImage image(4, 1);
    // In steps of each channel these are 0.5, 1.49 and 1.51. They round to 1, 1 and 2, so an exact
    // half goes up.
    image.At(0, 0) = {0.5f / 31, 1.49f / 63, 1.51f / 31, 1};
    // Values outside 0 to 1 are clamped: -3 becomes 0 and 7 becomes the full 63 of green. NaN has
    // no order, yet must come out as 0 and not as stray bits in the neighbouring channels.
    image.At(1, 0) = {-3, 7, NAN, 1};
    image.At(2, 0) = {1, 1, 1, 1};
    image.At(3, 0) = {0, 0, 0, 0};
    uint16_t bits[4];
    ASSERT_TRUE(EncodeTexels(D3DFMT_R5G6B5, image, reinterpret_cast<uint8_t*>(bits), 8));
    EXPECT_EQ(bits[0], (1 << 11) | (1 << 5) | 2);
    EXPECT_EQ(bits[1], 63 << 5);
    EXPECT_EQ(bits[2], 0xFFFF);
    EXPECT_EQ(bits[3], 0);
}

// Our decoder against libsquish's on random blocks of every DXT kind, both
// DXT1 modes included: within 1 per channel.
TEST(PixelCodec, DxtDecoderAgreesWithSquish) {
    // The fixed seed repeats the same blocks on each run with the same C library, so a failure can
    // be reproduced.
    std::srand(7);
    const struct {
        uint32_t format;
        int flags;
    } kinds[] = {{D3DFMT_DXT1, squish::kDxt1}, {D3DFMT_DXT3, squish::kDxt3}, {D3DFMT_DXT5, squish::kDxt5}};
    for (const auto& kind : kinds)
        for (int n = 0; n < 500; ++n) {
            // Sixteen bytes fit the largest kind; a DXT1 block is only the first eight. The output
            // is 4 × 4 texels of four bytes, hence 64.
            uint8_t block[16];
            for (uint8_t& b : block) b = uint8_t(std::rand());
            uint8_t ours[64], theirs[64];
            DecodeDxtBlock(kind.format, block, ours);
            squish::Decompress(theirs, block, kind.flags);
            for (int i = 0; i < 64; ++i) ASSERT_LE(std::abs(ours[i] - theirs[i]), 1) << kind.format << " " << i;
        }
}

// Smooth images keep their texels through DXT within DXT's error; partial edge
// blocks (30×30) decode to the right size.
TEST(PixelCodec, DxtEncodingKeepsTexelsWithinDxtError) {
    const struct {
        uint32_t format;
        bool alpha;
    } cases[] = {{D3DFMT_DXT1, false}, {D3DFMT_DXT3, true}, {D3DFMT_DXT5, true}};
    for (const auto& c : cases) {
        const TexelImage image = d3dxtest::Gradient(30, 30, c.alpha);
        const TexelImage back = RoundTrip(c.format, image);
        ASSERT_EQ(back.width, 30u);
        // Collects the largest error over all four channels and the whole image, so a single bad
        // texel fails the format.
        int worst = 0;
        for (size_t i = 0; i < image.texels.size(); ++i) {
            const Texel &t = image.texels[i], &u = back.texels[i];
            for (auto [a, b] : {std::pair{t.r, u.r}, {t.g, u.g}, {t.b, u.b}, {t.a, u.a}})
                worst = std::max(worst, std::abs(Byte(a) - Byte(b)));
        }
        EXPECT_LE(worst, c.format == D3DFMT_DXT3 ? 9 : 8) << c.format;
    }
}

TEST(PixelCodec, DxtOneBitAlphaAndFormatsWithoutCodec) {
    TexelImage image(4, 4);
    for (Texel& t : image.texels) t = {1, 0, 0, 1};
    // One clear texel among opaque ones forces the block into DXT1's mode with one-bit alpha. The
    // other texels must stay opaque and pure red.
    image.At(1, 1).a = 0;
    const TexelImage back = RoundTrip(D3DFMT_DXT1, image);
    EXPECT_EQ(back.At(1, 1).a, 0.0f);
    EXPECT_EQ(back.At(0, 0).a, 1.0f);
    EXPECT_EQ(Byte(back.At(0, 0).r), 255);
    uint8_t bits[4] = {};
    // The buffer holds four bytes, fewer than a 4 × 4 image of one byte per texel needs, so the
    // refusal has to come before anything is written.
    EXPECT_FALSE(EncodeTexels(D3DFMT_P8, image, bits, 4));
    EXPECT_FALSE(DecodeTexels(D3DFMT_YUY2, bits, 4, 1, 1, image));
}

// Files store rows packed, unlike the device's DWORD-aligned pitches.
TEST(PixelFormat, PackedSizes) {
    EXPECT_EQ(PackedRowBytes(D3DFMT_R8G8B8, 5), 15u);
    EXPECT_EQ(PackedLevelBytes(D3DFMT_A8, 5, 3), 15u);
    // DXT sizes count blocks: 30 texels need 8 blocks a side, and a DXT1 block takes 8 bytes,
    // which makes 512. Even a 1 × 1 level takes one whole block, and a format without a codec
    // gives 0.
    EXPECT_EQ(PackedLevelBytes(D3DFMT_DXT1, 30, 30), 8u * 8 * 8);
    EXPECT_EQ(PackedLevelBytes(D3DFMT_DXT5, 1, 1), 16u);
    EXPECT_EQ(PackedLevelBytes(D3DFMT_YUY2, 4, 4), 0u);
}
