// Font files read from arbitrary bytes on the headless device: the glyph table
// and the glyph pages with their stored images (a DDS each), then every glyph
// rectangle read as the text layout reads it.
//
// The seeds in corpus/font are files the serialiser wrote from fonts FontCreate
// makes; run with FONT_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/FuzzDataFolder.h"
#include "language/Font.h"
#include "platform/d3d8/HeadlessDevice.h"

namespace {

void WriteSeeds(const std::string& folder)
{
    Font font;
    if (!font.CreateFromGdiFont(String("DejaVu Sans"), 8, 400, 0))
        std::exit(1);
    FuzzDataFolder::WriteSeed("dejavu_8.font", font, folder);

    // Pages marked mip-mapped, as older files hold them.
    Font marked = font;
    marked.mTexturePages[0].mbIsMipMapped = true;
    FuzzDataFolder::WriteSeed("mipmapped.font", marked, folder);

    // A second page, and rectangles outside 0..1 and upside down.
    Font twoPages = font;
    twoPages.mTexturePages.Push(font.mTexturePages[0]);
    twoPages.mGlyphInfo[65].mTexturePage = 1;
    twoPages.mGlyphInfo[66].mTexturePage = 7;
    twoPages.mGlyphInfo[67].mGlyph.left = -3.0f;
    twoPages.mGlyphInfo[67].mGlyph.right = 40.0f;
    twoPages.mGlyphInfo[68].mGlyph.top = 0.9f;
    twoPages.mGlyphInfo[68].mGlyph.bottom = 0.1f;
    FuzzDataFolder::WriteSeed("two_pages.font", twoPages, folder);

    Font empty;
    FuzzDataFolder::WriteSeed("empty.font", empty, folder);

    // A page without glyphs, glyphs without pages, and a page stored enciphered.
    Font noGlyphs = font;
    noGlyphs.mGlyphInfo.Clear();
    FuzzDataFolder::WriteSeed("no_glyphs.font", noGlyphs, folder);
    Font noPages = font;
    noPages.mTexturePages.Clear();
    FuzzDataFolder::WriteSeed("no_pages.font", noPages, folder);
    Font enciphered = font;
    enciphered.mTexturePages[0].mbEncrypted = true;
    FuzzDataFolder::WriteSeed("enciphered.font", enciphered, folder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzDataFolder::Start("FONT_WRITE_SEEDS", &WriteSeeds, [] { HeadlessDevice::Make(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    String input = FuzzDataFolder::WriteInput(data, size);
    Font font;
    MetaStream s;
    if (s.Open(input, MetaStream::eMode_Read)) {
        PerformSerialize(&font, GetMetaClassDescription<Font>(), s);
        float sum = 0.0f;
        for (const Font::GlyphInfo& glyph : font.mGlyphInfo) {
            const int page = glyph.mTexturePage;
            if (page < 0 || page >= font.mTexturePages.GetSize())
                continue;
            D3DTexture& texture = font.mTexturePages[page];
            sum += (glyph.mGlyph.right - glyph.mGlyph.left) * float(texture.mWidth);
            int pitch = 0;
            if (const auto* texels = static_cast<const uint8_t*>(texture.Lock(pitch, 0))) {
                sum += float(texels[0]);
                texture.Unlock(0);
            }
        }
        volatile float keep = sum;
        (void)keep;
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}
