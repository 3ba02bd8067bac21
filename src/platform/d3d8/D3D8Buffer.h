#pragma once
// Vertex and index buffers: a CPU copy that every lock returns (WRITEONLY ones read
// back too), uploaded to a GL buffer before the next draw that uses it.
#include "platform/d3d8/D3D8DeviceChild.h"
#include "platform/d3d8/D3D8Interfaces.h"

#include <map>
#include <utility>
#include <vector>

// What both kinds share, over the interface of one of them.
template <class Interface>
class D3D8Buffer : public Interface, public D3D8DeviceChild {
public:
    D3D8Buffer(D3D8Device* device, uint32_t length, uint32_t usage, D3DPOOL pool);
    ~D3D8Buffer() override { DropGL(); }
    bool IsComplete() const { return true; }

    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override { return GiveDevice(device); }
    uint32_t SetPriority(uint32_t priority) override { return ExchangePriority(priority); }
    uint32_t GetPriority() override { return Priority(); }
    void PreLoad() override {}
    HRESULT Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) override;
    HRESULT Unlock() override;

    uint32_t Length() const { return uint32_t(mBytes.size()); }
    uint32_t Usage() const { return mUsage; }
    D3DPOOL Pool() const { return mPool; }
    const uint8_t* Bytes() const { return mBytes.data(); }
    // Changes whenever a write lock begins or a lock ends, so what was worked out from the
    // bytes can be kept until then.
    uint32_t Generation() const { return mGeneration; }
    // Binds the GL buffer to `target`, uploading the copy when it changed; 0 without a
    // device.
    unsigned GLBuffer(unsigned target);

protected:
    void ReleaseGL() override;

private:
    uint32_t mRefs = 1;
    std::vector<uint8_t> mBytes;
    uint32_t mUsage;
    D3DPOOL mPool;
    uint32_t mLocks = 0;
    bool mDirty = true;
    uint32_t mGeneration = 0;
    unsigned mGLBuffer = 0;
};

class D3D8VertexBuffer final : public D3D8Buffer<IDirect3DVertexBuffer8> {
public:
    D3D8VertexBuffer(D3D8Device* device, uint32_t length, uint32_t usage, uint32_t fvf,
                     D3DPOOL pool)
        : D3D8Buffer(device, length, usage, pool), mFVF(fvf) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

private:
    uint32_t mFVF;
};

class D3D8IndexBuffer final : public D3D8Buffer<IDirect3DIndexBuffer8> {
public:
    D3D8IndexBuffer(D3D8Device* device, uint32_t length, uint32_t usage, D3DFORMAT format,
                    D3DPOOL pool)
        : D3D8Buffer(device, length, usage, pool), mFormat(format) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    D3DFORMAT Format() const { return mFormat; }
    uint32_t IndexBytes() const { return mFormat == D3DFMT_INDEX32 ? 4 : 2; }
    // The largest of `count` indices from index `first` (which must lie inside), kept
    // per range of more than 64 until the buffer is written again.
    uint32_t MaxIndex(uint32_t first, uint32_t count);

private:
    D3DFORMAT mFormat;
    uint32_t mCachedGeneration = 0;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> mMaxIndices;
};

extern template class D3D8Buffer<IDirect3DVertexBuffer8>;
extern template class D3D8Buffer<IDirect3DIndexBuffer8>;
