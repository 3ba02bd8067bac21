#include "platform/d3dx/D3DX8.h"
#include "platform/d3dx/DdsFile.h"
#include "platform/d3dx/PixelCodec.h"
#include "platform/d3dx/PixelFormat.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstring>

#include "D3DXTestSupport.h"
#include "FakeDevice.h"
#include "support/TempFolder.h"

using namespace d3dx;
using d3dxtest::Byte;
using d3dxtest::FakeDevice;
using d3dxtest::FakeLevel;
using d3dxtest::FakeTexture;

namespace {

FakeTexture* Create(FakeDevice& device, uint32_t w, uint32_t h, uint32_t levels, D3DFORMAT format,
                    HRESULT expect = D3D_OK) {
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(D3DXCreateTexture(&device, w, h, levels, 0, format, D3DPOOL_MANAGED, &texture), expect);
    return static_cast<FakeTexture*>(texture);
}

TexelImage Read(FakeLevel& level) {
    TexelImage image;
    EXPECT_TRUE(DecodeTexels(level.format, level.bytes.data(), level.pitch, level.width, level.height, image));
    return image;
}

void Fill(FakeLevel& level, const TexelImage& image) {
    ASSERT_TRUE(EncodeTexels(level.format, image, level.bytes.data(), level.pitch));
}

IDirect3DSurface8* Surface(FakeTexture* texture, uint32_t level = 0) {
    IDirect3DSurface8* s = nullptr;
    EXPECT_EQ(texture->GetSurfaceLevel(level, &s), D3D_OK);
    return s;
}

std::vector<uint8_t> Png(int w, int h, int channels, const uint8_t* pixels) {
    std::vector<uint8_t> out;
    auto sink = [](void* context, void* data, int size) {
        auto* o = static_cast<std::vector<uint8_t>*>(context);
        o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    stbi_write_png_to_func(sink, &out, w, h, channels, pixels, w * channels);
    return out;
}

} // namespace

TEST(D3DXCreate, RequirementRules) {
    FakeDevice device;
    FakeTexture* t = Create(device, 64, 64, D3DX_DEFAULT, D3DFMT_A8R8G8B8);
    EXPECT_EQ(t->GetLevelCount(), 7u);
    t->Release();
    t = Create(device, 4, 4, 1, D3DFMT_R8G8B8);
    EXPECT_EQ(t->Level(0).format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(t->Level(0).pitch, 16u);
    t->Release();
    t = Create(device, 30, 30, D3DX_DEFAULT, D3DFMT_DXT1);
    EXPECT_EQ(t->Level(0).width, 30u);
    EXPECT_EQ(t->Level(0).height, 30u);
    EXPECT_EQ(t->GetLevelCount(), 5u);
    t->Release();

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
        {8, 8, 1, D3DFMT_A8R3G3B2, 8, 8, 1, D3DFMT_A8R8G8B8},
        {8, 8, 1, D3DFMT_A4L4, 8, 8, 1, D3DFMT_A8R8G8B8},
    };
    for (const auto& c : cases) {
        uint32_t w = c.w, h = c.h, levels = c.levels;
        D3DFORMAT format = c.format;
        ASSERT_EQ(D3DXCheckTextureRequirements(&device, &w, &h, &levels, 0, &format, D3DPOOL_MANAGED), D3D_OK);
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
        EXPECT_EQ(levels, c.wantLevels);
        EXPECT_EQ(format, c.wantFormat) << c.format;
    }
    for (D3DFORMAT refused : {D3DFMT_YUY2, D3DFMT_UYVY, D3DFMT_D16, D3DFMT_D24S8, D3DFMT_Q8W8V8U8, D3DFMT_V16U16})
        Create(device, 8, 8, 1, refused, D3DERR_NOTAVAILABLE);
    device.d3d.formats.erase(D3DFMT_V8U8);
    Create(device, 8, 8, 1, D3DFMT_V8U8, D3DERR_NOTAVAILABLE);
}

TEST(D3DXFilterTexture, BoxMipsAreTwoByTwoAveragesInEveryFormat) {
    FakeDevice device;
    FakeTexture* t = Create(device, 4, 4, 0, D3DFMT_A8R8G8B8);
    TexelImage top(4, 4);
    for (uint32_t i = 0; i < 16; ++i) top.texels[i] = {float(i * 16) / 255, float(255 - i * 8) / 255, 0.2f, float(i * 10) / 255};
    Fill(t->Level(0), top);
    ASSERT_EQ(D3DXFilterTexture(t, nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
    const TexelImage mip = Read(t->Level(1));
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x) {
            int sum = 0;
            for (uint32_t j = 0; j < 2; ++j)
                for (uint32_t i = 0; i < 2; ++i) sum += Byte(top.At(2 * x + i, 2 * y + j).r);
            EXPECT_NEAR(Byte(mip.At(x, y).r), sum / 4.0, 0.5);
        }
    EXPECT_NEAR(Byte(Read(t->Level(2)).At(0, 0).a), 75, 1); // the mean of 0, 10, ..., 150
    t->Release();
    // DXT levels are decoded, filtered and encoded again.
    t = Create(device, 16, 16, 0, D3DFMT_DXT5);
    TexelImage grey(16, 16);
    for (Texel& x : grey.texels) x = {0.5f, 0.5f, 0.5f, 0.5f};
    Fill(t->Level(0), grey);
    ASSERT_EQ(D3DXFilterTexture(t, nullptr, D3DX_DEFAULT, D3DX_DEFAULT), D3D_OK);
    EXPECT_NEAR(Byte(Read(t->Level(4)).At(0, 0).g), 128, 2);
    EXPECT_NEAR(Byte(Read(t->Level(4)).At(0, 0).a), 128, 2);
    EXPECT_EQ(D3DXFilterTexture(t, nullptr, 5, D3DX_FILTER_BOX), D3DERR_INVALIDCALL);
    t->Release();
}

TEST(D3DXLoadSurface, ConvertsScalesAndClips) {
    FakeDevice device;
    const TexelImage smooth = d3dxtest::Gradient(32, 32, true);
    FakeTexture* src = Create(device, 32, 32, 1, D3DFMT_A8R8G8B8);
    Fill(src->Level(0), smooth);
    IDirect3DSurface8* from = Surface(src);
    // X8R8G8B8 → DXT1 and A8R8G8B8 → DXT5 keep texels within DXT's error.
    for (auto [sourceFormat, format] : {std::pair{D3DFMT_X8R8G8B8, D3DFMT_DXT1}, {D3DFMT_A8R8G8B8, D3DFMT_DXT5}}) {
        FakeTexture* source = Create(device, 32, 32, 1, sourceFormat);
        Fill(source->Level(0), smooth);
        FakeTexture* dst = Create(device, 32, 32, 1, format);
        IDirect3DSurface8 *in = Surface(source), *to = Surface(dst);
        EXPECT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, in, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
        const TexelImage back = Read(dst->Level(0));
        int worst = 0;
        for (size_t i = 0; i < back.texels.size(); ++i) {
            worst = std::max({worst, std::abs(Byte(back.texels[i].r) - Byte(smooth.texels[i].r)),
                              std::abs(Byte(back.texels[i].g) - Byte(smooth.texels[i].g))});
            const int alpha = format == D3DFMT_DXT5 ? Byte(smooth.texels[i].a) : 255;
            worst = std::max(worst, std::abs(Byte(back.texels[i].a) - alpha));
        }
        EXPECT_LE(worst, 8) << format;
        to->Release();
        in->Release();
        dst->Release();
        source->Release();
    }
    // NONE into a larger surface: outside the source is transparent black.
    FakeTexture* big = Create(device, 40, 8, 1, D3DFMT_A8R8G8B8);
    IDirect3DSurface8* to = Surface(big);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
    EXPECT_EQ(Byte(Read(big->Level(0)).At(31, 0).r), Byte(smooth.At(31, 0).r));
    EXPECT_EQ(Read(big->Level(0)).At(32, 0).a, 0.0f);
    // A source rectangle into a destination rectangle; texels outside it untouched.
    const RECT part = {2, 2, 6, 4}, into = {10, 1, 14, 3};
    const Texel before = Read(big->Level(0)).At(9, 1);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, &into, from, nullptr, &part, D3DX_DEFAULT, 0), D3D_OK);
    EXPECT_EQ(Byte(Read(big->Level(0)).At(10, 1).g), Byte(smooth.At(2, 2).g));
    EXPECT_EQ(Byte(Read(big->Level(0)).At(13, 2).g), Byte(smooth.At(5, 3).g));
    EXPECT_EQ(Read(big->Level(0)).At(9, 1).r, before.r);
    // Rectangles outside a surface and unknown filters are refused, nothing locked after.
    const RECT outside = {30, 0, 41, 8}, empty = {3, 3, 3, 5};
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, &outside, from, nullptr, nullptr, D3DX_DEFAULT, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, &empty, D3DX_DEFAULT, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, 77, 0), D3DERR_INVALIDCALL);
    EXPECT_FALSE(big->Level(0).locked);
    EXPECT_FALSE(src->Level(0).locked);
    to->Release();
    big->Release();
    from->Release();
    EXPECT_EQ(src->Refs(), 1u);
    src->Release();
}

TEST(D3DXLoadSurface, ColorKeyMakesTexelsTransparent) {
    FakeDevice device;
    FakeTexture* src = Create(device, 2, 1, 1, D3DFMT_A8R8G8B8);
    const uint32_t texels[2] = {0xFFFF00FF, 0xFF102030};
    std::memcpy(src->Level(0).bytes.data(), texels, 8);
    FakeTexture* dst = Create(device, 2, 1, 1, D3DFMT_A8R8G8B8);
    IDirect3DSurface8 *from = Surface(src), *to = Surface(dst);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_DEFAULT, 0xFFFF00FF), D3D_OK);
    uint32_t out[2];
    std::memcpy(out, dst->Level(0).bytes.data(), 8);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0xFF102030u);
    from->Release();
    to->Release();
    src->Release();
    dst->Release();
}

// A texture saved as DDS reads back level for level; a file whose chain is cut
// short loads its stored levels and makes the rest with BOX.
TEST(D3DXFiles, DdsTexturesRoundTrip) {
    FakeDevice device;
    TempFolder folder;
    FakeTexture* t = Create(device, 64, 64, 0, D3DFMT_X8R8G8B8);
    Fill(t->Level(0), d3dxtest::Pattern(64, 64, false));
    t->Level(0).bytes[3] = 0x5A; // an X byte: kept as stored
    ASSERT_EQ(D3DXFilterTexture(t, nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
    const std::string path = (folder.Path() / "chain.dds").string();
    ASSERT_EQ(D3DXSaveTextureToFileA(path.c_str(), D3DXIFF_DDS, t, nullptr), D3D_OK);

    IDirect3DTexture8* loaded = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXCreateTextureFromFileExA(&device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                           D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_LINEAR, D3DX_DEFAULT, 0,
                                           &info, nullptr, &loaded),
              D3D_OK);
    auto* back = static_cast<FakeTexture*>(loaded);
    EXPECT_EQ(info.Width, 64u);
    EXPECT_EQ(info.MipLevels, 7u);
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
    ASSERT_EQ(back->GetLevelCount(), 7u);
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(back->Level(i).bytes, t->Level(i).bytes) << i;
    back->Release();

    // The same file with its chain cut to two levels.
    std::vector<uint8_t> bytes;
    {
        const std::string s = TempFolder::Read(path);
        StoredImage image;
        ASSERT_TRUE(ReadDds(reinterpret_cast<const uint8_t*>(s.data()), s.size(), image));
        image.levels.resize(2);
        bytes = WriteDds(image);
    }
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(&device, bytes.data(), uint32_t(bytes.size()), 0, 0, 0, 0,
                                                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &loaded),
              D3D_OK);
    back = static_cast<FakeTexture*>(loaded);
    ASSERT_EQ(back->GetLevelCount(), 7u);
    EXPECT_EQ(back->Level(1).bytes, t->Level(1).bytes);
    const TexelImage ours = Read(back->Level(2)), theirs = Read(t->Level(2));
    for (size_t i = 0; i < ours.texels.size(); ++i) ASSERT_NEAR(Byte(ours.texels[i].b), Byte(theirs.texels[i].b), 1);
    back->Release();
    t->Release();
}

TEST(D3DXFiles, MemoryFormHoldsTheFileBytes) {
    FakeDevice device;
    TempFolder folder;
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_L8, D3DFMT_DXT1, D3DFMT_DXT5}) {
        FakeTexture* t = Create(device, 12, 9, 1, format);
        Fill(t->Level(0), d3dxtest::Gradient(12, 9, true));
        IDirect3DSurface8* s = Surface(t);
        const std::string path = (folder.Path() / "s.dds").string();
        ASSERT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_DDS, s, nullptr, nullptr), D3D_OK);
        ID3DXBuffer* buffer = nullptr;
        ASSERT_EQ(D3DXSaveSurfaceToFileInMemory(&buffer, D3DXIFF_DDS, s, nullptr, nullptr), D3D_OK);
        const std::string file = TempFolder::Read(path);
        ASSERT_EQ(buffer->GetBufferSize(), file.size());
        EXPECT_EQ(std::memcmp(buffer->GetBufferPointer(), file.data(), file.size()), 0);
        // Loading it into a fresh level gives the same bytes.
        FakeTexture* again = Create(device, 12, 9, 1, format);
        IDirect3DSurface8* to = Surface(again);
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(to, nullptr, nullptr, buffer->GetBufferPointer(),
                                                  buffer->GetBufferSize(), nullptr, D3DX_DEFAULT, 0, &info),
                  D3D_OK);
        EXPECT_EQ(info.Format, format);
        if (!IsBlockFormat(format)) {
            EXPECT_EQ(again->Level(0).bytes, t->Level(0).bytes);
        }
        EXPECT_EQ(buffer->Release(), 0u);
        to->Release();
        again->Release();
        s->Release();
        t->Release();
    }
}

TEST(D3DXFiles, ImportedPngWithAlphaIsA8R8G8B8) {
    FakeDevice device;
    uint8_t rgba[3 * 2 * 4];
    for (size_t i = 0; i < sizeof rgba; ++i) rgba[i] = uint8_t(i * 11 + 5);
    const std::vector<uint8_t> png = Png(3, 2, 4, rgba);
    IDirect3DTexture8* loaded = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(&device, png.data(), uint32_t(png.size()), D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                  D3DX_FILTER_LINEAR, D3DX_DEFAULT, 0, &info, nullptr, &loaded),
              D3D_OK);
    auto* t = static_cast<FakeTexture*>(loaded);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    ASSERT_EQ(t->Level(0).format, D3DFMT_A8R8G8B8);
    ASSERT_EQ(t->Level(0).width, 3u);
    for (uint32_t i = 0; i < 6; ++i) {
        const uint8_t* texel = t->Level(0).bytes.data() + (i / 3) * t->Level(0).pitch + (i % 3) * 4;
        EXPECT_EQ(texel[0], rgba[4 * i + 2]); // blue
        EXPECT_EQ(texel[2], rgba[4 * i]);     // red
        EXPECT_EQ(texel[3], rgba[4 * i + 3]); // alpha
    }
    t->Release();
    // Data that is no image is refused and leaves the level as it was.
    const uint8_t junk[] = {'D', 'D', 'S', ' ', 1, 2, 3};
    FakeTexture* target = Create(device, 2, 2, 1, D3DFMT_A8R8G8B8);
    IDirect3DSurface8* s = Surface(target);
    EXPECT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, nullptr, junk, sizeof junk, nullptr, D3DX_DEFAULT, 0, nullptr),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(D3DXCreateTextureFromFileExA(&device, "/no/such/file.png", 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &loaded),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(loaded, nullptr);
    s->Release();
    target->Release();
}

// The screenshot kinds of an 800×600 X8R8G8B8 surface, read by ImageMagick.
TEST(D3DXFiles, SavedSurfacesReadOutside) {
    if (d3dxtest::Run("identify -version").empty()) GTEST_SKIP() << "ImageMagick missing";
    FakeDevice device;
    TempFolder folder;
    IDirect3DSurface8* s = nullptr;
    ASSERT_EQ(device.CreateImageSurface(800, 600, D3DFMT_X8R8G8B8, &s), D3D_OK);
    auto& level = static_cast<d3dxtest::FakeSurface*>(s)->Level();
    for (size_t i = 0; i < level.bytes.size(); i += 4) level.bytes[i] = 30, level.bytes[i + 1] = 20, level.bytes[i + 2] = 10;
    const struct {
        D3DXIMAGE_FILEFORMAT kind;
        const char* name;
        int tolerance;
    } kinds[] = {{D3DXIFF_BMP, "shot.bmp", 0}, {D3DXIFF_TGA, "shot.tga", 0}, {D3DXIFF_JPG, "shot.jpg", 2},
                 {D3DXIFF_DDS, "shot.dds", 0}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const auto path = folder.Path() / k.name;
        ASSERT_EQ(D3DXSaveSurfaceToFileA(path.string().c_str(), k.kind, s, nullptr, nullptr), D3D_OK);
        EXPECT_NE(d3dxtest::Identify(path).find("Geometry: 800x600+0+0"), std::string::npos);
        const std::vector<uint8_t> pixels = d3dxtest::OutsidePixels(path);
        ASSERT_EQ(pixels.size(), 800u * 600 * 4);
        for (size_t i : {size_t(0), size_t(800 * 600 - 1), size_t(800 * 300 + 17)}) {
            EXPECT_NEAR(pixels[4 * i], 10, k.tolerance);
            EXPECT_NEAR(pixels[4 * i + 1], 20, k.tolerance);
            EXPECT_NEAR(pixels[4 * i + 2], 30, k.tolerance);
        }
    }
    // Kinds without a writer write nothing; a file that cannot be made fails.
    const auto png = folder.Path() / "shot.png";
    EXPECT_EQ(D3DXSaveSurfaceToFileA(png.string().c_str(), D3DXIFF_PNG, s, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_FALSE(std::filesystem::exists(png));
    const auto missing = folder.Path() / "no" / "shot.bmp";
    EXPECT_EQ(D3DXSaveSurfaceToFileA(missing.string().c_str(), D3DXIFF_BMP, s, nullptr, nullptr), E_FAIL);
    s->Release();
}
