// The "LuaRollover" script functions: the roll-on and roll-off callbacks, a
// fresh start of the tracking, and the rollover's text, text colours and mesh
// copied into the keys the text and mesh drawing read.
#include "app/Cursor.h"
#include "app/InputMapper.h"
#include "render/mesh/D3DMesh.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Rollover.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"

SCRIPT_FUNCTION_FILE(RolloverScriptFunctions)

namespace {

// The one argument, a function or its name, given to `set`; nil or "" switches the
// callback off. Anything else is said and changes nothing.
void SetCallback(lua_State* L, const char* kind, void (*set)(const String&)) {
    String name;
    const bool taken = ScriptManager::ToCallbackName(L, 1, kind, name);
    lua_settop(L, 0);
    if (taken) set(name);
}

// Copies `source` (the rollover key when enabling, else the scene entry's key)
// into the agent's own `target` key; nothing when the source is found nowhere.
template <class T>
int EnableRolloverValue(lua_State* L, ScriptFrame& frame, const char* rolloverKey, const char* key) {
    if (!frame.Accept(2)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    const bool enable = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    PropertySet* runtime = agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr;
    if (!runtime) return frame.Results(0);
    PropertySet* source = enable ? runtime : PropertySet::Resolve(agent->GetSceneProperties());
    T value{};
    if (source && source->GetKeyValue<T>(String(enable ? rolloverKey : key), value, true))
        runtime->SetKeyValue<T>(String(key), value, true);
    return frame.Results(0);
}

}  // namespace

SCRIPT_FUNCTION(LuaRollover, 1, RolloverResetStatus, "nil RolloverResetStatus()", "") {
    if (!frame.Accept(0)) return 0;
    // Both trackers see the agent under the mouse as new next frame; nothing rolls off now.
    InputMapper::ResetMouseOverAgent();
    ForgetRolledOnAgent();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaRollover, 2, RolloverSetRolledOnCallback, "nil RolloverSetRolledOnCallback(funcName)",
                "Set the callback for when an agent is rolled on.  FuncName is the name of the function to call "
                "which should have the prototype 'funcName(agent)'") {
    if (!frame.Accept(1)) return 0;
    SetCallback(L, Rollover::kRolledOnCallback, &Rollover::SetRolledOnCallback);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaRollover, 3, RolloverSetRolledOffCallback, "nil RolloverSetRolledOffCallback(funcName)",
                "Set the callback for when an agent is rolled off.  FuncName is the name of the function to call "
                "which should have the prototype 'funcName(agent)'") {
    if (!frame.Accept(1)) return 0;
    SetCallback(L, Rollover::kRolledOffCallback, &Rollover::SetRolledOffCallback);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaRollover, 4, RolloverGetText, "string RolloverGetText(rollover)",
                "Get text string that should be displayed on rollover of rollover.") {
    if (!frame.Accept(1)) return 0;
    Ptr<Agent> agent = ScriptManager::ToAgent(L, 1);
    lua_settop(L, 0);
    PropertySet* runtime = agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr;
    String text;
    if (runtime && runtime->GetKeyValue<String>(String("Rollover Text"), text, true))
        ScriptManager::PushText(L, text);
    else
        lua_pushnil(L);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaRollover, 5, RolloverEnableTextColor, "nil RolloverEnableTextColor(rollover,bEnable)",
                "Use the text color of the rollover if bEnable is true, else use the default color.") {
    return EnableRolloverValue<Color>(L, frame, "Rollover Text Color", "Text Color");
}

SCRIPT_FUNCTION(LuaRollover, 6, RolloverEnableTextBackgroundColor,
                "nil RolloverEnableTextBackgroundColor(rollover,bEnable)",
                "Use the background color of the rollover if bEnable is true, else use the default color.") {
    return EnableRolloverValue<Color>(L, frame, "Rollover Text Background Color", "Text Background Color");
}

SCRIPT_FUNCTION(LuaRollover, 7, RolloverEnableRolloverMesh, "nil RolloverEnableRolloverMesh(rollover,bEnable)",
                "Use the rollover mesh if bEnable is true, else use the default mesh.") {
    return EnableRolloverValue<Handle<D3DMesh>>(L, frame, "Rollover Mesh", "D3D Mesh");
}
