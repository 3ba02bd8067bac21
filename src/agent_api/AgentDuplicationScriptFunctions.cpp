// AgentDuplicate: a new transient agent of the source's scene, made from the
// source's first class set (by name) and standing where the source stands in
// the world. It shares nothing with the source afterwards.
#include "agent_api/AgentFunctionRegObject.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "script/ScriptConversions.h"

SCRIPT_FUNCTION_FILE(AgentDuplicationScriptFunctions)

AGENT_FUNCTION(LuaAgent, AgentDuplicate, 2, 1, "dupAgent AgentDuplicate(agent_name,copy_from_agent)",
               "Create an agent with name agent_name based on copy_from_agent.") {
    const String name = ScriptManager::ToText(L, 1);
    const bool sourceNamed = lua_isstring(L, 2) != 0;
    Ptr<Agent> source = ScriptManager::ToAgent(L, 2);
    lua_settop(L, 0);
    Ptr<Agent> copy;
    if (!AcceptAgentName(frame, name)) {
        PushAgent(L, nullptr);
        return;
    }
    if (source && source->GetScene() && source->GetNode()) {
        const Set<Handle<PropertySet>> sets = source->GetClassProperties();
        if (Agent* holder = source->GetScene()->NameHolder(name)) {
            // No copy is made: the agent of that name in the source's scene is
            // returned as it is. One of another scene keeps its own.
            frame.Report((ScriptFrame::Quoted(name) + " exists already; no copy is made"));
            PushAgent(L, holder);
            return;
        }
        if (!sets.empty() && PropertySet::Resolve(*sets.begin())) {
            const Transform world = source->GetWorldTransform();
            copy = source->GetScene()->CreateAgent(name, *sets.begin(), world.mTrans, world.mRot, true);
        }
    }
    // A name of no agent has had its report from the conversion.
    if (!copy && (source || !sourceNamed)) frame.Report("no agent to copy from, or nothing to make the copy of");
    PushAgent(L, copy.Get());
}
