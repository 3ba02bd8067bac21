#pragma once
// A headless device made for a test (64 x 48 unless told otherwise), answered
// by the renderer's device seam until it is closed. The seam takes a plain
// function, so the device sits in a static: one open at a time.
#include <optional>

#include "core/Seams.h"
#include "d3d8/DeviceFixture.h"

class SeamDevice {
public:
    // Use under ASSERT_NO_FATAL_FAILURE: a device that cannot be made fails the test.
    void Open(uint32_t width = 64, uint32_t height = 48) {
        mD3D = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(mD3D, nullptr);
        D3DPRESENT_PARAMETERS p = WindowedParameters(width, height);
        ASSERT_EQ(mD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &sDevice),
                  D3D_OK);
        mSeam.emplace(Seams::RendererDevice, [] { return sDevice; });
    }
    // Empties the seam and releases the device, which nothing may still hold:
    // whatever the test made on it must be gone first.
    void Close() {
        mSeam.reset();
        if (sDevice) {
            EXPECT_EQ(sDevice->Release(), 0u);
        }
        sDevice = nullptr;
        if (mD3D) {
            EXPECT_EQ(mD3D->Release(), 0u);
        }
        mD3D = nullptr;
    }
    static IDirect3DDevice8* Get() { return sDevice; }

private:
    static inline IDirect3DDevice8* sDevice = nullptr;
    IDirect3D8* mD3D = nullptr;
    std::optional<ScopedSeamFill<Seam<IDirect3DDevice8*()>>> mSeam;
};
