// The "LuaAgent" tests of two agents' selection boxes placed in the world by
// their world transforms (oriented boxes): overlap, and one holding the other.
#include "agent_api/AgentFunctionRegObject.h"
#include "core/Geometry.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Selectable.h"
#include "script/ScriptConversions.h"

SCRIPT_FUNCTION_FILE(AgentCollisionScriptFunctions)

namespace {

using BoxTest = bool (*)(const BoundingBox&, const Transform&, const BoundingBox&,
                         const Transform&);

// False unless both agents resolve and both have a selection box.
void PushBoxTest(lua_State* L, BoxTest test) {
    Ptr<Agent> first = ScriptManager::ToAgent(L, 1);
    Ptr<Agent> second = ScriptManager::ToAgent(L, 2);
    lua_settop(L, 0);
    BoundingBox firstBox, secondBox;
    const bool result =
        first && second && SelectableBoxOf(first->GetNode().Get(), firstBox) &&
        SelectableBoxOf(second->GetNode().Get(), secondBox) &&
        test(firstBox, first->GetWorldTransform(), secondBox, second->GetWorldTransform());
    lua_pushboolean(L, result);
}

} // namespace

AGENT_FUNCTION(LuaAgent, AgentCollide, 2, 1, "bool AgentCollide(agent1,agent2)",
               "See if one agent is colliding with another.") {
    PushBoxTest(L, &OrientedBoxesIntersect);
}

AGENT_FUNCTION(LuaAgent, AgentContaining, 2, 1, "bool AgentContaining(agent1,agent2)",
               "See if one agent1 contains agent2.") {
    PushBoxTest(L, &OrientedBoxContains);
}
