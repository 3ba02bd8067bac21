// The scene module: the scene agent's keys bound to its scene, the module's
// default file, and the scene operations the keys drive.
#include "core/EngineHeap.h"
#include "movement/WalkBoxes.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySet.h"
#include "resource/PtrMeta.h"
#include "scene/Agent.h"
#include "scene/CameraLayer.h"
#include "scene/Scene.h"
#include "scene/SceneInstData.h"

namespace {
constexpr const char* kAmbientColor = "Ambient Color";
constexpr const char* kActiveCamera = "Active Camera";
constexpr const char* kWalkBoxes = "Walk Boxes";
constexpr const char* kRenderPriority = "Scene Render Priority";
constexpr const char* kExcludeFromSaveGames = "Exclude From Save Games";
constexpr const char* kTimeScale = "Scene Time Scale";

// Gives null both for a null agent and for properties that do not resolve, so callers need only
// one test before using the result.
PropertySet* PropsOf(const Ptr<Agent>& agent) {
    return agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr;
}
}  // namespace

// The scene is read from the constructor's parameter, not from mpAgent, so the order of the two
// members does not matter. Without a property set or a scene the object still exists but registers
// nothing.
SceneInstData::SceneInstData(Ptr<Agent> agent) : mpAgent(agent), mpScene(agent ? agent->GetScene() : Ptr<Scene>()) {
    PropertySet* props = PropsOf(mpAgent);
    Scene* scene = mpScene.Get();
    if (!props || !scene) return;
    props->AddKeyCallback<Color>(kAmbientColor, scene, &Scene::SetAmbientColor);
    props->AddKeyCallback<String>(kActiveCamera, scene, &Scene::OnActiveCameraKey);
    props->AddKeyCallback<Handle<WalkBoxes>>(kWalkBoxes, scene, &Scene::SetWalkBoxes);
    props->AddKeyCallback<int>(kRenderPriority, scene, &Scene::SetRenderPriority);
    props->AddKeyCallback<bool>(kExcludeFromSaveGames, scene, &Scene::SetExcludeFromSaveGames);
    props->AddKeyCallback<float>(kTimeScale, scene, &Scene::SetTimeScale);
    // Comes after the six registrations so that every callback is in place when they are run.
    props->CallKeyCallbacksOf(scene);
}

SceneInstData::~SceneInstData() {
    // Must run before the two pointers are cleared: mpAgent leads to the property set, and the
    // scene's address picks out the callbacks to remove. They were registered with a raw scene
    // pointer, which does not keep the scene alive.
    if (PropertySet* props = PropsOf(mpAgent); props && mpScene) props->RemoveCallbacksOf(mpScene.Get());
    mpAgent.Clear();
    mpScene.Clear();
}

void* SceneInstData::operator new(size_t size) { return EngineAlloc(size); }
void SceneInstData::operator delete(void* p) { EngineFree(p); }

MetaClassDescription* SceneInstData::RegisterMetaMembers() {
    MetaRegistrar<SceneInstData> r;
    r.Member<&SceneInstData::mpAgent>("mpAgent");
    r.Member<&SceneInstData::mpScene>("mpScene");
    return r.Done();
}

void AttachSceneModule(Ptr<Agent> agent, const Handle<PropertySet>& module) {
    // A referenced scene's scene agent never drives the scene that took it over.
    if (!agent || agent->mbFromReferencedScene) return;
    PropertySet* props = PropsOf(agent);
    Node* node = agent->GetNode().Get();
    // HasParent is asked last, once the property set and the module's record are known to exist.
    // An agent whose properties lack the module as a parent gets no instance data.
    if (!props || !node || !module.mpHandleObjectInfo || !props->HasParent(module, true)) return;
    node->AddObjData(new SceneInstData(agent), String());
}

// Uses the same key constants and value types as the callbacks in the SceneInstData constructor,
// so a key added or retyped there has to be changed here too.
void Scene::WriteModuleProperties() {
    PropertySet set;
    set.SetKeyValue<Color>(kAmbientColor, Color(0.0f, 0.0f, 0.0f, 1.0f), true);
    set.SetKeyValue<String>(kActiveCamera, String(), true);
    set.SetKeyValue<Handle<WalkBoxes>>(kWalkBoxes, Handle<WalkBoxes>(), true);
    set.SetKeyValue<int>(kRenderPriority, 0, true);
    set.SetKeyValue<bool>(kExcludeFromSaveGames, false, true);
    set.SetKeyValue<float>(kTimeScale, 1.0f, true);
    WriteModulePropertySet(GetModuleFileName(AgentModule::Scene), set);
}

void Scene::SetAmbientColor(const Color& color) { mAmbientColor = color; }

void Scene::SetExcludeFromSaveGames(bool exclude) {
    // Only this one bit changes; the other flags in mFlags keep their values.
    mFlags = exclude ? (mFlags | eExcludeFromSaveGames) : (mFlags & ~uint32_t(eExcludeFromSaveGames));
}

void Scene::SetTimeScale(float scale) { mTimeScale = scale; }

void Scene::SetWalkBoxes(Handle<WalkBoxes> walkBoxes) {
    // The lock moves from the old walk boxes to the new ones.
    mhWalkBoxes = walkBoxes;
    HandleObjectInfo* record = mhWalkBoxes.mpHandleObjectInfo;
    // A record that already failed to load is not tried again each time the key is set. An empty
    // handle has no record and is simply stored.
    if (record && !record->HasFlags(HandleObjectInfo::eLoaded) && !record->HasFlags(HandleObjectInfo::eLoadFailed))
        mhWalkBoxes.GetHandleObjectPointer();
}

Handle<WalkBoxes> Scene::GetWalkBoxes() const { return mhWalkBoxes; }

// The value is "layer:camera", split at the first colon, so "a:b:c" gives layer "a" and camera
// "b:c". Without a colon the whole text serves as both names: "door" selects a layer called "door"
// if there is one, otherwise it goes to the current layer as a camera name.
void Scene::OnActiveCameraKey(const String& value) {
    const std::string text(value.c_str(), value.size());
    const size_t colon = text.find(':');
    const String layerName(colon == std::string::npos ? text.c_str() : text.substr(0, colon).c_str());
    const String cameraName(colon == std::string::npos ? text.c_str() : text.substr(colon + 1).c_str());
    CameraLayer* base = GetCurrentCameraLayer();
    CameraLayer* layer = base;
    if (!layerName.empty())
        for (CameraLayer* named = mCameraLayers.mpHead; named; named = LinkedList<CameraLayer>::Next(named))
            if (named->mName == layerName) {
                layer = named;
                break;
            }
    // An empty value leaves the current layer's camera alone, while "a:" still passes an empty
    // camera name to layer "a" when that is not the current layer.
    if (!layer || (layer == base && cameraName.empty())) return;
    layer->SetCameraByAgentName(cameraName);
}
