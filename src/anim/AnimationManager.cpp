/*
 * Routes the values of an animation to whatever mixes them on an agent: the skeleton, the root
 * motion mover, mesh textures, styles or property keys. AddAnimation does the routing and
 * subscribes to the controller's stop; OnControllerStopped then detaches what that controller
 * drove. In between, Update advances the skeleton and textures and blends the property bindings
 * into the agent's keys. Managers enter a shared list on construction, and UpdateAll walks it. The
 * chore operation at the end is a second route: it hands values to a chore agent instance and uses
 * the manager just to find animation-set variants.
 */
#include "anim/AnimationManager.h"

#include "anim/AnimationValueInterfaceBase.h"
#include "anim/SkeletonInstance.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "core/Console.h"
#include "core/Seams.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaOperation.h"
#include "movement/Mover.h"
#include "resource/PropertyKeyFunction.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

// A function-local static is built on first use, so a manager constructed during static
// initialisation still finds a working list.
LinkedList<AnimationManager>& Managers() {
    static LinkedList<AnimationManager> list;
    return list;
}

PropertySet* PropertiesOf(Agent* agent) {
    return agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr;
}

// The key `name` when a value of `type` drives it (ValueDrivesType); a key of
// any other type is never written as this one.
PropertySet::KeyInfo* DrivenKey(PropertySet* props, const String& name, MetaClassDescription* type) {
    // A null set, an unknown name and a key of an unsuitable type all give null, so one test
    // covers them for callers.
    PropertySet::KeyInfo* key = props ? props->GetKeyInfo(name, false, true) : nullptr;
    return key && ValueDrivesType(type, key->mValue.mpType) ? key : nullptr;
}

// The key's value as a `type`: a copy, or an enumeration key's int. int's own
// ConvertFrom takes no enumeration; the default reads the wrapper's int.
bool ReadKeyAs(const PropertySet::KeyInfo& key, MetaClassDescription* type, KeyValueHolder& out) {
    if (key.mValue.mpType == type) return out.Assign(key.mValue.mpValue, type);
    // Gives `out` a value of `type` first, because the conversion below writes into existing
    // storage.
    if (!out.Assign(nullptr, type)) return false;
    MetaConvertFromInfo info{key.mValue.mpValue, key.mValue.mpType};
    return MetaOp_ConvertFromDefault(out.mpValue, type, nullptr, &info) == eMetaOpSuccess;
}

} // namespace

// The binding owns its key function but not the value, which belongs to the animation, so the
// value pointer is dropped and not deleted.
AnimatedPropertyBinding::~AnimatedPropertyBinding() {
    delete mpKeyFunction;
    mpValue = nullptr;
    mpController.Clear();
}

AnimationManager::AnimationManager() { Managers().AddTail(this); }

AnimationManager::~AnimationManager() {
    // Order matters here. The manager leaves the list before anything is torn down, and the agent
    // is cleared last because stopping a controller runs OnControllerStopped, which still needs it
    // to reach the skeleton and meshes.
    Managers().Remove(this);
    StopAllControllers();
    // What StopAllControllers could not stop (callbacks suppressed) must not
    // call back into a manager that is gone.
    for (const Ptr<PlaybackController>& controller : mpControllers)
        PlaybackController::RemoveCallback(controller->GetStoppedCallbacks(), this,
                                           &AnimationManager::OnControllerStopped);
    while (mBindings.mpHead) delete mBindings.RemoveHead();
    mpControllers.clear();
    mAnimationNames.clear();
    mAnimationSetNames.clear();
    mpAgent.Clear();
}

// The manager lives in the object data of the agent's node, so an agent without a node gets null
// even with `create`. The agent is filled in just when it is unset.
AnimationManager* AnimationManager::Of(Agent* agent, bool create) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    if (!node) return nullptr;
    AnimationManager* manager = node->GetObjData<AnimationManager>(String(), create);
    if (manager && !manager->mpAgent) manager->mpAgent = agent;
    return manager;
}

// Always yields the animation itself, then the same motion from each animation set that has one.
// The result is a set, so a variant reached twice is still played once.
void AnimationManager::CollectAnimations(Animation* animation, Set<Ptr<Animation>>& out) {
    if (!animation) return;
    out.insert(Ptr<Animation>(animation));
    const String& name = animation->mName;
    if (mAnimationSetNames.empty() || name.GetExtension() != String("anm")) return;
    // The part before the first underscore is swapped for the set name: with set "sad",
    // "adam_walk_slow.anm" looks for "sad_walk_slow.anm". A name without an underscore is kept
    // whole, so "walk.anm" looks for "sadwalk.anm".
    const size_t underscore = name.find('_');
    const String suffix = underscore == String::npos ? name : String(name.substr(underscore));
    for (const String& setName : mAnimationSetNames) {
        const String candidate = setName + suffix;
        if (candidate == name) continue;
        Handle<Animation> handle(candidate);
        if (Ptr<Animation> variant = handle.GetObject()) out.insert(variant);
    }
}

// `flags` picks the kinds of target. A kind whose target cannot be found is cleared from `flags`
// before the loop, which is why the loop uses `skeleton` and `mover` without null checks.
void AnimationManager::AddAnimation(PlaybackController* controller, Animation* animation, int flags) {
    if (!controller || !animation) return;
    Agent* agent = mpAgent.Get();
    if (!controller->GetScene() && agent) controller->SetScene(agent->GetScene().Get());

    Set<Ptr<Animation>> animations;
    CollectAnimations(animation, animations);
    controller->AddStoppedCallback(
        Method<AnimationManager, PlaybackController>::Create(this, &AnimationManager::OnControllerStopped));

    SkeletonInstance* skeleton = (flags & eBones) ? SkeletonInstanceOf(agent) : nullptr;
    if (!skeleton) flags &= ~eBones;
    Mover* mover = (flags & eRootMotion) ? Mover::Of(agent, true) : nullptr;
    if (mover) {
        mover->SetAgent(Ptr<Agent>(agent));
        mover->CreateControllerCallback(controller);
    } else {
        flags &= ~eRootMotion;
    }
    PropertySet* props = (flags & eProperties) ? PropertiesOf(agent) : nullptr;

    for (const Ptr<Animation>& played : animations) {
        ++mNumAnimations;
        mpControllers.insert(Ptr<PlaybackController>(controller));
        // The mixers and bindings keep plain pointers into the animation's values, so its cache
        // entry goes to the controller before any value is handed out.
        if (HandleObjectInfo* entry = played->GetCacheEntry()) controller->AddResource(entry);
        for (int i = 0; i < played->mValues.mSize; ++i) {
            AnimationValueInterfaceBase* value = played->mValues[i].Get();
            if (!value) continue;
            const int32_t valueFlags = value->mFlags;
            // These tests are independent, so one value may reach several targets. Bones are the
            // odd case: a value goes to the skeleton when it carries none of the excluding bits,
            // while the others need their own bit set.
            if ((flags & eBones) && !(valueFlags & eValueFlag_NotBoneMask))
                skeleton->AddValue(Ptr<PlaybackController>(controller), value);
            if ((flags & eRootMotion) && (valueFlags & eValueFlag_RootMotion))
                mover->AddRootMotionValue(controller, value);
            if ((flags & eTextures) && (valueFlags & eValueFlag_Texture))
                Seams::MeshAddTextureAnimation(agent, controller, value);
            // Styles are not governed by `flags`; an agent is enough.
            if ((valueFlags & eValueFlag_Style) && agent) Seams::StyleOnAnimationAdded(agent, controller, value);
            if ((flags & eProperties) && (valueFlags & eValueFlag_Property)) {
                // With no property set this is null as well, so `props` can be used freely below.
                // A value without a fitting key is reported and skipped, and the rest of the
                // animation still plays.
                if (!DrivenKey(props, value->mName, value->GetValueType())) {
                    ConsoleReportf(0, nullptr, "Animation value \"%s\" has no property key on agent \"%s\"",
                                   value->mName.c_str(), agent ? agent->GetName().c_str() : "");
                    continue;
                }
                auto* binding = new AnimatedPropertyBinding;
                binding->mKeyName = value->mName;
                binding->mpController = controller;
                binding->mpValue = value;
                binding->mpKeyFunction = props->CreateKeyFunction(value->mName);
                mBindings.AddTail(binding);
            }
        }
    }
}

// Undoes AddAnimation for one controller, target by target.
void AnimationManager::OnControllerStopped(PlaybackController* controller) {
    --mNumAnimations;
    Ptr<PlaybackController> keep(controller); // the set may hold the last counted reference
    mpControllers.erase(keep);
    Agent* agent = mpAgent.Get();
    if (SkeletonInstance* skeleton = SkeletonInstanceOf(agent)) skeleton->RemoveController(controller);
    if (agent) {
        Seams::MeshRemoveControllerTextureAnimations(agent, controller);
        Seams::StyleOnAnimationStopped(agent, controller);
    }
    for (AnimatedPropertyBinding* binding = mBindings.mpHead; binding;) {
        // Fetched before the binding may be deleted, since the link goes with it.
        AnimatedPropertyBinding* next = LinkedList<AnimatedPropertyBinding>::Next(binding);
        if (binding->mpController.Get() == controller) {
            mBindings.Remove(binding);
            delete binding;
        }
        binding = next;
    }
    // Unsubscribes so that a later stop of the same controller does not run this teardown again.
    PlaybackController::RemoveCallback(controller->GetStoppedCallbacks(), this, &AnimationManager::OnControllerStopped);
}

void AnimationManager::StopAllControllers() {
    const size_t start = mpControllers.size();
    if (start == 0) return;
    int stuck = 0;
    while (!mpControllers.empty()) {
        const size_t before = mpControllers.size();
        // A counted copy, because stopping normally erases the set's own reference through
        // OnControllerStopped while the controller is still in use here.
        Ptr<PlaybackController> controller = *mpControllers.begin();
        controller->Stop();
        controller->End();
        // Every pass that does not shrink the set counts, so the loop ends
        // whatever size the set sticks at.
        if (mpControllers.size() >= before && ++stuck > 10) {
            ConsoleReportf(0, nullptr, "AnimationManager: %d controllers would not stop",
                           int(mpControllers.size()));
            break;
        }
    }
}

void AnimationManager::Update(int flags) {
    Agent* agent = mpAgent.Get();
    if (!agent) return;
    // A hidden agent skips its skeleton, but its textures and properties still advance.
    if ((flags & eBones) && !agent->IsHidden())
        if (SkeletonInstance* skeleton = SkeletonInstanceOf(agent)) skeleton->Update();
    if ((flags & eTextures) && mNumAnimations > 0) Seams::MeshUpdateTextureAnimations(agent);
    if (flags & eProperties) UpdateBindings();
}

// Bindings run in the order they were added, and each reads the key afresh. Two bindings on one
// key therefore stack: from 0, one at weight 0.5 towards 10 gives 5, then one at 0.5 towards 20
// gives 12.5.
void AnimationManager::UpdateBindings() {
    PropertySet* props = PropertiesOf(mpAgent.Get());
    if (!props) return;
    for (AnimatedPropertyBinding* binding = mBindings.mpHead; binding;
         binding = LinkedList<AnimatedPropertyBinding>::Next(binding)) {
        AnimationValueInterfaceBase* value = binding->mpValue;
        MetaClassDescription* type = value->GetValueType();
        PropertySet::KeyInfo* key = DrivenKey(props, binding->mKeyName, type);
        if (!key) continue;
        // The blend runs in the value's type; a key of another type (an
        // enumeration) takes the result back in its own.
        KeyValueHolder v;
        if (!ReadKeyAs(*key, type, v)) continue;
        PlaybackController* controller = binding->mpController.Get();
        // A value that is not applied, or whose controller is not playing, skips the blend; the
        // key is then written back with what was just read from it.
        if (!(value->mFlags & eValueFlag_NotApplied) && controller->IsPlaying()) {
            Ptr<PlaybackController> parent = controller->GetParent();
            const bool followParent = controller->HasFlags(PlaybackController::eFollowParentTime) && parent;
            value->SetTime(followParent ? parent->GetTime() : controller->mTime);
            const float c = controller->GetTotalContribution();
            // The controller's contribution counts twice, as input to the value's own contribution
            // and as a factor: c = 0.5 with a value contribution of 0.8 gives w = 0.4.
            const float w = value->GetContribution(c) * c;
            if (void* animated = value->GetValue()) {
                // Practically full weight replaces the value outright without interpolating, and
                // practically zero weight leaves it as read.
                if (w > 0.999999f) {
                    v.Assign(animated, type);
                } else if (w > 0.000001f) {
                    MetaInterpolateInfo info{w, animated};
                    PerformMetaOperation(v.mpValue, type, nullptr, eMetaOpInterpolate, MetaOp_InterpolateDefault,
                                         &info);
                }
            }
        }
        KeyValueHolder converted;
        KeyValueHolder* written = &v;
        if (key->mValue.mpType != type) {
            // Starts as a copy of the key's value so that it has the key's type before taking the
            // blended result. If that fails, the key is left untouched.
            converted = key->mValue;
            if (!converted.Assign(v.mpValue, type)) continue;
            written = &converted;
        }
        // The set the key function writes may have been replaced under the agent.
        if (binding->mpKeyFunction->mpTarget != props) {
            delete binding->mpKeyFunction;
            binding->mpKeyFunction = props->CreateKeyFunction(binding->mKeyName);
        }
        binding->mpKeyFunction->Invoke(written->mpValue, written->mpType);
    }
}

void AnimationManager::UpdateAll(int flags) {
    for (AnimationManager* manager = Managers().mpHead; manager;) {
        // Read before Update, so the current manager may leave the list while it runs.
        AnimationManager* next = LinkedList<AnimationManager>::Next(manager);
        manager->Update(flags);
        manager = next;
    }
}

int AnimationManager::GetCount() { return Managers().mCount; }

MetaClassDescription* AnimationManager::RegisterMetaMembers() {
    MetaRegistrar<AnimationManager> r;
    r.Member<&AnimationManager::mpAgent>("mpAgent");
    r.Member<&AnimationManager::mNumAnimations>("mNumAnimations");
    r.Member<&AnimationManager::mAnimationNames>("mAnimationNames");
    return r.Done();
}

// The chore hand-over: the values of this animation (and, unless a voice plays
// it, of its animation-set variants) go to the chore agent instance's mixers
// under its controller.
MetaOpResult Animation::MetaOperation_AddToChoreAgentInst(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                          void* userData) {
    // Fails without an animation, an instance or a controller; otherwise it succeeds, even when
    // the filters below reject every value.
    auto* animation = static_cast<Animation*>(object);
    auto* instance = static_cast<ChoreAgentInst*>(userData);
    PlaybackController* controller = instance ? instance->GetController() : nullptr;
    if (!animation || !controller) return eMetaOpFail;

    Set<Ptr<Animation>> animations;
    AnimationManager* manager = nullptr;
    // A voice channel leaves `manager` null, which is what limits it to the one animation further
    // down.
    if (!controller->HasFlags(PlaybackController::eVoiceChannel)) {
        Ptr<Agent> agent = instance->GetAgent();
        manager = AnimationManager::Of(agent.Get(), true);
        if (manager) manager->mpAgent = agent;
    }
    if (manager)
        manager->CollectAnimations(animation, animations);
    else
        animations.insert(Ptr<Animation>(animation));

    const ChoreResource* resource = instance->GetChoreResource();
    // Without a chore resource, root motion is kept.
    const bool noRootMotion = resource && (resource->mFlags.mFlags & ChoreResource::eNoRootMotion);
    const bool skipSparse = controller->HasFlags(PlaybackController::eSkipSparseValues);
    for (const Ptr<Animation>& played : animations) {
        if (HandleObjectInfo* entry = played->GetCacheEntry()) controller->AddResource(entry);
        for (int i = 0; i < played->mValues.mSize; ++i) {
            AnimationValueInterfaceBase* value = played->mValues[i].Get();
            if (!value) continue;
            // Drops values with fewer than two keys, which hold no change over time, when the
            // controller asks for it.
            if (skipSparse && value->HasFewerThanTwoKeys()) continue;
            if (noRootMotion && (value->mFlags & eValueFlag_RootMotion)) continue;
            instance->AddValue(controller, value);
        }
    }
    return eMetaOpSuccess;
}
