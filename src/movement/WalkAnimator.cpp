#include "movement/WalkAnimator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "anim/AnimationManager.h"
#include "anim/AnimationValueInterfaceBase.h"
#include "anim/SkeletonInstance.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "core/Console.h"
#include "core/Map.h"
#include "core/Random.h"
#include "resource/FileSystemReport.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

LinkedList<WalkAnimator>& WalkAnimators() {
    static LinkedList<WalkAnimator> list;
    return list;
}

struct WalkKeys {
    String idle{"Walk Animation - Idle"};
    String idleFace{"Walk Animation - Idle Face"};
    String forward{"Walk Animation - Forward"};
    String eyes{"Walk Animation - Eyes"};
    String blend{"Walk Animation - Blend Animations"};
    String animationSet{"Walk Animation - Animation Set"};
    String lookAtName{"Look-at Target Node Name"};
    String lookAtPosition{"Look-at Target Node Position"};
    String lookAtOffset{"Look-at Target Node Offset"};
    String walkBoxes{"Walk Animator - Walk Boxes"};
    String shadow{"Shadow Properties"};
    String turnDampen{"Turn Dampen"};
    String idleScaleRange{"Idle Scale Range"};
};
const WalkKeys& Keys() {
    static const WalkKeys keys;
    return keys;
}

const String& RelativeNodeName() {
    static const String name("relativeNode");
    return name;
}

// One draw of the engine's sequence over [0, 1].
float Draw() { return float(EngineRand()) / float(kEngineRandMax); }

PropertySet* PropertiesOf(Agent* agent) { return agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr; }

// Every shadow a walk animator made, with its agent, by their weak ids: outlives
// the walk animator (an agent's modules may be made anew), and a link whose
// agent or shadow is gone is dropped when next looked at.
struct ShadowLink {
    uint32_t agent;
    uint32_t shadow;
    // A script hung the shadow somewhere, or took it off, while the agent's
    // "Shadow Properties" waited for its dispatch: the record the agent saw then
    // (compared, never read) at its change count then. The agent's acting on that
    // same change leaves the shadow where the script put it; a change made after
    // the script's call hangs it under the agent again.
    const void* placedWhile = nullptr;
    int32_t placedAt = 0;
};
std::vector<ShadowLink>& ShadowLinks() {
    // Never destroyed: agents are destroyed at exit too, each asking after its shadow.
    static auto& links = *new std::vector<ShadowLink>;
    return links;
}

Agent* AgentById(uint32_t id) {
    WeakPtr<Agent> weak;
    weak.SetID(id);
    return weak.Get();
}

void LinkShadow(const Agent& agent, const Agent& shadow) {
    std::erase_if(ShadowLinks(), [&](const ShadowLink& link) { return link.agent == agent.GetWeakId(); });
    if (agent.GetWeakId() && shadow.GetWeakId()) ShadowLinks().push_back({agent.GetWeakId(), shadow.GetWeakId()});
}

// The "Shadow Properties" record `agent` sees, or null.
PropertySet::KeyInfo* ShadowKeyOf(Agent* agent) {
    PropertySet* props = PropertiesOf(agent);
    return props ? props->GetKeyInfo(Keys().shadow, false, true) : nullptr;
}

// Whether a script placed `agent`'s shadow after the change of its "Shadow
// Properties" being acted on now was made; the acting takes the mark either way.
bool TakeScriptPlacement(const Agent& agent) {
    auto link = std::find_if(ShadowLinks().begin(), ShadowLinks().end(),
                             [&](const ShadowLink& l) { return l.agent == agent.GetWeakId(); });
    if (link == ShadowLinks().end() || !link->placedWhile) return false;
    const PropertySet::KeyInfo* key = ShadowKeyOf(const_cast<Agent*>(&agent));
    const bool stands = key == link->placedWhile && key->mChangeCount == link->placedAt;
    link->placedWhile = nullptr;
    return stands;
}

// The sets of the shadows being made now: a shadow made from a walking figure's set
// is a figure too, and makes its own while it is made.
std::vector<const PropertySet*>& ShadowSetsInMaking() {
    static std::vector<const PropertySet*> sets;
    return sets;
}

// Whether a shadow made from `set` comes back in the chain of shadows `agent` is in
// (one being made, the agent itself, a figure it is the shadow of, up the chain):
// made again, it would make the same chain again, without end.
bool ShadowSetComesBack(Agent* agent, const Handle<PropertySet>& set) {
    const auto& making = ShadowSetsInMaking();
    if (std::find(making.begin(), making.end(), PropertySet::Resolve(set)) != making.end()) return true;
    for (size_t steps = 0; agent && steps <= ShadowLinks().size(); ++steps) {
        auto up = std::find_if(ShadowLinks().begin(), ShadowLinks().end(),
                               [&](const ShadowLink& link) { return link.shadow == agent->GetWeakId(); });
        if (up == ShadowLinks().end()) return false;
        // Made from the set: its scene entry has it as a parent.
        Scene* home = agent->GetScene().Get();
        Scene::AgentInfo* entry = home ? home->FindAgentInfoOf(agent) : nullptr;
        if (entry && entry->mAgentSceneProps.HasParent(set, false)) return true;
        agent = AgentById(up->agent);
    }
    return false;
}

} // namespace

WalkAnimator::WalkAnimator() { WalkAnimators().AddTail(this); }

WalkAnimator::WalkAnimator(const WalkAnimator& other)
    : ListNode<WalkAnimator>(),
      mpAgent(other.mpAgent),
      mpIdleController(other.mpIdleController),
      mpFaceIdleController(other.mpFaceIdleController),
      mpEyeController(other.mpEyeController),
      mpForwardAnimation(other.mpForwardAnimation),
      mpForwardController(other.mpForwardController),
      mpForwardRootMotion(other.mpForwardRootMotion),
      mhWalkBoxes(other.mhWalkBoxes),
      mbResyncRequested(other.mbResyncRequested),
      mPrevPos(other.mPrevPos),
      mPrevQuat(other.mPrevQuat),
      mbBlendAnimations(other.mbBlendAnimations),
      mbSavedForwardPlaying(other.mbSavedForwardPlaying),
      mSavedForwardContribution(other.mSavedForwardContribution),
      mTurnDampen(other.mTurnDampen),
      mIdleScaleRange(other.mIdleScaleRange),
      mpShadowAgent(other.mpShadowAgent) {
    WalkAnimators().AddTail(this);
}

WalkAnimator::~WalkAnimator() {
    WalkAnimators().Remove(this);
    ReleaseControllers();
    Bind(Ptr<Agent>());
    mpShadowAgent.SetID(0);
    mhWalkBoxes = Handle<WalkBoxes>();
    mpForwardRootMotion = nullptr;
    mpForwardAnimation.Clear();
}

void WalkAnimator::AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module) {
    if (!agent || !agent->GetNode()) return;
    PropertySet* props = PropertiesOf(agent.Get());
    if (!props || !props->HasParent(module, true)) return;
    auto* animator = new WalkAnimator;
    animator->Bind(agent);
    agent->GetNode()->AddObjData(animator, String());
}

void WalkAnimator::Bind(Ptr<Agent> agent) {
    if (PropertySet* old = PropertiesOf(mpAgent.Get())) old->RemoveCallbacksOf(this);
    mpAgent = agent;
    if (!agent) return;
    if (PropertySet* props = PropertiesOf(agent.Get())) {
        // The range comes first, so the body idle is built with it.
        const WalkKeys& k = Keys();
        props->AddKeyCallback<TRange<float>>(k.idleScaleRange, this, &WalkAnimator::SetIdleScaleRange);
        props->AddKeyCallback<AnimOrChore>(k.idle, this, &WalkAnimator::SetIdleAnimation);
        props->AddKeyCallback<AnimOrChore>(k.idleFace, this, &WalkAnimator::SetIdleFaceAnimation);
        props->AddKeyCallback<AnimOrChore>(k.forward, this, &WalkAnimator::SetForwardAnimation);
        props->AddKeyCallback<AnimOrChore>(k.eyes, this, &WalkAnimator::SetEyesAnimation);
        props->AddKeyCallback<bool>(k.blend, this, &WalkAnimator::SetBlendAnimations);
        props->AddKeyCallback<Set<String>>(k.animationSet, this, &WalkAnimator::SetAnimationSet);
        props->AddKeyCallback<Handle<PropertySet>>(k.shadow, this, &WalkAnimator::SetShadowProperties);
        props->AddKeyCallback<Handle<WalkBoxes>>(k.walkBoxes, this, &WalkAnimator::SetWalkBoxes);
        props->AddKeyCallback<Vector3>(k.lookAtPosition, this, &WalkAnimator::SetLookAtTargetNodePosition);
        props->AddKeyCallback<float>(k.turnDampen, this, &WalkAnimator::SetTurnDampen);
        props->CallKeyCallbacksOf(this);
    }
    if (Node* node = agent->GetNode().Get()) {
        const Transform& world = node->GetWorldTransform();
        mPrevPos = world.mTrans;
        mPrevQuat = world.mRot;
    }
}

// ---- Animation slots ----

void WalkAnimator::SetIdleAnimation(const AnimOrChore& entry) { RebuildSlot(eBodyIdle, entry); }
void WalkAnimator::SetIdleFaceAnimation(const AnimOrChore& entry) { RebuildSlot(eFaceIdle, entry); }
void WalkAnimator::SetForwardAnimation(const AnimOrChore& entry) { RebuildSlot(eWalkCycle, entry); }
void WalkAnimator::SetEyesAnimation(const AnimOrChore& entry) { RebuildSlot(eEyes, entry); }

void WalkAnimator::RebuildSlot(Slot slot, const AnimOrChore& entry) {
    struct Settings {
        Ptr<PlaybackController> WalkAnimator::*controller;
        int priority;
        int chorePriority;
    };
    static const Settings kSlots[] = {
        {&WalkAnimator::mpIdleController, -1000, -1000},
        {&WalkAnimator::mpFaceIdleController, -1001, -1000},
        {&WalkAnimator::mpEyeController, -1000, -598},
        {&WalkAnimator::mpForwardController, -599, -599},
    };
    const Settings& settings = kSlots[slot];
    // The entry is read here, outside any other load: one that does not load names the
    // key and the set that gave it, where a misspelt name is mended.
    const WalkKeys& keys = Keys();
    const String* const kSlotKeys[] = {&keys.idle, &keys.idleFace, &keys.eyes, &keys.forward};
    const String& key = *kSlotKeys[slot];
    PropertySet* props = PropertiesOf(mpAgent.Get());
    const String holder = props ? props->GetKeyValueSet(key).GetObjectName() : String();
    const NamedByScope namedBy(holder, key);
    const bool walkCycle = slot == eWalkCycle;
    Ptr<PlaybackController>& field = this->*settings.controller;

    if (field) {
        // The same entry keeps its clock, time and speed.
        if (entry.IsSet() && entry.GetName() == field->mName) return;
        if (walkCycle) {
            // Completed by the clocks' next update, out of this callback.
            field->SetFlags(PlaybackController::eEndReached);
        } else {
            field->End();
        }
        field.Clear();
    }
    if (walkCycle) mpForwardAnimation.Clear();
    if (entry.IsEmpty()) {
        if (walkCycle) mpForwardRootMotion = nullptr;
        return;
    }

    auto* controller = new PlaybackController;
    field = controller;
    controller->SetPriority(settings.priority);
    controller->SetFlags(PlaybackController::eLooping);
    const float length = entry.GetLength();
    controller->SetLength(length);
    float timeScale = 1.0f;
    float start = 0.0f;
    if (!walkCycle) {
        const float r1 = Draw();
        const float r2 = Draw();
        if (slot != eBodyIdle) {
            timeScale = 0.85f + 0.3f * r1;
            start = r2 * length;
        } else if (mIdleScaleRange.min != mIdleScaleRange.max) {
            timeScale = mIdleScaleRange.min + (mIdleScaleRange.max - mIdleScaleRange.min) * r1;
            start = r2 * length;
        }
    }
    controller->mTimeScale = timeScale;
    controller->SetTime(start);

    Agent* agent = mpAgent.Get();
    if (Ptr<Animation> animation = entry.mhAnim.GetObject()) {
        if (AnimationManager* manager = AnimationManager::Of(agent, true)) {
            manager->mpAgent = agent;
            manager->AddAnimation(controller, animation.Get(), walkCycle ? ~AnimationManager::eRootMotion : -1);
        }
        if (walkCycle) mpForwardAnimation = animation;
    } else if (Ptr<Chore> chore = entry.mhChore.GetObject(); chore && agent) {
        Map<String, String> remap;
        remap[String("default")] = agent->GetName();
        ChoreInst* instance = chore->Play(settings.chorePriority, &remap, controller);
        if (walkCycle && instance) mpForwardAnimation = instance->FindAgentInstByName(agent->GetName());
    }
    if (walkCycle)
        mpForwardRootMotion =
            mpForwardAnimation ? mpForwardAnimation->FindValue(GetMetaClassDescription<Vector3>(), RelativeNodeName())
                               : nullptr;
    controller->mName = entry.GetName();
    if (walkCycle)
        controller->mContribution = 0.0f;
    else
        controller->Play();
}

// ---- Frame step ----

void WalkAnimator::Update(float dt) {
    Node* node = mpAgent ? mpAgent->GetNode().Get() : nullptr;
    if (!node) return;
    const Transform& world = node->GetWorldTransform();
    const Vector3 velocity = (world.mRot.Conjugate() * (world.mTrans - mPrevPos)) * (1.0f / dt);
    PlaybackController* controller = mpForwardController.Get();
    if (!mbResyncRequested && velocity.Length() > 0.0001f) {
        if (controller) {
            controller->Pause();
            float c = controller->GetTotalContribution();
            if (c < 1.0f) c = mbBlendAnimations ? std::min(c + 10.0f * dt, 1.0f) : 1.0f;
            const float t = controller->GetTime();
            float next = t + dt;
            if (mpForwardRootMotion) {
                mpForwardRootMotion->SetTime(t);
                const Vector3 authored = *static_cast<const Vector3*>(mpForwardRootMotion->GetValue());
                // The rate at which the cycle's own forward motion matches the agent's.
                const float k = velocity.z / authored.z;
                if (std::isfinite(k) && std::fabs(k) > 0.001f) next = t + k * dt;
            }
            controller->SetTime(next);
            controller->mContribution = c;
        }
    } else if (controller) {
        const float c = controller->GetTotalContribution();
        if (c <= 0.0f || mbResyncRequested) {
            controller->SetTime(0.0f);
            controller->Stop();
        } else {
            controller->mContribution = mbBlendAnimations ? std::max(c - std::min(1.0f, 10.0f * dt), 0.0f) : 0.0f;
        }
    }
    mbResyncRequested = false;
    mPrevPos = node->GetWorldTransform().mTrans;
}

void WalkAnimator::UpdateAll(float dt) {
    for (WalkAnimator* animator = WalkAnimators().mpHead; animator;
         animator = LinkedList<WalkAnimator>::Next(animator))
        animator->Update(dt);
}

// ---- Hiding, holding, releasing ----

void WalkAnimator::SetHidden(bool hidden) {
    if (Agent* shadow = mpShadowAgent.Get()) shadow->SetHidden(hidden);
    for (PlaybackController* controller : {mpEyeController.Get(), mpIdleController.Get(), mpFaceIdleController.Get()}) {
        if (!controller) continue;
        if (hidden)
            controller->Stop();
        else
            controller->Play();
    }
}

void WalkAnimator::HoldForwardController(bool on) {
    PlaybackController* controller = mpForwardController.Get();
    if (!controller) return;
    // Play-state callbacks may ask for a resync: the hold is not a chore.
    const bool resync = mbResyncRequested;
    if (on) {
        mbSavedForwardPlaying = controller->IsPlaying();
        mSavedForwardContribution = controller->GetTotalContribution();
        controller->SetPlayingIfChanged(true);
        controller->mContribution = 1.0f;
    } else {
        controller->SetPlayingIfChanged(mbSavedForwardPlaying);
        controller->mContribution = mSavedForwardContribution;
    }
    mbResyncRequested = resync;
}

float WalkAnimator::GetForwardContribution() const {
    return mpForwardController ? mpForwardController->GetTotalContribution() : 0.0f;
}

void WalkAnimator::ReleaseControllers() {
    for (Ptr<PlaybackController>* field : {&mpEyeController, &mpIdleController, &mpFaceIdleController, &mpForwardController}) {
        if (!*field) continue;
        Ptr<PlaybackController> controller = *field;
        controller->End();
        field->Clear();
    }
}

// ---- The other keys ----

void WalkAnimator::SetAnimationSet(const Set<String>& names) {
    Agent* agent = mpAgent.Get();
    AnimationManager* manager = AnimationManager::Of(agent, true);
    if (!manager) return;
    manager->mpAgent = agent;
    manager->mAnimationSetNames = names;
}

void WalkAnimator::SetShadowProperties(const Handle<PropertySet>& properties) {
    Agent* agent = mpAgent.Get();
    Scene* scene = agent ? agent->GetScene().Get() : nullptr;
    // A script's placement of the shadow made after the change stands: its calls act
    // in the order it made them.
    const bool placedByScript = agent && TakeScriptPlacement(*agent);
    if (!scene || !PropertySet::Resolve(properties)) return;
    Ptr<Agent> shadow(ShadowOf(agent));
    // A shadow whose name a new agent took is on its way out: no shadow.
    if (Scene* home = shadow ? shadow->GetScene().Get() : nullptr; home && !home->FindAgentInfoOf(shadow.Get()))
        shadow.Clear();
    if (shadow) {
        // Its own shadow, under whatever name it has now, takes the new
        // properties; asked for again after a script's AgentDestroy of it in
        // the same turn, it stays.
        if (Scene* home = shadow->GetScene().Get()) {
            home->DropQueuedRemoval(shadow.Get());
            home->AddAgentInfo(shadow->GetName(), properties, Vector3(0.0f, 0.001f, 0.0f), Quaternion(), true);
        }
    } else {
        const String name = ShadowName(agent->GetName());
        // An agent a script made under the name stays the script's, its entry
        // untouched, where the script put it: a state a game may meet, said where
        // the script asked. One queued for removal leaves its name to the shadow.
        if (Scene::AgentInfo* taken = scene->FindAgentInfo(name);
            taken && taken->mpAgent && taken->mpAgent->mRemovalSlot < 0) {
            ReportAtScriptPlace("ScriptWarning", String("Agent \"") + name +
                                                     "\" exists already; it is not made the shadow of \"" +
                                                     agent->GetName() + "\"");
            return;
        }
        // A set whose shadows' sets lead back to it (a shadow's set naming itself)
        // would make shadows of shadows without end: the chain stops there.
        if (ShadowSetComesBack(agent, properties)) {
            ReportAtScriptPlace("ScriptError", String("\"") + properties.GetObjectName() +
                                                   "\" makes shadows of shadows without end; \"" + agent->GetName() +
                                                   "\" gets none");
            return;
        }
        ShadowSetsInMaking().push_back(PropertySet::Resolve(properties));
        shadow = scene->CreateAgent(name, properties, Vector3(0.0f, 0.001f, 0.0f), Quaternion(), true);
        ShadowSetsInMaking().pop_back();
        if (shadow) LinkShadow(*agent, *shadow);
    }
    mpShadowAgent.SetID(shadow ? shadow->GetWeakId() : 0);
    if (!shadow) return;
    if (Node* node = shadow->GetNode().Get(); node && !placedByScript) node->AttachTo(agent->GetNode().Get(), false);
    Scene* home = shadow->GetScene().Get();
    PropertySet* shadowEntry = home ? PropertySet::Resolve(home->GetAgentSceneProps(shadow->GetName())) : nullptr;
    PropertySet* ownEntry = PropertySet::Resolve(scene->GetAgentSceneProps(agent->GetName()));
    bool visible = true;
    if (shadowEntry && ownEntry && ownEntry->GetKeyValue<bool>(String("Scene: Start Visibility"), visible, true))
        shadowEntry->SetKeyValue<bool>(String("Scene: Start Visibility"), visible, true);
}

Agent* WalkAnimator::ShadowOf(const Agent* agent) {
    if (!agent) return nullptr;
    Agent* found = nullptr;
    std::erase_if(ShadowLinks(), [&](const ShadowLink& link) {
        Agent* owner = AgentById(link.agent);
        Agent* shadow = AgentById(link.shadow);
        if (!owner || !shadow) return true;
        if (owner == agent) found = shadow;
        return false;
    });
    return found;
}

String WalkAnimator::ShadowName(const String& agentName) { return agentName + "_shadow"; }

void WalkAnimator::RenameShadowWith(Agent* agent, const String& name) {
    Agent* shadow = ShadowOf(agent);
    Scene* scene = shadow ? shadow->GetScene().Get() : nullptr;
    if (!scene) return;
    const String shadowName = ShadowName(name);
    if (scene->NameHolder(shadowName, shadow, agent)) {
        ConsoleReportf(0, "ScriptError", "Agent \"%s\" exists already; the shadow of \"%s\" keeps the name \"%s\"",
                       shadowName.c_str(), agent->GetName().c_str(), shadow->GetName().c_str());
        return;
    }
    scene->RenameAgent(shadow, shadowName);
}

void WalkAnimator::ScriptPlaced(const Agent* placed) {
    if (!placed) return;
    for (ShadowLink& link : ShadowLinks()) {
        if (link.shadow != placed->GetWeakId()) continue;
        PropertySet::KeyInfo* key = ShadowKeyOf(AgentById(link.agent));
        const bool waiting = key && (key->mKeyFlags & PropertySet::KeyInfo::eModified);
        link.placedWhile = waiting ? key : nullptr;
        link.placedAt = waiting ? key->mChangeCount : 0;
    }
}

void WalkAnimator::RemoveShadowWith(Agent* agent) {
    Agent* shadow = ShadowOf(agent);
    if (Scene* scene = shadow ? shadow->GetScene().Get() : nullptr) scene->QueueAgentRemoval(shadow);
}

void WalkAnimator::SetLookAtTargetNodePosition(const Vector3& position) {
    Agent* agent = mpAgent.Get();
    SkeletonInstance* skeleton = SkeletonInstanceOf(agent);
    if (!skeleton) return;
    String name("LookHere");
    if (PropertySet* props = PropertiesOf(agent)) props->GetKeyValue<String>(Keys().lookAtName, name, true);
    SkeletonInstance::SklNodeData* entry = skeleton->FindOrAddNode(name, true);
    Node* node = entry ? entry->mNode.Get() : nullptr;
    if (!node) return;
    node->mLocal.mTrans = position;
    node->InvalidateWorldTransform();
    node->AttachTo(agent->GetNode().Get(), false);
}

// ---- Lookup, module, reflection ----

WalkAnimator* WalkAnimator::Of(Node* node) { return node ? node->GetObjData<WalkAnimator>(String(), false) : nullptr; }

WalkAnimator* WalkAnimator::Of(Agent* agent) { return agent ? Of(agent->GetNode().Get()) : nullptr; }

int WalkAnimator::GetCount() { return WalkAnimators().mCount; }

void WalkAnimator::WriteModuleProperties() {
    const WalkKeys& k = Keys();
    PropertySet set;
    set.SetKeyValue<AnimOrChore>(k.idle, AnimOrChore(), true);
    set.SetKeyValue<AnimOrChore>(k.idleFace, AnimOrChore(), true);
    set.SetKeyValue<AnimOrChore>(k.forward, AnimOrChore(), true);
    set.SetKeyValue<AnimOrChore>(k.eyes, AnimOrChore(), true);
    set.SetKeyValue<bool>(k.blend, true, true);
    set.SetKeyValue<Set<String>>(k.animationSet, Set<String>(), true);
    set.SetKeyValue<String>(k.lookAtName, String("LookHere"), true);
    set.SetKeyValue<Vector3>(k.lookAtPosition, Vector3(0.0f, 1.5f, 0.0f), true);
    set.SetKeyValue<Vector3>(k.lookAtOffset, Vector3(), true);
    set.SetKeyValue<Handle<WalkBoxes>>(k.walkBoxes, Handle<WalkBoxes>(), true);
    set.SetKeyValue<Handle<PropertySet>>(k.shadow, Handle<PropertySet>(), true);
    set.SetKeyValue<float>(k.turnDampen, 12.5f, true);
    set.SetKeyValue<TRange<float>>(k.idleScaleRange, TRange<float>(0.85f, 1.15f), true);
    WriteModulePropertySet(GetModuleFileName(AgentModule::WalkAnimator), set);
}

void WalkAnimator::RegisterModule() {
    SetModuleAttachPass(AgentModule::WalkAnimator, &WalkAnimator::AttachToAgent);
    SetModuleBuilder(ModuleBuilder::WalkAnimator, &WalkAnimator::WriteModuleProperties);
}

MetaClassDescription* WalkAnimator::RegisterMetaMembers() {
    MetaRegistrar<WalkAnimator> r;
    r.Member<&WalkAnimator::mpAgent>("mpAgent");
    r.Member<&WalkAnimator::mpIdleController>("mpIdleController");
    r.Member<&WalkAnimator::mpFaceIdleController>("mpFaceIdleController");
    r.Member<&WalkAnimator::mpEyeController>("mpEyeController");
    r.Member<&WalkAnimator::mpForwardController>("mpForwardController");
    r.Member<&WalkAnimator::mPrevPos>("mPrevPos");
    r.Member<&WalkAnimator::mPrevQuat>("mPrevQuat");
    r.Member<&WalkAnimator::mIdleScaleRange>("mIdleScaleRange");
    return r.Done();
}
