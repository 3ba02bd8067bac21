#pragma once
// A device ready to draw: in a scene, identity transforms, no culling, no depth test;
// vertices given in pixels of the 64×48 back buffer (integers are pixel centres, as on
// Direct3D) become clip coordinates through the projection set here.
#include "DeviceFixture.h"

#include <cstdint>
#include <vector>

struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
};
struct TexVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(ColorVertex) == 16 && sizeof(TexVertex) == 24);

inline constexpr uint32_t kColorFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
inline constexpr uint32_t kTexFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class DrawFixture : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        if (!device) return;
        // Pixels to clip space: x from 0 to W, y from 0 (top) to H (bottom), z as given.
        D3DMATRIX pixels{};
        pixels.m[0][0] = 2.0f / float(kWidth);
        pixels.m[1][1] = -2.0f / float(kHeight);
        pixels.m[2][2] = 1.0f;
        pixels.m[3][0] = -1.0f;
        pixels.m[3][1] = 1.0f;
        pixels.m[3][3] = 1.0f;
        ASSERT_EQ(device->SetTransform(D3DTS_PROJECTION, &pixels), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE), D3D_OK);
        ASSERT_EQ(device->SetVertexShader(kColorFVF), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0),
                  D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
    }
    void TearDown() override {
        if (device) device->EndScene();
        DeviceFixture::TearDown();
    }

    std::vector<uint32_t> Frame() {
        IDirect3DSurface8* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        if (!back) return {};
        std::vector<uint32_t> out = Pixels(back);
        back->Release();
        for (uint32_t& p : out) p &= 0x00FFFFFF;
        return out;
    }
    static uint32_t At(const std::vector<uint32_t>& frame, uint32_t x, uint32_t y) {
        return frame[size_t(y) * kWidth + x];
    }

    // A quad from (x0, y0) to (x1, y1) in pixels as two triangles of a list.
    template <class Vertex>
    static std::vector<Vertex> Quad(float x0, float y0, float x1, float y1, float z, D3DCOLOR c) {
        auto at = [&](float x, float y) {
            Vertex v{};
            v.x = x;
            v.y = y;
            v.z = z;
            v.color = c;
            return v;
        };
        return {at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y0), at(x1, y1), at(x0, y1)};
    }
    void DrawColorQuad(float x0, float y0, float x1, float y1, float z, D3DCOLOR c) {
        const std::vector<ColorVertex> v = Quad<ColorVertex>(x0, y0, x1, y1, z, c);
        ASSERT_EQ(device->SetVertexShader(kColorFVF), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v.data(), sizeof(ColorVertex)),
                  D3D_OK);
    }

    // A texture of one level filled from 0xAARRGGBB texels, row by row.
    IDirect3DTexture8* MakeTexture(uint32_t width, uint32_t height,
                                   const std::vector<uint32_t>& argb) {
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                        &texture),
                  D3D_OK);
        if (!texture) return nullptr;
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                        argb.data() + size_t(y) * width, width * 4);
        texture->UnlockRect(0);
        return texture;
    }

    static constexpr D3DCOLOR kClear = 0x00102030;
};
