/*
 * Creates a small windowed device with no window handle on the first call, keeps it in file-wide
 * pointers for later calls, and publishes it through the renderer's seam until exit.
 */
#include "platform/d3d8/HeadlessDevice.h"

#include <cstdlib>
#include <cstring>

#include "core/Seams.h"

namespace {

IDirect3D8* gD3D = nullptr;
IDirect3DDevice8* gDevice = nullptr;

} // namespace

IDirect3DDevice8* HeadlessDevice::Make() {
    if (gDevice) return gDevice;
    // Has to be set before Direct3D starts, because Mesa reads it when it picks its driver.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    gD3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (!gD3D) std::abort();
    D3DPRESENT_PARAMETERS p;
    std::memset(&p, 0, sizeof p);
    p.BackBufferWidth = 64;
    p.BackBufferHeight = 48;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    if (gD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &gDevice) != D3D_OK)
        std::abort();
    Seams::RendererDevice.Fill([] { return gDevice; });
    // The seam is emptied first, so nobody can fetch the device through it once it is released.
    std::atexit([] {
        Seams::RendererDevice.Fill(nullptr);
        gDevice->Release();
        gD3D->Release();
    });
    return gDevice;
}
