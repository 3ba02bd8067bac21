#pragma once
// A started script host over a mounted game folder, with the renderer's device
// seam answering a headless device: resources written into the game data home
// load through the scripts' names.
#include <initializer_list>
#include <optional>
#include <string>

#include "app/Seams.h"
#include "d3d8/DeviceFixture.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "render/texture/D3DTexture.h"
#include "script/ScriptFilesFixture.h"

class ScriptOnDevice : public ScriptFilesFixture {
protected:
    void SetUp() override {
        ScriptFilesFixture::SetUp();
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS p = WindowedParameters(64, 48);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &sDevice), D3D_OK);
        mSeam.emplace(Seams::RendererDevice, [] { return sDevice; });
        GetMetaClassDescription<D3DTexture>();
        Mount();
    }
    void TearDown() override {
        // The cache's resources go before the device.
        ScriptFilesFixture::TearDown();
        mSeam.reset();
        if (sDevice) {
            EXPECT_EQ(sDevice->Release(), 0u);
        }
        sDevice = nullptr;
        if (d3d) d3d->Release();
    }

    // Writes `object` as the game data home's file `name`.
    template <class T> void WriteResource(const std::string& name, T& object) {
        MetaStream out;
        ASSERT_TRUE(out.Open(S(Home() + name), MetaStream::eMode_Write));
        PerformSerialize(&object, GetMetaClassDescription<T>(), out);
        ASSERT_TRUE(out.Close());
    }

    // Empty textures of 8 x 8 texels written as the home's files of these names.
    void WriteTextures(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            D3DTexture texture;
            texture.Create(8, 8, false, false);
            texture.mName = name;
            WriteResource(name, texture);
        }
    }

    static inline IDirect3DDevice8* sDevice = nullptr;
    IDirect3D8* d3d = nullptr;
    std::optional<ScopedSeamFill<Seam<IDirect3DDevice8*()>>> mSeam;
};
