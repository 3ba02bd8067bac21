#pragma once
// One device index buffer of 16-bit (format 101) or 32-bit indices. Copies
// share the device buffer through its reference count.
#include <cstdint>

#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOperation.h"
#include "platform/d3d8/D3D8Interfaces.h"

class MetaStream;

class D3DIndexBuffer {
public:
    D3DIndexBuffer() = default;
    ~D3DIndexBuffer();
    D3DIndexBuffer(const D3DIndexBuffer& other);
    D3DIndexBuffer& operator=(const D3DIndexBuffer& other);

    bool mbLocked = false;
    int32_t mFormat = D3DFMT_INDEX16;
    int32_t mNumIndicies = 0;
    int32_t mIndexByteSize = 0;
    uint8_t* mpData = nullptr;
    IDirect3DIndexBuffer8* mpD3DBuffer = nullptr;

    // Sets the description and makes a system-memory device buffer of count
    // indices; a failed creation leaves none.
    bool Create(int count, int format);
    bool Lock(bool readOnly);
    bool Unlock();
    int GetIndex(int index) const;
    void SetIndex(int index, int value);

    void Serialize(MetaStream& stream);

    static MetaClassDescription* RegisterMetaMembers();

private:
    void ReleaseDeviceBuffer();
};

template <> struct MetaTypeName<D3DIndexBuffer> : MetaNamed<"class D3DIndexBuffer"> {};
