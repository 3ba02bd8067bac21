// The "LuaAgent" functions of an agent's placement: its position and rotation
// relative to its parent or in the world, its forward and right directions,
// and the rotation or world position of one joint of its skeleton by name.
// Setters change the node's local transform and leave the world transform to
// be recomputed by its next reader.
#include <cmath>

#include "agent_api/AgentFunctionRegObject.h"
#include "agent_api/AgentScriptValues.h"
#include "core/Seams.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "script/ScriptConversions.h"
#include "script/ScriptNumber.h"

SCRIPT_FUNCTION_FILE(AgentTransformScriptFunctions)

namespace {

// Gives null both for a missing agent and for an agent without a node, so callers test one pointer
// to cover both cases.
Node* NodeOf(Agent* agent) {
    return agent ? agent->GetNode().Get() : nullptr;
}

// The joint of that name of the agent's skeleton, null when either the
// skeleton or its instance lacks it: a misspelt name, reported at the call, with
// what the function does then (`outcome`).
Node* JointOf(ScriptFrame& frame, Agent& agent, const String& name, const char* outcome) {
    // The agent's node is where the search starts, so both the agent and its node must be known to
    // exist. Callers test NodeOf before they come here.
    Node* joint = Seams::SkeletonJointNode(agent.GetNode().Get(), name);
    if (!joint)
        frame.Report("the agent " + ScriptFrame::Quoted(agent.GetName()) + " has no joint named " +
                     ScriptFrame::Quoted(name) + "; " + outcome);
    return joint;
}

// Pushes exactly one value whatever happens, which matches the single result the getters declare.
// `read` is a plain function pointer, so the lambdas passed to it cannot capture anything, and it
// runs only on a node that exists.
void PushVectorOrNil(lua_State* L, Node* node, Vector3 (*read)(Node&)) {
    if (node)
        ScriptManager::PushVector3(L, read(*node));
    else
        lua_pushnil(L);
}

} // namespace

AGENT_FUNCTION(LuaAgent, AgentGetPos, 1, 1, "Vector3 AgentGetPos(agent)",
               "Get the position of the agent.") {
    // Arguments have to be read before lua_settop empties the stack, because afterwards index 1 no
    // longer refers to the agent.
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    PushVectorOrNil(L, NodeOf(agent.Get()), [](Node& node) { return node.mLocal.mTrans; });
}

AGENT_FUNCTION(LuaAgent, AgentSetPos, 2, 0, "nil AgentSetPos(agent,pos)",
               "Set the position of the agent.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    if (Node* node = NodeOf(agent.Get())) {
        Vector3 position;
        // The node moves only when the second argument converts to a vector. Otherwise the agent
        // stays where it is.
        if (ScriptManager::ToVector3(L, 2, position)) node->SetLocalPosition(position);
    }
    lua_settop(L, 0);
}

AGENT_FUNCTION(
    LuaAgent, AgentGetRot, kOptionalArguments, 1, "Vector3 AgentGetRot(agent)",
    "Get the rotation of the agent.Optional 2nd parameter is the name of a skeleton node") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    // The joint name is optional. An absent argument and an empty string both give an empty name,
    // which selects the agent's own node.
    const String joint = frame.Count() > 1 ? ScriptManager::ToText(L, 2) : String();
    lua_settop(L, 0);
    // This test comes before the joint lookup, since JointOf takes the agent by reference. A
    // missing agent gives nil, whereas a missing joint gives a zero vector.
    if (!NodeOf(agent.Get())) {
        lua_pushnil(L);
        return;
    }
    // Stays at its initial value when the joint is not found, and that is the {0, 0, 0} the report
    // announces.
    Vector3 degrees;
    if (joint.empty())
        degrees = QuaternionToEulerDegrees(agent->GetNode()->mLocal.mRot);
    else if (Node* node = JointOf(frame, *agent, joint, "{0, 0, 0} is returned"))
        degrees = QuaternionToEulerDegrees(node->mLocal.mRot);
    ScriptManager::PushVector3(L, degrees);
}

AGENT_FUNCTION(
    LuaAgent, AgentSetRot, kOptionalArguments, 0, "nil AgentSetRot(agent,rot)",
    "Set the rotation of the agent.\nOptional 3rd parameter is the name of a skeleton node") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Vector3 degrees;
    ScriptManager::ToVector3(L, 2, degrees);
    const String joint = frame.Count() > 2 ? ScriptManager::ToText(L, 3) : String();
    lua_settop(L, 0);
    if (!NodeOf(agent.Get())) return;
    // JointOf has already reported a misspelt name when it returns null, so the test below only
    // has to skip the turn.
    Node* node = joint.empty() ? agent->GetNode().Get() : JointOf(frame, *agent, joint, "nothing is turned");
    if (node) node->SetLocalRotation(EulerDegreesToQuaternion(degrees));
}

AGENT_FUNCTION(LuaAgent, AgentIncYRot, 2, 0, "nil AgentIncYRot(agent,degrees)",
               "Increment the Y axis rotation of the agent") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    // Scripts pass degrees, while the sine and cosine below need radians.
    const float angle = ScriptManager::ToNumber(L, 2) * kDegreesToRadians;
    lua_settop(L, 0);
    Node* node = NodeOf(agent.Get());
    if (!node) return;
    const float s = std::sin(angle / 2.0f);
    // A rotation about the axis (0, 1, 0): the axis is scaled by the sine of half the angle and w
    // is the cosine of that half. For 90 degrees the half angle is 45 degrees, which gives about
    // (0, 0.7071, 0, 0.7071).
    Quaternion turn(0.0f * s, 1.0f * s, 0.0f * s, std::cos(angle / 2.0f));
    turn.Normalize();
    // On the right: the agent turns about its own Y axis. Not renormalised.
    node->SetLocalRotation(node->mLocal.mRot * turn);
}

AGENT_FUNCTION(LuaAgent, AgentGetForwardVec, 1, 1, "Vector3 AgentGetForwardVec(agent)",
               "Get the agent's forward vector.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    // Forward is +Z turned by the local rotation, so for an agent with a parent the result is
    // relative to that parent and not a world direction.
    PushVectorOrNil(L, NodeOf(agent.Get()),
                    [](Node& node) { return node.mLocal.mRot * Vector3(0.0f, 0.0f, 1.0f); });
}

AGENT_FUNCTION(LuaAgent, AgentGetRightVec, 1, 1, "Vector3 AgentGetRightVec(agent)",
               "Get the agent's right vector.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    // Right is minus X: the agent's left is +X.
    PushVectorOrNil(L, NodeOf(agent.Get()),
                    [](Node& node) { return node.mLocal.mRot * Vector3(-1.0f, 0.0f, 0.0f); });
}

AGENT_FUNCTION(LuaAgent, AgentGetWorldRot, 1, 1, "Vector3 AgentGetWorldRot(agent)",
               "Get the world rotation of the agent.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    // Reads the world transform, where AgentGetRot reads the local one. The two agree for a node
    // without a parent.
    PushVectorOrNil(L, NodeOf(agent.Get()), [](Node& node) {
        return QuaternionToEulerDegrees(node.GetWorldTransform().mRot);
    });
}

AGENT_FUNCTION(LuaAgent, AgentSetWorldRot, 2, 0, "nil AgentSetWorldRot(agent,rot)",
               "Set the world rotation of the agent.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    Vector3 degrees;
    ScriptManager::ToVector3(L, 2, degrees);
    lua_settop(L, 0);
    Node* node = NodeOf(agent.Get());
    if (!node) return;
    const Quaternion world = EulerDegreesToQuaternion(degrees);
    Node* parent = node->GetParent();
    // A world rotation is the parent's world rotation times the local one, so the local one is the
    // parent's inverse times the world. The conjugate equals the inverse only for a unit
    // quaternion. With the parent turned 90 degrees about Y and 90 degrees about Y wanted, the
    // local rotation comes out as the identity.
    node->SetLocalRotation(parent ? parent->GetWorldTransform().mRot.Conjugate() * world : world);
}

AGENT_FUNCTION(LuaAgent, AgentGetWorldPos, kOptionalArguments, 1, "Vector3 AgentGetWorldPos(agent)",
               "Get the world position of the agent.Optional second parameter is the name of the "
               "skeleton node to "
               "get the world position of") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const String joint = frame.Count() > 1 ? ScriptManager::ToText(L, 2) : String();
    lua_settop(L, 0);
    Node* node = NodeOf(agent.Get());
    // A missing joint replaces the node with null, so nil is pushed below. The agent's own
    // position is not used as a fallback.
    if (node && !joint.empty()) node = JointOf(frame, *agent, joint, "nil is returned");
    PushVectorOrNil(L, node, [](Node& n) { return n.GetWorldTransform().mTrans; });
}

AGENT_FUNCTION(LuaAgent, AgentSetWorldPos, 2, 0, "nil AgentSetWorldPos(agent,pos)",
               "Set the world position of the agent.") {
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    if (Node* node = NodeOf(agent.Get())) {
        Vector3 position;
        ScriptManager::ToVector3(L, 2, position);
        SetNodeWorldPosition(*node, position);
    }
    lua_settop(L, 0);
}
