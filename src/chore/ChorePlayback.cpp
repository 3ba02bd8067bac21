// Chore playback: a chore played on a controller, and the per-agent instances
// its tracks play through.
#include "anim/AnimatedValueInterface.h"
#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "core/Console.h"
#include "meta/MetaOpDefaults.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Agent.h"

namespace {

using PC = PlaybackController;

// The float curve `name` of a track's control animation, or null.
AnimatedValueInterface<float>* ControlCurve(ChoreResource& track, const char* name) {
    // Null also when a value of that name exists but does not offer the float interface, so
    // callers need only one check.
    return dynamic_cast<AnimatedValueInterface<float>*>(
        track.mControlAnimation.FindValue(GetMetaClassDescription<float>(), String(name)));
}

} // namespace

// True tells the caller to give up its removal; ChoreResource::ClearControlValues asks here before
// it clears a track's curves.
bool Chore::RefuseRemovalWhileInUse(const char* operation) const {
    if (mUses <= 0) return false;
    ConsoleReportf(0, nullptr, "Chore \"%s\": %s refused: it is in use", mName.c_str(), operation ? operation : "");
    return true;
}

// Sets up the controller, attaches a new instance to it and starts that. The instance needs its
// chore and controller before Start. Without a controller nothing is played and null is returned.
ChoreInst* Chore::Play(int priority, const Map<String, String>* remap, PlaybackController* controller) {
    if (!controller) return nullptr;
    LoadDependentResources();
    controller->SetPriority(priority);
    auto* instance = new ChoreInst;
    // Attached under the empty name, the same one by which a nested chore looks for instances up
    // the controller chain.
    controller->AddObjData<ChoreInst>(instance, String());
    controller->SetLength(mLength);
    controller->mName = mName;
    controller->SetFlagsTo(PC::eEndPause, mbEndPause);
    instance->SetChore(this);
    instance->SetController(controller);
    instance->Start(remap);
    return instance;
}

// Builds one child controller per enabled track and lets the track's object and curves attach to
// it. The parent controller may be null: then the chore is not held, and the tracks neither follow
// a parent's time nor hear its stop and play changes.
ChoreAgentInst* Chore::CreateAgentInstances(ChoreAgent* choreAgent, Agent* agent, PlaybackController* controller,
                                            ChoreInst* owner) {
    if (!choreAgent || !agent) return nullptr;
    auto* instance = new ChoreAgentInst;
    instance->SetChoreInst(owner);
    instance->mLength = mLength;
    instance->SetAgent(choreAgent, agent);
    if (controller) instance->HoldChore(this);

    for (int index : choreAgent->mResources) {
        ChoreResource* track = GetResource(index);
        if (!track || !track->mbEnabled) continue;

        Ptr<PC> trackController(new PC);
        trackController->SetFlags(PC::eOwnerTimed);
        if (track->mFlags.mFlags & ChoreResource::eMusicChannel) trackController->SetFlags(PC::eMusicChannel);
        trackController->SetFlagsTo(PC::eSkipSparseValues, track->mbNoPose);
        // A resource of no length (a texture's is -1) plays its curves in chore time.
        const bool timeless = track->mResLength < 0.0f;
        trackController->SetLength(timeless ? 0.0f : track->mResLength);
        trackController->SetPriority(track->mPriority);
        trackController->SetParent(controller);

        // A "time" curve drives the track's clock; without one the track follows its parent. A
        // timeless track ignores such a curve and also follows the parent.
        AnimatedValueInterface<float>* time = timeless ? nullptr : ControlCurve(*track, "time");
        if (time)
            instance->AddControl(ChoreAgentInst::Control::eTime, trackController.Get(), time);
        else if (controller)
            trackController->SetFlags(PC::eFollowParentTime);
        if (AnimatedValueInterface<float>* contribution = ControlCurve(*track, "contribution"))
            instance->AddControl(ChoreAgentInst::Control::eContribution, trackController.Get(), contribution, track);

        // The operations below are passed only the instance, so the current track and its
        // controller have to be set on it beforehand. They are cleared again after the last
        // operation.
        instance->SetCurrentTrack(track, trackController.Get());
        void* object = track->GetResourceObject();
        if (object && !track->mbEmbedded) trackController->AddResource(track->mhObject.mpHandleObjectInfo);
        if (object && !track->mbIsAgentResource) {
            MetaClassDescription* cls = track->mhObject.GetTypeDescription();
            if (cls) {
                // The handle may name a base class; resolving the real one lets a look-at held as
                // an animation use its own operation.
                cls->GetDynamicType(&object, &cls);
                PerformMetaOperation(object, cls, nullptr, eMetaOpAddToChoreAgentInst,
                                     &MetaOp_AddToChoreAgentInstDefault, instance);
            }
        }
        // Done even without a resource object, so that agent tracks still play their curves.
        PerformMetaOperation(&track->mControlAnimation, GetMetaClassDescription<Animation>(), nullptr,
                             eMetaOpAddToChoreAgentInst, &MetaOp_AddToChoreAgentInstDefault, instance);
        instance->SetCurrentTrack(nullptr, nullptr);

        // Stopping or pausing the parent has to reach each track's controller, which is what these
        // two callbacks pass on.
        if (controller) {
            controller->AddStoppedCallback(
                Method<PC, PC>::Create(trackController.Get(), &PlaybackController::FireStoppedFrom));
            controller->AddPlayStateCallback(
                Method<PC, PC>::Create(trackController.Get(), &PlaybackController::SetPlayingFrom));
        }
    }
    return instance;
}
