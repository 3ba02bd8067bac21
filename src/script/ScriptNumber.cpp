#include "script/ScriptNumber.h"

#include <cstdio>

namespace ScriptManager {

std::string NumberForReport(float number) {
    if (std::isnan(number)) return "NaN";
    char given[32];
    std::snprintf(given, sizeof given, "%g", double(number));
    return given;
}

}  // namespace ScriptManager
