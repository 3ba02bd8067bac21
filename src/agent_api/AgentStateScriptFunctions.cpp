// The "LuaAgent" functions that change how an agent takes part in its scene
// without moving it by an amount: hidden or shown (alone or with everything
// hanging below it), its place in the scene's entry list, turned toward a
// point, put back to its entry's start values, selectable or not, and whether
// its mover applies root motion.
#include "agent_api/AgentFunctionRegObject.h"
#include "movement/Mover.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "script/ScriptConversions.h"
#include "script/ScriptNumber.h"

SCRIPT_FUNCTION_FILE(AgentStateScriptFunctions)

AGENT_FUNCTION(LuaAgent, AgentHide, kOptionalArguments, 0, "nil AgentHide(agent,bHide)",
               "Hide or show the given agent.  Optional third parameter for hiding the agent's children (and "
               "grandchildren, and...) defaults to false") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    // A missing flag is false: one argument shows the agent.
    const bool hide = lua_toboolean(L, 2) != 0;
    const bool withChildren = frame.Count() > 2 && lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    if (!agent) return;
    agent->SetHidden(hide);
    if (withChildren) agent->SetHiddenWithChildren(hide, nullptr);
}

AGENT_FUNCTION(LuaAgent, AgentIsHidden, 1, 1, "bool AgentIsHidden(agent)", "Is the given agent hidden?") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    if (agent)
        lua_pushboolean(L, agent->IsHidden());
    else
        lua_pushnil(L);
}

AGENT_FUNCTION(LuaAgent, AgentInsert, 2, 0, "nil AgentInsert(agent,agentInsertBefore)",
               "Insert an agent before another agent in the scene list.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Ptr<Agent> before = ScriptManager::ToAgent(L, 2);
    lua_settop(L, 0);
    // An agent of another scene has no entry in `before`'s scene: nothing moves.
    if (agent && before && before->GetScene())
        before->GetScene()->MoveAgentInfoBefore(agent->GetName(), before->GetName());
}

AGENT_FUNCTION(LuaAgent, AgentFacePos, 2, 0, "nil AgentFacePos(agent,position)", "Face toward a position.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Vector3 target(0.0f, 0.0f, 0.0f);
    ScriptManager::ToVector3(L, 2, target);
    lua_settop(L, 0);
    if (agent && agent->GetNode()) agent->GetNode()->LookAt(target);
}

AGENT_FUNCTION(LuaAgent, AgentRestore, kOptionalArguments, 0, "nil AgentRestore(agent)",
               "Restore agent's position, orientation and visibility.Optional 2nd parameter is the capture type "
               "(1 = position, 2 = visibility).") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    uint32_t type = Scene::eAll;
    // A type given is read, nil included (said by the number reader, and read as 1).
    if (frame.Count() >= 2) {
        // Compared as a number: huge values and NaN never go through an int.
        type = ScriptManager::ToNumber(L, 2) >= 2.0f ? Scene::eVisibility : Scene::eTransform;
    }
    lua_settop(L, 0);
    if (agent && agent->GetScene()) agent->GetScene()->RestoreAgent(agent.Get(), type);
}

AGENT_FUNCTION(LuaAgent, AgentSetSelectable, 2, 0, "nil AgentSetSelectable(agent,bSelectable)",
               "Set this agent as game selectable or not.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    // The selectable module takes the key's change at the next dispatch; an
    // agent without the key is reported by the converter.
    if (agent) ScriptManager::SetPropertyFromArg(L, agent->GetProperties(), String("Game Selectable"), 2);
    lua_settop(L, 0);
}

AGENT_FUNCTION(LuaAgent, AgentEnableMover, 2, 0, "nil AgentEnableMover(agent,onOff)",
               "Enable the absolute and relative animation movement") {
    const bool on = lua_toboolean(L, 2) != 0;
    const bool named = lua_isstring(L, 1) != 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) {
        // A name of no agent has had its report from the conversion.
        if (!named) frame.Report("no such agent");
        return;
    }
    if (Mover* mover = Mover::Of(agent.Get(), true)) {
        mover->SetAgent(agent);
        mover->mbEnabled = on;
    }
}
