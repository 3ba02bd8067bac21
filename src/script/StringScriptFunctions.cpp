// The "LuaString" script functions: a path cut into its folder part and its
// file name.
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"

SCRIPT_FUNCTION_FILE(StringScriptFunctions)

namespace {

// Pushes `part` of the text argument, the stack emptied first.
template <class Part> void PushPartOfArgument(lua_State* L, Part part) {
    const String text = ScriptManager::ToText(L, 1);
    lua_settop(L, 0);
    ScriptManager::PushText(L, part(text));
}

}  // namespace

SCRIPT_FUNCTION(LuaString, 1, StringPath, "string StringPath(input)", "") {
    if (!frame.Accept(1)) return 0;
    PushPartOfArgument(L, [](const String& text) { return text.GetPath(); });
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaString, 2, StringFilename, "string StringFilename(input)", "") {
    if (!frame.Accept(1)) return 0;
    PushPartOfArgument(L, [](const String& text) { return text.GetFileName(); });
    return frame.Results(1);
}
