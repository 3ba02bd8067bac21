/*
 * Turns a system font into a texture page of 256 glyph cells and saves the result as a font
 * resource. CreateFromGdiFont lays out the cells, draws them into a coverage bitmap, has
 * WriteGlyphPage copy that into a texture, and then scales the glyph rectangles by the size the
 * texture reports. FontCreateFile chains this with WriteFontFile. Loaded fonts come in through
 * SerializeOp, which adjusts the page flags after the default serialization.
 */
#include "language/Font.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "core/Console.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/SystemFont.h"
#include "resource/FileSysBase.h"
#include "script/ScriptConversions.h"

MetaClassDescription* Font::GlyphInfo::RegisterMetaMembers() {
    MetaRegistrar<GlyphInfo> r;
    r.Member<&GlyphInfo::mTexturePage>("mTexturePage");
    r.Member<&GlyphInfo::mGlyph>("mGlyph");
    return r.Done();
}

bool Font::CreateFromGdiFont(const String& faceName, int pointSize, int weight, int charset) {
    char name[512];
    // Only a weight of exactly 700 adds the suffix: face "Sans" at 12 gives "Sans_12_bold" for 700
    // and "Sans_12" for any other weight.
    std::snprintf(name, sizeof name, weight == 700 ? "%s_%d_bold" : "%s_%d", faceName.c_str(), pointSize);
    // The system font takes the size in tenths of a point.
    if (pointSize > INT_MAX / 10 || pointSize < INT_MIN / 10) {
        ConsoleReportf(0, "Render", "Font: the point size of %s is too large", name);
        return false;
    }
    // The system's face names hold at most 31 characters.
    const String face(std::string(faceName.c_str()).substr(0, 31).c_str());
    // The glyph page is a device texture.
    if (!D3DTexture::GetDevice()) {
        ConsoleReportf(0, "Render", "Font: no device to make the glyph page of %s", name);
        return false;
    }
    // The range check above keeps the multiplication by ten from overflowing. A null font returns
    // before any member of this object has changed, as do the other refusals.
    std::unique_ptr<SystemFont> font = SystemFont::Open(face, pointSize * 10, weight, charset);
    if (!font) return false;

    const int cy = font->GetHeight();
    // Lay the cells out first: a font whose cells need more rows than the
    // drawing surface has is refused before anything is drawn.
    struct Cell {
        int left, right, top, bottom;
    };
    Cell cells[256];
    int x = 0, y = 0, usedHeight = 0;
    for (int code = 0; code < 256; ++code) {
        const int w = font->Measure(uint8_t(code)) + 1;
        // A cell that would pass the last usable column starts a new row. The layout uses only
        // measured widths and the common height, so it needs no bitmap.
        if (x + w > kPageWidth - 1) {
            x = 0;
            y += cy + 2;
        }
        // With a measured width of 9 and a height of 20, w is 10: the first cell spans 0 to 10
        // across and 0 to 21 down, the next one starts at 11, and the next row at 22. That leaves
        // a one-pixel gap between neighbours, which keeps their edges apart.
        cells[code] = Cell{x, x + w, y, y + cy + 1};
        usedHeight = y + cy + 2;
        x = x + w + 1;
    }
    if (usedHeight > kPageRows) {
        ConsoleReportf(0, "Render", "Font: %s needs %d rows, more than one page of %d", name, usedHeight, kPageRows);
        return false;
    }

    CoverageBitmap bitmap(kPageWidth, kPageRows);
    mName = String(name);
    for (int code = 0; code < 256; ++code) {
        const Cell& cell = cells[code];
        font->Draw(uint8_t(code), bitmap, cell.left, cell.top, cell.right, cell.bottom);
        // Glyphs are appended in code order, so in a font that had none the index of a glyph is
        // its character code.
        GlyphInfo* info = mGlyphInfo.AddElement();
        info->mTexturePage = 0;
        info->mGlyph.left = float(cell.left);
        info->mGlyph.right = float(cell.right);
        info->mGlyph.top = float(cell.top);
        info->mGlyph.bottom = float(cell.bottom);
        // Cells are all cy + 1 high, and mHeight only ever grows here: a font height of 20 raises
        // it to at least 21.
        mHeight = std::max(mHeight, float(cell.bottom - cell.top));
    }
    // The count before the append is the index of the new page.
    const int page = mTexturePages.GetSize();
    mTexturePages.AddElement();
    WriteGlyphPage(bitmap, page, usedHeight);

    // Glyph rectangles as the page reports its size after creation.
    const D3DTexture& texture = mTexturePages[page];
    // The size is read only after WriteGlyphPage has created the texture. On a page reported as
    // 256 wide, a left edge of 64 becomes 0.25.
    const float width = float(texture.mWidth), height = float(texture.mHeight);
    for (int i = 0; i < mGlyphInfo.GetSize(); ++i) {
        GlyphInfo& info = mGlyphInfo[i];
        // A page reporting no size would mean dividing by zero, so its rectangles stay in pixels.
        if (info.mTexturePage != page || width <= 0.0f || height <= 0.0f) continue;
        info.mGlyph.left /= width;
        info.mGlyph.right /= width;
        info.mGlyph.top /= height;
        info.mGlyph.bottom /= height;
    }
    return true;
}

void Font::WriteGlyphPage(const CoverageBitmap& bitmap, int page, int height) {
    D3DTexture& texture = mTexturePages[page];
    char name[600];
    std::snprintf(name, sizeof name, "%s (%d).d3dtx", mName.c_str(), page);
    texture.mName = String(name);
    const int rows = std::min(height, bitmap.height);
    // At least one row is requested even for an empty bitmap, while the copy below stays within
    // the rows the bitmap has.
    texture.Create(uint32_t(kPageWidth), uint32_t(std::max(rows, 1)), true, false);
    int pitch = 0;
    auto* texels = static_cast<uint8_t*>(texture.Lock(pitch, 0));
    if (texels) {
        const int columns = std::min(kPageWidth, bitmap.width);
        for (int r = 0; r < rows; ++r) {
            // Rows are stepped by the pitch that Lock returned, since a texture row may be longer
            // than its visible pixels.
            uint8_t* out = texels + size_t(r) * size_t(pitch);
            for (int x = 0; x < columns; ++x) {
                // Colour is plain white and the glyph's shape lives in the fourth byte alone. With
                // the first three bytes equal, their order does not matter.
                out[4 * x + 0] = 255;
                out[4 * x + 1] = 255;
                out[4 * x + 2] = 255;
                out[4 * x + 3] = bitmap.At(x, r);
            }
        }
        texture.Unlock(0);
    }
    texture.Compress();
}

MetaOpResult Font::SerializeOp(void* object, MetaClassDescription* classDescription,
                               MetaMemberDescription* memberDescription, void* userData) {
    // The default serialization has to run first: on a read it fills the page list that the loop
    // then walks.
    MetaOpResult result = MetaOp_SerializeDefault(object, classDescription, memberDescription, userData);
    // Glyph pages draw unfiltered and without mips whatever the file says.
    for (D3DTexture& page : static_cast<Font*>(object)->mTexturePages) {
        if (!page.mbIsMipMapped) continue;
        page.mbIsMipMapped = false;
        page.mbIsFiltered = false;
    }
    return result;
}

String Font::FileName() const {
    String file = mName;
    file.SetExtension("font");
    // Replacing invalid characters last covers the extension as well. The work is done on a copy,
    // so mName keeps its original spelling.
    file.ReplaceInvalidFileChars();
    return file;
}

bool Font::WriteFontFile() const {
    FileSysBase* fileSys = FileSysBase::Get();
    if (!fileSys) return false;
    const String folder = fileSys->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) + "Fonts\\";
    // The Fonts folder stays the current directory after this call, whether or not the file opens.
    fileSys->SetCurrentDirectoryByPath(folder);
    MetaStream stream;
    if (!stream.Open(folder + FileName(), MetaStream::eMode_Write, 0, 1)) return false;
    // Reading and writing share one routine that takes a mutable object, hence the cast.
    // SerializeOp can clear page flags during a write too, so the font may change despite the
    // const.
    PerformSerialize(const_cast<Font*>(this), GetMetaClassDescription<Font>(), stream);
    ConsoleReportf(0, "FileSystem", "%s", stream.GetFileName().c_str());
    return stream.Close();
}

void FontCreateFile(const String& face, int pointSize, int weight, int charset) {
    Font font;
    // The font is a local, so the file is its only lasting result, and a failed creation writes
    // none.
    if (font.CreateFromGdiFont(face, pointSize, weight, charset)) font.WriteFontFile();
}

MetaClassDescription* Font::RegisterMetaMembers() {
    MetaRegistrar<Font> r;
    ScriptManager::AddHandleKeyType<Font>();  // a font key takes a font's script table
    r.Resource("font", "Font File");
    // Routing serialization through SerializeOp is what gets the page flags adjusted on load.
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &Font::SerializeOp);
    r.Member<&Font::mName>("mName");
    r.Member<&Font::mbFiltered>("mbFiltered");
    r.Member<&Font::mHeight>("mHeight");
    r.Member<&Font::mGlyphInfo>("mGlyphInfo");
    r.Member<&Font::mTexturePages>("mTexturePages");
    return r.Done();
}
