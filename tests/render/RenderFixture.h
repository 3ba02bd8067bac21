#pragma once
// The renderer over the headless device: a game window as start-up opens it, a
// preference set, the frame number at 0, and Direct3D replaced by a counting stand-in
// around ours (CountingDirect3D) so tests can read the calls, the creation parameters
// and choose the multisample counts the adapter accepts. Everything is shut down after.
#include "app/GameWindow.h"
#include "core/FrameClock.h"
#include "core/Seams.h"
#include "platform/d3d8/D3D8TestSwitches.h"
#include "render/CountingDevice.h"
#include "render/device/D3DShader.h"
#include "render/device/DeviceCreation.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderFrame.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySetFixture.h"
#include "support/GoldenImage.h"
#include "support/HeadlessPlatform.h"
#include "support/SoftwareGL.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <set>

// Where the tests started (the build tree under CTest), taken before any test makes a
// game-data folder the working one.
inline const std::string kTestStartFolder = std::filesystem::current_path().string();

// A temporary folder mounted as the game-data home ("data/") for one scope.
struct GameDataHome {
    GameDataHome() {
        files.AddRoot(&data, true);
        files.SetSpecialDirectory(FileSysBase::kGameDataHome, &data);
    }
    ~GameDataHome() { files.RemoveRoot(&data); }
    std::filesystem::path Path() const { return folder.Path() / "data"; }

    TempFolder folder;
    std::filesystem::path made = folder.MakeFolder("data");
    FileSysBase files;
    DirectoryWin32 data{String(folder.EnginePath().c_str()) + "data\\", true};
};

class RenderFixture : public PropertySetFixture {
public:
    static CountingDirect3D*& LastDirect3D() {
        static CountingDirect3D* d3d = nullptr;
        return d3d;
    }
    static std::set<uint32_t>& AcceptedSamples() {
        static std::set<uint32_t> samples;
        return samples;
    }
    static IDirect3D8* MakeDirect3D(uint32_t version) {
        SetDirect3DCreate8Hook(nullptr);
        IDirect3D8* real = Direct3DCreate8(version);
        SetDirect3DCreate8Hook(&MakeDirect3D);
        if (!real) return nullptr;
        auto* d3d = new CountingDirect3D(real);
        d3d->acceptedSamples = AcceptedSamples();
        LastDirect3D() = d3d;
        return d3d;
    }
    static Handle<PropertySet>& Prefs() {
        static Handle<PropertySet> prefs;
        return prefs;
    }
    static Handle<PropertySet> GetPrefs() { return Prefs(); }

protected:
    void SetUp() override {
        PropertySetFixture::SetUp();
        HeadlessPlatform::ResetAll();
        GameWindow::SetCreationClientSize(-1, -1);
        Prefs() = MakeSet("prefs.prop");
        AcceptedSamples().clear();
        LastDirect3D() = nullptr;
        SetDirect3DCreate8Hook(&MakeDirect3D);
        mFrame = gFrameNumber;
        gFrameNumber = 0;
        RenderDevice::ResetState();
        ResetDeviceSettings();
    }
    void TearDown() override {
        ShutdownRenderer();
        ResetDeviceSettings();
        SetDirect3DCreate8Hook(nullptr);
        mWindow.Destroy();
        gFrameNumber = mFrame;
        Prefs() = Handle<PropertySet>();
        HeadlessPlatform::ResetAll();
        ClearPlatformBackendOverride();
        PropertySetFixture::TearDown();
    }

    WindowHandle OpenWindow() {
        EXPECT_TRUE(mWindow.Create(0, PlatformRect{30, 30, 830, 630}, "Game Window"));
        WindowSystem::Get().Show(mWindow.GetHandle(), SW_SHOWNORMAL);
        return mWindow.GetHandle();
    }
    // The window opened and the device made in it.
    CountingDevice* Start() {
        const WindowHandle window = OpenWindow();
        EXPECT_TRUE(InitializeDevice(window));
        return Device();
    }
    // Golden frames: the window and device at 160×120 ("Fullscreen Size" left at its
    // offered default).
    void StartGoldenFrame() {
        P().SetKeyValue<Vector2>(String("Window Size"), Vector2(160, 120), true);
        Start();
    }
    // Renders one frame with the scenes open now, takes it through the screenshot path
    // and compares it with tests/render/golden/<name>.png; a mismatch leaves the actual
    // picture and a difference in the folder the tests started in (the build tree).
    ::testing::AssertionResult FrameMatchesGolden(const std::string& name) {
        std::vector<uint32_t> argb;
        int w = 0, h = 0;
        if (!PresentedPicture(name, [] { RenderFrame(); }, argb, w, h))
            return ::testing::AssertionFailure() << "no screenshot " << name;
        return PictureMatchesGolden(name, argb, w, h);
    }
    // The back buffer as `present` presents it, taken through the screenshot path into
    // ARGB rows from the top; false when no screenshot was written.
    template <class Present>
    bool PresentedPicture(const std::string& name, Present present, std::vector<uint32_t>& argb, int& w, int& h) {
        GameDataHome home;
        RequestScreenshot(String((name + ".bmp").c_str()));
        present();
        return ReadPicture(home.Path() / (name + ".bmp"), argb, w, h);
    }
    // An image file as ARGB rows from the top; false when it does not read.
    static bool ReadPicture(const std::filesystem::path& file, std::vector<uint32_t>& argb, int& w, int& h) {
        int channels = 0;
        stbi_uc* pixels = stbi_load(file.string().c_str(), &w, &h, &channels, 3);
        if (!pixels) return false;
        argb.assign(size_t(w) * h, 0);
        for (size_t i = 0; i < argb.size(); ++i)
            argb[i] = 0xFF000000u | uint32_t(pixels[i * 3]) << 16 | uint32_t(pixels[i * 3 + 1]) << 8 | pixels[i * 3 + 2];
        stbi_image_free(pixels);
        return true;
    }
    ::testing::AssertionResult PictureMatchesGolden(const std::string& name, const std::vector<uint32_t>& argb, int w,
                                                    int h) {
        const char* source = std::getenv("ENGINE_TEST_SOURCE");
        if (!source) return ::testing::AssertionFailure() << "ENGINE_TEST_SOURCE is not set";
        return MatchesGoldenAt(std::string(source) + "/tests/render/golden/" + name, argb, w, h,
                               D3D8RendererDescription(Device()->Inner()), kTestStartFolder);
    }
    static CountingDevice* Device() { return LastDirect3D() ? LastDirect3D()->lastDevice : nullptr; }
    PropertySet& P() { return Of(Prefs()); }

    GameWindow mWindow;
    int32_t mFrame = 0;
    ScopedSeamFill<decltype(Seams::GetPrefs)> mPrefs{Seams::GetPrefs, &GetPrefs};
};
