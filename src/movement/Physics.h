#pragma once
// Simple physics moves: scripts throw, drop and slide agents along ballistic
// arcs (a start, a constant velocity and a constant acceleration), optionally
// bouncing on the ground plane y = 0 with a loss factor, ending after a time
// limit or once the agent has come to rest, and naming a script function to
// hear of the end.
//
// Every moving agent has one Physics::State, object data of its node under the
// empty name, and is listed once in the moving-agent array (in the order the
// moves started): the two come and go together. The one Physics::Manager,
// older than every state, removes the moves that finished in the same frame.
// Positions are the node's local position. Main thread only.
#include "core/DCArray.h"
#include "core/Periodic.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"

class Agent;

namespace Physics {

// "time": the move ends at its time limit; "stopped": once it no longer moves.
enum StopCondition : int { eStopAtTime = 0, eStopWhenStopped = 1 };

// Four floats: a stop parameter, or a plane (normal x, y, z, then distance).
struct Float4 {
    float v[4] = {0, 0, 0, 0};
};

class State : public Periodic {
public:
    State() = default;
    ~State() override;

    // The frame's step of the move; finishing, when the move is done, is its last act.
    void Update() override;
    // mCurrentPos at segment time `t`.
    void PositionAt(float t);
    // Schedules the next landing on the ground plane (after the one just reached
    // when `atLanding`); turns bouncing off when there is none.
    void SolveLanding(bool atLanding);
    // Calls the done callback with the agent's name.
    void Finish();

    static MetaClassDescription* RegisterMetaMembers();

    Ptr<Agent> mpAgent;
    Vector3 mStartPos;
    Vector3 mCurrentPos;
    Vector3 mVelocity;
    Vector3 mAcceleration;
    int mStopCondition = eStopWhenStopped;
    Float4 mStopParam;
    Float4 mGroundPlane;
    float mGroundAbsorption = 0.0f;
    float mTimeLimit = 0.0f;
    float mLastUpdateTime = 0.0f;
    float mElapsedTime = 0.0f;
    float mTimeToLanding = -1.0f;
    float mSegmentTime = 0.0f;
    bool mbUpdatePosition = false;
    bool mbBounce = false;
    bool mbDone = false;
};

class Manager : public Periodic {
public:
    // Removes every move whose state is done, last-started first.
    void Update() override;
    // The one manager, made on the first call (start-up makes it, so that it is
    // older than every state and its walk comes after theirs).
    static Manager& Get();

private:
    Manager() = default;
};

// What the callback is called in the report of a name that holds no function.
inline constexpr const char* kDoneMovingCallback = "the physics done moving callback";
// The name of the global script function told of every move's end; empty: none.
void SetDoneMovingCallback(const String& name);
const String& GetDoneMovingCallback();

// Moves the agent to `destination`, arriving after `duration` seconds; with
// gravity along an arc. A duration that is not positive starts nothing and reports.
void MoveAgentToByTime(Ptr<Agent> agent, const Vector3& destination, float duration, bool updatePos,
                       bool useGravity);
// As MoveAgentToByTime, the duration being the distance over `speed`; nothing at
// distance 0, and a speed that is not positive starts nothing and reports.
void MoveAgentToBySpeed(Ptr<Agent> agent, const Vector3& destination, float speed, bool updatePos, bool useGravity);
// Passes `destination` after `duration` seconds and goes on until the stop
// condition; bounces on `groundPlane` (when given) keeping `absorption` of the
// vertical speed.
void MoveAgentThroughByTime(Ptr<Agent> agent, const Vector3& destination, float duration, bool updatePos,
                            bool useGravity, int stopCondition, const Float4& stopParam, const Float4* groundPlane,
                            float absorption);
void MoveAgentThroughBySpeed(Ptr<Agent> agent, const Vector3& destination, float speed, bool updatePos,
                             bool useGravity, int stopCondition, const Float4& stopParam, const Float4* groundPlane,
                             float absorption);
// Free flight from the agent's position.
void MoveAgent(Ptr<Agent> agent, const Vector3& velocity, const Vector3& acceleration, bool updatePos,
               int stopCondition, const Float4& stopParam, const Float4* groundPlane, float absorption);

// Ends the agent's move at once. The state leaves the node before the callback
// and is destroyed after it, so a move the callback starts is a new one.
void StopMovingAgent(Ptr<Agent> agent, bool callDone);
// Ends every move that runs when called, last-started first; moves that the
// callbacks start go on.
void StopAllMovingAgents(bool callDone);
// The agent going away: its move ends without callback.
void ForgetAgent(Agent* agent);

// The move's computed position; the zero vector (with a report) without a move.
const Vector3& GetMovingAgentPos(Ptr<Agent> agent);
const DCArray<Ptr<Agent>>& GetMovingAgents();
// Whether a move is under way (its end calls the done callback); names the first
// agent's in `what` when given.
bool AnyMoveGoesOn(String* what);

}  // namespace Physics

template <> struct MetaTypeName<Physics::State> : MetaNamed<"class Physics::State"> {};
template <> struct MetaLifecycleOf<Physics::State> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};
