// The readers every script function shares, played from a script file: for each kind
// a function takes (number, integer, vector, colour, text, name, boolean), values of
// another kind and each number that is no finite number. A case holds the call; the
// report it makes (its place, function, argument and what was given) or none; and
// what the call did, checked by Lua asserts in the same file (a failed assert would
// be a second report). A report on "ScriptError" fails a headless run; a case without
// one must leave the run sound.
#include "SortingGameFixture.h"
#include "support/ScriptValueKinds.h"

#include <string>

namespace {

struct KindCase {
    const char* kind;
    const char* script;  // the file "calls.lua"
    int line;            // the line the report names
    const char* says;    // a part of the one "ScriptError" report; "" for none
};

// clang-format off
constexpr KindCase kKindCases[] = {
    // ---- A number: a text that reads as one is one; nothing else is, and gives 0.
    {"number", "SetTimeScale(undefined)", 1, "SetTimeScale: argument 1 is nil; a number is taken"},
    {"number", "local c = ChorePlay('wave')\nControllerSetLength(c, {})\nassert(ControllerGetLength(c) == 0)", 2,
     "ControllerSetLength: argument 2 is a table; a number is taken"},
    {"number", "local c = ChorePlay('wave')\nControllerSetLength(c, true)\nassert(ControllerGetLength(c) == 0)", 2,
     "ControllerSetLength: argument 2 is a boolean; a number is taken"},
    {"number", "ThreadStart(function() Sleep(print) end)", 1, "Sleep: argument 1 is a function; a number is taken"},
    {"number", "local c = ChorePlay('wave')\nControllerSetLength(c, 'long')\nassert(ControllerGetLength(c) == 0)", 2,
     "ControllerSetLength: argument 2 is \"long\", a text that reads as no number; a number is taken"},
    {"number", "local c = ChorePlay('wave')\nControllerSetLength(c, ' 2.5')\nassert(ControllerGetLength(c) == 2.5)", 0, ""},
    // A trailing argument left out, or nil where the function's help gives nil a meaning.
    {"number", "PropertyRemoveGlobal('figure.prop', 'module_walk_animator.prop')\n"
               "PropertyRemoveGlobal('figure.prop', 'module_walk_animator.prop', nil)", 0, ""},
    // ---- A number that is no finite number where a finite one is taken: nothing changes.
    {"number", "assert(ChoreSetLength('wave', 0/0) == false)\nassert(ChoreGetLength('wave') == 4)", 1,
     "ChoreSetLength: the length NaN is no finite number; nothing is changed"},
    {"number", "assert(ChoreSetLength('wave', -1/0) == false)\nassert(ChoreGetLength('wave') == 4)", 1,
     "ChoreSetLength: the length -inf is no finite number; nothing is changed"},
    {"number", "ChoreInsertTime('wave', 1/0)\nassert(ChoreGetLength('wave') == 4)", 1,
     "ChoreInsertTime: the time inf is no finite number; nothing is changed"},
    {"number", "local c = ChorePlay('wave')\nControllerSetLength(c, 1/0)\nassert(ControllerGetLength(c) == 4)", 2,
     "ControllerSetLength: the length inf is no finite number of 0 or more; nothing is changed"},
    {"number", "local c = ChorePlay('wave')\nControllerSetTime(c, 2)\nControllerSetTime(c, 0/0)\n"
               "assert(ControllerGetTime(c) == 2)", 3, "ControllerSetTime: the time NaN is no finite number; nothing is changed"},
    // The time scale: NaN is said and pauses; below 0 pauses and 10 or more is 10, unsaid.
    {"number", "SetTimeScale(0/0)", 1, "SetTimeScale: argument 1 is NaN, no number; 0 is taken"},
    {"number", "SetTimeScale('nan')", 1, "SetTimeScale: argument 1 is NaN, no number; 0 is taken"},
    {"number", "SetTimeScale(-1)\nSetTimeScale(-1/0)\nSetTimeScale(1/0)\nSetTimeScale(0)\nSetTimeScale('1')", 0, ""},

    // ---- An integer: read as a number, and no finite number is none.
    {"integer", "assert(ChoreGetResourcePriority('wave', {}) == ChoreGetResourcePriority('wave', 0))", 1,
     "ChoreGetResourcePriority: argument 2 is a table; a number is taken"},
    {"integer", "assert(ChoreGetResourcePriority('wave', 0/0) == ChoreGetResourcePriority('wave', 0))", 1,
     "ChoreGetResourcePriority: argument 2 is NaN, no finite number; an integer is taken"},
    {"integer", "assert(ChoreGetResourcePriority('wave', '0') == ChoreGetResourcePriority('wave', 0))", 0, ""},

    // ---- A vector: a table of x, y, z (a missing one is 0) or a text of the form "1,2,3".
    {"vector", "AgentSetPos('hero', {x = 1, y = 2, z = 3})\nAgentSetPos('hero', 'door')\n"
               "local p = AgentGetPos('hero')\nassert(p.x == 0 and p.y == 0 and p.z == 0)", 2,
     "AgentSetPos: argument 2 is \"door\", a text that reads as no vector; a vector is taken"},
    {"vector", "AgentSetPos('hero', {x = 1, y = 2, z = 3})\nAgentSetPos('hero', {X = -1, Z = 1})\n"
               "local p = AgentGetPos('hero')\nassert(p.x == 0 and p.y == 0 and p.z == 0)", 2,
     "AgentSetPos: argument 2 is a table with none of x, y or z; a vector is taken"},
    {"vector", "AgentSetPos('hero', {x = 1, y = true})\nlocal p = AgentGetPos('hero')\nassert(p.x == 1 and p.y == 0)", 1,
     "AgentSetPos: argument 2 is a table whose y is a boolean; a vector is taken"},
    {"vector", "AgentSetPos('hero', {x = 1, y = 2, z = 3})\nAgentSetPos('hero', {x = 0/0, y = 0, z = 0})\n"
               "local p = AgentGetPos('hero')\nassert(p.x == 1 and p.y == 2 and p.z == 3)", 2,
     "AgentSetPos: argument 2 holds NaN, no finite number; a vector is taken"},
    {"vector", "AgentSetPos('hero', {x = 1, y = 2, z = 3})\nAgentSetPos('hero', '1e39,0,0')\n"
               "local p = AgentGetPos('hero')\nassert(p.x == 1 and p.y == 2 and p.z == 3)", 2,
     "AgentSetPos: argument 2 holds inf, no finite number; a vector is taken"},
    {"vector", "AgentSetPos('hero', true)", 1, "AgentSetPos: argument 2 is a boolean; a vector is taken"},
    // A game's __index that raises is said by the reader: it does not unwind through
    // the function (a game's pcall sees no error), and the next call acts.
    {"vector", "local bad = setmetatable({x = 1}, {__index = function() error('no place') end})\n"
               "AgentSetPos('hero', {x = 4, y = 5, z = 6})\nassert(pcall(AgentSetPos, 'hero', bad))\n"
               "local p = AgentGetPos('hero')\nassert(p.x == 1 and p.y == 0 and p.z == 0)", 3,
     "AgentSetPos: argument 2 is a table whose y raised an error (calls.lua:1: no place); a vector is taken"},
    {"vector", "AgentCreate('fig', 'figure.prop')\nassert(PathAgentTo('fig', {x = 0/0, y = 0, z = 0}) == nil)", 2,
     "PathAgentTo: argument 2 holds NaN, no finite number; a vector is taken"},
    {"vector", "ThreadStart(function() PathAgentToAndWait('hero', 'hall_light') end)", 1,
     "PathAgentToAndWait: argument 2 is \"hall_light\", a text that reads as no vector; a vector is taken"},
    {"vector", "AgentSetPos('hero', ' 1.5, -2,3')\nlocal p = AgentGetPos('hero')\n"
               "assert(p.x == 1.5 and p.y == -2 and p.z == 3)\nAgentSetPos('hero', {y = 2})\np = AgentGetPos('hero')\n"
               "assert(p.x == 0 and p.y == 2 and p.z == 0)", 0, ""},

    // ---- A colour: a table of r, g, b, a (a missing one is 0).
    {"colour", "TextSetColor('hero', {R = 1, G = 1})", 1,
     "TextSetColor: argument 2 is a table with none of r, g, b or a; a colour is taken"},
    {"colour", "TextSetColor('hero', {r = 1, a = 0/0})", 1,
     "TextSetColor: argument 2 holds NaN, no finite number; a colour is taken"},
    {"colour", "PropertyCreate('box.prop', 'Tint', 'class Color')\nPropertySet('box.prop', 'Tint', {r = 1, g = '0.5'})\n"
               "local t = PropertyGet('box.prop', 'Tint')\nassert(t.r == 1 and t.g == 0.5 and t.b == 0 and t.a == 0)", 0, ""},

    // ---- A text: a string or a number (nil, or an argument left out, is the empty text);
    // a table, boolean or function is reported and read as the empty text.
    {"text", "assert(ChoreExistsResource('wave', nil) == false)\n"
             "assert(ChoreExistsResource('wave', 5) == false)\nassert(ChoreExistsResource('wave', 'glow.anm'))", 0, ""},
    {"text", "assert(ChoreExistsResource('wave', {}) == false)", 1,
     "ChoreExistsResource: argument 2 is a table; a text is taken"},
    {"text", "assert(ChoreExistsResource('wave', true) == false)", 1,
     "ChoreExistsResource: argument 2 is a boolean; a text is taken"},
    {"text", "assert(ChoreExistsResource('wave', print) == false)", 1,
     "ChoreExistsResource: argument 2 is a function; a text is taken"},
    // A file's name: said once, by the reader, not again as the empty name it became.
    {"text", "assert(SkeletonCreate({}) == false)", 1, "SkeletonCreate: argument 1 is a table; a text is taken"},
    {"text", "assert(AnimationCreate(true) == false)", 1, "AnimationCreate: argument 1 is a boolean; a text is taken"},
    // A function no global holds, given for a callback: said once; a global function is taken for its name.
    {"text", "PropertyAddKeyCallback('box.prop', 'Glow', function() end)", 1,
     "PropertyAddKeyCallback: argument 3 is a function; a global function, or the name of one (no global holds "
     "this function), is taken"},

    // ---- A name that must name something (an agent, a resource, a key, a type, a callback's
    // function): nil, an undefined global, is said; nil for an argument the function may go
    // without is as if left out, and the probes take it as a name of nothing.
    {"name", "AgentSetPos(undefined, {x = 1, y = 2, z = 3})\nlocal p = AgentGetPos('hero')\nassert(p.x == 0)", 1,
     "AgentSetPos: argument 1 is nil; an agent (its name or table) is taken"},
    {"name", "assert(Load(undefined) == nil)", 1, "Load: argument 1 is nil; a resource (its name or table) is taken"},
    {"name", "assert(PropertyGet(undefined, 'Glow') == nil)", 1,
     "PropertyGet: argument 1 is nil; a \".prop\" resource (its name or table) is taken"},
    {"name", "PropertySet('box.prop', undefined, 2)\nassert(PropertyGet('box.prop', 'Glow') == 0)", 1,
     "PropertySet: argument 2 is nil; a name is taken"},
    {"name", "assert(AgentHasProperty('hero', undefined) == false)", 1, "AgentHasProperty: argument 2 is nil; a name is taken"},
    {"name", "assert(SceneIsHidden(undefined) == nil)", 1,
     "SceneIsHidden: argument 1 is nil; a scene (its name or table) is taken"},
    {"name", "assert(SceneFind(undefined) == nil)", 0, ""},  // a probe, as AgentFind is
    {"name", "PropertyCreate('box.prop', 'Tint', undefined)\nassert(not PropertyExists('box.prop', 'Tint'))", 1,
     "PropertyCreate: argument 3 is nil; a name is taken"},
    {"name", "assert(AnimationAddPropertyKey('glow.anm', 'Glow', undefined, 1, '2') == false)", 1,
     "AnimationAddPropertyKey: argument 3 is nil; a name is taken"},
    // Said once: not again as the function the empty name does not hold.
    {"name", "PropertyAddKeyCallback('box.prop', 'Glow', undefined)", 1,
     "PropertyAddKeyCallback: argument 3 is nil; a name is taken"},
    {"name", "assert(AgentExists(undefined) == false)", 1, "AgentExists: argument 1 is nil; a name is taken"},
    {"name", "local p = AgentGetWorldPos('hero', nil)\nassert(p.x == AgentGetWorldPos('hero').x)\n"
             "AgentDestroy(nil)\nassert(Load('') == nil)\nassert(ChoreExistsResource('wave', nil) == false)", 0, ""},

    // ---- A resource's name that can name no file: said once, by the reader.
    {"resource_name", "assert(Save('../../box.prop') == false)", 1,
     "Save: argument 1: \"../../box.prop\" climbs out of the game's folders"},
    {"resource_name", "assert(ResourceDelete('box\\1.prop') == false)\nassert(PropertyGet('box.prop', 'Glow') == 0)", 1,
     "ResourceDelete: argument 1: \"box\x01.prop\" holds a control byte"},

    // ---- A boolean: every value is one (nil and false are false), as in Lua.
    {"boolean", "ChoreEnableResource('wave', 0, {})\nChoreEnableResource('wave', 0, nil)\n"
                "ChoreEnableResource('wave', 0, 'no')", 0, ""},
};
// clang-format on

class ScriptArgumentKindsTest : public SortingGameFixture, public testing::WithParamInterface<KindCase> {
protected:
    void SetUp() override {
        SortingGameFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartSortingGame());
        ASSERT_NO_FATAL_FAILURE(OpenPlay());
    }
};

TEST_P(ScriptArgumentKindsTest, TheCallIsReportedOnceAndDoesWhatItSays) {
    const KindCase& given = GetParam();
    SCOPED_TRACE(std::string(given.kind) + ":\n" + given.script);
    std::ofstream(Native("calls.lua"), std::ios::binary) << given.script << "\n";
    Reports().clear();
    const int errorsBefore = GetScriptErrorReportCount();
    ScriptManager::SetPendingScript(String("calls.lua"), false);
    Frames(kSortedCallFrames);

    const std::string errors = On("ScriptError");
    EXPECT_EQ(On("ScriptWarning"), "");
    const std::string says = given.says;
    if (says.empty()) {
        EXPECT_EQ(errors, "");
        EXPECT_EQ(GetScriptErrorReportCount(), errorsBefore) << "the run fails";
        return;
    }
    EXPECT_EQ(GetScriptErrorReportCount(), errorsBefore + 1) << "one report, failing the run:\n" << errors;
    const std::string expected = "calls.lua:" + std::to_string(given.line) + ": " + says;
    EXPECT_NE(errors.find(expected), std::string::npos) << "expected: " << expected << "\nsaid:\n" << errors;
}

INSTANTIATE_TEST_SUITE_P(Readers, ScriptArgumentKindsTest, testing::ValuesIn(kKindCases),
                         [](const testing::TestParamInfo<KindCase>& info) {
                             return std::string(info.param.kind) + std::to_string(info.index);
                         });

// The values of support/ScriptValueKinds.h, which keys of each kind are given too, each
// in one argument of its kind: one report naming the function where it is said, none
// where it is taken.
struct KindCall {
    const char* kind;
    const char* call;  // "%" is the value; the call is on line 1
    const char* function;
};

constexpr KindCall kKindCalls[] = {
    {"number", "ControllerSetLength(ChorePlay('wave'), %)", "ControllerSetLength: "},
    {"integer", "ChoreGetResourcePriority('wave', %)", "ChoreGetResourcePriority: "},
    {"vector", "AgentSetPos('hero', %)", "AgentSetPos: "},
    {"colour", "TextSetColor('hero', %)", "TextSetColor: "},
    {"text", "ChoreExistsResource('wave', %)", "ChoreExistsResource: "},
    {"boolean", "ChoreEnableResource('wave', 0, %)", "ChoreEnableResource: "},
};

class ArgumentValueKindsTest : public ScriptArgumentKindsTest {};

TEST_P(ArgumentValueKindsTest, EachValueOfTheListIsSaidOrTakenAsTheListSays) {
    const KindValue& given = kKindValues[GetParam().line];
    const KindCall* call = nullptr;
    for (const KindCall& c : kKindCalls)
        if (std::string(c.kind) == given.kind) call = &c;
    ASSERT_NE(call, nullptr) << given.kind;
    std::string script = call->call;
    script.replace(script.find('%'), 1, given.value);
    SCOPED_TRACE(script);
    std::ofstream(Native("calls.lua"), std::ios::binary) << script << "\n";
    Reports().clear();
    const int errorsBefore = GetScriptErrorReportCount();
    ScriptManager::SetPendingScript(String("calls.lua"), false);
    Frames(kSortedCallFrames);
    const std::string errors = On("ScriptError");
    if (given.argumentTakes) {
        EXPECT_EQ(errors, "");
        return;
    }
    EXPECT_EQ(GetScriptErrorReportCount(), errorsBefore + 1) << errors;
    EXPECT_EQ(errors.rfind(std::string("calls.lua:1: ") + call->function, 0), 0u) << errors;
}

std::vector<KindCase> EveryListedValue() {
    // The case's line holds the row of the list.
    std::vector<KindCase> rows;
    for (size_t i = 0; i < std::size(kKindValues); ++i) rows.push_back({kKindValues[i].kind, "", int(i), ""});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Values, ArgumentValueKindsTest, testing::ValuesIn(EveryListedValue()),
                         [](const testing::TestParamInfo<KindCase>& info) {
                             return std::string(info.param.kind) + std::to_string(info.param.line);
                         });

}  // namespace
