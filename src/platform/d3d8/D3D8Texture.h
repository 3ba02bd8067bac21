#pragma once
// A texture: a CPU copy of every level, uploaded to one GL texture before it is drawn
// (formats GL lacks are converted on the way), and a surface per level that counts on
// the texture.
#include "platform/d3d8/D3D8DeviceChild.h"
#include "platform/d3d8/D3D8Interfaces.h"
#include "platform/d3d8/D3D8Level.h"

#include <memory>
#include <vector>

class D3D8Surface;

class D3D8Texture final : public IDirect3DTexture8, public D3D8DeviceChild {
public:
    // The levels must be valid for the format (the device checks them).
    D3D8Texture(D3D8Device* device, uint32_t width, uint32_t height, uint32_t levels,
                uint32_t usage, D3DFORMAT format, D3DPOOL pool);
    ~D3D8Texture() override;
    // False when a level could not be allocated.
    bool IsComplete() const { return mComplete; }

    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override { return GiveDevice(device); }
    uint32_t SetPriority(uint32_t priority) override { return ExchangePriority(priority); }
    uint32_t GetPriority() override { return Priority(); }
    void PreLoad() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    uint32_t SetLOD(uint32_t lod) override;
    uint32_t GetLOD() override { return mLod; }
    uint32_t GetLevelCount() override { return uint32_t(mLevels.size()); }
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                     uint32_t flags) override;
    HRESULT UnlockRect(uint32_t level) override;
    HRESULT AddDirtyRect(const RECT* rect) override;

    D3DFORMAT Format() const { return mFormat; }
    D3D8Level* Level(uint32_t level) { return level < mLevels.size() ? &mLevels[level] : nullptr; }
    // The GL texture with every written level uploaded; 0 without a device or context.
    unsigned GLTexture();

protected:
    void ReleaseGL() override;

private:
    uint32_t mRefs = 1;
    D3DFORMAT mFormat;
    uint32_t mUsage;
    D3DPOOL mPool;
    uint32_t mLod = 0;
    bool mComplete = true;
    std::vector<D3D8Level> mLevels;
    std::vector<std::unique_ptr<D3D8Surface>> mSurfaces;
    unsigned mGLTexture = 0;
};
