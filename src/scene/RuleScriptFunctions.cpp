// The "LuaRules" and "LuaGameLogic" script functions: scripts test and perform
// single rules and whole rule sets, and choose, clear and read the game-logic
// set. A rule argument is a rule's table (or a table of a rule resource); a
// rules argument is a name (its extension made "rules") or a rule set's table.
#include "resource/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "scene/GameLogic.h"
#include "scene/Rule.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptObject.h"

// Lets Lua scripts run rules and rule sets and change the game-logic set. The functions share one
// course: the frame checks the argument count, the arguments are turned into C++ values, the stack
// is cleared, the engine is called, and the frame returns the stated number of results. Arguments
// must be read before the stack is cleared. One that gives no rule or rule set makes the call do
// nothing, except that a condition test then answers true.
SCRIPT_FUNCTION_FILE(RuleScriptFunctions)

namespace {

MetaClassDescription* RuleClass() { return GetMetaClassDescription<Rule>(); }

// A rule's own table is taken directly; a resource table is taken only if its record is of the
// rule class. Other input gives null silently, except that a resource of another class is also
// reported.
Rule* ToRule(lua_State* L, int index, ScriptFrame& frame) {
    ScriptObject* object = ScriptManager::ToScriptObject(L, index);
    if (!object || !object->mpObject) return nullptr;
    if (object->mpDescription == RuleClass()) return static_cast<Rule*>(object->mpObject);
    if (object->mpDescription == GetMetaClassDescription<HandleObjectInfo>()) {
        auto* record = static_cast<HandleObjectInfo*>(object->mpObject);
        if (record->mpClassDescription == RuleClass())
            return static_cast<Rule*>(HandleBase(record).GetHandleObjectPointer());
        frame.Report("the resource is not a rule");
    }
    return nullptr;
}

Rules* ToRules(lua_State* L, int index) {
    HandleBase handle;
    // Only a true string counts as a name here; lua_isstring would accept a number too.
    if (lua_type(L, index) == LUA_TSTRING) {
        const String given = ScriptManager::ToText(L, index);
        if (ScriptManager::ResourceNameTaken(L, index, given))
            handle = ScriptManager::FindResourceHandle(
                ScriptManager::ResourceNameOfClass(given, GetMetaClassDescription<Rules>()), GetMetaClassDescription<Rules>());
    } else if (lua_istable(L, index)) {
        ScriptObject* object = ScriptManager::ToScriptObject(L, index);
        if (object && object->mpObject && object->mpDescription == GetMetaClassDescription<HandleObjectInfo>())
            handle = HandleBase(static_cast<HandleObjectInfo*>(object->mpObject));
    }
    // One class check serves both branches: a table may stand for a resource of another class, and
    // the cast below would misread its object.
    if (handle.GetTypeDescription() != GetMetaClassDescription<Rules>()) return nullptr;
    return static_cast<Rules*>(handle.GetHandleObjectPointer());
}

// The shape of the three rule functions: a rule and nothing more.
template <class Act>
int WithRule(lua_State* L, ScriptFrame& frame, Act act) {
    if (!frame.Accept(1)) return 0;
    Rule* rule = ToRule(L, 1, frame);
    // The stack is emptied before act runs, because a rule's actions may run script callbacks.
    lua_settop(L, 0);
    if (rule) act(*rule);
    return frame.Results(0);
}

} // namespace

SCRIPT_FUNCTION(LuaRules, 1, RulesSetActive, "nil RulesSetActive(rules,onOff)",
                "Activate or deactivate a set of Rules.\n") {
    if (!frame.Accept(2)) return 0;
    Rules* rules = ToRules(L, 1);
    // Lua takes only nil and false as false, so an onOff of 0 activates the set.
    const bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (rules) rules->SetActive(on);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaRules, 2, RulesExecute, "nil RulesExecute(rules)", "Execute the rules.\n") {
    if (!frame.Accept(1)) return 0;
    Rules* rules = ToRules(L, 1);
    lua_settop(L, 0);
    if (rules) rules->Execute();
    return frame.Results(0);
}

// The conditions count here, whatever the help text says: Rule::Execute acts only when they hold.
// RulePerformActions is the call that goes past them.
SCRIPT_FUNCTION(LuaRules, 3, RuleExecute, "nil RuleExecute(rule)", "Perform the rule actions.\n") {
    return WithRule(L, frame, [](Rule& rule) { rule.Execute(); });
}

SCRIPT_FUNCTION(LuaRules, 4, RuleTestCondition, "bool RuleTestCondition(rule)",
                "Test the conditions of the rule.\n") {
    if (!frame.Accept(1)) return 0;
    Rule* rule = ToRule(L, 1, frame);
    lua_settop(L, 0);
    // No rule gives true, so a script goes on as if the conditions held; a rule that is switched
    // off gives false without its conditions being tested.
    lua_pushboolean(L, rule ? rule->TestConditions() : true);
    return frame.Results(1);
}

// Leaves the conditions out, but a switched-off rule still does nothing, and one with bit 0x20
// switches itself off after acting.
SCRIPT_FUNCTION(LuaRules, 5, RulePerformActions, "nil RulePerformActions(rule)", "Perform the rule actions.\n") {
    return WithRule(L, frame, [](Rule& rule) { rule.PerformActions(); });
}

SCRIPT_FUNCTION(LuaGameLogic, 1, GameLogicSet, "nil GameLogicSet(glPropertySet)", "Sets the game logic property set") {
    if (!frame.Accept(1)) return 0;
    const Handle<PropertySet> set = ScriptManager::ToHandle<PropertySet>(L, 1);
    lua_settop(L, 0);
    GameLogicSet(set);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaGameLogic, 2, GameLogicSetAgent, "nil GameLogicSetAgent(agent)",
                "Sets the game logic property set from the agent's runtime properties") {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    // Without an agent the current game-logic set stays as it is.
    if (agent) GameLogicSetAgent(agent.Get());
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaGameLogic, 3, GameLogicGet, "glPropSet GameLogicGet()", "Gets the game logic property set") {
    if (!frame.Accept(0)) return 0;
    Handle<PropertySet> handle = GetGameLogicPropertiesHandle();
    // The class passed must be that of the handle, since the address is that of a Handle and not
    // of the set behind it.
    ScriptManager::PushValue(L, &handle, GetMetaClassDescription<Handle<PropertySet>>());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaGameLogic, 4, GameLogicClear, "nil GameLogicClear()", "Clears the game logic property set") {
    if (!frame.Accept(0)) return 0;
    GameLogicClear();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaGameLogic, 5, GameLogicSetChangedCallback, "nil GameLogicSetChangedCallback(func)",
                "Sets the LUA function to be called back when the game logic changes.\nCallback must have the "
                "prototype function( param1 ), where param1\nwill take the name of the changed logic value") {
    if (!frame.Accept(1)) return 0;
    // Read as the one text it is; there is no change callback to set.
    ScriptManager::ToText(L, 1);
    lua_settop(L, 0);
    return frame.Results(0);
}
