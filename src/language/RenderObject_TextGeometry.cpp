// The geometry of a text object's current page: one quad per character in the
// y-up frame whose origin is the anchor, and the bevelled background box; and
// the reveal, which only chooses how many of the quads are drawn.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "anim/PlaybackController.h"
#include "core/Console.h"
#include "core/Seams.h"
#include "language/RenderObject_Text.h"

namespace {

constexpr char kTab = 9, kLineFeed = 10, kReturn = 13, kBlank = 32;

bool IsWhite(char c) { return c == kBlank || c == kTab || c == kLineFeed || c == kReturn; }

// The 14 triangles of the background: the box and its four cut corners.
constexpr uint16_t kBackgroundIndexList[RenderObject_Text::kBackgroundTriangles * 3] = {
    0, 1, 3, 3, 1, 4, 2, 3, 6, 6, 3, 7, 7, 3, 4, 7, 4, 8, 8, 4, 5,
    8, 5, 9, 7, 8, 10, 8, 11, 10, 2, 0, 3, 4, 1, 5, 6, 7, 10, 11, 8, 9,
};

// Locks the buffers for writing; unlocks them when done. Vertices and index
// slots are written in rising order, and the ones skipped, like the ones after
// the last written, are zeroed on the way, so every byte is written once.
// Without a device buffer (no device, or nothing to hold) nothing is written.
class GeometryWriter {
public:
    GeometryWriter(D3DVertexBuffer& positions, D3DVertexBuffer& texCoords, D3DIndexBuffer& indices)
        : mPositions(positions), mTexCoords(texCoords), mIndices(indices) {
        const bool p = positions.Lock(false), t = texCoords.Lock(false), i = indices.Lock(false);
        mbWritable = p && t && i && positions.mVertSize == sizeof(Vector3) && texCoords.mVertSize == sizeof(Vector2) &&
                     indices.mIndexByteSize == sizeof(uint16_t);
        if (!mbWritable) return;
        mpPositionBytes = positions.mpData;
        mpTexCoordBytes = texCoords.mpData;
        mpIndexBytes = indices.mpData;
    }
    ~GeometryWriter() {
        if (mbWritable) {
            ZeroVertices(mPositions.mNumVerts);
            ZeroIndices(mIndices.mNumIndicies);
        }
        mPositions.Unlock();
        mTexCoords.Unlock();
        mIndices.Unlock();
    }
    GeometryWriter(const GeometryWriter&) = delete;
    GeometryWriter& operator=(const GeometryWriter&) = delete;

    bool IsWritable() const { return mbWritable; }
    void Vertex(int index, const Vector3& position, const Vector2& texCoord) {
        ZeroVertices(index);
        std::memcpy(mpPositionBytes + size_t(index) * sizeof(Vector3), &position, sizeof(Vector3));
        std::memcpy(mpTexCoordBytes + size_t(index) * sizeof(Vector2), &texCoord, sizeof(Vector2));
        mNextVertex = index + 1;
    }
    // The quad of character j, corners (x, y1), (x, y), (x1, y), (x1, y1), as
    // two triangles at index slot `slot`; `texCoords` are the four corners' (u, v).
    // Writes go out in 16- and 8-byte pieces: a page of quads is bound by its stores.
    void Quad(int j, int slot, float x, float y, float x1, float y1, const float (&texCoords)[8]) {
        const int v = 4 * j;
        ZeroVertices(v);
        using Four = float __attribute__((vector_size(16)));
        const Four first = {x, y1, 1.0f, x}, second = {y, 1.0f, x1, y}, third = {1.0f, x1, y1, 1.0f};
        uint8_t* const positions = mpPositionBytes + size_t(v) * sizeof(Vector3);
        std::memcpy(positions, &first, sizeof first);
        std::memcpy(positions + sizeof first, &second, sizeof second);
        std::memcpy(positions + 2 * sizeof first, &third, sizeof third);
        std::memcpy(mpTexCoordBytes + size_t(v) * sizeof(Vector2), texCoords, sizeof texCoords);
        mNextVertex = v + 4;
        ZeroIndices(slot);
        // v + (0, 1, 2, 2, 3, 0): no sum carries into the next 16 bits (v + 3 < 65536).
        uint8_t* at = mpIndexBytes + size_t(slot) * sizeof(uint16_t);
        if constexpr (std::endian::native == std::endian::little) {
            const uint64_t first = uint64_t(v) * 0x0001000100010001u + 0x0002000200010000u;
            const uint32_t last = uint32_t(v) * 0x00010001u + 0x00000003u;
            std::memcpy(at, &first, sizeof first);
            std::memcpy(at + sizeof first, &last, sizeof last);
        } else {
            for (const int corner : {0, 1, 2, 2, 3, 0}) {
                const uint16_t index = uint16_t(v + corner);
                std::memcpy(at, &index, sizeof index);
                at += sizeof index;
            }
        }
        mNextIndex = slot + 6;
    }
    void Index(int slot, int vertex) {
        ZeroIndices(slot);
        const uint16_t value = uint16_t(vertex);
        std::memcpy(mpIndexBytes + size_t(slot) * sizeof(uint16_t), &value, sizeof(uint16_t));
        mNextIndex = slot + 1;
    }

private:
    void ZeroVertices(int end) {
        if (end <= mNextVertex) return;
        const size_t n = size_t(end - mNextVertex);
        std::memset(mpPositionBytes + size_t(mNextVertex) * sizeof(Vector3), 0, n * sizeof(Vector3));
        std::memset(mpTexCoordBytes + size_t(mNextVertex) * sizeof(Vector2), 0, n * sizeof(Vector2));
        mNextVertex = end;
    }
    void ZeroIndices(int end) {
        if (end <= mNextIndex) return;
        std::memset(mpIndexBytes + size_t(mNextIndex) * sizeof(uint16_t), 0, size_t(end - mNextIndex) * sizeof(uint16_t));
        mNextIndex = end;
    }

    D3DVertexBuffer& mPositions;
    D3DVertexBuffer& mTexCoords;
    D3DIndexBuffer& mIndices;
    bool mbWritable = false;
    uint8_t* mpPositionBytes = nullptr;
    uint8_t* mpTexCoordBytes = nullptr;
    uint8_t* mpIndexBytes = nullptr;
    int mNextVertex = 0;
    int mNextIndex = 0;
};
static_assert(sizeof(Vector3) == 12 && sizeof(Vector2) == 8);

// A buffer of the size wanted that is already on this device is written again in
// place (the writer writes every byte); otherwise a new one is made.
void Renew(D3DVertexBuffer& buffer, int count, int size, int type, bool onDevice) {
    if (onDevice && buffer.mpD3DBuffer && !buffer.mbLocked && buffer.mNumVerts == count && buffer.mVertSize == size &&
        buffer.mType == type)
        return;
    buffer.Create(count, size, type);
}
void Renew(D3DIndexBuffer& buffer, int count, bool onDevice) {
    if (onDevice && buffer.mpD3DBuffer && !buffer.mbLocked && buffer.mNumIndicies == count &&
        buffer.mFormat == D3DFMT_INDEX16)
        return;
    buffer.Create(count, D3DFMT_INDEX16);
}

// The pen over a page: where the next quad goes, and the extent drawn so far.
struct Pen {
    float x = 0.0f, y = 0.0f;
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    int slot = 0; // the next index slot
};

// What a glyph's quad takes from the font besides its width.
struct GlyphShape {
    float height;
    // The quad's corners (u, v) in the order Quad writes them.
    float texCoords[8];
};

// The quads of a page at the pen. The height and texture rectangle of each code
// are read from the font once (by `read`), when the code is first met.
template <class Read> class PageQuads {
public:
    using Shape = GlyphShape;

    PageQuads(GeometryWriter& glyphs, int quads, const float* widths, float kerning, bool renderEmpty, Read read)
        : mGlyphs(glyphs), mQuads(quads), mWidths(widths), mKerning(kerning), mbRenderEmpty(renderEmpty),
          mRead(read) {}

    const Shape& ShapeOf(uint8_t c) {
        if (!mKnown[c]) {
            mShapes[c] = mRead(c);
            mKnown[c] = true;
        }
        return mShapes[c];
    }
    // The quad of character i, gw wide, at the pen, and the same quad for the
    // characters after it up to k; the pen moves on by gw.
    void Place(Pen& pen, int i, int k, float gw, const Shape& shape) {
        const float x1 = pen.x + gw, y1 = pen.y + shape.height;
        for (int j = i; j <= k && j < mQuads && mGlyphs.IsWritable(); ++j, pen.slot += 6)
            mGlyphs.Quad(j, pen.slot, pen.x, pen.y, x1, y1, shape.texCoords);
        pen.minX = std::min(pen.minX, pen.x);
        pen.x += gw * mKerning;
        pen.maxX = std::max(pen.maxX, pen.x);
        pen.minY = std::min(pen.minY, pen.y);
        pen.maxY = std::max(pen.maxY, y1);
    }
    // The quads of the characters from i on up to the next white one (none of
    // them a wrap point, a line break or a tab); that one's place, or count.
    // Not inlined: the pen then runs in registers, where the caller keeps it in
    // memory across the calls of its loop.
    [[gnu::noinline]] int Word(const char* text, int i, int count, Pen& pen) {
        Pen p = pen;
        for (; i < count && !IsWhite(text[i]); ++i) {
            const uint8_t c = uint8_t(text[i]);
            const float gw = mWidths[c];
            if (!(gw > 0.0f) && !mbRenderEmpty) continue;
            Place(p, i, i, gw, ShapeOf(c));
        }
        pen = p;
        return i;
    }

private:
    GeometryWriter& mGlyphs;
    const int mQuads;
    const float* const mWidths;
    const float mKerning;
    const bool mbRenderEmpty;
    Read mRead;
    bool mKnown[256] = {};
    Shape mShapes[256];
};

}  // namespace

void RenderObject_Text::RebuildGeometry() {
    mbLayoutDirty = false;
    if (mhDialogResource.mpHandleObjectInfo) {
        String text;
        if (Seams::DialogResourceText(mhDialogResource, mDialogTextName, text)) mText = text;
    }
    // After the text is final: the words are kept by place.
    const WidthTable widths(*this, WidthTable::Words::Keep);
    BuildPages();
    // Buffers a draw would use are made on this device (or none without one).
    const bool wasOnDevice = mbGeometryOnDevice;
    mbGeometryOnDevice = Seams::RendererDevice() != nullptr;
    const bool reuse = wasOnDevice && mbGeometryOnDevice;
    if (mText.empty() && !(mFlags & kBackground)) return;

    const int page = GetCurrentPage();
    mCurrentPage = page;
    const int start = mPageStarts[page];
    const int count = mPageStarts[page + 1] - start;
    if (6 * count > 65535) ConsoleReportf(0, nullptr, "Text page of %d characters: too many for one draw", count);
    // Quads past the 16,384th could not be reached by 16-bit indices.
    const int quads = std::min(count, kMaxPageCharacters);
    if (quads < count)
        ConsoleReportf(0, "Render", "Text page of %d characters is drawn up to its %dth", count, kMaxPageCharacters);

    // Slots that no quad writes stay degenerate triangles (all index 0), and
    // vertices that no quad writes stay zero.
    Renew(mGlyphIndices, 6 * quads, reuse);
    mNumGlyphVerts = 4 * quads;
    Renew(mGlyphPositions, mNumGlyphVerts, sizeof(Vector3), D3DVertexBuffer::eTypePosition, reuse);
    Renew(mGlyphTexCoords, mNumGlyphVerts, sizeof(Vector2), D3DVertexBuffer::eTypeTexCoord, reuse);
    GeometryWriter glyphs(mGlyphPositions, mGlyphTexCoords, mGlyphIndices);

    const Font* font = LoadedFont();
    const float lineStep = FontHeight() * mLeading;
    const bool wrap = (mFlags & kWordWrap) != 0;
    Pen pen;
    pen.x = LineStart(start);
    pen.y = GetFirstLineOffsetY();
    const auto readShape = [this, font](uint8_t code) {
        const TRect<float>* rect = GlyphRect(font, code);
        const TRect<float> uv = rect ? *rect : TRect<float>();
        return GlyphShape{GlyphHeight(font, code),
                          {uv.left, uv.top, uv.left, uv.bottom, uv.right, uv.bottom, uv.right, uv.top}};
    };
    // The loop's settings in locals: the geometry's byte stores could otherwise
    // be the members' and the text's, read again after every store.
    const char* const text = mText.data() + start;
    const float* const glyphWidths = mpWidths;
    const uint32_t flags = mFlags;
    const float wrapWidth = mWrapWidth;
    const bool renderEmpty = RenderEmptyChars;
    PageQuads quadsOfPage(glyphs, quads, glyphWidths, mKerning, renderEmpty, readShape);
    for (int i = 0; i < count; ++i) {
        i = quadsOfPage.Word(text, i, count, pen);
        if (i == count) break;
        const char c = text[i];
        float gw = glyphWidths[uint8_t(c)];
        int k = i;
        bool quad = false;
        bool decided = false;
        // A wrap point: the blanks after it belong to it, and the pen starts
        // the next line.
        if (wrap) {
            float wx = pen.x, wl = wrapWidth;
            if (flags & kAlignCenter)
                wx = 2.0f * pen.x;
            else if (!(flags & kAlignLeft))
                wl = 0.0f;
            if (WordWidthAt(start + i + 1) + wx > wl) {
                while (k < count - 1 && text[k + 1] == kBlank) ++k;
                pen.x = LineStart(start + k + 1);
                pen.y -= lineStep;
                if (k > 0) {
                    gw = 0.0f;
                    decided = true;
                }
            }
        }
        if (!decided) {
            if (c == kLineFeed || c == kReturn) {
                pen.x = LineStart(start + i + 1);
                pen.y -= lineStep;
                gw = 0.0f;
            }
            if (c == kTab) {
                pen.x += 2.0f * gw;
                gw = 0.0f;
            } else if (gw > 0.0f) {
                quad = true;
            }
        }
        if (!quad && !renderEmpty) continue;
        quadsOfPage.Place(pen, i, k, gw, quadsOfPage.ShapeOf(uint8_t(c)));
        i = k;
    }
    if (mFlags & kBackground) BuildBackground(pen.minX, pen.maxX, pen.minY, pen.maxY, reuse);
}

void RenderObject_Text::BuildBackground(float minX, float maxX, float minY, float maxY, bool reuse) {
    if (maxX - minX < mMinWidth) {
        if (mFlags & kAlignLeft) {
            maxX = mMinWidth;
        } else if (mFlags & kAlignCenter) {
            minX = -mMinWidth / 2.0f;
            maxX = mMinWidth / 2.0f;
        } else {
            minX = maxX - mMinWidth;
        }
    }
    if (maxY - minY < mMinHeight) {
        if (mFlags & kAlignTop) {
            minY = maxY - mMinHeight;
        } else if (mFlags & kAlignBottom) {
            maxY = mMinHeight;
        } else {
            const float d = (mMinHeight - (maxY - minY)) / 2.0f;
            minY -= d;
            maxY += d;
        }
    }
    const float ex = mExtrudeX, ey = mExtrudeY;
    const Vector3 corners[kBackgroundVertices] = {
        Vector3(minX - ex, maxY, 1.0f), Vector3(minX - ex, minY, 1.0f), Vector3(minX, maxY + ey, 1.0f),
        Vector3(minX, maxY, 1.0f),      Vector3(minX, minY, 1.0f),      Vector3(minX, minY - ey, 1.0f),
        Vector3(maxX, maxY + ey, 1.0f), Vector3(maxX, maxY, 1.0f),      Vector3(maxX, minY, 1.0f),
        Vector3(maxX, minY - ey, 1.0f), Vector3(maxX + ex, maxY, 1.0f), Vector3(maxX + ex, minY, 1.0f),
    };
    Renew(mBackgroundPositions, kBackgroundVertices, sizeof(Vector3), D3DVertexBuffer::eTypePosition, reuse);
    Renew(mBackgroundTexCoords, kBackgroundVertices, sizeof(Vector2), D3DVertexBuffer::eTypeTexCoord, reuse);
    Renew(mBackgroundIndices, kBackgroundTriangles * 3, reuse);
    GeometryWriter box(mBackgroundPositions, mBackgroundTexCoords, mBackgroundIndices);
    if (!box.IsWritable()) return;
    for (int v = 0; v < kBackgroundVertices; ++v) box.Vertex(v, corners[v], Vector2());
    for (int slot = 0; slot < kBackgroundTriangles * 3; ++slot) box.Index(slot, kBackgroundIndexList[slot]);
}

int RenderObject_Text::GetRevealedCount(int pageCharacters) {
    const int n = pageCharacters;
    if (!mpPlaybackController || mPageStarts.GetSize() < mCurrentPage + 2 || mCurrentPage < 0) return n;
    const float length = float(mText.size());
    const float clockLength = mpPlaybackController->mLength;
    const float s0 = float(mPageStarts[mCurrentPage]) / length;
    const float s1 = float(mPageStarts[mCurrentPage + 1]) / length;
    // A clock of no length, or a page of no extent, shows the whole page.
    if (clockLength == 0.0f || !(s1 != s0)) return n;
    const float shown =
        mPlaybackSpeed * ((mpPlaybackController->GetTime() / clockLength - s0) / (s1 - s0)) * float(n);
    if (std::isnan(shown)) return n;
    if (shown <= 0.0f) return 0;
    if (shown >= float(n)) return n;
    return std::min(n, int(shown));
}
