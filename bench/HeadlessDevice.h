#pragma once
// The device every rendering bench draws on: our Direct3D 8 device over a
// software GL context, with an X8R8G8B8 back buffer and, unless asked otherwise,
// a D24S8 depth buffer. `device` stays null when it cannot be made.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/Seams.h"
#include "platform/d3d8/D3D8Interfaces.h"

struct HeadlessDevice {
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;

    HeadlessDevice(uint32_t width, uint32_t height, bool depth = true) {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p;
        std::memset(&p, 0, sizeof p);
        p.BackBufferWidth = width;
        p.BackBufferHeight = height;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = 1;
        p.EnableAutoDepthStencil = depth ? 1 : 0;
        p.AutoDepthStencilFormat = depth ? D3DFMT_D24S8 : D3DFMT_UNKNOWN;
        if (d3d) d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &device);
    }
    ~HeadlessDevice() {
        if (device) device->Release();
        if (d3d) d3d->Release();
    }
    HeadlessDevice(const HeadlessDevice&) = delete;
    HeadlessDevice& operator=(const HeadlessDevice&) = delete;
};

// Hands `device` to the renderer's device seam, as device creation would, so
// resources read by a bench make their device objects on it.
inline void UseAsRendererDevice(IDirect3DDevice8* device) {
    static IDirect3DDevice8* current = nullptr;
    current = device;
    Seams::RendererDevice.Fill([] { return current; });
}
