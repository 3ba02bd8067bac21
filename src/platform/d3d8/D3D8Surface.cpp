/*
 * Routes each surface call one of two ways. A surface with a container passes its reference count,
 * description and locks on to the texture, while one without works on its own level, mOwn. For a
 * back buffer, LockRect fills mOwn from the device before granting the lock, and UnlockRect sends
 * it back if the lock left it dirty. Texels makes the same choice of level for code that works
 * without a lock.
 */
#include "platform/d3d8/D3D8Surface.h"

#include "platform/d3d8/D3D8Device.h"
#include "platform/d3d8/D3D8Texture.h"

D3D8Surface::D3D8Surface(D3D8Texture* container, uint32_t level, uint32_t usage, D3DPOOL pool)
    : D3D8DeviceChild(nullptr),
      mKind(Kind::TextureLevel),
      mContainer(container),
      mLevel(level),
      mUsage(usage),
      mPool(pool) {}

D3D8Surface::D3D8Surface(D3D8Device* device, Kind kind, uint32_t width, uint32_t height,
                         D3DFORMAT format)
    : D3D8DeviceChild(device),
      mKind(kind),
      mUsage(kind == Kind::BackBuffer ? D3DUSAGE_RENDERTARGET : 0),
      mPool(kind == Kind::BackBuffer ? D3DPOOL_DEFAULT : D3DPOOL_SYSTEMMEM) {
    mOwn.Allocate(format, width, height);
}

D3D8Surface::~D3D8Surface() = default;

uint32_t D3D8Surface::AddRef() {
    if (mContainer) return mContainer->AddRef();
    return ++mRefs;
}

uint32_t D3D8Surface::Release() {
    // The texture owns its level surfaces, so their mRefs stays unused and the delete below is
    // reached only by a surface that stands alone.
    if (mContainer) return mContainer->Release();
    const uint32_t n = --mRefs;
    if (n == 0) delete this;
    return n;
}

HRESULT D3D8Surface::GetDevice(IDirect3DDevice8** device) {
    if (mContainer) return mContainer->GetDevice(device);
    return GiveDevice(device);
}

HRESULT D3D8Surface::GetContainer(IDirect3DTexture8** texture) {
    if (!texture) return D3D8Refuse("GetContainer", "null argument");
    *texture = mContainer;
    // The caller's pointer has already been set to null here, so a refused call leaves no stale
    // texture in it.
    if (!mContainer) return D3D8Refuse("GetContainer", "the surface stands alone");
    mContainer->AddRef();
    return D3D_OK;
}

D3D8Level* D3D8Surface::Texels() { return mContainer ? mContainer->Level(mLevel) : &mOwn; }

void D3D8Surface::MarkWritten() { Texels()->dirty = true; }

HRESULT D3D8Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (mContainer) return mContainer->GetLevelDesc(mLevel, desc);
    if (!desc) return D3D8Refuse("GetDesc", "null argument");
    *desc = {mOwn.format, D3DRTYPE_SURFACE, mUsage, mPool, uint32_t(mOwn.bytes.size()),
             D3DMULTISAMPLE_NONE, mOwn.width, mOwn.height};
    return D3D_OK;
}

HRESULT D3D8Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    if (mContainer) return mContainer->LockRect(mLevel, locked, rect, flags);
    if (mKind == Kind::BackBuffer) {
        // Checked before the read-back, which would otherwise overwrite texels the holder of the
        // open lock has changed.
        if (mOwn.locked) return D3D8Refuse("LockRect", "the level is locked already");
        D3D8Device* device = OwnerDevice();
        if (!device || !device->ReadBackBuffer(mOwn))
            return D3D8Refuse("LockRect", "the device is gone");
        mOwn.dirty = false;   // only a write lock sends the texels back
    }
    return mOwn.Lock(rect, flags, locked, "LockRect");
}

HRESULT D3D8Surface::UnlockRect() {
    if (mContainer) return mContainer->UnlockRect(mLevel);
    const HRESULT hr = mOwn.Unlock("UnlockRect");
    // A refused unlock sends nothing.
    if (SUCCEEDED(hr) && mKind == Kind::BackBuffer && mOwn.dirty) {
        // Writes to a locked back buffer reach the framebuffer.
        if (D3D8Device* device = OwnerDevice()) device->WriteBackBuffer(mOwn);
        mOwn.dirty = false;
    }
    return hr;
}
