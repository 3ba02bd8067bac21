#pragma once
// One vertex stream in one device vertex buffer: mNumVerts elements of
// mVertSize bytes each, of the kind mType. Meshes store their streams in their
// files through this class; the renderer's own static geometry uses it too.
// Normals and blend weights may be stored as one 16-bit word per vertex and
// are expanded into three floats while the file is read.
#include <cstdint>

#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOperation.h"
#include "platform/d3d8/D3D8Interfaces.h"

class MetaStream;

class D3DVertexBuffer {
public:
    // mType values; any other value is stored and kept as it is, uncompressed.
    enum : int32_t {
        eTypePosition = 1,  // 3 floats
        eTypeNormal = 2,    // 3 floats of a unit direction; compressible
        eTypeTexCoord = 3,  // 2 floats
        eTypeWeights = 4,   // 3 blend weights summing to 1; compressible
        eTypeAlpha = 6,     // 1 float
    };

    D3DVertexBuffer() = default;
    ~D3DVertexBuffer();
    D3DVertexBuffer(const D3DVertexBuffer&) = delete;
    D3DVertexBuffer& operator=(const D3DVertexBuffer&) = delete;

    bool mbLocked = false;
    int32_t mNumVerts = 0;
    int32_t mVertSize = 0;
    uint8_t* mpData = nullptr;
    IDirect3DVertexBuffer8* mpD3DBuffer = nullptr;
    int32_t mType = 0;
    bool mbStoreCompressed = false;

    // Sets the description and makes a managed, write-only device buffer of
    // numVerts x vertSize bytes; a failed creation leaves none.
    bool Create(int numVerts, int vertSize, int type);
    bool Lock(bool readOnly);
    bool Unlock();
    void SetVertex(int index, const void* source);
    void ReleaseDeviceBuffer();

    // Bytes of the stored element data: 2 per vertex when compressed, else
    // mNumVerts x mVertSize (0 when that does not fit an int).
    int GetStoredDataSize() const;
    bool IsStoredCompressed() const;
    void GetStoredData(uint8_t* area, int n);
    void LoadStoredData(const uint8_t* area, int n);

    void Serialize(MetaStream& stream);

    static uint16_t CompressNormal(const Vector3& normal);
    static Vector3 DecompressNormal(uint16_t word);
    static uint16_t CompressWeights(const Vector3& weights);
    static Vector3 DecompressWeights(uint16_t word);

    static MetaClassDescription* RegisterMetaMembers();
};

template <> struct MetaTypeName<D3DVertexBuffer> : MetaNamed<"class D3DVertexBuffer"> {};
