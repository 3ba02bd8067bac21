// The frame render: its order through the counting device, and whole frames against
// goldens taken through the screenshot path.
#include "platform/d3d8/D3D8TestSwitches.h"
#include "render/RenderFixture.h"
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

// The scene list the frame walks until the scene files provide theirs.
std::vector<Scene*>& SceneList() {
    static std::vector<Scene*> scenes;
    return scenes;
}
Scene* NextScene(Scene* scene) {
    auto& list = SceneList();
    if (!scene) return list.empty() ? nullptr : list.front();
    for (size_t i = 0; i + 1 < list.size(); ++i)
        if (list[i] == scene) return list[i + 1];
    return nullptr;
}
void Note(const std::string& what) {
    if (CountingDevice* device = RenderFixture::LastDirect3D() ? RenderFixture::LastDirect3D()->lastDevice : nullptr)
        device->log.push_back(what);
}

class RenderFrameTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        SceneList().clear();
    }
    void TearDown() override {
        SceneList().clear();
        RenderFixture::TearDown();
    }
    ScopedSeamFill<decltype(Seams::SceneListNext)> mNext{Seams::SceneListNext, &NextScene};
    ScopedSeamFill<decltype(Seams::SceneRender)> mRender{
        Seams::SceneRender, [](Scene* scene) { Note("render " + std::string(scene->GetName().c_str())); }};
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
    Scene a, b, c;
    a.SetName(String("a.scene"));
    b.SetName(String("b.scene"));
    c.SetName(String("c.scene"));
    b.SetHidden(true);
    SceneList() = {&a, &b, &c};
    device->ClearLog();
    Seams::RenderFrame();
    EXPECT_EQ(device->log, (std::vector<std::string>{
                               "Clear target+z", "BeginScene", "render a.scene", "flush", "EndScene", "Clear z",
                               "BeginScene", "render c.scene", "flush", "EndScene", "Clear z", "BeginScene", "overlay",
                               "nesting 1", "EndScene", "Present"}));
    EXPECT_EQ(GetRenderFrameNesting(), 0);
    EXPECT_EQ(GetDeviceSettings().presentCounter, 1);

    // The frame loop's counts go back to 0.
    EXPECT_GT(RenderDevice::GetStats().deviceCalls, 0u);
    Seams::ResetRenderStats();
    EXPECT_EQ(RenderDevice::GetStats().deviceCalls, 0u);

    // An empty list still clears, draws the overlay and presents.
    SceneList().clear();
    device->ClearLog();
    RenderFrame();
    EXPECT_EQ(device->log, (std::vector<std::string>{"Clear target+z", "BeginScene", "overlay", "nesting 1",
                                                      "EndScene", "Present"}));

    // A scene bracket left open skips every scene and the overlay, but the frame presents.
    SceneList() = {&a};
    ASSERT_TRUE(RenderDevice::BeginScene());
    device->ClearLog();
    RenderFrame();
    EXPECT_EQ(device->log, (std::vector<std::string>{"Clear target+z", "Present"}));
    RenderDevice::EndScene();

    // Without a window nothing runs.
    mWindow.Destroy();
    device->ClearLog();
    RenderFrame();
    EXPECT_TRUE(device->log.empty());
}

// Renders one frame of 160×120 in a window with the fixture's scenes and compares it,
// taken through the screenshot path, with tests/render/golden/<name>.png.
::testing::AssertionResult FrameMatchesGolden(RenderFixture& fixture, PropertySet& prefs, const std::string& name) {
    TempFolder folder;
    folder.MakeFolder("data");
    FileSysBase files;
    DirectoryWin32 data(String(folder.EnginePath().c_str()) + "data\\", true);
    files.AddRoot(&data, true);
    files.SetSpecialDirectory(FileSysBase::kGameDataHome, &data);
    prefs.SetKeyValue<Vector2>(String("Window Size"), Vector2(160, 120), true);
    RequestScreenshot(String((name + ".bmp").c_str()));
    RenderFrame();
    files.RemoveRoot(&data);
    (void)fixture;

    int w = 0, h = 0, channels = 0;
    const std::string shot = (folder.Path() / "data" / (name + ".bmp")).string();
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
