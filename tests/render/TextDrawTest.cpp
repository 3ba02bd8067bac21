// Text drawn on the headless device with a DejaVu font: the shadowed caption on
// its background box against a golden, the shadow drawn first, the reveal, the
// screen frame's width and the confinement, and the buffers made again after
// a release.
#include <gtest/gtest.h>

#include <algorithm>

#include "anim/PlaybackController.h"
#include "language/RenderObject_Text.h"
#include "platform/d3d8/D3D8TestSwitches.h"
#include "render/device/BuiltInResources.h"
#include "render/device/D3DShader.h"
#include "render/device/DeviceCreation.h"
#include "render/device/RenderDevice.h"
#include "resource/PropertySetFixture.h"
#include "support/GoldenImage.h"
#include "support/SeamDevice.h"

namespace {

constexpr uint32_t kWidth = 160, kHeight = 120;
constexpr D3DCOLOR kClear = 0x00203040;
// The box's and the letters' colours as the "Text" programme hands them on
// (rounded to the nearest of 255 steps).
constexpr uint32_t kBox = 0x4080BF;
constexpr uint32_t kInk = 0xFFBF40;

class TextDraw : public PropertySetFixture {
protected:
    void SetUp() override {
        PropertySetFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(mDevice.Open(kWidth, kHeight));
        device = mDevice.Get();
        RenderDevice::SetDevice(device);
        RenderDevice::InvalidateStateCache();
        // The "Text" programme and the "Default" set-up draw the text.
        CreateAllVertexShaders();
        CreateAllPixelShaders();
        CreateBuiltInResources();
        auto* font = new Font;
        EXPECT_TRUE(font->CreateFromGdiFont(String("DejaVu Sans"), 12, 700, 0));
        mFont = Handle<Font>(mCache->Create(String("caption.font"), font, GetMetaClassDescription<Font>()));
    }
    void TearDown() override {
        mText.reset();
        for (auto& held : mHeld) held->SetParent(nullptr);
        mHeld.clear();
        PlaybackController::CollectUnreferenced();
        mFont.Clear();
        PropertySetFixture::TearDown();
        ReleaseBuiltInResources();
        DeleteAllPixelShaders();
        DeleteAllVertexShaders();
        RenderDevice::InvalidateStateCache();
        RenderDevice::SetDevice(nullptr);
        mDevice.Close();
        device = nullptr;
    }

    // A caption centred on the anchor, one screen pixel per glyph pixel.
    RenderObject_Text& Caption(const char* text) {
        mText = std::make_unique<RenderObject_Text>(Ptr<Scene>());
        RenderObject_Text& t = *mText;
        t.SetFont(mFont);
        t.SetText(String(text));
        t.SetMaxLinesToDisplay(0);
        t.SetAlignmentHorizontal(TextAlignmentType{int32_t(RenderObject_Text::kAlignCenter)});
        t.SetReferenceScreenSize(Vector2(float(kWidth), float(kHeight)));
        t.SetExtrudeX(6.0f);
        t.SetExtrudeY(4.0f);
        t.SetBackgroundColor(Color(0.25f, 0.5f, 0.75f, 1.0f));
        t.SetColor(Color(1.0f, 0.75f, 0.25f, 1.0f));
        return t;
    }
    // The frame after drawing the text at the middle of the screen.
    std::vector<uint32_t> Draw(RenderObject_Text& t, float sx = 0.5f, float sy = 0.5f) {
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        t.Draw(sx, sy, float(kWidth), float(kHeight));
        EXPECT_EQ(device->EndScene(), D3D_OK);
        IDirect3DSurface8* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        std::vector<uint32_t> pixels;
        D3DLOCKED_RECT locked;
        if (back && back->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            for (uint32_t y = 0; y < kHeight; ++y) {
                const auto* row =
                    reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch);
                for (uint32_t x = 0; x < kWidth; ++x) pixels.push_back(row[x] & 0x00FFFFFF);
            }
            back->UnlockRect();
        }
        if (back) back->Release();
        return pixels;
    }
    PlaybackController* Clock(float length, float time) {
        auto* c = new PlaybackController;
        mHeld.emplace_back(c);
        c->SetLength(length);
        c->SetTime(time);
        return c;
    }
    static size_t Count(const std::vector<uint32_t>& frame, uint32_t colour) {
        return size_t(std::count(frame.begin(), frame.end(), colour));
    }

    SeamDevice mDevice;
    IDirect3DDevice8* device = nullptr;
    Handle<Font> mFont;
    std::unique_ptr<RenderObject_Text> mText;
    std::vector<Ptr<PlaybackController>> mHeld;
};

TEST_F(TextDraw, AShadowedCaptionOnItsBox) {
    RenderObject_Text& t = Caption("Caption: Ag");
    t.SetBackground(true);
    t.SetShadowHeight(2.0f);
    const std::vector<uint32_t> frame = Draw(t);
    ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight);
    // The box, the text's colour, and the shadow's black are all there.
    EXPECT_GT(Count(frame, kBox), 500u);
    EXPECT_GT(Count(frame, kInk), 20u);
    EXPECT_GT(Count(frame, 0x000000), 20u);
    // The corners stay clear.
    EXPECT_EQ(frame[0], kClear);
    EXPECT_EQ(frame.back(), kClear);
    EXPECT_TRUE(MatchesGolden("render", "text_caption", frame, int(kWidth), int(kHeight),
                              D3D8RendererDescription(device)));
    // Drawn by the "Text" programme, the text's colour last in c9.
    EXPECT_EQ(RenderDevice::GetVertexShaderShadow(), FindVertexShader(String("Text")));
    EXPECT_EQ(RenderDevice::GetConstantShadow(9)[2], 0.25f);

    // The shadow is drawn first: where both fall the text covers it, so the
    // shadow's black shows only right of and below the letters.
    t.SetShadowHeight(0.0f);
    const std::vector<uint32_t> plain = Draw(t);
    for (size_t i = 0; i < frame.size(); ++i) {
        if (plain[i] == kInk) {
            ASSERT_EQ(frame[i], kInk) << i;
        }
    }
}

TEST_F(TextDraw, TheRevealDrawsNothingAtThePagesStartAndAllPastItsEnd) {
    RenderObject_Text& t = Caption("Reveal");
    t.SetShadowHeight(0.0f);
    const std::vector<uint32_t> whole = Draw(t);
    EXPECT_GT(Count(whole, kInk), 10u);

    PlaybackController* clock = Clock(10.0f, 0.0f);
    t.SetPlaybackSpeed(1.0f);
    t.SetPlaybackController(Ptr<PlaybackController>(clock));
    EXPECT_EQ(Count(Draw(t), kClear), size_t(kWidth) * kHeight);
    clock->SetTime(5.0f);
    const std::vector<uint32_t> half = Draw(t);
    EXPECT_GT(Count(half, kInk), 0u);
    EXPECT_LT(Count(half, kInk), Count(whole, kInk));
    clock->SetTime(10.0f);
    EXPECT_EQ(Draw(t), whole);
}

TEST_F(TextDraw, EmptyTextDrawsOnlyABoxWithAMinimumSize) {
    RenderObject_Text& t = Caption("");
    t.SetBackground(true);
    EXPECT_EQ(Count(Draw(t), kClear), size_t(kWidth) * kHeight);
    t.SetMinWidth(1.0f);
    const std::vector<uint32_t> frame = Draw(t);
    // 100 glyph pixels wide, and the bevels of 6 at each end, 4 high above
    // and below the anchor.
    size_t widest = 0, rows = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        size_t row = 0;
        for (uint32_t x = 0; x < kWidth; ++x) row += frame[size_t(y) * kWidth + x] == kBox;
        widest = std::max(widest, row);
        rows += row > 0;
    }
    EXPECT_GE(widest, 100u);
    EXPECT_LE(widest, 112u);
    EXPECT_EQ(rows, 8u);
}

TEST_F(TextDraw, BuffersAreMadeOnlyOnChangeAndAgainOnceReleased) {
    RenderObject_Text& t = Caption("Kept");
    t.SetBackground(true);
    const std::vector<uint32_t> first = Draw(t);
    IDirect3DVertexBuffer8* glyphs = t.mGlyphPositions.mpD3DBuffer;
    IDirect3DIndexBuffer8* box = t.mBackgroundIndices.mpD3DBuffer;
    ASSERT_NE(glyphs, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Draw(t), first);
    EXPECT_EQ(t.mGlyphPositions.mpD3DBuffer, glyphs);
    EXPECT_EQ(t.mBackgroundIndices.mpD3DBuffer, box);

    t.ReleaseDeviceResources();
    EXPECT_EQ(t.mGlyphPositions.mpD3DBuffer, nullptr);
    EXPECT_EQ(t.mBackgroundIndices.mpD3DBuffer, nullptr);
    EXPECT_EQ(Draw(t), first);
    EXPECT_NE(t.mGlyphPositions.mpD3DBuffer, nullptr);
    EXPECT_NE(t.mBackgroundIndices.mpD3DBuffer, nullptr);
}

// A window re-created with its device: the renderer's release of its device
// resources takes the text objects' buffers with its own, so the text draws
// again from fresh buffers, even should the new device land where the old one was.
TEST_F(TextDraw, TheRenderersReleaseTakesTheTextsBuffersAndTheNextDrawMakesThemAgain) {
    RenderObject_Text& t = Caption("Again");
    t.SetBackground(true);
    const std::vector<uint32_t> first = Draw(t);
    ::ReleaseDeviceResources();
    for (const D3DVertexBuffer* b :
         {&t.mGlyphPositions, &t.mGlyphTexCoords, &t.mBackgroundPositions, &t.mBackgroundTexCoords})
        EXPECT_EQ(b->mpD3DBuffer, nullptr);
    EXPECT_EQ(t.mGlyphIndices.mpD3DBuffer, nullptr);
    EXPECT_EQ(t.mBackgroundIndices.mpD3DBuffer, nullptr);

    // As the next device creation makes the built-in resources again.
    CreateBuiltInResources();
    EXPECT_EQ(Draw(t), first);
    EXPECT_NE(t.mGlyphPositions.mpD3DBuffer, nullptr);
    EXPECT_NE(t.mBackgroundIndices.mpD3DBuffer, nullptr);
}

TEST_F(TextDraw, TheFrameFollowsTheWindowsAspectAndConfinesTheAnchor) {
    RenderObject_Text& t = Caption("ab");
    t.SetReferenceScreenSize(Vector2(800.0f, 600.0f));
    EXPECT_FLOAT_EQ(t.ScreenFrameWidth(1024.0f, 768.0f), 800.0f);
    EXPECT_FLOAT_EQ(t.ScreenFrameWidth(1200.0f, 600.0f), 1200.0f);

    t.SetAlignmentHorizontal(TextAlignmentType{1});
    float sx = -0.3f, sy = 0.5f;
    t.ConfineToScreen(sx, sy);
    EXPECT_FLOAT_EQ(sx, 0.025f);
    EXPECT_FLOAT_EQ(sy, 0.5f);
    const float wr = t.GetLineWidth(0) * 0.001f;
    sx = 2.0f;
    sy = -1.0f;
    t.ConfineToScreen(sx, sy);
    EXPECT_FLOAT_EQ(sx, 0.975f - wr);
    EXPECT_FLOAT_EQ(sy, t.GetTextHeight() * 0.0005f + 0.025f);
}

}  // namespace
