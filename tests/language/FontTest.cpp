// Bitmap fonts made from the installed DejaVu fonts: the cell layout, the page
// texels, the names, the character sets, the refusal of fonts too tall for one
// page, and the .font file written by FontCreate and read back.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <string>

#include "core/Console.h"
#include "core/Seams.h"
#include "language/Font.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/StreamTestSupport.h"
#include "platform/SystemFont.h"
#include "platform/d3d8/D3D8Types.h"
#include "platform/d3d8/D3DFormatTable.h"
#include "platform/d3dx/PixelCodec.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "support/SeamDevice.h"
#include "support/SpelledClassList.h"

namespace {

// Glyph pages are device textures: one headless device serves the whole binary
// through the renderer's device seam.
class HeadlessDevice : public ::testing::Environment {
public:
    void SetUp() override { mDevice.Open(); }
    void TearDown() override {
        // The font made once for every test holds a page on the device.
        DejaVu12Release();
        mDevice.Close();
    }
    static void (*DejaVu12Release)();

private:
    SeamDevice mDevice;
};
void (*HeadlessDevice::DejaVu12Release)() = [] {};
const auto* const kHeadlessDevice = ::testing::AddGlobalTestEnvironment(new HeadlessDevice);

// Reports made while it lives.
class Reports {
public:
    Reports() : mOld(SetConsoleReportWatcher(&Watch)) { Lines().clear(); }
    ~Reports() { SetConsoleReportWatcher(mOld); }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    static void Watch(int, const char*, const String& text) { Lines().push_back(text.c_str()); }
    ConsoleReportWatcher mOld;
};

// A rectangle of a glyph entry back in page pixels.
struct Cell {
    int left, right, top, bottom;
};
Cell PixelsOf(const Font& font, int code) {
    const TRect<float>& g = font.mGlyphInfo[code].mGlyph;
    const D3DTexture& page = font.mTexturePages[0];
    const float w = float(page.mWidth), h = float(page.mHeight);
    return Cell{int(std::lround(g.left * w)), int(std::lround(g.right * w)), int(std::lround(g.top * h)),
                int(std::lround(g.bottom * h))};
}

// Level 0's bytes as stored.
std::vector<uint8_t> Level0(D3DTexture& texture) {
    int pitch = 0;
    const auto* bytes = static_cast<const uint8_t*>(texture.Lock(pitch, 0));
    if (!bytes) return {};
    std::vector<uint8_t> out(bytes, bytes + size_t(pitch) * D3DFormatBlockRows(D3DFORMAT(texture.mD3DFormat), texture.mHeight));
    texture.Unlock(0);
    return out;
}

// DejaVu Sans at 12 points, made once.
const Font& DejaVu12() {
    static Font* font = nullptr;
    if (!font) {
        font = new Font;
        EXPECT_TRUE(font->CreateFromGdiFont(String("DejaVu Sans"), 12, 400, 0));
        HeadlessDevice::DejaVu12Release = [] {
            delete font;
            font = nullptr;
        };
    }
    return *font;
}

TEST(SystemFont, MatchesFacesAndWeightsAndSizesByPoints) {
    EXPECT_EQ(MulDiv(96, 120, 720), 16);
    EXPECT_EQ(MulDiv(96, 105, 720), 14);  // 13.999... rounds to 14
    EXPECT_EQ(MulDiv(-7, 3, 2), -11);     // half away from zero
    EXPECT_EQ(MulDiv(1, 2, 0), -1);

    auto regular = SystemFont::Open(String("DejaVu Sans"), 120, 400, 0);
    auto bold = SystemFont::Open(String("DejaVu Sans"), 120, 700, 0);
    auto semibold = SystemFont::Open(String("DejaVu Sans"), 120, 600, 0);
    auto unknown = SystemFont::Open(String("No Such Face Anywhere"), 120, 400, 0);
    ASSERT_TRUE(regular && bold && semibold && unknown);
    EXPECT_EQ(std::filesystem::path(regular->GetFile().c_str()).filename(), "DejaVuSans.ttf");
    EXPECT_EQ(std::filesystem::path(bold->GetFile().c_str()).filename(), "DejaVuSans-Bold.ttf");
    // fontconfig maps 600 to the nearest weight the family has.
    EXPECT_FALSE(semibold->GetFile().empty());
    // A face nothing matches gives the system's substitute.
    EXPECT_FALSE(unknown->GetFile().empty());
    EXPECT_EQ(regular->GetEmPixels(), 16);
    EXPECT_GT(regular->GetAscender(), 0);
    EXPECT_GT(regular->GetHeight(), regular->GetAscender());
}

TEST(SystemFont, CharacterSetsChooseTheCodePage) {
    auto western = SystemFont::Open(String("DejaVu Sans"), 120, 400, 0);
    auto deflt = SystemFont::Open(String("DejaVu Sans"), 120, 400, 1);
    auto russian = SystemFont::Open(String("DejaVu Sans"), 120, 400, 204);
    auto symbol = SystemFont::Open(String("DejaVu Sans"), 120, 400, 2);
    std::unique_ptr<SystemFont> unknown;
    {
        Reports reports;
        unknown = SystemFont::Open(String("DejaVu Sans"), 120, 400, 99);
    }
    ASSERT_TRUE(western && deflt && russian && symbol && unknown);
    ASSERT_EQ(Reports::Lines().size(), 1u);
    EXPECT_NE(Reports::Lines()[0].find("99"), std::string::npos);

    EXPECT_NE(western->GlyphIndex('A'), 0u);
    EXPECT_EQ(russian->GlyphIndex('A'), western->GlyphIndex('A'));
    // 0xC0: A with grave in 1252, Cyrillic A in 1251.
    EXPECT_NE(western->GlyphIndex(0xC0), 0u);
    EXPECT_NE(russian->GlyphIndex(0xC0), 0u);
    EXPECT_NE(russian->GlyphIndex(0xC0), western->GlyphIndex(0xC0));
    // 0x80 is the euro sign in 1252; 0x81 is a hole: the missing glyph.
    EXPECT_NE(western->GlyphIndex(0x80), 0u);
    EXPECT_EQ(western->GlyphIndex(0x81), 0u);
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(deflt->GlyphIndex(uint8_t(code)), western->GlyphIndex(uint8_t(code))) << code;
        EXPECT_EQ(unknown->GlyphIndex(uint8_t(code)), western->GlyphIndex(uint8_t(code))) << code;
    }
    // A face without a symbol map is read at the codes themselves.
    EXPECT_EQ(symbol->GlyphIndex('A'), western->GlyphIndex('A'));
    // Missing glyphs still measure: the face's missing-glyph box.
    EXPECT_GT(western->Measure(0x81), 0);
}

TEST(Font, NamesFollowTheWeight) {
    struct Case {
        int weight;
        const char* name;
    } cases[] = {{400, "DejaVu Sans_8"}, {700, "DejaVu Sans_8_bold"}, {600, "DejaVu Sans_8"}};
    for (const Case& c : cases) {
        Font font;
        ASSERT_TRUE(font.CreateFromGdiFont(String("DejaVu Sans"), 8, c.weight, 0));
        EXPECT_EQ(std::string(font.mName.c_str()), c.name);
        EXPECT_EQ(std::string(font.mTexturePages[0].mName.c_str()), std::string(c.name) + " (0).d3dtx");
    }
    Font font;
    font.mName = String("Times New Roman_10:\"x\"");
    EXPECT_EQ(std::string(font.FileName().c_str()), "Times_New_Roman_10__x_.font");
}

TEST(Font, CellsFillRowsOfOnePageInTextureCoordinates) {
    const Font& font = DejaVu12();
    ASSERT_EQ(font.mGlyphInfo.GetSize(), 256);
    ASSERT_EQ(font.mTexturePages.GetSize(), 1);
    const D3DTexture& page = font.mTexturePages[0];
    EXPECT_EQ(page.mD3DFormat, uint32_t(D3DFMT_DXT5));
    EXPECT_EQ(page.mWidth, 512u);
    EXPECT_FALSE(page.mbIsMipMapped);
    EXPECT_TRUE(font.mbFiltered);

    auto system = SystemFont::Open(String("DejaVu Sans"), 120, 400, 0);
    const int cy = system->GetHeight();
    // The height stays in pixels: one cell, ascender to descender plus one.
    EXPECT_EQ(font.mHeight, float(cy + 1));

    int rowTop = 0;
    for (int code = 0; code < 256; ++code) {
        const TRect<float>& g = font.mGlyphInfo[code].mGlyph;
        EXPECT_EQ(font.mGlyphInfo[code].mTexturePage, 0);
        for (float v : {g.left, g.right, g.top, g.bottom}) {
            EXPECT_GE(v, 0.0f) << code;
            EXPECT_LE(v, 1.0f) << code;
        }
        const Cell cell = PixelsOf(font, code);
        EXPECT_EQ(cell.right - cell.left, system->Measure(uint8_t(code)) + 1) << code;
        EXPECT_EQ(cell.bottom - cell.top, cy + 1) << code;
        EXPECT_LE(cell.right, 511) << code;
        if (code == 0) {
            EXPECT_EQ(cell.left, 0);
            EXPECT_EQ(cell.top, 0);
            continue;
        }
        const Cell before = PixelsOf(font, code - 1);
        if (cell.top == before.top) {
            // One empty column between neighbours.
            EXPECT_EQ(cell.left, before.right + 1) << code;
        } else {
            // A new row only when the cell would have passed 511.
            EXPECT_EQ(cell.left, 0) << code;
            EXPECT_EQ(cell.top, before.top + cy + 2) << code;
            EXPECT_GT(before.right + 1 + (cell.right - cell.left), 511) << code;
            rowTop = cell.top;
        }
    }
    // The page is as high as the rows used.
    EXPECT_EQ(int(page.mHeight), rowTop + cy + 2);
}

TEST(Font, PageTexelsAreWhiteWithTheCoverageInAlpha) {
    Font font = DejaVu12();
    D3DTexture& page = font.mTexturePages[0];
    d3dx::TexelImage texels;
    int pitch = 0;
    const void* blocks = page.Lock(pitch, 0);
    ASSERT_NE(blocks, nullptr);
    ASSERT_TRUE(d3dx::DecodeTexels(D3DFMT_DXT5, static_cast<const uint8_t*>(blocks), size_t(pitch), page.mWidth,
                                   page.mHeight, texels));
    page.Unlock(0);
    auto alphaIn = [&](const Cell& c) {
        float sum = 0;
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x) sum += texels.At(uint32_t(x), uint32_t(y)).a;
        return sum;
    };
    const Cell a = PixelsOf(font, 'A');
    const Cell blank = PixelsOf(font, ' ');
    const Cell dot = PixelsOf(font, '.');
    EXPECT_GT(alphaIn(a), 10.0f);
    EXPECT_LT(alphaIn(blank), 0.5f);
    EXPECT_GT(alphaIn(a), 3.0f * alphaIn(dot));
    // The separating column after 'A' stays clear.
    float gap = 0;
    for (int y = a.top; y < a.bottom; ++y) gap += texels.At(uint32_t(a.right), uint32_t(y)).a;
    EXPECT_LT(gap, 0.5f);
    for (const d3dx::Texel& t : texels.texels) {
        if (t.a < 0.2f) continue;
        ASSERT_GT(t.r, 0.9f);
        ASSERT_GT(t.g, 0.9f);
        ASSERT_GT(t.b, 0.9f);
    }
    // The glyph sits on the baseline: 'A' reaches the row above the baseline,
    // nothing of it lies below.
    auto system = SystemFont::Open(String("DejaVu Sans"), 120, 400, 0);
    const int baseline = a.top + system->GetAscender();
    float above = 0, below = 0;
    for (int x = a.left; x < a.right; ++x) {
        above += texels.At(uint32_t(x), uint32_t(baseline - 1)).a;
        below += texels.At(uint32_t(x), uint32_t(baseline + 1)).a;
    }
    EXPECT_GT(above, 0.5f);
    EXPECT_LT(below, 0.2f);
}

TEST(Font, AFontTallerThanOnePageIsRefused) {
    Font font;
    {
        Reports reports;
        EXPECT_FALSE(font.CreateFromGdiFont(String("DejaVu Sans"), 72, 400, 0));
    }
    EXPECT_EQ(font.mGlyphInfo.GetSize(), 0);
    EXPECT_EQ(font.mTexturePages.GetSize(), 0);
    ASSERT_EQ(Reports::Lines().size(), 1u);
    EXPECT_NE(Reports::Lines()[0].find("rows"), std::string::npos);
}

// Sizes go to the system font in tenths of a point; a size whose tenths do not fit an
// int (FontCreate(face, 1e30) gives the largest int) is refused before any drawing.
TEST(Font, PointSizesWhoseTenthsOverflowAreRefused) {
    for (int size : {INT_MAX, INT_MIN, INT_MAX / 10 + 1, INT_MIN / 10 - 1}) {
        SCOPED_TRACE(size);
        Font font;
        {
            Reports reports;
            EXPECT_FALSE(font.CreateFromGdiFont(String("DejaVu Sans"), size, 400, 0));
        }
        EXPECT_EQ(font.mTexturePages.GetSize(), 0);
        ASSERT_EQ(Reports::Lines().size(), 1u);
        EXPECT_NE(Reports::Lines()[0].find("point size"), std::string::npos);
    }
}

TEST(Font, WithoutADeviceThereIsNoPageAndNoFont) {
    ScopedSeamFill noDevice(Seams::RendererDevice, nullptr);
    Font font;
    Reports reports;
    EXPECT_FALSE(font.CreateFromGdiFont(String("DejaVu Sans"), 8, 400, 0));
    EXPECT_EQ(font.mGlyphInfo.GetSize(), 0);
    EXPECT_TRUE(font.mName.empty());
    // (The empty device seam may report itself too.)
    ASSERT_FALSE(Reports::Lines().empty());
    EXPECT_NE(Reports::Lines().back().find("no device"), std::string::npos);
}

Font* ReadFont(const String& path) {
    MetaLoadRequest request;
    request.mName = path;
    MetaOp_LoadDefault(nullptr, GetMetaClassDescription<Font>(), nullptr, &request);
    return static_cast<Font*>(request.mpObject);
}

struct FontFile : ::testing::Test {
    void SetUp() override { RegisterIntrinsicSerialize(); }
    Font* Read(const std::string& name) { return ReadFont(dir.Path(name)); }
    MountedFolder dir;
};

// A game data folder mounted with its "Fonts\\" folder, as a game ships it.
struct GameDataWithFonts : ::testing::Test {
    GameDataWithFonts() : mOldWorkingFolder(std::filesystem::current_path()) {
        mTemp.MakeFolder("Pack/Fonts");
        mPack = mTemp.EnginePath() + "Pack\\";
        mLocation = std::make_unique<DirectoryWin32>(String(mPack.c_str()), true);
        mFiles.AddRoot(mLocation.get(), true);
        mFiles.SetSpecialDirectory(FileSysBase::kGameDataHome, mLocation.get());
        RegisterIntrinsicSerialize();
    }
    ~GameDataWithFonts() override {
        mFiles.RemoveRoot(mLocation.get());
        std::filesystem::current_path(mOldWorkingFolder);
    }
    std::filesystem::path Native(const std::string& name) const { return mTemp.Path() / "Pack" / name; }

    std::filesystem::path mOldWorkingFolder;
    TempFolder mTemp;
    std::string mPack;
    FileSysBase mFiles;
    std::unique_ptr<DirectoryWin32> mLocation;
};

TEST_F(GameDataWithFonts, FontCreateWritesIntoTheFontsFolderAndReadsBack) {
    FontCreateFile(String("DejaVu Sans"), 12, 400, 0);
    FontCreateFile(String("DejaVu Sans"), 12, 700, 0);
    ASSERT_TRUE(std::filesystem::exists(Native("Fonts/DejaVu_Sans_12.font")));
    ASSERT_TRUE(std::filesystem::exists(Native("Fonts/DejaVu_Sans_12_bold.font")));

    Font* back = ReadFont(String((mPack + "Fonts\\DejaVu_Sans_12.font").c_str()));
    ASSERT_NE(back, nullptr);
    const Font& made = DejaVu12();
    EXPECT_EQ(std::string(back->mName.c_str()), "DejaVu Sans_12");
    EXPECT_EQ(back->mHeight, made.mHeight);
    ASSERT_EQ(back->mGlyphInfo.GetSize(), 256);
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(back->mGlyphInfo[code].mGlyph.left, made.mGlyphInfo[code].mGlyph.left);
        EXPECT_EQ(back->mGlyphInfo[code].mGlyph.bottom, made.mGlyphInfo[code].mGlyph.bottom);
    }
    ASSERT_EQ(back->mTexturePages.GetSize(), 1);
    const D3DTexture& page = back->mTexturePages[0];
    EXPECT_EQ(page.mD3DFormat, uint32_t(D3DFMT_DXT5));
    EXPECT_EQ(page.mHeight, made.mTexturePages[0].mHeight);
    EXPECT_EQ(Level0(back->mTexturePages[0]), Level0(const_cast<Font&>(made).mTexturePages[0]));
    delete back;
}

TEST_F(FontFile, PagesMarkedMipMappedAreReadNeitherMipMappedNorFiltered) {
    Font font = DejaVu12();
    font.mTexturePages[0].mbIsMipMapped = true;
    font.mTexturePages.Push(font.mTexturePages[0]);
    font.mTexturePages[1].mbIsMipMapped = false;
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(dir.Path("marked.font"), MetaStream::eMode_Write));
        PerformSerialize(&font, GetMetaClassDescription<Font>(), out);
        ASSERT_TRUE(out.Close());
    }
    // Writing clears the flags of the font in memory too.
    EXPECT_FALSE(font.mTexturePages[0].mbIsMipMapped);
    EXPECT_FALSE(font.mTexturePages[0].mbIsFiltered);

    Font* back = Read("marked.font");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->mTexturePages.GetSize(), 2);
    // The file held the flags as they were before the clearing.
    EXPECT_FALSE(back->mTexturePages[0].mbIsMipMapped);
    EXPECT_FALSE(back->mTexturePages[0].mbIsFiltered);
    EXPECT_FALSE(back->mTexturePages[1].mbIsMipMapped);
    EXPECT_TRUE(back->mTexturePages[1].mbIsFiltered);
    EXPECT_TRUE(back->mTexturePages[0].mbHasTextureData);
    delete back;
}

// Another writer spells the class list from the member tables (a glyph entry is a
// structure, a page a texture whose format is an unsigned int): the engine writes
// the same list and reads such a file whole.
TEST_F(FontFile, AFileWhoseClassListIsSpelledByHandLoadsWhole) {
    const std::vector<SpelledClass> classes = {
        {"class Font",
         true,
         {{"mName", "class String"},
          {"mbFiltered", "bool"},
          {"mHeight", "float"},
          {"mGlyphInfo", "class DCArray<struct Font::GlyphInfo>"},
          {"mTexturePages", "class DCArray<class D3DTexture>"}}},
        {"struct Font::GlyphInfo", true, {{"mTexturePage", "int"}, {"mGlyph", "class TRect<float>"}}},
        {"class TRect<float>", false, {{"left", "float"}, {"right", "float"}, {"top", "float"}, {"bottom", "float"}}},
        kSpelledD3DTexture,
    };
    Font font = DejaVu12();
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(dir.Path("engine.font"), MetaStream::eMode_Write));
        PerformSerialize(&font, GetMetaClassDescription<Font>(), out);
        ASSERT_TRUE(out.Close());
    }
    const std::string file = dir.ReadFile("engine.font");
    EXPECT_EQ(ClassListIn(file), ClassListOf(classes));

    dir.WriteFile("spelled.font", WithSpelledClassList(file, classes));
    Font* back = Read("spelled.font");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mName, font.mName);
    EXPECT_EQ(back->mHeight, font.mHeight);
    ASSERT_EQ(back->mGlyphInfo.GetSize(), 256);
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(back->mGlyphInfo[code].mTexturePage, 0);
        EXPECT_EQ(back->mGlyphInfo[code].mGlyph.left, font.mGlyphInfo[code].mGlyph.left);
        EXPECT_EQ(back->mGlyphInfo[code].mGlyph.bottom, font.mGlyphInfo[code].mGlyph.bottom);
    }
    ASSERT_EQ(back->mTexturePages.GetSize(), 1);
    EXPECT_EQ(back->mTexturePages[0].mName, font.mTexturePages[0].mName);
    EXPECT_EQ(back->mTexturePages[0].mD3DFormat, uint32_t(D3DFMT_DXT5));
    EXPECT_EQ(Level0(back->mTexturePages[0]), Level0(font.mTexturePages[0]));
    delete back;
}

TEST_F(FontFile, WithoutAFontsFolderNothingIsWritten) {
    FontCreateFile(String("DejaVu Sans"), 8, 400, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Native("Fonts")));
    EXPECT_FALSE(std::filesystem::exists(dir.Native("DejaVu_Sans_8.font")));
}

}  // namespace
