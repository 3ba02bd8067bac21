#include "anim/SkeletonInstance.h"

#include "anim/KeyframedValue.h"
#include "core/Console.h"
#include "resource/HandleMeta.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"

namespace {

const String kSkeletonFileKey("Skeleton File");

Ptr<Node> NewNode(const String& name, Agent* agent) {
    Ptr<Node> node = Node::Create();
    node->mName = name;
    node->SetAgent(agent);
    return node;
}

// What hangs on a node of the instance without belonging to its agent (an agent
// a script attached to a joint) is let go where it stands in the world, while
// the joints above it still place it: it would otherwise keep only its offset
// from a joint that is gone.
void LetGoOfPassengers(Node* node) {
    if (!node) return;
    for (Node* child = node->GetFirstChild(); child;) {
        Node* next = child->GetNextSibling();
        if (child->GetAgent() != node->GetAgent()) child->Detach(true);
        child = next;
    }
}

// Every record's node leaves its parent first, so no node is freed while
// joints still hang below it (which would move them one by one).
void ReleaseNodes(DCArray<SkeletonInstance::SklNodeData>& records) {
    for (int i = records.mSize - 1; i >= 0; --i)
        if (records[i].mNode) records[i].mNode->Detach(false);
    records.Clear();
}

}  // namespace

// ---- Records ----

void SkeletonInstance::SklNodeData::Update(SkeletonInstance*, const Vector3& scale) {
    Node* node = mNode.Get();
    if (!node) return;
    const Vector3 basePosition = mbBlendFromNode ? node->mLocal.mTrans : Vector3(0.0f, 0.0f, 0.0f);
    const Quaternion baseRotation = mbBlendFromNode ? node->mLocal.mRot : Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    bool moved = false;

    mPosMixer.SetTime(0.0f);
    const float c = mPosMixer.GetContribution(1.0f);
    if (c > 0.0f) {
        Vector3 v = mPosMixer.mCurrentValue;
        if (mPosMixer.mFlags & eHomogenizedPositions) {
            if (mBoneLength > 1e-6f) v = mAnimScaleRotation * (v * mBoneLength);
        } else {
            v = Vector3(v.x * scale.x, v.y * scale.y, v.z * scale.z);
        }
        node->mLocal.mTrans = basePosition + (v - basePosition) * c;
        moved = true;
    }

    mQuatMixer.SetTime(0.0f);
    const float c2 = mQuatMixer.GetContribution(1.0f);
    // Without any rotation weight the node takes its base (a joint keeps its
    // pose, a private node returns to the identity); the stale mixed value is
    // not blended in: a non-finite one would otherwise stay in the pose for ever.
    if (c2 > 0.999999f) {
        node->mLocal.mRot = mQuatMixer.mCurrentValue;
    } else if (c2 > 0.0f) {
        Quaternion blended;
        baseRotation.Slerp(mQuatMixer.mCurrentValue, c2, blended);
        node->mLocal.mRot = blended;
    } else if (!mbBlendFromNode) {
        node->mLocal.mRot = baseRotation;
    } else if (!moved) {
        return;
    }
    node->InvalidateWorldTransform();
}

MetaClassDescription* SkeletonInstance::SklNodeData::RegisterMetaMembers() {
    MetaRegistrar<SklNodeData> r;
    r.Member<&SklNodeData::mNode>("mNode");
    r.Member<&SklNodeData::mPosMixer>("mPosMixer");
    r.Member<&SklNodeData::mQuatMixer>("mQuatMixer");
    return r.Done();
}

// ---- The instance ----

SkeletonInstance::~SkeletonInstance() {
    LetGoOfPassengers(mRootNode.Get());
    for (DCArray<SklNodeData>* records : {&mNodes, &mExtraNodes})
        for (int i = 0; i < records->mSize; ++i) LetGoOfPassengers((*records)[i].mNode.Get());
    ReleaseNodes(mExtraNodes);
    ReleaseNodes(mNodes);
    mhSkeleton = Handle<Skeleton>();  // gives the lock back (Clear would keep it)
    mRootNode.Clear();
    mpAgent.Clear();
}

SkeletonInstance* SkeletonInstance::Create(Skeleton& skeleton, Ptr<Node> parent) {
    auto* instance = new SkeletonInstance;
    Agent* agent = parent ? parent->GetAgent().Get() : nullptr;
    instance->mRootNode = NewNode(String("Skeleton Instance"), agent);
    if (parent) instance->mRootNode->AttachTo(parent.Get(), false);

    const int count = skeleton.mEntries.mSize;
    instance->mNodes.Resize(count);
    for (int i = 0; i < count; ++i)
        instance->mNodes.Push(SklNodeData(NewNode(String(), agent)));
    for (int i = 0; i < count; ++i) {
        const Skeleton::Entry& entry = skeleton.mEntries[i];
        SklNodeData& record = instance->mNodes[i];
        Node* node = record.mNode.Get();
        node->mName = entry.mJointName;
        node->SetLocalPosition(entry.mLocalPos);
        node->SetLocalRotation(entry.mLocalQuat);
        record.mBoneLength = entry.mBoneLength;
        record.mRestOffset = entry.mRestOffset;
        record.mAnimScaleRotation = entry.mAnimScaleRotation;
    }
    // Hung once every node exists, parents by the safe index (a joint whose
    // stored parent names no other entry is a root joint, as Prepare treats it).
    for (int i = 0; i < count; ++i) {
        const int p = skeleton.ParentOf(i);
        instance->mNodes[i].mNode->AttachTo(p < 0 ? instance->mRootNode.Get() : instance->mNodes[p].mNode.Get(), false);
    }
    if (agent) parent->AddObjData<SkeletonInstance>(instance, String());
    return instance;
}

Skeleton* SkeletonInstance::GetSkeleton() const {
    return mhSkeleton.IsLoaded() ? static_cast<Skeleton*>(mhSkeleton.GetHandleObjectPointer()) : nullptr;
}

void SkeletonInstance::AddValue(Ptr<PlaybackController> controller, AnimationValueInterfaceBase* value) {
    Skeleton* skeleton = GetSkeleton();
    if (!skeleton || !value || !controller) return;
    SklNodeData* target = nullptr;
    const int index = skeleton->FindEntry(value->mName);
    if (index >= 0) {
        // An entry added to the skeleton after the instance was made has no record.
        if (index < mNodes.mSize) target = &mNodes[index];
    } else {
        for (SklNodeData& record : mExtraNodes)
            if (record.mNode && record.mNode->mName == value->mName) target = &record;
    }
    if (!target) return;

    MetaClassDescription* type = value->GetValueType();
    if (type == GetMetaClassDescription<Vector3>()) {
        const int32_t kind = (value->mFlags & eValueFlag_Homogenized) ? eHomogenizedPositions : ePlainPositions;
        int32_t& bits = target->mPosMixer.mFlags;
        if (!(bits & (ePlainPositions | eHomogenizedPositions))) bits |= kind;
        if (!(bits & kind)) {
            ConsoleReportf(0, nullptr, "Controller \"%s\": position \"%s\" is not of the kind its bone mixes; not played",
                           controller->mName.c_str(), value->mName.c_str());
            return;
        }
        target->mPosMixer.AddValue(controller.Get(), value, 1.0f, nullptr);
    } else if (type == GetMetaClassDescription<Quaternion>()) {
        target->mQuatMixer.AddValue(controller.Get(), value, 1.0f, nullptr);
    }
}

void SkeletonInstance::RemoveController(PlaybackController* controller) {
    for (DCArray<SklNodeData>* records : {&mNodes, &mExtraNodes})
        for (SklNodeData& record : *records) {
            record.mPosMixer.RemoveController(controller);
            record.mQuatMixer.RemoveController(controller);
        }
}

void SkeletonInstance::Update() {
    const Skeleton* skeleton = GetSkeleton();
    const int entries = skeleton ? skeleton->mEntries.mSize : 0;
    const Vector3 unit(1.0f, 1.0f, 1.0f);
    // A joint's rotation reaches its sources through heap objects, and under
    // a chore through a chain of them (the joint's entry, the chore's mixer,
    // that mixer's entries): in a crowd, misses one after another. The joints
    // ahead are asked for one link further at each step, so that their misses
    // overlap the work on this one.
    const int count = mNodes.mSize;
    for (int i = 0; i < count; ++i) {
        for (int level = 1; level <= 3; ++level)
            if (i + 4 - level < count) mNodes[i + 4 - level].mQuatMixer.Prefetch(level);
        // Entries cleared from the skeleton since leave their records unscaled.
        mNodes[i].Update(this, i < entries ? skeleton->mEntries[i].mAnimTranslationScale : unit);
    }
    for (SklNodeData& record : mExtraNodes)
        record.Update(this, unit);
}

SkeletonInstance::SklNodeData* SkeletonInstance::FindNode(const String& name) {
    for (SklNodeData& record : mNodes)
        if (record.mNode && record.mNode->mName == name) return &record;
    return nullptr;
}

SkeletonInstance::SklNodeData* SkeletonInstance::FindOrAddNode(const String& name, bool create) {
    for (SklNodeData& record : mExtraNodes)
        if (record.mNode && record.mNode->mName == name) return &record;
    if (!create) return nullptr;
    if (mExtraNodes.mSize == mExtraNodes.mCapacity) mExtraNodes.Resize(mExtraNodes.mCapacity > 4 ? mExtraNodes.mCapacity : 4);
    return mExtraNodes.Push(SklNodeData(NewNode(name, mpAgent.Get())));
}

MetaClassDescription* SkeletonInstance::RegisterMetaMembers() {
    MetaRegistrar<SkeletonInstance> r;
    r.Member<&SkeletonInstance::mpAgent>("mpAgent");
    r.Member<&SkeletonInstance::mhSkeleton>("mhSkeleton");
    r.Member<&SkeletonInstance::mNodes>("mNodes");
    return r.Done();
}

// ---- The module ----

void AttachSkeletonModule(Ptr<Agent> agent, const Handle<PropertySet>& module) {
    if (!agent || !agent->GetNode()) return;
    PropertySet* props = PropertySet::Resolve(agent->GetProperties());
    if (!props || !props->HasParent(module, true)) return;
    const Handle<Skeleton>* file = props->GetKeyValuePtr<Handle<Skeleton>>(kSkeletonFileKey, true);
    if (!file || !file->mpHandleObjectInfo || file->GetObjectName().empty()) return;
    Handle<Skeleton> handle = *file;
    if (!handle.mpHandleObjectInfo->EnsureLoaded(String())) return;
    auto* skeleton = static_cast<Skeleton*>(handle.GetHandleObjectPointer());
    if (!skeleton) return;
    skeleton->Prepare();
    SkeletonInstance* instance = SkeletonInstance::Create(*skeleton, agent->GetNode());
    instance->mpAgent = agent;
    instance->mhSkeleton = handle;
}

void CreateSkeletonModuleProperties() {
    PropertySet set;
    set.SetKeyValue<Handle<Skeleton>>(kSkeletonFileKey, Handle<Skeleton>(), true);
    WriteModulePropertySet(GetModuleFileName(AgentModule::Skeleton), set);
}

void RegisterSkeletonModule() {
    SetModuleAttachPass(AgentModule::Skeleton, &AttachSkeletonModule);
    SetModuleBuilder(ModuleBuilder::Skeleton, &CreateSkeletonModuleProperties);
}

Node* FindSkeletonInstanceNode(Node* node, const String& name) {
    if (!node) return nullptr;
    SkeletonInstance* instance = node->GetObjData<SkeletonInstance>(String(), false);
    SkeletonInstance::SklNodeData* record = instance ? instance->FindNode(name) : nullptr;
    return record ? record->mNode.Get() : nullptr;
}

Node* FindSkeletonJointNode(Node* node, const String& name) {
    SkeletonInstance* instance = node ? node->GetObjData<SkeletonInstance>(String(), false) : nullptr;
    if (!instance) return nullptr;
    const auto* skeleton = static_cast<const Skeleton*>(instance->mhSkeleton.GetHandleObjectPointer());
    if (!skeleton || skeleton->FindEntry(name) < 0) return nullptr;
    SkeletonInstance::SklNodeData* record = instance->FindNode(name);
    return record ? record->mNode.Get() : nullptr;
}

// ---- Homogenized position curves ----

bool HomogenizeCurve(KeyframedValue<Vector3>& curve, const Handle<Skeleton>& skeleton) {
    if (curve.mFlags & eValueFlag_Homogenized) return false;
    const auto* resolved = static_cast<const Skeleton*>(skeleton.GetHandleObjectPointer());
    const int index = resolved ? resolved->FindEntry(curve.mName) : -1;
    if (index < 0) return false;
    const Skeleton::Entry& entry = resolved->mEntries[index];
    const float length = entry.mLocalPos.Length();
    if (length > 1e-7f) {
        const Quaternion back = entry.mAnimScaleRotation.Conjugate();
        for (auto& key : curve.mSamples)
            key.mValue = back * (key.mValue * (1.0f / length));
    }
    curve.FinalizeKeys();
    curve.mFlags |= eValueFlag_Homogenized;
    return true;
}

SkeletonInstance* SkeletonInstanceOf(Agent* agent) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    return node ? node->GetObjData<SkeletonInstance>(String(), false) : nullptr;
}
