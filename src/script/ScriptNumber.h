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

// The value at `index` as a float; 0 for anything that is not a number or a
// text that reads as one.
inline float ToNumber(lua_State* L, int index) {
    double value = lua_tonumber(L, index);
    if (std::fabs(value) <= double(FLT_MAX) || std::isnan(value)) return float(value);
    return value > 0 ? HUGE_VALF : -HUGE_VALF;
}

// A script number as an int: toward zero, stopping at the ends of int; NaN gives 0.
inline int ToInteger(float number) {
    return std::isnan(number) ? 0 : number >= 2147483647.0f ? 2147483647 : number <= -2147483648.0f ? (-2147483647 - 1)
                                                                                                       : int(number);
}

// The value at `index` read as ToNumber does, as an int.
inline int ToInteger(lua_State* L, int index) { return ToInteger(ToNumber(L, index)); }

}  // namespace ScriptManager
