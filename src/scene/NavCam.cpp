// The navigation camera's object: construction, its keys and their callbacks,
// binding to an agent and to a camera animation, the module file and attach
// pass, the global list. The per-frame motion is in NavCamSolve.cpp.
#include "scene/NavCam.h"

#include <algorithm>

#include "anim/AnimationManager.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "core/Console.h"
#include "core/FrameClock.h"
#include "core/Seams.h"
#include "movement/Mover.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySet.h"
#include "resource/PtrMeta.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/CameraLayer.h"
#include "scene/NavCamKeys.h"
#include "scene/Node.h"

namespace {

// Built on first use, so a camera created during static initialisation finds the list ready. It
// links cameras through their ListNode base, so a listed camera must take itself out before it
// dies, which the destructor does.
LinkedList<NavCam>& NavCams() {
    static LinkedList<NavCam> list;
    return list;
}

// Position and rotation share this name, both in the outputs and in a camera animation; only the
// value type tells them apart.
constexpr const char* kAbsoluteNode = "absoluteNode";
constexpr const char* kFieldOfView = "Field of View";

// Null both for a missing agent and for a property set that does not resolve, so callers test the
// result before using it.
PropertySet* PropertiesOf(Agent* agent) { return agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr; }

// Each component of `value` into [low, high].
Polar Clamped(const Polar& value, const Polar& low, const Polar& high) {
    // The upper bound is applied last and wins when the bounds cross: with low 5 and high 2 every
    // input gives 2.
    auto clamp = [](float c, float lo, float hi) { return std::min(std::max(c, lo), hi); };
    return Polar(clamp(value.mR, low.mR, high.mR), clamp(value.mTheta, low.mTheta, high.mTheta),
                 clamp(value.mPhi, low.mPhi, high.mPhi));
}

}  // namespace

// ---- Description ----

MetaClassDescription* NavCam::EnumMode::RegisterMetaMembers() {
    // Pairs with NavCam::Mode name by name and number by number; a mode added there needs its
    // entry here as well.
    return RegisterEnumWrapper<EnumMode, &EnumMode::mVal>({{"eNone", 1},
                                                          {"eLookAt", 2},
                                                          {"eOrbit", 3},
                                                          {"eAnimation_Track", 4},
                                                          {"eAnimation_Time", 5},
                                                          {"eAnimation_Pos_ProcedualLookAt", 6},
                                                          {"eScenePosition", 7},
                                                          {"eDynamicConversationCamera", 8}});
}

MetaClassDescription* NavCam::RegisterMetaMembers() {
    // Follows the order of the members in the class. Working state such as mbResetPending, the
    // resolved names and the orbit flags is left out, so it does not travel with the reflected
    // members.
    MetaRegistrar<NavCam> r;
    r.Member<&NavCam::mpAgent>("mpAgent");
    r.Member<&NavCam::mMode>("mMode");
    r.Member<&NavCam::mHomePos>("mHomePos");
    r.Member<&NavCam::mpTarget>("mpTarget");
    r.Member<&NavCam::mTargetOffset>("mTargetOffset");
    r.Member<&NavCam::mbMoving>("mbMoving");
    r.Member<&NavCam::mhNavCamAnim>("mhNavCamAnim");
    r.Member<&NavCam::mAnimationTime>("mAnimationTime");
    r.Member<&NavCam::mHorizontalTriggerPercentage>("mHorizontalTriggerPercentage");
    r.Member<&NavCam::mVerticalTriggerPercentage>("mVerticalTriggerPercentage");
    r.Member<&NavCam::mDampenValue>("mDampenValue");
    r.Member<&NavCam::mOrbitPos>("mOrbitPos");
    r.Member<&NavCam::mOrbitMax>("mOrbitMax");
    r.Member<&NavCam::mOrbitMin>("mOrbitMin");
    r.Member<&NavCam::mMinMoveAmount>("mMinMoveAmount");
    r.Member<&NavCam::mMinRotateAmount>("mMinRotateAmount");
    r.Member<&NavCam::mbOrbitRelative>("mbOrbitRelative");
    return r.Done();
}

MetaClassDescription* NavCam::GetClassDescription() { return GetMetaClassDescription<NavCam>(); }

// ---- Life ----

NavCam::NavCam() {
    // The outputs must exist before the camera is listed or bound, because the solve and the
    // callbacks write through these pointers unchecked. Once listed it is reached by UpdateAll,
    // but Update returns early while there is no agent.
    CreateOutputValues();
    NavCams().AddTail(this);
    mbListed = true;
}

// The bases are built fresh, so list links and object data stay with the source. mpController and
// mbListed keep their initialisers, null and false: Solve then returns at once and the destructor
// skips the list removal.
NavCam::NavCam(const NavCam& other)
    : Animation(), ListNode<NavCam>(), ObjOwner(), mpAgent(other.mpAgent), mMode(other.mMode),
      mHomePos(other.mHomePos), mpTarget(other.mpTarget), mTargetOffset(other.mTargetOffset),
      mbMoving(other.mbMoving), mhNavCamAnim(other.mhNavCamAnim), mAnimationTime(other.mAnimationTime),
      mHorizontalTriggerPercentage(other.mHorizontalTriggerPercentage),
      mVerticalTriggerPercentage(other.mVerticalTriggerPercentage), mDampenValue(other.mDampenValue),
      mOrbitPos(other.mOrbitPos), mOrbitMax(other.mOrbitMax), mOrbitMin(other.mOrbitMin),
      mMinMoveAmount(other.mMinMoveAmount), mMinRotateAmount(other.mMinRotateAmount),
      mbOrbitRelative(other.mbOrbitRelative), mbTargetResolved(other.mbTargetResolved),
      mTargetAgentName(other.mTargetAgentName), mTargetNodeName(other.mTargetNodeName), mpCamera(other.mpCamera),
      mInterestingAgents(other.mInterestingAgents), mbAlwaysActive(other.mbAlwaysActive),
      mbResetOnActivate(other.mbResetOnActivate), mbResetPending(other.mbResetPending),
      mpNavCamAnimation(other.mpNavCamAnimation), mpAnimPositionValue(other.mpAnimPositionValue),
      mpAnimRotationValue(other.mpAnimRotationValue), mpAnimFovValue(other.mpAnimFovValue),
      mDynamicConversationAgentName(other.mDynamicConversationAgentName),
      mDynamicConversationDistance(other.mDynamicConversationDistance), mOrbitFlags(other.mOrbitFlags),
      mPendingOrbitOffset(other.mPendingOrbitOffset) {
    // The Animation base was not copied, so its own fields are carried over by hand.
    mFlags = other.mFlags;
    mName = other.mName;
    mLength = other.mLength;
    // Output values of its own: the source's belong to the source.
    CreateOutputValues();
    // CreateOutputValues leaves the values blank and the field of view not applied; the current
    // values and that flag are brought over so the copy matches the animation it refers to.
    mpNodePositionValue->mCurrentValue = other.mpNodePositionValue->mCurrentValue;
    mpNodeRotationValue->mCurrentValue = other.mpNodeRotationValue->mCurrentValue;
    mpFovValue->mCurrentValue = other.mpFovValue->mCurrentValue;
    mpFovValue->mFlags = other.mpFovValue->mFlags;
}

NavCam::~NavCam() {
    // Runs first, while the outputs and the controller still exist: it drops the animation, the
    // pointers into it and the owned chore instance, and it writes a flag on mpFovValue.
    SetAnimation(AnimOrChore());
    // Ends the controller and takes this object's callbacks off the agent's properties, so that a
    // later key change cannot call into a destroyed camera.
    BindKeyCallbacks(Ptr<Agent>());
    // A copy never joined the list, so it must not be removed from it.
    if (mbListed) NavCams().Remove(this);
    mpTarget = WeakPtr<Agent>();
    mTargetAgentName = String();
    mTargetNodeName = String();
    mDynamicConversationAgentName = String();
    mInterestingAgents.Clear();
    DeleteAll();
    mpAgent.Clear();
}

void NavCam::CreateOutputValues() {
    // The three pointers are kept beside the animation's own value list, so the solve can write to
    // them without looking them up by name.
    mpNodePositionValue = new SingleValue<Vector3>;
    mpNodePositionValue->mName = String(kAbsoluteNode);
    mpNodePositionValue->mFlags = eValueFlag_RootMotion;
    mpNodeRotationValue = new SingleValue<Quaternion>;
    mpNodeRotationValue->mName = String(kAbsoluteNode);
    mpNodeRotationValue->mFlags = eValueFlag_RootMotion;
    mpFovValue = new SingleValue<float>;
    mpFovValue->mName = String(kFieldOfView);
    // Starts as not applied; BindAnimationValues clears the flag only when the camera animation
    // brings a field of view of its own.
    mpFovValue->mFlags = eValueFlag_Property | eValueFlag_NotApplied;
    AddValue(mpNodePositionValue);
    AddValue(mpNodeRotationValue);
    AddValue(mpFovValue);
}

// Copies are not counted, as they never join the list.
int NavCam::GetCount() { return NavCams().mCount; }

// Looks under the empty name, the one AttachToAgent files the camera under.
NavCam* NavCam::Of(Agent* agent) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    return node ? node->GetObjData<NavCam>(String(), false) : nullptr;
}

void NavCam::ResetAll() {
    // Only raises the flag. The next solve then ignores the dead zone, and cameras with
    // mbResetOnActivate on jump to the new pose instead of easing.
    for (NavCam* cam = NavCams().mpHead; cam; cam = LinkedList<NavCam>::Next(cam)) cam->mbResetPending = true;
    RaiseCameraChangedLevel(1);
}

void NavCam::UpdateAll() {
    for (NavCam* cam = NavCams().mpHead; cam;) {
        // The next link is read before the update, so a camera may leave the list during its own
        // step.
        NavCam* next = LinkedList<NavCam>::Next(cam);
        cam->Update();
        cam = next;
    }
}

// Solves directly, without the target lookup and the activity test of Update. The flag stays
// raised afterwards, because only Update lowers it, so the next update solves as a reset too.
void NavCam::Settle(bool settle) {
    mbResetPending = settle;
    if (settle) Solve();
}

// ---- Module ----

void NavCam::AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module) {
    // All tests come before anything is created, so an agent that does not qualify is left as it
    // was.
    if (!agent || !agent->GetNode()) return;
    PropertySet* props = PropertiesOf(agent.Get());
    if (!props || !props->HasParent(module, true)) return;
    if (!props->HasParent(GetModuleHandle(AgentModule::Camera), true)) return;
    if (Mover* mover = Mover::Of(agent.Get(), true)) mover->SetAgent(agent);
    AnimationManager::Of(agent.Get(), true);
    auto* cam = new NavCam();
    // The camera is filed on the node first and bound last, because binding runs the key callbacks
    // on it straight away.
    agent->GetNode()->AddObjData(cam, String());
    cam->BindKeyCallbacks(agent);
}

void NavCam::WriteModuleProperties() {
    // Starts from an empty set, so the file is filled from AddModuleKeys alone.
    PropertySet set;
    AddModuleKeys(set);
    WriteModulePropertySet(GetModuleFileName(AgentModule::NavCam), set);
}

void NavCam::RegisterModule() {
    SetModuleAttachPass(AgentModule::NavCam, &NavCam::AttachToAgent);
    SetModuleBuilder(ModuleBuilder::NavCam, &NavCam::WriteModuleProperties);
}

// The type given for each key must be the one BindKeyCallbacks registers for it; a key added here
// also needs its callback there.
void NavCam::AddModuleKeys(PropertySet& set) {
    using namespace NavCamKeys;
    set.SetKeyValue<EnumMode>(String(kMode), EnumMode{{}, eLookAt}, true);
    set.SetKeyValue<Vector3>(String(kHomePosition), Vector3(), true);
    // A margin of 0.4 on both sides leaves a central box from 0.4 to 0.6 of the screen in which a
    // settled camera rests. The member initialiser, 0.25, holds only until the key callback runs.
    set.SetKeyValue<float>(String(kTriggerHorizontal), 0.4f, true);
    set.SetKeyValue<float>(String(kTriggerVertical), 0.4f, true);
    set.SetKeyValue<String>(String(kTargetAgent), String(), true);
    set.SetKeyValue<String>(String(kTargetAgentNode), String("LookHere"), true);
    set.SetKeyValue<Vector3>(String(kTargetOffset), Vector3(0.0f, 0.0f, 0.5f), true);
    set.SetKeyValue<Polar>(String(kOrbitOffset), Polar(1.0f, 0.0f, 0.0f), true);
    // With these bounds the angles are in practice free, while the radius never reaches zero: an
    // offset of radius 0 is raised to 0.0001, so the camera does not sit exactly on the target.
    set.SetKeyValue<Polar>(String(kOrbitMin), Polar(0.0001f, -99999.0f, -99999.0f), true);
    set.SetKeyValue<Polar>(String(kOrbitMax), Polar(9999.0f, 99999.0f, 99999.0f), true);
    set.SetKeyValue<AnimOrChore>(String(kAnimation), AnimOrChore(), true);
    set.SetKeyValue<float>(String(kAnimationTime), 0.0f, true);
    set.SetKeyValue<float>(String(kDampen), 5.0f, true);
    set.SetKeyValue<DCArray<String>>(String(kInterestingAgents), DCArray<String>(), true);
    set.SetKeyValue<bool>(String(kResetOnActivate), true, true);
    set.SetKeyValue<bool>(String(kOrbitRelative), false, true);
    set.SetKeyValue<String>(String(kConversationAgent), String("cam_nav"), true);
    set.SetKeyValue<float>(String(kConversationDistance), 2.0f, true);
    set.SetKeyValue<bool>(String(kAlwaysActive), false, true);
}

// ---- Binding ----

void NavCam::ReleaseController() {
    if (!mpController) return;
    // The local reference keeps the controller alive while End runs its callbacks, even if one of
    // them leads back here and clears the member.
    Ptr<PlaybackController> controller = mpController;
    controller->End();
    mpController.Clear();
}

void NavCam::BindKeyCallbacks(Ptr<Agent> agent) {
    // Bounds received from the former agent must not count for the new one: both have to arrive
    // again before an orbit offset is applied.
    mOrbitFlags = 0;
    ReleaseController();
    // Must happen before mpAgent changes, as the old properties are reached through it. Binding
    // the same agent again would otherwise register each callback twice.
    if (PropertySet* old = PropertiesOf(mpAgent.Get())) old->RemoveCallbacksOf(this);
    mpAgent = agent;
    if (!agent) return;

    Node* node = agent->GetNode().Get();
    // Stays null when the node carries no camera; the solve then takes the field of view from the
    // view camera.
    mpCamera = node ? node->GetObjData<Camera>(String(), false) : nullptr;

    // Created before the callbacks run, because SetAnimation and SetAnimationTime hand their
    // length and time to it.
    mpController = new PlaybackController();
    mpController->mName = agent->GetName() + " - Internal NavCam conroller";
    mpController->SetPriority(-1000);
    // Holds only until SetAnimation replaces it with the length of a bound animation.
    mpController->SetLength(1.0f);
    mpController->SetFlags(PlaybackController::eLooping);
    // Stays stopped until a solve plays it, so the outputs do not drive the camera before they
    // have been computed.
    mpController->Stop();

    if (node) {
        const Transform& world = node->GetWorldTransform();
        // Seeds the outputs with the node's present pose, so playing the controller does not start
        // from a blank transform.
        mpNodePositionValue->SetValue(world.mTrans);
        mpNodeRotationValue->SetValue(world.mRot);
    }
    if (mpAnimFovValue && mpCamera) mpFovValue->SetValue(mpCamera->mHFOV);

    if (PropertySet* props = PropertiesOf(agent.Get())) {
        using namespace NavCamKeys;
        props->AddKeyCallback<EnumMode>(String(kMode), this, &NavCam::SetMode);
        props->AddKeyCallback<Vector3>(String(kHomePosition), this, &NavCam::SetHomePos);
        props->AddKeyCallback<float>(String(kTriggerHorizontal), this, &NavCam::SetHorizontalTriggerPercentage);
        props->AddKeyCallback<float>(String(kTriggerVertical), this, &NavCam::SetVerticalTriggerPercentage);
        props->AddKeyCallback<String>(String(kTargetAgent), this, &NavCam::SetTargetAgentName);
        props->AddKeyCallback<String>(String(kTargetAgentNode), this, &NavCam::SetTargetNodeName);
        props->AddKeyCallback<Vector3>(String(kTargetOffset), this, &NavCam::SetTargetOffset);
        props->AddKeyCallback<AnimOrChore>(String(kAnimation), this, &NavCam::SetAnimation);
        props->AddKeyCallback<float>(String(kAnimationTime), this, &NavCam::SetAnimationTime);
        props->AddKeyCallback<float>(String(kDampen), this, &NavCam::SetDampenValue);
        props->AddKeyCallback<DCArray<String>>(String(kInterestingAgents), this, &NavCam::SetInterestingAgents);
        props->AddKeyCallback<bool>(String(kResetOnActivate), this, &NavCam::SetResetOnActivate);
        props->AddKeyCallback<bool>(String(kOrbitRelative), this, &NavCam::SetOrbitRelative);
        props->AddKeyCallback<String>(String(kConversationAgent), this, &NavCam::SetDynamicConversationAgentName);
        props->AddKeyCallback<float>(String(kConversationDistance), this, &NavCam::SetDynamicConversationDistance);
        props->AddKeyCallback<bool>(String(kAlwaysActive), this, &NavCam::SetAlwaysActive);
        props->AddKeyCallback<Polar>(String(kOrbitOffset), this, &NavCam::SetOrbitOffset);
        props->AddKeyCallback<Polar>(String(kOrbitMin), this, &NavCam::SetOrbitMin);
        props->AddKeyCallback<Polar>(String(kOrbitMax), this, &NavCam::SetOrbitMax);
        // Brings the camera up to the present key values. The orbit offset may arrive before its
        // bounds, in which case SetOrbitOffset parks it.
        props->CallKeyCallbacksOf(this);
    }

    // Every caller of the manager passes all flags; it keeps what the agent can take.
    if (AnimationManager* manager = AnimationManager::Of(agent.Get(), true))
        manager->AddAnimation(mpController.Get(), this, -1);
}

void NavCam::SetAnimation(AnimOrChore animation) {
    // The raw value pointers point into this animation, so they are dropped together with it and
    // before DeleteAll destroys a chore instance they may belong to.
    mpNavCamAnimation.Clear();
    mpAnimPositionValue = nullptr;
    mpAnimRotationValue = nullptr;
    mpAnimFovValue = nullptr;
    // Without the animation's field of view the output must not drive the
    // camera's key with the last one it had.
    mpFovValue->mFlags |= eValueFlag_NotApplied;
    // The only object data a navigation camera owns is its chore instance.
    DeleteAll();

    // Assignment gives back this reference's own lock and takes none.
    mhNavCamAnim = animation;
    // With neither an animation nor a chore named, the camera stays unbound and no lock is taken.
    if (mhNavCamAnim.mhAnim.GetObjectName().empty() && mhNavCamAnim.mhChore.GetObjectName().empty()) return;

    mhNavCamAnim.Lock();
    // An animation wins over a chore when both resolve. For a chore, the part with the camera
    // agent's own name is instanced under this camera's controller.
    if (Ptr<Animation> resource = mhNavCamAnim.mhAnim.GetObject()) {
        mpNavCamAnimation = resource;
    } else if (Ptr<Chore> chore = mhNavCamAnim.mhChore.GetObject()) {
        Agent* agent = mpAgent.Get();
        ChoreAgent* choreAgent = agent ? chore->GetAgent(chore->FindAgentIndex(agent->GetName())) : nullptr;
        Animation* instance =
            choreAgent ? chore->CreateAgentInstances(choreAgent, agent, mpController.Get()) : nullptr;
        if (!instance) {
            ConsoleReportf(0, nullptr, "NavCam: camera agent \"%s\" is not in chore \"%s\"",
                           agent ? agent->GetName().c_str() : "", mhNavCamAnim.mhChore.GetObjectName().c_str());
        } else {
            // Ownership passes to this camera's object data, so the DeleteAll of the next
            // SetAnimation destroys the instance.
            AddObjData<Animation>(instance, String());
            mpNavCamAnimation = instance;
        }
    }

    if (mpNavCamAnimation) {
        // Without a controller the length is simply not passed on; the animation is still bound.
        if (mpController) mpController->SetLength(mpNavCamAnimation->mLength);
        BindAnimationValues();
    }
    // Forces the next solve past the dead-zone exit, so the new animation takes effect even when
    // the target already sits in the central box.
    mbMoving = true;
}

void NavCam::BindAnimationValues() {
    Animation* animation = mpNavCamAnimation.Get();
    const String absoluteNode(kAbsoluteNode);
    // A missing value and one of another kind both end as null here. The pointers are borrowed
    // from the animation and hold only while mpNavCamAnimation does.
    mpAnimPositionValue = dynamic_cast<AnimatedValueInterface<Vector3>*>(
        animation->FindValue(GetMetaClassDescription<Vector3>(), absoluteNode));
    mpAnimRotationValue = dynamic_cast<AnimatedValueInterface<Quaternion>*>(
        animation->FindValue(GetMetaClassDescription<Quaternion>(), absoluteNode));
    // Kept as the untyped interface; the search by float is what lets the solve read GetValue as a
    // float.
    mpAnimFovValue = animation->FindValue(GetMetaClassDescription<float>(), String(kFieldOfView));
    if (!mpAnimPositionValue || !mpAnimRotationValue)
        ConsoleReportf(0, nullptr, "NavCam: camera animation \"%s\" has no \"absoluteNode\" position and rotation",
                       animation->mName.c_str());
    if (mpAnimFovValue) {
        // Loads the camera's current field of view before the output is applied, so no older value
        // reaches the camera.
        if (mpCamera) mpFovValue->SetValue(mpCamera->mHFOV);
        mpFovValue->mFlags &= ~eValueFlag_NotApplied;
    } else {
        mpFovValue->mFlags |= eValueFlag_NotApplied;
    }
}

// ---- Key callbacks ----

void NavCam::SetTargetAgentName(String name) {
    // Only marks the target as unresolved. The lookup waits for the next Update, so the agent need
    // not exist yet when the key is set.
    mTargetAgentName = name;
    mbTargetResolved = false;
}

void NavCam::SetTargetNodeName(String name) {
    mTargetNodeName = name;
    // The solve finds the node by name each time, but resolving again also raises the pending
    // reset when mbResetOnActivate is on, so the camera jumps to the new node.
    mbTargetResolved = false;
}

void NavCam::SetOrbitOffset(Polar offset) {
    // Both bits are needed: flags 0x1 masked with 0x3 give 0x1 and the offset is parked, while 0x3
    // or 0x7 applies it at once. Update applies a parked offset when the second bound is in.
    if ((mOrbitFlags & (eOrbitMinSet | eOrbitMaxSet)) == (eOrbitMinSet | eOrbitMaxSet))
        ApplyOrbitOffset(offset);
    else
        mPendingOrbitOffset = offset;
}

void NavCam::ApplyOrbitOffset(const Polar& offset) {
    // With the module's default bounds a radius of 12000 becomes 9999. The flag then keeps Update
    // from putting an older parked offset over this one.
    mOrbitPos = Clamped(offset, mOrbitMin, mOrbitMax);
    mOrbitFlags |= eOrbitPendingApplied;
}

void NavCam::SetOrbitMin(Polar bound) {
    // Only records the bound and that it has arrived; clamping is left to ApplyOrbitOffset.
    mOrbitMin = bound;
    mOrbitFlags |= eOrbitMinSet;
}

void NavCam::SetOrbitMax(Polar bound) {
    mOrbitMax = bound;
    mOrbitFlags |= eOrbitMaxSet;
}

void NavCam::SetAnimationTime(float time) {
    // Stored without clamping. The solve limits it to the animation's length in eAnimation_Time,
    // and the two modes that search for the best time overwrite it.
    mAnimationTime = time;
    if (mpController) mpController->SetTime(time);
}
