#pragma once
// The text module's drawable: an agent whose properties derive from
// "module_text.prop" shows its "Text String" in screen space at the agent's
// projected position, in a bitmap font, aligned, word-wrapped, split into
// pages of a fixed number of lines, paged and revealed character by character
// by a play clock, with an optional drop shadow and background box.
//
// Layout works in glyph pixels: a character's width is its glyph rectangle's
// width times its page's width (height likewise); the font's height is the
// line height; y grows upwards from the anchor. Geometry (one quad per
// character of the current page, and the bevelled background box) is built
// here into device vertex and index buffers, on the renderer's device.
#include <cstdint>
#include <vector>

#include "core/Color.h"
#include "core/DCArray.h"
#include "core/Ptr.h"
#include "core/StdAllocator.h"
#include "core/String.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "language/Font.h"
#include "language/TextAlignmentType.h"
#include "render/device/DeviceResourceHolder.h"
#include "render/mesh/D3DIndexBuffer.h"
#include "render/mesh/D3DVertexBuffer.h"
#include "resource/HandleMeta.h"
#include "resource/PropertySet.h"
#include "scene/RenderObjectInterface.h"

class Agent;
class DialogResource;
class Node;
class PlaybackController;
class PropertySet;

// Characters without a visible glyph still get a zero-width quad while this is
// on, so that every character of a page owns one quad (the reveal counts quads).
extern bool RenderEmptyChars;

// A DeviceResourceHolder: the renderer's release of its device resources releases
// the geometry's buffers too.
class RenderObject_Text : public RenderObjectInterface, public DeviceResourceHolder {
public:
    // Bits of mFlags.
    static constexpr uint32_t kAlignLeft = 1;
    static constexpr uint32_t kAlignCenter = 2;
    static constexpr uint32_t kAlignRight = 4;
    static constexpr uint32_t kAlignTop = 8;
    static constexpr uint32_t kAlignMiddle = 16;
    static constexpr uint32_t kAlignBottom = 32;
    static constexpr uint32_t kShadow = 64;
    static constexpr uint32_t kBackground = 128;
    static constexpr uint32_t kWordWrap = 256;
    static constexpr uint32_t kConfine = 512;
    static constexpr uint32_t kHorizontalBits = 7;
    static constexpr uint32_t kVerticalBits = 7 << 3;

    // A page's quads are drawn up to this many characters: four vertices each
    // must stay addressable by 16-bit indices.
    static constexpr int kMaxPageCharacters = 16384;
    static constexpr int kBackgroundVertices = 12;
    static constexpr int kBackgroundTriangles = 14;

    // Enters the scene's render list (none for a null scene).
    explicit RenderObject_Text(Ptr<Scene> scene);
    ~RenderObject_Text() override;

    // Binds the object to the agent's runtime properties: one callback per text
    // key ("Text Render Layer" sets the render priority), then every setter once
    // with the key's current value.
    void SetAgent(Ptr<Agent> agent) override;
    // Draws in pass 1 only, when the font loads, the game window exists and the
    // agent's scene has a camera, at the agent's projected anchor.
    void Render(int pass) override;

    // The key setters.
    void SetColor(const Color& color);
    void SetFont(const Handle<Font>& font);
    void SetScale(float scale);
    void SetScaleNonProportional(const Vector3& scale);
    void SetKerning(float kerning);
    void SetLeading(float leading);
    void SetText(const String& text);
    void SetAlignmentHorizontal(const TextAlignmentType& alignment);
    void SetAlignmentVertical(const TextAlignmentType& alignment);
    void SetBackground(bool background);
    void SetBackgroundColor(const Color& color);
    void SetShadowHeight(float height);
    void SetWidth(float width);
    void SetMinWidth(float width);
    void SetMinHeight(float height);
    void SetExtrudeX(float extrude);
    void SetExtrudeY(float extrude);
    void SetOffset(const Vector3& offset);
    void SetConfine(bool confine);
    void SetReferenceScreenSize(const Vector2& size);
    void SetMaxLinesToDisplay(int lines);
    void SetPlaybackSpeed(float speed);
    // "Text Render Layer": the render priority within the scene.
    void SetRenderLayer(int layer);
    void SetDialogFile(const Handle<DialogResource>& dialog);
    void SetDialogTextResource(const String& name);

    // Layout measures, in glyph pixels.
    float GetWordWidth(int pos);
    float GetLineWidth(int pos);
    float GetTextWidth();
    // (lines - 1) x the font's height: minus one height for one line.
    float GetTextHeight();
    float GetLineOffsetX(int pos);
    float GetFirstLineOffsetY();

    // Pages and paging.
    void BuildPages();
    int GetNumPages();
    int GetCurrentPage();
    void SetCurrentPage(int page);
    bool AdvancePage();
    void SetPlaybackController(Ptr<PlaybackController> controller);

    // Refreshes the text from its dialog source, rebuilds the pages and the
    // geometry of the current page.
    void RebuildGeometry();
    // Characters of the current page that the reveal shows now (all of them
    // without a play clock).
    int GetRevealedCount(int pageCharacters);

    // Drawing on the renderer's device, once the frame knows where the anchor
    // lands: (sx, sy) on the screen from 0 to 1 with y from the bottom, and the
    // window's client size.
    void Draw(float sx, float sy, float clientWidth, float clientHeight);
    // The anchor in the agent's space (its node's frame).
    Vector3 GetAnchor(Node* node);
    // The width of the screen frame: the reference width scaled by how much
    // wider the window is than the reference.
    float ScreenFrameWidth(float clientWidth, float clientHeight) const;
    // Keeps the anchor far enough inside the screen for the first line.
    void ConfineToScreen(float& sx, float& sy);
    // Releases the geometry's device buffers; the next draw builds them again.
    void ReleaseDeviceResources() override;

    HandleLock<Font> mhFont;
    // Stream 0 (x, y, z) and stream 1 (u, v) of the glyph quads, four vertices
    // per character. Without a device the buffers hold nothing.
    D3DVertexBuffer mGlyphPositions;
    D3DVertexBuffer mGlyphTexCoords;
    int32_t mNumGlyphVerts = 0;
    // Six 16-bit indices per character; slots no quad writes hold degenerate triangles.
    D3DIndexBuffer mGlyphIndices;
    // The box's 12 vertices and 14 triangles.
    D3DVertexBuffer mBackgroundPositions;
    D3DVertexBuffer mBackgroundTexCoords;
    D3DIndexBuffer mBackgroundIndices;
    HandleLock<DialogResource> mhDialogResource;
    String mDialogTextName;
    bool mbLayoutDirty = false;
    uint32_t mFlags = 0;
    bool mbDraw = true;
    String mText;
    float mScale = 1.0f;
    Vector3 mScaleNonProportional{1.0f, 1.0f, 1.0f};
    float mKerning = 1.0f;
    float mLeading = 1.0f;
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mShadowHeight = 2.0f;
    float mWrapWidth = 0.0f;
    float mMinWidth = 0.0f;
    float mMinHeight = 0.0f;
    float mExtrudeX = 20.0f;
    float mExtrudeY = 20.0f;
    Vector3 mOffset;
    Color mBackgroundColor{0.5f, 0.0f, 0.0f, 1.0f};
    int32_t mMaxLinesToDisplay = 2;
    int32_t mCurrentPage = 0;
    DCArray<int> mPageStarts;
    Vector2 mReferenceScreenSize{800.0f, 600.0f};
    Ptr<PlaybackController> mpPlaybackController;
    float mPlaybackSpeed = 0.0f;

    static MetaClassDescription* RegisterMetaMembers();

private:
    // The loaded font, or null (every glyph then measures 0).
    const Font* LoadedFont() const;
    // Width and height of character c in glyph pixels; its rectangle when wanted.
    // Measures read widths from the table of the layout operation running.
    float GlyphWidthOf(const Font* font, uint8_t c) const;
    float GlyphHeight(const Font* font, uint8_t c) const;
    const TRect<float>* GlyphRect(const Font* font, uint8_t c) const;
    float LineStart(int pos);
    float FontHeight() const;
    // `reuse`: buffers of the right size already on this device are written again.
    void BuildBackground(float minX, float maxX, float minY, float maxY, bool reuse);

    // The set the key callbacks were added to, left again by the destructor.
    Handle<PropertySet> mhBoundProperties;
    // The widths of the 256 codes while a layout operation runs (null otherwise):
    // the font is read once per operation, not once per character measured. An
    // operation that measures words at many places (pages, lines, geometry) also
    // keeps each word's width, so a rebuild measures every word once.
    class WidthTable {
    public:
        enum class Words { Measure, Keep };
        explicit WidthTable(RenderObject_Text& text, Words words = Words::Measure)
            : mText(text), mbOwner(text.mpWidths == nullptr) {
            if (!mbOwner) return;
            const Font* font = text.LoadedFont();
            for (int c = 0; c < 256; ++c) mWidths[c] = text.GlyphWidthOf(font, uint8_t(c));
            // The destructor clears the pointers again, which GCC's dangling-pointer
            // check cannot see.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
            text.mpWidths = mWidths;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
            if (words == Words::Keep) {
                text.mKept.assign(text.mText.size() + 1, Kept{kUnmeasured, kUnmeasured});
                text.mbKeep = true;
                text.mKeptLineBreaks = -1;
            }
        }
        ~WidthTable() {
            if (!mbOwner) return;
            mText.mpWidths = nullptr;
            mText.mbKeep = false;
        }
        WidthTable(const WidthTable&) = delete;
        WidthTable& operator=(const WidthTable&) = delete;

    private:
        RenderObject_Text& mText;
        bool mbOwner;
        float mWidths[256];
    };
    const float* mpWidths = nullptr;
    // The text and the advances a measure reads, copied into locals while a
    // width table is in place, so that a measure's loop keeps them in registers.
    struct Advances {
        explicit Advances(const RenderObject_Text& text)
            : text(text.mText.data()), widths(text.mpWidths), kerning(text.mKerning) {}
        // The pen's advance over c inside a word.
        float Of(char c) const { return kerning * widths[uint8_t(c)]; }
        // ... and along a line, where a tab counts twice.
        float OfInLine(char c) const { return kerning * widths[uint8_t(c)] * (c == '\t' ? 2.0f : 1.0f); }
        // Adds the advances from i on up to the next white character; its place
        // (or length). Not inlined: the sum then runs in a register, where the
        // caller keeps its own in memory across the calls of its loop.
        [[gnu::noinline]] int AddWord(int i, int length, float& sum) const {
            float run = sum;
            for (; i < length; ++i) {
                const char c = text[i];
                if (c == ' ' || c == '\t' || c == '\n' || c == '\r') break;
                run += kerning * widths[uint8_t(c)];
            }
            sum = run;
            return i;
        }
        const char* text;
        const float* widths;
        float kerning;
    };
    // The widths of the word and of the line starting at each place, measured so
    // far in the operation that keeps them (kUnmeasured where not). A width equal
    // to the mark is only measured again. The block stays between operations.
    static constexpr float kUnmeasured = -1.0f;
    struct Kept {
        float word;
        float line;
    };
    std::vector<Kept, StdAllocator<Kept>> mKept;
    bool mbKeep = false;
    // The line breaks the pages counted in this operation, which GetTextHeight
    // counts too; -1 when not known.
    int mKeptLineBreaks = -1;
    // The kept entry of place pos, or null.
    Kept* KeptAt(int pos) { return mbKeep && pos >= 0 && size_t(pos) < mKept.size() ? &mKept[size_t(pos)] : nullptr; }
    float WordWidthAt(int pos) {
        const Kept* kept = KeptAt(pos);
        return kept && kept->word != kUnmeasured ? kept->word : GetWordWidth(pos);
    }
    // The buffers were made on a device and not released since; a draw rebuilds
    // them otherwise. (Not the device's address: a new device may reuse the old one's.)
    bool mbGeometryOnDevice = false;
};

template <> struct MetaTypeName<RenderObject_Text> : MetaNamed<"class RenderObject_Text"> {};
template <> struct MetaLifecycleOf<RenderObject_Text> : MetaLifecycleIs<MetaLifecycle::NotCreatable> {};

// The text module's attach pass: a RenderObject_Text for an agent whose
// properties have the module among their parents and whose node has none yet.
void AttachTextModule(Ptr<Agent> agent, const Handle<PropertySet>& module);
// Writes the module's default file "module_text.prop".
void BuildTextModule();
// Gives the module registry the module's attach pass and file builder.
void RegisterTextModule();
