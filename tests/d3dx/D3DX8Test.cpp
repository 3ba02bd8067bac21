// The D3DX functions on the headless device: its caps and formats decide the
// requirement rules, its levels are what loads, filters and saves work on, its
// back buffer is what screenshots save, and its GL upload (Mesa's sampler) must
// see the DXT blocks we encode as our decoder does.
#include "platform/d3dx/D3DX8.h"
#include "platform/d3dx/DdsFile.h"

#include "platform/d3d8/D3D8TestSwitches.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstring>
#include <sys/stat.h>

#include "D3DXDeviceFixture.h"
#include "D3DXTestSupport.h"
#include "support/TempFolder.h"

using namespace d3dx;
using d3dxtest::Byte;

namespace {

// Drives the texture and surface functions and compares the outcome with known texels. The usual
// path is Make for a texture, Fill for its texels, the call under test, then a read back: Read for
// decoded texels, Bytes for the stored bytes, D3D8ReadTextureLevel for what GL holds. Png builds
// an image file in memory from tightly packed rows, and WorstChannel reduces two images to their
// largest difference. The four suite names are aliases of one fixture, so they merely group the
// tests. References are counted by hand: surfaces and textures are released before a test ends.
std::vector<uint8_t> Png(int w, int h, int channels, const uint8_t* pixels) {
    std::vector<uint8_t> out;
    // stb may call this several times for one image, so the data is appended. It captures nothing,
    // because stb takes a plain function pointer; the vector arrives through the context argument.
    auto sink = [](void* context, void* data, int size) {
        auto* o = static_cast<std::vector<uint8_t>*>(context);
        o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    stbi_write_png_to_func(sink, &out, w, h, channels, pixels, w * channels);
    return out;
}

// The largest difference over the four channels, in steps of 0 to 255. The loop runs over the
// texels of `a`, so `b` must hold at least as many.
int WorstChannel(const TexelImage& a, const TexelImage& b) {
    int worst = 0;
    for (size_t i = 0; i < a.texels.size(); ++i) {
        const Texel &s = a.texels[i], &t = b.texels[i];
        worst = std::max({worst, std::abs(Byte(s.r) - Byte(t.r)), std::abs(Byte(s.g) - Byte(t.g)),
                          std::abs(Byte(s.b) - Byte(t.b)), std::abs(Byte(s.a) - Byte(t.a))});
    }
    return worst;
}

} // namespace

using D3DXCreate = D3DXOnDevice;
using D3DXFilterLevels = D3DXOnDevice;
using D3DXLoadSurface = D3DXOnDevice;
using D3DXFiles = D3DXOnDevice;

TEST_F(D3DXCreate, RequirementRules) {
    // The default level count means the full chain: 64, 32, 16, 8, 4, 2, 1 makes 7 levels.
    IDirect3DTexture8* t = Make(64, 64, D3DX_DEFAULT, D3DFMT_A8R8G8B8);
    EXPECT_EQ(t->GetLevelCount(), 7u);
    t->Release();
    // The device has no 24-bit texture format, so the request ends up as X8R8G8B8, which the pitch
    // of 4 * 4 = 16 bytes confirms.
    t = Make(4, 4, 1, D3DFMT_R8G8B8);
    EXPECT_EQ(Desc(t, 0).Format, D3DFMT_X8R8G8B8);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 16); // 4-byte texels
    t->UnlockRect(0);
    t->Release();
    // A size that is no multiple of the 4 x 4 DXT block is kept as asked. The chain halves
    // rounding down: 30, 15, 7, 3, 1.
    t = Make(30, 30, D3DX_DEFAULT, D3DFMT_DXT1);
    EXPECT_EQ(Desc(t, 0).Width, 30u);
    EXPECT_EQ(Desc(t, 0).Height, 30u);
    EXPECT_EQ(t->GetLevelCount(), 5u);
    t->Release();

    // Asked values on the left, corrected ones on the right. For 5 x 3 the chain is 5 x 3, 2 x 1,
    // 1 x 1, so both 0 and 10 levels become 3. An unspecified size becomes 256, a width of 5000 is
    // cut to the cap of 4096, and a replaced format keeps an alpha channel if it had one.
    const struct {
        uint32_t w, h, levels;
        D3DFORMAT format;
        uint32_t wantW, wantH, wantLevels;
        D3DFORMAT wantFormat;
    } cases[] = {
        {5, 3, 0, D3DFMT_A8R8G8B8, 5, 3, 3, D3DFMT_A8R8G8B8},
        {5, 3, 10, D3DFMT_A8R8G8B8, 5, 3, 3, D3DFMT_A8R8G8B8},
        {100, 100, 2, D3DFMT_L8, 100, 100, 2, D3DFMT_L8},
        {D3DX_DEFAULT, 0, 1, D3DFMT_UNKNOWN, 256, 256, 1, D3DFMT_A8R8G8B8},
        {5000, 8, 1, D3DFMT_A8R8G8B8, 4096, 8, 1, D3DFMT_A8R8G8B8},
        {8, 8, 1, D3DFMT_P8, 8, 8, 1, D3DFMT_X8R8G8B8},
        {8, 8, 1, D3DFMT_R3G3B2, 8, 8, 1, D3DFMT_X8R8G8B8},
        {8, 8, 1, D3DFMT_A8R3G3B2, 8, 8, 1, D3DFMT_A8R8G8B8},
        {8, 8, 1, D3DFMT_A4L4, 8, 8, 1, D3DFMT_A8R8G8B8},
        {8, 8, 1, D3DFMT_X8L8V8U8, 8, 8, 1, D3DFMT_X8L8V8U8},
    };
    for (const auto& c : cases) {
        // Copies, because the function writes the corrected values back through its pointers.
        uint32_t w = c.w, h = c.h, levels = c.levels;
        D3DFORMAT format = c.format;
        ASSERT_EQ(D3DXCheckTextureRequirements(device, &w, &h, &levels, 0, &format, D3DPOOL_MANAGED), D3D_OK);
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
        EXPECT_EQ(levels, c.wantLevels);
        EXPECT_EQ(format, c.wantFormat) << c.format;
    }
    // These have no substitute: the last argument of Make is the result it should expect, and no
    // texture comes back.
    for (D3DFORMAT refused : {D3DFMT_YUY2, D3DFMT_UYVY, D3DFMT_D16, D3DFMT_D24S8, D3DFMT_Q8W8V8U8, D3DFMT_V16U16})
        EXPECT_EQ(Make(8, 8, 1, refused, D3DERR_NOTAVAILABLE), nullptr) << refused;
}

TEST_F(D3DXFilterLevels, BoxMipsAreTwoByTwoAveragesInEveryFormat) {
    // Zero levels also asks for the full chain, here 4 x 4, 2 x 2 and 1 x 1.
    IDirect3DTexture8* t = Make(4, 4, 0, D3DFMT_A8R8G8B8);
    TexelImage top(4, 4);
    for (uint32_t i = 0; i < 16; ++i)
        top.texels[i] = {float(i * 16) / 255, float(255 - i * 8) / 255, 0.2f, float(i * 10) / 255};
    Fill(t, 0, top);
    // Level 0 is the source; the levels below it are overwritten.
    ASSERT_EQ(D3DXFilterTexture(t, nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
    const TexelImage mip = Read(t, 1);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x) {
            // For the first mip texel the sources are texels 0, 1, 4 and 5 with red 0, 16, 64 and
            // 80, whose mean is 40. The tolerance of 0.5 allows rounding either way.
            int sum = 0;
            for (uint32_t j = 0; j < 2; ++j)
                for (uint32_t i = 0; i < 2; ++i) sum += Byte(top.At(2 * x + i, 2 * y + j).r);
            EXPECT_NEAR(Byte(mip.At(x, y).r), sum / 4.0, 0.5);
        }
    EXPECT_NEAR(Byte(Read(t, 2).At(0, 0).a), 75, 1); // the mean of 0, 10, ..., 150
    t->Release();
    // DXT levels are decoded, filtered and encoded again.
    t = Make(16, 16, 0, D3DFMT_DXT5);
    // One flat colour, so that what differs at the end comes from the repeated decoding and
    // encoding, not from the filter.
    TexelImage grey(16, 16);
    for (Texel& x : grey.texels) x = {0.5f, 0.5f, 0.5f, 0.5f};
    Fill(t, 0, grey);
    ASSERT_EQ(D3DXFilterTexture(t, nullptr, D3DX_DEFAULT, D3DX_DEFAULT), D3D_OK);
    // Level 4 is the 1 x 1 end of the chain 16, 8, 4, 2, 1. The input 0.5 is 127.5 in bytes, and
    // the tolerance leaves room for DXT5's rounding.
    EXPECT_NEAR(Byte(Read(t, 4).At(0, 0).g), 128, 2);
    EXPECT_NEAR(Byte(Read(t, 4).At(0, 0).a), 128, 2);
    // The last level is 4, so a source level of 5 is refused.
    EXPECT_EQ(D3DXFilterTexture(t, nullptr, 5, D3DX_FILTER_BOX), D3DERR_INVALIDCALL);
    t->Release();
}

// Mips made by FilterTexture reach GL like level 0 does.
TEST_F(D3DXFilterLevels, FilteredLevelsReachGL) {
    IDirect3DTexture8* t = Make(8, 8, 0, D3DFMT_A8R8G8B8);
    TexelImage checker(8, 8);
    for (uint32_t i = 0; i < 64; ++i) {
        // Neighbours alternate between 0 and 1, so any aligned 2 x 2 block holds two black and two
        // white texels.
        const float v = float((i % 8 + i / 8) % 2);
        checker.texels[i] = {v, v, v, 1};
    }
    Fill(t, 0, checker);
    ASSERT_EQ(D3DXFilterTexture(t, nullptr, 0, D3DX_DEFAULT), D3D_OK);
    // The first filtered level and the last, 1 x 1, one.
    for (uint32_t level : {1u, 3u}) {
        std::vector<float> gl;
        ASSERT_TRUE(D3D8ReadTextureLevel(t, level, gl));
        ASSERT_FALSE(gl.empty());
        // The exact mean is 127.5, which can be stored as 127 or 128; the tolerance of 1.5 steps
        // takes either.
        EXPECT_NEAR(gl[0], 128 / 255.0f, 1.5f / 255) << level; // a checkerboard averages to mid-grey
        EXPECT_EQ(gl[3], 1.0f);
    }
    t->Release();
}

TEST_F(D3DXLoadSurface, ConvertsScalesAndClips) {
    // A smooth gradient suits DXT, which has few colours to spend per block, so a tight error
    // limit is fair.
    const TexelImage smooth = d3dxtest::Gradient(32, 32, true);
    // X8R8G8B8 → DXT1 and A8R8G8B8 → DXT5 keep texels within DXT's error.
    for (auto [sourceFormat, format] : {std::pair{D3DFMT_X8R8G8B8, D3DFMT_DXT1}, {D3DFMT_A8R8G8B8, D3DFMT_DXT5}}) {
        IDirect3DTexture8* source = Make(32, 32, 1, sourceFormat);
        Fill(source, 0, smooth);
        IDirect3DTexture8* dst = Make(32, 32, 1, format);
        IDirect3DSurface8 *in = Surface(source), *to = Surface(dst);
        // Equal sizes and no filter: texels go across one to one and only the format changes. The
        // final 0 means no colour key.
        EXPECT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, in, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
        // Measured against the source as read back, so that the rounding to 8 bits and the lack of
        // alpha in X8R8G8B8 are not counted as DXT error.
        EXPECT_LE(WorstChannel(Read(dst, 0), Read(source, 0)), 8) << format;
        to->Release();
        in->Release();
        dst->Release();
        source->Release();
    }
    IDirect3DTexture8* src = Make(32, 32, 1, D3DFMT_A8R8G8B8);
    Fill(src, 0, smooth);
    IDirect3DSurface8* from = Surface(src);
    // NONE into a larger surface: outside the source is transparent black.
    IDirect3DTexture8* big = Make(40, 8, 1, D3DFMT_A8R8G8B8);
    IDirect3DSurface8* to = Surface(big);
    // The 32 x 32 source goes unscaled into 40 x 8: columns 32 to 39 have no source texel and rows
    // from 8 on are cut off. The checks sit on either side of that edge, at columns 31 and 32.
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
    EXPECT_EQ(Byte(Read(big, 0).At(31, 0).r), Byte(smooth.At(31, 0).r));
    EXPECT_EQ(Read(big, 0).At(32, 0).a, 0.0f);
    // A source rectangle into a destination rectangle; texels outside it untouched.
    const RECT part = {2, 2, 6, 4}, into = {10, 1, 14, 3};
    // The neighbour just left of the destination rectangle, remembered to show that the copy does
    // not spill over.
    const Texel before = Read(big, 0).At(9, 1);
    // Both rectangles are 4 x 2, so nothing is scaled: (2, 2) goes to (10, 1) and (5, 3), the last
    // texel, to (13, 2).
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, &into, from, nullptr, &part, D3DX_DEFAULT, 0), D3D_OK);
    EXPECT_EQ(Byte(Read(big, 0).At(10, 1).g), Byte(smooth.At(2, 2).g));
    EXPECT_EQ(Byte(Read(big, 0).At(13, 2).g), Byte(smooth.At(5, 3).g));
    EXPECT_EQ(Read(big, 0).At(9, 1).r, before.r);
    // Rectangles outside a surface and unknown filters are refused, and nothing
    // stays locked after.
    const RECT outside = {30, 0, 41, 8}, empty = {3, 3, 3, 5};
    // The right edge of 41 passes the surface's width of 40.
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, &outside, from, nullptr, nullptr, D3DX_DEFAULT, 0), D3DERR_INVALIDCALL);
    // Left equals right, so the source rectangle has no width.
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, &empty, D3DX_DEFAULT, 0), D3DERR_INVALIDCALL);
    // 77 is no known filter value.
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, 77, 0), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT locked;
    // A level still locked by one of the refused calls would refuse this lock.
    EXPECT_EQ(big->LockRect(0, &locked, nullptr, 0), D3D_OK);
    big->UnlockRect(0);
    to->Release();
    big->Release();
    from->Release();
    // One reference is left, the test's own: the calls above kept none on the source.
    EXPECT_EQ(Refs(src), 1u);
    src->Release();
}

TEST_F(D3DXLoadSurface, ColorKeyMakesTexelsTransparent) {
    IDirect3DTexture8* src = Make(2, 1, 1, D3DFMT_A8R8G8B8);
    TexelImage two(2, 1);
    // Opaque magenta, the same colour as the key 0xFFFF00FF passed below; the second texel differs
    // from it.
    two.At(0, 0) = {1, 0, 1, 1};
    two.At(1, 0) = {16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 1};
    Fill(src, 0, two);
    IDirect3DTexture8* dst = Make(2, 1, 1, D3DFMT_A8R8G8B8);
    IDirect3DSurface8 *from = Surface(src), *to = Surface(dst);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_DEFAULT, 0xFFFF00FF), D3D_OK);
    const TexelImage out = Read(dst, 0);
    // A texel matching the key loses its colour along with its alpha, which is why red is checked
    // too.
    EXPECT_EQ(out.At(0, 0).a, 0.0f);
    EXPECT_EQ(out.At(0, 0).r, 0.0f);
    // The other texel comes through unchanged, with blue 48 and full alpha.
    EXPECT_EQ(Byte(out.At(1, 0).b), 48);
    EXPECT_EQ(out.At(1, 0).a, 1.0f);
    from->Release();
    to->Release();
    src->Release();
    dst->Release();
}

// What we encode, our decoder and Mesa's sampler agree on within 1 per channel.
TEST_F(D3DXLoadSurface, DxtBlocksReadTheSameThroughGL) {
    IDirect3DTexture8* source = Make(32, 32, 1, D3DFMT_A8R8G8B8);
    Fill(source, 0, d3dxtest::Pattern(32, 32, true));
    // The same source surface serves the three formats, so it is released after the loop.
    IDirect3DSurface8* from = Surface(source);
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
        SCOPED_TRACE(format);
        IDirect3DTexture8* t = Make(32, 32, 1, format);
        IDirect3DSurface8* to = Surface(t);
        ASSERT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
        // The level as our decoder sees it; the GL copy of the same blocks follows.
        const TexelImage ours = Read(t, 0);
        std::vector<float> gl;
        ASSERT_TRUE(D3D8ReadTextureLevel(t, 0, gl));
        // Four floats per texel, in the order red, green, blue, alpha.
        ASSERT_EQ(gl.size(), 32u * 32 * 4);
        TexelImage mesa(32, 32);
        for (size_t i = 0; i < mesa.texels.size(); ++i) mesa.texels[i] = {gl[4 * i], gl[4 * i + 1], gl[4 * i + 2], gl[4 * i + 3]};
        EXPECT_LE(WorstChannel(ours, mesa), 1);
        to->Release();
        t->Release();
    }
    from->Release();
    source->Release();
}

// A texture saved as DDS reads back level for level; a file whose chain is cut
// short loads its stored levels and makes the rest with BOX.
TEST_F(D3DXFiles, DdsTexturesRoundTrip) {
    TempFolder folder;
    IDirect3DTexture8* t = Make(64, 64, 0, D3DFMT_X8R8G8B8);
    Fill(t, 0, d3dxtest::Pattern(64, 64, false));
    {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Texels are stored as blue, green, red, X, so byte 3 is the unused one of the first
        // texel. The byte comparison of level 0 later shows that it survives saving and loading.
        static_cast<uint8_t*>(locked.pBits)[3] = 0x5A; // an X byte: kept as stored
        t->UnlockRect(0);
    }
    // Gives the lower levels real content, so that the round trip has seven different levels to
    // compare.
    ASSERT_EQ(D3DXFilterTexture(t, nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
    // Engine-form names, as the renderer gives them; the file gets a plain file's
    // mode, not the temporary's private one.
    const std::string path = folder.EnginePath() + "Chain.dds";
    // With the mask fixed at 022 a plain new file gets 0666 less 022, which is 0644, whatever mask
    // the test was started with. It is restored before the assertion, so a failure cannot leave it
    // changed for later tests.
    const mode_t mask = umask(022);
    const HRESULT saved = D3DXSaveTextureToFileA(path.c_str(), D3DXIFF_DDS, t, nullptr);
    umask(mask);
    ASSERT_EQ(saved, D3D_OK);
    const auto written = folder.Path() / "Chain.dds";
    ASSERT_TRUE(std::filesystem::exists(written));
    EXPECT_EQ(std::filesystem::status(written).permissions(), std::filesystem::perms(0644));

    IDirect3DTexture8* back = nullptr;
    D3DXIMAGE_INFO info{};
    // The name differs in case from the saved Chain.dds and must still find the file. Default
    // sizes and the unknown format mean that both are taken from the file.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device, (folder.EnginePath() + "chain.DDS").c_str(), D3DX_DEFAULT,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                           D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_LINEAR, D3DX_DEFAULT, 0,
                                           &info, nullptr, &back),
              D3D_OK);
    EXPECT_EQ(info.Width, 64u);
    EXPECT_EQ(info.MipLevels, 7u);
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
    ASSERT_EQ(back->GetLevelCount(), 7u);
    // Compares stored bytes, not decoded texels, so a change in an X byte would show as well.
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(Bytes(back, i), Bytes(t, i)) << i;
    back->Release();

    const std::string file = TempFolder::Read(written);
    StoredImage image;
    ASSERT_TRUE(ReadDds(reinterpret_cast<const uint8_t*>(file.data()), file.size(), image));
    // Keeps the 64 x 64 and 32 x 32 levels and drops the five below them.
    image.levels.resize(2);
    const std::vector<uint8_t> cut = WriteDds(image);
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, cut.data(), uint32_t(cut.size()), 0, 0, 0, 0,
                                                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &back),
              D3D_OK);
    // The full chain is built although the file holds just two levels.
    ASSERT_EQ(back->GetLevelCount(), 7u);
    // Level 1 was stored, so it must match byte for byte. Level 2 is computed while loading and
    // may be off by one step from rounding.
    EXPECT_EQ(Bytes(back, 1), Bytes(t, 1));
    EXPECT_LE(WorstChannel(Read(back, 2), Read(t, 2)), 1);
    back->Release();
    t->Release();
}

TEST_F(D3DXFiles, MemoryFormHoldsTheFileBytes) {
    TempFolder folder;
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_L8, D3DFMT_DXT1, D3DFMT_DXT5}) {
        SCOPED_TRACE(format);
        // Nine rows are no multiple of 4, so the DXT formats end in a partly filled row of blocks.
        IDirect3DTexture8* t = Make(12, 9, 1, format);
        Fill(t, 0, d3dxtest::Gradient(12, 9, true));
        IDirect3DSurface8* s = Surface(t);
        const std::string path = (folder.Path() / "s.dds").string();
        ASSERT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_DDS, s, nullptr, nullptr), D3D_OK);
        ID3DXBuffer* buffer = nullptr;
        ASSERT_EQ(D3DXSaveSurfaceToFileInMemory(&buffer, D3DXIFF_DDS, s, nullptr, nullptr), D3D_OK);
        const std::string file = TempFolder::Read(path);
        // The sizes are compared first, which keeps memcmp within both buffers.
        ASSERT_EQ(buffer->GetBufferSize(), file.size());
        EXPECT_EQ(std::memcmp(buffer->GetBufferPointer(), file.data(), file.size()), 0);
        // Loading it into a fresh level of the same format, and copying that level
        // into another, gives the same bytes: DXT blocks are not encoded again.
        IDirect3DTexture8* again = Make(12, 9, 1, format);
        IDirect3DTexture8* copy = Make(12, 9, 1, format);
        IDirect3DSurface8 *to = Surface(again), *copyTo = Surface(copy);
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(to, nullptr, nullptr, buffer->GetBufferPointer(),
                                                  buffer->GetBufferSize(), nullptr, D3DX_DEFAULT, 0, &info),
                  D3D_OK);
        // The file must name the format it was saved from, or the load below would involve a
        // conversion and the bytes could differ.
        EXPECT_EQ(info.Format, format);
        EXPECT_EQ(Bytes(again, 0), Bytes(t, 0));
        ASSERT_EQ(D3DXLoadSurfaceFromSurface(copyTo, nullptr, nullptr, to, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
        EXPECT_EQ(Bytes(copy, 0), Bytes(t, 0));
        // The test held the sole reference, so this frees the buffer; the loads above took none.
        EXPECT_EQ(buffer->Release(), 0u);
        copyTo->Release();
        copy->Release();
        to->Release();
        again->Release();
        s->Release();
        t->Release();
    }
}

TEST_F(D3DXFiles, ImportedPngWithAlphaIsA8R8G8B8) {
    uint8_t rgba[3 * 2 * 4];
    // Gives the channels of a texel different values, so that swapped channels cannot go
    // unnoticed. The cast wraps past 255: the last byte is 23 * 11 + 5 = 258, stored as 2.
    for (size_t i = 0; i < sizeof rgba; ++i) rgba[i] = uint8_t(i * 11 + 5);
    const std::vector<uint8_t> png = Png(3, 2, 4, rgba);
    IDirect3DTexture8* t = nullptr;
    D3DXIMAGE_INFO info{};
    // One level, default size and unknown format: size and format follow from the image itself.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, png.data(), uint32_t(png.size()), D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                  D3DX_FILTER_LINEAR, D3DX_DEFAULT, 0, &info, nullptr, &t),
              D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    ASSERT_EQ(Desc(t, 0).Format, D3DFMT_A8R8G8B8);
    // A width of 3 is kept and not rounded up to a power of two.
    ASSERT_EQ(Desc(t, 0).Width, 3u);
    const std::vector<uint8_t> texels = Bytes(t, 0);
    for (uint32_t i = 0; i < 6; ++i) {
        // PNG stores red first and A8R8G8B8 stores blue first, so offsets 0 and 2 change places
        // while alpha stays at 3.
        EXPECT_EQ(texels[4 * i], rgba[4 * i + 2]);     // blue
        EXPECT_EQ(texels[4 * i + 2], rgba[4 * i]);     // red
        EXPECT_EQ(texels[4 * i + 3], rgba[4 * i + 3]); // alpha
    }
    t->Release();
    // Data that is no image is refused and leaves the level as it was.
    const uint8_t junk[] = {'D', 'D', 'S', ' ', 1, 2, 3};
    IDirect3DTexture8* target = Make(2, 2, 1, D3DFMT_A8R8G8B8);
    IDirect3DSurface8* s = Surface(target);
    EXPECT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, nullptr, junk, sizeof junk, nullptr, D3DX_DEFAULT, 0, nullptr),
              D3DXERR_INVALIDDATA);
    // 2 x 2 texels of 4 bytes, still zero as in the new level.
    EXPECT_EQ(Bytes(target, 0), std::vector<uint8_t>(16, 0));
    IDirect3DTexture8* none = nullptr;
    // A file that does not exist gives the same error as unreadable data, and the output pointer
    // stays null.
    EXPECT_EQ(D3DXCreateTextureFromFileExA(device, "/no/such/file.png", 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &none),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(none, nullptr);
    s->Release();
    target->Release();
}

// The cleared back buffer saved as each screenshot kind, read by ImageMagick.
TEST_F(D3DXFiles, ScreenshotsOfTheBackBufferReadOutside) {
    // The saved files are judged by another program's reader, so an error shared by our own writer
    // and reader would not hide. Without that program the test is skipped.
    if (d3dxtest::Run("identify -version").empty()) GTEST_SKIP() << "ImageMagick missing";
    TempFolder folder;
    // 0x0A, 0x14 and 0x1E are 10, 20 and 30, the red, green and blue values expected from the
    // files.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0A141E, 1.0f, 0), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // JPEG is lossy and may be off by 2; the other kinds must be exact.
    const struct {
        D3DXIMAGE_FILEFORMAT kind;
        const char* name;
        int tolerance;
    } kinds[] = {{D3DXIFF_BMP, "shot.bmp", 0}, {D3DXIFF_TGA, "shot.tga", 0}, {D3DXIFF_JPG, "shot.jpg", 2},
                 {D3DXIFF_DDS, "shot.dds", 0}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const auto path = folder.Path() / k.name;
        ASSERT_EQ(D3DXSaveSurfaceToFileA(path.string().c_str(), k.kind, back, nullptr, nullptr), D3D_OK);
        EXPECT_NE(d3dxtest::Identify(path).find("Geometry: 800x600+0+0"), std::string::npos);
        const std::vector<uint8_t> pixels = d3dxtest::OutsidePixels(path);
        ASSERT_EQ(pixels.size(), 800u * 600 * 4);
        // The first and last pixel of the top row, the first of the bottom row (800 * 599) and the
        // centre (800 * 300 + 400). Each pixel takes four bytes, hence 4 * i.
        for (size_t i : {size_t(0), size_t(799), size_t(800 * 599), size_t(800 * 300 + 400)}) {
            EXPECT_NEAR(pixels[4 * i], 10, k.tolerance);
            EXPECT_NEAR(pixels[4 * i + 1], 20, k.tolerance);
            EXPECT_NEAR(pixels[4 * i + 2], 30, k.tolerance);
        }
    }
    // Kinds without a writer write nothing; a file that cannot be made fails.
    const auto png = folder.Path() / "shot.png";
    EXPECT_EQ(D3DXSaveSurfaceToFileA(png.string().c_str(), D3DXIFF_PNG, back, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_FALSE(std::filesystem::exists(png));
    // The folder "no" is never created, so opening the file fails. That gives E_FAIL, unlike the
    // refused image kind above.
    const auto missing = folder.Path() / "no" / "shot.bmp";
    EXPECT_EQ(D3DXSaveSurfaceToFileA(missing.string().c_str(), D3DXIFF_BMP, back, nullptr, nullptr), E_FAIL);
    back->Release();
}
