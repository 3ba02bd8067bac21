// D3DMesh: the stored form with its checks, the texture-name lists, vertex
// alpha, bone palettes, the shader choice and the quality switch.
#include "render/mesh/D3DMesh.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "anim/Skeleton.h"
#include "core/Console.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "render/device/D3DShader.h"
#include "render/device/DeviceCreation.h"
#include "render/device/RenderDevice.h"
#include "render/texture/D3DTexture.h"
#include "script/ScriptConversions.h"

namespace {

// A new vertex buffer with the source's description and elements.
D3DVertexBuffer* DuplicateVertexBuffer(D3DVertexBuffer* source) {
    if (!source) return nullptr;
    auto* copy = new D3DVertexBuffer;
    copy->Create(source->mNumVerts, source->mVertSize, source->mType);
    copy->mbStoreCompressed = source->mbStoreCompressed;
    // Both buffers have the same count and element size, so one block copy is enough. When either
    // lock fails the copy keeps its description without the source's contents, and a source locked
    // here is still unlocked.
    if (source->mNumVerts > 0 && source->Lock(true)) {
        if (copy->Lock(false)) {
            std::memcpy(copy->mpData, source->mpData, size_t(source->mNumVerts) * size_t(source->mVertSize));
            copy->Unlock();
        }
        source->Unlock();
    }
    return copy;
}

// Copy construction would only share the device buffer, so a new one is created and filled index
// by index. Both sides have the same format, so no index is cut short.
D3DIndexBuffer* DuplicateIndexBuffer(D3DIndexBuffer* source) {
    if (!source) return nullptr;
    auto* copy = new D3DIndexBuffer;
    copy->Create(source->mNumIndicies, source->mFormat);
    if (source->mNumIndicies > 0 && source->Lock(true)) {
        if (copy->Lock(false)) {
            for (int i = 0; i < source->mNumIndicies; ++i) copy->SetIndex(i, source->GetIndex(i));
            copy->Unlock();
        }
        source->Unlock();
    }
    return copy;
}

bool NamesTexture(const Handle<D3DTexture>& handle) { return !handle.GetObjectName().empty(); }

void CopyStringSetToArray(const Set<String>& names, DCArray<String>& list) {
    list.Clear();
    for (const String& name : names) list.Push(name);
}

}  // namespace

D3DMesh::~D3DMesh() { ReleaseBuffers(); }

D3DMesh::D3DMesh(const D3DMesh& other)
    : mName(other.mName),
      mbDeformable(other.mbDeformable),
      mbDontTriStrip(other.mbDontTriStrip),
      mBoundingBox(other.mBoundingBox),
      mTriangleSets(other.mTriangleSets),
      mBonePalettes(other.mBonePalettes),
      mDiffuseTextureNames(other.mDiffuseTextureNames),
      mDetailTextureNames(other.mDetailTextureNames),
      mLightMapNames(other.mLightMapNames),
      mBumpMapNames(other.mBumpMapNames),
      mEnvMapNames(other.mEnvMapNames),
      mbLightmaps(other.mbLightmaps),
      mbLowQualityRender(other.mbLowQualityRender),
      mbVertexAlphaSupport(other.mbVertexAlphaSupport),
      mbMeshHasVertexAlpha(other.mbMeshHasVertexAlpha) {
    // The buffers are duplicated, not shared, so painting or releasing one mesh leaves the other's
    // buffers alone.
    mpIndexBuffer = DuplicateIndexBuffer(other.mpIndexBuffer);
    for (int i = 0; i < kStreamCount; ++i) mpVertexBuffers[i] = DuplicateVertexBuffer(other.mpVertexBuffers[i]);
}

bool D3DMesh::GetRenderQualitySwitch() {
    return RenderDevice::IsLowQualityRender() || GetDeviceSettings().reducedTextureStages;
}

// The position stream decides the mesh's vertex count, and CheckForDrawing holds the other streams
// to it. Without one the count is 0.
int D3DMesh::GetVertexCount() const {
    return mpVertexBuffers[eStreamPosition] ? mpVertexBuffers[eStreamPosition]->mNumVerts : 0;
}

// The mesh owns its buffers. The slots are nulled so that a second call, or the destructor
// afterwards, deletes nothing twice.
void D3DMesh::ReleaseBuffers() {
    delete mpIndexBuffer;
    mpIndexBuffer = nullptr;
    for (D3DVertexBuffer*& buffer : mpVertexBuffers) {
        delete buffer;
        buffer = nullptr;
    }
}

// Replaces any alpha stream with a new one of one float per vertex, filled with 1 (opaque), so
// painted values are lost. The flag is raised because Serialize stores the alpha stream only under
// it.
void D3DMesh::CreateVertexAlphaStream() {
    mbVertexAlphaSupport = true;
    delete mpVertexBuffers[eStreamAlpha];
    auto* alpha = new D3DVertexBuffer;
    mpVertexBuffers[eStreamAlpha] = alpha;
    const int count = GetVertexCount();
    alpha->Create(count, 4, D3DVertexBuffer::eTypeAlpha);
    if (count > 0 && alpha->Lock(false)) {
        const float one = 1.0f;
        for (int i = 0; i < count; ++i) alpha->SetVertex(i, &one);
        alpha->Unlock();
    }
}

// Gives 1 (opaque) for a missing stream, an index out of range or a failed lock. Lock comes last
// in the test, so an early return has nothing to unlock.
float D3DMesh::GetVertexAlpha(int index) {
    D3DVertexBuffer* alpha = mpVertexBuffers[eStreamAlpha];
    if (!alpha || index < 0 || index >= alpha->mNumVerts || !alpha->Lock(true)) return 1.0f;
    float value = 1.0f;
    std::memcpy(&value, alpha->mpData + size_t(index) * size_t(alpha->mVertSize), 4);
    alpha->Unlock();
    return value;
}

// Asking for the average can change the mesh: without an alpha stream one is made, and
// mbVertexAlphaSupport turns on.
float D3DMesh::GetAverageVertexAlpha() {
    if (!mpVertexBuffers[eStreamAlpha]) CreateVertexAlphaStream();
    return AverageOfAlphaStream(*mpVertexBuffers[eStreamAlpha], GetVertexCount());
}

// Plain mean of the first count values: 1, 1, 0 and 0.5 give 2.5 / 4 = 0.625. A stream shorter
// than count, an element too small for a float or a failed lock gives 1.
float D3DMesh::AverageOfAlphaStream(D3DVertexBuffer& alpha, int count) {
    // A mesh without vertices is fully opaque rather than 0/0.
    if (count <= 0 || alpha.mNumVerts < count || alpha.mVertSize < 4 || !alpha.Lock(true)) return 1.0f;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) {
        float value = 0.0f;
        std::memcpy(&value, alpha.mpData + size_t(i) * size_t(alpha.mVertSize), 4);
        sum += value;
    }
    alpha.Unlock();
    return sum / float(count);
}

// A new stream starts at 1, the upper limit, so on a mesh without one only a negative amount
// shows.
void D3DMesh::PaintVertexAlpha(const Vector3& centre, float radius, float amount) {
    if (!mpVertexBuffers[eStreamAlpha]) CreateVertexAlphaStream();
    if (D3DVertexBuffer* positions = mpVertexBuffers[eStreamPosition])
        PaintAlphaStream(*positions, *mpVertexBuffers[eStreamAlpha], centre, radius, amount);
}

void D3DMesh::PaintAlphaStream(D3DVertexBuffer& positions, D3DVertexBuffer& alpha, const Vector3& centre,
                               float radius, float amount) {
    // Position elements need the 12 bytes of three floats, alpha elements the 4 of one. Both locks
    // are held together, so a failure of the second must release the first.
    if (positions.mVertSize < 12 || alpha.mVertSize < 4 || !positions.Lock(true)) return;
    if (!alpha.Lock(false)) {
        positions.Unlock();
        return;
    }
    const int count = std::min(positions.mNumVerts, alpha.mNumVerts);
    for (int i = 0; i < count; ++i) {
        float p[3];
        std::memcpy(p, positions.mpData + size_t(i) * size_t(positions.mVertSize), 12);
        const float dx = p[0] - centre.x, dy = p[1] - centre.y, dz = p[2] - centre.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Written as a negated test so that a NaN distance is skipped too. It also drops a radius
        // of 0 or less, which keeps the division below from dividing by zero.
        if (!(radius > d)) continue;
        // Falls from 1 at the centre to 0 at the rim and is squared below for a soft edge: with
        // radius 10, distance 5 and amount -0.5, t is 0.5, the change is -0.125 and an alpha of 1
        // becomes 0.875.
        const float t = 1.0f - d / radius;
        uint8_t* element = alpha.mpData + size_t(i) * size_t(alpha.mVertSize);
        float value = 0.0f;
        std::memcpy(&value, element, 4);
        value += amount * t * t;
        // Not above 0 (a NaN too) gives 0.
        value = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
        std::memcpy(element, &value, 4);
    }
    alpha.Unlock();
    positions.Unlock();
}

// Works through mpData, so the caller must have locked both buffers and must keep i and j within
// their vertex counts.
void D3DMesh::CopyVertexElement(D3DVertexBuffer* source, int i, D3DVertexBuffer* target, int j) {
    if (!source || !target || !source->mpData || !target->mpData) return;
    target->SetVertex(j, source->mpData + size_t(i) * size_t(source->mVertSize));
}

// Turns the bone names of each palette into skeleton indices. Without a skeleton each entry gets
// -1 and is reported, so test mSkeletonIndex before using it as an index.
void D3DMesh::ResolveBonePalettes(const Handle<Skeleton>& skeleton) {
    const Skeleton* s = static_cast<const Skeleton*>(skeleton.GetHandleObjectPointer());
    for (DCArray<PaletteEntry>& palette : mBonePalettes)
        for (PaletteEntry& entry : palette) {
            entry.mSkeletonIndex = s ? s->FindEntry(entry.mBoneName) : -1;
            if (entry.mSkeletonIndex < 0)
                ConsoleReportf(0, nullptr, "Skeleton \"%s\" has no bone \"%s\" (mesh \"%s\")",
                               skeleton.GetObjectName().c_str(), entry.mBoneName.c_str(), mName.c_str());
        }
}

// Leaves the pixel shader names alone. The choice lasts until ChooseShaders runs again, as it does
// after a quality change or in Serialize.
void D3DMesh::SetVertexShaderForAllSets(const String& name) {
    for (TriangleSet& set : mTriangleSets) set.SetVertexShaderName(name);
}

void D3DMesh::UpdateRenderQuality() {
    const bool low = GetRenderQualitySwitch();
    if (mbLowQualityRender == low) return;
    // Stored before the loop because ChooseShaders reads the member.
    mbLowQualityRender = low;
    ConsoleReportf(0, nullptr, "Mesh \"%s\" chooses its shaders again", mName.c_str());
    for (TriangleSet& set : mTriangleSets) ChooseShaders(set);
}

// Picks the vertex and pixel shader names by the mesh's kind and the set's maps. An environment
// map wins over a bump map, and low quality ignores both. name is the vertex shader; setup, when
// given, is a different pixel shader. A deformable mesh with only a bump map gets "BumpDeform"
// with "Bump"; a rigid one with bump and light maps but no specular effect gets
// "BumpDiffuseLightmap" for both.
void D3DMesh::ChooseShaders(TriangleSet& set) {
    const bool env = set.GetEnvMap() && set.mfReflectivity > 0.01f;
    const bool bump = set.GetBumpMap() != nullptr;
    const bool light = set.GetLightMap() != nullptr;
    const bool specular = set.mbBumpEffectsSpecular;
    const char* name = "Simple";
    const char* setup = nullptr;
    if (mbDeformable) {
        if (mbLowQualityRender) name = "SimpleDeform";
        else if (env) name = "EnvDeform", setup = "Env";
        else if (bump) name = "BumpDeform", setup = "Bump";
        else name = "SimpleDeform";
        if (!setup) setup = "Simple";
    } else if (mbLowQualityRender) {
        name = light ? "Lightmap" : "Simple";
    } else if (env) {
        name = light ? "EnvLightmap" : "Env";
    } else if (bump) {
        if (specular) name = light ? "BumpLightmap" : "Bump";
        else name = light ? "BumpDiffuseLightmap" : "BumpDiffuse";
    } else {
        name = light ? "Lightmap" : "Simple";
    }
    set.SetVertexShaderName(String(name));
    set.SetPixelShaderName(String(setup ? setup : name));
}

// Gathers diffuse, light and bump map names, but not detail or environment maps. A texture that is
// neither cached nor obtainable is left out.
Set<String> D3DMesh::CollectTextureNames() {
    Set<String> names;
    for (TriangleSet& set : mTriangleSets)
        for (const Handle<D3DTexture>* handle : {&set.mhDiffuseMap, &set.mhLightMap, &set.mhBumpMap}) {
            if (!NamesTexture(*handle)) continue;
            // A purged texture is named without loading it again.
            if (handle->IsCached() || handle->GetHandleObjectPointer()) names.insert(handle->GetObjectName());
        }
    return names;
}

// Rebuilds the five name lists from the triangle sets' handles and points each set's mDiffuseIndex
// into the diffuse list. The lists are not registered members, so they have to be made again after
// reading.
void D3DMesh::RebuildTextureNames() {
    Set<String> diffuse, detail, light, bump, env;
    for (TriangleSet& set : mTriangleSets) {
        // Inserted even when empty, unlike the others, so a set without a diffuse map still finds
        // an entry below.
        diffuse.insert(set.mhDiffuseMap.GetObjectName());
        if (NamesTexture(set.mhDetailMap)) detail.insert(set.mhDetailMap.GetObjectName());
        if (NamesTexture(set.mhLightMap)) light.insert(set.mhLightMap.GetObjectName());
        if (NamesTexture(set.mhBumpMap)) bump.insert(set.mhBumpMap.GetObjectName());
        if (NamesTexture(set.mhEnvMap)) env.insert(set.mhEnvMap.GetObjectName());
    }
    CopyStringSetToArray(diffuse, mDiffuseTextureNames);
    CopyStringSetToArray(detail, mDetailTextureNames);
    CopyStringSetToArray(light, mLightMapNames);
    CopyStringSetToArray(bump, mBumpMapNames);
    CopyStringSetToArray(env, mEnvMapNames);
    for (TriangleSet& set : mTriangleSets) {
        set.mDiffuseIndex = -1;
        const String& name = set.mhDiffuseMap.GetObjectName();
        for (int i = 0; i < mDiffuseTextureNames.GetSize(); ++i)
            if (mDiffuseTextureNames[i] == name) {
                set.mDiffuseIndex = i;
                break;
            }
    }
}

// Returns an empty string when the mesh's counts, indices and ranges fit its buffers, else the
// first mismatch found. Serialize fails the stream on such a reason when reading.
String D3DMesh::CheckForDrawing() {
    // With no position stream this is 0, so another stream that has vertices is refused at once.
    const int64_t vertices = GetVertexCount();
    for (int i = 0; i < kStreamCount; ++i)
        if (mpVertexBuffers[i] && mpVertexBuffers[i]->mNumVerts != vertices)
            return String("stream with another vertex count");
    const int64_t indices = mpIndexBuffer ? mpIndexBuffer->mNumIndicies : 0;
    if (mpIndexBuffer && indices > 0 && mpIndexBuffer->Lock(true)) {
        bool inside = true;
        for (int i = 0; i < indices && inside; ++i) {
            const int value = mpIndexBuffer->GetIndex(i);
            // A 32-bit index above INT32_MAX comes back from GetIndex negative, hence the test
            // against 0.
            inside = value >= 0 && value < vertices;
        }
        mpIndexBuffer->Unlock();
        if (!inside) return String("index past the vertices");
    }
    for (const TriangleSet& set : mTriangleSets) {
        // 64-bit sums: 1,000,000,000 primitives mean 3,000,000,000 indices, which an int32_t
        // cannot hold. With start 6 and 4 primitives the list ends at 18, so 18 indices are just
        // enough.
        const int64_t start = set.mStartIndex, listEnd = start + 3 * int64_t(set.mNumPrimitives);
        if (start < 0 || set.mNumPrimitives < 0 || listEnd > indices) return String("triangle list past the indices");
        if (set.mNumTotalIndices < 0 || start + set.mNumTotalIndices > indices)
            return String("set's indices past the index buffer");
        int64_t previous = 0;
        for (int32_t boundary : set.mTriStrips) {
            if (boundary < previous || boundary > indices) return String("strip past the indices");
            previous = boundary;
        }
        // A lone boundary encloses no strip, and a set that draws nothing may hold any vertex
        // range.
        const bool draws = set.mNumPrimitives > 0 || set.mTriStrips.GetSize() > 1;
        if (draws && (set.mMinVertIndex < 0 || set.mMinVertIndex > set.mMaxVertIndex || set.mMaxVertIndex >= vertices))
            return String("vertex range past the vertices");
        if (set.mBonePaletteIndex < -1 || set.mBonePaletteIndex >= mBonePalettes.GetSize())
            return String("bone palette index out of range");
    }
    return String();
}

// Members come first, then the index buffer, the vertex streams and last the alpha stream, each
// buffer behind a presence flag. This order is the file layout for reading and writing alike.
// mbVertexAlphaSupport must already be known when the alpha stream is reached.
void D3DMesh::Serialize(MetaStream& stream) {
    MetaOp_SerializeDefault(this, GetMetaClassDescription<D3DMesh>(), nullptr, &stream);
    if (stream.HasFailed()) return;
    auto buffer = [&stream](auto*& slot) {
        using B = std::remove_reference_t<decltype(*slot)>;
        // Short reads leave values as they were: a file that ends before a
        // presence byte or inside a buffer's fixed fields is cut short.
        constexpr int kFixedBytes = std::is_same_v<B, D3DIndexBuffer> ? 13 : 14;
        if (stream.IsReading() && stream.GetBytesLeft() < 1) {
            stream.SetFailed("mesh file cut short");
            return false;
        }
        bool present = slot != nullptr;
        SerializeIntrinsic(present, stream);
        if (stream.HasFailed() || !present) return present;
        // For an index buffer the fixed part is one bool and three 32-bit integers, 1 + 3 * 4 = 13
        // bytes.
        if (stream.IsReading() && stream.GetBytesLeft() < kFixedBytes) {
            stream.SetFailed("mesh file cut short");
            return false;
        }
        if (!slot) slot = new B;
        PerformSerialize(slot, GetMetaClassDescription<B>(), stream);
        return true;
    };
    buffer(mpIndexBuffer);
    // A weights stream makes the mesh deformable whatever the stored flag says, which then steers
    // ChooseShaders.
    for (int i = 0; i < eStreamAlpha && !stream.HasFailed(); ++i)
        if (buffer(mpVertexBuffers[i]) && i == eStreamWeights) mbDeformable = true;
    if (mbVertexAlphaSupport && !stream.HasFailed()) buffer(mpVertexBuffers[eStreamAlpha]);
    if (stream.HasFailed()) return;
    if (stream.IsReading()) {
        const String why = CheckForDrawing();
        if (!why.empty()) {
            ConsoleReportf(0, "Render", "Mesh \"%s\" cannot be drawn: %s", mName.c_str(), why.c_str());
            stream.SetFailed("mesh contents outside its buffers");
            return;
        }
    }
    RebuildTextureNames();
    if (stream.IsReading())
        for (TriangleSet& set : mTriangleSets)
            for (Handle<D3DTexture>* handle :
                 {&set.mhDiffuseMap, &set.mhDetailMap, &set.mhLightMap, &set.mhBumpMap, &set.mhEnvMap})
                if (NamesTexture(*handle)) handle->GetHandleObjectPointer();
    // The value read from a file gives way to the current setting, and this has to happen before
    // ChooseShaders reads it.
    mbLowQualityRender = GetRenderQualitySwitch();
    for (TriangleSet& set : mTriangleSets) ChooseShaders(set);
}

// A texture used by two sets is counted twice, on locking and unlocking alike, so the counts come
// out even only while the sets keep the same handles between the two calls.
void D3DMesh::ModifyTextureLocks(int delta) {
    for (TriangleSet& set : mTriangleSets)
        for (Handle<D3DTexture>* handle :
             {&set.mhDiffuseMap, &set.mhDetailMap, &set.mhLightMap, &set.mhBumpMap, &set.mhEnvMap})
            if (NamesTexture(*handle) && handle->mpHandleObjectInfo) handle->mpHandleObjectInfo->ModifyLockCount(delta);
}

MetaOpResult D3DMesh::MetaOperation_OpenEditor(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOpSuccess;
}

MetaOpResult D3DMesh::MetaOperation_PrepareToArchive(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                     void*) {
    static_cast<D3DMesh*>(object)->PrepareToArchive();
    return eMetaOpSuccess;
}

MetaOpResult D3DMesh::MetaOperation_ResourceLock(void* object, MetaClassDescription*, MetaMemberDescription*, void*) {
    static_cast<D3DMesh*>(object)->ModifyTextureLocks(+1);
    return eMetaOpSuccess;
}

MetaOpResult D3DMesh::MetaOperation_ResourceUnlock(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                   void*) {
    static_cast<D3DMesh*>(object)->ModifyTextureLocks(-1);
    return eMetaOpSuccess;
}

// The buffers and the texture-name lists are not registered: Serialize stores the buffers itself
// and rebuilds the lists.
MetaClassDescription* D3DMesh::RegisterMetaMembers() {
    MetaRegistrar<D3DMesh> r;
    ScriptManager::AddHandleKeyType<D3DMesh>();  // a mesh key takes a mesh's script table
    r.Resource("d3dmesh", "D3D Mesh File");
    r.Operation<eMetaOpOpenEditor>("\"MetaOp_OpenEditorID\"", &D3DMesh::MetaOperation_OpenEditor);
    r.Operation<eMetaOpPrepareToArchive>("\"MetaOp_PrepareToArchive\"", &D3DMesh::MetaOperation_PrepareToArchive);
    r.Operation<eMetaOpResourceLock>("\"MetaOp_ResourceLockID\"", &D3DMesh::MetaOperation_ResourceLock);
    r.Operation<eMetaOpResourceUnlock>("\"MetaOp_ResourceUnlockID\"", &D3DMesh::MetaOperation_ResourceUnlock);
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &MetaOp_SerializeThroughMember<D3DMesh>);
    r.Member<&D3DMesh::mName>("mName");
    r.Member<&D3DMesh::mbDeformable>("mbDeformable");
    r.Member<&D3DMesh::mbDontTriStrip>("mbDontTriStrip");
    r.Member<&D3DMesh::mBoundingBox>("mBoundingBox");
    r.Member<&D3DMesh::mTriangleSets>("mTriangleSets");
    r.Member<&D3DMesh::mBonePalettes>("mBonePalettes");
    r.Member<&D3DMesh::mbLightmaps>("mbLightmaps");
    r.Member<&D3DMesh::mbLowQualityRender>("mbLowQualityRender");
    r.Member<&D3DMesh::mbVertexAlphaSupport>("mbVertexAlphaSupport");
    r.Member<&D3DMesh::mbMeshHasVertexAlpha>("mbMeshHasVertexAlpha");
    return r.Done();
}
