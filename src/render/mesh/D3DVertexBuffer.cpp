/*
 * Keeps one vertex stream in a device buffer and moves it to and from a file. Serialize handles
 * the described members first, since count, element size, type and compression flag decide how
 * many element bytes follow. A read checks those numbers, makes the buffer with Create and passes
 * the bytes to LoadStoredData; a write collects them through GetStoredData. Both go through a
 * scratch block and hold the lock only while copying. mpData points at elements only while
 * mbLocked is set, so element access belongs between Lock and Unlock.
 */
#include "render/mesh/D3DVertexBuffer.h"

#include <cmath>
#include <cstring>

#include "core/Quantize.h"
#include "core/ScratchBlock.h"
#include "core/Seams.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "render/mesh/DeviceBufferLock.h"

namespace {

// Three floats of four bytes, the amount ElementAt reads and PutElement writes whatever mVertSize
// says.
constexpr int kCompressedElementSize = 12;

// The element bytes as three floats.
Vector3 ElementAt(const uint8_t* element) {
    // Copied by memcpy because a byte pointer need not be aligned for a float, and one component
    // at a time so that the layout of Vector3 does not matter.
    Vector3 v;
    std::memcpy(&v.x, element, 4);
    std::memcpy(&v.y, element + 4, 4);
    std::memcpy(&v.z, element + 8, 4);
    return v;
}

void PutElement(uint8_t* element, const Vector3& v) {
    std::memcpy(element, &v.x, 4);
    std::memcpy(element + 4, &v.y, 4);
    std::memcpy(element + 8, &v.z, 4);
}

}  // namespace

D3DVertexBuffer::~D3DVertexBuffer() { ReleaseDeviceBuffer(); }

// The result says nothing about the device buffer: without a device, or with a size it cannot
// take, the description is still set and true comes back. Lock then answers false, which is what
// callers test.
bool D3DVertexBuffer::Create(int numVerts, int vertSize, int type) {
    ReleaseDeviceBuffer();
    mType = type;
    mNumVerts = numVerts;
    mVertSize = vertSize;
    IDirect3DDevice8* device = Seams::RendererDevice();
    // Multiplied in 64 bits so the range test sees the true size: 100000 vertices of 50000 bytes
    // are 5000000000 bytes, which would wrap in 32 bits.
    const int64_t bytes = int64_t(numVerts) * int64_t(vertSize);
    if (device && numVerts > 0 && bytes > 0 && bytes <= INT32_MAX) {
        uint32_t usage = D3DUSAGE_WRITEONLY;
        if (Seams::RendererSoftwareVertexProcessing.CallOr(false)) usage |= D3DUSAGE_SOFTWAREPROCESSING;
        if (device->CreateVertexBuffer(uint32_t(bytes), usage, 0, D3DPOOL_MANAGED, &mpD3DBuffer) != D3D_OK)
            mpD3DBuffer = nullptr;
    }
    return true;
}

bool D3DVertexBuffer::Lock(bool readOnly) { return LockDeviceBuffer(mpD3DBuffer, readOnly, mbLocked, mpData); }

bool D3DVertexBuffer::Unlock() { return UnlockDeviceBuffer(mpD3DBuffer, mbLocked, mpData); }

// Needs a held lock and an index below mNumVerts; neither is checked. The source must supply
// mVertSize bytes. Index 3 with 12-byte elements writes at byte 36.
void D3DVertexBuffer::SetVertex(int index, const void* source) {
    std::memcpy(mpData + size_t(index) * size_t(mVertSize), source, size_t(mVertSize));
}

// Unlocks before releasing, then forgets the mapping, so a second call does nothing more. The
// counts and type stay.
void D3DVertexBuffer::ReleaseDeviceBuffer() {
    if (mpD3DBuffer) {
        if (mbLocked) mpD3DBuffer->Unlock();
        mpD3DBuffer->Release();
        mpD3DBuffer = nullptr;
    }
    mbLocked = false;
    mpData = nullptr;
}

// The flag alone is not enough: a stream of positions marked compressed is still stored as it is.
bool D3DVertexBuffer::IsStoredCompressed() const {
    return mbStoreCompressed && (mType == eTypeNormal || mType == eTypeWeights);
}

int D3DVertexBuffer::GetStoredDataSize() const {
    // 100 normals of 12 bytes take 200 bytes compressed and 1200 otherwise.
    const int64_t size = IsStoredCompressed() ? 2 * int64_t(mNumVerts) : int64_t(mNumVerts) * int64_t(mVertSize);
    return size > 0 && size <= INT32_MAX ? int(size) : 0;
}

// Leaves the area untouched when the lock fails, which is why Serialize zeroes it beforehand.
void D3DVertexBuffer::GetStoredData(uint8_t* area, int n) {
    n = std::min(n, GetStoredDataSize());
    if (n <= 0 || !Lock(false)) return;
    if (IsStoredCompressed()) {
        for (int i = 0; i < mNumVerts && 2 * i + 2 <= n; ++i) {
            const Vector3 v = ElementAt(mpData + size_t(i) * size_t(mVertSize));
            const uint16_t word = mType == eTypeNormal ? CompressNormal(v) : CompressWeights(v);
            // Low byte first, whatever the machine's own order: 0x1234 is stored as 0x34, 0x12.
            // LoadStoredData joins them the same way.
            area[2 * i] = uint8_t(word);
            area[2 * i + 1] = uint8_t(word >> 8);
        }
    } else {
        std::memcpy(area, mpData, size_t(n));
    }
    Unlock();
}

void D3DVertexBuffer::LoadStoredData(const uint8_t* area, int n) {
    n = std::min(n, GetStoredDataSize());
    if (n <= 0 || !Lock(false)) return;
    if (IsStoredCompressed()) {
        // Each decoded element is three floats.
        if (mVertSize == kCompressedElementSize)
            for (int i = 0; i < mNumVerts && 2 * i + 2 <= n; ++i) {
                const uint16_t word = uint16_t(area[2 * i] | (area[2 * i + 1] << 8));
                PutElement(mpData + size_t(i) * size_t(mVertSize),
                           mType == eTypeNormal ? DecompressNormal(word) : DecompressWeights(word));
            }
    } else {
        std::memcpy(mpData, area, size_t(n));
    }
    Unlock();
}

void D3DVertexBuffer::Serialize(MetaStream& stream) {
    MetaOp_SerializeDefault(this, GetMetaClassDescription<D3DVertexBuffer>(), nullptr, &stream);
    if (stream.HasFailed()) return;
    if (stream.IsReading()) {
        // The stored lock state is never a lock.
        mbLocked = false;
        mpData = nullptr;
        // Counts from a file are checked before anything is made: no negative
        // sizes, no element data beyond what the file holds, and directions and
        // weights only in three-float elements, stored compressed or not, since
        // archive preparation marks them compressed and the next save encodes
        // each element as three floats.
        const int64_t stored =
            IsStoredCompressed() ? 2 * int64_t(mNumVerts) : int64_t(mNumVerts) * int64_t(mVertSize);
        const bool compressible = mType == eTypeNormal || mType == eTypeWeights;
        // The expanded size is tested as well as the stored one: 200000000 compressed normals take
        // 400000000 bytes in the file but 2400000000 in memory, more than an int holds.
        if (mNumVerts < 0 || mVertSize < 0 || stored > stream.GetBytesLeft() ||
            int64_t(mNumVerts) * int64_t(mVertSize) > INT32_MAX ||
            (compressible && mNumVerts > 0 && mVertSize != kCompressedElementSize)) {
            ReleaseDeviceBuffer();
            stream.SetFailed("vertex buffer sizes outside the file");
            return;
        }
        Create(mNumVerts, mVertSize, mType);
    }
    if (mNumVerts <= 0) return;
    const int size = GetStoredDataSize();
    if (size <= 0) return;
    ScratchBlock area{size_t(size)};
    auto* bytes = reinterpret_cast<uint8_t*>(area.Bytes());
    if (!bytes) {
        stream.SetFailed("no memory for vertex data");
        return;
    }
    if (stream.IsWriting()) {
        // A buffer without a device buffer still writes its place.
        std::memset(bytes, 0, size_t(size));
        GetStoredData(bytes, size);
        stream.WriteBytes(bytes, size);
    } else {
        // Read even without a device buffer, so the stream keeps its place.
        if (stream.ReadBytes(bytes, size) != size) return;
        LoadStoredData(bytes, size);
    }
}

// Bits 0 to 6 hold x, bits 7 to 13 hold y, and bit 14 is set when z is negative. The size of z is
// not stored, since a unit vector's x and y determine it.
uint16_t D3DVertexBuffer::CompressNormal(const Vector3& normal) {
    Vector3 n = normal;
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A vector of almost no length is left undivided, which avoids a division by zero.
    if (length >= 1e-20f) n = Vector3(n.x / length, n.y / length, n.z / length);
    unsigned word = QuantizeFloat(n.x, 7, -1.0f, 1.0f) | (QuantizeFloat(n.y, 7, -1.0f, 1.0f) << 7);
    if (n.z < 0.0f) word |= 0x4000;
    return uint16_t(word);
}

Vector3 D3DVertexBuffer::DecompressNormal(uint16_t word) {
    const float x = DequantizeFloat(word & 0x7F, 7, -1.0f, 1.0f);
    const float y = DequantizeFloat((word >> 7) & 0x7F, 7, -1.0f, 1.0f);
    // Rounding can push x and y past the unit circle: 0.71 and 0.71 give 1 - 1.0082, and the root
    // of that negative number would be NaN. Clamping makes z zero instead.
    float z = std::sqrt(std::max(0.0f, 1.0f - (x * x + y * y)));
    if (word & 0x4000) z = -z;
    return Vector3(x, y, z);
}

// Negative weights count as zero and the rest are scaled to sum to 1; only the first two are
// stored. (2, 1, 1) has the sum 4, so 0.5 and 0.25 are quantized, and the reader gets the third as
// what is left of 1.
uint16_t D3DVertexBuffer::CompressWeights(const Vector3& weights) {
    const float w0 = std::max(weights.x, 0.0f), w1 = std::max(weights.y, 0.0f), w2 = std::max(weights.z, 0.0f);
    const float s = w2 + w1 + w0;
    float a = 1.0f, b = 0.0f;
    // With no weight to speak of, the defaults stay and the first weight takes everything.
    if (!(s < 1e-6f)) {
        a = w0 / s;
        b = w1 / s;
    }
    return uint16_t(QuantizeFloat(a, 8, 0.0f, 1.0f) | (QuantizeFloat(b, 8, 0.0f, 1.0f) << 8));
}

Vector3 D3DVertexBuffer::DecompressWeights(uint16_t word) {
    const float w0 = DequantizeFloat(word & 0xFF, 8, 0.0f, 1.0f);
    const float w1 = DequantizeFloat(word >> 8, 8, 0.0f, 1.0f);
    return Vector3(w0, w1, 1.0f - (w1 + w0));
}

// The device buffer and the mapped pointer are left out because they mean nothing in a file. Type
// and compression flag must be here: Serialize needs both to size the element data.
MetaClassDescription* D3DVertexBuffer::RegisterMetaMembers() {
    MetaRegistrar<D3DVertexBuffer> r;
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &MetaOp_SerializeThroughMember<D3DVertexBuffer>);
    r.Member<&D3DVertexBuffer::mbLocked>("mbLocked");
    r.Member<&D3DVertexBuffer::mNumVerts>("mNumVerts");
    r.Member<&D3DVertexBuffer::mVertSize>("mVertSize");
    r.Member<&D3DVertexBuffer::mType>("mType");
    r.Member<&D3DVertexBuffer::mbStoreCompressed>("mbStoreCompressed");
    return r.Done();
}
