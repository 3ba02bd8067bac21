#pragma once
// Installed fonts for the engine's bitmap fonts, in place of the original
// platform's font drawing: fontconfig chooses the font file for a face name
// and weight (a face nothing matches gives fontconfig's substitute), FreeType
// measures and draws the 256 codes of a Windows character set as 8-bit
// coverage. Codes map to Unicode through the set's Windows code page (glibc's
// iconv); the symbol set goes through the face's symbol map. A code the face
// lacks is measured and drawn as the face's missing glyph.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"

// A grey coverage bitmap, one byte per pixel, rows top to bottom.
struct CoverageBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    CoverageBitmap(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h)) {}
    uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

class SystemFont {
public:
    // Windows character sets with a code page of their own; any other number is
    // read through 1252 with a report.
    static constexpr int kAnsiCharset = 0;
    static constexpr int kDefaultCharset = 1;
    static constexpr int kSymbolCharset = 2;
    static constexpr int kRussianCharset = 204;

    ~SystemFont();
    SystemFont(const SystemFont&) = delete;
    SystemFont& operator=(const SystemFont&) = delete;

    // The font for a face name, a weight (400 normal, 700 bold; others through
    // fontconfig's weight mapping) and a character set, sized by `tenthsOfPoint`
    // at 96 pixels per inch. Null (reported) only when no font file can be opened.
    static std::unique_ptr<SystemFont> Open(const String& face, int tenthsOfPoint, int weight, int charset);

    // The font file fontconfig chose.
    const String& GetFile() const { return mFile; }
    int GetEmPixels() const { return mEmPixels; }
    // The text height of one line: ascender minus descender of the size, in pixels.
    int GetHeight() const { return mAscender - mDescender; }
    int GetAscender() const { return mAscender; }
    // The advance of one code, in pixels.
    int Measure(uint8_t code);
    // Draws one code with its pen at `x` and its baseline at `top` + ascender,
    // clipped to the cell [left, right) x [top, bottom) and the bitmap; coverage
    // is kept at its largest where drawings meet.
    void Draw(uint8_t code, CoverageBitmap& bitmap, int left, int top, int right, int bottom);
    // The face's glyph for a code (0, the missing glyph, when it has none).
    uint32_t GlyphIndex(uint8_t code) const { return mGlyphOfCode[code]; }

private:
    SystemFont() = default;
    struct Library;

    Library* mpLibrary = nullptr;
    void* mpFace = nullptr;
    String mFile;
    int mEmPixels = 0;
    int mAscender = 0;
    int mDescender = 0;
    uint32_t mGlyphOfCode[256] = {};
};

// The Windows rounding muldiv: a * b / c rounded half away from zero; -1 for c 0.
int MulDiv(int a, int b, int c);
