/*
 * Keeps each buffer's bytes in CPU memory and mirrors them to a GL buffer on demand. A write lock
 * hands out a pointer into the copy and marks it dirty; GLBuffer uploads the whole copy if it is
 * dirty. The generation counter moves with the locks too, and MaxIndex compares it to know when
 * its remembered results are stale.
 */
#include "platform/d3d8/D3D8Buffer.h"

#include "platform/d3d8/D3D8Device.h"
#include "platform/d3d8/D3D8Level.h"
#include "platform/d3d8/GLHeaders.h"

#include <algorithm>

template <class Interface>
D3D8Buffer<Interface>::D3D8Buffer(D3D8Device* device, uint32_t length, uint32_t usage,
                                  D3DPOOL pool)
    : D3D8DeviceChild(device), mBytes(length, 0), mUsage(usage), mPool(pool) {}

template <class Interface>
uint32_t D3D8Buffer<Interface>::Release() {
    // Kept in a local because the members are gone after the delete.
    const uint32_t n = --mRefs;
    if (n == 0) delete this;
    return n;
}

template <class Interface>
HRESULT D3D8Buffer<Interface>::Lock(uint32_t offset, uint32_t size, uint8_t** data,
                                    uint32_t flags) {
    if (!data) return D3D8Refuse("Lock", "null argument");
    *data = nullptr;
    // The sum is taken in 64 bits, so a large offset plus size cannot wrap round and pass.
    if (offset > mBytes.size() || uint64_t(offset) + size > mBytes.size())
        return D3D8Refuse("Lock", "the range lies outside the buffer");
    // Write-only buffers read back too: their copy is what was written.
    *data = mBytes.data() + offset;
    ++mLocks;
    if (!(flags & D3DLOCK_READONLY)) {
        mDirty = true;
        ++mGeneration;
    }
    return D3D_OK;
}

template <class Interface>
HRESULT D3D8Buffer<Interface>::Unlock() {
    if (mLocks == 0) return D3D8Refuse("Unlock", "the buffer is not locked");
    --mLocks;
    // The holder may write right up to the unlock, so results worked out while the lock was held
    // must expire as well.
    ++mGeneration;
    return D3D_OK;
}

template <class Interface>
unsigned D3D8Buffer<Interface>::GLBuffer(unsigned target) {
    if (!OwnerDevice() || !OwnerDevice()->MakeCurrent()) return 0;
    if (!mGLBuffer) {
        glGenBuffers(1, &mGLBuffer);
        // A new GL buffer is empty, so the copy must go up even if it has not changed.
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

template <class Interface>
void D3D8Buffer<Interface>::ReleaseGL() {
    if (mGLBuffer) glDeleteBuffers(1, &mGLBuffer);
    mGLBuffer = 0;
    mDirty = true;
}

template class D3D8Buffer<IDirect3DVertexBuffer8>;
template class D3D8Buffer<IDirect3DIndexBuffer8>;

HRESULT D3D8VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3D8Refuse("GetDesc", "null argument");
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, Usage(), Pool(), Length(), mFVF};
    return D3D_OK;
}

HRESULT D3D8IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3D8Refuse("GetDesc", "null argument");
    *desc = {mFormat, D3DRTYPE_INDEXBUFFER, Usage(), Pool(), Length()};
    return D3D_OK;
}

uint32_t D3D8IndexBuffer::MaxIndex(uint32_t first, uint32_t count) {
    auto scan = [&] {
        uint32_t highest = 0;
        if (mFormat == D3DFMT_INDEX32) {
            // The offset counts indices, not bytes: index 10 is at byte 40 here and at byte 20 in
            // the 16-bit branch.
            const auto* p = reinterpret_cast<const uint32_t*>(Bytes()) + first;
            for (uint32_t i = 0; i < count; ++i) highest = std::max(highest, p[i]);
        } else {
            const auto* p = reinterpret_cast<const uint16_t*>(Bytes()) + first;
            for (uint32_t i = 0; i < count; ++i) highest = std::max<uint32_t>(highest, p[i]);
        }
        return highest;
    };
    // A few indices are read sooner than a remembered range is found.
    if (count <= 64) return scan();
    if (mCachedGeneration != Generation()) {
        // Writes are not tracked by place, so one change drops each remembered range.
        mMaxIndices.clear();
        mCachedGeneration = Generation();
    }
    const auto key = std::make_pair(first, count);
    if (auto found = mMaxIndices.find(key); found != mMaxIndices.end()) return found->second;
    const uint32_t highest = scan();
    mMaxIndices.emplace(key, highest);
    return highest;
}
