#pragma once
// An agent's player of animations: hands each value of an animation played
// under a controller to the consumer its flags name (skeleton bones, mover,
// mesh textures, style module, property keys), follows the controller to its
// stop to take them back, and applies what it drives each frame. Kept as the
// agent node's object data under the empty name, made on first use.
#include <cstdint>

#include "anim/Animation.h"
#include "anim/PlaybackController.h"
#include "core/LinkedList.h"
#include "core/Ptr.h"
#include "core/Set.h"
#include "core/String.h"

class Agent;
class AnimationValueInterfaceBase;
class PropertyKeyFunction;

// One property key driven by an animation value.
class AnimatedPropertyBinding : public ListNode<AnimatedPropertyBinding> {
public:
    AnimatedPropertyBinding() = default;
    AnimatedPropertyBinding(const AnimatedPropertyBinding&) = delete;
    AnimatedPropertyBinding& operator=(const AnimatedPropertyBinding&) = delete;
    ~AnimatedPropertyBinding();

    String mKeyName;
    Ptr<PlaybackController> mpController;
    AnimationValueInterfaceBase* mpValue = nullptr; // borrowed from its animation
    PropertyKeyFunction* mpKeyFunction = nullptr;   // owned
};

// Orders controllers by when they were made, so that equal priorities mix in
// the same order on every run.
struct ControllerCreationOrder {
    bool operator()(const Ptr<PlaybackController>& a, const Ptr<PlaybackController>& b) const
    {
        return a->GetSerial() < b->GetSerial();
    }
};

class AnimationManager : public ListNode<AnimationManager> {
public:
    // Bits of AddAnimation's and Update's flags.
    enum : int {
        eBones = 0x1,
        eRootMotion = 0x2,
        eTextures = 0x4,
        eProperties = 0x8,
    };

    Ptr<Agent> mpAgent;
    // Prefixes of an animation's variants, from the agent's animation set.
    Set<String> mAnimationSetNames;
    int32_t mNumAnimations = 0;
    Set<Ptr<PlaybackController>, ControllerCreationOrder> mpControllers;
    LinkedList<AnimatedPropertyBinding> mBindings;
    Set<String> mAnimationNames;

    AnimationManager();
    AnimationManager(const AnimationManager&) = delete;
    AnimationManager& operator=(const AnimationManager&) = delete;
    ~AnimationManager();

    // The manager of `agent`'s node, made (and given the agent) when missing
    // and `create` is set; null for an agent without a node.
    static AnimationManager* Of(Agent* agent, bool create);

    void AddAnimation(PlaybackController* controller, Animation* animation, int flags);
    // The animation and, for an ".anm" under animation-set names, its variants.
    void CollectAnimations(Animation* animation, Set<Ptr<Animation>>& out);
    void OnControllerStopped(PlaybackController* controller);
    void StopAllControllers();
    void Update(int flags);

    static void UpdateAll(int flags);
    static int GetCount();

    static MetaClassDescription* RegisterMetaMembers();

private:
    void UpdateBindings();
};

template <> struct MetaTypeName<AnimationManager> : MetaNamed<"class AnimationManager"> {};
