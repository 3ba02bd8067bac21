// The "LuaAgent" functions of the node hierarchy: agents hung on agents or on
// named nodes below them (skeleton joints, found first), taken off again, and their parents
// and children. Nodes of an agent's skeleton carry the agent as owner and so
// count as the agent. An attachment that would make a cycle is refused.
#include "agent_api/AgentFunctionRegObject.h"
#include "movement/WalkAnimator.h"
#include "scene/Agent.h"
#include "script/ScriptConversions.h"

SCRIPT_FUNCTION_FILE(AgentAttachmentScriptFunctions)

namespace {

// Attaches `agent`'s node to `parent` unless `parent` lies at or below it.
void AttachRefusingCycles(ScriptFrame& frame, Agent& agent, Node* parent, bool keepWorld) {
    Node* node = agent.GetNode().Get();
    if (!node || !parent) return;
    if (!parent->IsNotAncestorOrSelf(node)) {
        frame.Report("an agent cannot hang from itself or from what hangs below it");
        return;
    }
    node->AttachTo(parent, keepWorld);
    WalkAnimator::ScriptPlaced(&agent);
}

// The agent's node's first child, or null.
Node* FirstChild(Agent* agent) {
    Node* node = agent ? agent->GetNode().Get() : nullptr;
    return node ? node->GetFirstChild() : nullptr;
}

}  // namespace

AGENT_FUNCTION(LuaAgent, AgentAttach, kOptionalArguments, 0, "nil AgentAttach(agent,agent_to_attach_to)",
               "Attach one agent to another.\nOptional 3rd parameter is a boolean: true (default) preserves world "
               "position.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Ptr<Agent> target = ScriptManager::ToAgent(L, 2);
    // Left out, the world position is kept; given, its truth value: nil and false keep the
    // local one.
    const bool keepWorld = frame.Count() <= 2 || lua_toboolean(L, 3);
    lua_settop(L, 0);
    if (agent && target) AttachRefusingCycles(frame, *agent, target->GetNode().Get(), keepWorld);
}

AGENT_FUNCTION(LuaAgent, AgentAttachToNode, 3, 0,
               "nil AgentAttachToNode(agent,agent_to_attach_to,node_to_attach_to)",
               "Attach one agent to another agent's node.\n") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Ptr<Agent> target = ScriptManager::ToAgent(L, 2);
    const String name = ScriptManager::ToName(L, 3);
    lua_settop(L, 0);
    if (!agent || !target || !target->GetNode()) return;
    // The target's joints first, as a save's load finds them again: an agent
    // hung on the target may carry a joint's name. The search of the nodes
    // after them also walks the nodes after the target's own among its
    // siblings, so it can come upon the agent itself or a node below it.
    if (Node* node = target->FindNode(name).Get())
        AttachRefusingCycles(frame, *agent, node, false);
    else if (!(name.empty() && frame.HasReported()))
        // A misspelt joint ("hnad") would leave the agent where it was, unsaid.
        frame.Report("the agent " + ScriptFrame::Quoted(target->GetName()) + " has no joint or node named " +
                     ScriptFrame::Quoted(name) + "; nothing is attached");
}

AGENT_FUNCTION(LuaAgent, AgentDetach, kOptionalArguments, 0, "nil AgentDetach(agent)",
               "Detach an agent.\nOptional 2nd parameter is a boolean: true (default) preserves world position.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    // As AgentAttach's: nil and false keep the local transform.
    const bool keepWorld = frame.Count() <= 1 || lua_toboolean(L, 2);
    lua_settop(L, 0);
    if (!agent || !agent->GetNode()) return;
    agent->GetNode()->Detach(keepWorld);
    WalkAnimator::ScriptPlaced(agent.Get());
}

AGENT_FUNCTION(LuaAgent, AgentIsAncestor, 2, 1, "bool AgentIsAncestor(agent,ancestorAgent)",
               "Returns true if ancestorAgent is found to be an ancestor of agent.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Ptr<Agent> ancestor = ScriptManager::ToAgent(L, 2);
    lua_settop(L, 0);
    if (!agent || !ancestor) {
        lua_pushnil(L);
        return;
    }
    // Climbs from owner to owner; a node without one ends the climb.
    bool found = false;
    Node* node = agent->GetNode() ? agent->GetNode()->GetParent() : nullptr;
    while (node) {
        Agent* owner = node->GetAgent().Get();
        if (!owner) break;
        if (owner == ancestor.Get()) {
            found = true;
            break;
        }
        node = owner->GetNode() ? owner->GetNode()->GetParent() : nullptr;
    }
    lua_pushboolean(L, found);
}

AGENT_FUNCTION(LuaAgent, AgentGetParent, 1, 1, "agent AgentGetParent(agent)", "Get the agent's parent.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    Node* parent = agent && agent->GetNode() ? agent->GetNode()->GetParent() : nullptr;
    PushAgent(L, parent ? parent->GetAgent().Get() : nullptr);
}

AGENT_FUNCTION(LuaAgent, AgentHasChild, 1, 1, "bool AgentHasChild(agent)",
               "Returns true if the agent has at least one child attached.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    if (agent)
        lua_pushboolean(L, FirstChild(agent.Get()) != nullptr);
    else
        lua_pushnil(L);
}

AGENT_FUNCTION(LuaAgent, AgentGetChild, 1, 1, "agent AgentGetChild(agent)",
               "Returns the immediate child attached to the agent.  Note that if this agent has multiple children, "
               "it does not return them all.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    Node* child = FirstChild(agent.Get());
    PushAgent(L, child ? child->GetAgent().Get() : nullptr);
}

AGENT_FUNCTION(LuaAgent, AgentGetChildren, 1, 1, "table AgentGetChildren(agent)",
               "Returns all immediate children attached to the agent, which is not necessarily all descendents.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    Node* child = FirstChild(agent.Get());
    if (!child || !child->GetAgent()) {
        lua_pushnil(L);
        return;
    }
    // Newest attachment first; a child node without an agent leaves its key empty.
    lua_newtable(L);
    int key = 1;
    for (; child; child = child->GetNextSibling(), ++key) {
        if (!child->GetAgent()) continue;
        PushAgent(L, child->GetAgent().Get());
        lua_rawseti(L, -2, key);
    }
}
