#pragma once
// The engine's mesh resource ("d3dmesh" files): up to ten vertex streams, each
// in a vertex buffer of its own, one index buffer, the triangle sets (the draw
// batches, each with its material, textures and shader choice), the bone
// palettes of a skinned mesh and the sorted names of the textures its sets use.
//
// A file stores the reflected members, then the index buffer and the streams
// behind presence bytes, in fixed order whatever the version. Reading checks
// what drawing trusts (counts, index values, set ranges, palette indices) and
// fails the load when a file lies. After every serialisation each set's shaders
// are chosen again from its textures and flags and the quality switch.
//
// A copy duplicates the buffers: no two meshes own one buffer.
#include <cstdint>
#include <vector>

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/DCArray.h"
#include "core/Set.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOperation.h"
#include "render/mesh/D3DIndexBuffer.h"
#include "render/mesh/D3DVertexBuffer.h"
#include "render/shader/ShaderParams.h"
#include "render/texture/D3DTexture.h"
#include "resource/HandleMeta.h"
#include "resource/PtrMeta.h"

class D3DShader;
class D3DPixelShader;
class Skeleton;
class MetaStream;

class D3DMesh {
public:
    static constexpr int kStreamCount = 10;
    enum : int {
        eStreamPosition = 0,
        eStreamNormal = 1,
        eStreamWeights = 2,
        eStreamBoneIndices = 3,
        eStreamTexCoord = 4,
        eStreamLightMapCoord = 5,
        eStreamTangent = 8,
        eStreamAlpha = 9,
    };

    struct PaletteEntry {
        String mBoneName;
        int32_t mSkeletonIndex = -1;
        static MetaClassDescription* RegisterMetaMembers();
    };

    class TriangleSet final : public ShaderParams {
    public:
        TriangleSet() = default;
        TriangleSet(const TriangleSet&) = default;
        TriangleSet& operator=(const TriangleSet&) = default;

        // Position of the diffuse texture's name in the mesh's diffuse list.
        int32_t mDiffuseIndex = -1;
        String mVertexShaderName;
        String mPixelShaderName;
        Ptr<D3DShader> mpVertexShader;
        int32_t mBonePaletteIndex = -1;
        // 0: a plain triangle list; 1: strips were built.
        int32_t mGeometryFormat = 0;
        int32_t mMinVertIndex = 0;
        int32_t mMaxVertIndex = 0;
        int32_t mStartIndex = 0;
        int32_t mNumPrimitives = 0;
        String mLightingGroup{"default"};
        BoundingBox mBoundingBox;
        Handle<D3DTexture> mhDiffuseMap;
        Handle<D3DTexture> mhDetailMap;
        Handle<D3DTexture> mhLightMap;
        Handle<D3DTexture> mhBumpMap;
        Handle<D3DTexture> mhEnvMap;
        Ptr<D3DPixelShader> mpPixelShader;
        bool mbHasPixelShader_RemoveMe = false;
        // Where each strip starts in the index buffer, then the end of the last.
        DCArray<int32_t> mTriStrips;
        int32_t mNumTotalIndices = 0;
        bool mbDoubleSided = false;
        bool mbBumpEffectsSpecular = true;
        float mfBumpHeight = 1.0f;
        float mfEccentricity = 0.0f;
        Color mSpecularColor{0, 0, 0, 1};
        Color mAmbientColor{0, 0, 0, 1};
        bool mbSelfIlluminated = false;
        int32_t mAlphaMode = 3;
        float mfReflectivity = 0.0f;

        bool SetVertexShaderName(const String& name);
        bool SetPixelShaderName(const String& name);
        void Serialize(MetaStream& stream);

        float GetBumpHeight() const override { return mfBumpHeight; }
        D3DTexture* GetBumpMap() const override;
        D3DTexture* GetLightMap() const override;
        float GetEccentricity() const override { return mfEccentricity; }
        Color GetSpecularColor() const override { return mSpecularColor; }
        Color GetAmbientColor() const override { return mAmbientColor; }
        bool IsSelfIlluminated() const override { return mbSelfIlluminated; }
        int GetAlphaMode() const override { return mAlphaMode; }
        D3DTexture* GetEnvMap() const override;
        float GetReflectivity() const override { return mfReflectivity; }
        const D3DXMATRIX* GetProjectionMatrix() const override;
        const D3DXMATRIX* GetViewMatrix() const override;
        const D3DXMATRIX* GetWorldMatrix() const override;
        Vector3 GetBoundingBoxCenter() const override;
        const String& GetLightingGroup() const override { return mLightingGroup; }

        static MetaClassDescription* RegisterMetaMembers();
    };

    // One group the triangle stripper hands back.
    struct PrimitiveGroup {
        enum Type : int { eList = 0, eStrip = 1, eFan = 2 };
        Type mType = eList;
        std::vector<uint16_t> mIndices;
    };
    // Makes the groups of one triangle list; they draw the same triangles.
    using TriangleStripper = std::vector<PrimitiveGroup> (*)(const std::vector<uint16_t>& list);

    D3DMesh() = default;
    ~D3DMesh();
    D3DMesh(const D3DMesh& other);
    D3DMesh& operator=(const D3DMesh&) = delete;

    String mName;
    bool mbDeformable = false;
    bool mbDontTriStrip = false;
    BoundingBox mBoundingBox;
    D3DIndexBuffer* mpIndexBuffer = nullptr;
    D3DVertexBuffer* mpVertexBuffers[kStreamCount] = {};
    DCArray<TriangleSet> mTriangleSets;
    DCArray<DCArray<PaletteEntry>> mBonePalettes;
    DCArray<String> mDiffuseTextureNames;
    DCArray<String> mDetailTextureNames;
    DCArray<String> mLightMapNames;
    DCArray<String> mBumpMapNames;
    DCArray<String> mEnvMapNames;
    bool mbLightmaps = false;
    bool mbLowQualityRender = false;
    bool mbVertexAlphaSupport = false;
    bool mbMeshHasVertexAlpha = false;

    // The renderer's quality switch: "Low Quality Render" or a device with
    // reduced texture stages.
    static bool GetRenderQualitySwitch();

    // Vertices of stream 0; 0 without it.
    int GetVertexCount() const;
    void CreateVertexAlphaStream();
    // 1.0 for a mesh without vertices.
    float GetAverageVertexAlpha();
    float GetVertexAlpha(int index);
    void PaintVertexAlpha(const Vector3& centre, float radius, float amount);
    // The alpha work on any pair of streams: the mean of the first `count`
    // values (1.0 for none), and amount x (1 - d / radius)^2 added to each
    // vertex closer than radius, clamped to 0..1.
    static float AverageOfAlphaStream(D3DVertexBuffer& alpha, int count);
    static void PaintAlphaStream(D3DVertexBuffer& positions, D3DVertexBuffer& alpha, const Vector3& centre,
                                 float radius, float amount);
    void ResolveBonePalettes(const Handle<Skeleton>& skeleton);
    void SetVertexShaderForAllSets(const String& name);
    void UpdateRenderQuality();
    void ChooseShaders(TriangleSet& set);
    void ReleaseBuffers();
    Set<String> CollectTextureNames();
    static void CopyVertexElement(D3DVertexBuffer* source, int i, D3DVertexBuffer* target, int j);

    void Serialize(MetaStream& stream);

    // Archive preparation.
    void PrepareToArchive();
    void BuildTriangleStrips();
    void MarkBuffersForCompressedStorage();
    void CompactVerticesPerSet();
    // Null restores the engine's stripper.
    static void SetTriangleStripper(TriangleStripper stripper);

    static MetaOperationFn MetaOperation_OpenEditor;
    static MetaOperationFn MetaOperation_PrepareToArchive;
    static MetaOperationFn MetaOperation_ResourceLock;
    static MetaOperationFn MetaOperation_ResourceUnlock;

    static MetaClassDescription* RegisterMetaMembers();

private:
    // Empty when the mesh is fit to draw; else why not.
    String CheckForDrawing();
    void RebuildTextureNames();
    void ModifyTextureLocks(int delta);
};

template <> struct MetaTypeName<D3DShader> : MetaNamed<"class D3DShader"> {};
template <> struct MetaTypeName<D3DPixelShader> : MetaNamed<"class D3DPixelShader"> {};
template <> struct MetaTypeName<Ptr<D3DShader>> : MetaTemplateName<"class Ptr", D3DShader> {};
template <> struct MetaTypeName<Ptr<D3DPixelShader>> : MetaTemplateName<"class Ptr", D3DPixelShader> {};
template <> struct MetaTypeName<D3DMesh> : MetaNamed<"class D3DMesh"> {};
template <> struct MetaTypeName<D3DMesh::TriangleSet> : MetaNamed<"class D3DMesh::TriangleSet"> {};
template <> struct MetaTypeName<D3DMesh::PaletteEntry> : MetaNamed<"struct D3DMesh::PaletteEntry"> {};

// Texture imports of the mesh class. The image's texture resource ("bmap_"
// before a bump map's name), imported and saved unless `imported` names it
// already; the empty handle for an empty file name.
Handle<D3DTexture> ImportMeshTexture(Set<String>& imported, const String& imageFile, bool mipmapped, bool compress,
                                     bool bump);
// A new light-map texture from the image, opaque white 512 x 512 when it does
// not import; the caller owns it.
D3DTexture* LoadLightMapOrWhite(const String& imageFile);
// Pixels of `source` (made A8R8G8B8) whose alpha is above 7 replace the
// target's; the target must be A8R8G8B8.
void MergeTextureByAlpha(D3DTexture& target, D3DTexture& source);
