#pragma once
// A font whose every code is 10 wide and 20 high on one 80 x 20 page (eighths,
// so widths come out exact); the line height is 20. Layout tests and benches
// measure against it without a system font.
#include "language/Font.h"
#include "render/texture/D3DTexture.h"

inline Font* MakeBoxFont() {
    auto* font = new Font;
    font->mName = String("box");
    font->mHeight = 20.0f;
    D3DTexture* page = font->mTexturePages.AddElement();
    page->mWidth = 80;
    page->mHeight = 20;
    for (int c = 0; c < 256; ++c) {
        Font::GlyphInfo* glyph = font->mGlyphInfo.AddElement();
        glyph->mGlyph.left = float(c % 8) / 8.0f;
        glyph->mGlyph.right = glyph->mGlyph.left + 0.125f;
        glyph->mGlyph.top = 0.0f;
        glyph->mGlyph.bottom = 1.0f;
    }
    return font;
}
