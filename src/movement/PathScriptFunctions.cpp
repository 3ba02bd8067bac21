// The "LuaPath" functions: scripts send agents along walk-box paths, wait for
// them, stop them, ask about their walks, turn agents toward positions, agents
// or the camera, and find where one agent stands to use another. Each of them
// gives the agent a path mover when it has none.
#include "anim/PlaybackController.h"
#include "movement/PathMover.h"
#include "movement/PathTo.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"
#include "script/ScriptThreads.h"

SCRIPT_FUNCTION_FILE(PathScriptFunctions)

namespace {

// Does not set the mover's agent. That is enough for asking, stopping and scaling, but PathTo
// needs WalkingMoverOf.
PathMover* MoverOf(const Ptr<Agent>& agent) { return PathMover::Of(agent.Get(), true); }

// The mover of a walking agent: its agent set, as the walking functions need.
PathMover* WalkingMoverOf(const Ptr<Agent>& agent) {
    // Null for a null agent or one without a node, so callers test it before use.
    PathMover* mover = MoverOf(agent);
    if (mover) mover->SetAgent(agent);
    return mover;
}

// Sleeps `thread` (WaitingThread's) until the walk's controller ends and yields it;
// without a thread or a walk the function returns nothing, the walk going on unwaited.
int WaitFor(lua_State* L, ScriptFrame& frame, ScriptObject* thread, const Ptr<PlaybackController>& controller) {
    if (!controller || !thread) return frame.Results(0);
    // Callers return this result directly, since the yield has to be the last thing the function
    // does.
    return ScriptManager::YieldIntoWait(L, thread, {.controller = controller.Get()});
}

// Turns the agent about its own vertical axis toward the world point. A point
// straight above or below it leaves it as it is: it has no direction to face.
void FaceWorldPosition(Agent* agent, const Vector3& target) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    if (!node) return;
    const Transform& world = node->GetWorldTransform();
    // The offset is taken into the agent's own frame, where its vertical axis is y, flattened
    // there and brought back below. For an unrotated agent at (1, 0, 1) and a target at (4, 5, 5),
    // the offset (3, 5, 4) becomes (3, 0, 4) and the agent looks at (4, 0, 5). The conjugate
    // undoes a rotation only when the quaternion has unit length.
    Vector3 offset = world.mRot.Conjugate() * (target - world.mTrans);
    offset.y = 0.0f;
    if (offset.Length() < 1e-20f) return;
    node->LookAt(world.mRot * offset + world.mTrans);
}

// Both agents must be non-null; the caller checks. Position and rotation are taken over, while the
// agent keeps its parent.
void MatchWorldPlacement(Agent* agent, Agent* other) {
    Node* node = agent->GetNode().Get();
    Node* to = other->GetNode().Get();
    if (!node || !to) return;
    // Copied and not referenced, so the target stays fixed while the parent's transform is fetched
    // and the node is changed.
    const Transform target = to->GetWorldTransform();
    if (Node* parent = node->GetParent()) {
        const Transform& p = parent->GetWorldTransform();
        // The node stores its placement relative to its parent, so the parent's is taken out of
        // the target: with an unrotated parent at (10, 0, 0), a target at (12, 0, 3) becomes the
        // local (2, 0, 3).
        const Quaternion inverse = p.mRot.Conjugate();
        node->mLocal.mRot = inverse * target.mRot;
        node->mLocal.mTrans = inverse * (target.mTrans - p.mTrans);
    } else {
        node->mLocal.mRot = target.mRot;
        node->mLocal.mTrans = target.mTrans;
    }
    // The local members were written directly, so the world transform has to be marked stale or
    // readers could still get the old placement.
    node->InvalidateWorldTransform();
}

// Where `user` stands to use `usee`: out along the usee's use direction by both radii.
Vector3 UsePosition(Agent* user, Agent* usee) {
    // An agent without the module counts with radius 0; if neither has one, the result is the
    // usee's own position.
    const PathTo* userModule = PathTo::Of(user);
    const PathTo* useeModule = PathTo::Of(usee);
    float distance = userModule ? userModule->mRadius : 0.0f;
    if (useeModule) distance += useeModule->mRadius;
    const Transform& world = usee->GetWorldTransform();
    Vector3 local = useeModule ? useeModule->mUseDir : Vector3(0, 0, 1);
    // A zero use direction has no length to divide by: forward stands in.
    if (!(local.Length() > 0.0f)) local = Vector3(0, 0, 1);
    const Vector3 direction = world.mRot * local;
    // Dividing by the length lets the use direction have any size: radii of 0.5 and 0.5 with the
    // direction (0, 0, 2) on an unrotated usee give a point 1 unit out along z, not 2.
    return world.mTrans + direction * (distance / direction.Length());
}

// Looks at the whole path, triangles already walked over included. Without a walk the answer is
// false.
bool IsPathBlocked(PathMover* mover, Agent* agent) {
    WalkPath* path = mover ? mover->GetPath() : nullptr;
    if (!path) return false;
    const Handle<WalkBoxes> handle = PathMover::ChooseWalkBoxes(agent);
    // Walk boxes that do not resolve block nothing.
    auto* walkBoxes = static_cast<WalkBoxes*>(handle.GetHandleObjectPointer());
    if (!walkBoxes) return false;
    // The indices come from the search at the walk's start, while the walk boxes are chosen anew
    // here and may be others, hence the range check.
    for (int tri : path->mTriangles)
        if (tri >= 0 && tri < walkBoxes->mTris.GetSize() && walkBoxes->mTris[tri].IsDisabled()) return true;
    return false;
}

// Pushes exactly one value in either case, which the caller's count of one result relies on.
void PushController(lua_State* L, const Ptr<PlaybackController>& controller) {
    if (controller)
        ScriptManager::PushValue(L, controller.Get(), GetMetaClassDescription<PlaybackController>());
    else
        lua_pushnil(L);
}

} // namespace

SCRIPT_FUNCTION(LuaPath, 1, PathAgentTo, "controller PathAgentTo(agent,pos)",
                "Have an agent path (through the walk boxes) to the given position.") {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Vector3 destination;
    // A destination that is not finite leaves the mover null below: the script gets nil and a walk
    // under way goes on. With a finite one, PathTo ends the old walk even if no new one starts.
    const bool finite = ScriptManager::ToVector3(L, 2, destination);
    // The arguments are read before this empties the stack; afterwards their indices hold nothing,
    // and the result is pushed onto a clean stack.
    lua_settop(L, 0);
    PathMover* mover = finite ? WalkingMoverOf(agent) : nullptr;
    PushController(L, mover ? mover->PathTo(destination) : Ptr<PlaybackController>());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPath, 2, PathAgentToAndWait, "nil PathAgentToAndWait(agent,pos)",
                "Have an agent path (through the walk boxes) to the given position; wait until the agent has "
                "arrived.") {
    if (!frame.Accept(2)) return 0;
    // Settled before a walk is started, so a refused wait leaves the agent as it was.
    const ScriptManager::WaitPlace place = ScriptManager::WaitingThread(L, frame, "the agent does not walk");
    if (place.refused) return frame.Results(0);
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Vector3 destination;
    const bool finite = ScriptManager::ToVector3(L, 2, destination);
    lua_settop(L, 0);
    PathMover* mover = finite ? WalkingMoverOf(agent) : nullptr;
    // If no walk starts, the controller is null and WaitFor returns at once, so the script carries
    // on without waiting.
    return WaitFor(L, frame, place.thread, mover ? mover->PathTo(destination) : Ptr<PlaybackController>());
}

SCRIPT_FUNCTION(LuaPath, 3, PathAgentWait, "nil PathAgentWait(agent)", "") {
    if (!frame.Accept(1)) return 0;
    const ScriptManager::WaitPlace place = ScriptManager::WaitingThread(L, frame, "nothing is waited for");
    if (place.refused) return frame.Results(0);
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    PathMover* mover = WalkingMoverOf(agent);
    // Joins the walk already under way and starts none; an idle agent has a null controller, and
    // the script goes on at once.
    return WaitFor(L, frame, place.thread, mover ? mover->GetController() : Ptr<PlaybackController>());
}

// Turns in a single step, unlike a walk, which turns by a share of the remaining angle each frame.
SCRIPT_FUNCTION(LuaPath, 4, PathAgentFacePos, "nil PathAgentFacePos(agent,pos)", "") {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Vector3 target;
    ScriptManager::ToVector3(L, 2, target);
    lua_settop(L, 0);
    MoverOf(agent);
    FaceWorldPosition(agent.Get(), target);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPath, 5, PathAgentFaceAgent, "nil PathAgentFaceAgent(agent,agent_to_face)", "") {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Ptr<Agent> other = ScriptManager::ToAgent(L, 2);
    lua_settop(L, 0);
    MoverOf(agent);
    // Either argument may give no agent, and then nothing turns.
    if (agent && other) FaceWorldPosition(agent.Get(), other->GetWorldPosition());
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPath, 6, PathAgentMatchAgent, "nil PathAgentMatchAgent(agent,agent_to_match)", "") {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Ptr<Agent> other = ScriptManager::ToAgent(L, 2);
    lua_settop(L, 0);
    MoverOf(agent);
    if (agent && other) MatchWorldPlacement(agent.Get(), other.Get());
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPath, 7, PathAgentFaceCamera, "nil PathAgentFaceCamera(agent)", "") {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    MoverOf(agent);
    // Without a view camera there is nothing to face.
    Camera* camera = agent ? agent->GetCamera() : nullptr;
    // The camera's place is read from the agent it sits on; a camera without one leaves the agent
    // as it is.
    Ptr<Agent> cameraAgent = camera ? camera->GetAgent() : Ptr<Agent>();
    if (cameraAgent) FaceWorldPosition(agent.Get(), cameraAgent->GetWorldPosition());
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPath, 8, PathAgentIsPathing, "bool PathAgentIsPathing(agent)", "Is the agent pathing?") {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    PathMover* mover = MoverOf(agent);
    lua_pushboolean(L, mover && mover->IsPathing());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPath, 9, PathAgentStop, "nil PathAgentStop(agent)", "Stop agent pathing.") {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    // Completes the walk's controller, so a script waiting in PathAgentToAndWait wakes just as it
    // does on arrival.
    if (PathMover* mover = MoverOf(agent)) mover->SetPath(nullptr);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPath, 10, PathAgentSetSpeedScale, "nil PathAgentSetSpeedScale(agent,scale)",
                "Set the agent's path mover scale.") {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const float scale = ScriptManager::ToNumber(L, 2);
    lua_settop(L, 0);
    // Not a number would place the walker nowhere; an infinite one puts it at its end; at
    // 0 or below the walk never arrives, and whatever waits on it waits for ever (a walk
    // is paused through its controller, which a resume brings back).
    if (!frame.AcceptFinite("the speed scale", scale)) return frame.Results(0);
    // A scale that is not a number fails this comparison and would slip through, so the finite
    // test has to come before it.
    if (scale <= 0.0f) {
        frame.Report("the speed scale " + ScriptManager::NumberForReport(scale) +
                     " is not above 0: a walk at it never arrives; nothing is changed");
        return frame.Results(0);
    }
    // Update reads the scale at each step, so a walk under way changes pace at once, and later
    // walks keep the scale: at 2, a step that covered 0.03 covers 0.06.
    if (PathMover* mover = MoverOf(agent)) mover->mScale = scale;
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPath, 11, PathAgentGetUsePosition, "Position PathAgentGetUsePosition(user_agent,usee_agent)",
                "Get the use position.") {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> user = ScriptManager::ToAgent(L, 1);
    Ptr<Agent> usee = ScriptManager::ToAgent(L, 2);
    lua_settop(L, 0);
    MoverOf(user);
    // With either agent missing the script gets a default Vector3 and not nil, so the result is a
    // position in both cases.
    ScriptManager::PushVector3(L, user && usee ? UsePosition(user.Get(), usee.Get()) : Vector3());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPath, 12, PathAgentSetMaxPathLength, "nil PathAgentSetMaxPathLength(agent,_length)",
                "Set the maxium distance an agent will path") {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const float length = ScriptManager::ToNumber(L, 2);
    lua_settop(L, 0);
    MoverOf(agent);
    PropertySet* props = agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr;
    // The key has to match the one PathTo.cpp listens to. Its callback stores the length in the
    // agent's PathTo, and the mover picks it up when the next walk starts; the current walk keeps
    // its limit. An agent without the module stores the property, but its mover does not follow
    // it.
    if (props) props->SetKeyValue<float>(String("Max Path Length"), length, true);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPath, 13, PathAgentGetWalkBoxes, "WalkBoxes PathAgentGetWalkBoxes(agent)",
                "Get the walk boxes that the given agent uses") {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    MoverOf(agent);
    const Handle<WalkBoxes> walkBoxes = PathMover::ChooseWalkBoxes(agent.Get());
    // Asks whether the handle names a resource; the object itself is not fetched here, unlike in
    // IsPathBlocked.
    if (walkBoxes.GetHandleObjectInfo())
        ScriptManager::PushValue(L, &walkBoxes, GetMetaClassDescription<Handle<WalkBoxes>>());
    else
        lua_pushnil(L);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPath, 14, PathAgentDoesPathReachDestination, "bool PathAgentDoesPathReachDestination(agent)",
                "Does the path the agent is currently on reach the requested destination?") {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    PathMover* mover = MoverOf(agent);
    WalkPath* path = mover ? mover->GetPath() : nullptr;
    // Also false without a walk, and the path is deleted when a walk ends, so the question has to
    // be asked while the agent is under way.
    lua_pushboolean(L, path && path->ReachesDestination());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPath, 15, PathAgentIsBlocked, "bool PathAgentIsBlocked(agent)",
                "Is the path that the agen is using currently blocked?") {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    // Disabled triangles do not stop the walk by themselves: Update does not look at them, so it
    // is for the script to act on the answer.
    lua_pushboolean(L, IsPathBlocked(MoverOf(agent), agent.Get()));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaPath, 16, PathAgentGetPathDistanceRemaining, "float PathAgentGetPathDistanceRemaining(agent)",
                "Get the distance left to travel on this path") {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    PathMover* mover = MoverOf(agent);
    // A result of 0 also stands for no walk; PathAgentIsPathing tells the two apart.
    ScriptManager::PushNumber(L, mover ? mover->GetDistanceRemaining() : 0.0f);
    return frame.Results(1);
}
