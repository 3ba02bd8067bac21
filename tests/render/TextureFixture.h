/*
 * Runs the real texture code against the headless device and records what it reports. SetUp
 * publishes the device in a static, since the seam's captureless lambda and the static helpers
 * have no fixture object to ask, then registers serialization and swaps in the report recorder;
 * TearDown undoes this before the base class takes the device away. Tests build a texture from
 * known texels, may send it through a file with Write and Read, and compare the texels Level
 * returns.
 */
#pragma once
// Textures on the headless device: the renderer's device seam answers the
// fixture's device, console reports are recorded, and a mounted temporary game
// folder takes the files written.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Seams.h"
#include "d3dx/D3DXDeviceFixture.h"
#include "d3dx/D3DXTestSupport.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/StreamTestSupport.h"
#include "render/texture/D3DTexture.h"

struct TextureReport {
    std::string channel;
    std::string text;
};

class TextureOnDevice : public D3DXOnDevice {
protected:
    void SetUp() override {
        D3DXOnDevice::SetUp();
        sDevice = device;
        mDeviceSeam.emplace(Seams::RendererDevice, [] { return sDevice; });
        RegisterIntrinsicSerialize();
        GetMetaClassDescription<D3DTexture>();
        // The list is a function static that outlives each test, so it starts empty here.
        Reports().clear();
        mOldWatcher = SetConsoleReportWatcher(&Record);
    }
    void TearDown() override {
        SetConsoleReportWatcher(mOldWatcher);
        // The seam goes before sDevice is cleared, so it cannot answer a null device in between.
        mDeviceSeam.reset();
        sDevice = nullptr;
        D3DXOnDevice::TearDown();
    }

    static std::vector<TextureReport>& Reports() {
        static std::vector<TextureReport> reports;
        return reports;
    }
    static void Record(int, const char* channel, const String& text) {
        // A null channel is recorded as an empty one, and the explicit size keeps text with
        // embedded zero bytes whole.
        Reports().push_back({channel ? channel : "", std::string(text.c_str(), text.size())});
    }
    static size_t CountOn(const char* channel) {
        size_t n = 0;
        for (const TextureReport& r : Reports()) n += r.channel == channel;
        return n;
    }

    // A texture made through D3DX in `format` holding `image` in level 0.
    static void Make(D3DTexture& t, uint32_t w, uint32_t h, D3DFORMAT format, const d3dx::TexelImage& image,
                     bool mipmapped = false) {
        // The create call overwrites mpD3DTexture, so what the texture held is released first.
        t.ReleaseResources();
        // A level count of 0 asks D3DX for the whole chain, so 8 x 8 gets four levels; Fill writes
        // level 0 alone and GenerateMipLevels has to supply the rest.
        ASSERT_EQ(D3DXCreateTexture(sDevice, w, h, mipmapped ? 0 : 1, 0, format, D3DPOOL_MANAGED, &t.mpD3DTexture),
                  D3D_OK);
        Fill(t.mpD3DTexture, 0, image);
        t.RefreshDescription();
        if (mipmapped) t.GenerateMipLevels();
    }
    // The same from raw 4-byte texels (B, G, R, A), rows packed.
    static void MakeArgb(D3DTexture& t, uint32_t w, uint32_t h, const std::vector<uint8_t>& texels) {
        t.ReleaseResources();
        ASSERT_EQ(D3DXCreateTexture(sDevice, w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t.mpD3DTexture), D3D_OK);
        t.RefreshDescription();
        int pitch = 0;
        auto* bits = static_cast<uint8_t*>(t.Lock(pitch, 0));
        ASSERT_NE(bits, nullptr);
        // Rows are copied one by one because the locked pitch may exceed w * 4; texels must hold w
        // * h * 4 bytes.
        for (uint32_t y = 0; y < h; ++y) std::memcpy(bits + size_t(y) * pitch, &texels[size_t(y) * w * 4], w * 4);
        t.Unlock(0);
    }
    static std::vector<uint8_t> Level(const D3DTexture& t, uint32_t level = 0) { return Bytes(t.mpD3DTexture, level); }

    static void Write(D3DTexture& t, const String& path) {
        MetaStream out;
        ASSERT_TRUE(out.Open(path, MetaStream::eMode_Write));
        PerformSerialize(&t, GetMetaClassDescription<D3DTexture>(), out);
        ASSERT_TRUE(out.Close());
    }
    // The texture a file loads as, or null when its load fails.
    static D3DTexture* Read(const String& path) {
        MetaLoadRequest request;
        request.mName = path;
        MetaOp_LoadDefault(nullptr, GetMetaClassDescription<D3DTexture>(), nullptr, &request);
        return static_cast<D3DTexture*>(request.mpObject);
    }
    static void Delete(D3DTexture* t) { GetMetaClassDescription<D3DTexture>()->Delete(t); }

    static inline IDirect3DDevice8* sDevice = nullptr;
    std::optional<ScopedSeamFill<Seam<IDirect3DDevice8*()>>> mDeviceSeam;
    ConsoleReportWatcher mOldWatcher = nullptr;
};
