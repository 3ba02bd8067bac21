// The "LuaSQL" functions: they check their arguments and do nothing else, since
// no SQL text database is linked.
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"

// The bodies share one order: the frame accepts the argument count, the stack is cleared, and zero
// results are returned, which a script sees as nil. Nothing is kept between calls, so the
// functions can be called in any order.
SCRIPT_FUNCTION_FILE(SQLScriptFunctions)

SCRIPT_FUNCTION(LuaSQL, 1, SQLConnect, "nil SQLConnect()", "") {
    if (!frame.Accept(0)) return 0;
    lua_settop(L, 0);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaSQL, 2, SQLDisconnect, "nil SQLDisconnect()", "") {
    if (!frame.Accept(0)) return 0;
    lua_settop(L, 0);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaSQL, 3, SQLSetProjectName, "nil SQLSetProjectName(projectName)",
                "Sets the project name for use with the SQL database") {
    if (!frame.Accept(1)) return 0;
    // Read before lua_settop(L, 0), which removes the argument from slot 1.
    const String name = ScriptManager::ToText(L, 1);  // read, and dropped
    (void)name;
    lua_settop(L, 0);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaSQL, 4, SQLSetLanguage, "nil SQLSetLanguage(languageName)",
                "Sets the language for use with the SQL database") {
    if (!frame.Accept(1)) return 0;
    // Unlike in SQLSetProjectName, the argument is dropped without a conversion to text.
    lua_settop(L, 0);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaSQL, 5, SQLUpdateRecordTextProj, "nil SQLUpdateRecordTextProj()",
                "temporary function to migrate db to new project-migrating friendly scheme") {
    if (!frame.Accept(0)) return 0;
    lua_settop(L, 0);
    return frame.Results(0);
}
