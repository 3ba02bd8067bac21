// Drawing an agent's mesh for one pass of its scene's render list: placed by
// the agent's node (or turned to the camera), culled, skinned through the bone
// palettes, each triangle set with its texture instance's texture and
// texture-coordinate transform, its vertex programme (which picks the lights of
// the set's lighting group) and its texture-stage set-up. Every device call
// goes through the wrapper's state cache.
#include <cmath>
#include <cstring>

#include "anim/Skeleton.h"
#include "anim/SkeletonInstance.h"
#include "core/Console.h"
#include "core/Quaternion.h"
#include "platform/MainWindow.h"
#include "platform/d3dx/D3DXMath.h"
#include "render/device/BuiltInResources.h"
#include "render/device/D3DShader.h"
#include "render/device/DeviceCreation.h"
#include "render/device/RenderDevice.h"
#include "render/objects/RenderObject_Mesh.h"
#include "resource/FileSystemReport.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// Bone j of a palette occupies the four registers from 24 + 4j, so slot 0 fills c24 to c27 and
// slot 17, the last allowed, fills c92 to c95.
constexpr int kPaletteRegister = 24;

// Four registers of a matrix, transposed as the programmes read them.
void UploadMatrix(int reg, const D3DXMATRIX& m) {
    // D3DX matrices take row vectors, with the move in the last row. Transposing puts one output
    // component's coefficients in each register, so a programme gets that component from a single
    // dot product.
    D3DXMATRIX transposed;
    D3DXMatrixTranspose(&transposed, &m);
    RenderDevice::SetVertexShaderConstants(reg, &transposed.m[0][0], 4);
}

// A stream the mesh does not fill is unbound rather than left as the previous draw
// left it: a programme input without a stream reads the constant (0, 0, 0, 1),
// while another mesh's buffer may be shorter than this one and have the draw refused.
void BindStream(int deviceStream, const D3DVertexBuffer* buffer) {
    if (buffer)
        RenderDevice::SetStreamSource(deviceStream, buffer->mpD3DBuffer, uint32_t(buffer->mVertSize));
    else
        RenderDevice::SetStreamSource(deviceStream, nullptr, 0);
}

// The texture-coordinate matrix of an instance: scale, then the turn about Z,
// then the move.
D3DXMATRIX TextureMatrix(const RenderObject_Mesh::TextureInstance& instance) {
    // A quaternion takes the sine and cosine of half the angle. For mRotate = 90, h is about 0.785
    // and the turn is (0, 0, 0.707, 0.707).
    const float h = instance.mRotate * kDegreesToRadians * 0.5f;
    Quaternion turn(0.0f, 0.0f, std::sin(h), std::cos(h));
    turn.Normalize();
    return RenderDevice::MakeWorldMatrix(Vector3(instance.mXlateU, instance.mXlateV, 0.0f), turn,
                                         Vector3(instance.mScaleU, instance.mScaleV, 1.0f));
}

}  // namespace

// Takes a rest-pose vertex into the bone's own space, then out to where the bone now stands
// relative to the agent. The agent's world placement is left out because Render sets it
// separately. With no rotations, agent (5, 0, 0), bone (5, 3, 0) and rest (0, 2, 0) give a move of
// (0, 1, 0), so a vertex at (0, 2, 0) lands at (0, 3, 0). A bone standing in its rest pose gives
// the identity. Conjugates stand in for inverses, so the rotations must be unit quaternions.
void MakeBoneRegisters(const Transform& agent, const Transform& bone, const Transform& rest, float registers[16]) {
    const Quaternion toAgent = agent.mRot.Conjugate();
    const Quaternion relRot = toAgent * bone.mRot;
    const Vector3 relPos = toAgent * (bone.mTrans - agent.mTrans);
    const Quaternion restInv = rest.mRot.Conjugate();
    const Quaternion q = relRot * restInv;
    // The inverse rest transform moves by -rest.mTrans before it rotates, so that move has to pass
    // through both rotations before the bone's relative position is added.
    const Vector3 t = relPos + relRot * (restInv * (-rest.mTrans));
    // The rotation-and-translation matrix D3DXMatrixTransformation builds, written
    // straight into its transposed rows (the rotation's columns, then the move).
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float rows[16] = {
        1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),     t.x,
        2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),     t.y,
        2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y), t.z,
        0.0f,                    0.0f,                    0.0f,                    1.0f,
    };
    // The parameter is only a pointer whatever its declared size, so the caller must provide room
    // for all 16 floats.
    std::memcpy(registers, rows, sizeof rows);
}

// Walks every triangle set on each call and draws those that belong to the pass. Device state
// common to the sets is written only once a set has passed every test, so a pass with nothing to
// draw leaves that state alone.
void RenderObject_Mesh::Render(int pass) {
    Agent* agent = GetAgent().Get();
    if (!agent || !MainWindow::Get() || !mbDraw) return;
    Camera* camera = agent->GetCamera();
    if (!camera || !mhD3DMesh.mpHandleObjectInfo) return;
    D3DMesh* mesh = GetMesh();
    Node* node = agent->GetNode().Get();
    if (!mesh || !node) return;

    // The two scales multiply per axis: an axis scale of (1, 2, 1) with an object scale of 0.5
    // draws at (0.5, 1, 0.5).
    const Vector3 scale = mAxisScale * mObjectScale;
    const Transform placement = node->GetWorldTransform();
    const bool deformable = mesh->mbDeformable;
    // Only rigid meshes are culled, here as a whole and again per set in the loop. Bones can carry
    // a deformable mesh's vertices outside its stored boxes, and culling by those boxes could drop
    // visible parts.
    if (!deformable && !camera->IsInView(mesh->mBoundingBox, placement, scale)) return;
    mesh->UpdateRenderQuality();

    bool deviceReady = false;
    // No palette has index -1, so the first skinned set drawn in this call uploads its own,
    // whatever an earlier draw left in the registers.
    int lastPalette = -1;
    // Both are passed by reference to UploadPalette, which looks the skeleton up on first use. The
    // flag tells "not looked up yet" from "looked up and none found", since the pointer is null in
    // both cases.
    SkeletonInstance* skeleton = nullptr;
    bool skeletonLooked = false;
    D3DPixelShader* simpleStages = nullptr; // looked up once, for sets without stages of their own
    // Every set is placed alike: a camera-facing mesh turns to the camera's own rotation.
    Quaternion rotation = placement.mRot;
    if (mbCameraFacing) {
        Node* cameraNode = camera->mpAgent ? camera->mpAgent->GetNode().Get() : nullptr;
        // The quaternion (0, 1, 0, 0) is a half turn about Y, which makes the mesh look back at
        // the camera instead of along its view. Without a camera node the mesh keeps its own
        // rotation.
        if (cameraNode) rotation = cameraNode->GetWorldTransform().mRot * Quaternion(0.0f, 1.0f, 0.0f, 0.0f);
    }
    // A texture first read here names the mesh in its reports.
    const NamedByScope namedBy(mesh->mName);
    for (D3DMesh::TriangleSet& set : mesh->mTriangleSets) {
        // Each set falls in exactly one pass. An alpha buffer moves all of them to pass 1, even
        // those whose own mode is opaque, because any vertex may then be partly transparent.
        const bool blended = mpAlphaBuffer || set.mAlphaMode == RenderDevice::kBlendAlpha;
        if (pass != (blended ? 1 : 0)) continue;
        // A set whose diffuse index is outside the instance array gets no instance. It is still
        // drawn, but it cannot be hidden, shows no texture and keeps the lighting group it already
        // has.
        TextureInstance* instance = set.mDiffuseIndex >= 0 && set.mDiffuseIndex < mTextureInstances.GetSize()
                                        ? &mTextureInstances[set.mDiffuseIndex]
                                        : nullptr;
        if (instance && instance->mbHidden) continue;
        if (!deformable && !camera->IsInView(set.mBoundingBox, placement, scale)) continue;
        // Nothing can place a set without a programme.
        D3DShader* shader = set.mpVertexShader.Get();
        if (!shader) continue;

        if (!deviceReady) {
            deviceReady = true;
            RenderDevice::SetCamera(camera);
            RenderDevice::SetRenderState(D3DRS_CLIPPING, 1);
            RenderDevice::SetRenderState(D3DRS_ZENABLE, mbDepthTest ? 1 : 0);
            RenderDevice::SetRenderState(D3DRS_ZWRITEENABLE, mbDepthWrite ? 1 : 0);
            RenderDevice::SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
            for (int stage = 0; stage < 3; ++stage)
                RenderDevice::SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, uint32_t(stage));
            RenderDevice::SetIndices(mesh->mpIndexBuffer ? mesh->mpIndexBuffer->mpD3DBuffer : nullptr);
            D3DVertexBuffer* const* streams = mesh->mpVertexBuffers;
            const D3DVertexBuffer* positions = streams[D3DMesh::eStreamPosition];
            BindStream(0, positions);
            BindStream(1, streams[D3DMesh::eStreamTexCoord]);
            BindStream(2, streams[D3DMesh::eStreamNormal]);
            // Weights and bone indices are bound only for a deformable mesh; a rigid one has both
            // streams unbound even if it carries the data.
            BindStream(3, deformable ? streams[D3DMesh::eStreamWeights] : nullptr);
            BindStream(4, deformable ? streams[D3DMesh::eStreamBoneIndices] : nullptr);
            // A mesh without light-map coordinates feeds its ordinary texture coordinates here, so
            // the stream still varies over the surface.
            BindStream(5, streams[D3DMesh::eStreamLightMapCoord] ? streams[D3DMesh::eStreamLightMapCoord]
                                                                 : streams[D3DMesh::eStreamTexCoord]);
            // The agent's own alpha takes precedence over the mesh's, which is shared by every
            // agent showing it. With neither, a stream of ones leaves the vertices opaque.
            if (mpAlphaBuffer)
                BindStream(6, mpAlphaBuffer.get());
            else if (streams[D3DMesh::eStreamAlpha])
                BindStream(6, streams[D3DMesh::eStreamAlpha]);
            else  // as long as the mesh: its indices may pass 65535
                BindStream(6, &GetConstantOneStream(positions ? positions->mNumVerts : 0));
            BindStream(7, streams[D3DMesh::eStreamTangent]);
        }

        // The registers hold one palette at a time, so it is uploaded again only when the index
        // changes: sets using palettes 0, 0, 1 cause two uploads, while 0, 1, 0 cause three.
        if (deformable && set.mBonePaletteIndex >= 0 && set.mBonePaletteIndex != lastPalette) {
            UploadPalette(*mesh, set.mBonePaletteIndex, skeleton, skeletonLooked);
            lastPalette = set.mBonePaletteIndex;
        }
        // Counter-clockwise triangles are the front faces. The mode is written for every set
        // because a double-sided one may have come just before.
        RenderDevice::SetRenderState(D3DRS_CULLMODE, set.mbDoubleSided ? D3DCULL_NONE : D3DCULL_CW);

        RenderDevice::SetWorldTransform(placement.mTrans, rotation, scale);
        // The mesh is shared, so another agent may have left its own group in the set. This must
        // be written before SetConstants is given the set below.
        if (instance) set.mLightingGroup = instance->mLightingGroup;

        D3DPixelShader* stages = set.mpPixelShader.Get();
        // The fallback is kept for the later sets of this call. If it is not found either, the
        // diffuse map goes to stage 0 and no stage set-up is applied.
        if (!stages) {
            if (!simpleStages) simpleStages = FindPixelShader(String("Simple"));
            stages = simpleStages;
        }
        const int diffuseStage = stages ? stages->GetDiffuseStage() : 0;
        D3DTexture* texture = instance ? instance->mhTexture.GetObject().Get() : nullptr;
        // The mesh's own map only decides whether the set is textured at all; what gets bound is
        // the instance's texture, which may be an override. A null texture is bound as such, with
        // point filtering, no mipmaps and wrapping.
        if (set.mhDiffuseMap.GetObject()) {
            RenderDevice::SetTexture(diffuseStage, texture);
            const DeviceSettings& settings = GetDeviceSettings();
            const bool filtered = texture && texture->mbIsFiltered;
            RenderDevice::SetSamplerState(diffuseStage, D3DTSS_MINFILTER,
                                          filtered ? uint32_t(settings.minFilter) : uint32_t(D3DTEXF_POINT));
            RenderDevice::SetSamplerState(diffuseStage, D3DTSS_MAGFILTER,
                                          filtered ? uint32_t(settings.magFilter) : uint32_t(D3DTEXF_POINT));
            RenderDevice::SetSamplerState(diffuseStage, D3DTSS_MIPFILTER,
                                          texture && texture->mbIsMipMapped ? D3DTEXF_LINEAR : D3DTEXF_NONE);
            RenderDevice::SetSamplerState(diffuseStage, D3DTSS_ADDRESSU,
                                          texture && !texture->mbIsWrapU ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
            RenderDevice::SetSamplerState(diffuseStage, D3DTSS_ADDRESSV,
                                          texture && !texture->mbIsWrapV ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
            if (instance) UploadMatrix(4, TextureMatrix(*instance));
        } else {
            RenderDevice::ClearTexture(diffuseStage);
        }

        RenderDevice::SetVertexShader(shader);
        shader->SetConstants(GetAgent(), &set, false);
        if (stages) stages->Apply(&set);

        const uint32_t minIndex = uint32_t(set.mMinVertIndex);
        // Both ends of the range are included: vertices 10 to 25 make 16.
        const uint32_t vertices = uint32_t(set.mMaxVertIndex - set.mMinVertIndex + 1);
        if (set.mNumPrimitives > 0)
            RenderDevice::DrawIndexedPrimitive(D3DPT_TRIANGLELIST, minIndex, vertices, uint32_t(set.mStartIndex),
                                               uint32_t(set.mNumPrimitives));
        // Each entry is the first index of a strip and also the end of the one before, so the last
        // entry only closes the list. A strip of n indices has n - 2 triangles: entries 0, 6, 11
        // give strips of 4 and 3 triangles. With fewer than two entries nothing is drawn.
        for (int k = 0; k + 1 < set.mTriStrips.GetSize(); ++k) {
            const int32_t primitives = set.mTriStrips[k + 1] - set.mTriStrips[k] - 2;
            // A strip of fewer than three indices gives zero or a negative count, which the
            // unsigned cast would turn into a huge one.
            if (primitives > 0)
                RenderDevice::DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, minIndex, vertices,
                                                   uint32_t(set.mTriStrips[k]), uint32_t(primitives));
        }
    }
}

void RenderObject_Mesh::UploadPalette(D3DMesh& mesh, int index, SkeletonInstance*& skeleton, bool& skeletonLooked) {
    if (!skeletonLooked) {
        skeletonLooked = true;
        skeleton = SkeletonInstanceOf(GetAgent().Get());
    }
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Every slot is filled, not just the palette's length, so whichever slot a vertex refers to
    // leaves it in its rest pose.
    if (!skeleton) {
        for (int j = 0; j < kMaxPaletteBones; ++j) UploadMatrix(kPaletteRegister + 4 * j, identity);
        return;
    }
    const DCArray<D3DMesh::PaletteEntry>& palette = mesh.mBonePalettes[index];
    int count = palette.GetSize();
    // The palette registers end at c95: a longer palette would write past them.
    if (count > kMaxPaletteBones) {
        if (!mbReportedLongPalette) {
            mbReportedLongPalette = true;
            ConsoleReportf(0, "Render", "Mesh %s: bone palette %d has %d bones; only the first %d are used",
                           mesh.mName.c_str(), index, count, kMaxPaletteBones);
        }
        count = kMaxPaletteBones;
    }
    Skeleton* bones = skeleton->GetSkeleton();
    // With no skeleton resource the count is 0, so every bone fails the range test below. A
    // non-null boneNode therefore implies that bones is non-null too, which the mRestXform read
    // relies on.
    const int joints = bones ? bones->mEntries.GetSize() : 0;
    Node* agentNode = GetAgent()->GetNode().Get();
    const Transform agent = agentNode ? agentNode->GetWorldTransform() : Transform();
    for (int j = 0; j < count; ++j) {
        // Slot j takes its pose from the skeleton bone the palette names: for a palette of bones 7
        // and 2, c24 to c27 follow bone 7 and c28 to c31 follow bone 2.
        const int bone = palette[j].mSkeletonIndex;
        Node* boneNode = bone >= 0 && bone < joints && bone < skeleton->mNodes.GetSize()
                             ? skeleton->mNodes[bone].mNode.Get()
                             : nullptr;
        // The slot is written even when its bone is missing; skipping it would leave the matrix of
        // an earlier palette or mesh there.
        if (!boneNode) {
            UploadMatrix(kPaletteRegister + 4 * j, identity);
            continue;
        }
        float registers[16];
        MakeBoneRegisters(agent, boneNode->GetWorldTransform(), bones->mEntries[bone].mRestXform, registers);
        // MakeBoneRegisters already returns transposed rows, so they go straight to the device;
        // UploadMatrix would transpose them a second time.
        RenderDevice::SetVertexShaderConstants(kPaletteRegister + 4 * j, registers, 4);
    }
}
