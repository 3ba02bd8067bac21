// The "LuaAgent" functions on an agent's properties: its runtime set (whose
// parent is its scene entry's set, whose parents are its class sets) handed
// out, keys read through every layer, keys written as local keys of the
// runtime set, and groups of keys imported into it or removed from it again.
// An agent without a runtime set counts as an agent that did not resolve.
#include "agent_api/AgentFunctionRegObject.h"
#include "scene/Agent.h"
#include "script/ScriptConversions.h"
#include "script/ScriptObject.h"

SCRIPT_FUNCTION_FILE(AgentPropertyScriptFunctions)

namespace {

// The agent at `index` and its runtime set; both null unless both exist.
struct AgentProps {
    Ptr<Agent> agent;
    PropertySet* props = nullptr;
    explicit operator bool() const { return props != nullptr; }
};

AgentProps ToAgentProps(lua_State* L, int index) {
    AgentProps result;
    result.agent = ScriptManager::ToAgent(L, index);
    if (result.agent) result.props = PropertySet::Resolve(result.agent->GetProperties());
    if (!result.props) result.agent = Ptr<Agent>();
    return result;
}

// Copies (`remove` false) into `dest` every key of `names` that `source` has a
// value for, as local keys, or removes (`remove` true) those local keys again.
void ImportOrRemove(PropertySet& dest, PropertySet& source, const Set<String>& names, bool remove) {
    for (const String& name : names) {
        void* value = source.GetKeyValue(name, true);
        if (!value) continue;
        // A set imported into itself: a local key is already what it would get.
        if (&dest == &source && !remove && dest.GetKeyInfo(name, false, false)) continue;
        if (remove) {
            dest.RemoveKey(name);
        } else if (PropertySet::KeyInfo* key = dest.GetKeyInfo(name, true, false)) {
            key->SetValue(value, source.GetKeyType(name));
        }
    }
}

// AgentImportPropertyKeyValues and AgentRemovePropertyKeyValues: agent, source
// set, and the set whose keys (its parents' included) say which keys count.
void ImportOrRemoveSetKeys(lua_State* L, ScriptFrame& frame, bool remove) {
    frame.SayUnread(3, "the agent and the source set");
    AgentProps agent = ToAgentProps(L, 1);
    Handle<PropertySet> source = ScriptManager::ToHandle<PropertySet>(L, 2);
    Handle<PropertySet> keys = source;
    // The key set is read only as the third of three: nil there names no set (said).
    if (frame.Count() == 3) keys = ScriptManager::ToHandle<PropertySet>(L, 3);
    lua_settop(L, 0);
    PropertySet* sourceSet = PropertySet::Resolve(source);
    PropertySet* keysSet = PropertySet::Resolve(keys);
    if (!agent || !sourceSet || !keysSet) return;
    if (!sourceSet->HasParent(keys, true)) frame.Report("the source set does not derive from the key set");
    Set<String> names;
    keysSet->GetKeyNames(names, true);
    if (sourceSet == agent.props) {
        frame.Report("the source set is the agent's own runtime set");
        return;
    }
    ImportOrRemove(*agent.props, *sourceSet, names, remove);
}

}  // namespace

AGENT_FUNCTION(LuaAgent, AgentGetProperties, 1, 1, "resource AgentGetProperties(agent)",
               "Get the properties object for this agent") {
    AgentProps agent = ToAgentProps(L, 1);
    lua_settop(L, 0);
    if (agent)
        ScriptManager::PushHandle(L, agent.agent->GetProperties());
    else
        lua_pushnil(L);
}

AGENT_FUNCTION(LuaAgent, AgentGetSceneProperties, 1, 1, "resource AgentGetSceneProperties(agent)",
               "Get the properties object for this agent") {
    AgentProps agent = ToAgentProps(L, 1);
    lua_settop(L, 0);
    if (agent)
        ScriptManager::PushHandle(L, agent.agent->GetSceneProperties());
    else
        lua_pushnil(L);
}

AGENT_FUNCTION(LuaAgent, AgentGetClassProperties, 1, kUncheckedResults, "resource AgentGetClassProperties(agent)",
               "Get the class properties object for this agent") {
    AgentProps agent = ToAgentProps(L, 1);
    lua_settop(L, 0);
    if (!agent) {
        lua_pushnil(L);
        return;
    }
    // One result per class set, the greatest name first; none without any.
    const Set<Handle<PropertySet>> sets = agent.agent->GetClassProperties();
    // A slot for each: Lua grants a function only 20 as it is called.
    if (!lua_checkstack(L, sets.GetSize())) {
        frame.Report("the agent has more class property sets than a function can give");
        return;
    }
    for (auto it = sets.rbegin(); it != sets.rend(); ++it) ScriptManager::PushHandle(L, *it);
}

AGENT_FUNCTION(LuaAgent, AgentGetProperty, 2, 1, "value AgentGetProperty(agent,property_key)",
               "Get a key value of an agent property.") {
    AgentProps agent = ToAgentProps(L, 1);
    const String key = ScriptManager::ToName(L, 2);
    lua_settop(L, 0);
    if (agent)
        ScriptManager::PushPropertyKeyValue(L, agent.props, key);
    else
        lua_pushnil(L);
}

AGENT_FUNCTION(LuaAgent, AgentHasProperty, 2, 1, "bool AgentHasProperty(agent,property_key)",
               "Does the agent have the given property.") {
    AgentProps agent = ToAgentProps(L, 1);
    const String key = ScriptManager::ToName(L, 2);
    lua_settop(L, 0);
    lua_pushboolean(L, agent && agent.props->ExistKey(key, true));
}

AGENT_FUNCTION(LuaAgent, AgentSetProperty, 3, 0, "nil AgentSetProperty(agent,property_key,property_value)",
               "Set a key value of an agent property.") {
    AgentProps agent = ToAgentProps(L, 1);
    const String key = ScriptManager::ToName(L, 2);
    // A key the reader said (nil, a table) is set no value.
    if (agent && !(key.empty() && frame.HasReported())) ScriptManager::SetPropertyKeyValue(L, agent.props, key, 3);
    lua_settop(L, 0);
}

AGENT_FUNCTION(LuaAgent, AgentIsParentProperty, 2, 1, "bool AgentIsParentProperty(agent,props)",
               "Returns true if the props is a parent in the agent's properites.") {
    AgentProps agent = ToAgentProps(L, 1);
    Handle<PropertySet> props = ScriptManager::ToHandle<PropertySet>(L, 2);
    lua_settop(L, 0);
    lua_pushboolean(L, agent && PropertySet::Resolve(props) && agent.props->HasParent(props, true));
}

AGENT_FUNCTION(LuaAgent, AgentImportPropertyKeyValues, kOptionalArguments, 0,
               "nil AgentImportPropertyKeyValues(agent,sourcePropertySet,keysFromPropertySet)",
               "Import the property values from property set \"sourcePropertySet\" thatare keys derived from "
               "property set \"keysFromPropertySet\"\nie: agent \"foo\" wants to import the \"module_selectable\" "
               "properties from agent \"bar\":\n    AgentImportProperties( \"foo\", AgentGetProperies(\"bar\"), "
               "\"module_selectable.prop\" )\nIf keysFromPropertySet is not specified, uses all keys from "
               "sourPropertySet properties. ") {
    ImportOrRemoveSetKeys(L, frame, false);
}

AGENT_FUNCTION(LuaAgent, AgentImportAgentPropertyKeyValues, kOptionalArguments, 0,
               "nil AgentImportAgentPropertyKeyValues(destAgent,sourceAgent,keysFromPropertySet)",
               "Importe the property values from agent \"sourceAgent\" properties into agent \"destAgent\" "
               "properties, but only import the keys that exist in property set \"keysFromPropertySet\".  If "
               "keysFromPropertySet is not specified, uses the sourceAgent's properties.\n") {
    frame.SayUnread(3, "the two agents");
    AgentProps dest = ToAgentProps(L, 1);
    AgentProps source = ToAgentProps(L, 2);
    Handle<PropertySet> keys = source ? Handle<PropertySet>(source.agent->GetProperties()) : Handle<PropertySet>();
    // The key set is read only as the third of three: nil there names no set (said).
    if (frame.Count() == 3) keys = ScriptManager::ToHandle<PropertySet>(L, 3);
    lua_settop(L, 0);
    PropertySet* keysSet = PropertySet::Resolve(keys);
    if (!dest || !source || !keysSet) return;
    // No parentage or same-set check: an agent imported into itself makes the
    // listed inherited keys local.
    Set<String> names;
    keysSet->GetKeyNames(names, true);
    ImportOrRemove(*dest.props, *source.props, names, false);
}

AGENT_FUNCTION(LuaAgent, AgentRemovePropertyKeyValues, kOptionalArguments, 0,
               "nil AgentRemovePropertyKeyValues(agent,sourcePropertySet,keysFromPropertySet)",
               "Removes the property values from property set \"sourcePropertySet\" thatare keys derived from "
               "property set \"keysFromPropertySet\"\nIf keysFromPropertySet is not specified, uses all keys from "
               "sourcePropertySet properties. ") {
    ImportOrRemoveSetKeys(L, frame, true);
}
