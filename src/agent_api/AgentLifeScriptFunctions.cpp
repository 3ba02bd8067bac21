// The "LuaAgent" functions of an agent's life: made in a scene, found by name
// (without regard to letter case), renamed, and queued for removal at the next
// frame's scene step.
#include "agent_api/AgentFunctionRegObject.h"
#include "agent_api/AgentScriptValues.h"
#include "movement/WalkAnimator.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/SceneScriptConversions.h"
#include "script/ScriptConversions.h"

SCRIPT_FUNCTION_FILE(AgentLifeScriptFunctions)

namespace {

// Whether `agent` may take `name` (its scene says; an agent of no scene asks every
// agent). `aside` steps out of the way before the rename.
bool NameFreeFor(Agent* agent, const String& name, const Agent* aside) {
    if (Scene* scene = agent->GetScene().Get()) return !scene->NameHolder(name, agent, aside);
    Ptr<Agent> holder = FindAgent(name);
    return !holder || holder.Get() == agent || holder.Get() == aside;
}

}  // namespace

AGENT_FUNCTION(LuaAgent, AgentCreate, kOptionalArguments, 1, "agent AgentCreate(agent_name,prop_set)",
               "Create an agent with the given name and properties.\nOptional 3rd parameter: position.\n"
               "Optional 4th parameter: rotation.\nOptional 5th parameters: scene.\nOptional 6th parameter: hidden") {
    const int count = frame.Count();
    frame.SayUnread(6, "the name and the set");
    const String name = ScriptManager::ToText(L, 1);
    const Handle<PropertySet> props = ScriptManager::ToHandle<PropertySet>(L, 2);
    Vector3 position(0.0f, 0.0f, 0.0f);
    Quaternion rotation;
    Ptr<Scene> scene;
    bool hidden = false;
    // Optional arguments count only in calls of 3 to 6 arguments; position and
    // rotation only as tables; a scene left out or nil is the bottom one.
    if (count >= 3 && count <= 6) {
        if (count == 6) hidden = lua_toboolean(L, 6) != 0;
        if (!lua_isnoneornil(L, 5)) scene = ScriptManager::ToScene(L, 5);
        if (count >= 4 && lua_istable(L, 4)) {
            Vector3 degrees(0.0f, 0.0f, 0.0f);
            ScriptManager::ToVector3(L, 4, degrees);
            rotation = EulerDegreesToQuaternion(degrees);
        }
        if (lua_istable(L, 3)) ScriptManager::ToVector3(L, 3, position);
    }
    lua_settop(L, 0);

    Scene* target = scene ? scene.Get() : Scene::GetBottomScene();
    Ptr<Agent> agent;
    if (!AcceptAgentName(frame, name)) {
        // Reported; nothing is made.
    } else if (!target) {
        frame.Report("no scene to create the agent in (every scene is hidden)");
    } else if (!PropertySet::Resolve(props)) {
        frame.Report("the property set does not load");
    } else {
        // Asking again for an agent that exists is how a scene's script makes sure of it:
        // the agent is returned where it stands. One of another scene keeps its own.
        if (target->NameHolder(name))
            frame.Warn((ScriptFrame::Quoted(name) + " exists already; that agent is returned, not moved"));
        if (!(agent = target->CreateAgent(name, props, position, rotation, true))) frame.Report("the scene made no agent");
    }
    if (agent) agent->SetHidden(hidden);
    PushAgent(L, agent.Get());
}

AGENT_FUNCTION(LuaAgent, AgentDestroy, 1, 0, "nil AgentDestroy(agent)", "Destroy an agent.") {
    // An agent that is not there (a name no agent has, nil, the table of one gone) is
    // nothing to destroy: a game may make sure an agent is gone this way.
    const bool none = lua_isnoneornil(L, 1) || ScriptManager::IsTableOfEndedObject(L, 1);
    Ptr<Agent> agent = lua_isstring(L, 1) ? FindAgent(ScriptManager::ToText(L, 1))
                       : none             ? Ptr<Agent>()
                                          : ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    // The scene's queue takes each agent once, so a second call is harmless.
    if (agent && agent->GetScene()) agent->GetScene()->QueueAgentRemoval(agent.Get());
}

AGENT_FUNCTION(LuaAgent, AgentFind, 1, 1, "agent AgentFind(agent_name)", "Find the agent with the given name") {
    const bool named = lua_isstring(L, 1) != 0;
    // A probe: a value that is no name finds nothing, without a word.
    const String name = named ? ScriptManager::ToText(L, 1) : String();
    lua_settop(L, 0);
    Ptr<Agent> agent = FindAgent(name);
    // A probe: nil says the agent is not there.
    if (!agent && named) frame.Warn(("no agent is named " + ScriptFrame::Quoted(name) + "; nil is returned"));
    PushAgent(L, agent.Get());
}

AGENT_FUNCTION(LuaAgent, AgentExists, 1, 1, "bool AgentExists(agent_name)",
               "Does the agent with the given name exist") {
    const bool named = lua_isstring(L, 1) != 0;
    // Nil or a value that is no name is said by the reader.
    const String name = ScriptManager::ToName(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, named && FindAgent(name));
}

AGENT_FUNCTION(LuaAgent, AgentGetName, 1, 1, "string AgentGetName(agent)", "Get the name of the agent.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    ScriptManager::PushText(L, agent ? agent->GetName() : String());
}

AGENT_FUNCTION(LuaAgent, AgentSetName, 2, 0, "nil AgentSetName(agent,newName)", "Set the name of the agent.") {
    const bool named = lua_isstring(L, 1) != 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const String name = ScriptManager::ToText(L, 2);
    lua_settop(L, 0);
    if (!agent) {
        // A name of no agent has had its report from the conversion.
        if (!named) frame.Report("no agent to rename");
    } else if (!AcceptAgentName(frame, name)) {
        // Reported; the agent keeps its name.
    } else if (Agent* shadow = WalkAnimator::ShadowOf(agent.Get()); !NameFreeFor(agent.Get(), name, shadow)) {
        frame.Report("another agent has that name");
    } else if (shadow && !NameFreeFor(shadow, WalkAnimator::ShadowName(name), agent.Get())) {
        frame.Report("another agent has the name its shadow would take");
    } else if (Scene* scene = agent->GetScene().Get()) {
        scene->RenameAgent(agent.Get(), name);
    } else {
        agent->SetName(name);
    }
}
