// The mesh class's texture imports: a material's image becomes a texture
// resource (saved beside the game's textures), a light map falls back to
// opaque white, and one texture is laid over another where it is opaque.
#include <cstring>

#include "core/Console.h"
#include "meta/MetaStream.h"
#include "render/mesh/D3DMesh.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCache.h"

Handle<D3DTexture> ImportMeshTexture(Set<String>& imported, const String& imageFile, bool mipmapped, bool compress,
                                     bool bump) {
    if (imageFile.empty()) return Handle<D3DTexture>();
    String name = imageFile.GetFileName();
    name.SetExtension("d3dtx");
    if (bump) name = String("bmap_") + name;
    if (imported.count(name)) return Handle<D3DTexture>(name);

    Handle<D3DTexture> handle;
    if (gpObjCache) {
        handle = gpObjCache->Find(name);
        if (!handle.mpHandleObjectInfo || handle.GetObjectName().empty()) {
            auto* texture = static_cast<D3DTexture*>(GetMetaClassDescription<D3DTexture>()->New());
            texture->mName = name;
            handle = gpObjCache->Create(name, texture, GetMetaClassDescription<D3DTexture>());
        }
    }
    if (auto* texture = static_cast<D3DTexture*>(handle.GetHandleObjectPointer())) {
        // An image that does not import would be saved as a texture with no picture,
        // drawn grey: nothing is written, and the maker learns which image and why.
        if (!texture->Import(imageFile.c_str(), mipmapped, compress)) {
            ConsoleReport(0, "GameData",
                              "\"" + imageFile + "\" could not be imported as the texture \"" + name +
                                  "\": " + D3DTexture::ImportProblem(imageFile.c_str()) + "; nothing is written");
            return Handle<D3DTexture>();
        }
        if (bump) texture->ConvertFormat(D3DFMT_A8L8);
        // An empty file first, so the save finds where the texture belongs. A texture
        // that is not written is no texture of the game: a mesh naming it would draw
        // grey. The write said why ("GameData"); the maker gets the empty handle.
        FileSysBase* fileSys = FileSysBase::Get();
        MetaStream placeholder;
        if (!fileSys ||
            !placeholder.Open(fileSys->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) + "Textures\\" + name,
                              MetaStream::eMode_Write) ||
            !placeholder.Close() || !handle.Save()) {
            if (handle.mpHandleObjectInfo) handle.mpHandleObjectInfo->SetFlags(HandleObjectInfo::eNotPurgeable);
            return Handle<D3DTexture>();
        }
    }
    imported.insert(name);
    return handle;
}

D3DTexture* LoadLightMapOrWhite(const String& imageFile) {
    auto* texture = new D3DTexture;
    if (!texture->Import(imageFile.c_str(), false, false)) {
        texture->CreateBlank(512, 512);
        int pitch = 0;
        if (void* bits = texture->Lock(pitch, 0)) {
            std::memset(bits, 0xFF, size_t(pitch) * texture->mHeight);
            texture->Unlock(0);
        }
    }
    texture->PrepareAlphaHDR();
    return texture;
}

void MergeTextureByAlpha(D3DTexture& target, D3DTexture& source) {
    source.ConvertFormat(D3DFMT_A8R8G8B8);
    int targetPitch = 0, sourcePitch = 0;
    auto* to = static_cast<uint8_t*>(target.Lock(targetPitch, 0));
    if (!to) return;
    auto* from = static_cast<uint8_t*>(source.Lock(sourcePitch, 0));
    if (from) {
        // Only the part both textures cover.
        const uint32_t w = std::min(target.mWidth, source.mWidth), h = std::min(target.mHeight, source.mHeight);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* s = from + size_t(y) * size_t(sourcePitch) + 4 * x;
                if (s[3] > 7) std::memcpy(to + size_t(y) * size_t(targetPitch) + 4 * x, s, 4);
            }
        source.Unlock(0);
    }
    target.Unlock(0);
}
