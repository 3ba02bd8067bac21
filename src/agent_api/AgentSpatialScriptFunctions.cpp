// The "LuaAgent" questions about where an agent is and how it is seen: its
// view camera and scene, the world size of a pixel at its depth, distances,
// the centre of its selection box, points and directions between its frame
// and the world, the angles to a point, and whether it is in view. Nothing
// here changes an agent.
#include "agent_api/AgentFunctionRegObject.h"
#include "agent_api/AgentScriptValues.h"
#include "core/Polar.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Selectable.h"
#include "script/ScriptConversions.h"
#include "script/ScriptNumber.h"
#include "script/ScriptObject.h"

SCRIPT_FUNCTION_FILE(AgentSpatialScriptFunctions)

namespace {

Node* NodeOf(Agent* agent) {
    return agent ? agent->GetNode().Get() : nullptr;
}
Camera* CameraOf(Agent* agent) {
    return NodeOf(agent) ? agent->GetCamera() : nullptr;
}

// The four conversions: agent and vector in, the converted vector or nil out.
void PushConverted(lua_State* L, Vector3 (*convert)(const Transform&, const Vector3&)) {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Vector3 v;
    ScriptManager::ToVector3(L, 2, v);
    lua_settop(L, 0);
    if (Node* node = NodeOf(agent.Get()))
        ScriptManager::PushVector3(L, convert(node->GetWorldTransform(), v));
    else
        lua_pushnil(L);
}

} // namespace

AGENT_FUNCTION(LuaAgent, AgentGetCamera, 1, 1, "agent AgentGetCamera(agent)",
               "Get the camera agent the given agent is viewed through.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) {
        lua_pushnil(L);
        return;
    }
    Camera* camera = CameraOf(agent.Get());
    if (!camera) {
        lua_pushnil(L);
        return;
    }
    // A camera without an agent pushes nothing; the result check reports it.
    if (Ptr<Agent> owner = camera->GetAgent()) PushAgent(L, owner.Get());
}

AGENT_FUNCTION(LuaAgent, AgentGetScene, 1, 1, "scene AgentGetScene(agent)",
               "Get the scene associated with agent (agent can be the name or the object.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) {
        lua_pushnil(L);
        return;
    }
    if (ScriptObject* object = GetScriptObjectForScene(agent->GetScene().Get()))
        object->Push(L, false);
}

AGENT_FUNCTION(LuaAgent, AgentGetPixelScale, 1, 1, "float AgentGetPixelScale(agent)",
               "Get the agent perspective pixel scale") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    float scale = 1.0f;
    // Without a view camera the scale stays that of an unresolved agent.
    if (Camera* camera = CameraOf(agent.Get()))
        scale = camera->GetPixelScale(agent->GetWorldPosition());
    ScriptManager::PushNumber(L, scale);
}

AGENT_FUNCTION(LuaAgent, AgentDistanceToAgent, 2, 1, "float AgentDistanceToAgent(agent1,agent2)",
               "Get the distance from one agent to another ") {
    Ptr<Agent> first = ScriptManager::ToAgent(L, 1);
    Ptr<Agent> second = ScriptManager::ToAgent(L, 2);
    lua_settop(L, 0);
    float distance = 0.0f;
    if (NodeOf(first.Get()) && NodeOf(second.Get()))
        distance = (first->GetWorldPosition() - second->GetWorldPosition()).Length();
    ScriptManager::PushNumber(L, distance);
}

AGENT_FUNCTION(LuaAgent, AgentGetSelectionCenter, kOptionalArguments, 1,
               "Vector3 AgentGetSelectionCenter(agent,bWorld)",
               "Get the relative center of the selection volume.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    // Only exactly two arguments ask for the world centre.
    const bool world = lua_gettop(L) == 2 && lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    BoundingBox box;
    Node* node = NodeOf(agent.Get());
    if (!node || !SelectableBoxOf(node, box)) {
        lua_pushnil(L);
        return;
    }
    const Vector3 centre = box.GetCenter();
    ScriptManager::PushVector3(L, world ? node->GetWorldTransform().ToWorld(centre) : centre);
}

AGENT_FUNCTION(LuaAgent, AgentLocalToWorld, 2, 1, "Vector3 AgentLocalToWorld(agent,localVector)",
               "Transform the vector3 to world coordinates.") {
    PushConverted(L, [](const Transform& world, const Vector3& v) { return world.ToWorld(v); });
}

AGENT_FUNCTION(LuaAgent, AgentWorldToLocal, 2, 1, "Vector3 AgentWorldToLocal(agent,worldVector)",
               "Transform the vector3 to local coordinates.") {
    PushConverted(L, [](const Transform& world, const Vector3& v) { return world.ToLocal(v); });
}

AGENT_FUNCTION(LuaAgent, AgentRotateToWorld, 2, 1, "Vector3 AgentRotateToWorld(agent,localVector)",
               "Rotate the vector3 to world coordinates.") {
    PushConverted(L, [](const Transform& world, const Vector3& v) { return world.mRot * v; });
}

AGENT_FUNCTION(LuaAgent, AgentRotateToLocal, 2, 1, "Vector3 AgentRotateToLocal(agent,worldVector)",
               "Transform the vector3 to local coordinates.") {
    PushConverted(
        L, [](const Transform& world, const Vector3& v) { return world.mRot.Conjugate() * v; });
}

AGENT_FUNCTION(LuaAgent, AgentGetAnglesTo, kOptionalArguments, kUncheckedResults,
               "yaw_then_pitch AgentGetAnglesTo(agent,worldVector)",
               "Get the yaw (left-right) and pitch (up-down) angles to the world positon.\nThese "
               "angles are relative "
               "to the agent,\nyaw goes from -180 degress (far right) to 180 (far left)Optional "
               "third parameter is "
               "an offset from the agent's world position") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Vector3 target, offset;
    ScriptManager::ToVector3(L, 2, target);
    // Nil is no offset, as left out.
    if (frame.Count() > 2) ScriptManager::ToOptionalVector3(L, 3, offset);
    lua_settop(L, 0);
    Polar angles(0.0f, 0.0f, 0.0f);
    if (Node* node = NodeOf(agent.Get())) {
        const Transform& world = node->GetWorldTransform();
        // The offset is in world axes, not turned with the agent.
        angles.SetFromVector(world.ToLocal(target - offset));
    }
    ScriptManager::PushNumber(L, angles.mTheta * kRadiansToDegrees);
    ScriptManager::PushNumber(L, angles.mPhi * kRadiansToDegrees);
}

AGENT_FUNCTION(LuaAgent, AgentIsOnScreen, 1, kUncheckedResults, "bool AgentIsOnScreen(agent)",
               "Is the agent on the screen at the moment?") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    bool result = false;
    Camera* camera = CameraOf(agent.Get());
    BoundingBox box;
    if (camera && SelectableBoxOf(agent->GetNode().Get(), box))
        result = camera->IsInView(box, agent->GetWorldTransform(), Vector3(1.0f, 1.0f, 1.0f));
    lua_pushboolean(L, result);
}
