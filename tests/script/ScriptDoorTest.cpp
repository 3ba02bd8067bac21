// The engine's own reads and calls of the game's values behind the door (a global read
// through a strict script's `_G.__index`, the library function a global names, a value's
// `__tostring`): a script function's body that starts a thread or runs a text meets the
// game's error there, says it or hands it on, and is never unwound past what it holds.
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptExecution.h"
#include "script/ScriptThreads.h"

#include "Holds.h"
#include "ScriptFixture.h"

#include <string>

LuaFunctionList LuaDoorProbeFunctions;

// Holds, and starts its argument as a script thread as the engine starts a callback's;
// gives "held".
SCRIPT_FUNCTION(LuaDoorProbe, 1, TestHoldAndStart, "text TestHoldAndStart(f)", "") {
    frame.AcceptAny();
    Hold hold;
    lua_settop(L, 1);
    ScriptManager::StartCallbackThread(L, 1, String("held"));
    lua_settop(L, 0);
    lua_pushliteral(L, "held");
    return frame.Results(1);
}

// Holds, and runs its argument as a script text as the engine runs one; gives the first
// result's text, or "held" when there is none.
SCRIPT_FUNCTION(LuaDoorProbe, 2, TestHoldAndDo, "text TestHoldAndDo(text)", "") {
    frame.AcceptAny();
    Hold hold;
    const String text(lua_tostring(L, 1) ? lua_tostring(L, 1) : "");
    lua_settop(L, 0);
    const DCArray<String> results = ScriptManager::DoString(text);
    if (results.GetSize() > 0)
        lua_pushstring(L, results[0].c_str());
    else
        lua_pushliteral(L, "held");
    return frame.Results(1);
}

namespace {

class ScriptDoorTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        ScriptManager::RegisterCategory(LuaDoorProbeFunctions);
        ASSERT_EQ(Run("function Strict() setmetatable(_G, {__index = function(t, k) "
                      "error('undeclared global ' .. tostring(k), 2) end}) end "
                      "CO, LS, TS = coroutine, loadstring, tostring"),
                  "");
        Hold::sAlive = 0;
    }
};

TEST_F(ScriptDoorTest, ABodyMeetsTheGamesErrorBehindTheDoor) {
    const struct {
        const char* what;
        const char* call;  // sets got; the globals are put back after it
        const char* got;
        const char* says;  // on "ScriptError" ("": nothing)
    } rows[] = {
        // The coroutine is made (coroutine.create), then coroutine.resume read for its first slice.
        {"a thread started with a coroutine table of the game's that has no resume",
         "coroutine = setmetatable({create = CO.create}, {__index = function(t, k) error('no ' .. k, 0) end}) "
         "got = TestHoldAndStart(function() end)",
         "held", "held: no resume"},
        {"a thread started with coroutine gone, strict globals",
         "coroutine = nil Strict() got = TestHoldAndStart(function() end)", "held", "undeclared global coroutine"},
        {"a text run with loadstring gone, strict globals", "loadstring = nil Strict() got = TestHoldAndDo('1')",
         "held", "The script text \"return 1\": undeclared global loadstring"},
        {"a text run with a loadstring that raises",
         "loadstring = function() error('no loading', 0) end got = TestHoldAndDo('1')", "held",
         "The script text \"return 1\": no loading"},
        // A result whose text cannot be had is empty, and why is said.
        {"a text's result read with tostring gone, strict globals",
         "tostring = nil setmetatable(_G, {__index = function(t, k) error('undeclared global ' .. k, 2) end}) "
         "got = TestHoldAndDo('1')",
         "",
         "The results of the script text \"return 1\": undeclared global tostring"},
        {"a text's result whose __tostring raises",
         "got = TestHoldAndDo('setmetatable({}, {__tostring = function() error(\"no text\", 0) end})')", "",
         "Result 1 of the script text \"return setmetatable({}, {__tostring = function() error(\"no text\", 0) "
         "end})\": no text"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Hold::sAlive = 0;
        Reports().clear();
        ASSERT_EQ(Run(row.call), "");
        ASSERT_EQ(Run("setmetatable(_G, nil) coroutine, loadstring, tostring = CO, LS, TS"), "");
        EXPECT_EQ(Text("got"), row.got);
        EXPECT_EQ(Hold::sAlive, 0);
        EXPECT_FALSE(ScriptManager::InFunctionBody());
        std::string errors;
        for (const Report& r : On("ScriptError")) errors += r.text + "\n";
        if (*row.says)
            EXPECT_NE(errors.find(row.says), std::string::npos) << errors;
        else
            EXPECT_EQ(errors, "");
    }
}

}  // namespace
