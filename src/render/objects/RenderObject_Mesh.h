#pragma once
// The mesh module's drawable: an agent whose properties derive from
// "module_renderable.prop" draws the D3DMesh its "D3D Mesh" key names, placed
// by its node, scaled, culled against the view camera, skinned by the agent's
// skeleton instance and lit by the lights of each texture's lighting group.
//
// The mesh resource is shared by every agent showing it; what is the agent's
// own lives here: one texture instance per diffuse texture of the mesh (the
// texture actually shown, hidden flag, texture-coordinate transform, lighting
// group) and an optional per-vertex alpha buffer. Only the triangle sets' blend
// mode, vertex shader and drawn lighting group are written into the mesh.
#include <cstdint>
#include <memory>

#include "core/DCArray.h"
#include "core/LinkedList.h"
#include "core/Map.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Transform.h"
#include "core/Vector3.h"
#include "render/mesh/D3DMesh.h"
#include "render/mesh/D3DVertexBuffer.h"
#include "render/texture/D3DTexture.h"
#include "resource/HandleMeta.h"
#include "resource/PropertySet.h"
#include "scene/RenderObjectInterface.h"

class Agent;
class AnimationValueInterfaceBase;
class PlaybackController;
class SkeletonInstance;

class RenderObject_Mesh : public RenderObjectInterface {
public:
    // What the agent shows in place of one diffuse texture of the mesh.
    class TextureInstance {
    public:
        HandleLock<D3DTexture> mhTexture;
        String mLightingGroup{"default"};
        bool mbHidden = false;
        float mXlateU = 0.0f;
        float mXlateV = 0.0f;
        float mScaleU = 1.0f;
        float mScaleV = 1.0f;
        // Degrees about the texture's Z axis.
        float mRotate = 0.0f;

        static MetaClassDescription* RegisterMetaMembers();
    };

    // One animated value driving a field of a texture instance while its
    // controller plays.
    class TextureAnimation : public ListNode<TextureAnimation> {
    public:
        enum Kind : int32_t { eMoveU, eMoveV, eScaleU, eScaleV, eRotate, eOverride, eVisible };
        int32_t mKind = eMoveU;
        TextureInstance* mpTextureInstance = nullptr;
        Ptr<PlaybackController> mpController;
        // Not owned: the animation the controller plays keeps it.
        AnimationValueInterfaceBase* mpValue = nullptr;
    };

    // Enters the scene's render list (none for a null scene).
    explicit RenderObject_Mesh(Ptr<Scene> scene);
    ~RenderObject_Mesh() override;

    // Binds the twelve module keys on the agent's runtime properties, applies
    // every current value ("D3D Mesh" first) and binds a deformable mesh to the
    // agent's skeleton.
    void SetAgent(Ptr<Agent> agent) override;
    // Pass 0 draws the opaque sets, pass 1 the alpha-blended ones (every set
    // once the object has an alpha buffer).
    void Render(int pass) override;

    // ---- key callbacks ----
    // "D3D Mesh": a new mesh rebuilds the texture instances (lighting groups
    // carried over by texture name from the old mesh when it is loaded; it is never
    // loaded for that) and frees the alpha buffer.
    void SetMesh(const Handle<D3DMesh>& mesh);
    void SetCameraFacing(bool on) { mbCameraFacing = on; }
    void SetGlobalScale(float scale) { mObjectScale = scale; }
    void SetAxisScale(const Vector3& scale) { mAxisScale = scale; }
    void SetRenderLayer(int layer) { SetRenderPriority(layer); }
    void SetDepthTest(bool on) { mbDepthTest = on; }
    void SetDepthWrite(bool on) { mbDepthWrite = on; }
    // Gives every set of the (shared) mesh that vertex shader; "" does nothing.
    void SetVertexShaderName(const String& name);
    // Bound, without effect.
    void SetPixelShaderName(const String&) {}
    // Texture name (ignoring case, matched against what each instance shows
    // now) -> replacement texture name; the empty name hides.
    void SetTextureOverrides(const Map<String, String>& overrides);
    // Diffuse texture name (exactly) -> lighting group; others "default".
    void SetLightingGroups(const Map<String, String>& groups);
    // "Render Constant Alpha": a value from 0 up fills the alpha buffer (made
    // when missing); a negative one does nothing.
    void SetConstantAlpha(float alpha);

    // Every set of the shared `mesh` is about to draw `texture` as its diffuse
    // map (a script's swap; the sets still hold their old maps). Drawing binds
    // the agents' texture instances, so on every agent drawing the mesh the
    // instance a set selects takes `texture` when it shows that set's old map;
    // one showing an override keeps it, and hidden flags, coordinates, lighting
    // groups and the animations bound to the instances stay as they are.
    static void ShowNewDiffuseMap(const Handle<D3DMesh>& mesh, const Handle<D3DTexture>& texture);

    // ---- queries ----
    // The object on the agent's node under the empty name (none is made).
    static RenderObject_Mesh* Of(Agent* agent);
    Handle<D3DMesh> GetMeshHandle() const { return Handle<D3DMesh>(mhD3DMesh); }
    // The mesh, loaded on demand; null when it cannot be had.
    D3DMesh* GetMesh() const;
    // The properties file whose "D3D Mesh" names the mesh: the set holding the value,
    // else the agent's own set; empty without one.
    String MeshNamedBy() const;
    // The first instance currently showing exactly this texture; null if none.
    TextureInstance* FindTextureInstance(const Handle<D3DTexture>& texture);

    // ---- per-vertex alpha ----
    // A buffer of 1.0 per mesh vertex (the old one freed); every set of the
    // shared mesh becomes alpha-blended.
    void CreateAlphaBuffer();
    void FreeAlphaBuffer() { mpAlphaBuffer.reset(); }
    D3DVertexBuffer* GetAlphaBuffer() const { return mpAlphaBuffer.get(); }
    // The buffer's mean; the mesh's own vertex alpha without a buffer.
    float GetAverageAlpha();
    // Adds amount x (1 - d / radius)^2 to each vertex closer than radius to p
    // (mesh space), clamped to 0..1; on the mesh's own alpha without a buffer.
    void AdjustAlpha(const Vector3& p, float radius, float amount);

    // ---- texture animation ----
    void AddTextureAnimation(Ptr<PlaybackController> controller, AnimationValueInterfaceBase* value);
    void UpdateTextureAnimations();
    void RemoveControllerTextureAnimations(PlaybackController* controller);
    void ClearTextureAnimations();

    bool mbDraw = true;
    bool mbCameraFacing = false;
    bool mbDepthTest = true;
    bool mbDepthWrite = true;
    bool mbShowNormals = false;
    bool mbShowTangents = false;
    bool mbShowBounds = false;
    float mObjectScale = 1.0f;
    Vector3 mAxisScale{1.0f, 1.0f, 1.0f};
    HandleLock<D3DMesh> mhD3DMesh;
    DCArray<TextureInstance> mTextureInstances;
    std::unique_ptr<D3DVertexBuffer> mpAlphaBuffer;
    LinkedList<TextureAnimation> mTextureAnimations;

    static MetaClassDescription* RegisterMetaMembers();

    // The palette registers c24-c95 hold at most this many bone matrices.
    static constexpr int kMaxPaletteBones = 18;

private:
    // Binds a deformable mesh's palettes to the skeleton of the agent's instance.
    void BindToSkeleton(D3DMesh& mesh);
    // Writes the bone matrices of palette `index` (identities without a skeleton).
    void UploadPalette(D3DMesh& mesh, int index, SkeletonInstance*& skeleton, bool& skeletonLooked);

    // The set the key callbacks were added to, left again by the destructor.
    Handle<PropertySet> mhBoundProperties;
    // A palette longer than the registers hold is reported once.
    bool mbReportedLongPalette = false;
};

template <> struct MetaTypeName<RenderObject_Mesh> : MetaNamed<"class RenderObject_Mesh"> {};
template <> struct MetaLifecycleOf<RenderObject_Mesh> : MetaLifecycleIs<MetaLifecycle::NotCreatable> {};
template <>
struct MetaTypeName<RenderObject_Mesh::TextureInstance> : MetaNamed<"class RenderObject_Mesh::TextureInstance"> {};

// The mesh module's attach pass: a RenderObject_Mesh for an agent whose
// properties have the module among their parents.
void AttachMeshModule(Ptr<Agent> agent, const Handle<PropertySet>& module);
// Writes the module's default file "module_renderable.prop".
void BuildRenderableModule();
// Gives the module registry the module's attach pass and file builder.
void RegisterRenderableModule();
// The mesh's bounding box of the agent's mesh object; false without one or
// without a loadable mesh.
bool AgentMeshBoundingBox(Agent* agent, BoundingBox& box);
// The four palette registers (the transposed matrix) of a bone posed at `bone`
// for an agent at `agent`: the bone relative to the agent, times the inverse of
// its rest transform `rest`.
void MakeBoneRegisters(const Transform& agent, const Transform& bone, const Transform& rest, float registers[16]);
// The device stream of the agent's per-vertex alpha buffer, made when the
// object has none; null without a mesh object.
IDirect3DVertexBuffer8* AgentMeshAlphaStream(Agent* agent);
