// The "LuaShader" functions on light groups: a light agent's "Light Groups"
// changed in its scene properties (the light follows when the property changes
// are dispatched, through its key callback on the runtime set, which inherits
// the key unless it holds its own), and a mesh agent's textures all given one
// lighting group. An agent that does not resolve is left alone.
#include "core/Map.h"
#include "render/mesh/D3DMesh.h"
#include "render/objects/RenderObject_Mesh.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/LightInstance.h"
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

// Every diffuse texture of the agent's mesh drawn with the lights of one group,
// through "Render Lighting Groups" of the scene properties (or, with a third
// argument false, of the runtime properties).
SCRIPT_FUNCTION(LuaShader, 4, ShaderSetLightGroup, "nil ShaderSetLightGroup(agent,lightGroup,_bSetInSceneProps)",
                "Add light group to agent") {
    frame.AcceptAny(3, "the agent and the light group");
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const String group = ScriptManager::ToText(L, 2);
    // The flag is read only as the third of three: nil and false there are the runtime
    // properties.
    const bool inSceneProps = frame.Count() != 3 || lua_toboolean(L, 3);
    lua_settop(L, 0);
    RenderObject_Mesh* object = RenderObject_Mesh::Of(agent.Get());
    D3DMesh* mesh = object ? object->GetMeshHandle().GetObject().Get() : nullptr;
    if (!mesh) return frame.Results(0);
    PropertySet* target = inSceneProps ? PropertySet::Resolve(agent->GetSceneProperties())
                                       : PropertySet::Resolve(agent->GetProperties());
    if (!target) return frame.Results(0);
    constexpr const char* kLightingGroups = "Render Lighting Groups";
    Map<String, String> groups;
    target->GetKeyValue<Map<String, String>>(String(kLightingGroups), groups, true);
    for (const String& texture : mesh->mDiffuseTextureNames) groups[texture] = group;
    WriteLocal(*target, kLightingGroups, groups);
    return frame.Results(0);
}
