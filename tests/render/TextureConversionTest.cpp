// The texture conversions and derived textures, one case table per operation,
// on 4-byte texels (blue, green, red, alpha) laid out by hand.
#include <filesystem>

#include "TextureFixture.h"
#include "core/Color.h"

namespace {

// A w x h image of one BGRA texel everywhere.
std::vector<uint8_t> Flat(uint32_t w, uint32_t h, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    // The width is widened before multiplying, so the byte count is computed in size_t and not in
    // 32 bits.
    std::vector<uint8_t> texels(size_t(w) * h * 4);
    for (size_t i = 0; i < texels.size(); i += 4) {
        texels[i] = b;
        texels[i + 1] = g;
        texels[i + 2] = r;
        texels[i + 3] = a;
    }
    return texels;
}

// Returns the address of the blue byte of texel (x, y); +1, +2 and +3 reach green, red and alpha.
// Rows are packed without padding, so At(texels, 11, 5, 5) is byte (5 * 11 + 5) * 4 = 240. Nothing
// checks x against w: a larger x lands in a following row.
uint8_t* At(std::vector<uint8_t>& texels, uint32_t w, uint32_t x, uint32_t y) { return &texels[(size_t(y) * w + x) * 4]; }

class TextureOps : public TextureOnDevice {
protected:
    // Static because the lambda that stands in for the renderer's answer captures nothing, and so
    // can read only static storage.
    static uint32_t sBumpFormat;
};
uint32_t TextureOps::sBumpFormat = 0;

// The image has 10000 texels, so a thousandth is 10. A value used 10 times does not count and one
// used 11 times does, and the result is one less than the number of counted values: 255, 0 and 128
// give 2.
TEST_F(TextureOps, ClassifyAlphaCountsValuesUsedMoreThanOneTexelInAThousand) {
    struct Case {
        const char* name;
        int opaque, half;  // texels of alpha 255 and 128; the rest 0
        int expected;
    };
    const Case cases[] = {
        {"one_value", 10000, 0, 0},
        {"two_values", 5000, 0, 1},
        {"third_used_11_times", 5000, 11, 2},
        {"third_used_10_times", 5000, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> texels = Flat(100, 100, 9, 9, 9, 0);
        // Opaque texels come first, then the half ones; the remainder keep the alpha 0 from Flat.
        // With 5000 and 11, 4989 texels stay at 0.
        for (int i = 0; i < c.opaque + c.half; ++i) texels[size_t(i) * 4 + 3] = i < c.opaque ? 255 : 128;
        D3DTexture t;
        MakeArgb(t, 100, 100, texels);
        EXPECT_EQ(t.ClassifyAlpha(), c.expected);
        // The texels are read through a lock, which must be given back before the call returns.
        EXPECT_FALSE(t.mbLocked);
    }
    // Other formats through an A8R8G8B8 copy; formats without alpha give 0.
    D3DTexture dxt;
    Make(dxt, 100, 100, D3DFMT_DXT5, d3dxtest::Pattern(100, 100, true));
    EXPECT_EQ(dxt.ClassifyAlpha(), 2);
    D3DTexture plain;
    Make(plain, 100, 100, D3DFMT_X8R8G8B8, d3dxtest::Pattern(100, 100, false));
    EXPECT_EQ(plain.ClassifyAlpha(), 0);
}

// A8R8G8B8 becomes DXT5 even when its pattern has no alpha, while for A8L8 the alpha content
// decides between DXT1 and DXT5. A texture that is DXT1 already must come through untouched.
TEST_F(TextureOps, CompressChoosesDxtByFormatAndAlpha) {
    struct Case {
        const char* name;
        D3DFORMAT from;
        bool alpha;
        D3DFORMAT to;
        const char* identified;
    };
    const Case cases[] = {
        {"argb", D3DFMT_A8R8G8B8, false, D3DFMT_DXT5, "DXT5"},
        {"xrgb", D3DFMT_X8R8G8B8, false, D3DFMT_DXT1, "DXT1"},
        {"a8l8_opaque", D3DFMT_A8L8, false, D3DFMT_DXT1, "DXT1"},
        {"a8l8_alpha", D3DFMT_A8L8, true, D3DFMT_DXT5, "DXT5"},
        {"dxt1", D3DFMT_DXT1, false, D3DFMT_DXT1, "DXT1"},
    };
    MountedFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DTexture t;
        Make(t, 64, 64, c.from, d3dxtest::Pattern(64, 64, c.alpha), true);
        // Checks that the texture really starts in the format of the case; a substituted format
        // would make the conversion below prove nothing.
        ASSERT_EQ(t.mD3DFormat, c.from);
        // Taken without a reference of its own. It is compared and never followed, since a
        // conversion may have released the texture behind it.
        IDirect3DTexture8* before = t.mpD3DTexture;
        t.Compress();
        EXPECT_EQ(t.mD3DFormat, c.to);
        // A 64 x 64 chain is 64, 32, 16, 8, 4, 2, 1: seven levels, so compressing must keep the
        // whole chain.
        EXPECT_EQ(t.mNumMipLevels, 7u);
        EXPECT_TRUE(t.IsCompressed());
        if (c.from == c.to) {
            EXPECT_EQ(t.mpD3DTexture, before);
        }
        // The saved file is identified as well, so the format is judged from the written data and
        // not just from the members.
        const std::string file = std::string(c.name) + ".dds";
        ASSERT_TRUE(t.SaveToFile(dir.Path(file).c_str()));
        const std::string identified = d3dxtest::Identify(dir.Native(file));
        EXPECT_NE(identified.find(c.identified), std::string::npos) << identified;
        EXPECT_NE(identified.find("Geometry: 64x64"), std::string::npos);
    }
}

// A grey ramp along x (L = 16x, alpha 200) of 8 x 4 texels: inside, du is
// -16; the first and last columns see the wrapped neighbour (du 48); dv is 0.
TEST_F(TextureOps, BumpMapPackingsOfARampWithWrappedEdges) {
    struct Case {
        const char* name;
        D3DFORMAT format;
        uint32_t bytes;
        uint8_t inside[4], edge[4];
    };
    // Five bits of du, five of dv (0 here) and six of luminance, which carries the source's alpha.
    // -16 >> 3 is -2, or 0x1E in five bits; 200 >> 2 is 50, and 50 << 10 is 0xC800. The word is
    // 0xC81E, stored as the bytes 0x1E, 0xC8.
    const uint16_t l6Inside = uint16_t((uint16_t(-16 >> 3) & 0x1F) | (50 << 10));
    // 48 >> 3 is 6, so the word is 0xC806.
    const uint16_t l6Edge = uint16_t((48 >> 3) | (50 << 10));
    // The expected du is half of left minus right: at x = 3, (32 - 64) / 2 = -16, which is 0xF0 as
    // a signed byte. At x = 0 the left neighbour is column 7, so (112 - 16) / 2 = 48; at x = 7 the
    // right one is column 0, so (96 - 0) / 2 = 48. X8R8G8B8 has no bump packing here and is
    // expected to stay zero.
    const Case cases[] = {
        {"V8U8", D3DFMT_V8U8, 2, {0xF0, 0}, {48, 0}},
        {"L6V5U5", D3DFMT_L6V5U5, 2, {uint8_t(l6Inside), uint8_t(l6Inside >> 8)}, {uint8_t(l6Edge), uint8_t(l6Edge >> 8)}},
        {"X8L8V8U8", D3DFMT_X8L8V8U8, 4, {0xF0, 0, 200, 0}, {48, 0, 200, 0}},
        {"X8R8G8B8", D3DFMT_X8R8G8B8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    std::vector<uint8_t> ramp(8 * 4 * 4);
    // All four rows are alike, which is what makes dv 0 even where the rows wrap.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            uint8_t* t = At(ramp, 8, x, y);
            t[0] = t[1] = t[2] = uint8_t(16 * x);
            t[3] = 200;
        }
    // The lambda reads sBumpFormat when it is called, so one replacement serves all the cases:
    // setting the variable is enough to change the format for the next map.
    ScopedSeamFill bump(Seams::RendererBumpTextureFormat, [] { return sBumpFormat; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sBumpFormat = c.format;
        D3DTexture source;
        MakeArgb(source, 8, 4, ramp);
        source.mName = "ramp.d3dtx";
        D3DTexture* map = source.GetBumpMap();
        ASSERT_NE(map, nullptr);
        // The map is made once and kept by the source; a second request gives the same object.
        EXPECT_EQ(source.GetBumpMap(), map);
        EXPECT_TRUE(source.mbUsedAsBumpmap);
        ASSERT_EQ(map->mD3DFormat, c.format);
        EXPECT_EQ(map->mType, D3DTexture::eTypeBumpMap);
        // 8 x 4 shrinks through 4 x 2 and 2 x 1 to 1 x 1, hence four levels.
        EXPECT_EQ(map->mNumMipLevels, 4u);
        const std::vector<uint8_t> level = Level(*map);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                const uint8_t* want = (x == 0 || x == 7) ? c.edge : c.inside;
                EXPECT_EQ(0, std::memcmp(&level[(y * 8 + x) * c.bytes], want, c.bytes)) << x << "," << y;
            }
        // A second call changes nothing.
        IDirect3DTexture8* made = map->mpD3DTexture;
        map->MakeBumpMap();
        EXPECT_EQ(map->mpD3DTexture, made);
        EXPECT_EQ(Level(*map), level);
    }
    // Constant luminance: no offsets.
    sBumpFormat = D3DFMT_V8U8;
    D3DTexture flat;
    MakeArgb(flat, 4, 4, Flat(4, 4, 90, 90, 90, 255));
    // 4 x 4 texels at two bytes each are 32 bytes.
    EXPECT_EQ(Level(*flat.GetBumpMap()), std::vector<uint8_t>(32, 0));
}

TEST_F(TextureOps, DetailMapsStretchContrastAndAreCachedByBrightness) {
    // Darkest channel 20 (m = 40).
    std::vector<uint8_t> texels = Flat(2, 1, 20, 60, 128, 255);
    // The first texel keeps blue 20, the darkest value, and the second gets blue 200. The minimum
    // is therefore taken over the whole image and not per texel.
    At(texels, 2, 1, 0)[0] = 200;
    D3DTexture t;
    MakeArgb(t, 2, 1, texels);
    D3DTexture* detail = t.GetDetailMap(1.0f);
    ASSERT_NE(detail, nullptr);
    const std::vector<uint8_t> level = Level(*detail);
    // 20 -> 0; 60 -> 255 x 80 / 215 = 94; 128 and more -> 255.
    EXPECT_EQ(level, (std::vector<uint8_t>{0, 94, 255, 255, 255, 94, 255, 255}));
    // With m = 40 a channel v becomes 255 x (2v - 40) / (255 - 40), cut to 255. For 60 that is
    // 94.9, truncated to 94; for 128 it is 256.2, which is cut.
    EXPECT_EQ(detail->mDetailMapBrightness, 1.0f);
    EXPECT_EQ(t.GetDetailMap(1.0f), detail);
    D3DTexture* other = t.GetDetailMap(0.25f);
    EXPECT_NE(other, detail);
    EXPECT_EQ(t.mDetailMaps.size(), 2u);
    // The source remembers the brightness asked for last, while both maps stay in the cache under
    // their own.
    EXPECT_EQ(t.mDetailMapBrightness, 0.25f);
    // d = 191.25: 20 -> 191.
    EXPECT_EQ(Level(*other)[0], 191);
    // A texture without an image has nothing to derive from. The request must not leave an entry
    // in the cache either.
    D3DTexture empty;
    EXPECT_EQ(empty.GetDetailMap(0.5f), nullptr);
    EXPECT_TRUE(empty.mDetailMaps.empty());
}

// The bound is 8: alpha 8 and 255 both become 127, so full alpha is lowered, while 7 and 0 stay as
// they are.
TEST_F(TextureOps, PrepareAlphaHDRRaisesOpaqueAlphaTo127Once) {
    std::vector<uint8_t> texels = Flat(4, 1, 1, 2, 3, 8);
    At(texels, 4, 1, 0)[3] = 7;
    At(texels, 4, 2, 0)[3] = 255;
    At(texels, 4, 3, 0)[3] = 0;
    D3DTexture t;
    MakeArgb(t, 4, 1, texels);
    t.PrepareAlphaHDR();
    EXPECT_TRUE(t.mbAlphaHDR);
    std::vector<uint8_t> level = Level(t);
    // Bytes 3, 7, 11 and 15 are the alphas of the four texels, in the order 8, 7, 255, 0.
    EXPECT_EQ(level[3], 127);
    EXPECT_EQ(level[7], 7);
    EXPECT_EQ(level[11], 127);
    EXPECT_EQ(level[15], 0);
    EXPECT_EQ(level[0], 1);
    // Once: alpha written afterwards stays.
    int pitch = 0;
    // The first texel starts at the locked address, so the pitch is not needed to reach it.
    static_cast<uint8_t*>(t.Lock(pitch, 0))[3] = 200;
    t.Unlock(0);
    // 200 is above the bound and would become 127 if the pass ran again; mbAlphaHDR, set by the
    // first call, marks the work as done.
    t.PrepareAlphaHDR();
    EXPECT_EQ(Level(t)[3], 200);
}

TEST_F(TextureOps, GeneratedTextures) {
    D3DTexture white;
    white.CreateSolidColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    ASSERT_TRUE(white.mbHasTextureData);
    EXPECT_EQ(white.mWidth, 4u);
    EXPECT_EQ(white.mNumMipLevels, 1u);
    // The device may settle on a 24-bit or a 32-bit format, so the distance between texels follows
    // the format that was made. Alpha is not compared, as three-byte texels have none.
    const uint32_t step = white.mD3DFormat == D3DFMT_R8G8B8 ? 3 : 4;
    // Full white is expected as 254, not 255. Likewise 0.5 gives 127 and 0.25 gives 63 below, the
    // fractions being dropped.
    const std::vector<uint8_t> level = Level(white);
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(level[i * step + c], 254) << i;
    D3DTexture grey;
    // The bytes run blue, green, red, so the 0.0 given last among the colours is found at index 0
    // and the 0.5 at index 2.
    grey.CreateSolidColor(Color(0.5f, 0.25f, 0.0f, 1.0f));
    EXPECT_EQ(Level(grey)[0], 0);
    EXPECT_EQ(Level(grey)[1], 63);
    EXPECT_EQ(Level(grey)[2], 127);

    D3DTexture blank;
    // Sides that are no powers of two must be kept as asked: 5 x 3 texels are exactly 60 bytes.
    blank.CreateBlank(5, 3);
    EXPECT_EQ(blank.mType, D3DTexture::eTypeBlank);
    EXPECT_EQ(blank.mD3DFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(Level(blank), std::vector<uint8_t>(5 * 3 * 4, 0));

    D3DTexture formatted;
    formatted.CreateWithFormat(16, 8, D3DFMT_A8L8);
    EXPECT_EQ(formatted.mD3DFormat, D3DFMT_A8L8);
    EXPECT_EQ(formatted.mNumMipLevels, 1u);
    // Called on a texture that already holds an image. When the depth format cannot be made, the
    // former image must not be left behind as if it were the result.
    formatted.CreateWithFormat(16, 8, D3DFMT_D24S8);
    EXPECT_FALSE(formatted.mbHasTextureData);
}

// One opaque texel in an 11 x 11 transparent image grows a ring per pass, four at most.
TEST_F(TextureOps, BleedIntoTransparentGrowsRings) {
    std::vector<uint8_t> texels = Flat(11, 11, 0, 0, 0, 0);
    uint8_t* dot = At(texels, 11, 5, 5);
    dot[0] = 40;
    dot[1] = 80;
    dot[2] = 120;
    dot[3] = 255;
    D3DTexture t;
    MakeArgb(t, 11, 11, texels);
    t.BleedIntoTransparent();
    std::vector<uint8_t> level = Level(t);
    for (uint32_t y = 0; y < 11; ++y)
        for (uint32_t x = 0; x < 11; ++x) {
            const uint8_t* texel = At(level, 11, x, y);
            // The larger of the two distances makes the rings square: four passes fill columns and
            // rows 1 to 9, and the outermost border stays at 0.
            const bool inside = std::max(std::abs(int(x) - 5), std::abs(int(y) - 5)) <= 4;
            // Averages of one colour, truncated once a pass: within 4 of it.
            const int want[4] = {40, 80, 120, 255};
            // A pass loses less than 1 to truncation, so four lose less than 4. Outside the square
            // the tolerance is 0, because a fifth ring would be an error.
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(texel[c], inside ? want[c] : 0, inside ? 4 : 0) << x << "," << y << " channel " << c;
        }
    EXPECT_FALSE(t.mbLocked);
}

TEST_F(TextureOps, BlurThresholdsAndRadius) {
    std::vector<uint8_t> texels = Flat(21, 21, 0, 0, 0, 0);
    uint8_t* dot = At(texels, 21, 10, 10);
    dot[0] = 10;
    dot[1] = 20;
    dot[2] = 30;
    dot[3] = 255;
    // Amounts this small or this large must leave the image exactly as it was, byte for byte.
    for (float amount : {0.005f, 0.025f, 20.0f}) {
        SCOPED_TRACE(amount);
        D3DTexture t;
        MakeArgb(t, 21, 21, texels);
        t.Blur(amount);
        EXPECT_EQ(Level(t), texels);
    }
    // Sigma 2, radius 6: averages over opaque texels only, so the dot's colour
    // fills the 13 x 13 square within reach of both passes.
    D3DTexture t;
    MakeArgb(t, 21, 21, texels);
    t.Blur(0.1f);
    std::vector<uint8_t> level = Level(t);
    for (uint32_t y = 0; y < 21; ++y)
        for (uint32_t x = 0; x < 21; ++x) {
            // A square and not a disc, because the second pass spreads the whole line filled by
            // the first. Radius 6 around 10 covers 4 to 16, and beyond that the texels must be
            // exactly 0.
            const bool inside = std::abs(int(x) - 10) <= 6 && std::abs(int(y) - 10) <= 6;
            // One truncation a pass.
            EXPECT_NEAR(At(level, 21, x, y)[3], inside ? 255 : 0, inside ? 2 : 0) << x << "," << y;
            EXPECT_NEAR(At(level, 21, x, y)[2], inside ? 30 : 0, inside ? 2 : 0) << x << "," << y;
        }
}

TEST_F(TextureOps, HalveToFitAveragesOpaqueTexelsAndRefusesOtherFormats) {
    // 4 x 2: the left block has one transparent texel, the right none opaque.
    std::vector<uint8_t> texels = Flat(4, 2, 100, 100, 100, 255);
    // The opaque blues of the left block are 100, 10 and 100, whose average is 70. The transparent
    // texel's 250 must stay out: with it the result would be 115.
    At(texels, 4, 1, 0)[0] = 10;
    At(texels, 4, 0, 1)[3] = 0;
    At(texels, 4, 0, 1)[0] = 250;
    // Alpha 7 counts as transparent, so the right block has nothing to average and becomes 0 in
    // all four channels.
    for (uint32_t x = 2; x < 4; ++x)
        for (uint32_t y = 0; y < 2; ++y) At(texels, 4, x, y)[3] = 7;
    D3DTexture t;
    MakeArgb(t, 4, 2, texels);
    // The arguments are limits and not the new size. Both sides are halved together until they
    // fit: the width needs one step, which takes the height from 2 to 1 although 2 was already
    // allowed.
    t.HalveToFit(2, 2);
    EXPECT_EQ(t.mWidth, 2u);
    EXPECT_EQ(t.mHeight, 1u);
    EXPECT_EQ(Level(t), (std::vector<uint8_t>{70, 100, 100, 255, 0, 0, 0, 0}));
    // A DXT level is not 4 bytes a texel: refused.
    D3DTexture dxt;
    Make(dxt, 64, 64, D3DFMT_DXT1, d3dxtest::Pattern(64, 64, false));
    IDirect3DTexture8* before = dxt.mpD3DTexture;
    dxt.HalveToFit(16, 16);
    // The same device texture shows that nothing was rebuilt, not even at the same size.
    EXPECT_EQ(dxt.mpD3DTexture, before);
    EXPECT_EQ(dxt.mWidth, 64u);
}

TEST_F(TextureOps, ResizeReadBackAndLevelQueries) {
    D3DTexture t;
    Make(t, 16, 8, D3DFMT_A8R8G8B8, d3dxtest::Pattern(16, 8, true), true);
    // The mip chain is made anew for the new size: 8 x 4, 4 x 2, 2 x 1 and 1 x 1 are four levels.
    t.Resize(8, 4);
    EXPECT_EQ(t.mWidth, 8u);
    EXPECT_EQ(t.mHeight, 4u);
    EXPECT_EQ(t.GetLevelCount(), 4u);
    uint32_t w = 0, h = 0;
    t.GetLevelSize(1, w, h);
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(h, 2u);
    // Read back into a larger buffer: texels outside the level are transparent black.
    std::vector<uint8_t> pixels(10 * 5 * 4, 0xEE);
    t.ReadLevelPixels(0, pixels.data(), 10, 5);
    const std::vector<uint8_t> level = Level(t);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 10; ++x) {
            // The buffer's rows are 10 texels long and the level's 8, so the two sides need
            // different row lengths in their indices. The 0xEE fill shows up wherever the call
            // wrote nothing.
            const uint8_t* got = &pixels[(y * 10 + x) * 4];
            if (x < 8 && y < 4)
                EXPECT_EQ(0, std::memcmp(got, &level[(y * 8 + x) * 4], 4)) << x << "," << y;
            else
                EXPECT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(4, 0)) << x << "," << y;
        }
    // A smaller buffer is left alone.
    std::vector<uint8_t> small(4, 0xEE);
    // One texel cannot hold the 8 x 4 level; the call writes nothing rather than a part of it.
    t.ReadLevelPixels(0, small.data(), 1, 1);
    EXPECT_EQ(small, std::vector<uint8_t>(4, 0xEE));
}

}  // namespace

#include "resource/ObjCache.h"

namespace {

// The save-game picture: the presented frame as a 256 x 256 DXT1 texture,
// carried as a texture file's bytes and made a texture resource again.
TEST_F(TextureOps, ScreenPictureTravelsAsTextureFileBytes) {
    // Resources made from bytes are registered here, which the lookups by name below rely on. It
    // has to exist before the first of them is made.
    ObjCache cache;
    // The picture is taken from what has been presented, so the cleared colour must go through
    // Present before the capture.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF3366CCu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(D3DTexture::GetCachedPictureBytes(bytes));
    D3DTexture::CacheScreenPicture();
    ASSERT_TRUE(D3DTexture::GetCachedPictureBytes(bytes));
    // The bytes are a copy of their own: everything below works after the cached picture is gone.
    D3DTexture::ReleaseCachedPicture();
    // DXT1 takes half a byte per texel, 32768 bytes for the picture alone; the file's header and
    // members come on top.
    ASSERT_GT(bytes.size(), 256u * 256u / 2u);
    {
        // The inner block drops this handle before the cache is shut down at the end.
        HandleBase picture = D3DTexture::CreateResourceFromFileBytes(String("save1.d3dtx"), bytes);
        auto* texture = static_cast<D3DTexture*>(picture.GetHandleObjectPointer());
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(picture.GetHandleObjectInfo()->HasFlags(HandleObjectInfo::eNotPurgeable));
        EXPECT_EQ(texture->mWidth, 256u);
        EXPECT_EQ(texture->mHeight, 256u);
        EXPECT_EQ(texture->mD3DFormat, D3DFMT_DXT1);
        EXPECT_EQ(texture->mNumMipLevels, 1u);
        // Without a game window the whole screen is taken: the 800 x 600 frame
        // at the desktop's corner, black beside it.
        D3DDISPLAYMODE screen{};
        ASSERT_EQ(device->GetDisplayMode(&screen), D3D_OK);
        const d3dx::TexelImage image = D3DXOnDevice::Read(texture->mpD3DTexture, 0);
        // The frame's size as scaled into the picture. On a 1600 x 1200 screen both come to 128,
        // so the frame fills the top left quarter and its middle is at (64, 64).
        const uint32_t frameW = 800 * 256 / screen.Width, frameH = 600 * 256 / screen.Height;
        const auto inside = image.At(frameW / 2, frameH / 2);
        // The small tolerance allows for the five and six bit colours of DXT1.
        EXPECT_NEAR(d3dxtest::Byte(inside.r), 0x33, 4);
        EXPECT_NEAR(d3dxtest::Byte(inside.g), 0x66, 4);
        EXPECT_NEAR(d3dxtest::Byte(inside.b), 0xCC, 4);
        // On a screen hardly wider than the frame there is no black beside it to look at, so the
        // check is skipped.
        if (frameW < 250) {
            EXPECT_EQ(d3dxtest::Byte(image.At(253, 2).b), 0);
        }
        EXPECT_EQ(cache.Find(String("save1.d3dtx")), picture);
    }
    // Bytes that are no texture file give the empty handle; nothing is cached.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 100);
    EXPECT_EQ(D3DTexture::CreateResourceFromFileBytes(String("save2.d3dtx"), cut).mpHandleObjectInfo, nullptr);
    EXPECT_FALSE(cache.Contains(String("save2.d3dtx")));
    cache.Shutdown();
}

}  // namespace

#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "scene/SaveGame.h"

namespace {

// Through the save games: a save written with the cached picture and its
// picture read back as a texture of the frame.
TEST_F(TextureOps, ASaveCarriesTheCapturedFrame) {
    MountedFolder dir;
    // The saves go into the temporary folder. The file system is handed a pointer to this local
    // object, so the setting must be taken back before the function ends.
    DirectoryWin32 project(dir.Path(""), false);
    FileSysBase::Get()->SetSpecialDirectory(FileSysBase::kProjectFolder, &project);
    {
        ObjCache cache;
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF20A040u, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
        // The capture comes before the write, which puts the picture cached at that moment into
        // the save.
        CacheSaveGameImage();
        SaveGameWrite(String("slot1"), true);
        HandleBase picture = GetSaveGameImage(String("slot1"));
        auto* texture = static_cast<D3DTexture*>(picture.GetHandleObjectPointer());
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->mWidth, 256u);
        EXPECT_EQ(texture->mHeight, 256u);
        EXPECT_EQ(texture->mD3DFormat, D3DFMT_DXT1);
        // Close to the corner, so the texel lies within the frame even when a large screen shrinks
        // it.
        const auto texel = D3DXOnDevice::Read(texture->mpD3DTexture, 0).At(4, 4);
        EXPECT_NEAR(d3dxtest::Byte(texel.r), 0x20, 4);
        EXPECT_NEAR(d3dxtest::Byte(texel.g), 0xA0, 4);
        EXPECT_NEAR(d3dxtest::Byte(texel.b), 0x40, 4);
        // The handle lets go of the texture before the cache that holds it is shut down.
        picture.Clear();
        cache.Shutdown();
    }
    // The cached picture belongs to the class and not to an object, so it would otherwise outlast
    // this test.
    D3DTexture::ReleaseCachedPicture();
    FileSysBase::Get()->SetSpecialDirectory(FileSysBase::kProjectFolder, nullptr);
}

}  // namespace
