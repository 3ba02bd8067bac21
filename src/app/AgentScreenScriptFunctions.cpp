// The "LuaAgent" functions between agents and the game window's screen: the
// agent under the cursor or a screen point, where an agent shows on the screen,
// and the world point under a screen point or the cursor at a depth. Scripts
// give screen positions in 0..1 of the client area, top-left origin. A scene
// without a view camera projects nothing: getters give nil, setters do nothing.
#include "agent_api/AgentFunctionRegObject.h"
#include "agent_api/AgentScriptValues.h"
#include "app/GameWindow.h"
#include "core/Vector2.h"
#include "platform/WindowSystem.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Selectable.h"
#include "script/ScriptConversions.h"
#include "script/ScriptNumber.h"

SCRIPT_FUNCTION_FILE(AgentScreenScriptFunctions)

namespace {

Camera* CameraOf(Agent* agent) {
    return agent && agent->GetNode() ? agent->GetCamera() : nullptr;
}

// The world point under client pixel (x, y) at the view depth of world point
// (0, 0, depth), the pixel first clamped to the client area (its right and
// bottom edges included). False without a game window or a view camera.
bool ScreenToWorldForAgent(Agent* agent, int x, int y, float depth, Vector3& world) {
    Camera* camera = CameraOf(agent);
    GameWindow* window = GameWindow::Get();
    PlatformRect area;
    if (!camera || !window || !WindowSystem::Get().GetClientRect(window->GetHandle(), area))
        return false;
    x = x < 0 ? 0 : x >= area.Width() ? area.Width() : x;
    y = y < 0 ? 0 : y >= area.Height() ? area.Height() : y;
    world = camera->ScreenToWorldAtDepth(x, y, depth);
    return true;
}

void PushScreenPosition(lua_State* L, Camera* camera, const Vector3& world) {
    if (camera)
        ScriptManager::PushVector3(L, camera->WorldToScreen(world));
    else
        lua_pushnil(L);
}

// The screen-position pair: reads agent, {x, y} and the optional depth (the view camera's
// near clip when left out; given, a number, nil said by the reader) and gives the world
// point there.
bool WorldFromScreenArguments(lua_State* L, ScriptFrame& frame, Ptr<Agent>& agent, Vector3& world) {
    agent = ScriptManager::ToAgent(L, 1);
    Vector2 position(0.0f, 0.0f);
    ScriptManager::ToVector2(L, 2, position);
    float depth = 0.0f;
    if (frame.Count() >= 3)
        depth = ScriptManager::ToNumber(L, 3);
    else if (Camera* camera = CameraOf(agent.Get()))
        depth = camera->mNearClip;
    lua_settop(L, 0);
    if (!agent || !agent->GetNode()) return false;
    const PlatformPoint client = GameWindow::NormalizedToClient(position);
    return ScreenToWorldForAgent(agent.Get(), client.x, client.y, depth, world);
}

// The world point under the cursor at the agent's own world z.
bool WorldFromCursor(Agent* agent, Vector3& world) {
    if (!agent || !agent->GetNode()) return false;
    const float depth = agent->GetWorldPosition().z;
    const PlatformPoint cursor = GameWindow::GetCursorPosition();
    return ScreenToWorldForAgent(agent, cursor.x, cursor.y, depth, world);
}

void PushVectorIf(lua_State* L, bool ok, const Vector3& value) {
    if (ok)
        ScriptManager::PushVector3(L, value);
    else
        lua_pushnil(L);
}

} // namespace

AGENT_FUNCTION(
    LuaAgent, AgentAtCursorPos, 0, 1, "agent AgentAtCursorPos()",
    "Find the agent, if any, at the cursor's position.\nDEPRICIATED: Use CursorGetAgent instead") {
    PushAgent(L, GameWindow::AgentUnderCursor(true).Get());
}

AGENT_FUNCTION(LuaAgent, AgentIsUnderCursor, 1, 1, "bool AgentIsUnderCursor(agent)",
               "Returns whether the given agent is underneath the cursor, regardless              "
               "of whether it is "
               "obscured by another agent") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, agent && GameWindow::IsAgentUnderCursor(agent));
}

AGENT_FUNCTION(LuaAgent, AgentAtScreenPos, 1, 1, "agent AgentAtScreenPos(pos)",
               "Find the agent, if any, at the given screen position.") {
    Vector2 position(0.0f, 0.0f);
    ScriptManager::ToVector2(L, 1, position);
    lua_settop(L, 0);
    // The pick takes the point as it is, unclamped.
    const PlatformPoint client = GameWindow::NormalizedToClient(position);
    PushAgent(L, GameWindow::AgentAtPosition(client.x, client.y, true).Get());
}

AGENT_FUNCTION(LuaAgent, AgentGetScreenPos, 1, 1, "Vector3 AgentGetScreenPos(agent)",
               "Get the screen position of the agent.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    Camera* camera = CameraOf(agent.Get());
    PushScreenPosition(L, camera, camera ? agent->GetWorldPosition() : Vector3());
}

AGENT_FUNCTION(LuaAgent, AgentGetSelectionScreenPos, 1, 1,
               "Vector3 AgentGetSelectionScreenPos(agent)",
               "Get the screen position of the agent.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    Camera* camera = CameraOf(agent.Get());
    Vector3 point;
    if (camera) {
        BoundingBox box;
        const bool selectable = SelectableBoxOf(agent->GetNode().Get(), box);
        point = agent->GetWorldTransform().ToWorld(selectable ? box.GetCenter() : Vector3());
    }
    PushScreenPosition(L, camera, point);
}

AGENT_FUNCTION(
    LuaAgent, AgentSetWorldPosFromScreenPos, kOptionalArguments, 0,
    "nil AgentSetWorldPosFromScreenPos(agent,pos,z_depth)",
    "Get a world position using the agent's view camera and the indicated screen position.") {
    Ptr<Agent> agent;
    Vector3 world;
    if (WorldFromScreenArguments(L, frame, agent, world))
        SetNodeWorldPosition(*agent->GetNode(), world);
}

AGENT_FUNCTION(
    LuaAgent, AgentGetWorldPosFromScreenPos, kOptionalArguments, 1,
    "Vector3 AgentGetWorldPosFromScreenPos(agent,pos,z_depth)",
    "Get a world position using the agent's view camera and the indicated screen position.") {
    Ptr<Agent> agent;
    Vector3 world;
    const bool ok = WorldFromScreenArguments(L, frame, agent, world);
    PushVectorIf(L, ok, world);
}

AGENT_FUNCTION(LuaAgent, AgentSetWorldPosFromCursorPos, 1, 0,
               "nil AgentSetWorldPosFromCursorPos(agent)",
               "Set the world position of the agent based on the cursor's screen pos.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    Vector3 world;
    if (WorldFromCursor(agent.Get(), world)) SetNodeWorldPosition(*agent->GetNode(), world);
}

AGENT_FUNCTION(LuaAgent, AgentGetWorldPosFromCursorPos, 1, 1,
               "pos AgentGetWorldPosFromCursorPos(agent)",
               "Get the world position of the agent based on the cursor's screen pos.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    Vector3 world;
    const bool ok = WorldFromCursor(agent.Get(), world);
    PushVectorIf(L, ok, world);
}
