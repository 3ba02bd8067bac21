#include "render/device/FullscreenDrawing.h"

#include "core/Seams.h"
#include "core/Set.h"
#include "core/String.h"
#include "platform/MainWindow.h"
#include "platform/PlatformClock.h"
#include "platform/WindowSystem.h"
#include "platform/d3dx/D3DXMath.h"
#include "render/device/BuiltInResources.h"
#include "render/device/DeviceCreation.h"
#include "render/device/RenderDevice.h"
#include "render/texture/D3DTexture.h"
#include "resource/FileSysBase.h"
#include "resource/HandleBase.h"

#include <cstring>

namespace {

struct ScreenVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 24);

constexpr uint32_t kScreenFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr uint32_t kSplashWaitMs = 2500;
const char* const kSplashMask = "vqg_splash*.*";

D3DMATRIX ToDevice(const D3DXMATRIX& m) {
    D3DMATRIX raw;
    std::memcpy(raw.m, m.m, sizeof raw.m);
    return raw;
}

// The full-screen quad; a splash blends over what the back buffer holds and always
// covers the client area.
void DrawOverScreen(D3DTexture* texture, bool splash, bool texelsOnPixels) {
    IDirect3DDevice8* device = RenderDevice::GetDevice();
    const MainWindow* window = MainWindow::Get();
    PlatformRect client;
    if (!device || !window || !WindowSystem::Get().GetClientRect(window->GetHandle(), client)) return;
    const DeviceSettings& settings = GetDeviceSettings();
    const bool clientSize = splash || settings.windowed;
    const float w = float(clientSize ? client.Width() : settings.backBufferWidth);
    const float h = float(clientSize ? client.Height() : settings.backBufferHeight);

    const uint32_t white = RenderDevice::PackColor(Color(1, 1, 1, 1));
    // Two triangles; texture row 0 at y = h, the top of the screen. Pixel centres lie on
    // whole coordinates: moved by half a pixel, each texel of a texture of the client's
    // size meets a pixel centre and is drawn as it is instead of blurred by half a texel.
    const float shift = texelsOnPixels ? 0.5f : 0.0f;
    const float l = -shift, r = w - shift, b = shift, t = h + shift;
    const ScreenVertex quad[6] = {{l, b, 1, white, 0, 1}, {l, t, 1, white, 0, 0}, {r, t, 1, white, 1, 0},
                                  {r, t, 1, white, 1, 0}, {r, b, 1, white, 1, 1}, {l, b, 1, white, 0, 1}};

    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixOrthoOffCenterLH(&projection, 0.0f, w, 0.0f, h, 0.01f, 100.0f);
    // Straight to the device: the wrapper's world matrix stays the scene's.
    const D3DMATRIX rawIdentity = ToDevice(identity), rawProjection = ToDevice(projection);
    device->SetTransform(D3DTS_WORLD, &rawIdentity);
    device->SetTransform(D3DTS_VIEW, &rawIdentity);
    device->SetTransform(D3DTS_PROJECTION, &rawProjection);

    RenderDevice::SetBlendMode(splash ? RenderDevice::kBlendAlpha : RenderDevice::kBlendNormal);
    RenderDevice::SetRenderState(D3DRS_CLIPPING, 1);
    RenderDevice::SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    RenderDevice::SetRenderState(D3DRS_ZENABLE, 0);
    RenderDevice::SetRenderState(D3DRS_ZWRITEENABLE, 0);
    RenderDevice::SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Forgets a programme in use (and the state shadows with it).
    RenderDevice::SetVertexShader(nullptr);
    ApplyDefaultPixelShader();
    RenderDevice::SetSamplerState(0, D3DTSS_MINFILTER, settings.minFilter);
    RenderDevice::SetSamplerState(0, D3DTSS_MAGFILTER, settings.magFilter);
    RenderDevice::SetSamplerState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    RenderDevice::SetSamplerState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    RenderDevice::SetSamplerState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    RenderDevice::SetTexture(0, texture);
    RenderDevice::SetVertexShaderHandle(kScreenFvf);
    RenderDevice::DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(ScreenVertex));
}

}  // namespace

void DrawFullscreenTexture(D3DTexture* texture, bool texelsOnPixels) {
    DrawOverScreen(texture, false, texelsOnPixels);
}

void ShowSplashScreens() {
    Seams::GameEngineShowCursor(false);
    FileSysBase* files = FileSysBase::Get();
    if (!files) return;
    const String mask(kSplashMask);
    FileSys_Directory* folder = files->FindOwner(mask);
    if (!folder) return;
    files->SetCurrentDirectory(folder);
    Set<String> names;
    for (String path = files->FindFirstFile(mask); !path.empty(); path = files->FindNextFile(mask))
        names.insert(path.GetFileName());

    for (const String& name : names) {
        const Handle<D3DTexture> image(name);
        auto* texture = static_cast<D3DTexture*>(image.GetHandleObjectPointer());
        if (!texture || !RenderDevice::GetDevice() || RenderDevice::IsInScene()) continue;
        RenderDevice::BeginScene();
        DrawOverScreen(texture, true, false);
        RenderDevice::EndScene();
        PresentFrame();
        PlatformClock::Get().SleepMs(kSplashWaitMs);
    }
}
