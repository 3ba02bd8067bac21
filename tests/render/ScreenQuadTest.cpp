// The screen-space quad through the "Billboard" programme, on the headless device.
#include "render/RenderFixture.h"
#include "render/ScreenImages.h"
#include "render/device/BuiltInResources.h"
#include "render/device/ScreenQuad.h"
#include "render/mesh/D3DVertexBuffer.h"
#include "render/texture/D3DTexture.h"

#include <gtest/gtest.h>

namespace {

class ScreenQuadTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        GetMetaClassDescription<D3DTexture>();
    }
    // One frame: the background, then the quad with `texture` at stage 0 after a draw
    // that left `blend` behind.
    static void Show(D3DTexture* texture, int blend, const Vector3& position, const Color& color) {
        ASSERT_TRUE(RenderDevice::BeginScene());
        RenderDevice::Clear();
        RenderDevice::SetBlendMode(blend);
        RenderDevice::SetTexture(0, texture);
        DrawScreenQuad(Vector2(160, 120), position, Vector3(24, 24, 1), color);
        RenderDevice::EndScene();
        PresentFrame();
    }
    static uint32_t At(const std::vector<uint32_t>& argb, int w, int x, int y) { return argb[size_t(y) * w + x]; }
};

TEST_F(ScreenQuadTest, GoldenQuadSitsAtItsPlaceFromTheBottomWithTheTexturesTopRowUp) {
    StartGoldenFrame();
    RenderDevice::SetBackgroundColor(Color(0, 0, 0, 1));
    D3DTexture quadrants;
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, yellow = 0xFFFFFF00;
    MakeImage(quadrants, 2, 2, {red, green, blue, yellow});
    Device()->ClearLog();
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    ASSERT_TRUE(PresentedPicture(
        "screen_quad", [&] { Show(&quadrants, RenderDevice::kBlendNormal, Vector3(10, 20, 0), Color(1, 1, 1, 1)); },
        argb, w, h));
    ASSERT_EQ(w, 160);
    // x 10..34, y 20..44 from the bottom: rows 76..100 from the top.
    EXPECT_TRUE(Near(At(argb, w, 16, 82), red));
    EXPECT_TRUE(Near(At(argb, w, 28, 82), green));
    EXPECT_TRUE(Near(At(argb, w, 16, 94), blue));
    EXPECT_TRUE(Near(At(argb, w, 28, 94), yellow));
    for (auto [x, y] : {std::pair{8, 88}, {36, 88}, {22, 74}, {22, 102}}) EXPECT_TRUE(Near(At(argb, w, x, y), 0)) << x;
    EXPECT_TRUE(PictureMatchesGolden("screen_quad", argb, w, h));

    // One fan of two triangles from the unit quad's streams, through the programme.
    EXPECT_EQ(Device()->Count("DrawPrimitive"), 1);
    EXPECT_EQ(RenderDevice::GetStreamRecord(0), GetUnitQuadPositions().mpD3DBuffer);
    EXPECT_EQ(RenderDevice::GetStreamRecord(1), GetUnitQuadTexCoords().mpD3DBuffer);
    ASSERT_NE(RenderDevice::GetVertexShaderShadow(), nullptr);
    EXPECT_EQ(RenderDevice::GetVertexShaderShadow()->GetName(), String("Billboard"));
    EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_ZENABLE), 0u);
    EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_CULLMODE), uint32_t(D3DCULL_NONE));
    EXPECT_EQ(RenderDevice::GetSamplerShadow(0, D3DTSS_MAGFILTER), uint32_t(D3DTEXF_LINEAR));
    EXPECT_EQ(RenderDevice::GetSamplerShadow(0, D3DTSS_ADDRESSU), uint32_t(D3DTADDRESS_CLAMP));
}

// The texture's alpha decides (the "Default" set-up's choice).
TEST_F(ScreenQuadTest, GoldenHalfAlphaRedOverAnAdditiveSceneIsStillAlphaBlended) {
    StartGoldenFrame();
    RenderDevice::SetBackgroundColor(Color(0, 0, 1, 1));
    D3DTexture redImage;
    MakeImage(redImage, 2, 2, std::vector<uint32_t>(4, 0x80FF0000));
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    ASSERT_TRUE(PresentedPicture(
        "screen_quad_alpha",
        [&] { Show(&redImage, RenderDevice::kBlendAdd, Vector3(40, 40, 0), Color(1, 1, 1, 1)); }, argb, w, h));
    // Half red over blue, not red added to blue.
    EXPECT_TRUE(Near(At(argb, w, 52, 68), 0xFF800080)) << std::hex << At(argb, w, 52, 68);
    EXPECT_TRUE(Near(At(argb, w, 5, 5), 0xFF0000FF));
    EXPECT_TRUE(PictureMatchesGolden("screen_quad_alpha", argb, w, h));
}

} // namespace
