// The geometry of a text object's current page: one quad per character in the
// y-up frame whose origin is the anchor, and the bevelled background box; and
// the reveal, which only chooses how many of the quads are drawn.
#include <algorithm>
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

// Locks the buffers for writing and zeroes them; unlocks them when done. Without
// a device buffer (no device, or nothing to hold) nothing is written.
class GeometryWriter {
public:
    GeometryWriter(D3DVertexBuffer& positions, D3DVertexBuffer& texCoords, D3DIndexBuffer& indices)
        : mPositions(positions), mTexCoords(texCoords), mIndices(indices) {
        const bool p = positions.Lock(false), t = texCoords.Lock(false), i = indices.Lock(false);
        mbWritable = p && t && i;
        if (!mbWritable) return;
        std::memset(positions.mpData, 0, size_t(positions.mNumVerts) * size_t(positions.mVertSize));
        std::memset(texCoords.mpData, 0, size_t(texCoords.mNumVerts) * size_t(texCoords.mVertSize));
        std::memset(indices.mpData, 0, size_t(indices.mNumIndicies) * size_t(indices.mIndexByteSize));
    }
    ~GeometryWriter() {
        mPositions.Unlock();
        mTexCoords.Unlock();
        mIndices.Unlock();
    }
    GeometryWriter(const GeometryWriter&) = delete;
    GeometryWriter& operator=(const GeometryWriter&) = delete;

    bool IsWritable() const { return mbWritable; }
    void Vertex(int index, const Vector3& position, const Vector2& texCoord) {
        mPositions.SetVertex(index, &position);
        mTexCoords.SetVertex(index, &texCoord);
    }
    void Index(int slot, int vertex) { mIndices.SetIndex(slot, vertex); }

private:
    D3DVertexBuffer& mPositions;
    D3DVertexBuffer& mTexCoords;
    D3DIndexBuffer& mIndices;
    bool mbWritable = false;
};
static_assert(sizeof(Vector3) == 12 && sizeof(Vector2) == 8);

}  // namespace

void RenderObject_Text::RebuildGeometry() {
    const WidthTable widths(*this);
    mbLayoutDirty = false;
    if (mhDialogResource.mpHandleObjectInfo) {
        String text;
        if (Seams::DialogResourceText(mhDialogResource, mDialogTextName, text)) mText = text;
    }
    BuildPages();
    // Buffers a draw would use are made on this device (or none without one).
    mbGeometryOnDevice = Seams::RendererDevice() != nullptr;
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
    mGlyphIndices.Create(6 * quads, D3DFMT_INDEX16);
    mNumGlyphVerts = 4 * quads;
    mGlyphPositions.Create(mNumGlyphVerts, sizeof(Vector3), D3DVertexBuffer::eTypePosition);
    mGlyphTexCoords.Create(mNumGlyphVerts, sizeof(Vector2), D3DVertexBuffer::eTypeTexCoord);
    GeometryWriter glyphs(mGlyphPositions, mGlyphTexCoords, mGlyphIndices);

    const Font* font = LoadedFont();
    const float lineStep = FontHeight() * mLeading;
    const bool wrap = (mFlags & kWordWrap) != 0;
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    float x = LineStart(start);
    float y = GetFirstLineOffsetY();
    int e = 0;
    for (int i = 0; i < count; ++i) {
        const char c = mText[size_t(start + i)];
        float gw = GlyphWidth(font, uint8_t(c));
        const float gh = GlyphHeight(font, uint8_t(c));
        int k = i;
        bool quad = false;
        bool decided = false;
        // A wrap point: the blanks after it belong to it, and the pen starts
        // the next line.
        if (wrap && IsWhite(c)) {
            float wx = x, wl = mWrapWidth;
            if (mFlags & kAlignCenter)
                wx = 2.0f * x;
            else if (!(mFlags & kAlignLeft))
                wl = 0.0f;
            if (GetWordWidth(start + i + 1) + wx > wl) {
                while (k < count - 1 && mText[size_t(start + k + 1)] == kBlank) ++k;
                x = LineStart(start + k + 1);
                y -= lineStep;
                if (k > 0) {
                    gw = 0.0f;
                    decided = true;
                }
            }
        }
        if (!decided) {
            if (c == kLineFeed || c == kReturn) {
                x = LineStart(start + i + 1);
                y -= lineStep;
                gw = 0.0f;
            }
            if (c == kTab) {
                x += 2.0f * gw;
                gw = 0.0f;
            } else if (gw > 0.0f) {
                quad = true;
            }
        }
        if (!quad && !RenderEmptyChars) continue;

        const float x1 = x + gw, y1 = y + gh;
        const TRect<float>* rect = GlyphRect(font, uint8_t(c));
        const TRect<float> uv = rect ? *rect : TRect<float>();
        for (int j = i; j <= k && j < quads && glyphs.IsWritable(); ++j) {
            const int v = 4 * j;
            glyphs.Vertex(v, Vector3(x, y1, 1.0f), Vector2(uv.left, uv.top));
            glyphs.Vertex(v + 1, Vector3(x, y, 1.0f), Vector2(uv.left, uv.bottom));
            glyphs.Vertex(v + 2, Vector3(x1, y, 1.0f), Vector2(uv.right, uv.bottom));
            glyphs.Vertex(v + 3, Vector3(x1, y1, 1.0f), Vector2(uv.right, uv.top));
            for (const int corner : {0, 1, 2, 2, 3, 0}) glyphs.Index(e++, v + corner);
        }
        i = k;
        minX = std::min(minX, x);
        x += gw * mKerning;
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y1);
    }
    if (mFlags & kBackground) BuildBackground(minX, maxX, minY, maxY);
}

void RenderObject_Text::BuildBackground(float minX, float maxX, float minY, float maxY) {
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
    mBackgroundPositions.Create(kBackgroundVertices, sizeof(Vector3), D3DVertexBuffer::eTypePosition);
    mBackgroundTexCoords.Create(kBackgroundVertices, sizeof(Vector2), D3DVertexBuffer::eTypeTexCoord);
    mBackgroundIndices.Create(kBackgroundTriangles * 3, D3DFMT_INDEX16);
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
