#pragma once
// D3DX's counted byte buffer: made with one reference; Release at zero frees it.
#include <cstddef>
#include <cstdint>
#include <vector>

class ID3DXBuffer {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual void* GetBufferPointer() = 0;
    virtual uint32_t GetBufferSize() = 0;

protected:
    virtual ~ID3DXBuffer() = default;
};
using LPD3DXBUFFER = ID3DXBuffer*;

namespace d3dx {
// A zero-filled buffer of `size` bytes holding one reference.
ID3DXBuffer* NewBuffer(size_t size);
ID3DXBuffer* NewBuffer(const void* data, size_t size);
} // namespace d3dx
