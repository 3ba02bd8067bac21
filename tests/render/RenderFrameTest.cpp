// The frame render: its order through the counting device, and whole frames against
// goldens taken through the screenshot path.
#include "platform/d3d8/D3D8TestSwitches.h"
#include "render/RenderFixture.h"
#include "render/RenderObjectInterface.h"
#include "render/device/RenderFrame.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "scene/Scene.h"
#include "support/GoldenImage.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Where the tests were started (the build tree under CTest): failed goldens go there,
// since a screenshot makes the game-data folder the working one.
const std::string kStartFolder = std::filesystem::current_path().string();

void Note(const std::string& what) {
    if (CountingDevice* device = RenderFixture::LastDirect3D() ? RenderFixture::LastDirect3D()->lastDevice : nullptr)
        device->log.push_back(what);
}

// A drawable that notes its name and the pass in the device's log.
class Recorder final : public RenderObjectInterface {
public:
    Recorder(Scene& scene, const char* name) : RenderObjectInterface(Ptr<Scene>(&scene)), mName(name) {}
    void Render(int pass) override { Note(mName + std::to_string(pass)); }

private:
    std::string mName;
};

class RenderFrameTest : public RenderFixture {
protected:
    void TearDown() override {
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
        RenderFixture::TearDown();
    }
    ScopedSeamFill<decltype(Seams::FlushDebugLines)> mFlush{Seams::FlushDebugLines, [] { Note("flush"); }};
    ScopedSeamFill<decltype(Seams::DrawCursor)> mCursor{Seams::DrawCursor, [] {
                                                             Note("overlay");
                                                             // A frame asked for from a hook gives nothing.
                                                             RenderFrame();
                                                             Note("nesting " + std::to_string(GetRenderFrameNesting()));
                                                         }};
};

TEST_F(RenderFrameTest, TheFrameDrawsEachVisibleSceneInItsBracketThenTheOverlayThenPresents) {
    CountingDevice* device = Start();
    // Opened out of order: the scene list is in render priority order.
    Scene a, b, c;
    const std::pair<Scene*, const char*> scenes[] = {{&c, "c.scene"}, {&a, "a.scene"}, {&b, "b.scene"}};
    for (auto [scene, name] : scenes) scene->SetName(String(name));
    a.SetRenderPriority(1);
    b.SetRenderPriority(2);
    c.SetRenderPriority(3);
    for (auto [scene, name] : scenes) scene->Open();
    b.SetHidden(true);
    Recorder ra(a, "a"), rb(b, "b"), rc(c, "c");
    device->ClearLog();
    Seams::RenderFrame();
    EXPECT_EQ(device->log, (std::vector<std::string>{
                               "Clear target+z", "BeginScene", "a0", "a1", "flush", "EndScene", "Clear z",
                               "BeginScene", "c0", "c1", "flush", "EndScene", "Clear z", "BeginScene", "overlay",
                               "nesting 1", "EndScene", "Present"}));
    EXPECT_EQ(GetRenderFrameNesting(), 0);
    EXPECT_EQ(GetDeviceSettings().presentCounter, 1);

    // The frame loop's counts go back to 0.
    EXPECT_GT(RenderDevice::GetStats().deviceCalls, 0u);
    Seams::ResetRenderStats();
    EXPECT_EQ(RenderDevice::GetStats().deviceCalls, 0u);

    // An empty list still clears, draws the overlay and presents.
    for (Scene* scene : {&a, &b, &c}) scene->Close();
    device->ClearLog();
    RenderFrame();
    EXPECT_EQ(device->log, (std::vector<std::string>{"Clear target+z", "BeginScene", "overlay", "nesting 1",
                                                      "EndScene", "Present"}));

    // A scene bracket left open skips every scene and the overlay, but the frame presents.
    a.Open();
    ASSERT_TRUE(RenderDevice::BeginScene());
    device->ClearLog();
    RenderFrame();
    EXPECT_EQ(device->log, (std::vector<std::string>{"Clear target+z", "Present"}));
    RenderDevice::EndScene();
    a.Close();

    // Without a window nothing runs.
    mWindow.Destroy();
    device->ClearLog();
    RenderFrame();
    EXPECT_TRUE(device->log.empty());
}

// Renders one frame of 160×120 in a window with the fixture's scenes and compares it,
// taken through the screenshot path, with tests/render/golden/<name>.png.
::testing::AssertionResult FrameMatchesGolden(RenderFixture& fixture, PropertySet& prefs, const std::string& name) {
    GameDataHome home;
    prefs.SetKeyValue<Vector2>(String("Window Size"), Vector2(160, 120), true);
    RequestScreenshot(String((name + ".bmp").c_str()));
    RenderFrame();
    (void)fixture;

    int w = 0, h = 0, channels = 0;
    const std::string shot = (home.Path() / (name + ".bmp")).string();
    stbi_uc* pixels = stbi_load(shot.c_str(), &w, &h, &channels, 3);
    if (!pixels) return ::testing::AssertionFailure() << "no screenshot " << shot;
    std::vector<uint32_t> argb(size_t(w) * h);
    for (size_t i = 0; i < argb.size(); ++i)
        argb[i] = 0xFF000000u | uint32_t(pixels[i * 3]) << 16 | uint32_t(pixels[i * 3 + 1]) << 8 | pixels[i * 3 + 2];
    stbi_image_free(pixels);
    const char* source = std::getenv("ENGINE_TEST_SOURCE");
    if (!source) return ::testing::AssertionFailure() << "ENGINE_TEST_SOURCE is not set";
    CountingDevice* device = RenderFixture::LastDirect3D()->lastDevice;
    return MatchesGoldenAt(std::string(source) + "/tests/render/golden/" + name, argb, w, h,
                           D3D8RendererDescription(device->Inner()), kStartFolder);
}

TEST_F(RenderFrameTest, GoldenClearedFrame) {
    P().SetKeyValue<Vector2>(String("Window Size"), Vector2(160, 120), true);
    P().SetKeyValue<Color>(String("Background Color"), Color(0.2f, 0.4f, 0.6f, 1.0f), true);
    Start();
    EXPECT_EQ(GetDeviceSettings().backBufferWidth, 160);
    EXPECT_TRUE(FrameMatchesGolden(*this, P(), "cleared_frame"));
}

} // namespace
