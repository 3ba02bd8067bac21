#pragma once
// A bitmap font ("font" files): one glyph rectangle per character code on a
// texture page. Fonts are made from installed fonts by CreateFromGdiFont (the
// script function FontCreate writes them), every code's cell on one page 512
// texels wide, white texels with the glyph coverage in alpha, stored as DXT5.
#include <cstdint>

#include "core/DCArray.h"
#include "core/String.h"
#include "core/TRect.h"
#include "meta/MetaClassDescription_Typed.h"
#include "render/texture/D3DTexture.h"

struct CoverageBitmap;

class Font {
public:
    class GlyphInfo {
    public:
        int32_t mTexturePage = 0;
        // The cell in texture coordinates (pixel positions over the page's size).
        TRect<float> mGlyph;

        static MetaClassDescription* RegisterMetaMembers();
    };

    // Width of a glyph page, and the rows a page may have.
    static constexpr int kPageWidth = 512;
    static constexpr int kPageRows = 512;

    // Draws the 256 codes of the installed font matching `faceName` and `weight`
    // at `pointSize` in the character set into one page and names the font.
    // False (reported, the font left as it was) when the size in tenths of a point
    // does not fit an int, no font can be opened, the cells need more than 512 rows
    // or there is no device for the page.
    bool CreateFromGdiFont(const String& faceName, int pointSize, int weight, int charset);
    // Turns the drawn coverage into page `page`, `height` rows tall.
    void WriteGlyphPage(const CoverageBitmap& bitmap, int page, int height);

    // Writes the font as "<name>.font" (safe characters) into "Fonts\\" of the
    // game data home; false when the stream does not open or the write fails.
    bool WriteFontFile() const;
    // The file name the font is written under.
    String FileName() const;

    String mName;
    bool mbFiltered = true;
    float mHeight = 0.0f;
    DCArray<GlyphInfo> mGlyphInfo;
    DCArray<D3DTexture> mTexturePages;

    static MetaClassDescription* RegisterMetaMembers();

private:
    static MetaOperationFn SerializeOp;
};

template <> struct MetaTypeName<Font> : MetaNamed<"class Font"> {};
template <> struct MetaTypeName<Font::GlyphInfo> : MetaNamed<"struct Font::GlyphInfo"> {};

// The work of FontCreate: a font made and written, then dropped.
void FontCreateFile(const String& face, int pointSize, int weight, int charset);
