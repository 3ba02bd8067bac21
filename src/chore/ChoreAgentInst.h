#pragma once
// One agent's part of a playing chore. It is an Animation whose values are
// mixers, one per value name and type: every enabled track the chore agent
// plays gets a controller of its own (a child of the chore's controller) and
// hands its values into those mixers under it; the agent's animation manager
// plays the whole instance under the chore's controller. Each frame the
// tracks' "time" and "contribution" curves, sampled at the chore's time,
// drive the track controllers (ApplyControls). While its chore's controller
// plays, the agent is attached as its chore agent says.
#include <vector>

#include "anim/Animation.h"
#include "anim/PlaybackController.h"
#include "core/LinkedList.h"
#include "core/Ptr.h"
#include "resource/HandleBase.h"
#include "resource/WeakPtr.h"

class Agent;
class Chore;
class ChoreAgent;
class ChoreInst;
class ChoreResource;
class Skeleton;
template <class T> class AnimatedValueInterface;

class ChoreAgentInst : public Animation, public ListNode<ChoreAgentInst> {
public:
    // A track controller driven by one of its track's control curves.
    struct Control {
        enum Kind : int { eTime = 0, eContribution = 1 };
        Kind mKind;
        Ptr<PlaybackController> mpController;
        AnimatedValueInterface<float>* mpCurve; // the track's, owned by its control animation
        const ChoreResource* mpTrack = nullptr;  // whose blocks say when a line's turn begins
    };

    ChoreAgentInst();
    ~ChoreAgentInst() override;
    MetaClassDescription* GetClassDescription() override;

    // The chore agent it acts and the agent acting it. A scene's own agent
    // gets a camera layer named after the chore; a skinned agent's skeleton
    // is held locked, for the resource-group weights.
    void SetAgent(ChoreAgent* choreAgent, Agent* agent);
    // The agent, while it exists and the chore has not stopped; else null.
    Ptr<Agent> GetAgent() const;
    ChoreAgent* GetChoreAgent() const { return mpChoreAgent; }
    ChoreInst* GetChoreInst() const { return mpOwner; }
    void SetChoreInst(ChoreInst* owner) { mpOwner = owner; }

    // The track whose resource is being handed over, and its controller: set
    // only while Chore::CreateAgentInstances runs a track's operations.
    void SetCurrentTrack(ChoreResource* track, PlaybackController* trackController);
    ChoreResource* GetChoreResource() const { return mpCurrentTrack; }
    PlaybackController* GetController() const { return mpCurrentController.Get(); }

    void AddControl(Control::Kind kind, PlaybackController* trackController, AnimatedValueInterface<float>* curve,
                    const ChoreResource* track = nullptr);
    int GetControlCount() const { return int(mControls.size()); }

    // Binds the chore's controller (null unbinds): its stop and play-state
    // callbacks, then the controls applied once.
    void SetController(PlaybackController* controller);
    PlaybackController* GetChoreController() const { return mpChoreController.Get(); }
    // Counts this instance as bound to `chore` (Chore::RefuseRemovalWhileInUse)
    // until the chore's controller stops or the instance goes.
    void HoldChore(Chore* chore);

    // Samples every control curve at the chore's time: a "time" curve sets its
    // track controller's time as a fraction of its length, a "contribution"
    // curve its contribution.
    void ApplyControls();

    // A value a track hands over under its controller, into the mixer of its
    // name and type. Left out: mover values when the chore agent filters them,
    // the "time" and "contribution" curves, and what the current track's
    // resource groups weigh at nothing (joints outside the groups; other
    // values unless the preference or the chore agent's flag 0x2 lets them
    // pass). The group weight, at most 1, scales the value's contribution.
    using Animation::AddValue;
    void AddValue(PlaybackController* trackController, AnimationValueInterfaceBase* value);

    void OnControllerStopped(PlaybackController* controller);
    void OnControllerPlayStateChanged(PlaybackController* controller);

    static MetaClassDescription* RegisterMetaMembers();

private:
    // The resource-group weight of `value` under the current track; false
    // when it is not admitted.
    bool GroupWeight(AnimationValueInterfaceBase* value, float& weight);
    // The camera layer named after the chore on a scene's own agent's scene.
    void SetChoreCameraLayer(bool present);
    void ReleaseChore();
    String ChoreName() const;

    ChoreInst* mpOwner = nullptr;
    ChoreAgent* mpChoreAgent = nullptr;
    // The agent may be destroyed while the chore plays: held weakly.
    WeakPtr<Agent> mAgent;
    Ptr<PlaybackController> mpChoreController;
    HandleLock<Skeleton> mhSkeleton;
    ChoreResource* mpCurrentTrack = nullptr;
    Ptr<PlaybackController> mpCurrentController;
    std::vector<Control> mControls;
    // The chore counted as bound, and the lock that keeps it loaded meanwhile.
    Chore* mpBoundChore = nullptr;
    HandleBase mhBoundChore;
    bool mbCameraLayer = false;
};

template <> struct MetaTypeName<ChoreAgentInst> : MetaNamed<"class ChoreAgentInst"> {};
