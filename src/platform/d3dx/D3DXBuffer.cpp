/*
 * Backs ID3DXBuffer with a reference-counted byte vector that the two NewBuffer functions put on
 * the heap for callers.
 */
#include "platform/d3dx/D3DXBuffer.h"

#include <cstring>

namespace {

class CountedBuffer final : public ID3DXBuffer {
public:
    explicit CountedBuffer(size_t size) : mBytes(size) {}
    uint32_t AddRef() override { return ++mCount; }
    uint32_t Release() override {
        const uint32_t left = --mCount;
        // Buffers come from new in NewBuffer, so the last Release deletes the object; left is a
        // local because mCount is gone by then.
        if (left == 0) delete this;
        return left;
    }
    void* GetBufferPointer() override { return mBytes.data(); }
    uint32_t GetBufferSize() override { return uint32_t(mBytes.size()); }

private:
    uint32_t mCount = 1;
    std::vector<uint8_t> mBytes;
};

} // namespace

namespace d3dx {

ID3DXBuffer* NewBuffer(size_t size) { return new CountedBuffer(size); }

ID3DXBuffer* NewBuffer(const void* data, size_t size) {
    ID3DXBuffer* buffer = NewBuffer(size);
    if (size) std::memcpy(buffer->GetBufferPointer(), data, size);
    return buffer;
}

} // namespace d3dx
