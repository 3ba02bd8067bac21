#include "platform/d3d8/D3D8Buffer.h"

#include "platform/d3d8/D3D8Device.h"
#include "platform/d3d8/D3D8Level.h"
#include "platform/d3d8/GLHeaders.h"

D3D8BufferStore::D3D8BufferStore(uint32_t length, uint32_t usage, D3DPOOL pool)
    : mBytes(length, 0), mUsage(usage), mPool(pool) {}

HRESULT D3D8BufferStore::Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags,
                              const char* what) {
    if (!data) return D3D8Refuse(what, "null argument");
    *data = nullptr;
    if (offset > mBytes.size() || uint64_t(offset) + size > mBytes.size())
        return D3D8Refuse(what, "the range lies outside the buffer");
    // Write-only buffers read back too: their copy is what was written.
    *data = mBytes.data() + offset;
    ++mLocks;
    if (!(flags & D3DLOCK_READONLY)) mDirty = true;
    return D3D_OK;
}

HRESULT D3D8BufferStore::Unlock(const char* what) {
    if (mLocks == 0) return D3D8Refuse(what, "the buffer is not locked");
    --mLocks;
    return D3D_OK;
}

unsigned D3D8BufferStore::GLBuffer(unsigned target) {
    if (!mGLBuffer) {
        glGenBuffers(1, &mGLBuffer);
        mDirty = true;
    }
    glBindBuffer(target, mGLBuffer);
    if (mDirty) {
        glBufferData(target, GLsizeiptr(mBytes.size()), mBytes.data(),
                     (mUsage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        mDirty = false;
    }
    return mGLBuffer;
}

void D3D8BufferStore::ReleaseGL() {
    if (mGLBuffer) glDeleteBuffers(1, &mGLBuffer);
    mGLBuffer = 0;
    mDirty = true;
}

D3D8VertexBuffer::D3D8VertexBuffer(D3D8Device* device, uint32_t length, uint32_t usage,
                                   uint32_t fvf, D3DPOOL pool)
    : D3D8DeviceChild(device), mFVF(fvf), mStore(length, usage, pool) {}

D3D8VertexBuffer::~D3D8VertexBuffer() { DropGL(); }

uint32_t D3D8VertexBuffer::Release() {
    const uint32_t n = --mRefs;
    if (n == 0) delete this;
    return n;
}

HRESULT D3D8VertexBuffer::GetDevice(IDirect3DDevice8** device) {
    return GiveDevice(device);
}


HRESULT D3D8VertexBuffer::Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) {
    return mStore.Lock(offset, size, data, flags, "IDirect3DVertexBuffer8::Lock");
}

HRESULT D3D8VertexBuffer::Unlock() { return mStore.Unlock("IDirect3DVertexBuffer8::Unlock"); }

HRESULT D3D8VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3D8Refuse("GetDesc", "null argument");
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, mStore.Usage(), mStore.Pool(),
             mStore.Length(), mFVF};
    return D3D_OK;
}

D3D8IndexBuffer::D3D8IndexBuffer(D3D8Device* device, uint32_t length, uint32_t usage,
                                 D3DFORMAT format, D3DPOOL pool)
    : D3D8DeviceChild(device), mFormat(format), mStore(length, usage, pool) {}

D3D8IndexBuffer::~D3D8IndexBuffer() { DropGL(); }

uint32_t D3D8IndexBuffer::Release() {
    const uint32_t n = --mRefs;
    if (n == 0) delete this;
    return n;
}

HRESULT D3D8IndexBuffer::GetDevice(IDirect3DDevice8** device) {
    return GiveDevice(device);
}


HRESULT D3D8IndexBuffer::Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) {
    return mStore.Lock(offset, size, data, flags, "IDirect3DIndexBuffer8::Lock");
}

HRESULT D3D8IndexBuffer::Unlock() { return mStore.Unlock("IDirect3DIndexBuffer8::Unlock"); }

HRESULT D3D8IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3D8Refuse("GetDesc", "null argument");
    *desc = {mFormat, D3DRTYPE_INDEXBUFFER, mStore.Usage(), mStore.Pool(), mStore.Length()};
    return D3D_OK;
}
