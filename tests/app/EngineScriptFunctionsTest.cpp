/*
 * Runs short Lua texts through the fixture and checks the engine functions they call, reading the
 * results back from Lua globals and the errors from the collected reports. The random generator
 * and the installed keyboard outlive a single test, so both are put back around each one. The
 * checks cover the random draws and their seeding, the number of results and arguments, the order
 * of key queries, and which values pass as script objects.
 */
#include "core/Random.h"
#include "platform/KeyboardState.h"
#include "script/ScriptObject.h"

#include "script/ScriptObjectFixture.h"

#include <set>
#include <string>
#include <vector>

namespace {

class EngineScriptTest : public ScriptObjectFixture {
protected:
    void SetUp() override {
        ScriptObjectFixture::SetUp();
        EngineSeedRand(1);  // the generator as the program starts
    }
    void TearDown() override {
        // A test installs a keyboard that is a local of its own body, so the pointer must be
        // dropped before anything later asks it.
        KeyboardState::Set(nullptr);
        EngineSeedRand(1);
        ScriptObjectFixture::TearDown();
    }

    // A missing global reads as false here, since lua_toboolean turns nil into false; check Type
    // first where that difference matters.
    bool Bool(const char* global) {
        lua_getglobal(L, global);
        const bool value = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return value;
    }

    // The numbers `expression` gives, evaluated `count` times.
    std::vector<double> Draws(const std::string& expression, int count) {
        // The whole loop is one script, so the draws follow each other with no other script run
        // between them.
        EXPECT_EQ(Run("draws = {} for i = 1, " + std::to_string(count) + " do draws[i] = " + expression + " end"), "");
        std::vector<double> values;
        lua_getglobal(L, "draws");
        for (int i = 1; i <= count; ++i) {
            // Each value is popped before the next read, which keeps the table at index -1; the
            // pop after the loop removes the table itself.
            lua_rawgeti(L, -1, i);
            values.push_back(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return values;
    }
};

TEST_F(EngineScriptTest, RandomNumbersFollowTheSharedGenerator) {
    // This exact sequence holds only straight after the seed of 1 in SetUp, so no draw may be put
    // before it.
    EXPECT_EQ(Draws("RandomInt(0, 9)", 10), (std::vector<double>{0, 5, 1, 8, 5, 4, 3, 8, 8, 7}));
    // Low above high always gives high; equal bounds give that bound.
    for (double v : Draws("RandomInt(6, 1)", 50)) EXPECT_EQ(v, 1);
    for (double v : Draws("RandomFloat(5, 5)", 50)) EXPECT_EQ(v, 5);
    // Bounds are cut toward zero before drawing.
    std::set<double> seen;
    // Cutting makes the bounds 2 and 3; rounding would make them 3 and 4 and fail the set below.
    for (double v : Draws("RandomInt(2.9, 3.9)", 200)) seen.insert(v);
    EXPECT_EQ(seen, (std::set<double>{2, 3}));
    seen.clear();
    for (double v : Draws("RandomInt(1, 6)", 600)) seen.insert(v);
    EXPECT_EQ(seen, (std::set<double>{1, 2, 3, 4, 5, 6}));
    for (double v : Draws("RandomFloat(-2, 3)", 200)) {
        EXPECT_GE(v, -2);
        EXPECT_LE(v, 3);
    }
    // Truncation toward zero: in -3..-1 the far end needs a draw of 0.
    for (double v : Draws("RandomInt(-3, -1)", 200)) EXPECT_TRUE(v == -2 || v == -1) << v;
}

TEST_F(EngineScriptTest, MathRandomseedRepeatsTheSequenceOfBoth) {
    // Each element adds a draw from all three functions, so one that ignored the seed would show
    // up as a different sum.
    const std::string mixed = "(RandomInt(0, 1000) + RandomFloat(0, 1) + math.random(100))";
    ASSERT_EQ(Run("math.randomseed(77)"), "");
    const std::vector<double> first = Draws(mixed, 20);
    ASSERT_EQ(Run("math.randomseed(77)"), "");
    EXPECT_EQ(Draws(mixed, 20), first);
    // The same state as the engine's own draws.
    EngineSeedRand(77);
    EXPECT_EQ(Draws(mixed, 20), first);
}

TEST_F(EngineScriptTest, FixedAnswersAndCountChecks) {
    // select('#', ...) counts results, so a total of 0 means that none of the five calls returns
    // anything, not even nil.
    ASSERT_EQ(Run("project = GetProjectName() tool = IsToolBuild() test = Test()"
                  " n = select('#', ResetSourceSafe()) + select('#', GarbageCollect())"
                  " + select('#', QXFSendTracking('tag')) + select('#', QXFSendTracking())"
                  " + select('#', QXFSendTracking('t', 'a', true, 'extra'))"),
              "");
    EXPECT_EQ(Text("project"), "");
    // The type is checked first because an unset global would also pass the false check.
    EXPECT_EQ(Type("tool"), LUA_TBOOLEAN);
    EXPECT_FALSE(Bool("tool"));
    EXPECT_EQ(Number("test"), 0);
    EXPECT_EQ(Number("n"), 0);
    EXPECT_TRUE(On("ScriptError").empty());

    // A wrong count: no results, one report naming the function.
    for (const char* call : {"IsToolBuild(1)", "RandomInt(1)", "RandomFloat(1, 2, 3)", "ValidateZ7Object()",
                             "DeveloperKeyPressed(true)", "GarbageCollect(0)", "GetProjectName('x')"}) {
        // Cleared for each call, so that the single error expected below belongs to this one.
        Reports().clear();
        ASSERT_EQ(Run(std::string("n = select('#', ") + call + ")"), "") << call;
        EXPECT_EQ(Number("n"), 0) << call;
        const std::vector<Report> errors = On("ScriptError");
        ASSERT_EQ(errors.size(), 1u) << call;
        // The name is the text before the bracket: "RandomInt(1)" gives "RandomInt".
        const std::string name = std::string(call).substr(0, std::string(call).find('('));
        EXPECT_NE(errors[0].text.find(name), std::string::npos) << errors[0].text;
    }
}

// Answers from `held` and records each key asked, so a test can check the order of the queries as
// well as the result.
class ChordKeys final : public KeyboardState {
public:
    bool IsKeyDown(int key) const override {
        asked.push_back(key);
        return held.count(key) != 0;
    }
    std::set<int> held;
    // Mutable because the const IsKeyDown appends to it.
    mutable std::vector<int> asked;
};

TEST_F(EngineScriptTest, DeveloperKeyPressedAsksShiftCtrlDInOrder) {
    ChordKeys keys;
    KeyboardState::Set(&keys);
    struct Case {
        std::set<int> held;
        bool pressed;
        std::vector<int> asked;
    };
    // The asking stops at the first key that is up: with 0x10 and 0x44 held, 0x11 fails and 0x44
    // is not asked.
    for (const Case& c : {Case{{0x10, 0x11, 0x44}, true, {0x10, 0x11, 0x44}},
                          Case{{0x11, 0x44}, false, {0x10}},
                          Case{{0x10, 0x44}, false, {0x10, 0x11}},
                          Case{{}, false, {0x10}}}) {
        keys.held = c.held;
        keys.asked.clear();
        ASSERT_EQ(Run("pressed = DeveloperKeyPressed()"), "");
        EXPECT_EQ(Bool("pressed"), c.pressed);
        EXPECT_EQ(keys.asked, c.asked);
    }
}

TEST_F(EngineScriptTest, ValidateZ7ObjectTellsScriptObjectsFromOtherValues) {
    Handle<PropertySet> set = MakeSet("valid.prop");
    SetGlobalTable("object", ScriptManager::GetScriptObjectForHandle(set));
    ASSERT_EQ(Run("a = ValidateZ7Object(object) b = ValidateZ7Object(nil)"), "");
    EXPECT_TRUE(Bool("a"));
    EXPECT_EQ(Type("b"), LUA_TBOOLEAN);
    EXPECT_FALSE(Bool("b"));
    EXPECT_TRUE(On("ScriptError").empty()) << "nil is no error";

    ASSERT_EQ(Run("c = ValidateZ7Object({}) d = ValidateZ7Object(12)"), "");
    EXPECT_FALSE(Bool("c"));
    EXPECT_FALSE(Bool("d"));
    // One report for the table and one for the number; the nil before them added none.
    EXPECT_EQ(On("ScriptError").size(), 2u);
}

}  // namespace
