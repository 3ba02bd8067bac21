// The "LuaDebug" script functions: trace lines of single script functions and
// watched script objects. The debugger break and the memory check of the
// original platform have nothing to do here.
#include "script/LuaAdaptation.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"

SCRIPT_FUNCTION_FILE(DebugScriptFunctions)

SCRIPT_FUNCTION(LuaDebug, 1, Trace, "nil Trace(apiFunction,onOff)",
                "Report when and where an API function is getting called") {
    if (!frame.Accept(2)) return 0;
    // A number names the function of its text (none is named so: nothing changes).
    if (ScriptManager::IsString(L, 1)) ScriptManager::SetTrace(ScriptManager::ToString(L, 1), lua_toboolean(L, 2) != 0);
    lua_settop(L, 0);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaDebug, 2, BreakIntoDebugger, "nil BreakIntoDebugger()", "") {
    if (!frame.Accept(0)) return 0;
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaDebug, 3, ValidateMemory, "nil ValidateMemory()", "") {
    if (!frame.Accept(0)) return 0;
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaDebug, 4, TrackZ7Object, "nil TrackZ7Object(Z7Object)", "") {
    if (!frame.Accept(1)) return 0;
    // The argument is the object's own table: marked here, as objects handed to
    // Lua's collector (containers, play clocks) keep no reference to it.
    if (ScriptManager::ToScriptObject(L, 1)) {
        lua_pushvalue(L, 1);
        ScriptManager::MarkWatched(L);
    }
    lua_settop(L, 0);
    return frame.Results(0);
}
