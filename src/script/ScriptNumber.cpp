#include "script/ScriptNumber.h"

namespace ScriptManager {

// The library's own number text, the one tostring gives.
extern "C" void luaO_num2str(char* text, lua_Number number);

std::string NumberForReport(float number) {
    if (std::isnan(number)) return "NaN";
    char given[LUAI_MAXNUMBER2STR];
    luaO_num2str(given, number);
    return given;
}

}  // namespace ScriptManager
