// D3DMesh::TriangleSet: the stored form, the shader names and the answers a
// set gives the shaders while it is drawn.
#include "core/Console.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "render/device/D3DShader.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/D3DMesh.h"
#include "render/texture/D3DTexture.h"

namespace {

// Asks the handle for its object, which can load the texture, so even a plain getter below may
// read a file. The cast rests on the handle's type alone.
D3DTexture* TextureOf(const Handle<D3DTexture>& handle) {
    return static_cast<D3DTexture*>(handle.GetHandleObjectPointer());
}

}  // namespace

// The name is kept even when the lookup finds nothing. The result then is false and the pointer
// null, but Serialize can still look the shader up again from the kept name.
bool D3DMesh::TriangleSet::SetVertexShaderName(const String& name) {
    mVertexShaderName = name;
    mpVertexShader = FindVertexShader(name);
    return bool(mpVertexShader);
}

bool D3DMesh::TriangleSet::SetPixelShaderName(const String& name) {
    mPixelShaderName = name;
    mpPixelShader = FindPixelShader(name);
    return bool(mpPixelShader);
}

// The layout is the described members, then the vertex shader's name, then the pixel shader's name
// if the set's flag says so. When writing, the two strings carry the names of the shaders now
// held; when reading, the stream replaces them.
void D3DMesh::TriangleSet::Serialize(MetaStream& stream) {
    // Comes first because it reads mbHasPixelShader_RemoveMe, which decides below whether a second
    // string follows. Testing the flag earlier would leave the stream at the wrong place.
    MetaOp_SerializeDefault(this, GetMetaClassDescription<TriangleSet>(), nullptr, &stream);
    if (stream.HasFailed()) return;
    String vertexShader = mpVertexShader ? mpVertexShader->GetName() : String();
    SerializeIntrinsic(vertexShader, stream);
    // Stands in when the stream has no pixel shader string, and is what gets written when the flag
    // is set but no shader is held.
    String pixelShader("Simple");
    if (mbHasPixelShader_RemoveMe) {
        if (mpPixelShader) pixelShader = mpPixelShader->GetName();
        SerializeIntrinsic(pixelShader, stream);
    }
    if (stream.HasFailed()) return;
    // A name among the members wins; the trailing string only fills an empty one. With an empty
    // member and a stored string "A", the set ends up with "A". This runs on a save too, after the
    // members have gone out.
    if (mVertexShaderName.empty()) mVertexShaderName = vertexShader;
    if (mPixelShaderName.empty()) mPixelShaderName = pixelShader;
    // Provisional: inside a mesh the shader choice replaces both.
    mpVertexShader = FindVertexShader(mVertexShaderName);
    mpPixelShader = FindPixelShader(mPixelShaderName);
}

D3DTexture* D3DMesh::TriangleSet::GetBumpMap() const { return TextureOf(mhBumpMap); }
D3DTexture* D3DMesh::TriangleSet::GetLightMap() const { return TextureOf(mhLightMap); }
D3DTexture* D3DMesh::TriangleSet::GetEnvMap() const { return TextureOf(mhEnvMap); }

// These three hand out the address of the render device's own matrix, not a copy for the set, so
// what a pointer shows changes with the device's state.
const D3DXMATRIX* D3DMesh::TriangleSet::GetProjectionMatrix() const { return &RenderDevice::GetProjectionMatrix(); }
const D3DXMATRIX* D3DMesh::TriangleSet::GetViewMatrix() const { return &RenderDevice::GetViewMatrix(); }
const D3DXMATRIX* D3DMesh::TriangleSet::GetWorldMatrix() const { return &RenderDevice::GetWorldMatrix(); }
Vector3 D3DMesh::TriangleSet::GetBoundingBoxCenter() const { return mBoundingBox.GetCenter(); }

MetaClassDescription* D3DMesh::PaletteEntry::RegisterMetaMembers() {
    MetaRegistrar<PaletteEntry> r;
    r.Member<&PaletteEntry::mBoneName>("mBoneName");
    r.Member<&PaletteEntry::mSkeletonIndex>("mSkeletonIndex");
    return r.Done();
}

// Serialize hands this description to the default pass, so a member left out here is neither saved
// nor loaded by that pass.
MetaClassDescription* D3DMesh::TriangleSet::RegisterMetaMembers() {
    // The numbers are written out by hand, so a change to the RenderDevice modes has to be
    // repeated here. The table is static so that it outlives this call.
    static const MetaEnumValueSpec sBlendModes[] = {
        {"RenderDevice::kBlendNormal", 0},         {"RenderDevice::kBlendAlpha", 1},
        {"RenderDevice::kBlendAlphaAlphaTest", 2}, {"RenderDevice::kBlendAlphaTest", 3},
        {"RenderDevice::kBlendInvAlphaTest", 4},   {"RenderDevice::kBlendAdd", 5},
        {"RenderDevice::kBlendMultiply", 6},       {"RenderDevice::kBlendInvMultiply", 7},
        {"RenderDevice::kBlendAlphaAdd", 8},       {"RenderDevice::kBlendAlphaSubtract", 9},
    };
    using T = TriangleSet;
    MetaRegistrar<T> r;
    // Sends serialization of a set through its own Serialize, which adds the shader names.
    // Serialize in turn calls the default pass directly, so it does not come back to itself.
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &MetaOp_SerializeThroughMember<T>);
    r.Member<&T::mVertexShaderName>("mVertexShaderName");
    r.Member<&T::mPixelShaderName>("mPixelShaderName");
    r.Member<&T::mpVertexShader>("mpVertexShader");
    r.Member<&T::mBonePaletteIndex>("mBonePaletteIndex");
    r.Member<&T::mGeometryFormat>("mGeometryFormat");
    r.Member<&T::mMinVertIndex>("mMinVertIndex");
    r.Member<&T::mMaxVertIndex>("mMaxVertIndex");
    r.Member<&T::mStartIndex>("mStartIndex");
    r.Member<&T::mNumPrimitives>("mNumPrimitives");
    r.Member<&T::mLightingGroup>("mLightingGroup");
    r.Member<&T::mBoundingBox>("mBoundingBox");
    r.Member<&T::mhDiffuseMap>("mhDiffuseMap");
    r.Member<&T::mhDetailMap>("mhDetailMap");
    r.Member<&T::mhLightMap>("mhLightMap");
    r.Member<&T::mhBumpMap>("mhBumpMap");
    r.Member<&T::mpPixelShader>("mpPixelShader");
    r.Member<&T::mbHasPixelShader_RemoveMe>("mbHasPixelShader_RemoveMe");
    r.Member<&T::mTriStrips>("mTriStrips");
    r.Member<&T::mNumTotalIndices>("mNumTotalIndices");
    r.Member<&T::mbDoubleSided>("mbDoubleSided");
    r.Member<&T::mbBumpEffectsSpecular>("mbBumpEffectsSpecular");
    r.Member<&T::mfBumpHeight>("mfBumpHeight");
    r.Member<&T::mhEnvMap>("mhEnvMap");
    r.Member<&T::mfEccentricity>("mfEccentricity");
    r.Member<&T::mSpecularColor>("mSpecularColor");
    r.Member<&T::mAmbientColor>("mAmbientColor");
    r.Member<&T::mbSelfIlluminated>("mbSelfIlluminated");
    r.Member<&T::mAlphaMode>("mAlphaMode", MemberFlag_EnumValues).EnumValues(sBlendModes);
    r.Member<&T::mfReflectivity>("mfReflectivity");
    return r.Done();
}
