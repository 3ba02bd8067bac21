#pragma once
// A started script host over a mounted game folder, with the renderer's device
// seam answering a headless device: resources written into the game data home
// load through the scripts' names.
#include <initializer_list>
#include <string>

#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "render/texture/D3DTexture.h"
#include "script/ScriptFilesFixture.h"
#include "support/SeamDevice.h"

class ScriptOnDevice : public ScriptFilesFixture {
protected:
    void SetUp() override {
        ScriptFilesFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(mDevice.Open());
        GetMetaClassDescription<D3DTexture>();
        Mount();
    }
    void TearDown() override {
        // The cache's resources go before the device.
        ScriptFilesFixture::TearDown();
        mDevice.Close();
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

    SeamDevice mDevice;
};
