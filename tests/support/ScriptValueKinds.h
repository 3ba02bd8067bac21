#pragma once
// The values a script gives where a number, an integer, a vector, a colour, a text or a
// boolean is taken: those no game means, which are said, and sound ones, which are taken.
// One list for the two readers that must agree on it: an argument of that kind
// (tests/app/ScriptArgumentKindsTest.cpp) and a property key of that type, set by
// PropertySet, AgentSetProperty or a set's table field (tests/app/KeyValueKindsTest.cpp).
//
// Where the two differ the row says so: nil sets no key, and is said for every key as a
// warning that does not fail the run (an argument text takes nil as the empty text); a
// boolean key takes a boolean or a text, read by the boolean's text form ("true", "True",
// "T", "1" are true; any other text is false, and one that is none of the forms, "no",
// is read so with a warning), not every value as a flag argument does (`set.Visible = 0`
// would be true); a colour key reads its text form, as a property file writes it
// ("0.3,0.3,0.35,1").

struct KindValue {
    const char* kind;   // "number", "integer", "vector", "colour", "text", "boolean"
    const char* value;  // the value, as Lua text
    bool argumentTakes; // read without a report where an argument of the kind is taken
    bool keyTakes;      // the same for a key of the kind's type
    const char* reads;  // what a key then holds, as Lua text ("" where it is said)
    bool keyWarns = false;  // a key takes it, and says so on "ScriptWarning"
};

// The key type of each kind, as PropertyCreate names it, and the value a key holds
// before the value of the row is given to it.
struct KindKey {
    const char* kind;
    const char* typeName;
    const char* start;
};

inline constexpr KindKey kKindKeys[] = {
    {"number", "float", "4"},
    {"integer", "int", "4"},
    {"vector", "class Vector3", "{x = 1, y = 2, z = 3}"},
    {"colour", "class Color", "{r = 1, g = 0.5, b = 0.25, a = 1}"},
    {"text", "class String", "'kept'"},
    {"boolean", "bool", "true"},
};

// clang-format off
inline constexpr KindValue kKindValues[] = {
    // ---- A number: a number or a text that reads as one.
    {"number", "undefined", false, false, ""},
    {"number", "{}", false, false, ""},
    {"number", "true", false, false, ""},
    {"number", "print", false, false, ""},
    {"number", "'long'", false, false, ""},
    {"number", "'far'", false, false, ""},
    {"number", "'1,5'", false, false, ""},
    {"number", "'7 m'", false, false, ""},
    {"number", "0/0", false, false, ""},
    {"number", "1/0", false, false, ""},
    {"number", "' 2.5'", true, true, "2.5"},
    {"number", "3", true, true, "3"},

    // ---- An integer: read as a number, toward zero (a key says what it cut).
    {"integer", "{}", false, false, ""},
    {"integer", "0/0", false, false, ""},
    {"integer", "'1,5'", false, false, ""},
    {"integer", "'0'", true, true, "0"},
    {"integer", "7.9", true, true, "7", true},

    // ---- A vector: a table of x, y, z (a missing one is 0) or a text of three numbers.
    {"vector", "'door'", false, false, ""},
    {"vector", "'1 0 1'", false, false, ""},
    {"vector", "'1,2'", false, false, ""},
    {"vector", "'1,2,3,4'", false, false, ""},
    {"vector", "4", false, false, ""},
    {"vector", "{X = -1, Z = 1}", false, false, ""},
    {"vector", "{x = 1, y = true}", false, false, ""},
    {"vector", "{x = 0/0, y = 0, z = 0}", false, false, ""},
    {"vector", "'1e39,0,0'", false, false, ""},
    {"vector", "true", false, false, ""},
    {"vector", "undefined", false, false, ""},
    {"vector", "setmetatable({}, {__index = function() error('no place') end})", false, false, ""},
    {"vector", "setmetatable({}, {__index = {x = 1, y = 2, z = 3}})", true, true, "{x = 1, y = 2, z = 3}"},
    {"vector", "' 1.5, -2,3'", true, true, "{x = 1.5, y = -2, z = 3}"},
    {"vector", "{y = 2}", true, true, "{x = 0, y = 2, z = 0}"},

    // ---- A colour: a table of r, g, b, a (a missing one is 0).
    {"colour", "{R = 1, G = 1}", false, false, ""},
    {"colour", "{r = 1, a = 0/0}", false, false, ""},
    {"colour", "true", false, false, ""},
    {"colour", "'red'", false, false, ""},
    {"colour", "'0.3,0.3'", false, false, ""},
    {"colour", "{r = 1, g = '0.5'}", true, true, "{r = 1, g = 0.5, b = 0, a = 0}"},
    {"colour", "'0.3,0.3,0.35,1'", false, true, "{r = 0.3, g = 0.3, b = 0.35, a = 1}"},

    // ---- A text: a string, or a number as its text.
    {"text", "{}", false, false, ""},
    {"text", "true", false, false, ""},
    {"text", "print", false, false, ""},
    {"text", "undefined", true, false, ""},
    {"text", "5", true, true, "'5'"},
    {"text", "'Hello'", true, true, "'Hello'"},

    // ---- A boolean.
    {"boolean", "false", true, true, "false"},
    {"boolean", "'false'", true, true, "false"},
    {"boolean", "'True'", true, true, "true"},
    {"boolean", "'F'", true, true, "false"},
    {"boolean", "0", true, false, ""},
    {"boolean", "'no'", true, true, "false", true},
    {"boolean", "''", true, true, "false", true},
    {"boolean", "{}", true, false, ""},
    {"boolean", "undefined", true, false, ""},
};
// clang-format on
