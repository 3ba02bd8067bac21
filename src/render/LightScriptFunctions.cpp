// The "LuaShader" functions on light groups: a light agent's "Light Groups"
// changed in its scene properties (the light follows when the property changes
// are dispatched, through its key callback on the runtime set, which inherits
// the key unless it holds its own). An agent that does not resolve is left
// alone.
#include "render/LightInstance.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"

SCRIPT_FUNCTION_FILE(LightScriptFunctions)

namespace {

// Writes `set` as the local value of `key` in `props`, the key made when missing.
template <class T>
void WriteLocal(PropertySet& props, const char* key, const T& value) {
    if (PropertySet::KeyInfo* info = props.GetKeyInfo(String(key), true, false))
        info->SetValue(&value, GetMetaClassDescription<T>());
}

// LightAddGroup and LightRemoveGroup: agent, group name. The set is written
// back only when the name's presence changes, so an inherited set stays
// inherited otherwise.
int ChangeGroup(lua_State* L, ScriptFrame& frame, bool add) {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const String name = ScriptManager::ToText(L, 2);
    lua_settop(L, 0);
    PropertySet* sceneProps = agent ? PropertySet::Resolve(agent->GetSceneProperties()) : nullptr;
    if (!sceneProps) return frame.Results(0);
    Set<String> groups;
    sceneProps->GetKeyValue<Set<String>>(String(LightInstance::kGroupsKey), groups, true);
    const bool changed = add ? groups.insert(name).second : groups.erase(name) != 0;
    if (changed) WriteLocal(*sceneProps, LightInstance::kGroupsKey, groups);
    return frame.Results(0);
}

}  // namespace

SCRIPT_FUNCTION(LuaShader, 2, LightAddGroup, "nil LightAddGroup(agent,lightGroup)",
                "Add light agent to light group.") {
    return ChangeGroup(L, frame, true);
}

SCRIPT_FUNCTION(LuaShader, 3, LightRemoveGroup, "nil LightRemoveGroup(agent,lightGroup)",
                "Revmove light agent from light group.") {
    return ChangeGroup(L, frame, false);
}
