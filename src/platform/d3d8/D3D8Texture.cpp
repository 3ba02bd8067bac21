/*
 * Keeps the texels in CPU levels and brings the GL texture up to date only when GLTexture is
 * called. Locks and AddDirtyRect work on the CPU levels; the next GLTexture call uploads the dirty
 * ones and clears their marks. Level surfaces are made on demand and owned here, with their
 * references counted on the texture, so the texture outlives the pointers it has handed out.
 */
#include "platform/d3d8/D3D8Texture.h"

#include "platform/d3d8/D3D8Device.h"
#include "platform/d3d8/D3D8Surface.h"
#include "platform/d3d8/D3D8TexelUpload.h"
#include "platform/d3d8/D3DFormatTable.h"
#include "platform/d3d8/GLHeaders.h"

#include <algorithm>

D3D8Texture::D3D8Texture(D3D8Device* device, uint32_t width, uint32_t height, uint32_t levels,
                         uint32_t usage, D3DFORMAT format, D3DPOOL pool)
    : D3D8DeviceChild(device), mFormat(format), mUsage(usage), mPool(pool), mLevels(levels) {
    // Once one level fails, the && skips allocation of the rest; the caller finds out through
    // IsComplete.
    for (uint32_t i = 0; i < levels; ++i)
        mComplete = mComplete && mLevels[i].Allocate(format, D3DLevelDimension(width, i),
                                                     D3DLevelDimension(height, i));
    mSurfaces.resize(levels);
}

D3D8Texture::~D3D8Texture() { DropGL(); }

uint32_t D3D8Texture::AddRef() { return ++mRefs; }

uint32_t D3D8Texture::Release() {
    const uint32_t n = --mRefs;
    if (n == 0) delete this;
    return n;
}

void D3D8Texture::PreLoad() {
    if (OwnerDevice() && OwnerDevice()->MakeCurrent()) GLTexture();
}

uint32_t D3D8Texture::SetLOD(uint32_t lod) {
    const uint32_t old = mLod;
    // Clamped to the last level: asking for 10 on a texture of 4 levels stores 3.
    mLod = std::min<uint32_t>(lod, GetLevelCount() - 1);
    return old;
}

HRESULT D3D8Texture::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) {
    if (!desc || level >= mLevels.size()) return D3D8Refuse("GetLevelDesc", "no such level");
    const D3D8Level& l = mLevels[level];
    *desc = {mFormat, D3DRTYPE_SURFACE, mUsage, mPool, uint32_t(l.bytes.size()),
             D3DMULTISAMPLE_NONE, l.width, l.height};
    return D3D_OK;
}

HRESULT D3D8Texture::GetSurfaceLevel(uint32_t level, IDirect3DSurface8** surface) {
    if (!surface || level >= mLevels.size()) return D3D8Refuse("GetSurfaceLevel", "no such level");
    // Made once and then kept, so repeated calls for a level return the same pointer.
    if (!mSurfaces[level]) mSurfaces[level] = std::make_unique<D3D8Surface>(this, level, mUsage, mPool);
    // A level surface counts on its texture.
    AddRef();
    *surface = mSurfaces[level].get();
    return D3D_OK;
}

HRESULT D3D8Texture::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                              uint32_t flags) {
    if (level >= mLevels.size()) return D3D8Refuse("LockRect", "no such level");
    return mLevels[level].Lock(rect, flags, locked, "LockRect");
}

HRESULT D3D8Texture::UnlockRect(uint32_t level) {
    if (level >= mLevels.size()) return D3D8Refuse("UnlockRect", "no such level");
    return mLevels[level].Unlock("UnlockRect");
}

// The rectangle is ignored, and the whole top level is uploaded again.
HRESULT D3D8Texture::AddDirtyRect(const RECT*) {
    mLevels[0].dirty = true;
    return D3D_OK;
}

unsigned D3D8Texture::GLTexture() {
    D3D8Device* device = OwnerDevice();
    if (!device || !device->MakeCurrent()) return 0;
    const bool fresh = mGLTexture == 0;
    if (fresh) glGenTextures(1, &mGLTexture);
    glBindTexture(GL_TEXTURE_2D, mGLTexture);
    if (fresh) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        // GL expects a full mip chain by default, so a texture with fewer levels would count as
        // incomplete without this limit.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(mLevels.size()) - 1);
        D3D8ApplySwizzle(mFormat);
    }
    for (size_t i = 0; i < mLevels.size(); ++i) {
        // A new GL texture has no level defined yet, so it gets them all, whatever their dirty
        // marks say.
        if (!fresh && !mLevels[i].dirty) continue;
        D3D8UploadLevel(mLevels[i], GLint(i), device->HasS3TC());
        mLevels[i].dirty = false;
    }
    return mGLTexture;
}

void D3D8Texture::ReleaseGL() {
    if (mGLTexture) glDeleteTextures(1, &mGLTexture);
    // With the name at zero, the next GLTexture call creates a new texture and refills it from the
    // CPU levels.
    mGLTexture = 0;
}
