/*
 * Keeps the single Direct3D 8 device in step with the preferences and the window. Setters store a
 * new value in the shared DeviceSettings, write it to the preferences and raise resetRequested;
 * PresentFrame later sees the flag and calls InitializeDevice, which reads the preferences again
 * and resets the device. A lost device takes the same path, with the usable flag holding back
 * presents until a reset is possible. Screenshots are queued by name and taken from the back
 * buffer just before the next present. At teardown, resources go first, then the device, then
 * Direct3D.
 */
#include "render/device/DeviceCreation.h"

#include "core/Console.h"
#include "core/FrameClock.h"
#include "core/MathUtil.h"
#include "core/Seams.h"
#include "platform/MainWindow.h"
#include "platform/PlatformFolder.h"
#include "platform/WindowSystem.h"
#include "platform/d3dx/D3DX8.h"
#include "render/device/BuiltInResources.h"
#include "render/device/D3DShader.h"
#include "render/device/DeviceResourceHolder.h"
#include "render/device/FontCache.h"
#include "render/device/RenderDevice.h"
#include "render/texture/D3DTexture.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySet.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Preference keys, shared by the reads, the writes and the callback bindings below; a key changed
// here no longer finds the value saved under its old text.
const String kWindowed("Windowed");
const String kForceSoftware("Force software vertex processing");
const String kLightmapsOnly("Lightmaps only");
const String kBaseTextureOnly("Base Texture only");
const String kLowQuality("Low Quality Render");
const String kBackground("Background Color");
const String kWindowSize("Window Size");
const String kFullscreenSize("Fullscreen Size");
const String kQuality("Fullscreen anti-aliasing quality");

// Set by PresentFrame when Present reported the device lost.
bool gPresentFoundLost = false;
// The device was made with the focus window's GL context (it dies with the window).
bool gDeviceOnWindowContext = false;

// The caller supplies the handle so that it lives as long as the pointer is used; callers test the
// result for null and carry on without preferences.
PropertySet* Prefs(Handle<PropertySet>& holder) {
    holder = Seams::GetPrefs();
    return PropertySet::Resolve(holder);
}

// Without a property set the write is dropped, and the value lives on in DeviceSettings alone.
template <class T> void WritePref(const String& key, const T& value) {
    Handle<PropertySet> holder;
    if (PropertySet* prefs = Prefs(holder)) prefs->SetKeyValue<T>(key, value, true);
}

void* ContextOf(WindowHandle window) { return WindowSystem::Get().GetGLContext(window); }

// Shader versions in the caps carry a type tag in the high word, so just the low word is compared:
// major in its high byte, minor in its low byte. For 1.4 the bound is 0x0104; a caps value of
// 0xFFFF0101 masks to 0x0101 and fails it, but passes for 1.1.
bool HasVersion(uint32_t version, uint32_t major, uint32_t minor) {
    return (version & 0xFFFF) >= ((major << 8) | minor);
}

// The preference callbacks bound again after each new device, in their order.
void BindPreferenceCallbacks(PropertySet& prefs) {
    // Removing first keeps a callback from being bound twice when a second device is made in the
    // same run.
    prefs.RemoveKeyFunction<bool>(kWindowed, &ApplyWindowedRequest);
    prefs.RemoveKeyFunction<int>(kQuality, &SetFullscreenAntialiasingQuality);
    prefs.RemoveKeyFunction<Color>(kBackground, &RenderDevice::SetBackgroundColor);
    prefs.RemoveKeyFunction<bool>(kLightmapsOnly, &RenderDevice::SetLightmapsOnly);
    prefs.RemoveKeyFunction<bool>(kBaseTextureOnly, &RenderDevice::SetBaseTextureOnly);
    prefs.RemoveKeyFunction<Vector2>(kFullscreenSize, &SetFullscreenSize);
    prefs.RemoveKeyFunction<bool>(kLowQuality, &RenderDevice::SetLowQualityRender);
    prefs.AddKeyCallback<Color>(kBackground, &RenderDevice::SetBackgroundColor);
    // Of the callbacks removed above, the background colour alone is bound again at this point.
    // The mode, size and quality callbacks can write preferences and request a reset, so they are
    // bound after this call and do not run in the middle of device creation.
    prefs.CallAllKeyCallbacks();
    prefs.AddKeyCallback<bool>(kWindowed, &ApplyWindowedRequest);
    prefs.AddKeyCallback<int>(kQuality, &SetFullscreenAntialiasingQuality);
    prefs.AddKeyCallback<bool>(kLightmapsOnly, &RenderDevice::SetLightmapsOnly);
    prefs.AddKeyCallback<bool>(kBaseTextureOnly, &RenderDevice::SetBaseTextureOnly);
    prefs.AddKeyCallback<bool>(kLowQuality, &RenderDevice::SetLowQualityRender);
    prefs.AddKeyCallback<Vector2>(kFullscreenSize, &SetFullscreenSize);
}

// The multisample type for `quality`: the (quality + 1)-th supported one, or the
// highest supported when there are fewer; `level` counts the supported ones below it.
D3DMULTISAMPLE_TYPE ChooseMultiSample(IDirect3D8* d3d, uint32_t adapter, D3DFORMAT format, bool windowed,
                                      int quality, int& level) {
    D3DMULTISAMPLE_TYPE chosen = D3DMULTISAMPLE_NONE;
    int supported = 0;
    level = 0;
    // With types 2, 4 and 8 supported, quality 1 passes 2 (level 0) and stops at 4 (level 1);
    // quality 5 runs out of types and keeps 8 (level 2). With none supported the result is
    // D3DMULTISAMPLE_NONE and level 0, so level 0 alone does not tell whether multisampling is on.
    for (uint32_t samples = 2; samples <= 15; ++samples) {
        if (FAILED(d3d->CheckDeviceMultiSampleType(adapter, D3DDEVTYPE_HAL, format, windowed ? 1 : 0,
                                                   D3DMULTISAMPLE_TYPE(samples))))
            continue;
        chosen = D3DMULTISAMPLE_TYPE(samples);
        level = supported;
        if (++supported == quality + 1) break;
    }
    return chosen;
}

// Picks the bump operation and the texture format as a pair, best first: each branch needs both
// the format and the matching texture operation. A card with X8L8V8U8 but without the luminance
// operation therefore drops to V8U8, provided it has plain environment bump mapping.
void ChooseBumpMapping(IDirect3D8* d3d, const D3DCAPS8& caps, D3DFORMAT displayFormat, DeviceSettings& s) {
    auto supported = [&](D3DFORMAT format) {
        return SUCCEEDED(d3d->CheckDeviceFormat(caps.AdapterOrdinal, caps.DeviceType, displayFormat, 0,
                                                D3DRTYPE_TEXTURE, format));
    };
    const bool v8u8 = supported(D3DFMT_V8U8), l6v5u5 = supported(D3DFMT_L6V5U5),
               x8l8v8u8 = supported(D3DFMT_X8L8V8U8);
    const bool luminance = caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAPLUMINANCE;
    if (x8l8v8u8 && luminance) {
        s.bumpOperation = D3DTOP_BUMPENVMAPLUMINANCE;
        s.bumpFormat = D3DFMT_X8L8V8U8;
    } else if (l6v5u5 && luminance) {
        s.bumpOperation = D3DTOP_BUMPENVMAPLUMINANCE;
        s.bumpFormat = D3DFMT_L6V5U5;
    } else if (v8u8 && (caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP)) {
        s.bumpOperation = D3DTOP_BUMPENVMAP;
        s.bumpFormat = D3DFMT_V8U8;
    } else {
        // With no bump support the stage just passes on its second argument, and the format is an
        // ordinary colour one.
        s.bumpOperation = D3DTOP_SELECTARG2;
        s.bumpFormat = D3DFMT_X8R8G8B8;
    }
}

} // namespace

// The one instance is made on the first call, and callers share it by reference, so a change is
// seen by everyone at once.
DeviceSettings& GetDeviceSettings() {
    static DeviceSettings settings;
    return settings;
}

// Touches the settings and the lost flag alone; an existing device and the record of its window
// context stay as they are.
void ResetDeviceSettings() {
    GetDeviceSettings() = DeviceSettings{};
    gPresentFoundLost = false;
}

int GetFullscreenAntialiasingQuality(const D3DCAPS8& caps) {
    int quality = 0;
    Handle<PropertySet> holder;
    if (PropertySet* prefs = Prefs(holder)) prefs->GetKeyValue<int>(kQuality, quality, true);
    // -1 asks for a choice by the caps: vertex shader 1.1 gives 1, and pixel shader 1.4 with eight
    // simultaneous textures gives 2. The answer depends on softwareVertexProcessing, so that must
    // be settled before the call. With software processing -1 is returned unchanged, which
    // InitializeDevice treats as no multisampling.
    if (quality == -1 && !GetDeviceSettings().softwareVertexProcessing) {
        if (HasVersion(caps.VertexShaderVersion, 1, 1)) quality = 1;
        if (HasVersion(caps.PixelShaderVersion, 1, 4) && caps.MaxSimultaneousTextures >= 8) quality = 2;
    }
    return quality;
}

// Works in stages: read preferences, pick an adapter, fill the present parameters, create or reset
// the device, then derive settings and rebuild shaders and built-in resources. The local windowed
// is the mode of this device, while s.windowed remains the wanted mode; the two can differ during
// the first frames.
bool InitializeDevice(WindowHandle window) {
    DeviceSettings& s = GetDeviceSettings();
    Handle<PropertySet> holder;
    PropertySet* prefs = Prefs(holder);
    bool forceSoftware = false;
    if (prefs) {
        prefs->GetKeyValue<bool>(kWindowed, s.windowed, true);
        prefs->GetKeyValue<bool>(kForceSoftware, forceSoftware, true);
        bool flag = false;
        // The setter runs only when the key was read, so a missing preference leaves the
        // renderer's current mode alone.
        if (prefs->GetKeyValue<bool>(kLightmapsOnly, flag, true)) RenderDevice::SetLightmapsOnly(flag);
        if (prefs->GetKeyValue<bool>(kBaseTextureOnly, flag, true)) RenderDevice::SetBaseTextureOnly(flag);
        if (prefs->GetKeyValue<bool>(kLowQuality, flag, true)) RenderDevice::SetLowQualityRender(flag);
        prefs->GetKeyValue<Vector2>(kWindowSize, s.windowSize, true);
        prefs->GetKeyValue<Vector2>(kFullscreenSize, s.fullscreenSize, true);
    }
    // The first device of a run is windowed; frame 3 brings the preferred mode.
    const bool windowed = gFrameNumber <= 2 || s.windowed;
    // A zero handle keeps the focus window set earlier.
    if (window) RenderDevice::SetFocusWindow(window);

    IDirect3D8* d3d = RenderDevice::GetDirect3D();
    if (!d3d) {
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d) return false;
        RenderDevice::SetDirect3D(d3d);
    }

    uint32_t adapter = 0;
    D3DCAPS8 caps{};
    bool haveCaps = false;
    // Takes the first adapter that reports hardware caps, and the loop ends there.
    for (uint32_t i = 0, n = d3d->GetAdapterCount(); i < n && !haveCaps; ++i)
        if (SUCCEEDED(d3d->GetDeviceCaps(i, D3DDEVTYPE_HAL, &caps))) {
            adapter = i;
            haveCaps = true;
        }
    if (!haveCaps) {
        // No adapter answered, so adapter 0 is tried again over cleared caps. Caps left at zero
        // count as no features: software vertex processing and reduced texture stages follow from
        // them.
        std::memset(&caps, 0, sizeof caps);
        d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    }

    // Checked in windowed mode too, and a fullscreen size the display lacks replaces both sizes
    // with 800 by 600. The new sizes are written back, or the next call would read the bad one
    // again.
    if (!RenderDevice::IsDisplayModeAvailable(SaturatingTruncate(s.fullscreenSize.x),
                                              SaturatingTruncate(s.fullscreenSize.y)) &&
        prefs) {
        s.windowSize = s.fullscreenSize = Vector2(800.0f, 600.0f);
        prefs->SetKeyValue<Vector2>(kWindowSize, s.windowSize, true);
        prefs->SetKeyValue<Vector2>(kFullscreenSize, s.fullscreenSize, true);
    }

    D3DDISPLAYMODE display{};
    if (FAILED(d3d->GetAdapterDisplayMode(adapter, &display))) return false;

    // Fonts and device shaders go before the device is reset; the shaders are made again further
    // down, once the device is ready.
    FontCache::ReleaseAll();
    ReleaseAllDeviceVertexShaders();
    ReleaseAllDevicePixelShaders();

    const Vector2& size = windowed ? s.windowSize : s.fullscreenSize;
    D3DPRESENT_PARAMETERS params;
    std::memset(&params, 0, sizeof params);
    params.BackBufferWidth = uint32_t(SaturatingTruncate(size.x));
    params.BackBufferHeight = uint32_t(SaturatingTruncate(size.y));
    // A windowed Direct3D 8 device needs a back buffer in the format of the desktop.
    params.BackBufferFormat = display.Format;
    params.BackBufferCount = 1;
    // Multisampling is allowed with the discard swap effect only, so another effect would make the
    // anti-aliased modes fail.
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = windowed ? 1 : 0;
    params.EnableAutoDepthStencil = 1;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    // Direct3D 8 accepts just the default interval, zero, for a windowed device; fullscreen waits
    // for the vertical retrace.
    params.FullScreen_PresentationInterval = windowed ? 0 : D3DPRESENT_INTERVAL_ONE;
    s.backBufferWidth = int(params.BackBufferWidth);
    s.backBufferHeight = int(params.BackBufferHeight);

    const bool hardwareShaders = HasVersion(caps.VertexShaderVersion, 1, 1);
    // Must come before GetFullscreenAntialiasingQuality, which reads this setting.
    s.softwareVertexProcessing = !hardwareShaders || forceSoftware;
    if (!hardwareShaders || forceSoftware) ConsoleReport(0, nullptr, "");
    if (!HasVersion(caps.PixelShaderVersion, 1, 1)) ConsoleReport(0, nullptr, "");

    s.antialiasingQuality = GetFullscreenAntialiasingQuality(caps);
    s.antialiasingLevel = 0;
    s.multiSampleType = D3DMULTISAMPLE_NONE;
    if (s.antialiasingQuality > 0 && !s.softwareVertexProcessing)
        s.multiSampleType = ChooseMultiSample(d3d, adapter, params.BackBufferFormat, windowed,
                                              s.antialiasingQuality, s.antialiasingLevel);
    params.MultiSampleType = s.multiSampleType;

    void* context = ContextOf(RenderDevice::GetFocusWindow());
    if (!RenderDevice::GetDevice()) {
        IDirect3DDevice8* device = nullptr;
        // A mixed device can switch between hardware and software vertex work through a render
        // state. Forcing software on a capable card therefore still makes a mixed device, and the
        // render state set after creation does the switching.
        const uint32_t behaviour =
            hardwareShaders ? D3DCREATE_MIXED_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        if (FAILED(d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, context, behaviour, &params, &device)) || !device) {
            ConsoleReport(0, nullptr, "");
            return false;
        }
        RenderDevice::SetDevice(device);
        // Recorded at creation only, because a reset keeps the same device and its context.
        // ReleaseDeviceOfWindow relies on it.
        gDeviceOnWindowContext = context != nullptr;
        RenderDevice::SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, s.softwareVertexProcessing);
        if (prefs) BindPreferenceCallbacks(*prefs);
    } else {
        RenderDevice::SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, s.softwareVertexProcessing);
        ReleaseAllDeviceVertexShaders();
        ReleaseAllDevicePixelShaders();
        if (FAILED(RenderDevice::GetDevice()->Reset(&params))) {
            // Unusable until the next present's cooperative-level test allows another try.
            ConsoleReport(0, "Render", "The device could not be reset");
            s.usable = false;
            s.resetRequested = true;
            RenderDevice::InvalidateStateCache();
            return false;
        }
    }

    // One missing feature is enough: a card with eight blend stages but two simultaneous textures
    // still counts as reduced.
    s.reducedTextureStages = caps.MaxTextureBlendStages < 4 || caps.MaxSimultaneousTextures < 4 ||
                             !(caps.TextureOpCaps & D3DTEXOPCAPS_MODULATE2X) ||
                             !(caps.TextureOpCaps & D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR);
    if (s.reducedTextureStages) ConsoleReport(0, nullptr, "");

    // A reset puts the device's states back to their defaults, so cached values no longer describe
    // it and could suppress state changes that are needed.
    RenderDevice::InvalidateStateCache();
    ChooseBumpMapping(d3d, caps, display.Format, s);
    s.minFilter = (caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;
    s.magFilter = (caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC) ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;

    CreateAllVertexShaders();
    CreateAllPixelShaders();
    RenderDevice::ReadBackRenderStates();
    // Parity is counted afresh for each new or reset device.
    s.presentCounter = 0;
    CreateBuiltInResources();

    if (windowed) {
        if (MainWindow* gameWindow = MainWindow::Get()) {
            gameWindow->RestorePosition();
            gameWindow->SetClientSize(SaturatingTruncate(s.windowSize.x), SaturatingTruncate(s.windowSize.y), true);
        }
    }
    RenderDevice::SetRenderState(D3DRS_LIGHTING, 0);
    if (FileSysBase* files = FileSysBase::Get()) files->SelectSpecialDirectory(2);
    RenderDevice::DiscardManagedResources();
    if (!s.windowed) RenderDevice::SetFullscreenStyle();
    WindowSystem::Get().Activate(RenderDevice::GetFocusWindow());
    s.usable = true;
    // Cleared on success only, so a call that fails leaves the request pending for a later
    // present. Requests raised while this function ran are dropped here as well.
    s.resetRequested = false;
    return true;
}

// The order matters: screenshot, present, recovery from a lost device, then the pending reset.
// Loss and recovery can both happen within one call.
void PresentFrame() {
    IDirect3DDevice8* device = RenderDevice::GetDevice();
    if (!device) return;
    DeviceSettings& s = GetDeviceSettings();
    if (!s.pendingScreenshot.empty()) {
        // The name is cleared before saving, so a shot that fails is not tried again every frame.
        // The place is cleared afterwards because SaveScreenshot reads it from the settings. All
        // this precedes Present, since the discard swap effect leaves the back buffer's contents
        // undefined.
        const String name = s.pendingScreenshot;
        s.pendingScreenshot = String();
        SaveScreenshot(name);
        s.pendingScreenshotPlace = String();
    }
    if (s.usable) {
        if (device->Present(nullptr, nullptr, ContextOf(RenderDevice::GetFocusWindow()), nullptr) ==
            D3DERR_DEVICELOST) {
            s.usable = false;
            gPresentFoundLost = true;
        } else {
            // Flips between 0 and 1 for every result other than a lost device.
            s.presentCounter ^= 1;
        }
    }
    // While the device is still lost the test gives another code and nothing happens; once it
    // reports that a reset is possible, the reset is requested. Should that reset fail,
    // InitializeDevice sets usable to false again.
    if (!s.usable && device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET) {
        s.resetRequested = true;
        s.usable = true;
    }
    if (s.resetRequested) {
        // A request may also come from a mode or size change on a healthy device, so D3D_OK is
        // accepted too. In any other state the request waits for a later frame.
        const HRESULT level = device->TestCooperativeLevel();
        if (level == D3DERR_DEVICENOTRESET || level == D3D_OK) InitializeDevice(RenderDevice::GetFocusWindow());
    }
}

// The wanted value must be 0 or 1, as the counter takes no other. From 0, wanting 1 takes one
// present; a reset during that present puts the counter back to 0 and another round follows. When
// the parity already matches, nothing is presented.
void PresentUntilBufferParity(int wanted) {
    DeviceSettings& s = GetDeviceSettings();
    gPresentFoundLost = false;
    while (s.presentCounter != wanted && RenderDevice::GetDevice()) {
        PresentFrame();
        // Testing usable alone is not enough: PresentFrame can find the device lost and set usable
        // again in the same call, so the separate flag remembers the loss.
        if (gPresentFoundLost || !s.usable) break;
    }
}

void ToggleFullScreen() {
    DeviceSettings& s = GetDeviceSettings();
    // Flipped before the preference is written, so if the write leads back to
    // ApplyWindowedRequest, the values already match and it stops there.
    s.windowed = !s.windowed;
    WritePref<bool>(kWindowed, s.windowed);
    // Only the windowed style is set here; the fullscreen style is applied by InitializeDevice
    // after the reset.
    if (s.windowed) RenderDevice::SetWindowedStyle();
    s.resetRequested = true;
}

void ApplyWindowedRequest(bool windowed) {
    if (windowed != GetDeviceSettings().windowed) ToggleFullScreen();
}

void SetWindowSize(Vector2 size) {
    DeviceSettings& s = GetDeviceSettings();
    s.windowSize = size;
    // InitializeDevice reads the size from the preferences again, so without this write the reset
    // would bring back the old one.
    WritePref<Vector2>(kWindowSize, size);
    s.resetRequested = true;
}

// The size is not checked here; InitializeDevice replaces it if the display has no such mode.
// Several changes between two presents share one reset.
void SetFullscreenSize(Vector2 size) {
    DeviceSettings& s = GetDeviceSettings();
    s.fullscreenSize = size;
    WritePref<Vector2>(kFullscreenSize, size);
    s.resetRequested = true;
}

void SetFullscreenAntialiasingQuality(int quality) {
    DeviceSettings& s = GetDeviceSettings();
    // Anything below -1 becomes -1, the choice by caps. There is no upper bound, since
    // ChooseMultiSample settles for the highest supported type.
    if (quality < -1) quality = -1;
    s.antialiasingQuality = quality;
    WritePref<int>(kQuality, quality);
    s.resetRequested = true;
}

// Holds one request: a second before the next present replaces the first. An empty name counts as
// no request.
void RequestScreenshot(const String& name, const String& place) {
    DeviceSettings& s = GetDeviceSettings();
    s.pendingScreenshot = name;
    s.pendingScreenshotPlace = place;
}

namespace {

// The file a screenshot of `name` is written to ("bmp" appended when it has no
// extension) and its format; false for an extension that is none of the four.
bool ScreenshotFile(const String& name, String& file, D3DXIMAGE_FILEFORMAT& format) {
    file = name;
    String extension;
    // The last dot decides: "shot" becomes "shot.bmp", "shot.v2.tga" is a TGA, and "shot." has an
    // empty extension and is refused. On refusal the format is left untouched.
    if (const char* dot = std::strrchr(file.c_str(), '.')) {
        extension = String(dot + 1);
    } else {
        file += ".bmp";
        extension = String("bmp");
    }
    const struct {
        const char* extension;
        D3DXIMAGE_FILEFORMAT format;
    } formats[] = {{"bmp", D3DXIFF_BMP}, {"jpg", D3DXIFF_JPG}, {"tga", D3DXIFF_TGA}, {"dds", D3DXIFF_DDS}};
    for (const auto& known : formats)
        if (extension == known.extension) {
            format = known.format;
            return true;
        }
    return false;
}

// The native path a screenshot file is written to: below the game-data folder unless it
// names its own root.
std::string ScreenshotPath(const String& file) {
    FileSysBase* files = FileSysBase::Get();
    const String home = files ? files->GetSpecialDirectoryPath(2) : String();
    // The folder and the name are joined as they are, with no separator added.
    const String path = FileSysBase::IsAbsolutePath(file) || home.empty() ? file : home + file;
    return PlatformFolder::Resolve(std::string_view(path.c_str(), path.size()));
}

// A screenshot the game asked for and did not get: the game maker's test expects the file.
void ReportScreenshotNotWritten(const String& name, const String& place, const String& why) {
    // For place "_boot.lua:3" and name "a.gif" the text starts: _boot.lua:3: ScreenShot: "a.gif"
    // not written. With an empty place the prefix and its colon are left out.
    String text = place;
    if (!text.empty()) text.append(": ");
    text.append("ScreenShot: \"").append(name).append("\" not written: ").append(why);
    ConsoleReport(0, "ScriptError", text);
}

}  // namespace

String ScreenshotNameProblem(const String& name) {
    String file;
    D3DXIMAGE_FILEFORMAT format = D3DXIFF_BMP;
    if (!ScreenshotFile(name, file, format))
        return String("a screenshot is written as .bmp, .jpg, .tga or .dds (lower case), or with no extension as .bmp");
    // The folder is looked up on the resolved native path, the same one SaveScreenshot writes to.
    // A path without a folder part passes.
    const std::filesystem::path folder = std::filesystem::path(ScreenshotPath(file)).parent_path();
    std::error_code error;
    // With the error code argument a failed lookup gives false instead of throwing, so it is
    // reported as a missing folder.
    if (!folder.empty() && !std::filesystem::is_directory(folder, error))
        return String("its folder \"") + folder.string().c_str() + "\" does not exist";
    return String();
}

bool SaveScreenshot(const String& name) {
    FileSysBase* files = FileSysBase::Get();
    if (files) files->SelectSpecialDirectory(2);
    const String place = GetDeviceSettings().pendingScreenshotPlace;
    const String problem = ScreenshotNameProblem(name);
    if (!problem.empty()) {
        ReportScreenshotNotWritten(name, place, problem);
        return false;
    }
    IDirect3DSurface8* surface = RenderDevice::GetBackBuffer();
    if (!surface) {
        ReportScreenshotNotWritten(name, place, String("there is no back buffer to take it from"));
        return false;
    }
    String file;
    D3DXIMAGE_FILEFORMAT format = D3DXIFF_BMP;
    // The result can be ignored because ScreenshotNameProblem has already accepted this name.
    ScreenshotFile(name, file, format);
    const bool written =
        SUCCEEDED(D3DXSaveSurfaceToFileA(ScreenshotPath(file).c_str(), format, surface, nullptr, nullptr));
    if (!written) ReportScreenshotNotWritten(name, place, String("the file could not be written"));
    // The back buffer reference is given back whether or not the file was written; one kept alive
    // would make a later device reset fail.
    surface->Release();
    return written;
}

void DropPendingScreenshot(const char* why) {
    DeviceSettings& s = GetDeviceSettings();
    if (s.pendingScreenshot.empty()) return;
    ReportScreenshotNotWritten(s.pendingScreenshot, s.pendingScreenshotPlace, String(why));
    s.pendingScreenshot = String();
    s.pendingScreenshotPlace = String();
}

bool CycleRenderDebugMode() {
    Handle<PropertySet> holder;
    PropertySet* prefs = Prefs(holder);
    bool lightmaps = false, base = false;
    if (prefs) {
        prefs->GetKeyValue<bool>(kLightmapsOnly, lightmaps, true);
        prefs->GetKeyValue<bool>(kBaseTextureOnly, base, true);
    }
    // If both flags are set in the preferences, the lightmaps branch wins and the next mode is
    // base texture only.
    if (!lightmaps && !base) {
        lightmaps = true;
    } else if (lightmaps) {
        lightmaps = false;
        base = true;
    } else {
        base = false;
    }
    if (prefs) {
        // The renderer is not told directly: the new modes reach it through the callbacks bound to
        // these keys.
        prefs->SetKeyValue<bool>(kLightmapsOnly, lightmaps, true);
        prefs->SetKeyValue<bool>(kBaseTextureOnly, base, true);
    }
    return lightmaps;
}

// Holders drop their device resources but stay registered, so this can run again for a later
// device.
void ReleaseDeviceResources() {
    DeviceResourceHolder::ReleaseAllHeld();
    ReleaseBuiltInResources();
    RenderDevice::SetFallbackTexture(nullptr);
}

namespace {
void ReleaseDevice() {
    IDirect3DDevice8* device = RenderDevice::GetDevice();
    if (!device) return;
    // Shaders go, and an open scene is ended, while RenderDevice still has the device. It is then
    // detached before the last release, so RenderDevice is not left with a pointer to a released
    // device.
    ReleaseAllDeviceVertexShaders();
    ReleaseAllDevicePixelShaders();
    RenderDevice::InvalidateStateCache();
    if (RenderDevice::IsInScene()) RenderDevice::EndScene();
    RenderDevice::SetDevice(nullptr);
    device->Release();
}
} // namespace

void ReleaseDeviceOfWindow(WindowHandle window) {
    // The zero test matters: after a release the focus window is 0, and a zero handle would
    // otherwise match it.
    if (!window || window != RenderDevice::GetFocusWindow() || !gDeviceOnWindowContext) return;
    // Nothing made on this device may be drawn on the next one.
    ReleaseDeviceResources();
    ReleaseDevice();
    RenderDevice::SetFocusWindow(0);
}

bool ShutdownRenderer() {
    // Comes first so that the report goes out before anything is torn down.
    DropPendingScreenshot("the game ended before another frame was shown");
    ReleaseDeviceResources();
    D3DTexture::ReleaseCachedPicture();
    FontCache::ReleaseAll();
    DeleteAllVertexShaders();
    DeleteAllPixelShaders();
    ReleaseDevice();
    // Direct3D made the device, so its own reference is released after the device's, and
    // ResetState then clears what RenderDevice still holds.
    if (IDirect3D8* d3d = RenderDevice::GetDirect3D()) d3d->Release();
    RenderDevice::ResetState();
    return true;
}
