/*
 * Computes ballistic moves in closed form. A start function ends the agent's old move, lists the
 * agent, fills a fresh state on its node and has the first ground landing solved. From then on the
 * state's update advances the clocks, bounces if a landing has passed, places the node and calls
 * the script when the move is done. The finished state stays on the node until the manager's
 * update, which takes it and the list entry away together. Velocity, acceleration and bounce must
 * be set before a landing is solved, because the solver reads them.
 */
#include "movement/Physics.h"

#include "core/Console.h"
#include "core/FrameClock.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"

#include <cmath>

namespace Physics {

namespace {

// Agents in the order their moves started, each at most once.
DCArray<Ptr<Agent>>& MovingAgents() {
    static DCArray<Ptr<Agent>> agents;
    return agents;
}

String& DoneCallbackName() {
    static String name;
    return name;
}

int IndexOf(const Agent* agent) {
    const DCArray<Ptr<Agent>>& agents = MovingAgents();
    for (int i = 0; i < agents.GetSize(); ++i)
        if (agents[i].Get() == agent) return i;
    return -1;
}

// Null for a null agent, an agent without a node, or a node without a state. The false asks only
// for a state already there; StartMove passes true to have one made.
State* StateOf(Agent* agent) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    return node ? node->GetObjData<State>(String(), false) : nullptr;
}

void RemoveState(Agent* agent) {
    if (Node* node = agent ? agent->GetNode().Get() : nullptr) node->RemoveObjData<State>(String());
}

// Calls the done callback's global function with the agent's name as its one
// argument (a string value, never script text), when the function exists (a name of
// no function is said).
void CallDone(const String& agentName) {
    if (!ScriptManager::CallbackIsDue(kDoneMovingCallback, DoneCallbackName())) return;
    ScriptManager::CallFunction(
        DoneCallbackName(),
        [](lua_State* L, const void* text) {
            const String& name = *static_cast<const String*>(text);
            lua_pushlstring(L, name.c_str(), name.size());
        },
        &agentName);
}

// A duration or speed a move can be made of. Not a script's reading: a script's number
// that is no finite number is said at the call and never comes here; this guards every
// caller against a move that never ends.
bool Usable(float value, const char* what, const Agent* agent) {
    // NaN fails the first test and infinity the second. Both kinds of value are used as divisors:
    // a duration in Aim, a speed in the BySpeed functions.
    if (value > 0.0f && std::isfinite(value)) return true;
    ConsoleReportf(0, nullptr, "Physics: %s %g of \"%s\" is not positive; no move", what, double(value),
                   agent->GetName().c_str());
    return false;
}

// Needs an agent that has a node; callers check this first. The reference points into the node, so
// StartMove copies it.
const Vector3& LocalPosition(Agent* agent) { return agent->GetNode()->mLocal.mTrans; }

// Steps 1 to 5 of every start: the old move ends silently, the agent is listed
// and its fresh state set up from the node's position. Null when `destination`
// (when given) is where the agent already is.
State* StartMove(Ptr<Agent> agent, const Vector3* destination, bool updatePos) {
    // Done before anything is listed, so that the agent cannot be in the list twice. It also comes
    // before the distance test: a move to where the agent already stands still ends the old one.
    StopMovingAgent(agent, false);
    if (!agent->GetNode()) return nullptr;
    const Vector3 start = LocalPosition(agent.Get());
    // The squared length 1e-8 is a distance of 0.0001: a target 0.00005 away gives 2.5e-9 and
    // starts nothing, one 0.001 away gives 1e-6 and goes on.
    if (destination && (*destination - start).LengthSquared() < 1e-8f) return nullptr;
    // Called for its effect alone: the manager has to exist before the state made below.
    Manager::Get();
    MovingAgents().Push(agent);
    State* state = agent->GetNode()->GetObjData<State>(String(), true);
    state->mpAgent = agent;
    state->mStartPos = state->mCurrentPos = start;
    state->mbUpdatePosition = updatePos;
    state->mElapsedTime = 0.0f;
    state->mSegmentTime = 0.0f;
    state->mTimeToLanding = -1.0f;
    state->mbDone = false;
    // The first step measures from here; left at 0, it would take in all the time since the clock
    // began.
    state->mLastUpdateTime = gTotalTime;
    return state;
}

// The velocity that reaches `destination` after `duration`, and the acceleration.
void Aim(State& state, const Vector3& destination, float duration, bool useGravity) {
    // Height after time T is start + v*T - 4.9*T*T, so the upward speed needed is rise / T +
    // 4.9*T. For a level move of 2 seconds that is 9.8: the agent is 4.9 up after 1 second and
    // back at 0 after 2. The duration must be positive, as it divides.
    state.mAcceleration = useGravity ? Vector3(0.0f, -9.8f, 0.0f) : Vector3();
    state.mVelocity = (destination - state.mStartPos) / duration;
    if (useGravity) state.mVelocity.y = (destination.y - state.mStartPos.y) / duration + 4.9f * duration;
}

void SetEnding(State& state, int stopCondition, const Float4& stopParam, const Float4* groundPlane,
               float absorption) {
    state.mStopCondition = stopCondition;
    state.mStopParam = stopParam;
    state.mTimeLimit = stopCondition == eStopAtTime ? stopParam.v[0] : 0.0f;
    // The presence of a plane turns bouncing on; SolveLanding then looks for the moment the height
    // is 0.
    state.mbBounce = groundPlane != nullptr;
    if (groundPlane) state.mGroundPlane = *groundPlane;
    state.mGroundAbsorption = absorption;
}

}  // namespace

State::~State() { mpAgent.Clear(); }

// Worked out from the segment's start and not from the last position, so rounding does not add up
// over frames. A segment runs from the start or from a landing to the next landing.
void State::PositionAt(float t) {
    mCurrentPos = mStartPos + mVelocity * t + (mAcceleration * 0.5f * t) * t;
}

void State::SolveLanding(bool atLanding) {
    if (!mbBounce) {
        mTimeToLanding = -1.0f;
        mSegmentTime = 0.0f;
        return;
    }
    if (atLanding) {
        // Update has already moved both clocks past the landing. If it was due at 1.00 and the
        // segment stands at 1.03, the time to landing is -0.03, and their sum gives back 1.00.
        const float landing = mSegmentTime + mTimeToLanding;
        PositionAt(landing);
        // The landing point is taken with the old velocity, and so before the velocity changes
        // below. With absorption 0.5, a fall at -9.8 leaves upwards at 4.9.
        mStartPos = mCurrentPos;
        mVelocity += mAcceleration * landing;
        mVelocity.y = -mVelocity.y * mGroundAbsorption;
    }
    // Solves a*t*t + b*t + c = 0 for the height. Rising at 4.9 from the ground under gravity, a =
    // -4.9, b = 4.9 and c = 0 give the roots 0 and 1.
    const float a = mAcceleration.y * 0.5f;
    const float b = mVelocity.y;
    const float c = mStartPos.y;
    const float d = std::sqrt(b * b - 4.0f * a * c);
    const float r1 = (d - b) / (2.0f * a);
    const float r2 = (-b - d) / (2.0f * a);
    // NaN (no real root) and the infinities of a = 0 fail these tests.
    const bool count1 = r1 > 1e-6f && std::isfinite(r1);
    // The lower bound drops the root at the launch itself, which would otherwise count as a
    // landing at once for an agent starting on the ground.
    const bool count2 = r2 > 1e-6f && std::isfinite(r2);
    float t;
    if (count1 && count2)
        t = r1 < r2 ? r1 : r2;
    else if (count1)
        t = r1;
    else if (count2)
        t = r2;
    else {
        mbBounce = false;
        return;
    }
    if (atLanding) {
        // The overshoot becomes time already spent in the new segment, and must be read before the
        // next line changes it. With -0.03 and a hop of 1 second, the segment stands at 0.03 and
        // the next landing is 0.97 away.
        mSegmentTime = -mTimeToLanding;
        mTimeToLanding = t + mTimeToLanding;
    } else {
        mSegmentTime = 0.0f;
        mTimeToLanding = t;
    }
    // Under gravity at absorption 0.5, hops last 1, 0.5, 0.25, 0.125 and 0.0625 seconds. The last
    // is under 0.1, so later bounces keep their full speed and the hops stop shrinking towards
    // zero length.
    if (t < 0.1f) mGroundAbsorption = 1.0f;
}

void State::Update() {
    Agent* agent = mpAgent.Get();
    if (!agent) return;
    const Scene* scene = agent->GetScene().Get();
    // Time is the global clock's advance since this state's last step, scaled by the agent's
    // scene, or unscaled without one.
    const float dt = (gTotalTime - mLastUpdateTime) * (scene ? scene->mTimeScale : 1.0f);
    // Kept for the stop test below, since both SolveLanding and PositionAt overwrite mCurrentPos.
    const Vector3 previous = mCurrentPos;
    mElapsedTime += dt;
    mSegmentTime += dt;
    mTimeToLanding -= dt;
    if (mStopCondition == eStopAtTime && mElapsedTime >= mTimeLimit) {
        // The segment began at elapsed time (elapsed - segment): a move that has
        // landed ends where it is at the limit, not a whole limit into its
        // segment. The landing time is measured from that moment too.
        const float clamped = mTimeLimit - (mElapsedTime - mSegmentTime);
        // With a limit of 2.00, elapsed 2.05 and segment 0.35, the segment began at 1.70 and is
        // cut to 0.30. A time to landing of -0.02 goes back to 0.03, so a landing due after the
        // limit does not bounce. This has to precede the landing test.
        mTimeToLanding += mSegmentTime - clamped;
        mSegmentTime = clamped;
        mElapsedTime = mTimeLimit;
        mbDone = true;
    }
    if (mbBounce && mTimeToLanding <= 0.0f) SolveLanding(true);
    PositionAt(mSegmentTime);
    // Without this flag the node stays put and the path is only computed, to be read through
    // GetMovingAgentPos.
    if (mbUpdatePosition) {
        if (Node* node = agent->GetNode().Get()) node->SetLocalPosition(mCurrentPos);
    }
    // The 0.01 is distance per step, not per second: at 60 steps a second it means a speed of
    // about 0.6.
    if (mStopCondition == eStopWhenStopped && (mCurrentPos - previous).Length() <= 0.01f) mbDone = true;
    mLastUpdateTime = gTotalTime;
    // The script called here may start a new move for this agent, which removes this state from
    // the node, so no member is touched afterwards.
    if (mbDone) Finish();
}

void State::Finish() {
    if (Agent* agent = mpAgent.Get()) CallDone(agent->GetName());
}

MetaClassDescription* State::RegisterMetaMembers() {
    MetaRegistrar<State> r;
    return r.Done();
}

void Manager::Update() {
    DCArray<Ptr<Agent>>& agents = MovingAgents();
    // Walked from the end, so removing an entry shifts only those already visited.
    for (int i = agents.GetSize() - 1; i >= 0; --i) {
        if (i >= agents.GetSize()) continue;
        Agent* agent = agents[i].Get();
        State* state = StateOf(agent);
        // If the done callback started a new move for the agent, its fresh state is not done and
        // stays.
        if (!state || !state->mbDone) continue;
        RemoveState(agent);
        agents.Remove(i);
    }
}

Manager& Manager::Get() {
    static Manager manager;
    return manager;
}

void SetDoneMovingCallback(const String& name) { DoneCallbackName() = name; }
const String& GetDoneMovingCallback() { return DoneCallbackName(); }

void MoveAgentToByTime(Ptr<Agent> agent, const Vector3& destination, float duration, bool updatePos,
                       bool useGravity) {
    if (!agent || !Usable(duration, "duration", agent.Get())) return;
    State* state = StartMove(agent, &destination, updatePos);
    // No move started, so the done callback is not called for it.
    if (!state) return;
    state->mStopCondition = eStopAtTime;
    // The limit equals the duration, so Update cuts the last step to exactly that time and the
    // agent ends on the destination, not beyond it.
    state->mTimeLimit = duration;
    state->mStopParam = Float4{{duration, 0, 0, 0}};
    state->mGroundAbsorption = 0.0f;
    state->mbBounce = false;
    Aim(*state, destination, duration, useGravity);
    state->SolveLanding(false);
}

void MoveAgentToBySpeed(Ptr<Agent> agent, const Vector3& destination, float speed, bool updatePos, bool useGravity) {
    if (!agent || !agent->GetNode() || !Usable(speed, "speed", agent.Get())) return;
    // The straight distance counts even with gravity: 10 units at speed 5 take 2 seconds, though
    // the arc itself is longer.
    const float distance = (destination - LocalPosition(agent.Get())).Length();
    // At distance 0 StartMove is not reached, so a move already running goes on.
    if (distance > 0.0f) MoveAgentToByTime(agent, destination, distance / speed, updatePos, useGravity);
}

void MoveAgentThroughByTime(Ptr<Agent> agent, const Vector3& destination, float duration, bool updatePos,
                            bool useGravity, int stopCondition, const Float4& stopParam, const Float4* groundPlane,
                            float absorption) {
    if (!agent || !Usable(duration, "duration", agent.Get())) return;
    State* state = StartMove(agent, &destination, updatePos);
    if (!state) return;
    Aim(*state, destination, duration, useGravity);
    SetEnding(*state, stopCondition, stopParam, groundPlane, absorption);
    state->SolveLanding(false);
}

void MoveAgentThroughBySpeed(Ptr<Agent> agent, const Vector3& destination, float speed, bool updatePos,
                             bool useGravity, int stopCondition, const Float4& stopParam, const Float4* groundPlane,
                             float absorption) {
    if (!agent || !agent->GetNode() || !Usable(speed, "speed", agent.Get())) return;
    const float distance = (destination - LocalPosition(agent.Get())).Length();
    if (distance > 0.0f)
        MoveAgentThroughByTime(agent, destination, distance / speed, updatePos, useGravity, stopCondition, stopParam,
                               groundPlane, absorption);
}

void MoveAgent(Ptr<Agent> agent, const Vector3& velocity, const Vector3& acceleration, bool updatePos,
               int stopCondition, const Float4& stopParam, const Float4* groundPlane, float absorption) {
    if (!agent) return;
    // Without a destination the distance test is skipped, so an agent with a node gets a state
    // whatever its velocity.
    State* state = StartMove(agent, nullptr, updatePos);
    if (!state) return;
    state->mVelocity = velocity;
    state->mAcceleration = acceleration;
    SetEnding(*state, stopCondition, stopParam, groundPlane, absorption);
    state->SolveLanding(false);
}

void StopMovingAgent(Ptr<Agent> agent, bool callDone) {
    const int index = IndexOf(agent.Get());
    if (index < 0) return;
    MovingAgents().Remove(index);
    const bool hadState = StateOf(agent.Get()) != nullptr;
    // Copied so that the callback's argument does not change if the script renames the agent.
    const String name = agent->GetName();
    RemoveState(agent.Get());
    if (callDone && hadState) CallDone(name);
}

void StopAllMovingAgents(bool callDone) {
    // Only the moves of now: one a callback starts is not stopped again.
    const DCArray<Ptr<Agent>> stopping = MovingAgents();
    // Each stop shortens the live list, hence the walk over a copy. An agent whose move an earlier
    // callback ended is no longer listed, and StopMovingAgent returns at once.
    for (int i = stopping.GetSize() - 1; i >= 0; --i) StopMovingAgent(stopping[i], callDone);
}

void ForgetAgent(Agent* agent) { StopMovingAgent(Ptr<Agent>(agent), false); }

const Vector3& GetMovingAgentPos(Ptr<Agent> agent) {
    static const Vector3 zero;
    // The reference points into the state: copy the value if it is needed after the move ends.
    if (State* state = StateOf(agent.Get())) return state->mCurrentPos;
    ConsoleReportf(0, nullptr, "Physics: \"%s\" is not moving", agent ? agent->GetName().c_str() : "");
    return zero;
}

const DCArray<Ptr<Agent>>& GetMovingAgents() { return MovingAgents(); }

bool AnyMoveGoesOn(String* what) {
    for (const Ptr<Agent>& agent : MovingAgents()) {
        const State* state = StateOf(agent.Get());
        // A finished move still waiting for the manager does not count.
        if (!state || state->mbDone) continue;
        if (what) *what = String("the move of the agent \"").append(agent->GetName()).append("\" goes on");
        return true;
    }
    return false;
}

}  // namespace Physics
