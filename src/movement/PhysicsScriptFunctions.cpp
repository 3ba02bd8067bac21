// The "LuaPhysics" functions: scripts start ballistic moves of agents (to a
// destination, through one until a stop condition, or free with a velocity
// and an acceleration), stop them, read a move's computed position and name the
// global function told when a move ends.
#include "movement/Physics.h"
#include "scene/Agent.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"

SCRIPT_FUNCTION_FILE(PhysicsScriptFunctions)

namespace {

// The stop condition, its parameter and the optional bounce flag and absorption
// of the three functions that take them, read from `first` on (the condition).
struct Ending {
    int mCondition = Physics::eStopWhenStopped;
    Physics::Float4 mParam;
    bool mbBounce = false;
    float mAbsorption = 0.5f;

    // The ground the script functions know: the plane y = 0.
    const Physics::Float4* Ground() const {
        static const Physics::Float4 ground{{0.0f, 1.0f, 0.0f, 0.0f}};
        return mbBounce ? &ground : nullptr;
    }
};

// The optional arguments from `first` on: the stop condition, its parameter, the bounce
// and the absorption. One left out keeps its default; a number given is read as a number,
// nil included (said by the reader); a nil condition or bounce is false, as one left out.
Ending ReadEnding(lua_State* L, ScriptFrame& frame, int first) {
    const int count = frame.Count();
    Ending ending;
    const String condition = ScriptManager::ToText(L, first);
    if (condition.IsEqualNoCase(String("time"))) ending.mCondition = Physics::eStopAtTime;
    if (count >= first + 1) ending.mParam.v[0] = ScriptManager::ToNumber(L, first + 1);
    ending.mbBounce = lua_toboolean(L, first + 2);
    if (count >= first + 3) ending.mAbsorption = ScriptManager::ToNumber(L, first + 3);
    return ending;
}

// The five leading arguments of the "To" and "Through" functions.
struct Aim {
    Ptr<Agent> mpAgent;
    Vector3 mDestination;
    float mAmount = 0.0f;  // a duration or a speed
    bool mbUpdatePos = false;
    bool mbGravity = false;
};

// `amount` names the third ("the duration"). A destination or amount that is no
// finite number is reported and leaves no agent to move.
Aim ReadAim(lua_State* L, ScriptFrame& frame, const char* amount) {
    Aim aim;
    aim.mpAgent = ScriptManager::ToAgent(L, 1);
    bool finite = ScriptManager::ToVector3(L, 2, aim.mDestination);
    aim.mAmount = ScriptManager::ToNumber(L, 3);
    finite = finite && frame.AcceptFinite(amount, aim.mAmount);
    aim.mbUpdatePos = lua_toboolean(L, 4);
    aim.mbGravity = lua_toboolean(L, 5);
    if (!finite) aim.mpAgent = nullptr;
    return aim;
}

using ThroughMove = void (*)(Ptr<Agent>, const Vector3&, float, bool, bool, int, const Physics::Float4&,
                             const Physics::Float4*, float);

int MoveThrough(lua_State* L, ScriptFrame& frame, ThroughMove move, const char* amount) {
    frame.AcceptAny();
    const Aim aim = ReadAim(L, frame, amount);
    const Ending ending = ReadEnding(L, frame, 6);
    lua_settop(L, 0);
    if (aim.mpAgent)
        move(aim.mpAgent, aim.mDestination, aim.mAmount, aim.mbUpdatePos, aim.mbGravity, ending.mCondition,
             ending.mParam, ending.Ground(), ending.mAbsorption);
    return frame.Results(0);
}

}  // namespace

SCRIPT_FUNCTION(LuaPhysics, 1, PhysicsSetDoneMovingCallback, "nil PhysicsSetDoneMovingCallback(func)",
                "Sets the LUA callback to call when physics calculations for an agent are complete.\nFunction must be "
                "of the form \"func( agentName )\"") {
    if (!frame.Accept(1)) return 0;
    String name;
    const bool taken = ScriptManager::ToCallbackName(L, 1, Physics::kDoneMovingCallback, name);
    lua_settop(L, 0);
    if (taken) Physics::SetDoneMovingCallback(name);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPhysics, 2, PhysicsMoveAgentToByTime,
                "nil PhysicsMoveAgentToByTime(agent,destination,duration,updatePos,useGravity)", "") {
    if (!frame.Accept(5)) return 0;
    const Aim aim = ReadAim(L, frame, "the duration");
    lua_settop(L, 0);
    if (aim.mpAgent)
        Physics::MoveAgentToByTime(aim.mpAgent, aim.mDestination, aim.mAmount, aim.mbUpdatePos, aim.mbGravity);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPhysics, 3, PhysicsMoveAgentToBySpeed,
                "nil PhysicsMoveAgentToBySpeed(agent,destination,speed,updatePos,useGravity)", "") {
    if (!frame.Accept(5)) return 0;
    const Aim aim = ReadAim(L, frame, "the speed");
    lua_settop(L, 0);
    if (aim.mpAgent)
        Physics::MoveAgentToBySpeed(aim.mpAgent, aim.mDestination, aim.mAmount, aim.mbUpdatePos, aim.mbGravity);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPhysics, 4, PhysicsMoveAgentThroughByTime,
                "nil PhysicsMoveAgentThroughByTime(agent,destination,duration,updatePos,useGravity,stopCond,stopParam)",
                "Moves Agent through destination over the given duration, and continues until the stop condition is "
                "encountered.\nFirst optional parameter is a bool specifying whether to rebound off the ground "
                "plane.\nSecond optional parameter is the ground absorption coefficient") {
    return MoveThrough(L, frame, &Physics::MoveAgentThroughByTime, "the duration");
}

SCRIPT_FUNCTION(LuaPhysics, 5, PhysicsMoveAgentThroughBySpeed,
                "nil PhysicsMoveAgentThroughBySpeed(agent,destination,speed,updatePos,useGravity,stopCond,stopParam)",
                "") {
    return MoveThrough(L, frame, &Physics::MoveAgentThroughBySpeed, "the speed");
}

SCRIPT_FUNCTION(LuaPhysics, 6, PhysicsMoveAgent, "nil PhysicsMoveAgent(agent,vel,acc,updatePos,stopCond,stopParam)",
                "") {
    frame.AcceptAny();
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Vector3 velocity, acceleration;
    ScriptManager::ToVector3(L, 2, velocity);
    ScriptManager::ToVector3(L, 3, acceleration);
    const bool updatePos = lua_toboolean(L, 4);
    const Ending ending = ReadEnding(L, frame, 5);
    lua_settop(L, 0);
    if (agent)
        Physics::MoveAgent(agent, velocity, acceleration, updatePos, ending.mCondition, ending.mParam, ending.Ground(),
                           ending.mAbsorption);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPhysics, 7, PhysicsStopMovingAgent, "nil PhysicsStopMovingAgent(agent)",
                "Stops the agent's physics calculations.\nOptional second paramter is whether to perform callbacks") {
    frame.AcceptAny();
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const bool callDone = lua_toboolean(L, 2);
    lua_settop(L, 0);
    if (agent) Physics::StopMovingAgent(agent, callDone);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPhysics, 8, PhysicsStopAllMovingAgents, "nil PhysicsStopAllMovingAgents()",
                "Stops all agent physics calculations.\nOptional paramter is whether to perform callbacks") {
    frame.AcceptAny();
    const bool callDone = frame.Count() >= 1 && lua_toboolean(L, 1);
    lua_settop(L, 0);
    Physics::StopAllMovingAgents(callDone);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaPhysics, 9, PhysicsGetMovingAgentPos, "Vector3 PhysicsGetMovingAgentPos(agent)", "") {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    ScriptManager::PushVector3(L, agent ? Physics::GetMovingAgentPos(agent) : Vector3());
    return frame.Results(1);
}
