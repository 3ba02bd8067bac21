// Text objects: keys bound through the agent's properties, the layout measures,
// pages and paging by a play clock, the geometry of the current page (in
// buffers of a headless device) and the reveal, on a font whose every glyph is
// 10 x 20 glyph pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/PlaybackController.h"
#include "core/BoundingBox.h"
#include "core/Console.h"
#include "core/Flags.h"
#include "core/Seams.h"
#include "language/RenderObject_Text.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySetFixture.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "support/BoxFont.h"
#include "support/SeamDevice.h"

namespace {

using PC = PlaybackController;

class TextTest : public PropertySetFixture {
protected:
    void SetUp() override {
        PropertySetFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(mDevice.Open());
        mOldWatcher = SetConsoleReportWatcher(&Record);
        Reports().clear();
        mFont = Handle<Font>(mCache->Create(String("box.font"), MakeBoxFont(), GetMetaClassDescription<Font>()));
        RenderEmptyChars = false;
    }
    void TearDown() override {
        mText.reset();
        for (auto& held : mHeld)
            if (held) held->SetParent(nullptr);
        mHeld.clear();
        PC::CollectUnreferenced();
        RenderEmptyChars = false;
        mFont.Clear();
        SetConsoleReportWatcher(mOldWatcher);
        PropertySetFixture::TearDown();
        mDevice.Close();
    }
    static void Record(int, const char*, const String& text) { Reports().emplace_back(text.c_str(), text.size()); }
    static std::vector<std::string>& Reports() {
        static std::vector<std::string> reports;
        return reports;
    }

    // A text object outside any agent, left-aligned with the box font.
    RenderObject_Text& Text(const char* text, uint32_t align = RenderObject_Text::kAlignLeft) {
        mText = std::make_unique<RenderObject_Text>(Ptr<Scene>());
        mText->SetFont(mFont);
        mText->SetAlignmentHorizontal(TextAlignmentType{int32_t(align)});
        mText->SetMaxLinesToDisplay(0);
        mText->SetText(String(text));
        return *mText;
    }
    PC* Clock(float length, float time) {
        PC* c = new PC;
        mHeld.emplace_back(c);
        c->SetLength(length);
        c->SetTime(time);
        return c;
    }

    Handle<Font> mFont;
    std::unique_ptr<RenderObject_Text> mText;
    std::vector<Ptr<PC>> mHeld;
    ConsoleReportWatcher mOldWatcher = nullptr;
    SeamDevice mDevice;
};

// What a geometry buffer holds, element by element.
template <class T>
std::vector<T> Elements(D3DVertexBuffer& buffer) {
    std::vector<T> out(size_t(buffer.mNumVerts));
    EXPECT_EQ(buffer.mVertSize, int(sizeof(T)));
    if (out.empty() || !buffer.Lock(true)) return {};
    std::memcpy(out.data(), buffer.mpData, out.size() * sizeof(T));
    buffer.Unlock();
    return out;
}
std::vector<Vector3> Positions(D3DVertexBuffer& buffer) { return Elements<Vector3>(buffer); }
std::vector<Vector2> TexCoords(D3DVertexBuffer& buffer) { return Elements<Vector2>(buffer); }
std::vector<uint16_t> Indices(D3DIndexBuffer& buffer) {
    std::vector<uint16_t> out;
    EXPECT_EQ(buffer.mFormat, int(D3DFMT_INDEX16));
    if (buffer.mNumIndicies == 0 || !buffer.Lock(true)) return out;
    for (int i = 0; i < buffer.mNumIndicies; ++i) out.push_back(uint16_t(buffer.GetIndex(i)));
    buffer.Unlock();
    return out;
}

std::vector<int> Starts(RenderObject_Text& t) {
    return std::vector<int>(t.mPageStarts.begin(), t.mPageStarts.end());
}

TEST_F(TextTest, PagesSplitAfterTheirLastLine) {
    RenderObject_Text& t = Text("aaaaa\nbbbbb\nccccc\nddddd");
    EXPECT_EQ(t.GetNumPages(), 1);
    EXPECT_EQ(Starts(t), (std::vector<int>{0, 23}));
    t.SetMaxLinesToDisplay(2);
    EXPECT_EQ(t.GetNumPages(), 2);
    EXPECT_EQ(Starts(t), (std::vector<int>{0, 12, 23}));

    // Wrapped at 20 glyph pixels, one line a page: the blanks after a wrap
    // point belong to it.
    RenderObject_Text& w = Text("aa   bb cc");
    w.SetWidth(0.2f);
    w.SetMaxLinesToDisplay(1);
    EXPECT_EQ(w.GetNumPages(), 3);
    EXPECT_EQ(Starts(w), (std::vector<int>{0, 5, 8, 10}));
    // A tab counts twice: "\tb" is 30 wide, and with " c" it passes 36.
    RenderObject_Text& tab = Text("\tb c");
    tab.SetWidth(0.36f);
    tab.SetMaxLinesToDisplay(1);
    EXPECT_EQ(tab.GetNumPages(), 2);
    EXPECT_EQ(Starts(tab), (std::vector<int>{0, 3, 4}));
}

TEST_F(TextTest, MeasuresInGlyphPixels) {
    struct Case {
        const char* text;
        float width;  // the first line
        float height; // (lines - 1) x 20
    } cases[] = {
        {"ab", 20, -20}, {"ab\ncdef", 20, 0}, {"a\nb\nc", 10, 20}, {"a\tb", 40, -20}, {"", 0, -20},
    };
    for (const Case& c : cases) {
        RenderObject_Text& t = Text(c.text);
        EXPECT_EQ(t.GetTextWidth(), c.width) << c.text;
        EXPECT_EQ(t.GetTextHeight(), c.height) << c.text;
    }
    RenderObject_Text& t = Text("  ab cd\tef");
    EXPECT_EQ(t.GetWordWidth(0), 40.0f);  // leading blanks count
    EXPECT_EQ(t.GetWordWidth(5), 20.0f);  // a tab ends the word
    EXPECT_EQ(t.GetWordWidth(99), 0.0f);
    t.SetKerning(1.5f);
    EXPECT_EQ(t.GetWordWidth(2), 30.0f);

    // Lines counted stop at the page: three lines of two a page measure as two.
    RenderObject_Text& p = Text("a\nb\nc");
    p.SetMaxLinesToDisplay(2);
    EXPECT_EQ(p.GetTextHeight(), 0.0f);

    // Wrapping: off at 0 (and up to 10 glyph pixels), on at 0.2 with 20.
    RenderObject_Text& w = Text("ab cd");
    w.SetWidth(0.0f);
    EXPECT_FALSE(w.mFlags & RenderObject_Text::kWordWrap);
    EXPECT_EQ(w.GetTextWidth(), 50.0f);
    w.SetWidth(0.1f);
    EXPECT_FALSE(w.mFlags & RenderObject_Text::kWordWrap);
    w.SetWidth(0.2f);
    EXPECT_TRUE(w.mFlags & RenderObject_Text::kWordWrap);
    EXPECT_FLOAT_EQ(w.mWrapWidth, 20.0f);
    EXPECT_EQ(w.GetTextWidth(), 20.0f);
    EXPECT_EQ(w.GetTextHeight(), 0.0f);

    // The first line's bottom by vertical alignment.
    RenderObject_Text& v = Text("a\nb\nc");
    EXPECT_EQ(v.GetFirstLineOffsetY(), 10.0f);
    v.SetAlignmentVertical(TextAlignmentType{8});
    EXPECT_EQ(v.GetFirstLineOffsetY(), -20.0f);
    v.SetAlignmentVertical(TextAlignmentType{32});
    EXPECT_EQ(v.GetFirstLineOffsetY(), 40.0f);
    // Alignment values are kept as given: neither left nor centred is right.
    RenderObject_Text& h = Text("abcd", 0);
    EXPECT_EQ(h.GetLineOffsetX(0), -40.0f);
    h.SetAlignmentHorizontal(TextAlignmentType{2});
    EXPECT_EQ(h.GetLineOffsetX(0), -20.0f);
}

TEST_F(TextTest, WithoutAFontEveryGlyphMeasuresNothing) {
    RenderObject_Text& t = Text("ab\ncd");
    t.SetFont(Handle<Font>());
    EXPECT_EQ(t.GetTextWidth(), 0.0f);
    EXPECT_EQ(t.GetTextHeight(), 0.0f);
    t.RebuildGeometry();
    EXPECT_EQ(t.mNumGlyphVerts, 20);
}

TEST_F(TextTest, APlayClockPagesTheTextAndMovesItsTop) {
    std::string text(100, 'x');
    text[39] = '\n';
    text[79] = '\n';
    RenderObject_Text& t = Text(text.c_str());
    t.SetMaxLinesToDisplay(1);
    ASSERT_EQ(Starts(t).size(), 0u);
    t.SetCurrentPage(1);  // nothing accepted before the pages exist
    EXPECT_EQ(t.mCurrentPage, 0);
    EXPECT_EQ(t.GetNumPages(), 3);
    EXPECT_EQ(Starts(t), (std::vector<int>{0, 40, 80, 100}));
    t.SetCurrentPage(2);
    EXPECT_EQ(t.GetCurrentPage(), 2);
    t.SetCurrentPage(3);
    EXPECT_EQ(t.mCurrentPage, 2);
    EXPECT_FALSE(t.AdvancePage());  // no clock

    PC* top = Clock(20.0f, 2.0f);
    PC* clock = Clock(10.0f, 1.0f);
    clock->SetParent(top);
    t.SetPlaybackController(Ptr<PC>(clock));
    struct Fraction {
        float time;
        int page;
    } fractions[] = {{0.0f, 0}, {3.99f, 0}, {4.0f, 1}, {7.9f, 1}, {8.0f, 2}, {10.0f, 2}};
    for (const Fraction& f : fractions) {
        clock->SetTime(f.time);
        EXPECT_EQ(t.GetCurrentPage(), f.page) << f.time;
    }
    // Advancing from page 0 at 1 s moves the top by 3 s, to the fraction 0.4.
    clock->SetTime(1.0f);
    t.SetCurrentPage(t.GetCurrentPage());
    top->SetTime(2.0f);
    EXPECT_TRUE(t.AdvancePage());
    EXPECT_FLOAT_EQ(top->GetTime(), 5.0f);
    // Past the top's length it stops at the length.
    top->SetTime(19.0f);
    EXPECT_TRUE(t.AdvancePage());
    EXPECT_FLOAT_EQ(top->GetTime(), 20.0f);

    // An empty text shows page 0; advancing moves the top to its end.
    RenderObject_Text& e = Text("");
    PC* lone = Clock(10.0f, 3.0f);
    e.SetPlaybackController(Ptr<PC>(lone));
    EXPECT_EQ(e.GetCurrentPage(), 0);
    EXPECT_TRUE(e.AdvancePage());
    EXPECT_FLOAT_EQ(lone->GetTime(), 10.0f);
}

TEST_F(TextTest, SettersMarkTheLayoutDirtyOnlyWhenItChanges) {
    RenderObject_Text& t = Text("a");
    t.mbLayoutDirty = false;
    t.SetExtrudeX(20.0f);
    EXPECT_FALSE(t.mbLayoutDirty);
    t.SetExtrudeY(-3.0f);
    EXPECT_EQ(t.mExtrudeY, 0.0f);
    EXPECT_TRUE(t.mbLayoutDirty);
    t.mbLayoutDirty = false;
    t.SetExtrudeY(-1.0f);
    EXPECT_FALSE(t.mbLayoutDirty);
    t.SetScale(2.0f);
    t.SetOffset(Vector3(1, 2, 3));
    t.SetShadowHeight(0.05f);
    EXPECT_FALSE(t.mbLayoutDirty);
    EXPECT_FALSE(t.mFlags & RenderObject_Text::kShadow);
    t.SetShadowHeight(0.1f);
    EXPECT_TRUE(t.mFlags & RenderObject_Text::kShadow);
    t.SetText(String("b"));
    EXPECT_TRUE(t.mbLayoutDirty);
}

// Quad j's corners: (x, y1), (x, y), (x1, y), (x1, y1).
void ExpectQuad(RenderObject_Text& t, int j, float x, float y, float x1, float y1) {
    const std::vector<Vector3> positions = Positions(t.mGlyphPositions);
    ASSERT_LE(size_t(4 * j + 4), positions.size());
    const Vector3* p = &positions[size_t(4 * j)];
    EXPECT_EQ(p[0], Vector3(x, y1, 1.0f)) << j;
    EXPECT_EQ(p[1], Vector3(x, y, 1.0f)) << j;
    EXPECT_EQ(p[2], Vector3(x1, y, 1.0f)) << j;
    EXPECT_EQ(p[3], Vector3(x1, y1, 1.0f)) << j;
}

TEST_F(TextTest, QuadsFollowThePenKerningAndLeading) {
    RenderObject_Text& t = Text("ab");
    t.RebuildGeometry();
    ASSERT_EQ(t.mNumGlyphVerts, 8);
    // One line, middle-aligned: its bottom at -10.
    ExpectQuad(t, 0, 0, -10, 10, 10);
    ExpectQuad(t, 1, 10, -10, 20, 10);
    // 'b' (98): its rectangle's left and top, then left and bottom.
    ASSERT_EQ(TexCoords(t.mGlyphTexCoords).size(), 8u);
    EXPECT_EQ(TexCoords(t.mGlyphTexCoords)[4], Vector2(0.25f, 0.0f));
    EXPECT_EQ(TexCoords(t.mGlyphTexCoords)[5], Vector2(0.25f, 1.0f));
    t.SetKerning(2.0f);
    t.RebuildGeometry();
    ExpectQuad(t, 1, 20, -10, 30, 10);
    EXPECT_EQ(Indices(t.mGlyphIndices),
              (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));

    RenderObject_Text& two = Text("a\nb");
    two.SetLeading(1.5f);
    two.RebuildGeometry();
    // Two lines: the first bottom at 0, the second 1.5 heights lower.
    ExpectQuad(two, 0, 0, 0, 10, 20);
    ExpectQuad(two, 2, 0, -30, 10, -10);

    // Centred lines start at minus half their width.
    RenderObject_Text& c = Text("ab\nabcd", RenderObject_Text::kAlignCenter);
    c.RebuildGeometry();
    ExpectQuad(c, 0, -10, 0, 0, 20);
    ExpectQuad(c, 3, -20, -20, -10, 0);
}

// The pen walked over page 0 with the measures taken one at a time (each a
// fresh pass over the text): the quads a rebuild must give, whatever it keeps
// between its own measures. Every character owns a quad (RenderEmptyChars).
std::vector<Vector3> WalkedCorners(RenderObject_Text& t) {
    const uint32_t flags = t.mFlags;
    const auto lineStart = [&](int pos) {
        if (flags & RenderObject_Text::kAlignLeft) return 0.0f;
        return -t.GetLineWidth(pos) * ((flags & RenderObject_Text::kAlignCenter) ? 0.5f : 1.0f);
    };
    const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const std::string text = t.mText.c_str();
    const int count = t.mPageStarts[1];
    std::vector<Vector3> corners(size_t(4 * count));
    float x = lineStart(0), y = t.GetFirstLineOffsetY();
    for (int i = 0; i < count; ++i) {
        const char c = text[size_t(i)];
        float gw = 10.0f;
        int k = i;
        bool decided = false;
        if ((flags & RenderObject_Text::kWordWrap) && white(c)) {
            float wx = x, wl = t.mWrapWidth;
            if (flags & RenderObject_Text::kAlignCenter)
                wx = 2.0f * x;
            else if (!(flags & RenderObject_Text::kAlignLeft))
                wl = 0.0f;
            if (t.GetWordWidth(i + 1) + wx > wl) {
                while (k < count - 1 && text[size_t(k + 1)] == ' ') ++k;
                x = lineStart(k + 1);
                y -= 20.0f;
                if (k > 0) {
                    gw = 0.0f;
                    decided = true;
                }
            }
        }
        if (!decided && (c == '\n' || c == '\r')) {
            x = lineStart(i + 1);
            y -= 20.0f;
            gw = 0.0f;
        }
        if (!decided && c == '\t') {
            x += 2.0f * gw;
            gw = 0.0f;
        }
        for (int j = i; j <= k; ++j) {
            corners[size_t(4 * j)] = Vector3(x, y + 20.0f, 1.0f);
            corners[size_t(4 * j + 1)] = Vector3(x, y, 1.0f);
            corners[size_t(4 * j + 2)] = Vector3(x + gw, y, 1.0f);
            corners[size_t(4 * j + 3)] = Vector3(x + gw, y + 20.0f, 1.0f);
        }
        i = k;
        x += gw * t.mKerning;
    }
    return corners;
}

TEST_F(TextTest, ARebuildMeasuresAsTheMeasuresTakenOneAtATime) {
    RenderEmptyChars = true;
    uint32_t seed = 7;
    const auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 16; };
    const char alphabet[] = "aaabbbc  \n\t";
    const uint32_t aligns[] = {RenderObject_Text::kAlignLeft, RenderObject_Text::kAlignCenter,
                               RenderObject_Text::kAlignRight};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (uint32_t n = 4 + next() % 60; text.size() < n;) text += alphabet[next() % (sizeof alphabet - 1)];
        RenderObject_Text& t = Text(text.c_str(), aligns[round % 3]);
        // An odd kerning: sums taken in another order would round otherwise.
        t.SetKerning(1.3f);
        t.SetWidth(float(next() % 5) * 0.15f);
        t.SetMaxLinesToDisplay(int(next() % 4));
        if (round % 2) t.SetAlignmentVertical(TextAlignmentType{int32_t(RenderObject_Text::kAlignBottom)});
        t.RebuildGeometry();
        SCOPED_TRACE(testing::Message() << "text \"" << text << "\" width " << t.mWrapWidth << " lines "
                                        << t.mMaxLinesToDisplay << " flags " << t.mFlags);
        EXPECT_EQ(Positions(t.mGlyphPositions), WalkedCorners(t));
    }
}

TEST_F(TextTest, EmptyCharactersOwnQuadsOnlyWhenAskedTo) {
    RenderObject_Text& t = Text("a\nb");
    t.RebuildGeometry();
    ASSERT_EQ(t.mNumGlyphVerts, 12);
    ASSERT_EQ(Positions(t.mGlyphPositions).size(), 12u);
    for (int v = 4; v < 8; ++v) EXPECT_EQ(Positions(t.mGlyphPositions)[size_t(v)], Vector3()) << v;
    // Two quads, then a degenerate slot where the line feed's would be.
    EXPECT_EQ(Indices(t.mGlyphIndices),
              (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 8, 9, 10, 10, 11, 8, 0, 0, 0, 0, 0, 0}));

    RenderEmptyChars = true;
    t.RebuildGeometry();
    ASSERT_EQ(Positions(t.mGlyphPositions).size(), 12u);
    for (int v = 0; v < 12; ++v) EXPECT_EQ(Positions(t.mGlyphPositions)[size_t(v)].z, 1.0f) << v;
    // The line feed: zero wide at the start of the next line.
    ExpectQuad(t, 1, 0, -20, 0, 0);
    EXPECT_EQ(Indices(t.mGlyphIndices)[6], 4);

    // A blank at a wrap point and the blanks after it: zero-width quads at the
    // start of the new line.
    RenderObject_Text& w = Text("ab  cd");
    w.SetWidth(0.3f);
    w.RebuildGeometry();
    ExpectQuad(w, 2, 0, -20, 0, 0);
    ExpectQuad(w, 3, 0, -20, 0, 0);
    ExpectQuad(w, 4, 0, -20, 10, 0);
    RenderEmptyChars = false;
    w.RebuildGeometry();
    ASSERT_EQ(Positions(w.mGlyphPositions).size(), 24u);
    for (int v = 8; v < 12; ++v) EXPECT_EQ(Positions(w.mGlyphPositions)[size_t(v)], Vector3()) << v;
}

TEST_F(TextTest, TheBackgroundBoxKeepsItsMinimumsAndBevels) {
    RenderObject_Text& t = Text("", RenderObject_Text::kAlignCenter);
    t.SetBackground(true);
    t.SetMinWidth(1.0f);
    t.SetExtrudeX(5.0f);
    t.SetExtrudeY(3.0f);
    t.RebuildGeometry();
    EXPECT_EQ(t.mNumGlyphVerts, 0);
    const std::vector<Vector3> box = Positions(t.mBackgroundPositions);
    const std::vector<uint16_t> triangles = Indices(t.mBackgroundIndices);
    ASSERT_EQ(box.size(), 12u);
    ASSERT_EQ(triangles.size(), 42u);
    EXPECT_EQ(box[3], Vector3(-50, 0, 1));
    EXPECT_EQ(box[7], Vector3(50, 0, 1));
    EXPECT_EQ(box[0], Vector3(-55, 0, 1));
    EXPECT_EQ(box[9], Vector3(50, -3, 1));
    EXPECT_EQ(triangles[3], 3);
    EXPECT_EQ(triangles[41], 9);
    EXPECT_EQ(TexCoords(t.mBackgroundTexCoords), std::vector<Vector2>(12, Vector2()));

    // Around one line of two letters, left-aligned, with a minimum height.
    RenderObject_Text& b = Text("ab");
    b.SetBackground(true);
    b.SetMinHeight(0.4f);
    b.RebuildGeometry();
    ASSERT_EQ(Positions(b.mBackgroundPositions).size(), 12u);
    EXPECT_EQ(Positions(b.mBackgroundPositions)[4], Vector3(0, -20, 1));
    EXPECT_EQ(Positions(b.mBackgroundPositions)[6], Vector3(20, 40, 1));
}

TEST_F(TextTest, TheRevealCountsCharactersOfThePage) {
    // Two pages of 64 characters, on a clock of 16 s.
    std::string text(128, 'x');
    text[63] = '\n';
    RenderObject_Text& t = Text(text.c_str());
    t.SetMaxLinesToDisplay(1);
    t.SetPlaybackSpeed(1.0f);
    PC* clock = Clock(16.0f, 0.0f);
    t.SetPlaybackController(Ptr<PC>(clock));
    struct Case {
        float time;
        int page, shown;
    } cases[] = {{0.0f, 0, 0}, {4.0f, 0, 32}, {8.0f, 1, 0}, {12.0f, 1, 32}, {16.0f, 1, 64}, {20.0f, 1, 64}};
    for (const Case& c : cases) {
        clock->SetTime(c.time);
        if (t.GetCurrentPage() != t.mCurrentPage) t.RebuildGeometry();
        const int count = t.mPageStarts[t.mCurrentPage + 1] - t.mPageStarts[t.mCurrentPage];
        EXPECT_EQ(t.mCurrentPage, c.page) << c.time;
        EXPECT_EQ(t.GetRevealedCount(count), c.shown) << c.time;
    }
    // The default speed shows the page after its first fifth.
    t.SetPlaybackSpeed(5.0f);
    clock->SetTime(9.0f);
    EXPECT_EQ(t.GetRevealedCount(64), 40);
    clock->SetTime(10.0f);
    EXPECT_EQ(t.GetRevealedCount(64), 64);
    // A clock of no length, or a page of no extent, shows the whole page.
    clock->SetLength(0.0f);
    EXPECT_EQ(t.GetRevealedCount(64), 64);
    clock->SetLength(16.0f);
    t.mPageStarts[2] = t.mPageStarts[1];
    EXPECT_EQ(t.GetRevealedCount(64), 64);
}

TEST_F(TextTest, APageIsDrawnUpToItsLimitOfCharacters) {
    std::string text(RenderObject_Text::kMaxPageCharacters + 10, 'a');
    RenderObject_Text& t = Text(text.c_str());
    t.RebuildGeometry();
    EXPECT_EQ(t.mNumGlyphVerts, 4 * RenderObject_Text::kMaxPageCharacters);
    ASSERT_EQ(Indices(t.mGlyphIndices).size(), size_t(6 * RenderObject_Text::kMaxPageCharacters));
    EXPECT_EQ(Indices(t.mGlyphIndices).back(), 65532);
    bool reported = false;
    for (const std::string& r : Reports()) reported |= r.find("16384") != std::string::npos;
    EXPECT_TRUE(reported);
}

// A selection box from (0, 0, 0) to (2, 4, 2) on every node.
bool BoxOfTwoByFour(Node*, BoundingBox& box) {
    box = BoundingBox(Vector3(0, 0, 0), Vector3(2, 4, 2));
    return true;
}

TEST_F(TextTest, TheAnchorSitsOnTheSelectionBoxAsAligned) {
    ScopedSeamFill boxes(Seams::SelectableBoundingBox, &BoxOfTwoByFour);
    Ptr<Node> node = Node::Create();
    struct Case {
        uint32_t horizontal, vertical;
        bool confine;
        Vector3 anchor;
    } cases[] = {
        {2, 0, false, {1, 0, 0}},  // no vertical bit, no confinement: the offset alone
        {2, 8, false, {1, 4, 0}},  {2, 16, false, {1, 2, 0}}, {2, 32, false, {1, 0, 0}},
        {1, 0, true, {1, 0, 1}},   {2, 0, true, {2, 0, 1}},   {0, 8, true, {3, 4, 1}},
    };
    for (const Case& c : cases) {
        RenderObject_Text& t = Text("a", c.horizontal);
        t.SetAlignmentVertical(TextAlignmentType{int32_t(c.vertical)});
        t.SetConfine(c.confine);
        t.SetOffset(Vector3(1, 0, 0));
        EXPECT_EQ(t.GetAnchor(node.Get()), c.anchor) << c.horizontal << " " << c.vertical << " " << c.confine;
    }
    // Pass 0, and pass 1 without a game window, draw nothing and touch nothing.
    RenderObject_Text& t = Text("a");
    t.Render(0);
    t.Render(1);
    EXPECT_TRUE(t.mbLayoutDirty);
}

// The text module through an agent: its keys reach the object, defaults first.
TEST_F(TextTest, TheModuleBindsItsKeysToTheAgentsObject) {
    Handle<PropertySet> module = MakeSet("module_text.prop");
    Handle<PropertySet> runtime = MakeSet("caption Runtime Properties");
    Of(module).SetKeyValue(String("Text String"), String("Hello"), true);
    Of(module).SetKeyValue(String("Text Width"), 0.5f, true);
    Of(module).SetKeyValue(String("Text Alignment Horizontal"), TextAlignmentType{1}, true);
    ASSERT_TRUE(Of(runtime).AddParent(module));
    LoadModuleHandles();

    Scene scene;
    auto* info = new Scene::AgentInfo;
    info->mAgentName = "caption";
    scene.mAgentList.AddTail(info);
    info->mpAgent = Agent::Create(String("caption"), Ptr<Scene>(&scene));
    Ptr<Agent> agent = info->mpAgent;
    agent->SetProperties(runtime);
    auto* text = agent->GetNode()->GetObjData<RenderObject_Text>(String(), false);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetAgent().Get(), agent.Get());
    EXPECT_EQ(std::string(text->mText.c_str()), "Hello");
    EXPECT_FLOAT_EQ(text->mWrapWidth, 50.0f);
    EXPECT_EQ(text->mFlags, RenderObject_Text::kAlignLeft | RenderObject_Text::kWordWrap);
    // Keys the sets do not hold leave the construction values.
    EXPECT_EQ(text->mExtrudeX, 20.0f);
    EXPECT_EQ(text->mMaxLinesToDisplay, 2);

    Of(runtime).SetKeyValue(String("Text String"), String("Bye"), true);
    PropertySet::UpdateAll();
    EXPECT_EQ(std::string(text->mText.c_str()), "Bye");
    // A second pass makes no second object.
    AttachAgentModules(agent);
    EXPECT_EQ(agent->GetNode()->GetObjDataCount(), 1);

    agent->GetNode()->Detach(false);
    Agent::Destroy(agent);
    info->mpAgent.Clear();
    scene.mAgentList.DeleteAll();
    // The object left the set: a change calls nothing.
    Of(runtime).SetKeyValue(String("Text String"), String("Gone"), true);
    PropertySet::UpdateAll();
    ReleaseModuleHandles();
}

TEST(TextObjectClass, ItsFlagsAreDescribedAsAFlagsWord) {
    MetaMemberDescription* flags = GetMetaClassDescription<RenderObject_Text>()->FindMember(String("mFlags"));
    ASSERT_NE(flags, nullptr);
    EXPECT_STREQ(flags->mpDeclaredType->name(), "class Flags");
    EXPECT_EQ(flags->GetTypeDescription(), GetMetaClassDescription<Flags>());
}

}  // namespace
