#pragma once
// The headless device for targets whose files hold textures: made once, answered
// by the renderer's device seam, released at exit.
#include <cstdlib>
#include <cstring>

#include "core/Seams.h"
#include "platform/d3d8/D3D8Interfaces.h"

namespace FuzzDevice {

inline IDirect3D8* gD3D = nullptr;
inline IDirect3DDevice8* gDevice = nullptr;

inline IDirect3DDevice8* Make()
{
    if (gDevice)
        return gDevice;
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    gD3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (!gD3D)
        std::abort();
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
    std::atexit([] {
        Seams::RendererDevice.Fill(nullptr);
        gDevice->Release();
        gD3D->Release();
    });
    return gDevice;
}

} // namespace FuzzDevice
