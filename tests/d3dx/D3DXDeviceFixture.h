/*
 * The helpers reach a texture only through its own Direct3D 8 calls: the level's description gives
 * format and size, a lock gives bytes and pitch, and the codec turns those bytes into a TexelImage
 * or back. Each successful lock is undone before its helper returns, so helpers can follow one
 * another on the same level. Wrong results are reported through gtest from inside the helper,
 * except where noted.
 */
#pragma once
// The device tests' headless device, with an 800×600 back buffer, made fresh for
// each test, and helpers that read and write texture levels in the working form.
#include "d3d8/DeviceFixture.h"
#include "platform/d3d8/D3D8Interfaces.h"
#include "platform/d3dx/D3DX8.h"
#include "platform/d3dx/PixelCodec.h"
#include "platform/d3dx/PixelFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

class D3DXOnDevice : public DeviceFixture {
protected:
    // The screenshot size of the renderer's first device.
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so tests may use the device without
        // checking it.
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS p = WindowedParameters(800, 600);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
    }

    // Through D3DXCreateTexture; null when it fails.
    IDirect3DTexture8* Make(uint32_t w, uint32_t h, uint32_t levels, D3DFORMAT format, HRESULT expect = D3D_OK);

    static D3DSURFACE_DESC Desc(IDirect3DTexture8* t, uint32_t level) {
        D3DSURFACE_DESC d{};
        EXPECT_EQ(t->GetLevelDesc(level, &d), D3D_OK);
        return d;
    }
    static d3dx::TexelImage Read(IDirect3DTexture8* t, uint32_t level);
    static void Fill(IDirect3DTexture8* t, uint32_t level, const d3dx::TexelImage& image);
    // The level's rows, packed.
    static std::vector<uint8_t> Bytes(IDirect3DTexture8* t, uint32_t level);
    // The caller owns the reference that GetSurfaceLevel adds and must release it.
    static IDirect3DSurface8* Surface(IDirect3DTexture8* t, uint32_t level = 0) {
        IDirect3DSurface8* s = nullptr;
        EXPECT_EQ(t->GetSurfaceLevel(level, &s), D3D_OK);
        return s;
    }
    // Release returns the count after its decrement, so the pair leaves it unchanged: 2 goes to 3,
    // and back to the 2 returned.
    static uint32_t Refs(IDirect3DUnknown8* object) {
        object->AddRef();
        return object->Release();
    }
};

inline IDirect3DTexture8* D3DXOnDevice::Make(uint32_t w, uint32_t h, uint32_t levels, D3DFORMAT format,
                                             HRESULT expect) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(D3DXCreateTexture(device, w, h, levels, 0, format, D3DPOOL_MANAGED, &t), expect);
    return t;
}

inline d3dx::TexelImage D3DXOnDevice::Read(IDirect3DTexture8* t, uint32_t level) {
    const D3DSURFACE_DESC d = Desc(t, level);
    d3dx::TexelImage image;
    D3DLOCKED_RECT locked;
    // ASSERT macros need a void function, so a failed lock is recorded by hand and an empty image
    // returned.
    if (t->LockRect(level, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) {
        ADD_FAILURE() << "level " << level << " does not lock";
        return image;
    }
    EXPECT_TRUE(d3dx::DecodeTexels(d.Format, static_cast<uint8_t*>(locked.pBits), size_t(locked.Pitch), d.Width,
                                   d.Height, image));
    t->UnlockRect(level);
    return image;
}

inline void D3DXOnDevice::Fill(IDirect3DTexture8* t, uint32_t level, const d3dx::TexelImage& image) {
    const D3DSURFACE_DESC d = Desc(t, level);
    D3DLOCKED_RECT locked;
    // A failed assertion leaves only Fill; the calling test runs on.
    ASSERT_EQ(t->LockRect(level, &locked, nullptr, 0), D3D_OK);
    EXPECT_TRUE(d3dx::EncodeTexels(d.Format, image, static_cast<uint8_t*>(locked.pBits), size_t(locked.Pitch)));
    t->UnlockRect(level);
}

inline std::vector<uint8_t> D3DXOnDevice::Bytes(IDirect3DTexture8* t, uint32_t level) {
    const D3DSURFACE_DESC d = Desc(t, level);
    // Block formats are copied by rows of blocks: DXT1 at 8×8 is 2 rows of 16 bytes.
    const size_t row = size_t(d3dx::PackedRowBytes(d.Format, d.Width));
    const size_t rows = size_t(D3DFormatBlockRows(d.Format, d.Height));
    std::vector<uint8_t> out(row * rows);
    D3DLOCKED_RECT locked;
    // A failed lock gives an empty vector and records no failure.
    if (t->LockRect(level, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return {};
    // The pitch may exceed the packed row, so rows are copied singly and the padding is dropped.
    for (size_t y = 0; y < rows; ++y)
        std::memcpy(out.data() + y * row, static_cast<uint8_t*>(locked.pBits) + y * size_t(locked.Pitch), row);
    t->UnlockRect(level);
    return out;
}
