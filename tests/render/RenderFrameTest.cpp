// The frame render: its order through the counting device, and whole frames against
// goldens taken through the screenshot path.
#include "platform/d3d8/D3D8TestSwitches.h"
#include "render/RenderFixture.h"
#include "render/device/RenderFrame.h"
#include "scene/RenderObjectInterface.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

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

TEST_F(RenderFrameTest, GoldenClearedFrame) {
    P().SetKeyValue<Color>(String("Background Color"), Color(0.2f, 0.4f, 0.6f, 1.0f), true);
    StartGoldenFrame();
    EXPECT_EQ(GetDeviceSettings().backBufferWidth, 160);
    EXPECT_TRUE(FrameMatchesGolden("cleared_frame"));
}

} // namespace
