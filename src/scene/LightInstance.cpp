/*
 * Ties a light to its agent's properties and its scene. RegisterModule hands over the attach pass
 * and the builder of the defaults; AttachToAgent creates the light, whose constructor registers a
 * setter per key and then fires them, so the properties override the member initialisers.
 * SetGroups keeps the scene's groups in step with mGroups, and the destructor undoes the scene
 * entry and the callbacks. Direction and position are computed from the agent on each call, so a
 * moving agent needs no update here.
 */
#include "scene/LightInstance.h"

#include "core/EngineHeap.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySet.h"
#include "resource/PtrMeta.h"
#include "scene/Agent.h"
#include "scene/LightGroup.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

constexpr const char* kColor = "Light Color";
constexpr const char* kIntensity = "Light Intensity";
constexpr const char* kBumpIntensity = "Light Bump Intensity";
constexpr const char* kMaxDistance = "Light Max Distance";
constexpr const char* kDimmer = "Light Dimmer";
constexpr const char* kType = "Light Type";
constexpr const char* kBumpLight = "Light Bump Light";
constexpr const char* kTurnedOn = "Light Turned On";

// How far back a directional light sits along its direction.
constexpr float kDirectionalDistance = 1000.0f;

PropertySet* RuntimeProperties(const Ptr<Agent>& agent) {
    return agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr;
}

Scene* SceneOf(const Ptr<Agent>& agent) { return agent ? agent->GetScene().Get() : nullptr; }

}  // namespace

LightInstance::LightInstance(Ptr<Agent> agent) : mpAgent(agent) {
    if (PropertySet* props = RuntimeProperties(mpAgent)) {
        props->AddKeyCallback<Color>(String(kColor), this, &LightInstance::SetColor);
        props->AddKeyCallback<bool>(String(kBumpLight), this, &LightInstance::SetBumpLight);
        props->AddKeyCallback<float>(String(kIntensity), this, &LightInstance::SetIntensity);
        props->AddKeyCallback<float>(String(kBumpIntensity), this, &LightInstance::SetBumpIntensity);
        props->AddKeyCallback<float>(String(kMaxDistance), this, &LightInstance::SetMaxDistance);
        props->AddKeyCallback<float>(String(kDimmer), this, &LightInstance::SetDimmer);
        props->AddKeyCallback<LightType>(String(kType), this, &LightInstance::SetLightType);
        props->AddKeyCallback<Set<String>>(String(kGroupsKey), this, &LightInstance::SetGroups);
        props->AddKeyCallback<bool>(String(kTurnedOn), this, &LightInstance::SetTurnedOn);
        // Runs the setters just registered on the current values. mpAgent is already set by then,
        // which SetGroups needs to find the scene.
        props->CallKeyCallbacksOf(this);
    }
    // An agent without a property set still gets its light listed, with the construction values.
    if (Scene* scene = SceneOf(mpAgent)) scene->AddLight(this);
}

LightInstance::~LightInstance() {
    if (mpAgent) {
        // Comes before the clearing below, while mpAgent still leads to the scene and mGroups
        // still holds the group names.
        if (Scene* scene = SceneOf(mpAgent)) scene->RemoveLight(this);
        // A callback left behind would call into the destroyed light when its key changes.
        if (PropertySet* props = RuntimeProperties(mpAgent)) props->RemoveCallbacksOf(this);
    }
    mGroups.clear();
    mpAgent.Clear();
}

void* LightInstance::operator new(size_t size) { return EngineAlloc(size); }
void LightInstance::operator delete(void* p) { EngineFree(p); }

MetaClassDescription* LightInstance::RegisterMetaMembers() {
    MetaRegistrar<LightInstance> r;
    r.Member<&LightInstance::mpAgent>("mpAgent");
    r.Member<&LightInstance::mColor>("mColor");
    r.Member<&LightInstance::mIntensity>("mIntensity");
    r.Member<&LightInstance::mMaxDistance>("mMaxDistance");
    r.Member<&LightInstance::mDimmer>("mDimmer");
    r.Member<&LightInstance::mLightType>("mLightType");
    r.Member<&LightInstance::mGroups>("mGroups");
    return r.Done();
}

void LightInstance::AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module) {
    if (!agent || !agent->GetNode()) return;
    PropertySet* props = RuntimeProperties(agent);
    // The search covers more distant ancestors, so an agent deriving from the module through
    // another set gets a light too.
    if (!props || !props->HasParent(module, true)) return;
    // A second light would enter the scene's list and groups twice.
    if (agent->GetNode()->GetObjData<LightInstance>(String(), false)) return;
    agent->GetNode()->AddObjData(new LightInstance(agent), String());
}

void LightInstance::SetupModule() {
    PropertySet set;
    // White here, while a light built without an agent starts black.
    set.SetKeyValue<Color>(String(kColor), Color(1.0f, 1.0f, 1.0f, 1.0f), true);
    set.SetKeyValue<float>(String(kIntensity), 1.0f, true);
    set.SetKeyValue<float>(String(kBumpIntensity), 1.0f, true);
    set.SetKeyValue<float>(String(kMaxDistance), 2.0f, true);
    set.SetKeyValue<float>(String(kDimmer), 1.0f, true);
    set.SetKeyValue<LightType>(String(kType), LightType(LightType::kPoint), true);
    set.SetKeyValue<bool>(String(kBumpLight), true, true);
    Set<String> groups;
    groups.insert(String("default"));
    set.SetKeyValue<Set<String>>(String(kGroupsKey), groups, true);
    set.SetKeyValue<bool>(String(kTurnedOn), true, true);
    WriteModulePropertySet(GetModuleFileName(AgentModule::Light), set);
}

void LightInstance::RegisterModule() {
    SetModuleAttachPass(AgentModule::Light, &LightInstance::AttachToAgent);
    SetModuleBuilder(ModuleBuilder::Light, &LightInstance::SetupModule);
}

// Leaves every old group before joining the new ones. Going from {a, b} to {b, c} takes the light
// out of a and b, then appends it to b and c; in b it moves to the end of the list, which can
// decide a tie. Without a scene only the names are stored.
void LightInstance::SetGroups(const Set<String>& groups) {
    Scene* scene = SceneOf(mpAgent);
    if (scene)
        for (const String& name : mGroups)
            if (LightGroup* group = scene->FindLightGroup(name, false)) group->RemoveLight(this);
    // The removal above needs the old names, so it must come before this line. A call that passes
    // mGroups itself skips the copy but still rejoins the groups.
    if (&groups != &mGroups) mGroups = groups;
    if (scene)
        for (const String& name : mGroups) scene->FindLightGroup(name, true)->AddLight(this);
}

Vector3 LightInstance::GetDirection() const {
    if (!mpAgent || !mpAgent->GetNode()) return Vector3(0, 0, 1);
    return mpAgent->GetNode()->GetWorldTransform().mRot * Vector3(0, 0, 1);
}

Vector3 LightInstance::GetPosition() const {
    if (!mpAgent || !mpAgent->GetNode()) return Vector3(0, 0, 0);
    const Vector3& at = mpAgent->GetWorldPosition();
    if (mLightType == LightType::kPoint) return at;
    // An agent at the origin with direction (0, 0, 1) gives (0, 0, -1000).
    if (mLightType == LightType::kDirectional) return at - GetDirection() * kDirectionalDistance;
    return Vector3(0, 0, 0);
}
