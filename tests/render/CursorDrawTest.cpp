// The software cursor drawn by the frame's overlay through the screen quad: goldens on
// the headless device.
#include "app/Cursor.h"
#include "render/RenderFixture.h"
#include "render/ScreenImages.h"
#include "render/device/RenderFrame.h"
#include "render/texture/D3DTexture.h"
#include "scene/RenderObjectInterface.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

namespace {

// A scene object that leaves additive blending behind, as an additive mesh does.
class AdditiveDraw final : public RenderObjectInterface {
public:
    explicit AdditiveDraw(Scene& scene) : RenderObjectInterface(Ptr<Scene>(&scene)) {}
    void Render(int) override { RenderDevice::SetBlendMode(RenderDevice::kBlendAdd); }
};

class CursorDrawTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        GetMetaClassDescription<D3DTexture>();
        GetCursorState() = CursorState();
    }
    void TearDown() override {
        ReleaseCursorResources();
        GetCursorState() = CursorState();
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
        RenderFixture::TearDown();
    }
    // A frame rendered with the mouse at (x, y) of the client area, as a picture.
    std::vector<uint32_t> Frame(GameDataHome& home, int x, int y, const char* name) {
        GameWindow::SetCursorPosition(PlatformPoint{x, y});
        Device()->ClearLog();
        RequestScreenshot(String((std::string(name) + ".bmp").c_str()));
        RenderFrame();
        std::vector<uint32_t> argb;
        int w = 0, h = 0;
        EXPECT_TRUE(ReadPicture(home.Path() / (std::string(name) + ".bmp"), argb, w, h));
        EXPECT_EQ(w, 160);
        EXPECT_EQ(h, 120);
        argb.resize(160 * 120);
        return argb;
    }
    static uint32_t At(const std::vector<uint32_t>& argb, int x, int y) { return argb[size_t(y) * 160 + x]; }
};

TEST_F(CursorDrawTest, GoldenTheImageSitsOneRightOfAndOneAboveTheMouseAndStaysInTheWindow) {
    StartGoldenFrame();
    RenderDevice::SetBackgroundColor(Color(0, 0, 0, 1));
    GameDataHome home;
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, yellow = 0xFFFFFF00;
    WriteImageFile(home.folder.EnginePath() + "data\\arrow.d3dtx", 2, 2, {red, green, blue, yellow});
    SetCursorTexture(Handle<D3DTexture>(String("arrow.d3dtx")));
    SetCursorShown(true);

    // Size 24, offsets 1, 1: the image's top-left pixel is at (51, 59) for the mouse at
    // (50, 60), its bottom-right one at (74, 82).
    const std::vector<uint32_t> shot = Frame(home, 50, 60, "cursor_default");
    EXPECT_EQ(Device()->Count("DrawPrimitive"), 1);
    EXPECT_TRUE(Near(At(shot, 51, 59), red));
    EXPECT_TRUE(Near(At(shot, 74, 59), green));
    EXPECT_TRUE(Near(At(shot, 51, 82), blue));
    EXPECT_TRUE(Near(At(shot, 74, 82), yellow));
    for (auto [x, y] : {std::pair{50, 59}, {51, 58}, {75, 82}, {74, 83}}) EXPECT_TRUE(Near(At(shot, x, y), 0)) << x;
    EXPECT_TRUE(PictureMatchesGolden("cursor_default", shot, 160, 120));

    // Outside the client area, the window told the mouse has left: at its nearest
    // corner, here the bottom-left (0, 120), so only the image's top row shows, on the
    // last row.
    mWindow.SetMouseOutside(true);
    const std::vector<uint32_t> edge = Frame(home, -30, 500, "cursor_edge");
    EXPECT_TRUE(Near(At(edge, 1, 119), red));
    EXPECT_TRUE(Near(At(edge, 0, 119), 0));
    EXPECT_TRUE(Near(At(edge, 1, 118), 0));
    EXPECT_TRUE(PictureMatchesGolden("cursor_edge", edge, 160, 120));
}

TEST_F(CursorDrawTest, WithoutALoadableTextureNothingIsDrawnAndWithoutADeviceTextureTheGreyFallback) {
    StartGoldenFrame();
    RenderDevice::SetBackgroundColor(Color(0, 0, 0, 1));
    GameDataHome home;
    SetCursorShown(true);
    SetCursorTexture(Handle<D3DTexture>(String("missing.d3dtx")));
    const std::vector<uint32_t> none = Frame(home, 50, 60, "cursor_none");
    EXPECT_EQ(Device()->Count("DrawPrimitive"), 0);
    EXPECT_TRUE(Near(At(none, 60, 70), 0));

    // A texture object without a device texture draws the grey fallback.
    auto* empty = static_cast<D3DTexture*>(GetMetaClassDescription<D3DTexture>()->New());
    SetCursorTexture(Handle<D3DTexture>(mCache->Create(String("empty.d3dtx"), empty, GetMetaClassDescription<D3DTexture>())));
    const std::vector<uint32_t> grey = Frame(home, 50, 60, "cursor_grey");
    EXPECT_EQ(Device()->Count("DrawPrimitive"), 1);
    const uint32_t g = At(grey, 60, 70) & 0xFF;
    EXPECT_GT(g, 100u);
    EXPECT_LT(g, 160u);
    EXPECT_TRUE(Near(At(grey, 60, 70), 0xFF000000 | g << 16 | g << 8 | g));
}

TEST_F(CursorDrawTest, GoldenARedCursorOverTheLastScenesAdditiveDrawIsAlphaBlended) {
    StartGoldenFrame();
    RenderDevice::SetBackgroundColor(Color(0, 0, 1, 1));
    GameDataHome home;
    WriteImageFile(home.folder.EnginePath() + "data\\red.d3dtx", 2, 2, std::vector<uint32_t>(4, 0x80FF0000));
    SetCursorTexture(Handle<D3DTexture>(String("red.d3dtx")));
    SetCursorShown(true);
    Scene scene;
    scene.SetName(String("additive.scene"));
    scene.Open();
    AdditiveDraw additive(scene);
    const std::vector<uint32_t> shot = Frame(home, 50, 60, "cursor_over_additive");
    // Half red over blue, not red added to it.
    EXPECT_TRUE(Near(At(shot, 60, 70), 0xFF800080)) << std::hex << At(shot, 60, 70);
    EXPECT_TRUE(PictureMatchesGolden("cursor_over_additive", shot, 160, 120));
}

} // namespace
