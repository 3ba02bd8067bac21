// The engine's one way into Lua: what a work is handed and hands back, an error said as
// the engine's work's, and the panic function's report where nothing catches an error.
#include "script/LuaAdaptation.h"
#include "script/ProtectedCall.h"
#include "script/ScriptManager.h"

#include "ScriptFixture.h"

#include <string>

namespace {

std::string Errors(const std::vector<Report>& reports) {
    std::string all;
    for (const auto& report : reports) all += report.text + "\n";
    return all;
}

TEST_F(ScriptFixture, AProtectedWorkTakesItsArgumentsAndHandsBackItsResults) {
    // A game that empties the registry takes nothing a work needs.
    for (const char* game : {"", "local r = debug.getregistry() "
                                 "for k in pairs(r) do if type(k) == 'userdata' then r[k] = nil end end"}) {
        SCOPED_TRACE(game);
        ASSERT_EQ(Run(game), "");
        lua_pushinteger(L, 7);
        lua_pushinteger(L, 2);
        lua_pushinteger(L, 3);
        auto add = [](lua_State* state) {
            ASSERT_EQ(lua_gettop(state), 2);
            // Left where they are: what is pushed above them is handed back.
            lua_pushinteger(state, lua_tointeger(state, 1) + lua_tointeger(state, 2));
            lua_pushliteral(state, "and");
        };
        ASSERT_EQ(ScriptManager::RunProtected(L, add, 2, LUA_MULTRET), 0);
        ASSERT_EQ(lua_gettop(L), 3);
        EXPECT_EQ(lua_tointeger(L, 1), 7);
        EXPECT_EQ(lua_tointeger(L, 2), 5);
        EXPECT_STREQ(lua_tostring(L, 3), "and");
        lua_settop(L, 0);

        // A raise ends the work: the arguments go, the error is left, said by the reporter.
        lua_pushinteger(L, 1);
        auto raise = [](lua_State* state) { luaL_error(state, "the work raised"); };
        Reports().clear();
        EXPECT_FALSE(ScriptManager::RunReported(L, String("The work"), raise, 1, 1));
        EXPECT_EQ(lua_gettop(L), 0);
        EXPECT_EQ(Errors(On("ScriptError")), "The work: the work raised\n");
    }
}

// The entry function of the engine's works is out of the registry, but a game's metamethod
// met by a work finds it on the stack. Called by the game with anything at all, it runs no
// work and raises; the engine's works go on as before. (Each row met a wild jump or a null
// job with the entry reading its first argument as the engine's job.)
TEST_F(ScriptFixture, TheEntryOfTheEnginesWorksCalledByAGameRunsNothing) {
    // A work meets the game's __index, which takes the function two levels up: the entry.
    ASSERT_EQ(Run("FOUND = setmetatable({}, {__index = function() ENTRY = debug.getinfo(2, 'f').func end})"), "");
    auto read = [](lua_State* state) {
        lua_getglobal(state, "FOUND");
        lua_getfield(state, -1, "x");
    };
    ASSERT_EQ(ScriptManager::RunProtected(L, read), 0);
    lua_getglobal(L, "ENTRY");
    ASSERT_EQ(lua_tocfunction(L, -1), &ScriptManager::EnterProtectedWork);
    lua_pop(L, 1);
    for (const char* registry : {"", "for k, v in pairs(debug.getregistry()) do if type(v) == 'function' then "
                                     "error('the registry holds a function') end end"})
        EXPECT_EQ(Run(registry), "");

    // Light userdata the game reaches: the registry's keys, a null one, one of the stack's.
    int onTheStack = 0;
    lua_pushlightuserdata(L, nullptr);
    lua_setglobal(L, "NULL");
    lua_pushlightuserdata(L, &onTheStack);
    lua_setglobal(L, "STACKED");
    const char* rows[] = {
        "ENTRY()",
        "ENTRY(nil)",
        "ENTRY({})",
        "ENTRY(newproxy())",
        "ENTRY(newproxy(true), 1, 2)",
        "ENTRY(NULL)",
        "ENTRY(STACKED, 'x')",
        "for k in pairs(debug.getregistry()) do if type(k) == 'userdata' then ENTRY(k) end end",
        "ENTRY(ENTRY)",
        "ENTRY(io.stdout)",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Run(std::string("local ok, e = pcall(function() ") + row +
                      " end) assert(not ok and e:find(\"the engine's own\", 1, true), tostring(e))"),
                  "");
        // And a work runs as before.
        lua_pushinteger(L, 5);
        auto twice = [](lua_State* state) { lua_pushinteger(state, 2 * lua_tointeger(state, 1)); };
        ASSERT_EQ(ScriptManager::RunProtected(L, twice, 1, 1), 0);
        EXPECT_EQ(lua_tointeger(L, -1), 10);
        lua_settop(L, 0);
    }

    // The game's hook at the entry's call event runs a work of its own (a field read
    // through a metatable): the engine's call enters its own job after it.
    ASSERT_EQ(Run("V = setmetatable({x = 1, y = 0, z = 0}, {}) HOOKED = 0 "
                  "debug.sethook(function() if HOOKED == 0 then HOOKED = 1 VectorNormalize(V) HOOKED = 2 end end, 'c')"),
              "");
    ASSERT_EQ(Run("HOOKED = 0"), "");
    lua_pushinteger(L, 4);
    auto twice = [](lua_State* state) { lua_pushinteger(state, 2 * lua_tointeger(state, 1)); };
    EXPECT_EQ(ScriptManager::RunProtected(L, twice, 1, 1), 0) << lua_tostring(L, -1);
    EXPECT_EQ(lua_tointeger(L, -1), 8);
    lua_settop(L, 0);
    EXPECT_EQ(Run("debug.sethook() assert(HOOKED == 2, HOOKED)"), "");
}

// A full collection goes on past a failing finalizer: every one is run and said.
TEST_F(ScriptFixture, ACollectionSaysEachFailingFinalizerAndCollectsTheRest) {
    ASSERT_EQ(Run("ran = 0 for i = 1, 3 do local u = newproxy(true) "
                  "getmetatable(u).__gc = function() ran = ran + 1 error('finalizer ' .. i .. ' failed', 0) end end"),
              "");
    Reports().clear();
    ScriptManager::CollectGarbage();
    EXPECT_EQ(Number("ran"), 3);
    const std::string errors = Errors(On("ScriptError"));
    for (const char* i : {"1", "2", "3"})
        EXPECT_NE(errors.find(std::string("The garbage collection: finalizer ") + i + " failed"), std::string::npos)
            << errors;
}

// The game's collectgarbage("restart") lets the engine step the collector again and takes
// no step itself: a raising finalizer due then is said at the engine's next step in the
// game's code, not raised by the restart (with or without a stop before it).
TEST_F(ScriptFixture, ARestartRaisesNoFinalizersError) {
    for (const char* before : {"", "collectgarbage('stop') "}) {
        SCOPED_TRACE(before);
        Reports().clear();
        ASSERT_EQ(Run(std::string(before) +
                      "getmetatable(newproxy(true)).__gc = function() error('finalizer failed', 0) end "
                      "collectgarbage('setpause', 0) collectgarbage('setstepmul', 1000000) "
                      "local ok, e = pcall(collectgarbage, 'restart') restarted, err = tostring(ok), tostring(e) "
                      "collectgarbage('setpause', 200) collectgarbage('setstepmul', 200)"),
                  "");
        EXPECT_EQ(Text("restarted"), "true") << Text("err");
        EXPECT_EQ(Errors(On("ScriptError")), "The garbage collection: finalizer failed\n");
    }
}

// The 5.0 report of a failed text goes to the game's "_ALERT"; one that fails in turn is said.
TEST_F(ScriptFixture, AFailingAlertOfAFailedTextIsSaid) {
    ASSERT_EQ(Run("function _ALERT(text) alerted = text error('the alert failed', 0) end"), "");
    Reports().clear();
    EXPECT_NE(lua_dostring(L, "error('the text failed', 0)"), 0);
    EXPECT_EQ(Text("alerted"), "the text failed");
    EXPECT_EQ(Errors(On("ScriptError")), "_ALERT: the alert failed\n");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptFixture, AnErrorWhereNothingCatchesItIsSaidBeforeTheProcessEnds) {
    EXPECT_EXIT(
        {
            lua_pushliteral(L, "raised outside");
            lua_error(L);
        },
        testing::ExitedWithCode(1), "nothing could catch it; the game ends: raised outside");
}

}  // namespace
