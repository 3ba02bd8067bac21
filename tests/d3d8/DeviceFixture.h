/*
 * Gives device tests a ready Direct3D object and device, and a way to read a surface back as plain
 * pixels. SetUp creates both through WindowedParameters, which tests also call to get parameters
 * for Reset or for further devices. TearDown demands that both reference counts reach zero, so a
 * test must release each surface, texture or device it took.
 */
#pragma once
// A headless device of 64×48 with a depth buffer, made fresh for each test.
#include "platform/d3d8/D3D8Interfaces.h"
#include "platform/d3d8/D3D8TestSwitches.h"
#include "support/SoftwareGL.h"

#include <gtest/gtest.h>

#include <cstring>

inline D3DPRESENT_PARAMETERS WindowedParameters(uint32_t width, uint32_t height) {
    D3DPRESENT_PARAMETERS p;
    // Fields not set below stay zero, which means no multisampling and no window handle.
    std::memset(&p, 0, sizeof p);
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    return p;
}

class DeviceFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kWidth = 64, kHeight = 48;

    void SetUp() override {
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS p = WindowedParameters(kWidth, kHeight);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING,
                                    &p, &device),
                  D3D_OK);
    }
    void TearDown() override {
        // The null checks matter when SetUp stopped halfway: TearDown still runs then, perhaps
        // without a device.
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }

    // Every pixel of an X8R8G8B8 or A8R8G8B8 surface, as 0xAARRGGBB.
    static std::vector<uint32_t> Pixels(IDirect3DSurface8* surface) {
        D3DSURFACE_DESC desc;
        EXPECT_EQ(surface->GetDesc(&desc), D3D_OK);
        D3DLOCKED_RECT locked;
        std::vector<uint32_t> out;
        // A failed lock gives an empty vector, so callers should check the size before they index
        // it.
        if (surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return out;
        for (uint32_t y = 0; y < desc.Height; ++y) {
            // Pitch is in bytes and may be larger than Width * 4, so the row is found on a byte
            // pointer and only then read as pixels.
            const auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch);
            out.insert(out.end(), row, row + desc.Width);
        }
        surface->UnlockRect();
        return out;
    }

    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};
