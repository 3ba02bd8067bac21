#pragma once
// The two crossings of numbers between scripts and the engine. Scripts compute
// in the library's doubles, but every number the engine hands over or reads is
// a 32-bit float, as the games' scripts were written for: integers above 2^24
// lose precision on the way in. Engine code uses these two, never
// lua_pushnumber / lua_tonumber directly.
//
// A float reaches a script as the decimal it prints as: 0.7f, stored from the
// script's 0.7, comes back as 0.7 (not 0.699999988...), so engine values equal
// the literals scripts compare them with and key tables as those literals do.
#include <cfloat>
#include <cmath>
#include <string>

extern "C" {
#include <lua.h>
}

namespace ScriptManager {

// The double nearest to the float's shortest round-trip decimal text (the one
// std::to_chars writes); infinities, NaN and signed zeros as they are.
double ScriptNumberFromFloat(float value);

// The float nearest to `value` (infinite beyond the float range), as a number.
inline void PushNumber(lua_State* L, double value) {
    float f = std::fabs(value) <= double(FLT_MAX) || std::isnan(value) ? float(value)
                                                                       : (value > 0 ? HUGE_VALF : -HUGE_VALF);
    lua_pushnumber(L, lua_Number(ScriptNumberFromFloat(f)));
}

// The reading of a value that is no number (ToNumber's other path): a text that
// reads as a number gives it, anything else gives 0 with one "ScriptError" report that
// names the function and argument (`SetTimeScale: argument 1 is nil; a number is
// taken`): no game means a table, a boolean, nil or a text of no number as one, and an
// argument left out is read as nil (`argument 1 is missing; ...`). A function that may go
// without the number reads it only when it was given (ScriptFrame::Count): a nil given
// there is said, where one left out takes the default.
float NumberOfOtherKind(lua_State* L, int index);

// The value at `index` as a float; 0 for anything that is not a number or a
// text that reads as one, reported as NumberOfOtherKind says.
inline float ToNumber(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER) return NumberOfOtherKind(L, index);
    double value = lua_tonumber(L, index);
    if (std::fabs(value) <= double(FLT_MAX) || std::isnan(value)) return float(value);
    return value > 0 ? HUGE_VALF : -HUGE_VALF;
}

// How a report shows a number that is no finite number ("NaN", "inf", "-inf"), or any.
std::string NumberForReport(float number);

// One "ScriptError" report of the value at `index`, the number `number` given where
// `taken` ("an integer") is: no finite number is one.
void ReportNotFinite(lua_State* L, int index, float number, const char* taken);

// A script number as an int: toward zero, stopping at the ends of int; NaN gives 0.
inline int ToInteger(float number) {
    return std::isnan(number) ? 0 : number >= 2147483647.0f ? 2147483647 : number <= -2147483648.0f ? (-2147483647 - 1)
                                                                                                       : int(number);
}

// The value at `index` read as ToNumber does, as an int. A number that is no finite
// number is reported (an id, index, count or priority is one) and gives what
// ToInteger above makes of it.
inline int ToInteger(lua_State* L, int index) {
    const float number = ToNumber(L, index);
    if (!std::isfinite(number)) ReportNotFinite(L, index, number, "an integer");
    return ToInteger(number);
}

}  // namespace ScriptManager
