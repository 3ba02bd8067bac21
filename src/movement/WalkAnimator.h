#pragma once
// The walk animator module: an agent whose properties derive from
// "module_walk_animator.prop" keeps a body idle, a face idle and an eye
// animation playing (each with a random start and a slightly random speed),
// and a walk cycle that it fades in and times to the agent's real movement,
// measured once a frame after everything that moves agents has run, and fades
// out and rewinds while the agent stands. The same module makes the agent's
// shadow agent, places the node other characters look at, and holds the walk
// boxes and the turn rate that walking reads. Kept as the agent node's object
// data under the empty name; every walk animator is in one global list, in
// creation order.
#include "anim/AnimOrChore.h"
#include "anim/Animation.h"
#include "anim/PlaybackController.h"
#include "core/LinkedList.h"
#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "core/Set.h"
#include "core/TRange.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "movement/WalkBoxes.h"
#include "resource/HandleBase.h"
#include "resource/WeakPtr.h"

class Agent;
class AnimationValueInterfaceBase;
class Node;
class PropertySet;

class WalkAnimator : public ListNode<WalkAnimator> {
public:
    Ptr<Agent> mpAgent;
    Ptr<PlaybackController> mpIdleController;
    Ptr<PlaybackController> mpFaceIdleController;
    Ptr<PlaybackController> mpEyeController;
    // The walk cycle: the forward animation, or the agent's part of the
    // forward chore.
    Ptr<Animation> mpForwardAnimation;
    Ptr<PlaybackController> mpForwardController;
    // The cycle's "relativeNode" position value; points into the cycle.
    AnimationValueInterfaceBase* mpForwardRootMotion = nullptr;
    Handle<WalkBoxes> mhWalkBoxes;
    bool mbResyncRequested = false;
    Vector3 mPrevPos;
    Quaternion mPrevQuat;
    bool mbBlendAnimations = true;
    bool mbSavedForwardPlaying = false;
    float mSavedForwardContribution = 0.0f;
    float mTurnDampen = 12.5f;
    TRange<float> mIdleScaleRange;
    // Belongs to the scene, which may destroy it first (a script's AgentDestroy):
    // a weak reference, so that it then names nothing.
    WeakPtr<Agent> mpShadowAgent;

    // A shadow is its agent's by identity, not by name: these find it, take it
    // along on a rename and away with the agent.
    // The shadow agent made for `agent`, while both live; null otherwise.
    static Agent* ShadowOf(const Agent* agent);
    // The name a shadow of an agent so named takes: the name followed by "_shadow".
    static String ShadowName(const String& agentName);
    // Before `agent` is renamed to `name`: its shadow takes ShadowName(name).
    static void RenameShadowWith(Agent* agent, const String& name);
    // A script hung `placed` somewhere or took it off (AgentAttach, AgentAttachToNode,
    // AgentDetach). When it is an agent's shadow and that agent's "Shadow Properties"
    // waits for its dispatch, the agent's acting on that change leaves it there.
    static void ScriptPlaced(const Agent* placed);
    // As `agent` is destroyed: its shadow is queued for its scene's removal pass.
    static void RemoveShadowWith(Agent* agent);

    WalkAnimator();
    // A copy takes its own place at the tail of the list and one more
    // reference on each controller; it follows no keys.
    WalkAnimator(const WalkAnimator& other);
    WalkAnimator& operator=(const WalkAnimator&) = delete;
    ~WalkAnimator();

    // The module's attach step: an agent deriving from `module` gets its walk animator.
    static void AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module);
    // Leaves the old agent's keys; follows the new agent's (their values
    // applied at once) and takes its node's placement as the start.
    void Bind(Ptr<Agent> agent);

    // The frame step, by the frame time (positive).
    void Update(float dt);
    static void UpdateAll(float dt);

    // Hides or shows the shadow; stops or plays the idles, never the walk cycle.
    void SetHidden(bool hidden);
    // The next update counts as standing and stops the walk cycle at once.
    void RequestResync() { mbResyncRequested = true; }
    // Around a sampling of the walk cycle from outside: on plays it at full
    // weight, off restores its play state and weight.
    void HoldForwardController(bool on);
    Ptr<Animation> GetForwardAnimation() const { return mpForwardAnimation; }
    // The walk cycle's total weight; 0 without one.
    float GetForwardContribution() const;
    // Completes, stops and drops the eye, body idle, face idle and walk-cycle controllers.
    void ReleaseControllers();

    // The key callbacks.
    void SetIdleScaleRange(const TRange<float>& range) { mIdleScaleRange = range; }
    void SetIdleAnimation(const AnimOrChore& entry);
    void SetIdleFaceAnimation(const AnimOrChore& entry);
    void SetForwardAnimation(const AnimOrChore& entry);
    void SetEyesAnimation(const AnimOrChore& entry);
    void SetBlendAnimations(const bool& blend) { mbBlendAnimations = blend; }
    void SetAnimationSet(const Set<String>& names);
    void SetShadowProperties(const Handle<PropertySet>& properties);
    void SetWalkBoxes(const Handle<WalkBoxes>& walkBoxes) { mhWalkBoxes = walkBoxes; }
    void SetLookAtTargetNodePosition(const Vector3& position);
    void SetTurnDampen(const float& dampen) { mTurnDampen = dampen; }

    // The walk animator `node` carries under the empty name; null when none.
    static WalkAnimator* Of(Node* node);
    static WalkAnimator* Of(Agent* agent);
    static int GetCount();

    static void WriteModuleProperties();
    // Gives the module registry the module's attach pass and file builder.
    static void RegisterModule();
    static MetaClassDescription* RegisterMetaMembers();

private:
    enum Slot { eBodyIdle, eFaceIdle, eEyes, eWalkCycle };
    void RebuildSlot(Slot slot, const AnimOrChore& entry);
};

template <> struct MetaTypeName<WalkAnimator> : MetaNamed<"class WalkAnimator"> {};
