// Lua errors that could be met inside a script function's body (a game's finalizer, a
// metamethod or a callback the body runs, the body's own error, a memory error) never
// unwind the body past what it holds, and the collector steps again in the game's code.
#include "script/ProtectedCall.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptConversions.h"

#include "RaisingFinalizers.h"
#include "Holds.h"
#include "ScriptFixture.h"

#include <string>

LuaFunctionList LuaHoldFunctions;

namespace {

// Allocations, each a point where a running collector takes a step.
void Allocate(lua_State* L) {
    for (int i = 0; i < 64; ++i) {
        lua_newtable(L);
        lua_pop(L, 1);
    }
}
}  // namespace

// Holds; calls its first argument, when a function, as the engine calls into scripts
// (protected); reads its second as a vector; allocates; gives "held".
SCRIPT_FUNCTION(LuaHold, 1, TestHoldAndCall, "text TestHoldAndCall(f,vector)", "") {
    frame.AcceptAny();
    Hold hold;
    if (lua_isfunction(L, 1)) {
        lua_pushvalue(L, 1);
        if (ScriptManager::ProtectedCall(L, 0, 0) != 0) lua_pop(L, 1);
    }
    Vector3 vector;
    if (lua_istable(L, 2)) ScriptManager::ToVector3(L, 2, vector);
    lua_settop(L, 0);
    Allocate(L);
    lua_pushliteral(L, "held");
    return frame.Results(1);
}

// Holds, then raises "refused" in the calling script.
SCRIPT_FUNCTION(LuaHold, 2, TestHoldAndRaise, "nil TestHoldAndRaise()", "") {
    frame.AcceptAny();
    Hold hold;
    Allocate(L);
    lua_pushliteral(L, "refused");
    return frame.RaiseAfterReturn();
}

namespace {

class ErrorsInsideFunctionsTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        ScriptManager::RegisterCategory(LuaHoldFunctions);
        ASSERT_EQ(Run(kRaisingFinalizers), "");
        Hold::sAlive = 0;
    }
};

TEST_F(ErrorsInsideFunctionsTest, AnErrorMetInsideABodyLetsGoOfWhatItHoldsFirst) {
    const struct {
        const char* source;
        const char* call; // sets err
        // What the game's pcall caught ("ok" when nothing); null for either: a finalizer
        // left due runs once the body has returned, still inside the pcall.
        const char* err;
    } rows[] = {
        {"a finalizer due when the body starts", "err = Hit(TestHoldAndCall)", nullptr},
        {"a finalizer made due by the script the body calls",
         "err = Try(TestHoldAndCall, function() Prime() ARM = true end)", nullptr},
        {"a finalizer made due by a metamethod the body's reader meets",
         "err = Try(TestHoldAndCall, nil, setmetatable({}, {__index = function(t, k)"
         " if k == 'z' then Prime() ARM = true end return 1 end}))",
         nullptr},
        {"a metamethod that raises in the body's reader",
         "err = Try(TestHoldAndCall, nil, setmetatable({}, {__index = function() error('index raised') end}))",
         "ok"},
        {"a callback of the body's that raises", "err = Try(TestHoldAndCall, function() error('raised') end)", "ok"},
        {"the body's own error", "err = Hit(TestHoldAndRaise)", "refused"},
        // A finalizer due as ThreadStart makes its coroutine runs in a step of the engine's,
        // which says its error: ThreadStart goes on.
        {"a finalizer due where ThreadStart makes its coroutine", "err = Hit(ThreadStart, function() end)", "ok"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        Hold::sAlive = 0; // each row on its own
        ASSERT_EQ(Run(row.call), "");
        if (row.err) EXPECT_EQ(Text("err"), row.err);
        EXPECT_EQ(Hold::sAlive, 0);
        EXPECT_FALSE(ScriptManager::InFunctionBody());
    }
}

// The game's allocation limit holds for its own work, not inside a body: a memory
// error there would unwind the body past what it holds.
TEST_F(ErrorsInsideFunctionsTest, ABodyIsNotRefusedMemoryTheScriptWouldBe) {
    ASSERT_EQ(Run("collectgarbage('stop') err = 0 "
                  "function CallIt() local ok, r = pcall(TestHoldAndCall) err = r end "
                  "function Grow() local t = {} for i = 1, 1000 do t[i] = {} end end"),
              "");
    ScriptManager::SetAllocationLimit(ScriptManager::GetMemoryInUse() + 512);
    int status[2];
    for (int i = 0; i < 2; ++i) {
        lua_getglobal(L, i == 0 ? "CallIt" : "Grow");
        status[i] = ScriptManager::ProtectedCall(L, 0, 0);
        lua_settop(L, 0);
    }
    ScriptManager::SetAllocationLimit(0);
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(Text("err"), "held");
    EXPECT_EQ(Hold::sAlive, 0);
    EXPECT_EQ(status[1], LUA_ERRMEM); // the limit holds for the script's own work
}

// A game that stopped the collector keeps it stopped across the engine's functions,
// whether it stopped it before the call or in a callback the call ran; one that let it
// run again has it running.
TEST_F(ErrorsInsideFunctionsTest, TheGamesOwnStopOfTheCollectorStands) {
    const struct {
        const char* how;
        const char* before;
        const char* callback;
        bool stopped;
    } rows[] = {
        {"stopped before the call", "collectgarbage('stop')", "nil", true},
        {"stopped in the call's callback", "", "function() collectgarbage('stop') end", true},
        {"stopped, then let run in the callback", "collectgarbage('stop')", "function() collectgarbage('restart') end",
         false},
        {"stopped, then collected in the callback", "collectgarbage('stop')", "function() collectgarbage() end", false},
        {"never stopped", "", "nil", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        // After the call: a finalizer that counts, on garbage, then enough garbage that
        // a running collector ends a cycle.
        // newproxy first: a game that can make finalizers.
        ASSERT_EQ(Run(std::string("newproxy() collectgarbage() collectgarbage('setpause', 100) ") + row.before +
                      " TestHoldAndCall(" + row.callback +
                      ") FIN = 0 getmetatable(newproxy(true)).__gc = function() FIN = FIN + 1 end "
                      "for i = 1, 20000 do local t = {} end collected = tostring(FIN > 0) "
                      "collectgarbage('restart') collectgarbage('setpause', 200)"),
                  "");
        EXPECT_EQ(Text("collected"), row.stopped ? "false" : "true");
    }
}

}  // namespace
