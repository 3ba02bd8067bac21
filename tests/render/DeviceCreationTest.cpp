// Device creation, reset, presentation and screenshots on the headless device.
#include "d3dx/D3DXTestSupport.h"
#include "platform/d3d8/D3D8TestSwitches.h"
#include "render/RenderFixture.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "scene/Camera.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

const String kWindowed("Windowed");

class DeviceCreationTest : public RenderFixture {};

// The preference asks for full screen, yet the first device is made windowed and the wish is only
// kept in the settings. Frame three then carries it out by resetting the same device, not by
// creating another.
TEST_F(DeviceCreationTest, TheFirstDeviceIsWindowedAndFrameThreeResetsItFullScreen) {
    P().SetKeyValue<bool>(kWindowed, false, true);
    CountingDevice* device = Start();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(LastDirect3D()->created.size(), 1u);
    EXPECT_EQ(LastDirect3D()->created[0].Windowed, 1);
    // Zero is the default interval, the one Direct3D 8 expects of a windowed device. The
    // full-screen reset below asks for D3DPRESENT_INTERVAL_ONE.
    EXPECT_EQ(LastDirect3D()->created[0].FullScreen_PresentationInterval, 0u);
    EXPECT_EQ(LastDirect3D()->behaviours[0], D3DCREATE_MIXED_VERTEXPROCESSING);
    // The settings hold the wanted state, which here differs from the state of the device just
    // made.
    EXPECT_FALSE(GetDeviceSettings().windowed);

    // The third frame: the wanted state, then the device made again in it.
    gFrameNumber = 3;
    GameWindow::ApplyWindowedRequest(false);
    ASSERT_TRUE(Seams::CreateRenderDevice(mWindow.GetHandle()));
    // Still one creation: CreateRenderDevice found a device and went through Reset.
    EXPECT_EQ(LastDirect3D()->created.size(), 1u);
    EXPECT_EQ(device->Count("Reset"), 1);
    EXPECT_EQ(device->lastReset.Windowed, 0);
    EXPECT_EQ(device->lastReset.BackBufferWidth, 800u);
    EXPECT_EQ(device->lastReset.FullScreen_PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    EXPECT_TRUE(WindowSystem::Get().GetStyle(mWindow.GetHandle()) & WS_POPUP);
    EXPECT_FALSE(Seams::RendererIsWindowed());

    // Alt+Enter's toggle: windowed styles at once, the reset at the next present.
    Seams::ToggleFullScreen();
    EXPECT_FALSE(WindowSystem::Get().GetStyle(mWindow.GetHandle()) & WS_POPUP);
    // Starts as the opposite of the expected value, so true can only come from the stored key.
    bool stored = false;
    EXPECT_TRUE(P().GetKeyValue<bool>(kWindowed, stored, false));
    EXPECT_TRUE(stored);
    PresentFrame();
    // The log was not cleared since frame three, so the toggle accounts for the second reset
    // alone.
    EXPECT_EQ(device->Count("Reset"), 2);
    EXPECT_EQ(device->lastReset.Windowed, 1);
}

// One unsupported full-screen size replaces both stored sizes: the window's 640 by 480 also
// becomes 800 by 600, and the back buffer and client area follow.
TEST_F(DeviceCreationTest, AFullScreenSizeTheAdapterLacksFallsBackTo800By600) {
    P().SetKeyValue<Vector2>(String("Fullscreen Size"), Vector2(1234, 567), true);
    P().SetKeyValue<Vector2>(String("Window Size"), Vector2(640, 480), true);
    Start();
    Vector2 full, window;
    ASSERT_TRUE(P().GetKeyValue<Vector2>(String("Fullscreen Size"), full, false));
    ASSERT_TRUE(P().GetKeyValue<Vector2>(String("Window Size"), window, false));
    EXPECT_EQ(full, Vector2(800, 600));
    EXPECT_EQ(window, Vector2(800, 600));
    EXPECT_EQ(LastDirect3D()->created[0].BackBufferWidth, 800u);
    PlatformRect client;
    WindowSystem::Get().GetClientRect(mWindow.GetHandle(), client);
    EXPECT_EQ(client.Width(), 800);
}

TEST_F(DeviceCreationTest, TheQualityPicksAMultisampleType) {
    // Inputs are the accepted sample counts, the stored quality and the software switch; expected
    // are the requested multisample type and the resulting level. The two differ: with 2 and 4
    // accepted, quality 3 and quality 1 both request type 4 and end at level 1. With 8 accepted as
    // well, quality -1 still requests 4.
    struct Row {
        const char* name;
        std::set<uint32_t> accepted;
        int quality;
        bool forceSoftware;
        uint32_t samples;
        int level;
    } rows[] = {
        {"3 on 2 and 4", {2, 4}, 3, false, 4, 1},
        {"1 on 2 and 4", {2, 4}, 1, false, 4, 1},
        {"0 is off", {2, 4}, 0, false, 0, 0},
        {"-1 becomes 1 with vs.1.1", {2, 4, 8}, -1, false, 4, 1},
        {"-1 with software vertex processing", {2, 4}, -1, true, 0, 0},
        {"3 on our own adapter", {}, 3, false, 0, 0},
    };
    OpenWindow();
    // The window is shared by all rows, but each row makes its own device. Its preferences must be
    // stored before InitializeDevice, which acts on them.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AcceptedSamples() = row.accepted;
        P().SetKeyValue<int>(String("Fullscreen anti-aliasing quality"), row.quality, true);
        P().SetKeyValue<bool>(String("Force software vertex processing"), row.forceSoftware, true);
        ASSERT_TRUE(InitializeDevice(mWindow.GetHandle()));
        // Reads the request kept by CountingDirect3D, as the inner device is always made without
        // multisampling.
        EXPECT_EQ(uint32_t(LastDirect3D()->created.back().MultiSampleType), row.samples);
        EXPECT_EQ(GetDeviceSettings().antialiasingLevel, row.level);
        // Forcing software does not change the creation flag. A mixed device can switch at run
        // time through render state 153, software vertex processing, which is what the log is
        // searched for.
        EXPECT_EQ(LastDirect3D()->behaviours.back(), D3DCREATE_MIXED_VERTEXPROCESSING);
        const std::vector<std::string>& log = Device()->log;
        EXPECT_NE(std::find(log.begin(), log.end(), row.forceSoftware ? "SetRenderState 153=1" : "SetRenderState 153=0"),
                  log.end());
        // Ends the row's device so that the next InitializeDevice creates a new one.
        ShutdownRenderer();
    }
}

// Records which key's callback runs, in the order CallAllKeyCallbacks reaches them.
std::vector<int>& Order() {
    // Shared by all Record instances, which as plain functions have no object to keep their
    // results in.
    static std::vector<int> order;
    return order;
}
// N is part of the type, so each key gets a distinct function that leaves its own number.
template <int N, class T> void Record(T) { Order().push_back(N); }

// Makes the device twice, then adds one recorder per key. A return of 2 means one callback was
// there already; binding again with the second device would have given 3.
TEST_F(DeviceCreationTest, PreferenceCallbacksAreBoundOnceInTheirOrder) {
    P().SetKeyValue<bool>(kWindowed, true, true);
    Start();
    ShutdownRenderer();
    ASSERT_TRUE(InitializeDevice(mWindow.GetHandle()));
    // One callback of ours on each key, however many devices were made.
    EXPECT_EQ(P().AddKeyCallback<bool>(kWindowed, &Record<1, bool>), 2);
    EXPECT_EQ(P().AddKeyCallback<Color>(String("Background Color"), &Record<0, Color>), 2);
    EXPECT_EQ(P().AddKeyCallback<int>(String("Fullscreen anti-aliasing quality"), &Record<2, int>), 2);
    EXPECT_EQ(P().AddKeyCallback<bool>(String("Lightmaps only"), &Record<3, bool>), 2);
    EXPECT_EQ(P().AddKeyCallback<bool>(String("Base Texture only"), &Record<4, bool>), 2);
    EXPECT_EQ(P().AddKeyCallback<bool>(String("Low Quality Render"), &Record<5, bool>), 2);
    EXPECT_EQ(P().AddKeyCallback<Vector2>(String("Fullscreen Size"), &Record<6, Vector2>), 2);
    P().SetKeyValue<Color>(String("Background Color"), Color(0.2f, 0.4f, 0.6f, 1), true);
    P().SetKeyValue<bool>(String("Lightmaps only"), true, true);
    P().SetKeyValue<bool>(String("Base Texture only"), true, true);
    P().SetKeyValue<bool>(String("Low Quality Render"), true, true);
    // Out of range on purpose: the value is expected back as -1 further down.
    P().SetKeyValue<int>(String("Fullscreen anti-aliasing quality"), -5, true);
    P().SetKeyValue<Vector2>(String("Fullscreen Size"), Vector2(1024, 768), true);
    PropertySet::UpdateAll();
    // Drops whatever ran while the values were set and updated, leaving only the calls made by
    // CallAllKeyCallbacks.
    Order().clear();
    P().CallAllKeyCallbacks();
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // The callbacks store what the keys say.
    EXPECT_EQ(RenderDevice::PackClearColor(RenderDevice::GetBackgroundColor()), 0x00336699u);
    EXPECT_TRUE(RenderDevice::IsLightmapsOnly());
    EXPECT_TRUE(RenderDevice::IsBaseTextureOnly());
    EXPECT_TRUE(RenderDevice::IsLowQualityRender());
    int quality = 0;
    P().GetKeyValue<int>(String("Fullscreen anti-aliasing quality"), quality, false);
    EXPECT_EQ(quality, -1);
    EXPECT_EQ(GetDeviceSettings().fullscreenSize, Vector2(1024, 768));
    // The new size only raises the request; no reset has to happen inside the callback.
    EXPECT_TRUE(GetDeviceSettings().resetRequested);
}

// Two toggles lead back to windowed, but the request they raised remains. The first present serves
// it with one reset and lowers it, so the second present resets nothing.
TEST_F(DeviceCreationTest, TogglingTwiceBeforeAPresentResetsOnce) {
    P().SetKeyValue<bool>(kWindowed, true, true);
    CountingDevice* device = Start();
    ToggleFullScreen();
    ToggleFullScreen();
    EXPECT_TRUE(GetDeviceSettings().windowed);
    PresentFrame();
    PresentFrame();
    EXPECT_EQ(device->Count("Reset"), 1);
    EXPECT_EQ(device->lastReset.Windowed, 1);
    EXPECT_FALSE(GetDeviceSettings().resetRequested);
}

// A minimal vertex shader that counts how often it is created, which shows whether a device reset
// rebuilds the shaders.
class CountingShader final : public D3DShader {
public:
    CountingShader() {
        mName = String("Counting");
        // A virtual call inside a constructor reaches this class's own Create, so the first
        // creation is counted too.
        Create();
    }
    bool Create() override {
        ++creates;
        const uint32_t declaration[] = {0x20000000u, 0x40020000u, 0xFFFFFFFFu};  // stream 0, v0 float3, end
        SetDeclaration(declaration, 3);
        // m4x4 reads four registers, so c0 to c3 together hold the matrix applied to the position.
        return AssembleAndCreate("vs.1.1\nm4x4 oPos, v0, c0\n");
    }
    void SetConstants(Ptr<Agent>, ShaderParams*, bool) override {}
    // Static, so the tests can read it without holding the object. It must be zeroed before each
    // use.
    static inline int creates = 0;
};

// Follows one device from working to lost to resettable. PresentFrame drives every step, and the
// usable flag and presentCounter show what it decided.
TEST_F(DeviceCreationTest, ALostDevicePresentsNothingUntilItCanBeReset) {
    CountingShader::creates = 0;
    // Must be installed before Start, which makes the shaders. The lambda drops the pointer; the
    // shader is found later by its name.
    SetVertexShaderMaker([] { new CountingShader; });
    CountingDevice* device = Start();
    SetVertexShaderMaker(nullptr);
    ASSERT_EQ(CountingShader::creates, 1);
    DeviceSettings& s = GetDeviceSettings();
    PresentFrame();
    EXPECT_EQ(s.presentCounter, 1);

    // The switch is set on the wrapped device, whose answers then come back through the counting
    // one.
    D3D8SetDeviceLoss(device->Inner(), D3D8DeviceLoss::Lost);
    device->ClearLog();
    for (int i = 0; i < 3; ++i) PresentFrame();
    // The first frame presents and learns of the loss; the other two no longer try. The failed
    // present does not advance presentCounter.
    EXPECT_EQ(device->Count("Present"), 1);
    EXPECT_EQ(device->Count("Reset"), 0);
    EXPECT_EQ(s.presentCounter, 1);
    EXPECT_FALSE(s.usable);
    // The parity cannot be reached: the wait ends.
    PresentUntilBufferParity(0);
    EXPECT_EQ(s.presentCounter, 1);

    D3D8SetDeviceLoss(device->Inner(), D3D8DeviceLoss::Resettable);
    device->ClearLog();
    PresentFrame();
    // The frame that resets the device does not present as well.
    EXPECT_EQ(device->Count("Present"), 0);
    EXPECT_EQ(device->Count("Reset"), 1);
    // After the reset, kReadBackCount render states are read from the device, one call for each.
    EXPECT_EQ(device->Count("GetRenderState"), RenderDevice::kReadBackCount);
    EXPECT_EQ(CountingShader::creates, 2);
    // The rebuilt shader holds a usable handle again, not just a raised creation count.
    EXPECT_NE(FindVertexShader(String("Counting"))->GetHandle(), 0u);
    EXPECT_TRUE(s.usable);
    // The reset starts the count again, from 1 back to 0.
    EXPECT_EQ(s.presentCounter, 0);
    PresentUntilBufferParity(1);
    EXPECT_EQ(s.presentCounter, 1);
    // The counter alternates between 0 and 1: one present took it to 1, and one more brings it
    // back to 0. That makes the two presents counted below.
    PresentUntilBufferParity(0);
    EXPECT_EQ(s.presentCounter, 0);
    EXPECT_EQ(device->Count("Present"), 2);
}

// Covers two failures in turn: no Direct3D object at all, then an object that refuses to create a
// device.
TEST_F(DeviceCreationTest, AFailedCreationIsReportedAsFalse) {
    OpenWindow();
    SetDirect3DCreate8Hook([](uint32_t) -> IDirect3D8* { return nullptr; });
    EXPECT_FALSE(InitializeDevice(mWindow.GetHandle()));
    EXPECT_EQ(RenderDevice::GetDirect3D(), nullptr);
    // The normal maker has to be back before Direct3DCreate8 runs, or that call would return null
    // again.
    SetDirect3DCreate8Hook(&MakeDirect3D);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    RenderDevice::SetDirect3D(d3d);
    // The flag belongs to one object, so it is set after the new one has been made.
    LastDirect3D()->failCreate = true;
    EXPECT_FALSE(InitializeDevice(mWindow.GetHandle()));
    EXPECT_EQ(RenderDevice::GetDevice(), nullptr);
}

TEST_F(DeviceCreationTest, ScreenshotsAreWrittenInTheGameDataHome) {
    // The checks read the file with an outside tool, so without it the test is skipped, not
    // failed.
    if (d3dxtest::Run("identify -version").empty()) GTEST_SKIP() << "ImageMagick missing";
    GameDataHome home;

    P().SetKeyValue<Color>(String("Background Color"), Color(0.2f, 0.4f, 0.6f, 1.0f), true);
    Start();
    RenderDevice::Clear();
    // Only stores the name. The picture is written during PresentFrame, which then empties the
    // request, and a name without an extension gets ".bmp".
    RequestScreenshot(String("s"));
    PresentFrame();
    EXPECT_TRUE(GetDeviceSettings().pendingScreenshot.empty());
    const auto shot = home.Path() / "s.bmp";
    ASSERT_TRUE(std::filesystem::exists(shot));
    EXPECT_NE(d3dxtest::Identify(shot).find("Geometry: 800x600+0+0"), std::string::npos);
    const std::vector<uint8_t> pixels = d3dxtest::OutsidePixels(shot);
    ASSERT_EQ(pixels.size(), 800u * 600 * 4);
    // Counts wrong pixels and asserts once, instead of reporting up to 480000 failures. The
    // expected 51, 102 and 153 are the background's 0.2, 0.4 and 0.6 times 255.
    size_t off = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] != 51 || pixels[i + 1] != 102 || pixels[i + 2] != 153) ++off;
    EXPECT_EQ(off, 0u);

    // Capitals are not an extension of ours; an engine path with '\\' lands below home.
    RequestScreenshot(String("s.JPG"));
    PresentFrame();
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "s.JPG"));
    home.folder.MakeFolder("data/shots");
    // Saves at once, with no request and no present in between.
    EXPECT_TRUE(SaveScreenshot(String("shots\\t.tga")));
    EXPECT_TRUE(std::filesystem::exists(home.Path() / "shots" / "t.tga"));
}

} // namespace

namespace {

TEST_F(DeviceCreationTest, TheCameraViewSendsViewAndProjectionForTheClientAspect) {
    CountingDevice* device = Start();
    // Removes the calls made during start-up, so that the whole log can be compared.
    device->ClearLog();
    // Turned half a turn about Y: it looks down -Z from (1, 2, 3).
    const Quaternion halfTurn(0.0f, 1.0f, 0.0f, 0.0f);
    // The angle is 90 degrees in radians, measured vertically; the width follows from the client
    // area.
    RenderDevice::SetCameraView(Vector3(1, 2, 3), halfTurn, 1.5707964f, 1.0f, 100.0f);
    // Transform 2 is the view and 3 the projection, sent once each in this order.
    EXPECT_EQ(device->log, (std::vector<std::string>{"SetTransform 2", "SetTransform 3"}));
    EXPECT_EQ(RenderDevice::GetEyePosition(), Vector3(1, 2, 3));
    D3DXMATRIX view, projection;
    // The target lies one unit from the eye along -Z, from z = 3 to z = 2.
    const D3DXVECTOR3 eye{1, 2, 3}, at{1, 2, 2}, up{0, 1, 0};
    D3DXMatrixLookAtRH(&view, &eye, &at, &up);
    // At the near distance 1, 90 degrees span a height of 2 tan 45 = 2, and 800:600 widens that to
    // about 2.67.
    D3DXMatrixPerspectiveRH(&projection, 2.0f * 800.0f / 600.0f, 2.0f, 1.0f, 100.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(RenderDevice::GetViewMatrix()(r, c), view(r, c), 1e-5f) << r << c;
            EXPECT_NEAR(RenderDevice::GetProjectionMatrix()(r, c), projection(r, c), 1e-5f) << r << c;
        }

    // From a camera: its vertical angle (120 for 4:3 is 90 degrees) and clip planes;
    // without an agent it stands at the origin. Null sends nothing.
    device->ClearLog();
    RenderDevice::SetCamera(nullptr);
    EXPECT_TRUE(device->log.empty());
    Camera camera;
    // The angle itself is scaled, 120 x 3/4 = 90. Going through the tangent would give about 105
    // degrees and another projection.
    camera.mHFOV = 120.0f;
    camera.mNearClip = 1.0f;
    camera.mFarClip = 100.0f;
    RenderDevice::SetCamera(&camera);
    EXPECT_EQ(device->log, (std::vector<std::string>{"SetTransform 2", "SetTransform 3"}));
    // The eye stood at (1, 2, 3) before, so zeros show that the camera replaced it.
    EXPECT_EQ(RenderDevice::GetEyePosition(), Vector3(0, 0, 0));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(RenderDevice::GetProjectionMatrix()(r, c), projection(r, c), 1e-5f) << r << c;
}

// The cycle runs from neither to lightmaps only, to base texture only, and back to neither. The
// fourth row starts with both set, which the cycle itself does not produce, and continues with
// base texture only.
TEST_F(DeviceCreationTest, TheDebugModeCyclesThroughThreeStates) {
    const String lightmaps("Lightmaps only"), base("Base Texture only");
    const struct {
        bool lightmaps, base, nextLightmaps, nextBase;
    } rows[] = {{false, false, true, false}, {true, false, false, true}, {false, true, false, false},
                {true, true, false, true}};
    for (const auto& row : rows) {
        P().SetKeyValue<bool>(lightmaps, row.lightmaps, true);
        P().SetKeyValue<bool>(base, row.base, true);
        EXPECT_EQ(CycleRenderDebugMode(), row.nextLightmaps);
        // Both start as the opposite of what is expected, so a read that left them untouched would
        // fail the checks.
        bool l = !row.nextLightmaps, b = !row.nextBase;
        P().GetKeyValue<bool>(lightmaps, l, false);
        P().GetKeyValue<bool>(base, b, false);
        EXPECT_EQ(l, row.nextLightmaps);
        EXPECT_EQ(b, row.nextBase);
    }
}

} // namespace
