/*
 * Turns an agent's eyes and head toward the view camera by computing a rotation at every sample
 * instead of reading keys. Binding to a chore agent instance stores the agent and names the three
 * values after matching joints. From then on a value's SetTime calls back into its owner, which
 * measures the camera's position in the right eye bone's frame. The values of one owner thus get
 * the same rotation and differ in how much of it they contribute. The owner links have to be
 * renewed whenever the values pass to another animation.
 */
#include "anim/ProceduralEyes.h"

#include <algorithm>
#include <cstring>

#include "anim/SkeletonInstance.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"

// The time is ignored, since the result depends on where camera and bone are now. A value without
// an owner keeps its last rotation.
void Procedural_Eyes_Value::SetTime(float) {
    if (mpOwner) mCurrentValue = mpOwner->ComputeRotation();
}

float Procedural_Eyes_Value::GetContribution(float controllerContribution) {
    return mbEye ? std::min(controllerContribution * 10.0f, 1.0f) : mCurrentContribution;
}

MetaClassDescription* Procedural_Eyes_Value::GetClassDescription() {
    return GetMetaClassDescription<Procedural_LookAt_Value>();
}

ProceduralEyes::ProceduralEyes() : mLimits(kDefaultLookLimits) {
    mLength = 1.0f;
    mpLeftEye = new Procedural_Eyes_Value;
    mpRightEye = new Procedural_Eyes_Value;
    mpHead = new Procedural_Eyes_Value;
    mpHead->mbEye = false;
    AddValue(mpLeftEye);
    AddValue(mpRightEye);
    AddValue(mpHead);
    LinkValues();
}

ProceduralEyes::ProceduralEyes(const ProceduralEyes& other)
    : Animation(other), mpLeftEye(other.mpLeftEye), mpRightEye(other.mpRightEye), mpHead(other.mpHead),
      mHeadWeight(other.mHeadWeight), mLimits(other.mLimits) {
    mHostAgent.SetID(other.mHostAgent.GetID());
    // The values came over with the Animation part: they answer to the copy
    // now, and the source no longer points at what it does not hold.
    LinkValues();
    // With these pointers null, the source skips joint naming when bound and its ComputeRotation
    // gives the identity.
    auto& source = const_cast<ProceduralEyes&>(other);
    source.mpLeftEye = source.mpRightEye = source.mpHead = nullptr;
}

// The pointers are only shortcuts to values the Animation part holds, so they are cleared and not
// deleted.
ProceduralEyes::~ProceduralEyes() {
    mpLeftEye = nullptr;
    mpRightEye = nullptr;
    mpHead = nullptr;
}

MetaClassDescription* ProceduralEyes::GetClassDescription() { return GetMetaClassDescription<ProceduralEyes>(); }

void ProceduralEyes::LinkValues() {
    for (Procedural_Eyes_Value* value : {mpLeftEye, mpRightEye, mpHead})
        if (value) value->mpOwner = this;
}

// The joint names are set before the Animation part does its own binding with the same instance.
// Without a skeleton, or with a value missing, naming is skipped but that binding still runs.
MetaOpResult ProceduralEyes::AddToChoreAgentInst(ChoreAgentInst& instance) {
    Ptr<Agent> agent = instance.GetAgent();
    mHostAgent.SetID(agent ? agent->GetWeakId() : 0);
    SkeletonInstance* skeleton = SkeletonInstanceOf(agent.Get());
    if (mpHead) mpHead->mCurrentContribution = mHeadWeight;
    if (skeleton && mpLeftEye && mpRightEye && mpHead) {
        // Matching is by case-sensitive substring, and the tests run in order, so a joint goes to
        // one value at most. If several joints match the same value, the last one in the list
        // wins; if none does, the value keeps its earlier name.
        for (const SkeletonInstance::SklNodeData& joint : skeleton->mNodes) {
            if (!joint.mNode) continue;
            const String& name = joint.mNode->mName;
            if (std::strstr(name.c_str(), "eye_L"))
                mpLeftEye->mName = name;
            else if (std::strstr(name.c_str(), "eye_R"))
                mpRightEye->mName = name;
            else if (std::strstr(name.c_str(), "head"))
                mpHead->mName = name;
        }
    }
    return Animation::MetaOperation_AddToChoreAgentInst(this, GetMetaClassDescription<Animation>(), nullptr,
                                                        &instance);
}

Quaternion ProceduralEyes::ComputeRotation() {
    // Without a bottom scene this default-constructed position stays the target.
    Vector3 target;
    if (Scene* scene = Scene::GetBottomScene()) {
        Camera* camera = scene->GetViewCamera();
        Ptr<Agent> cameraAgent = camera ? camera->GetAgent() : Ptr<Agent>();
        // A visible scene without a view camera gives no target.
        if (!cameraAgent || !cameraAgent->GetNode()) return Quaternion();
        target = cameraAgent->GetNode()->GetWorldTransform().mTrans;
    }
    SkeletonInstance* skeleton = SkeletonInstanceOf(mHostAgent.Get());
    // The lookup uses the name given at binding. The identity passed below as rest takes the
    // bone's own animated rotation out of the measurement, so the eye's current turn does not feed
    // back into the next one.
    SkeletonInstance::SklNodeData* reference = skeleton && mpRightEye ? skeleton->FindNode(mpRightEye->mName) : nullptr;
    if (!reference || !reference->mNode) return Quaternion();
    return ComputeLookRotation(*reference->mNode, Quaternion(), target, mLimits);
}

// Nothing is written or read, not even the Animation part.
MetaOpResult ProceduralEyes::MetaOperation_Serialize(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOpSuccess;
}

// Unlike the look-at, this adds no keys to the chore resource, so the limits stay those of the
// constructor.
MetaOpResult ProceduralEyes::MetaOperation_AddToChore(void*, MetaClassDescription*, MetaMemberDescription*,
                                                      void* userData) {
    if (!userData) return eMetaOpFail;
    AddContributionCurve(*static_cast<ChoreResource*>(userData));
    return eMetaOpSuccess;
}

MetaOpResult ProceduralEyes::MetaOperation_AddToChoreAgentInst(void* object, MetaClassDescription*,
                                                               MetaMemberDescription*, void* userData) {
    if (!userData) return eMetaOpFail;
    return static_cast<ProceduralEyes*>(object)->AddToChoreAgentInst(*static_cast<ChoreAgentInst*>(userData));
}

MetaClassDescription* ProceduralEyes::RegisterMetaMembers() {
    MetaRegistrar<ProceduralEyes> r;
    r.Base<Animation>("Baseclass_Animation");
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &ProceduralEyes::MetaOperation_Serialize);
    r.Operation<eMetaOpGetLength>("\"MetaOp_GetLengthID\"", &Animation::MetaOperation_GetLength);
    r.Operation<eMetaOpAddToChore>("\"Meta_AddToChore\"", &ProceduralEyes::MetaOperation_AddToChore);
    r.Operation<eMetaOpAddToChoreAgentInst>("\"MetaOp_AddToChoreAgentInst\"",
                                            &ProceduralEyes::MetaOperation_AddToChoreAgentInst);
    GetMetaClassDescription<Procedural_LookAt_Value>();
    r.Done()->mbEmptyFileForm = true;
    return r.Done();
}
