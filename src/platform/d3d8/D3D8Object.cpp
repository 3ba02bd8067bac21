/*
 * Answers for a single adapter with a single device type, and creates the device. The mode list is
 * built once in the constructor and then serves both enumeration and the check of full-screen
 * sizes. CreateDevice settles the parameters on a copy, picks a GL context from the window or a
 * headless one, and only then makes and initializes the device. Refusals made through D3D8Refuse
 * also print a reason on the console, while the Check methods answer without one.
 */
#include "platform/d3d8/D3D8Object.h"

#include "core/Console.h"
#include "platform/d3d8/D3D8Backend.h"
#include "platform/d3d8/D3D8Device.h"
#include "platform/d3d8/D3D8Level.h"
#include "platform/d3d8/D3DFormatTable.h"
#include "platform/egl/EglSurfacelessContext.h"
#if ENGINE_TEST_SWITCHES
#include "platform/d3d8/D3D8TestSwitches.h"
#endif

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kMaxTextureSize = 4096;
constexpr uint32_t kRefreshRate = 60;

// Sizes offered below the desktop's own.
constexpr struct { uint32_t w, h; } kCommonSizes[] = {
    {640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},
    {1280, 800},  {1280, 960},  {1280, 1024}, {1366, 768},  {1440, 900},
    {1600, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200},
    {2560, 1440}, {3840, 2160},
};

Direct3DCreate8Function gCreateHook = nullptr;

bool IsAdapter(uint32_t adapter, D3DDEVTYPE type) {
    return adapter == 0 && type == D3DDEVTYPE_HAL;
}

} // namespace

// A caller may rely on every value here, so a change in what the drawing code can do has to be
// matched in these caps.
void D3D8FillCaps(D3DCAPS8& caps) {
    // Fields not set below therefore read as zero, meaning no such ability.
    std::memset(&caps, 0, sizeof caps);
#if ENGINE_TEST_SWITCHES
    // With the test switch on, the device claims two texture stages instead of four and leaves out
    // both bump-mapping operations.
    const bool reduced = D3D8ReducedCaps();
#else
    const bool reduced = false;
#endif
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = 0;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.ZCmpCaps = caps.AlphaCmpCaps = 0xFF;   // every comparison
    caps.SrcBlendCaps = caps.DestBlendCaps = 0x1FFF;
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                             D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                             D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR |
                              D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER;
    caps.MaxTextureWidth = caps.MaxTextureHeight = kMaxTextureSize;
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = kMaxTextureSize;
    caps.MaxAnisotropy = 1;
    caps.MaxVertexW = 1e10f;
    caps.GuardBandLeft = caps.GuardBandTop = -8192.0f;
    caps.GuardBandRight = caps.GuardBandBottom = 8192.0f;
    caps.StencilCaps = 0xFF;
    caps.FVFCaps = 8;   // texture coordinate sets
    caps.TextureOpCaps =
        D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
        D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X |
        D3DTEXOPCAPS_ADD | D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_ADDSIGNED2X |
        D3DTEXOPCAPS_SUBTRACT | D3DTEXOPCAPS_ADDSMOOTH | D3DTEXOPCAPS_BLENDDIFFUSEALPHA |
        D3DTEXOPCAPS_BLENDTEXTUREALPHA | D3DTEXOPCAPS_BLENDFACTORALPHA |
        D3DTEXOPCAPS_BLENDTEXTUREALPHAPM | D3DTEXOPCAPS_BLENDCURRENTALPHA |
        D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR | D3DTEXOPCAPS_MODULATECOLOR_ADDALPHA |
        D3DTEXOPCAPS_MODULATEINVALPHA_ADDCOLOR | D3DTEXOPCAPS_MODULATEINVCOLOR_ADDALPHA |
        D3DTEXOPCAPS_DOTPRODUCT3 | D3DTEXOPCAPS_MULTIPLYADD | D3DTEXOPCAPS_LERP;
    if (!reduced)
        caps.TextureOpCaps |= D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE;
    caps.MaxTextureBlendStages = reduced ? 2 : 4;
    caps.MaxSimultaneousTextures = reduced ? 2 : 4;
    caps.MaxActiveLights = 8;
    caps.MaxUserClipPlanes = 0;
    caps.MaxVertexBlendMatrices = 4;
    caps.MaxPointSize = 64.0f;
    // Has to match kMaxPrimitives, above which PrepareDraw refuses a draw.
    caps.MaxPrimitiveCount = 0x00FFFFFF;
    caps.MaxVertexIndex = 0x00FFFFFF;   // above 0xFFFF: 32-bit indices
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    // UploadConstants uses the same 96 to mark its range of changed registers as empty, so the two
    // numbers go together.
    caps.MaxVertexShaderConst = 96;
    // Version 0.0 tells callers that there are no pixel shaders.
    caps.PixelShaderVersion = D3DPS_VERSION(0, 0);
    caps.MaxPixelShaderValue = 1.0f;
}

// Builds the mode list from the common sizes that fit the desktop both ways. A 1366 by 768 desktop
// gets 640x480, 800x600, 1024x768, 1280x720 and 1366x768; 1152x864 is left out as too high.
D3D8Object::D3D8Object() {
    uint32_t w = 0, h = 0;
    D3D8DesktopSize(w, h);
    mDesktop = {w, h, kRefreshRate, D3DFMT_X8R8G8B8};
    for (const auto& s : kCommonSizes)
        if (s.w <= w && s.h <= h) mModes.push_back({s.w, s.h, kRefreshRate, D3DFMT_X8R8G8B8});
    // A desktop of an uncommon size is added so that it can be chosen full-screen; the test keeps
    // a common one from appearing twice.
    if (std::none_of(mModes.begin(), mModes.end(),
                     [&](const D3DDISPLAYMODE& m) { return m.Width == w && m.Height == h; }))
        mModes.push_back(mDesktop);
    // 800 by 600 is offered even on a smaller desktop, where the loop above skipped it.
    if (std::none_of(mModes.begin(), mModes.end(),
                     [](const D3DDISPLAYMODE& m) { return m.Width == 800 && m.Height == 600; }))
        mModes.push_back({800, 600, kRefreshRate, D3DFMT_X8R8G8B8});
    // Sorting comes last because the two additions go on the end; the mode numbers callers pass
    // are positions in this order.
    std::sort(mModes.begin(), mModes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        return a.Width != b.Width ? a.Width < b.Width : a.Height < b.Height;
    });
}

// The count is returned from n because mRefs no longer exists once the object has deleted itself.
uint32_t D3D8Object::Release() {
    const uint32_t n = --mRefs;
    if (n == 0) delete this;
    return n;
}

uint32_t D3D8Object::GetAdapterModeCount(uint32_t adapter) {
    return adapter == 0 ? uint32_t(mModes.size()) : 0;
}

HRESULT D3D8Object::EnumAdapterModes(uint32_t adapter, uint32_t mode, D3DDISPLAYMODE* out) {
    if (adapter != 0 || mode >= mModes.size() || !out)
        return D3D8Refuse("EnumAdapterModes", "no such adapter or mode");
    *out = mModes[mode];
    return D3D_OK;
}

HRESULT D3D8Object::GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* out) {
    if (adapter != 0 || !out) return D3D8Refuse("GetAdapterDisplayMode", "no such adapter");
    *out = mDesktop;
    return D3D_OK;
}

// A wrong adapter number is an invalid call, while a known adapter that lacks the ability gives
// D3DERR_NOTAVAILABLE; the other Check methods divide their answers the same way. X8R8G8B8 is the
// one format taken for display and back buffer alike.
HRESULT D3D8Object::CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, int) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || displayFormat != D3DFMT_X8R8G8B8 ||
        backBufferFormat != D3DFMT_X8R8G8B8)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT D3D8Object::CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type,
                                      D3DFORMAT adapterFormat, uint32_t usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || adapterFormat != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
    // Usage is looked at before the format table: depth buffers and render targets are offered as
    // surfaces in one format each, so a texture as a render target is turned down whatever the
    // table says.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return resourceType == D3DRTYPE_SURFACE && checkFormat == D3DFMT_D24S8 ? D3D_OK
                                                                             : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET)
        return resourceType == D3DRTYPE_SURFACE && checkFormat == D3DFMT_X8R8G8B8
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    if (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_SURFACE)
        return D3DERR_NOTAVAILABLE;
    const D3DFormatInfo* info = D3DFormatInfoOf(checkFormat);
    return info && info->texture ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT D3D8Object::CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE, D3DFORMAT, int,
                                               D3DMULTISAMPLE_TYPE) {
    // The back buffer is never multisampled, so every sample count is refused.
    return adapter == 0 ? D3DERR_NOTAVAILABLE : D3DERR_INVALIDCALL;
}

HRESULT D3D8Object::CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT,
                                           D3DFORMAT renderTargetFormat,
                                           D3DFORMAT depthStencilFormat) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    return type == D3DDEVTYPE_HAL && renderTargetFormat == D3DFMT_X8R8G8B8 &&
                   depthStencilFormat == D3DFMT_D24S8
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
}

HRESULT D3D8Object::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
    if (!caps || adapter != 0) return D3D8Refuse("GetDeviceCaps", "no such adapter");
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    D3D8FillCaps(*caps);
    return D3D_OK;
}

// Checks the parameters and writes defaults into p itself, even when a later test fails, so
// callers should pass a copy. A back-buffer count of 0 becomes 1, and D3DFMT_UNKNOWN becomes the
// desktop's format in a window but is refused full-screen.
HRESULT D3D8Object::CheckPresentParameters(D3DPRESENT_PARAMETERS& p, const char* what) const {
    if (p.BackBufferCount > 1) return D3D8Refuse(what, "one back buffer only");
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    if (p.Windowed && p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = mDesktop.Format;
    if (p.BackBufferFormat != D3DFMT_X8R8G8B8)
        return D3D8Refuse(what, "the back buffer must be X8R8G8B8");
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE)
        return D3D8Refuse(what, "multisampling is not available");
    // The range test relies on the swap effects having consecutive values.
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
        return D3D8Refuse(what, "unknown swap effect");
    if (p.EnableAutoDepthStencil && p.AutoDepthStencilFormat != D3DFMT_D24S8 &&
        p.AutoDepthStencilFormat != D3DFMT_D24X8 && p.AutoDepthStencilFormat != D3DFMT_D16)
        return D3D8Refuse(what, "unsupported depth-stencil format");
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 || p.BackBufferWidth > 16384 ||
        p.BackBufferHeight > 16384)
        return D3D8Refuse(what, "back-buffer size out of range");
    // Full-screen sizes have to be in the mode list, while a window may have any size from 1 to
    // 16384 a side.
    if (!p.Windowed &&
        std::none_of(mModes.begin(), mModes.end(), [&](const D3DDISPLAYMODE& m) {
            return m.Width == p.BackBufferWidth && m.Height == p.BackBufferHeight;
        }))
        return D3D8Refuse(what, "no display mode of that size");
    return D3D_OK;
}

// Past the null check, every failure leaves *device null, and *params is written only on success.
HRESULT D3D8Object::CreateDevice(uint32_t adapter, D3DDEVTYPE type, void* focusWindow,
                                 uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* params,
                                 IDirect3DDevice8** device) {
    const char* what = "CreateDevice";
    if (!device || !params) return D3D8Refuse(what, "null argument");
    *device = nullptr;
    if (!IsAdapter(adapter, type)) return D3D8Refuse(what, "no such adapter or device type");
    const uint32_t processing =
        behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING |
                         D3DCREATE_HARDWARE_VERTEXPROCESSING);
    // Comparing with each single flag refuses both none and two at once, which a plain bit test
    // would let through.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING &&
        processing != D3DCREATE_HARDWARE_VERTEXPROCESSING)
        return D3D8Refuse(what, "exactly one kind of vertex processing is needed");
    D3DPRESENT_PARAMETERS checked = *params;
    if (const HRESULT hr = CheckPresentParameters(checked, what); FAILED(hr)) return hr;

    // The window back end draws with the game window's context; anything else, or a
    // window back end without a window, draws headless.
    GLContext* context = nullptr;
    // Filled only for a headless context, which is handed to the device; a window's context is not
    // handed over, so context itself is a plain pointer.
    std::unique_ptr<GLContext> owned;
    // The device window goes before the focus window. With the window back end this handle must be
    // a GLContext pointer, since the cast below takes it as one.
    void* window = checked.hDeviceWindow ? checked.hDeviceWindow : focusWindow;
    if (D3D8WindowBackendChosen()) {
        auto* windowContext = static_cast<GLContext*>(window);
        // All three must hold: a null handle, a context without a window or one that cannot be
        // made current leads to headless drawing instead of a failure.
        if (windowContext && windowContext->HasWindow() && windowContext->MakeCurrent())
            context = windowContext;
        else
            ConsoleReportf(0, "Render", "%s: no window with an OpenGL context; drawing headless",
                           what);
    }
    if (!context) {
        std::string problem;
        owned = EglSurfacelessContext::Create(problem);
        if (!owned) {
            ConsoleReportf(0, "Render", "%s: %s", what, problem.c_str());
            return D3DERR_NOTAVAILABLE;
        }
        context = owned.get();
    }
    const D3DDEVICE_CREATION_PARAMETERS creation{adapter, type, focusWindow, behaviorFlags};
    // context was taken from owned before the move, so it still points at the same object.
    auto* made = new D3D8Device(this, creation, checked, context, std::move(owned));
    if (!made->Initialize()) {
        // Given up through Release, as any device is; *device is still null at this point.
        made->Release();
        ConsoleReportf(0, "Render", "%s: the framebuffers could not be made", what);
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *params = checked;
    *device = made;
    return D3D_OK;
}

IDirect3D8* Direct3DCreate8(uint32_t sdkVersion) {
    // The hook comes before the version test, so it also sees versions the real path answers with
    // null.
    if (gCreateHook) return gCreateHook(sdkVersion);
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return new D3D8Object;
}

void SetDirect3DCreate8Hook(Direct3DCreate8Function hook) { gCreateHook = hook; }
