#include "platform/SystemFont.h"

#include <algorithm>
#include <cstdlib>
#include <iconv.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/Console.h"

struct SystemFont::Library {
    FT_Library ft = nullptr;
};

namespace {

FT_Face FaceOf(void* face) { return static_cast<FT_Face>(face); }

// The code page of a Windows character set, as glibc's iconv names it; null for
// the symbol set and for numbers that are no set.
const char* CodePageOf(int charset) {
    switch (charset) {
    case 0: case 1: return "CP1252";     // ANSI, DEFAULT
    case 77: return "MACINTOSH";          // MAC
    case 128: return "CP932";             // SHIFTJIS
    case 129: return "CP949";             // HANGUL
    case 130: return "JOHAB";             // JOHAB
    case 134: return "CP936";             // GB2312
    case 136: return "CP950";             // CHINESEBIG5
    case 161: return "CP1253";            // GREEK
    case 162: return "CP1254";            // TURKISH
    case 163: return "CP1258";            // VIETNAMESE
    case 177: return "CP1255";            // HEBREW
    case 178: return "CP1256";            // ARABIC
    case 186: return "CP1257";            // BALTIC
    case 204: return "CP1251";            // RUSSIAN
    case 222: return "CP874";             // THAI
    case 238: return "CP1250";            // EASTEUROPE
    case 255: return "CP437";             // OEM
    default: return nullptr;
    }
}

// Each single byte of the code page as a Unicode code point; 0 for a byte the
// page does not map on its own (a lead byte of a double-byte page, a hole).
void UnicodeOfCodePage(const char* codePage, uint32_t (&unicode)[256]) {
    std::fill(std::begin(unicode), std::end(unicode), 0u);
    iconv_t cd = iconv_open("UTF-32LE", codePage);
    if (cd == iconv_t(-1)) {
        ConsoleReportf(0, "Render", "Font: the code page %s is not available", codePage);
        return;
    }
    for (int code = 0; code < 256; ++code) {
        char in[1] = {char(code)};
        unsigned char out[8] = {};
        char* inPtr = in;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || outLeft != 4) continue;
        unicode[code] = uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
    }
    iconv_close(cd);
}

// fontconfig's choice of file and face index for the face name and weight.
bool MatchFont(const String& face, int weight, String& file, int& index) {
    // A configuration of its own for each font made: fonts are made rarely, and
    // nothing of fontconfig outlives the call.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) {
        FcConfigDestroy(config);
        return false;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    const int fcWeight = weight == 700 ? FC_WEIGHT_BOLD : FcWeightFromOpenType(weight > 0 ? weight : 400);
    FcPatternAddInteger(pattern, FC_WEIGHT, fcWeight);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) {
        FcConfigDestroy(config);
        return false;
    }
    FcChar8* path = nullptr;
    bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (found) {
        file = String(reinterpret_cast<const char*>(path));
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    }
    FcPatternDestroy(match);
    FcConfigDestroy(config);
    return found;
}

}  // namespace

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(static_cast<long long>(c)) / 2;
    const bool negative = (product < 0) != (c < 0);
    const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
    return static_cast<int>(negative ? -magnitude : magnitude);
}

SystemFont::~SystemFont() {
    if (mpFace) FT_Done_Face(FaceOf(mpFace));
    if (mpLibrary) {
        if (mpLibrary->ft) FT_Done_FreeType(mpLibrary->ft);
        delete mpLibrary;
    }
}

std::unique_ptr<SystemFont> SystemFont::Open(const String& face, int tenthsOfPoint, int weight, int charset) {
    String file;
    int index = 0;
    if (!MatchFont(face, weight, file, index)) {
        ConsoleReportf(0, "Render", "Font: no installed font for \"%s\"", face.c_str());
        return nullptr;
    }
    std::unique_ptr<SystemFont> font(new SystemFont);
    font->mpLibrary = new Library;
    FT_Face ftFace = nullptr;
    if (FT_Init_FreeType(&font->mpLibrary->ft) != 0 ||
        FT_New_Face(font->mpLibrary->ft, file.c_str(), index, &ftFace) != 0) {
        ConsoleReportf(0, "Render", "Font: cannot open the font file \"%s\"", file.c_str());
        return nullptr;
    }
    font->mpFace = ftFace;
    font->mFile = file;
    // The character height of a point size at 96 pixels per inch.
    font->mEmPixels = std::max(1, std::abs(MulDiv(96, tenthsOfPoint, 720)));
    if (FT_Set_Pixel_Sizes(ftFace, 0, FT_UInt(font->mEmPixels)) != 0 && ftFace->num_fixed_sizes > 0)
        FT_Select_Size(ftFace, 0);
    font->mAscender = int(ftFace->size->metrics.ascender >> 6);
    font->mDescender = int(ftFace->size->metrics.descender >> 6);

    if (charset == kSymbolCharset) {
        // Symbol fonts map the codes at U+F000 in their symbol map; a face
        // without one is read as Unicode at the codes themselves.
        const bool symbolMap = FT_Select_Charmap(ftFace, FT_ENCODING_MS_SYMBOL) == 0;
        for (int code = 0; code < 256; ++code) {
            FT_UInt glyph = symbolMap ? FT_Get_Char_Index(ftFace, FT_ULong(0xF000 + code)) : 0;
            if (!glyph) glyph = FT_Get_Char_Index(ftFace, FT_ULong(code));
            font->mGlyphOfCode[code] = glyph;
        }
        return font;
    }
    const char* codePage = CodePageOf(charset);
    if (!codePage) {
        ConsoleReportf(0, "Render", "Font: unknown character set %d, read as 1252", charset);
        codePage = "CP1252";
    }
    uint32_t unicode[256];
    UnicodeOfCodePage(codePage, unicode);
    FT_Select_Charmap(ftFace, FT_ENCODING_UNICODE);
    for (int code = 0; code < 256; ++code)
        font->mGlyphOfCode[code] = unicode[code] || code == 0 ? FT_Get_Char_Index(ftFace, FT_ULong(unicode[code])) : 0;
    return font;
}

int SystemFont::Measure(uint8_t code) {
    FT_Face face = FaceOf(mpFace);
    if (FT_Load_Glyph(face, mGlyphOfCode[code], FT_LOAD_DEFAULT) != 0) return 0;
    return int((face->glyph->advance.x + 32) >> 6);
}

void SystemFont::Draw(uint8_t code, CoverageBitmap& bitmap, int left, int top, int right, int bottom) {
    FT_Face face = FaceOf(mpFace);
    if (FT_Load_Glyph(face, mGlyphOfCode[code], FT_LOAD_DEFAULT) != 0) return;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& glyph = face->glyph->bitmap;
    if (glyph.pixel_mode != FT_PIXEL_MODE_GRAY) return;
    const int originX = left + face->glyph->bitmap_left;
    const int originY = top + mAscender - face->glyph->bitmap_top;
    const int x0 = std::max({left, 0, originX});
    const int y0 = std::max({top, 0, originY});
    const int x1 = std::min({right, bitmap.width, originX + int(glyph.width)});
    const int y1 = std::min({bottom, bitmap.height, originY + int(glyph.rows)});
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = glyph.buffer + ptrdiff_t(y - originY) * glyph.pitch;
        uint8_t* out = &bitmap.pixels[size_t(y) * size_t(bitmap.width)];
        for (int x = x0; x < x1; ++x) out[x] = std::max(out[x], row[x - originX]);
    }
}
