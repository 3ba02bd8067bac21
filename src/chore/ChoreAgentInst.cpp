/*
 * Plays one agent's part in a running chore: it blends track values into mixers for the agent and
 * steers the track controllers from curves read at the chore's time. The current track has to be
 * set before its values are added, since its groups decide their weights, and controls should be
 * in place before SetController, which applies them at once. From then on the chore controller's
 * callbacks attach and detach the agent and, on stop, let everything go. Callbacks, camera layer
 * and chore hold are each taken and released in pairs, and both the stop callback and the
 * destructor release them.
 */
#include "chore/ChoreAgentInst.h"

#include "anim/AnimatedValueInterface.h"
#include "anim/AnimationValueInterfaceBase.h"
#include "anim/Skeleton.h"
#include "anim/SkeletonInstance.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "core/Seams.h"
#include "meta/MetaOpDefaults.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneInstData.h"

namespace {

using PC = PlaybackController;

// Group weights under this leave a value out; from 1 up they count as 1.
constexpr float kLeastWeight = 0.001f;

// A scene's agent is recognised by the SceneInstData on its node; a null agent or one without a
// node does not count.
bool IsSceneAgent(Agent* agent) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    return node && node->GetObjData<SceneInstData>(String(), false);
}

} // namespace

ChoreAgentInst::ChoreAgentInst() = default;

ChoreAgentInst::~ChoreAgentInst() {
    mControls.clear();
    SetController(nullptr);
    // Must come before the chore, mAgent and mpChoreAgent are let go: the scene is reached through
    // the agent, and the layer's name is read from the chore.
    SetChoreCameraLayer(false);
    mpCurrentController.Clear();
    mpCurrentTrack = nullptr;
    mhSkeleton = Handle<Skeleton>();
    ReleaseChore();
    mAgent.SetID(0);
    mpChoreAgent = nullptr;
    // The Animation part deletes the mixers, which let go of the track controllers.
}

MetaClassDescription* ChoreAgentInst::GetClassDescription() { return GetMetaClassDescription<ChoreAgentInst>(); }

String ChoreAgentInst::ChoreName() const {
    return mpChoreAgent && mpChoreAgent->mpChore ? mpChoreAgent->mpChore->mName : String();
}

void ChoreAgentInst::SetAgent(ChoreAgent* choreAgent, Agent* agent) {
    mpChoreAgent = choreAgent;
    // Kept as a weak id, so an agent that goes away during play reads back as null, which the
    // users of mAgent test for.
    mAgent.SetID(agent ? agent->GetWeakId() : 0);
    SetChoreCameraLayer(true);
    if (SkeletonInstance* skeleton = SkeletonInstanceOf(agent)) mhSkeleton = skeleton->mhSkeleton;
}

Ptr<Agent> ChoreAgentInst::GetAgent() const { return Ptr<Agent>(mAgent.Get()); }

void ChoreAgentInst::SetChoreCameraLayer(bool present) {
    if (present == mbCameraLayer) return;
    Agent* agent = mAgent.Get();
    Scene* scene = agent ? agent->GetScene().Get() : nullptr;
    // Refusing leaves mbCameraLayer false, so a later removal does not take away a layer that was
    // never added.
    if (present && (!scene || !IsSceneAgent(agent))) return;
    mbCameraLayer = present;
    if (!scene) return; // the scene went with its agent
    if (present)
        scene->AddCameraLayer(ChoreName());
    else
        scene->RemoveCameraLayer(ChoreName());
}

void ChoreAgentInst::SetCurrentTrack(ChoreResource* track, PlaybackController* trackController) {
    mpCurrentTrack = track;
    mpCurrentController = trackController;
}

// `curve` must not be null, as ApplyControls reads it untested. `track` may be, and the control
// then skips the special case for a line's block start.
void ChoreAgentInst::AddControl(Control::Kind kind, PlaybackController* trackController,
                                AnimatedValueInterface<float>* curve, const ChoreResource* track) {
    mControls.push_back(Control{kind, Ptr<PC>(trackController), curve, track});
}

void ChoreAgentInst::HoldChore(Chore* chore) {
    // Letting go of the previous chore first means at most one use and one lock are held at a
    // time, even when the same chore is passed again.
    ReleaseChore();
    if (!chore) return;
    mpBoundChore = chore;
    mhBoundChore = chore->mCacheInfo;
    if (mhBoundChore.mpHandleObjectInfo) mhBoundChore.mpHandleObjectInfo->ModifyLockCount(+1);
    ++chore->mUses;
}

void ChoreAgentInst::ReleaseChore() {
    // mpBoundChore is the guard: it is cleared below, so the second release, from the destructor
    // after a stop, does nothing.
    if (!mpBoundChore) return;
    // The count comes down while the lock is still held, so the chore is not touched once the lock
    // is given back.
    --mpBoundChore->mUses;
    mpBoundChore = nullptr;
    if (mhBoundChore.mpHandleObjectInfo) mhBoundChore.mpHandleObjectInfo->ModifyLockCount(-1);
    mhBoundChore.Clear();
}

void ChoreAgentInst::SetController(PlaybackController* controller) {
    // The old controller's callbacks are removed first; otherwise it would go on calling this
    // object after the switch.
    if (PC* old = mpChoreController.Get()) {
        PC::RemoveCallback(old->GetPlayStateCallbacks(), this, &ChoreAgentInst::OnControllerPlayStateChanged);
        PC::RemoveCallback(old->GetStoppedCallbacks(), this, &ChoreAgentInst::OnControllerStopped);
        mpChoreController.Clear();
    }
    mpChoreController = controller;
    if (!controller) return;
    controller->AddStoppedCallback(Method<ChoreAgentInst, PC>::Create(this, &ChoreAgentInst::OnControllerStopped));
    controller->AddPlayStateCallback(
        Method<ChoreAgentInst, PC>::Create(this, &ChoreAgentInst::OnControllerPlayStateChanged));
    // Brings the tracks to the chore's present time at once. Controls added later wait for the
    // next ApplyControls.
    ApplyControls();
}

void ChoreAgentInst::ApplyControls() {
    PC* chore = mpChoreController.Get();
    if (!chore) return;
    const float t = chore->GetTime();
    for (Control& control : mControls) {
        control.mpCurve->SetTime(t);
        float v = *static_cast<float*>(control.mpCurve->GetValue());
        if (control.mKind == Control::eTime) {
            control.mpController->SetTimePercent(v);
            continue;
        }
        // A block's fade-in starts from 0 at its first instant, which a line's
        // voice and subtitle would take for a turn not yet come: they would begin
        // a frame or two behind the chore's clock. A line takes the contribution
        // its block has just after its start; before the block it stays at 0.
        float start = 0.0f;
        if (!(v > 0.0f) && control.mpTrack && control.mpController->HasFlags(PC::eVoiceChannel) &&
            control.mpTrack->BlockStartingAt(t, start)) {
            // For a block starting at 3 s, the contribution is read kBlockStartStep after 3
            // instead of at 3. The curve is left at that later time, which does no harm because
            // each pass sets its time again before reading.
            control.mpCurve->SetTime(start + ChoreResource::kBlockStartStep);
            v = *static_cast<float*>(control.mpCurve->GetValue());
        }
        control.mpController->mContribution = v;
    }
}

// Returns false to leave the value out. Without groups on the track, or without a skeleton, it
// passes at full weight. Needs mpCurrentTrack, which AddValue checks before calling.
bool ChoreAgentInst::GroupWeight(AnimationValueInterfaceBase* value, float& weight) {
    weight = 1.0f;
    const Map<String, float>& groups = mpCurrentTrack->mResourceGroupInclude;
    auto* skeleton = groups.empty() ? nullptr : static_cast<Skeleton*>(mhSkeleton.GetHandleObjectPointer());
    if (!skeleton) return true;
    if (value->mFlags & eValueFlag_NotBoneMask) {
        // The two answers are joined by "or", so the agent's flag can let a value in but cannot
        // keep one out; the weight stays 1.
        const bool agentLets = mpChoreAgent && (mpChoreAgent->mFlags.mFlags & ChoreAgent::eGroupFilterNonSkeleton);
        return Seams::ChoreGroupFilterIncludesNonskeleton.CallOr(true) || agentLets;
    }
    const int joint = skeleton->FindEntry(value->mName);
    if (joint < 0) return false;
    const Map<String, float>& membership = skeleton->mEntries[joint].mResourceGroupMembership;
    float w = 0.0f;
    // Sums amount times membership over the shared groups: track groups of 0.5 and 1 on a joint
    // with memberships 1 and 0.25 give 0.5 + 0.25 = 0.75. A joint in none of them gets 0 and is
    // left out.
    for (const auto& [group, amount] : groups) {
        auto it = membership.find(group);
        if (it != membership.end()) w += amount * it->second;
    }
    weight = w;
    return w > 0.0f;
}

void ChoreAgentInst::AddValue(PlaybackController* trackController, AnimationValueInterfaceBase* value) {
    if (!value || !trackController) return;
    if (mpChoreAgent && (mpChoreAgent->mFlags.mFlags & ChoreAgent::eNoRootMotion) &&
        (value->mFlags & eValueFlag_RootMotion))
        return;
    // These two steer the track's controller through ApplyControls and are not values of the
    // agent, so they get no mixer.
    if (value->mName == "time" || value->mName == "contribution") return;
    float weight = 1.0f;
    if (mpCurrentTrack && !GroupWeight(value, weight)) return;
    // A summed weight of 0.0005 is dropped, and one of 1.5 is cut to 1.
    if (weight < kLeastWeight) return;
    if (weight > 1.0f) weight = 1.0f;

    MetaClassDescription* type = value->GetValueType();
    // Values of the same type and name share one mixer: the first creates it and later ones join
    // it, which is how several tracks blend on one property.
    AnimationValueInterfaceBase* mixer = FindValue(type, value->mName);
    if (!mixer) {
        if (!type) return;
        PerformMetaOperation(nullptr, type, nullptr, eMetaOpCreateAnimMixer, MetaOp_CreateAnimMixerDefault, &mixer);
        if (!mixer) return;
        mixer->mName = value->mName;
        // The mixer takes the flags of the value that created it; values joining later do not add
        // theirs.
        mixer->mFlags |= value->mFlags;
        AddValue(mixer);
    }
    mixer->AddValue(trackController, value, weight, nullptr);
}

void ChoreAgentInst::OnControllerPlayStateChanged(PlaybackController* controller) {
    Agent* agent = mAgent.Get();
    if (!controller || !agent) return;
    const bool playing = controller->IsPlaying();
    // Done before the attachment test, so agents that attach to nothing are resynced too.
    if (playing) Seams::WalkAnimatorRequestResync(agent);
    if (!mpChoreAgent || !mpChoreAgent->mAttachment.mbDoAttach) return;
    const ChoreAgent::Attachment& attachment = mpChoreAgent->mAttachment;
    Node* node = agent->GetNode().Get();
    if (!node) return;
    // Every change to a state that is not playing lands here, not just the end of the chore.
    if (!playing) {
        if (!attachment.mbLeaveAttachedWhenComplete) node->Detach(true);
        return;
    }
    const String targetName = mpOwner ? mpOwner->RemapAgentName(attachment.mAttachTo) : attachment.mAttachTo;
    Ptr<Agent> target = FindAgent(targetName);
    if (!target) return;
    Node* parent = target->GetNode().Get();
    // The joint is optional: if the skeleton, the joint or its node is not found, the parent stays
    // the target agent's own node.
    if (!attachment.mAttachToNode.empty())
        if (SkeletonInstance* skeleton = SkeletonInstanceOf(target.Get()))
            if (auto* bones = static_cast<Skeleton*>(skeleton->mhSkeleton.GetHandleObjectPointer())) {
                const int joint = bones->FindEntry(attachment.mAttachToNode);
                if (joint >= 0 && joint < skeleton->mNodes.GetSize() && skeleton->mNodes[joint].mNode)
                    parent = skeleton->mNodes[joint].mNode.Get();
            }
    if (!parent) return;
    node->AttachTo(parent, attachment.mbAttachPreserveWorldPos);
    // The stored offset is relative to the new parent, so it is set after attaching. When the
    // world position is preserved, it is not used.
    if (!attachment.mbAttachPreserveWorldPos) {
        node->SetLocalPosition(attachment.mAttachPos);
        node->SetLocalRotation(attachment.mAttachQuat);
    }
}

void ChoreAgentInst::OnControllerStopped(PlaybackController*) {
    SetController(nullptr);
    // Needs mAgent to find the scene, so it comes before the id is cleared. The destructor later
    // repeats these steps without effect, since each one first checks whether there is anything
    // left to release.
    SetChoreCameraLayer(false);
    mAgent.SetID(0);
    mControls.clear();
    ReleaseChore();
}

MetaClassDescription* ChoreAgentInst::RegisterMetaMembers() {
    MetaRegistrar<ChoreAgentInst> r;
    // Only the base is registered, so the bound chore, the controls and the other play state stay
    // out of the metadata.
    r.Base<Animation>("Baseclass_Animation");
    return r.Done();
}
