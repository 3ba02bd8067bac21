// Texture files read from arbitrary bytes on the headless device, then the
// derived textures a stage set-up asks for: stored sizes, formats, level
// counts, image lengths and the enciphered image may be anything.
//
// The seeds in corpus/d3dtx are files the serialiser wrote, each also in the
// plain (unscrambled) form of the container, whose mutations reach the fields
// themselves; run with D3DTX_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/FuzzDataFolder.h"
#include "core/Seams.h"
#include "meta/MetaOpIntrinsics.h"
#include "platform/PlatformFile.h"
#include "platform/d3d8/D3D8Interfaces.h"
#include "platform/d3d8/HeadlessDevice.h"
#include "platform/d3dx/D3DX8.h"
#include "render/texture/D3DTexture.h"

namespace {

IDirect3DDevice8* gDevice = nullptr;

// A texture of the format and size whose level 0 holds a pattern.
void Seed(const char* name, D3DFORMAT format, uint32_t w, uint32_t h, bool mipmapped, bool encrypted,
          const std::string& folder)
{
    D3DTexture t;
    t.mName = name;
    if (D3DXCreateTexture(gDevice, w, h, mipmapped ? 0 : 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t.mpD3DTexture) !=
        D3D_OK)
        std::abort();
    t.RefreshDescription();
    int pitch = 0;
    auto* bits = static_cast<uint8_t*>(t.Lock(pitch, 0));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w * 4; ++x)
            bits[size_t(y) * size_t(pitch) + x] = uint8_t(x * 13 + y * 7);
    t.Unlock(0);
    t.ConvertFormat(format);
    if (mipmapped)
        t.GenerateMipLevels();
    t.mbIsMipMapped = mipmapped;
    t.mbEncrypted = encrypted;
    FuzzDataFolder::WriteSeed(name, t, folder);
    FuzzDataFolder::WritePlainSeed(name, folder);
}

void WriteSeeds(const std::string& folder)
{
    Seed("argb.d3dtx", D3DFMT_A8R8G8B8, 16, 16, false, false, folder);
    Seed("argb_mip_enc.d3dtx", D3DFMT_A8R8G8B8, 32, 32, true, true, folder);
    Seed("xrgb_odd.d3dtx", D3DFMT_X8R8G8B8, 7, 3, false, false, folder);
    Seed("dxt1_mip.d3dtx", D3DFMT_DXT1, 32, 16, true, false, folder);
    Seed("dxt5_enc.d3dtx", D3DFMT_DXT5, 16, 16, false, true, folder);
    Seed("one.d3dtx", D3DFMT_A8R8G8B8, 1, 1, true, false, folder);

    // Without image data: the texture is imported from its source when read.
    D3DTexture empty;
    empty.mName = "noimage.d3dtx";
    empty.mImportName = "missing.tga";
    empty.mbUsedAsBumpmap = true;
    FuzzDataFolder::WriteSeed("noimage.d3dtx", empty, folder);
    FuzzDataFolder::WritePlainSeed("noimage.d3dtx", folder);

    // Derived textures made again after loading.
    D3DTexture derived;
    derived.mName = "derived.d3dtx";
    if (D3DXCreateTexture(gDevice, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &derived.mpD3DTexture) != D3D_OK)
        std::abort();
    derived.RefreshDescription();
    derived.GetBumpMap();
    derived.GetDetailMap(0.5f);
    FuzzDataFolder::WriteSeed("derived.d3dtx", derived, folder);
    FuzzDataFolder::WritePlainSeed("derived.d3dtx", folder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzDataFolder::Start("D3DTX_WRITE_SEEDS", &WriteSeeds, [] {
        GetMetaClassDescription<D3DTexture>();
        gDevice = HeadlessDevice::Make();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    String input = FuzzDataFolder::WriteInput(data, size);
    {
        D3DTexture texture;
        MetaStream s;
        if (s.Open(input, MetaStream::eMode_Read)) {
            PerformSerialize(&texture, GetMetaClassDescription<D3DTexture>(), s);
            if (!s.HasFailed()) {
                texture.GetBumpMap();
                texture.PrepareAlphaHDR();
                texture.ClassifyAlpha();
            }
        }
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}
