/*
 * Defines a small category of script functions and checks how such functions are registered,
 * called and reported on. Each SCRIPT_FUNCTION makes a record in the list LuaTestFunctions, and
 * the fixture registers that list before each test so that scripts can call the functions by name.
 * A call passes through its frame, which checks the argument count on the way in and the result
 * count on the way out; wrong counts arrive as ScriptError reports and trace lines as
 * ScriptOutput, and the tests read both. The last test leaves this category aside and walks the
 * engine's own category table for consistency.
 */
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptExecution.h"
#include "script/ScriptNumber.h"

#include "ScriptFixture.h"

#include <cstring>
#include <set>
#include <string>

// A category of the tests' own, its records defined out of list order.
LuaFunctionList LuaTestFunctions;

SCRIPT_FUNCTION(LuaTest, 2, TestEcho, "float TestEcho(value)", "Gives its argument back.") {
    // A false Accept has already reported the wrong count and emptied the stack, so the only thing
    // left is to return no results.
    if (!frame.Accept(1)) return 0;
    float value = ScriptManager::ToNumber(L, 1);
    // The argument has to be read before this. Clearing the stack leaves the result alone on it;
    // with the argument still there, two values would stand where one is declared.
    lua_settop(L, 0);
    ScriptManager::PushNumber(L, value);
    return frame.Results(1);
}

// Position 1 although defined second, so it must end up as the list's head.
SCRIPT_FUNCTION(LuaTest, 1, TestNothing, "nil TestNothing()", "") {
    if (!frame.Accept(0)) return 0;
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaTest, 4, TestTraceFirst, "nil TestTraceFirst(a)", "") {
    // Traces before it counts, so that a call refused for its arguments still leaves its trace
    // line.
    if (!frame.TraceThenAccept(1)) return 0;
    lua_settop(L, 0);
    return frame.Results(0);
}

// Leaves two values and declares one on purpose, to set off the report on results.
SCRIPT_FUNCTION(LuaTest, 3, TestTooMany, "bool TestTooMany()", "") {
    frame.AcceptAny();
    lua_settop(L, 0);
    lua_pushboolean(L, 1);
    lua_pushboolean(L, 0);
    return frame.Results(1);
}

namespace {

class RegistrationTest : public ScriptFixture {
protected:
    void SetUp() override {
        // The base comes first, because registering needs the script host it starts.
        ScriptFixture::SetUp();
        ScriptManager::RegisterCategory(LuaTestFunctions);
    }
    // Traces are switched by name, not through the fixture's state. Turning all four off here also
    // covers a test that an ASSERT ended before its own cleanup.
    void TearDown() override {
        for (const char* name : {"TestEcho", "TestNothing", "TestTraceFirst", "TestTooMany"})
            ScriptManager::SetTrace(name, false);
        ScriptFixture::TearDown();
    }
};

TEST_F(RegistrationTest, RecordsKeepTheirListPositionsAndRegisterTheirTexts) {
    std::vector<std::string> names;
    for (LuaFunctionRegObject* r = LuaTestFunctions.mpHead; r; r = LuaFunctionList::Next(r)) {
        names.push_back(r->mName);
        EXPECT_STREQ(r->mCategory, "LuaTest");
        EXPECT_TRUE(ScriptManager::GetRegistrationSet().count(r));
    }
    // Definition order gives positions 2, 1, 4, 3; the list must come out as 1, 2, 3, 4.
    EXPECT_EQ(names, (std::vector<std::string>{"TestNothing", "TestEcho", "TestTooMany", "TestTraceFirst"}));
    EXPECT_EQ(LuaTestFunctions.mCount, 4);
    EXPECT_STREQ(LuaTestFunctions.mpHead->mPrototype, "nil TestNothing()");
    // select('#') tells no results from a single nil, which a plain assignment could not.
    EXPECT_EQ(Run("x = TestEcho(2.5) n = select('#', TestNothing())"), "");
    EXPECT_EQ(Number("x"), 2.5);
    EXPECT_EQ(Number("n"), 0);
    EXPECT_TRUE(On("ScriptError").empty());
}

TEST_F(RegistrationTest, AWrongCountIsOneReportAnEmptyStackAndNoResults) {
    EXPECT_EQ(Run("x = 7\nx = TestEcho(1, 2)"), "");
    EXPECT_EQ(Type("x"), LUA_TNIL);
    auto errors = On("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text.rfind("test:2", 0), 0u) << errors[0].text; // the location first
    EXPECT_NE(errors[0].text.find("TestEcho"), std::string::npos);

    lua_getglobal(L, "TestEcho");
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2);
    // LUA_MULTRET keeps whatever the function returns, so a top of 0 shows that neither arguments
    // nor results were left behind.
    lua_call(L, 2, LUA_MULTRET);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(On("ScriptError").size(), 2u);
}

// A report names the calling script's line one way, as Lua's own errors do, however the
// function was reached: never "@places.lua" nor pcall's "=[C]:-1".
TEST_F(RegistrationTest, AReportNamesTheCallingScriptsLineHoweverTheFunctionIsCalled) {
    const struct {
        const char* how;
        const char* script;
        const char* place;
    } cases[] = {
        {"a plain call", "TestEcho()", "places.lua:1"},
        {"under pcall", "\npcall(TestEcho)", "places.lua:2"},
        {"under pcall in a function", "local function f()\n pcall(TestEcho, 1, 2) end\n\nf()", "places.lua:2"},
        {"in a thread", "ThreadStart(function()\n\n TestEcho() end)", "places.lua:3"},
        {"in a coroutine under pcall", "coroutine.wrap(function()\n pcall(TestEcho) end)()", "places.lua:2"},
        {"in a callback", "function OnTestCallback()\n TestEcho() end", "places.lua:2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The cases share one host, and each expects exactly one report.
        Reports().clear();
        ASSERT_EQ(Run(c.script, "@places.lua"), "");
        // This script only defines the function; the call has to come from the host for the report
        // to arise.
        if (std::strstr(c.script, "OnTestCallback")) ScriptManager::CallFunction(String("OnTestCallback"));
        auto errors = On("ScriptError");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, std::string(c.place) + ": TestEcho: wrong number of arguments");
    }
}

TEST_F(RegistrationTest, AWrongResultCountIsReportedAndTheResultsStay) {
    EXPECT_EQ(Run("a, b = TestTooMany()"), "");
    EXPECT_EQ(Run("assert(a == true and b == false)"), "");
    auto errors = On("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("TestTooMany"), std::string::npos);
}

TEST_F(RegistrationTest, TraceGivesOneOutputLinePerCallOnlyWhileOn) {
    ScriptManager::SetTrace("TestEcho", true);
    // Must not switch off the trace set just above; the unknown name after it must do no harm
    // either.
    ScriptManager::SetTrace("testecho", false); // names compare exactly
    ScriptManager::SetTrace("NoSuchFunction", true);
    EXPECT_EQ(Run("TestEcho(1)\nTestEcho(2)\nTestNothing()"), "");
    auto output = On("ScriptOutput");
    ASSERT_EQ(output.size(), 2u);
    EXPECT_EQ(output[0].text, "test:1");
    EXPECT_EQ(output[1].text, "test:2");
    ScriptManager::SetTrace("TestEcho", false);
    EXPECT_EQ(Run("TestEcho(1)"), "");
    EXPECT_EQ(On("ScriptOutput").size(), 2u);

    // A trace line before the count check shows even for a refused call.
    ScriptManager::SetTrace("TestTraceFirst", true);
    EXPECT_EQ(Run("TestTraceFirst()"), "");
    EXPECT_EQ(On("ScriptOutput").size(), 3u);
    EXPECT_EQ(On("ScriptError").size(), 1u);
}

// Some records get their texts only when they are registered: the host is started first.
class ScriptCategoriesTest : public ScriptFixture {};

TEST_F(ScriptCategoriesTest, TheCategoryTableAndEveryLandedRecordFitTogether) {
    int total = 0;
    std::set<std::string> names;
    for (int i = 0; i < kScriptCategoryCount; ++i) {
        const ScriptCategory& category = kScriptCategories[i];
        SCOPED_TRACE(category.name ? category.name : "(unnamed)");
        total += category.functionCount;
        const LuaFunctionList& list = *category.list;
        EXPECT_LE(list.mCount, category.functionCount);
        // Starting from 0 and growing strictly, positions begin at 1 or later and cannot repeat,
        // though gaps are allowed.
        int last = 0;
        for (LuaFunctionRegObject* r = list.mpHead; r; r = LuaFunctionList::Next(r)) {
            EXPECT_GT(r->GetPosition(), last) << r->mName;
            EXPECT_LE(r->GetPosition(), category.functionCount) << r->mName;
            last = r->GetPosition();
            EXPECT_STREQ(r->mCategory, category.name);
            // The set spans all categories, because the functions share Lua's one table of globals
            // and a second of the same name would replace the first.
            EXPECT_TRUE(names.insert(r->mName).second) << r->mName;
            EXPECT_NE(std::strchr(r->mPrototype, '('), nullptr) << r->mName;
        }
    }
    EXPECT_EQ(total, 529);
    EXPECT_STREQ(kScriptCategories[0].name, "LuaActing");
    EXPECT_STREQ(kScriptCategories[37].name, "LuaString");
    EXPECT_EQ(kScriptCategories[37].functionCount, 2);
    EXPECT_EQ(kScriptCategories[38].name, nullptr);
    EXPECT_EQ(kScriptCategories[38].list->mCount, 0);
}

}  // namespace
