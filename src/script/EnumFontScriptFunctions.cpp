// "LuaMisc" script functions that make things: script enumerations and font
// files (VectorNormalize, between them in the list, is with the math
// functions). Neither checks its argument count; what names the thing made (the
// enumeration's name, the font's face and size) must be given: nil, or an argument
// left out, is said by the reader and makes nothing.
#include "core/Seams.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptEnum.h"
#include "script/ScriptExecution.h"
#include "script/ScriptNumber.h"

#include <vector>

SCRIPT_FUNCTION_FILE(EnumFontScriptFunctions)

SCRIPT_FUNCTION(LuaMisc, 38, FontCreate, "nil FontCreate(face_name,point_size)",
                "Create a .font file from a system resource\nOptional 3rd parameter: weight (0 = normal, 1 = bold)\n"
                "Optional 4th parameter: character set (0 = ANSI_CHARSET, 204 = RUSSIAN_CHARSET, etc.)") {
    frame.AcceptAny();
    const String face = ScriptManager::ToName(L, 1);
    const int pointSize = ScriptManager::ToInteger(L, 2);
    // Left out, normal and 0; given, numbers, nil said by the reader.
    const int weight = frame.Count() >= 3 ? ScriptManager::ToInteger(L, 3) : 0;
    const int charset = frame.Count() >= 4 ? ScriptManager::ToInteger(L, 4) : 0;
    lua_settop(L, 0);
    if (!frame.HasReported()) Seams::FontCreateFile(face, pointSize, weight != 0 ? 700 : 400, charset);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMisc, 40, ScriptEnumSetValues, "nil ScriptEnumSetValues(stringSetName,valueName1)",
                "Add a String Set Value") {
    frame.AcceptAny();
    const String name = ScriptManager::ToName(L, 1);
    std::vector<String> values;
    for (int i = 2; i <= frame.Count(); ++i) values.push_back(ScriptManager::ToText(L, i));
    // A set is defined once: one made of a mistaken value could never be mended.
    if (!frame.HasReported()) ScriptEnum::Define(name, values.data(), int(values.size()));
    lua_settop(L, 0);
    return frame.Results(0);
}
