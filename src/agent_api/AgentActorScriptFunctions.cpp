// The "LuaActing" functions: actor names of dialogs and subtitles translated to
// the agent names of scenes and back through the project's actor-to-agent
// mapper. Every miss gives the empty string, never nil.
#include "agent_api/AgentFunctionRegObject.h"
#include "scene/ActorAgentMapper.h"
#include "script/ScriptConversions.h"

SCRIPT_FUNCTION_FILE(AgentActorScriptFunctions)

AGENT_FUNCTION(LuaActing, ActorToAgent, 1, 1, "string ActorToAgent(actorName)",
               "Return the agent name corresponding to the given actor") {
    const String actor = ScriptManager::ToText(L, 1);
    lua_settop(L, 0);
    ScriptManager::PushText(L, ActorToAgent(actor));
}

AGENT_FUNCTION(LuaActing, AgentToActor, 1, 1, "string AgentToActor(agentName)",
               "Return the actor name corresponding to the given agent") {
    const String agent = ScriptManager::ToText(L, 1);
    lua_settop(L, 0);
    ScriptManager::PushText(L, AgentToActor(agent));
}
