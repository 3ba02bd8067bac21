/*
 * Computes, at every sample, the rotation that turns a host node toward a target, and prepares
 * chores and agents for it. Adding a look-at to a chore writes the default keys; binding it to an
 * agent instance registers callbacks that copy those keys into members, then puts a private node
 * above the host bone. When the value is sampled it asks its owner, which finds host and target
 * afresh and passes them to the shared angle computation. The value must be linked to its current
 * owner for this, so copying, loading and binding all renew that link.
 */
#include "anim/Procedural_LookAt.h"

#include <algorithm>
#include <cmath>

#include "anim/KeyframedValue.h"
#include "anim/Skeleton.h"
#include "anim/SkeletonInstance.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "core/Seams.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaOperation.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"

// The host's local rotation is replaced only while its world transform is read. That transform is
// copied before the old rotation goes back, because the restored pose would otherwise alter the
// frame being measured in.
Quaternion ComputeLookRotation(Node& host, const Quaternion& rest, const Vector3& target, const LookLimits& limits) {
    const Quaternion saved = host.mLocal.mRot;
    host.SetLocalRotation(rest);
    const Transform frame = host.GetWorldTransform();
    host.SetLocalRotation(saved);

    // Conjugating the world rotation brings the offset into the host's own axes: x to the side, y
    // up, z ahead.
    const Vector3 d = frame.mRot.Conjugate() * (target - frame.mTrans);
    // The test below is written in the negative so that a NaN length also ends in the identity.
    const float length = d.Length();
    // A target at the host has no direction; NaN angles would stay in the bone
    // for good, since its pose blends from its current value.
    if (!(length >= 1e-6f)) return Quaternion();

    float yaw = 0.0f;
    // This is the cosine of the angle between +Z and the offset flattened onto the XZ plane. A NaN
    // fails the comparison below, as does a value rounded up to 1 or more, and both leave the yaw
    // at 0.
    const float c = d.z / std::sqrt(d.x * d.x + d.z * d.z); // NaN straight above or below
    if (c < 1.0f) {
        // The arc cosine gives only the size of the angle; the sign comes from x. With d = (-1, 0,
        // 1) the angle is 45 degrees, a limit of 40 cuts it to 40, and the negative x makes it
        // -40. Limiting before the sign is applied makes the range symmetric.
        yaw = std::min(std::acos(std::max(c, -1.0f)), limits.mYaw);
        if (d.x < 0.0f) yaw = -yaw;
    }
    // The clamp keeps rounding errors out of the arc sine's domain.
    float pitch = std::asin(std::clamp(d.y / length, -1.0f, 1.0f));
    // Up and down have separate limits: with 35 up and 20 down, 45 degrees upward becomes 35 and
    // 45 downward becomes -20. The clamp needs -mDown to be no greater than mUp.
    pitch = std::clamp(pitch, -limits.mDown, limits.mUp);

    Quaternion result;
    // Pitch counts upward as positive here, while the X angle counts the other way, hence the
    // minus sign.
    result.SetEuler(-pitch, yaw, 0.0f);
    return result;
}

// ---- the value ----

void Procedural_LookAt_Value::SetTime(float) {
    // The owner is asked again at each call, so a moving target or host is followed whatever the
    // time passed in.
    if (mpOwner) mCurrentValue = mpOwner->ComputeRotation();
}

MetaClassDescription* Procedural_LookAt_Value::GetClassDescription() {
    return GetMetaClassDescription<Procedural_LookAt_Value>();
}

// In a file the value is its class name alone.
MetaOpResult Procedural_LookAt_Value::MetaOperation_Serialize(void*, MetaClassDescription*, MetaMemberDescription*,
                                                              void*) {
    return eMetaOpSuccess;
}

MetaClassDescription* Procedural_LookAt_Value::RegisterMetaMembers() {
    MetaRegistrar<Procedural_LookAt_Value> r;
    r.Base<AnimatedValueInterface<Quaternion>>("Baseclass_AnimatedValueInterface<Quaternion>");
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &Procedural_LookAt_Value::MetaOperation_Serialize);
    return r.Done();
}

// ---- the look-at ----

Procedural_LookAt::Procedural_LookAt() : mLimits(kDefaultLookLimits) {
    // No value is added here. Create adds one, and a copy or a loaded look-at gets its own through
    // the Animation part.
    mLength = 1.0f;
}

// The properties pointer is copied but the callbacks are not: they are registered per object, so
// the copy follows key changes only after its own binding.
Procedural_LookAt::Procedural_LookAt(const Procedural_LookAt& other)
    : Animation(other), mpResourceProperties(other.mpResourceProperties), mHostAgent(), mHostNode(other.mHostNode),
      mTargetAgent(other.mTargetAgent), mTargetNode(other.mTargetNode), mbUsePrivateNode(other.mbUsePrivateNode),
      mTargetOffset(other.mTargetOffset), mRestRotation(other.mRestRotation), mLimits(other.mLimits) {
    mHostAgent.SetID(other.mHostAgent.GetID());
    // The value came over with the Animation part: it answers to the copy now.
    LinkValue();
}

Procedural_LookAt::~Procedural_LookAt() {
    // The callbacks hold this object's address, so they have to go before it does. The property
    // set must still exist at this point.
    if (mpResourceProperties) mpResourceProperties->RemoveCallbacksOf(this);
}

MetaClassDescription* Procedural_LookAt::GetClassDescription() { return GetMetaClassDescription<Procedural_LookAt>(); }

Procedural_LookAt* Procedural_LookAt::Create() {
    auto* lookAt = new Procedural_LookAt;
    lookAt->AddValue(new Procedural_LookAt_Value);
    lookAt->LinkValue();
    return lookAt;
}

// An empty value list, or a first value of another type, is left alone. The link is a plain
// pointer, so it has to be set again each time the value gets a new owner.
void Procedural_LookAt::LinkValue() {
    if (mValues.mSize == 0) return;
    if (auto* value = dynamic_cast<Procedural_LookAt_Value*>(mValues[0].Get())) value->mpOwner = this;
}

void Procedural_LookAt::SetHostNode(const String& name) {
    mHostNode = name;
    // The value's name selects the node it drives: for a host named "neck" that is "neck:procedual
    // look" with a private node and "neck" without. The flag is read at this moment, so it should
    // be current before the name is set.
    if (mValues.mSize) mValues[0]->mName = mbUsePrivateNode ? name + kPrivateNodeSuffix : name;
}

void Procedural_LookAt::SetYawLimit(float degrees) { mLimits.mYaw = degrees * kLookDegrees; }
void Procedural_LookAt::SetUpLimit(float degrees) { mLimits.mUp = degrees * kLookDegrees; }
void Procedural_LookAt::SetDownLimit(float degrees) { mLimits.mDown = degrees * kLookDegrees; }

void AddContributionCurve(ChoreResource& resource) {
    const String name("contribution");
    // A curve already there is kept as it is, range and flags included, which makes repeated calls
    // harmless.
    if (resource.mControlAnimation.FindValueByName(name)) return;
    KeyframedValue<float>* curve = resource.AddKeyframedFloat(name);
    curve->mFlags |= eValueFlag_ContributionCurve;
    curve->mMinVal = 0.0f;
    curve->mMaxVal = 1.0f;
}

void Procedural_LookAt::AddToChore(ChoreResource& resource) {
    AddContributionCurve(resource);
    PropertySet& keys = resource.mResourceProperties;
    // Only missing keys are written, so values already set for this chore survive another call.
    auto byDefault = [&keys](const char* key, const auto& value) {
        if (!keys.ExistKey(String(key), true)) keys.SetKeyValue(String(key), value, true);
    };
    byDefault(kTargetAgent, String());
    byDefault(kTargetNode, String("LookHere"));
    byDefault(kTargetOffset, Vector3());
    // The angle keys are in degrees. Once bound, this 30 replaces the constructor's 40 degrees to
    // either side.
    byDefault(kYawLimit, 30.0f);
    byDefault(kUpLimit, 35.0f);
    byDefault(kDownLimit, 20.0f);
    byDefault(kUsePrivateNode, true);
    // Without a preferences set the host key is still written, with an empty name.
    String host;
    if (PropertySet* prefs = PropertySet::Resolve(Seams::GetPrefs()))
        prefs->GetKeyValue<String>(String("Default LookAt Host Node"), host, true);
    byDefault(kHostNode, host);
}

// The order matters: the keys must have reached the members before the private node is set up,
// since that step needs the host name, and the Animation part binds last, when the value has its
// final name.
MetaOpResult Procedural_LookAt::AddToChoreAgentInst(ChoreAgentInst& instance) {
    LinkValue();
    Ptr<Agent> agent = instance.GetAgent();
    mHostAgent.SetID(agent ? agent->GetWeakId() : 0);
    ChoreResource* resource = instance.GetChoreResource();
    mpResourceProperties = resource ? &resource->mResourceProperties : nullptr;
    if (PropertySet* keys = mpResourceProperties) {
        // Clearing first avoids double registration when the look-at is bound again to the same
        // properties.
        keys->RemoveCallbacksOf(this);
        keys->AddKeyCallback<bool>(String(kUsePrivateNode), this, &Procedural_LookAt::SetUsePrivateNode);
        keys->AddKeyCallback<String>(String(kTargetAgent), this, &Procedural_LookAt::SetTargetAgent);
        keys->AddKeyCallback<String>(String(kTargetNode), this, &Procedural_LookAt::SetTargetNode);
        keys->AddKeyCallback<Vector3>(String(kTargetOffset), this, &Procedural_LookAt::SetTargetOffset);
        keys->AddKeyCallback<String>(String(kHostNode), this, &Procedural_LookAt::SetHostNode);
        keys->AddKeyCallback<float>(String(kYawLimit), this, &Procedural_LookAt::SetYawLimit);
        keys->AddKeyCallback<float>(String(kUpLimit), this, &Procedural_LookAt::SetUpLimit);
        keys->AddKeyCallback<float>(String(kDownLimit), this, &Procedural_LookAt::SetDownLimit);
        // Registering alone does not deliver the present values; this call pushes them into the
        // members.
        keys->CallKeyCallbacksOf(this);
    }
    SetUpPrivateNode();
    return Animation::MetaOperation_AddToChoreAgentInst(this, GetMetaClassDescription<Animation>(), nullptr,
                                                        &instance);
}

// Inserts the private node between the bone and its parent: spine > neck becomes spine >
// neck:procedual look > neck. If the agent, skeleton, bone or private node is missing, nothing is
// attached and the rest rotation stays unchanged.
void Procedural_LookAt::SetUpPrivateNode() {
    Agent* agent = mHostAgent.Get();
    if (!agent || mHostNode.empty()) return;
    SkeletonInstance* instance = SkeletonInstanceOf(agent);
    if (!instance) return;
    auto* skeleton = static_cast<Skeleton*>(instance->mhSkeleton.GetHandleObjectPointer());
    // The entry's index in the skeleton is used as the index of its node in the instance, so both
    // lists must share their order; the range check covers an instance with fewer nodes.
    const int index = skeleton ? skeleton->FindEntry(mHostNode) : -1;
    if (index < 0 || index >= instance->mNodes.mSize) return;
    // Held by a counted pointer taken before the next call, which may add to the node list.
    Ptr<Node> bone = instance->mNodes[index].mNode;
    SkeletonInstance::SklNodeData* record = instance->FindOrAddNode(mHostNode + kPrivateNodeSuffix, true);
    if (!bone || !record || !record->mNode) return;
    record->mbBlendFromNode = false;
    Node* own = record->mNode.Get();
    // A private node that already has a parent is in place and is not inserted again.
    if (!own->GetParent() && own != bone.Get()) {
        // The parent has to be read before the bone is attached elsewhere, as that changes it.
        Ptr<Node> formerParent(bone->GetParent());
        bone->AttachTo(own, false);
        own->AttachTo(formerParent.Get(), false);
    }
    mRestRotation = Quaternion();
}

Node* Procedural_LookAt::FindHostNode() {
    SkeletonInstance* instance = SkeletonInstanceOf(mHostAgent.Get());
    if (!instance) return nullptr;
    if (!mbUsePrivateNode) {
        SkeletonInstance::SklNodeData* joint = instance->FindNode(mHostNode);
        return joint ? joint->mNode.Get() : nullptr;
    }
    SkeletonInstance::SklNodeData* record = instance->FindOrAddNode(mHostNode + kPrivateNodeSuffix, true);
    if (!record || !record->mNode) return nullptr;
    // No child means the bone does not hang under the private node yet, for instance after the
    // host key changed since binding, so the insertion is done now.
    if (!record->mNode->GetFirstChild()) SetUpPrivateNode();
    return record->mNode.Get();
}

Quaternion Procedural_LookAt::ComputeRotation() {
    Agent* host = mHostAgent.Get();
    if (!host) return Quaternion();
    Node* hostNode = FindHostNode();
    // Without a usable joint the agent's own node serves as host.
    if (!hostNode) hostNode = host->GetNode().Get();

    Ptr<Agent> target;
    if (mTargetAgent == String("cam")) {
        Scene* scene = Scene::GetBottomScene();
        Camera* camera = scene ? scene->GetViewCamera() : nullptr;
        if (camera) target = camera->GetAgent();
    } else {
        target = FindAgent(mTargetAgent);
    }
    if (!hostNode || !target || !target->GetNode()) return Quaternion();

    Node* targetNode = nullptr;
    if (!mTargetNode.empty()) {
        if (SkeletonInstance* instance = SkeletonInstanceOf(target.Get())) {
            SkeletonInstance::SklNodeData* record = instance->FindOrAddNode(mTargetNode, false);
            if (!record) record = instance->FindNode(mTargetNode);
            if (record) targetNode = record->mNode.Get();
        }
    }
    // When neither lookup yields a node, the look goes to the target agent's own node.
    if (!targetNode) targetNode = target->GetNode().Get();
    const Transform& world = targetNode->GetWorldTransform();
    // The offset is in the target node's axes and turns with it: (0, 0, 1) is one unit along its
    // +Z. The point is computed before the host is briefly turned, which could move a target
    // attached below it.
    const Vector3 point = world.mTrans + world.mRot * mTargetOffset;
    return ComputeLookRotation(*hostNode, mRestRotation, point, mLimits);
}

// ---- meta operations ----

// Only the Animation part travels; the configuration lives in the chore's keys.
MetaOpResult Procedural_LookAt::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                        void* userData) {
    auto* lookAt = static_cast<Procedural_LookAt*>(object);
    const MetaOpResult result = Animation::MetaOperation_Serialize(lookAt, GetMetaClassDescription<Animation>(),
                                                                   nullptr, userData);
    // Loading can bring in a new value that has no owner yet. The link is made even if the
    // Animation part reports a failure, and its result is passed on.
    lookAt->LinkValue();
    return result;
}

MetaOpResult Procedural_LookAt::MetaOperation_AddToChore(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                         void* userData) {
    if (!userData) return eMetaOpFail;
    static_cast<Procedural_LookAt*>(object)->AddToChore(*static_cast<ChoreResource*>(userData));
    return eMetaOpSuccess;
}

MetaOpResult Procedural_LookAt::MetaOperation_AddToChoreAgentInst(void* object, MetaClassDescription*,
                                                                  MetaMemberDescription*, void* userData) {
    if (!userData) return eMetaOpFail;
    return static_cast<Procedural_LookAt*>(object)->AddToChoreAgentInst(*static_cast<ChoreAgentInst*>(userData));
}

// The listed members are described to the meta system, but the serialize operation registered here
// bypasses them. The limits are not listed; they come from the keys at binding.
MetaClassDescription* Procedural_LookAt::RegisterMetaMembers() {
    MetaRegistrar<Procedural_LookAt> r;
    r.Base<Animation>("Baseclass_Animation");
    r.Member<&Procedural_LookAt::mHostNode>("mHostNode");
    r.Member<&Procedural_LookAt::mTargetAgent>("mTargetAgent");
    r.Member<&Procedural_LookAt::mTargetNode>("mTargetNode");
    r.Member<&Procedural_LookAt::mTargetOffset>("mTargetOffset");
    r.Member<&Procedural_LookAt::mbUsePrivateNode>("mbUsePrivateNode");
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &Procedural_LookAt::MetaOperation_Serialize);
    r.Operation<eMetaOpGetLength>("\"MetaOp_GetLengthID\"", &Animation::MetaOperation_GetLength);
    r.Operation<eMetaOpAddToChore>("\"Meta_AddToChore\"", &Procedural_LookAt::MetaOperation_AddToChore);
    r.Operation<eMetaOpAddToChoreAgentInst>("\"MetaOp_AddToChoreAgentInst\"",
                                            &Procedural_LookAt::MetaOperation_AddToChoreAgentInst);
    GetMetaClassDescription<Procedural_LookAt_Value>();
    return r.Done();
}
