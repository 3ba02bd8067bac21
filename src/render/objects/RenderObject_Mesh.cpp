/*
 * Draws an agent's mesh with settings of its own, taken from the agent's properties. SetAgent
 * binds a setter to each module key, and SetMesh builds one texture instance per diffuse texture
 * name of the mesh, in the same order, for overrides and lighting groups to work on. An alpha
 * buffer made on demand gives the object its own vertex alpha. The mesh itself is shared, so
 * shader names, blend modes and bone palettes set through one object show on others using it. The
 * module functions at the end write the default properties and attach the object to agents.
 */
#include "render/objects/RenderObject_Mesh.h"

#include "resource/FileSystemReport.h"

#include <algorithm>

#include "anim/PlaybackController.h"
#include "anim/SkeletonInstance.h"
#include "render/device/RenderDevice.h"
#include "resource/FileSystemReport.h"
#include "resource/ModulePropertySets.h"
#include "resource/ObjOwner.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

// The module's keys, in the order of its file and of their binding.
const char* const kKeyMesh = "D3D Mesh";
const char* const kKeyCameraFacing = "Camera Facing";
const char* const kKeyGlobalScale = "Render Global Scale";
const char* const kKeyAxisScale = "Render Axis Scale";
const char* const kKeyLayer = "Render Layer";
const char* const kKeyDepthTest = "Render Depth Test";
const char* const kKeyDepthWrite = "Render Depth Write";
const char* const kKeyVertexShader = "Render Vertex Shader";
const char* const kKeyPixelShader = "Render Pixel Shader";
const char* const kKeyTextureOverrides = "Render Texture Overrides";
const char* const kKeyLightingGroups = "Render Lighting Groups";
const char* const kKeyConstantAlpha = "Render Constant Alpha";

// The lighting group of a texture the lighting group map does not name.
const char* const kDefaultGroup = "default";

}  // namespace

RenderObject_Mesh::RenderObject_Mesh(Ptr<Scene> scene) : RenderObjectInterface(scene) {}

RenderObject_Mesh::~RenderObject_Mesh() {
    // Called here as well as in SetMesh, which returns at once when no mesh is held. The alpha
    // buffer is freed again below for the same reason: one can exist without a mesh.
    ClearTextureAnimations();
    SetMesh(Handle<D3DMesh>());
    // Without this the property set would keep callbacks into a destroyed object.
    if (PropertySet* set = PropertySet::Resolve(mhBoundProperties)) set->RemoveCallbacksOf(this);
    FreeAlphaBuffer();
}

void RenderObject_Mesh::SetAgent(Ptr<Agent> agent) {
    RenderObjectInterface::SetAgent(agent);
    if (!agent) return;
    PropertySet* set = PropertySet::Resolve(agent->GetProperties());
    if (!set) return;
    // Kept before the callbacks run, because SetMesh asks MeshNamedBy for the file to name, and
    // that reads this handle. The destructor needs it too, to find the set again.
    mhBoundProperties = agent->GetProperties();
    using M = RenderObject_Mesh;
    // The mesh key is bound ahead of the others because shader names, overrides, lighting groups
    // and alpha act on the mesh held at that moment.
    set->AddKeyCallback<Handle<D3DMesh>>(String(kKeyMesh), this, &M::SetMesh);
    set->AddKeyCallback<bool>(String(kKeyCameraFacing), this, &M::SetCameraFacing);
    set->AddKeyCallback<float>(String(kKeyGlobalScale), this, &M::SetGlobalScale);
    set->AddKeyCallback<Vector3>(String(kKeyAxisScale), this, &M::SetAxisScale);
    set->AddKeyCallback<int>(String(kKeyLayer), this, &M::SetRenderLayer);
    set->AddKeyCallback<bool>(String(kKeyDepthTest), this, &M::SetDepthTest);
    set->AddKeyCallback<bool>(String(kKeyDepthWrite), this, &M::SetDepthWrite);
    set->AddKeyCallback<String>(String(kKeyVertexShader), this, &M::SetVertexShaderName);
    set->AddKeyCallback<String>(String(kKeyPixelShader), this, &M::SetPixelShaderName);
    set->AddKeyCallback<Map<String, String>>(String(kKeyTextureOverrides), this, &M::SetTextureOverrides);
    set->AddKeyCallback<Map<String, String>>(String(kKeyLightingGroups), this, &M::SetLightingGroups);
    set->AddKeyCallback<float>(String(kKeyConstantAlpha), this, &M::SetConstantAlpha);
    // Brings in the values the set already holds, rather than waiting for the next change.
    set->CallKeyCallbacksOf(this);
    // SetMesh binds the skeleton too, but returns early for an unchanged mesh. A new agent can
    // bring another skeleton, so the palettes are resolved again here.
    if (D3DMesh* mesh = GetMesh()) BindToSkeleton(*mesh);
}

// Asking for the object can load the mesh. Where that is unwanted, as for the old mesh in SetMesh,
// mpObject is looked at instead.
D3DMesh* RenderObject_Mesh::GetMesh() const { return mhD3DMesh.GetObject().Get(); }

// Only deformable meshes have bones to resolve. Without a skeleton on the agent the palettes stay
// as they were.
void RenderObject_Mesh::BindToSkeleton(D3DMesh& mesh) {
    if (!mesh.mbDeformable) return;
    SkeletonInstance* skeleton = SkeletonInstanceOf(GetAgent().Get());
    if (skeleton) mesh.ResolveBonePalettes(skeleton->mhSkeleton);
}

// Swaps the mesh and rebuilds what depends on it, carrying lighting groups over by texture name.
// If textures a and b had groups x and y, and the new mesh uses b and c, then b keeps y and c gets
// the default group.
void RenderObject_Mesh::SetMesh(const Handle<D3DMesh>& mesh) {
    if (mesh == mhD3DMesh) return;
    Map<String, String> groups;
    // Only a mesh loaded now has groups to carry over: letting go of one never reads
    // it again (the destructor lets go through here too).
    HandleObjectInfo* held = mhD3DMesh.mpHandleObjectInfo;
    if (D3DMesh* old = held ? static_cast<D3DMesh*>(held->mpObject) : nullptr) {
        const int n = std::min(old->mDiffuseTextureNames.GetSize(), mTextureInstances.GetSize());
        for (int i = 0; i < n; ++i) groups[old->mDiffuseTextureNames[i]] = mTextureInstances[i].mLightingGroup;
    }
    // The buffer holds one float per vertex of the old mesh, so it cannot serve the new one.
    FreeAlphaBuffer();
    mhD3DMesh = mesh;
    // Bindings point into the instances destroyed here.
    ClearTextureAnimations();
    mTextureInstances.Clear();
    // The mesh is read now, outside any load: a missing one names the properties file
    // that named it.
    const NamedByScope namedBy(mesh.mpHandleObjectInfo ? MeshNamedBy() : String(), String(kKeyMesh));
    D3DMesh* loaded = GetMesh();
    if (!loaded) return;
    const int count = loaded->mDiffuseTextureNames.GetSize();
    mTextureInstances.Resize(count);
    for (int i = 0; i < count; ++i) {
        // Instance i belongs to diffuse texture name i. SetLightingGroups and the mDiffuseIndex of
        // the triangle sets both rely on this order.
        TextureInstance* instance = mTextureInstances.AddElement();
        instance->mhTexture = Handle<D3DTexture>(loaded->mDiffuseTextureNames[i]);
    }
    BindToSkeleton(*loaded);
    if (!groups.empty()) SetLightingGroups(groups);
}

// Prefers the name of the set that holds the mesh key's value, which can differ from the agent's
// own set, and falls back to the bound set when that one has no name.
String RenderObject_Mesh::MeshNamedBy() const {
    PropertySet* set = PropertySet::Resolve(mhBoundProperties);
    if (!set) return String();
    const String holder = set->GetKeyValueSet(String(kKeyMesh)).GetObjectName();
    return holder.empty() ? mhBoundProperties.GetObjectName() : holder;
}

void RenderObject_Mesh::SetLightingGroups(const Map<String, String>& groups) {
    D3DMesh* mesh = GetMesh();
    for (int i = 0; i < mTextureInstances.GetSize(); ++i) {
        TextureInstance& instance = mTextureInstances[i];
        // Reset first, so a texture missing from the new map loses the group an earlier map gave
        // it.
        instance.mLightingGroup = kDefaultGroup;
        if (!mesh || i >= mesh->mDiffuseTextureNames.GetSize()) continue;
        auto found = groups.find(mesh->mDiffuseTextureNames[i]);
        if (found != groups.end()) instance.mLightingGroup = found->second;
    }
}

// Names are matched, ignoring case, against the texture an instance shows now, and only the first
// match changes. Earlier overrides therefore affect later ones: with a to b followed by b to c, a
// lone instance showing a ends up with c.
void RenderObject_Mesh::SetTextureOverrides(const Map<String, String>& overrides) {
    for (const auto& [from, to] : overrides) {
        TextureInstance* instance = nullptr;
        for (TextureInstance& candidate : mTextureInstances)
            if (candidate.mhTexture.GetObjectName().IsEqualNoCase(from)) {
                instance = &candidate;
                break;
            }
        if (!instance) continue;
        // An empty target hides the instance and leaves its texture alone.
        if (to.empty()) {
            instance->mbHidden = true;
            continue;
        }
        Handle<D3DTexture> replacement(to);
        // A replacement that does not load is dropped, and the instance keeps the texture it has.
        if (replacement.GetObject()) instance->mhTexture = replacement;
    }
}

// The module's default is an empty name, which leaves the mesh's own shaders in place.
void RenderObject_Mesh::SetVertexShaderName(const String& name) {
    if (name.empty()) return;
    if (D3DMesh* mesh = GetMesh()) mesh->SetVertexShaderForAllSets(name);
}

// Must run before the sets take the new texture, because it compares each instance with the set's
// current diffuse map. An instance that shows something else, such as an override, is left as it
// is.
void RenderObject_Mesh::ShowNewDiffuseMap(const Handle<D3DMesh>& mesh, const Handle<D3DTexture>& texture) {
    auto* shared = static_cast<D3DMesh*>(mesh.GetHandleObjectPointer());
    if (!shared) return;
    // Only open scenes draw: their render lists hold every drawer that shows it.
    for (Scene* scene = Scene::GetFirstOpenScene(); scene; scene = Scene::GetNextOpenScene(scene))
        for (RenderObjectInterface* object = scene->GetRenderList().mpHead; object;
             object = LinkedList<RenderObjectInterface>::Next(object)) {
            RenderObject_Mesh* drawer = Of(object->GetAgent().Get());
            // The list holds other kinds of render object too; only an object that is its agent's
            // own mesh drawer passes.
            if (drawer != object || !(drawer->mhD3DMesh == mesh)) continue;
            for (const D3DMesh::TriangleSet& set : shared->mTriangleSets) {
                if (set.mDiffuseIndex < 0 || set.mDiffuseIndex >= drawer->mTextureInstances.GetSize()) continue;
                TextureInstance& instance = drawer->mTextureInstances[set.mDiffuseIndex];
                if (instance.mhTexture == set.mhDiffuseMap) instance.mhTexture = texture;
            }
        }
}

// The pointer leads into the instance array, so it must not be kept across SetMesh, which clears
// that array.
RenderObject_Mesh::TextureInstance* RenderObject_Mesh::FindTextureInstance(const Handle<D3DTexture>& texture) {
    for (TextureInstance& instance : mTextureInstances)
        if (instance.mhTexture == texture) return &instance;
    return nullptr;
}

// ---- per-vertex alpha ----

void RenderObject_Mesh::CreateAlphaBuffer() {
    FreeAlphaBuffer();
    D3DMesh* mesh = GetMesh();
    const int count = mesh ? mesh->GetVertexCount() : 0;
    // Made even with no mesh or no vertices, so callers may use mpAlphaBuffer straight after this
    // call.
    mpAlphaBuffer = std::make_unique<D3DVertexBuffer>();
    mpAlphaBuffer->Create(count, 4, D3DVertexBuffer::eTypeAlpha);
    if (count > 0 && mpAlphaBuffer->Lock(false)) {
        const float one = 1.0f;
        // Starts fully opaque, so the mesh looks the same until an alpha is set.
        for (int i = 0; i < count; ++i) mpAlphaBuffer->SetVertex(i, &one);
        mpAlphaBuffer->Unlock();
    }
    // Vertex alpha shows only with a blending mode. The mode lives in the shared mesh, so other
    // objects showing it are switched as well.
    if (mesh)
        for (D3DMesh::TriangleSet& set : mesh->mTriangleSets) set.mAlphaMode = RenderDevice::kBlendAlpha;
}

void RenderObject_Mesh::SetConstantAlpha(float alpha) {
    // Written as a negation so that NaN is turned away along with negative values.
    if (!(alpha >= 0.0f)) return;
    if (!mpAlphaBuffer) CreateAlphaBuffer();
    const int count = mpAlphaBuffer->mNumVerts;
    if (count > 0 && mpAlphaBuffer->Lock(false)) {
        for (int i = 0; i < count; ++i) mpAlphaBuffer->SetVertex(i, &alpha);
        mpAlphaBuffer->Unlock();
    }
}

// The object's own buffer counts first, then the mesh's alpha; with neither, the answer is fully
// opaque.
float RenderObject_Mesh::GetAverageAlpha() {
    D3DMesh* mesh = GetMesh();
    if (!mpAlphaBuffer) return mesh ? mesh->GetAverageVertexAlpha() : 1.0f;
    return D3DMesh::AverageOfAlphaStream(*mpAlphaBuffer, mesh ? mesh->GetVertexCount() : 0);
}

// With an alpha buffer only this object changes. Without one the paint goes into the shared mesh
// and shows wherever that mesh is drawn.
void RenderObject_Mesh::AdjustAlpha(const Vector3& p, float radius, float amount) {
    D3DMesh* mesh = GetMesh();
    if (!mesh) return;
    if (!mpAlphaBuffer) {
        mesh->PaintVertexAlpha(p, radius, amount);
        return;
    }
    if (D3DVertexBuffer* positions = mesh->mpVertexBuffers[D3DMesh::eStreamPosition])
        D3DMesh::PaintAlphaStream(*positions, *mpAlphaBuffer, p, radius, amount);
}

// ---- texture animation ----

void RenderObject_Mesh::ClearTextureAnimations() {
    mTextureAnimations.DeleteAll();
}

// ---- module ----

void AttachMeshModule(Ptr<Agent> agent, const Handle<PropertySet>& module) {
    if (!agent) return;
    PropertySet* props = PropertySet::Resolve(agent->GetProperties());
    if (!props || !props->HasParent(module, true)) return;
    Ptr<Node> node = agent->GetNode();
    // One drawer per agent: a second pass would draw the mesh twice.
    if (!node || node->GetObjData<RenderObject_Mesh>(String(), false)) return;
    auto* mesh = new RenderObject_Mesh(agent->GetScene());
    // The agent's properties are applied before the node gets the object. The empty name it is
    // added under is the one Of and the check above look for.
    mesh->SetAgent(agent);
    node->AddObjData(mesh, String());
}

// Each default must have the type SetAgent binds for its key: 1.0f for a float, 0 for an int.
void BuildRenderableModule() {
    PropertySet set;
    set.SetKeyValue(String(kKeyMesh), Handle<D3DMesh>(), true);
    set.SetKeyValue(String(kKeyCameraFacing), false, true);
    set.SetKeyValue(String(kKeyGlobalScale), 1.0f, true);
    set.SetKeyValue(String(kKeyAxisScale), Vector3(1.0f, 1.0f, 1.0f), true);
    set.SetKeyValue(String(kKeyLayer), 0, true);
    set.SetKeyValue(String(kKeyDepthTest), true, true);
    set.SetKeyValue(String(kKeyDepthWrite), true, true);
    set.SetKeyValue(String(kKeyVertexShader), String(), true);
    set.SetKeyValue(String(kKeyPixelShader), String(), true);
    set.SetKeyValue(String(kKeyTextureOverrides), Map<String, String>(), true);
    set.SetKeyValue(String(kKeyLightingGroups), Map<String, String>(), true);
    // Negative means no constant alpha: SetConstantAlpha returns before making a buffer, and the
    // mesh keeps its blend modes.
    set.SetKeyValue(String(kKeyConstantAlpha), -1.0f, true);
    WriteModulePropertySet(GetModuleFileName(AgentModule::Renderable), set);
}

void RegisterRenderableModule() {
    SetModuleAttachPass(AgentModule::Renderable, &AttachMeshModule);
    SetModuleBuilder(ModuleBuilder::Renderable, &BuildRenderableModule);
}

RenderObject_Mesh* RenderObject_Mesh::Of(Agent* agent) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    return node ? node->GetObjData<RenderObject_Mesh>(String(), false) : nullptr;
}

// Copies the mesh's box as it is, without the object's scales. On false the box is untouched.
bool AgentMeshBoundingBox(Agent* agent, BoundingBox& box) {
    RenderObject_Mesh* object = RenderObject_Mesh::Of(agent);
    D3DMesh* mesh = object ? object->GetMeshHandle().GetObject().Get() : nullptr;
    if (!mesh) return false;
    box = mesh->mBoundingBox;
    return true;
}

// Asking creates the buffer when there is none, which also switches the mesh's sets to alpha
// blending. The result can be null when no device buffer could be made. No reference is added, so
// the pointer lasts only as long as the object's alpha buffer.
IDirect3DVertexBuffer8* AgentMeshAlphaStream(Agent* agent) {
    RenderObject_Mesh* object = RenderObject_Mesh::Of(agent);
    if (!object) return nullptr;
    if (!object->GetAlphaBuffer()) object->CreateAlphaBuffer();
    return object->GetAlphaBuffer()->mpD3DBuffer;
}

// The texture and the hidden flag are not described; SetMesh and the overrides supply them.
MetaClassDescription* RenderObject_Mesh::TextureInstance::RegisterMetaMembers() {
    MetaRegistrar<TextureInstance> r;
    r.Member<&TextureInstance::mLightingGroup>("mLightingGroup");
    r.Member<&TextureInstance::mXlateU>("mXlateU");
    r.Member<&TextureInstance::mXlateV>("mXlateV");
    r.Member<&TextureInstance::mScaleU>("mScaleU");
    r.Member<&TextureInstance::mScaleV>("mScaleV");
    r.Member<&TextureInstance::mRotate>("mRotate");
    return r.Done();
}

// Texture instances and the alpha buffer are left out, being rebuilt from the mesh and the
// properties.
MetaClassDescription* RenderObject_Mesh::RegisterMetaMembers() {
    MetaRegistrar<RenderObject_Mesh> r;
    r.Member<&RenderObject_Mesh::mhD3DMesh>("mhD3DMesh");
    r.Member<&RenderObject_Mesh::mbDraw>("mbDraw");
    r.Member<&RenderObject_Mesh::mObjectScale>("mObjectScale");
    r.Member<&RenderObject_Mesh::mAxisScale>("mAxisScale");
    r.Member<&RenderObject_Mesh::mbShowNormals>("mbShowNormals");
    r.Member<&RenderObject_Mesh::mbShowTangents>("mbShowTangents");
    r.Member<&RenderObject_Mesh::mbShowBounds>("mbShowBounds");
    return r.Done();
}
