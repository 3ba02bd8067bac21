#pragma once
// A surface: a level of a texture (counting on the texture), a stand-alone image
// surface in system memory, or the device's back buffer, whose locks read the
// framebuffer and whose unlocks write it back.
#include "platform/d3d8/D3D8DeviceChild.h"
#include "platform/d3d8/D3D8Interfaces.h"
#include "platform/d3d8/D3D8Level.h"

class D3D8Texture;

class D3D8Surface final : public IDirect3DSurface8, public D3D8DeviceChild {
public:
    enum class Kind { TextureLevel, Image, BackBuffer };

    // A level of a texture.
    D3D8Surface(D3D8Texture* container, uint32_t level, uint32_t usage, D3DPOOL pool);
    // An image surface or the back buffer, with its own copy.
    D3D8Surface(D3D8Device* device, Kind kind, uint32_t width, uint32_t height,
                D3DFORMAT format);
    ~D3D8Surface() override;
    bool IsComplete() const { return mKind == Kind::TextureLevel || !mOwn.bytes.empty(); }

    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT GetContainer(IDirect3DTexture8** texture) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect() override;

    Kind SurfaceKind() const { return mKind; }
    uint32_t RefCount() const { return mRefs; }
    // The CPU copy (a texture level's own level).
    D3D8Level* Texels();
    // Marks a texture level for upload after a write from outside a lock.
    void MarkWritten();

private:
    Kind mKind;
    uint32_t mRefs = 1;
    D3D8Texture* mContainer = nullptr;
    uint32_t mLevel = 0;
    uint32_t mUsage = 0;
    D3DPOOL mPool = D3DPOOL_SYSTEMMEM;
    D3D8Level mOwn;
};
