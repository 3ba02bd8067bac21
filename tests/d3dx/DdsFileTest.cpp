/*
 * Exercises the DDS writer and reader on images built in memory. MakeStored encodes a level chain,
 * WriteDds turns it into file bytes, and ReadDds must give the same levels back, while ImageMagick
 * serves as a second reader for some formats. The refusal tests start from a good file or image
 * and spoil one thing at a time. Header offsets are written as 4 + n because the file opens with a
 * four-byte signature.
 */
#include "platform/d3dx/D3DXFilter.h"
#include "platform/d3dx/DdsFile.h"
#include "platform/d3dx/PixelCodec.h"
#include "platform/d3dx/PixelFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "D3DXTestSupport.h"
#include "support/TempFolder.h"

using namespace d3dx;

namespace {

// An image in `format` with `levels` levels made by halving the pattern.
StoredImage MakeStored(uint32_t format, uint32_t w, uint32_t h, uint32_t levels) {
    StoredImage image;
    image.format = format;
    image.width = w;
    image.height = h;
    FormatLayout layout;
    // The layout chooses the source image: block formats get the smooth gradient, and alpha varies
    // only where the format stores it.
    GetFormatLayout(format, layout);
    TexelImage texels = layout.block ? d3dxtest::Gradient(w, h, layout.alpha)
                                     : d3dxtest::Pattern(w, h, layout.alpha);
    for (uint32_t i = 0; i < levels; ++i) {
        const uint32_t lw = D3DLevelDimension(w, i), lh = D3DLevelDimension(h, i);
        // Each level is filtered from the unencoded texels of the level above, so encoding losses
        // do not build up down the chain. A 5×3 image goes to 2×1 and then 1×1.
        if (i > 0) texels = Resample(texels, lw, lh, D3DX_FILTER_BOX);
        // Levels are stored without row padding, which lets the tests compare them byte for byte.
        std::vector<uint8_t> bytes(PackedLevelBytes(format, lw, lh));
        EncodeTexels(format, texels, bytes.data(), PackedRowBytes(format, lw));
        image.levels.push_back(std::move(bytes));
    }
    return image;
}

const uint32_t kAllFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8,       D3DFMT_L8,     D3DFMT_A8L8,
                                D3DFMT_V8U8,     D3DFMT_L6V5U5,   D3DFMT_X8L8V8U8, D3DFMT_DXT1,   D3DFMT_DXT2,
                                D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5};

// Writes the low byte first, as DDS header fields are stored: 100000 becomes A0 86 01 00. The four
// bytes must lie inside the file.
void Poke(std::vector<uint8_t>& file, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[offset + i] = uint8_t(v >> (8 * i));
}

} // namespace

TEST(DdsFile, EveryFormatReadsBackIdentically) {
    // The 5×3 size is no multiple of the 4×4 block, so block formats must round up; 64×64 with 7
    // levels runs down to 1×1.
    for (uint32_t format : kAllFormats)
        for (auto [w, h, levels] : {std::tuple{1u, 1u, 1u}, {5u, 3u, 1u}, {5u, 3u, 3u}, {64u, 64u, 7u}}) {
            SCOPED_TRACE(testing::Message() << format << " " << w << "x" << h << " " << levels);
            const StoredImage image = MakeStored(format, w, h, levels);
            const std::vector<uint8_t> file = WriteDds(image);
            ASSERT_FALSE(file.empty());
            StoredImage back;
            std::string why;
            ASSERT_TRUE(ReadDds(file.data(), file.size(), back, &why)) << why;
            // DXT2 and DXT4 must come back as themselves, not as DXT3 and DXT5, which share their
            // block layouts.
            EXPECT_EQ(back.format, format == D3DFMT_DXT2 || format == D3DFMT_DXT4 ? format : image.format);
            EXPECT_EQ(back.width, w);
            EXPECT_EQ(back.height, h);
            // This compares the number of levels as well as their bytes.
            EXPECT_EQ(back.levels, image.levels);
        }
}

// ImageMagick reads what we write: size, compression and texels. (Debian's
// ImageMagick 6 reads luminance without alpha only, so A8L8 is checked by our
// reader alone, in the test above.)
TEST(DdsFile, OutsideReaderSeesSizeCompressionAndPixels) {
    if (d3dxtest::Run("identify -version").empty()) GTEST_SKIP() << "ImageMagick missing";
    TempFolder folder;
    // Uncompressed formats must match exactly. DXT may differ by one step of 255, since decoders
    // can round interpolated colours differently.
    const struct {
        uint32_t format;
        const char* compression;
        int tolerance;
    } cases[] = {{D3DFMT_A8R8G8B8, "None", 0}, {D3DFMT_X8R8G8B8, "None", 0}, {D3DFMT_L8, "None", 0},
                 {D3DFMT_DXT1, "DXT1", 1},     {D3DFMT_DXT5, "DXT5", 1}};
    for (const auto& c : cases)
        for (uint32_t levels : {1u, 4u}) {
            SCOPED_TRACE(testing::Message() << c.format << " levels " << levels);
            const StoredImage image = MakeStored(c.format, 12, 8, levels);
            const std::vector<uint8_t> bytes = WriteDds(image);
            const auto path = folder.Path() / "t.dds";
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before identify opens it.
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            const std::string info = d3dxtest::Identify(path);
            EXPECT_NE(info.find("Geometry: 12x8+0+0"), std::string::npos) << info.substr(0, 400);
            EXPECT_NE(info.find(std::string("Compression: ") + c.compression), std::string::npos);
            // Level 0's texels as we decode them.
            TexelImage ours;
            ASSERT_TRUE(DecodeTexels(c.format, image.levels[0].data(), PackedRowBytes(c.format, 12), 12, 8, ours));
            // The [0] picks the first image in the file; without it a file with 4 levels could
            // give more pixels than level 0 has.
            const std::vector<uint8_t> theirs = d3dxtest::OutsidePixels(path.string() + "[0]");
            // This must stop the test on a mismatch, because the loop below indexes theirs by our
            // texel count.
            ASSERT_EQ(theirs.size(), 12u * 8 * 4);
            int worst = 0;
            for (size_t i = 0; i < ours.texels.size(); ++i) {
                const Texel& t = ours.texels[i];
                const float channels[4] = {t.r, t.g, t.b, t.a};
                for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(d3dxtest::Byte(channels[k]) - theirs[4 * i + k]));
            }
            EXPECT_LE(worst, c.tolerance);
        }
}

TEST(DdsFile, RefusesShortAndLyingFiles) {
    const std::vector<uint8_t> good = WriteDds(MakeStored(D3DFMT_A8R8G8B8, 8, 4, 2));
    StoredImage out;
    auto refused = [&](std::vector<uint8_t> file) { return !ReadDds(file.data(), file.size(), out); };
    // The unspoilt file has to pass first, or the refusals below would prove nothing.
    ASSERT_FALSE(refused(good));
    // The cuts leave nothing, part of the signature, part of the header, kDdsHeaderBytes bytes,
    // and all but the last byte.
    for (size_t cut : {size_t(0), size_t(3), size_t(100), kDdsHeaderBytes, good.size() - 1})
        EXPECT_TRUE(refused(std::vector<uint8_t>(good.begin(), good.begin() + cut))) << cut;
    // The good file holds 8×4 and 4×2 levels of 4-byte texels, 128 + 32 = 160 bytes. Width 9 would
    // need 176, the true pitch is 32, and a third level would need 8 bytes more. The full chain of
    // 8×4 has 4 levels, far fewer than 40.
    const struct {
        size_t offset;
        uint32_t value;
    } lies[] = {
        {4, 123},                 // header size
        {4 + 72, 31},             // pixel format size
        {4 + 8, 0},               // height 0
        {4 + 12, 9},              // wider than the bytes
        {4 + 8, 100000},          // beyond any texture
        {4 + 16, 33},             // pitch
        {4 + 24, 3},              // level count beyond the bytes
        {4 + 24, 40},             // level count beyond the chain
        {4 + 88, 0xFF},           // masks of no known format
        {4 + 108, 0x200},         // cube map
    };
    for (const auto& lie : lies) {
        // A fresh copy for each lie keeps the other fields correct.
        std::vector<uint8_t> file = good;
        Poke(file, lie.offset, lie.value);
        EXPECT_TRUE(refused(file)) << lie.offset;
    }
    std::vector<uint8_t> dxt = WriteDds(MakeStored(D3DFMT_DXT1, 8, 8, 1));
    Poke(dxt, 4 + 80, MakeFourCC('D', 'X', 'T', '9'));
    EXPECT_TRUE(refused(dxt));
    // Bytes after the last level are left alone.
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(refused(longer));
}

TEST(DdsFile, WriterRefusesWhatItCannotDescribe) {
    StoredImage image = MakeStored(D3DFMT_A8R8G8B8, 4, 4, 1);
    // Level 0 needs 4 · 4 · 4 = 64 bytes and now has 63.
    image.levels[0].pop_back();
    EXPECT_TRUE(WriteDds(image).empty());
    // The image is made anew so that the short level cannot be the cause of the second refusal.
    image = MakeStored(D3DFMT_A8R8G8B8, 4, 4, 1);
    image.format = D3DFMT_P8;
    EXPECT_TRUE(WriteDds(image).empty());
}
