#pragma once
// An agent's mover: moves the agent by the root motion of the animations it
// plays. Animations hand it their values named "absoluteNode" (placing the
// agent) and "relativeNode" (moving it like a velocity in its own frame), each
// a Vector3 position or a Quaternion rotation; every frame it blends them per
// kind and applies the result to the agent's node. Kept as the agent node's
// object data under the empty name, made on first use (an animation played
// with root motion, or a script switching movement). Every mover sits in one
// global list, oldest first.
#include "anim/AnimationMixer.h"
#include "anim/PlaybackController.h"
#include "core/LinkedList.h"
#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "core/Set.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"

class Agent;
class AnimationValueInterfaceBase;

class Mover : public ListNode<Mover> {
public:
    Ptr<Agent> mpAgent;
    bool mbEnabled = true;
    AnimationMixer<Vector3, 1> mAbsolutePosMixer;
    AnimationMixer<Quaternion, 1> mAbsoluteRotMixer;
    // Units per second in the agent's frame; paused controllers add nothing.
    AnimationMixer<Vector3, 0> mRelativePosMixer;
    // Collected and mixed, never applied: no turning rule is defined for it.
    AnimationMixer<Quaternion, 0> mRelativeRotMixer;
    Set<Ptr<PlaybackController>> mControllers;

    Mover();
    // A copy takes its own place in the global list, and its own stop
    // callback on every controller it copied, so its values go with them.
    Mover(const Mover& other);
    Mover& operator=(const Mover&) = delete;
    // Takes every callback of this mover off every watched controller.
    ~Mover();

    void SetAgent(Ptr<Agent> agent) { mpAgent = agent; }

    // Watches the controller until it stops: one stop callback per call.
    void CreateControllerCallback(PlaybackController* controller);
    // Routes the value by exact name and type to its mixer under the
    // controller; anything else is ignored.
    void AddRootMotionValue(PlaybackController* controller, AnimationValueInterfaceBase* value);
    // The stop callback: the controller's values leave every mixer, and one
    // callback of this mover leaves its stop list.
    void OnControllerStopped(PlaybackController* controller);

    // Applies the root motion over `dt` seconds (0: absolute values only).
    void Update(float dt);
    static void UpdateAll(float dt);

    // The mover of `agent`'s node, made when missing and `create` is set; null
    // for an agent without a node.
    static Mover* Of(Agent* agent, bool create);
    static int GetCount();

    static MetaClassDescription* RegisterMetaMembers();

private:
    void ForgetController(PlaybackController* controller);
};

template <> struct MetaTypeName<Mover> : MetaNamed<"class Mover"> {};
