/*
 * Holds a block of 16-bit or 32-bit indices in a Direct3D buffer, with access by index and storage
 * through a MetaStream. Create sets the description and asks the device for the buffer; Lock then
 * provides mpData, which GetIndex and SetIndex use directly, so both belong between Lock and
 * Unlock. Copies share one device buffer, so writing through one copy changes the indices of the
 * others.
 */
#include "render/mesh/D3DIndexBuffer.h"

#include <cstring>
#include <vector>

#include "core/Seams.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "render/mesh/DeviceBufferLock.h"

D3DIndexBuffer::~D3DIndexBuffer() {
    ReleaseDeviceBuffer();
    mFormat = 0;
    mNumIndicies = 0;
    mIndexByteSize = 0;
}

D3DIndexBuffer::D3DIndexBuffer(const D3DIndexBuffer& other) { *this = other; }

D3DIndexBuffer& D3DIndexBuffer::operator=(const D3DIndexBuffer& other) {
    if (this == &other) return *this;
    // The new reference is taken before the old one is given up, so the count of a buffer held by
    // both sides does not dip. mbLocked and mpData are not taken over: the target ends up
    // unlocked.
    if (other.mpD3DBuffer) other.mpD3DBuffer->AddRef();
    ReleaseDeviceBuffer();
    mFormat = other.mFormat;
    mNumIndicies = other.mNumIndicies;
    mIndexByteSize = other.mIndexByteSize;
    mpD3DBuffer = other.mpD3DBuffer;
    return *this;
}

void D3DIndexBuffer::ReleaseDeviceBuffer() {
    if (mpD3DBuffer) {
        if (mbLocked) mpD3DBuffer->Unlock();
        mpD3DBuffer->Release();
        mpD3DBuffer = nullptr;
    }
    mbLocked = false;
    mpData = nullptr;
}

bool D3DIndexBuffer::Create(int count, int format) {
    ReleaseDeviceBuffer();
    mFormat = format;
    mNumIndicies = count;
    mIndexByteSize = format == D3DFMT_INDEX16 ? 2 : 4;
    IDirect3DDevice8* device = Seams::RendererDevice();
    // Worked out in 64 bits: 1,000,000,000 indices of 4 bytes are 4,000,000,000 bytes, past
    // INT32_MAX, and get no buffer. The result is still true, and the description stays set for
    // Serialize.
    const int64_t bytes = int64_t(count) * mIndexByteSize;
    if (device && count > 0 && bytes <= INT32_MAX &&
        device->CreateIndexBuffer(uint32_t(bytes), D3DUSAGE_WRITEONLY, D3DFORMAT(format), D3DPOOL_SYSTEMMEM,
                                  &mpD3DBuffer) != D3D_OK)
        mpD3DBuffer = nullptr;
    return true;
}

bool D3DIndexBuffer::Lock(bool readOnly) { return LockDeviceBuffer(mpD3DBuffer, readOnly, mbLocked, mpData); }

bool D3DIndexBuffer::Unlock() { return UnlockDeviceBuffer(mpD3DBuffer, mbLocked, mpData); }

int D3DIndexBuffer::GetIndex(int index) const {
    if (mIndexByteSize == 2) {
        uint16_t value;
        std::memcpy(&value, mpData + size_t(index) * 2, 2);
        // Zero-extended: a stored 0xFFFF comes back as 65535, not -1.
        return value;
    }
    if (mIndexByteSize == 4) {
        int32_t value;
        std::memcpy(&value, mpData + size_t(index) * 4, 4);
        return value;
    }
    return 0;
}

void D3DIndexBuffer::SetIndex(int index, int value) {
    if (mIndexByteSize == 2) {
        // Only the low 16 bits are kept: 65537 is stored as 1.
        const uint16_t v = uint16_t(value);
        std::memcpy(mpData + size_t(index) * 2, &v, 2);
    } else {
        const int32_t v = value;
        std::memcpy(mpData + size_t(index) * 4, &v, 4);
    }
}

void D3DIndexBuffer::Serialize(MetaStream& stream) {
    MetaOp_SerializeDefault(this, GetMetaClassDescription<D3DIndexBuffer>(), nullptr, &stream);
    if (stream.HasFailed()) return;
    if (stream.IsReading()) {
        // mbLocked is a registered member, so reading may have set it; cleared here, it cannot
        // make ReleaseDeviceBuffer unlock a buffer that is not locked.
        mbLocked = false;
        mpData = nullptr;
        const int64_t bytes = int64_t(mNumIndicies) * (mFormat == D3DFMT_INDEX16 ? 2 : 4);
        // A count from a file is checked before anything is made.
        if (mNumIndicies < 0 || bytes > stream.GetBytesLeft()) {
            ReleaseDeviceBuffer();
            stream.SetFailed("index buffer size outside the file");
            return;
        }
        // Sets mIndexByteSize again from the format, so the size read from the file does not
        // count.
        Create(mNumIndicies, mFormat);
    }
    const int bytes = mNumIndicies > 0 ? mNumIndicies * mIndexByteSize : 0;
    if (bytes <= 0) return;
    if (Lock(false)) {
        if (stream.IsWriting())
            stream.WriteBytes(mpData, bytes);
        else
            stream.ReadBytes(mpData, bytes);
        Unlock();
        return;
    }
    // No device buffer: the stream keeps its place.
    std::vector<uint8_t> place(size_t(bytes), 0);
    if (stream.IsWriting())
        stream.WriteBytes(place.data(), bytes);
    else
        stream.ReadBytes(place.data(), bytes);
}

MetaClassDescription* D3DIndexBuffer::RegisterMetaMembers() {
    MetaRegistrar<D3DIndexBuffer> r;
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &MetaOp_SerializeThroughMember<D3DIndexBuffer>);
    r.Member<&D3DIndexBuffer::mbLocked>("mbLocked");
    r.Member<&D3DIndexBuffer::mFormat>("mFormat");
    r.Member<&D3DIndexBuffer::mNumIndicies>("mNumIndicies");
    r.Member<&D3DIndexBuffer::mIndexByteSize>("mIndexByteSize");
    return r.Done();
}
