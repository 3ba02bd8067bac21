#pragma once
// An agent's path mover: walks the agent along a path searched over its walk
// boxes. It is an Animation of two "absoluteNode" values (a position and a
// rotation) that each walk plays on the agent's animation manager under a
// play clock of its own, the path controller, so the agent's mover places the
// agent from them; and it is a per-frame object that advances along the path
// at the walk cycle's root-motion speed, turning toward the path. Scripts see
// a walk as its path controller, which completes when the walk ends for any
// reason (arrival, the distance limit, a stop, a new walk, the mover's end).
// Kept as the agent node's object data under the empty name, made on first use
// by the path script functions.
#include "anim/Animation.h"
#include "anim/PlaybackController.h"
#include "anim/SingleValue.h"
#include "core/Periodic.h"
#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "movement/WalkBoxes.h"
#include "movement/WalkPath.h"

class Agent;
class WalkAnimator;

class PathMover : public Animation, public Periodic {
public:
    Ptr<Agent> mpAgent;
    // Owned: deleted when replaced or dropped.
    Ptr<WalkPath> mpPath;
    // Not counted.
    WalkAnimator* mpWalkAnimator = nullptr;
    Ptr<Animation> mpForwardAnimation;
    Ptr<PlaybackController> mpController;
    // Reflected; nothing reads it.
    bool mbRun = false;
    float mScale = 1.0f;
    float mSpeed = 5.0f;
    float mDistanceAlongPath = 0.0f;
    float mMaxDistanceToTravel = 100000.0f;
    Quaternion mTargetRotation;
    // Both owned by the animation's value list.
    SingleValue<Vector3>* mpPositionValue = nullptr;
    SingleValue<Quaternion>* mpRotationValue = nullptr;
    Ptr<PlaybackController> mpVelocityController;
    // The forward animation's "relativeNode" position; points into it.
    AnimatedValueInterface<Vector3>* mpForwardRootMotion = nullptr;

    PathMover();
    // A new idle mover with its own place in the per-frame list; it keeps the
    // source's scale and distance limit.
    PathMover(const PathMover& other);
    PathMover& operator=(const PathMover&) = delete;
    // Ends a running walk (its callbacks run) and lets go of the rest.
    ~PathMover() override;

    MetaClassDescription* GetClassDescription() override;

    void SetAgent(Ptr<Agent> agent);
    // Starts a walk to the world position: the new path controller, or null
    // when no walk started. A running walk ends first in either case.
    Ptr<PlaybackController> PathTo(const Vector3& destination);
    // Replaces the path; null stops the walk and completes its controller.
    void SetPath(WalkPath* path);
    // The frame step, by the frame's time.
    void Update() override;
    void PlaceAgentOnPath();
    void SetForwardAnimation(Ptr<Animation> animation);

    bool IsPathing() const;
    // Whether a walk goes on to its end: pathing, and moving. Names the first walking
    // agent in `what` when given.
    static bool AnyWalkGoesOn(String* what);
    // Why a walk under way makes no way by itself (its speed scale or its scene's time
    // scale is 0); null when it moves on, or there is no walk. A paused clock does not
    // hold a walk: it moves on all the same.
    const char* WhyItDoesNotMove() const;
    // The mover whose walk `controller` is the clock of; null for any other play.
    static PathMover* OfController(const PlaybackController* controller);
    // The walk as a game maker names it: `the walk of the agent "x" to (1, 0, 2)`.
    String WalkText() const;
    Ptr<PlaybackController> GetController() const { return mpController; }
    WalkPath* GetPath() const { return mpPath.Get(); }
    float GetDistanceRemaining() const;

    // The walk boxes a walk of `agent` uses: its "Walk Animator - Walk Boxes"
    // (parents searched) when that resource is loaded or can be, else its
    // scene's. Empty when neither gives one.
    static Handle<WalkBoxes> ChooseWalkBoxes(Agent* agent);
    // The mover of `agent`'s node, made when missing and `create` is set; null
    // for an agent without a node.
    static PathMover* Of(Agent* agent, bool create);

    static MetaClassDescription* RegisterMetaMembers();

private:
    // Ends the velocity controller: completed, stopped, let go.
    void EndVelocityController();
};

template <> struct MetaTypeName<WalkPath> : MetaNamed<"class WalkPath"> {};
template <> struct MetaTypeName<Ptr<WalkPath>> : MetaTemplateName<"class Ptr", WalkPath> {};
template <> struct MetaTypeName<PathMover> : MetaNamed<"class PathMover"> {};
