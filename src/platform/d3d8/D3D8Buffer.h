#pragma once
// Vertex and index buffers: a CPU copy that every lock returns (WRITEONLY ones read
// back too), uploaded to a GL buffer before the next draw that uses it.
#include "platform/d3d8/D3D8DeviceChild.h"
#include "platform/d3d8/D3D8Interfaces.h"

#include <vector>

// The part both kinds share.
class D3D8BufferStore {
public:
    D3D8BufferStore(uint32_t length, uint32_t usage, D3DPOOL pool);
    HRESULT Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags,
                 const char* what);
    HRESULT Unlock(const char* what);
    // The GL buffer with the copy uploaded when it changed; 0 without a context.
    unsigned GLBuffer(unsigned target);
    void ReleaseGL();
    uint32_t Length() const { return uint32_t(mBytes.size()); }
    uint32_t Usage() const { return mUsage; }
    D3DPOOL Pool() const { return mPool; }
    const uint8_t* Bytes() const { return mBytes.data(); }

private:
    std::vector<uint8_t> mBytes;
    uint32_t mUsage;
    D3DPOOL mPool;
    uint32_t mLocks = 0;
    bool mDirty = true;
    unsigned mGLBuffer = 0;
};

class D3D8VertexBuffer final : public IDirect3DVertexBuffer8, public D3D8DeviceChild {
public:
    D3D8VertexBuffer(D3D8Device* device, uint32_t length, uint32_t usage, uint32_t fvf,
                     D3DPOOL pool);
    ~D3D8VertexBuffer() override;

    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    uint32_t SetPriority(uint32_t priority) override { return ExchangePriority(priority); }
    uint32_t GetPriority() override { return Priority(); }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    D3D8BufferStore& Store() { return mStore; }

protected:
    void ReleaseGL() override { mStore.ReleaseGL(); }

private:
    uint32_t mRefs = 1;
    uint32_t mFVF;
    D3D8BufferStore mStore;
};

class D3D8IndexBuffer final : public IDirect3DIndexBuffer8, public D3D8DeviceChild {
public:
    D3D8IndexBuffer(D3D8Device* device, uint32_t length, uint32_t usage, D3DFORMAT format,
                    D3DPOOL pool);
    ~D3D8IndexBuffer() override;

    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    uint32_t SetPriority(uint32_t priority) override { return ExchangePriority(priority); }
    uint32_t GetPriority() override { return Priority(); }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    D3DFORMAT Format() const { return mFormat; }
    D3D8BufferStore& Store() { return mStore; }

protected:
    void ReleaseGL() override { mStore.ReleaseGL(); }

private:
    uint32_t mRefs = 1;
    D3DFORMAT mFormat;
    D3D8BufferStore mStore;
};
