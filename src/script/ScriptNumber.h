#pragma once
// The two crossings of numbers between scripts and the engine. Scripts count in
// 32-bit floats (the library's lua_Number, as the games' scripts were written
// for), so a number crosses as it is: integers above 2^24 lose precision, in
// scripts and on the way in alike. Engine code uses these, never lua_pushnumber
// / lua_tonumber directly.
#include <cmath>
#include <string>
#include <type_traits>

extern "C" {
#include <lua.h>
}

namespace ScriptManager {

static_assert(std::is_same_v<lua_Number, float>, "script numbers are floats (luaconf.h)");

// Pushes the number (a double beyond the float range is an infinity).
inline void PushNumber(lua_State* L, float value) { lua_pushnumber(L, value); }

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
    return lua_tonumber(L, index);
}

// How a report shows a number: as tostring writes it ("0.33333334", "-inf"), NaN as "NaN".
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
