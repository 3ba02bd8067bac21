#include "core/Random.h"
#include "core/WorkWatch.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "script/ScriptExecution.h"
#include "script/ScriptNumber.h"
#include "support/TempFolder.h"

#include "ScriptFixture.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr const char* kLoop = "LUA infinite loop detected!";

int CFunction(lua_State*) { return 0; }

class LuaAdaptationTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        lua_register(L, "cfunc", CFunction);
    }

    // What a script that sets the global R leaves there, as a text ("(none)" for no text);
    // a script that fails gives its error.
    std::string ResultOf(const std::string& script) {
        const std::string error = Run("R = nil " + script);
        if (!error.empty()) return error;
        lua_getglobal(L, "R");
        const char* text = lua_tostring(L, -1);
        std::string result = text ? text : "(none)";
        lua_settop(L, 0);
        return result;
    }
};

TEST_F(LuaAdaptationTest, NumbersCrossAsSingleFloats) {
    ScriptManager::PushNumber(L, 16777217.0); // 2^24 + 1 has no float
    EXPECT_EQ(lua_tonumber(L, -1), 16777216.0f);
    // A float reaches the script as it is: the float the script's literal 0.1 makes.
    ScriptManager::PushNumber(L, 0.1f);
    EXPECT_EQ(lua_tonumber(L, -1), 0.1f);
    ScriptManager::PushNumber(L, 0.1 + 1e-12);  // narrowed to the float first
    EXPECT_EQ(lua_tonumber(L, -1), 0.1f);
    ScriptManager::PushNumber(L, 1e300);
    EXPECT_TRUE(std::isinf(lua_tonumber(L, -1)));
    lua_pushnumber(L, 0.1);
    EXPECT_EQ(ScriptManager::ToNumber(L, -1), 0.1f);
    lua_pushstring(L, "2.5");
    EXPECT_EQ(ScriptManager::ToNumber(L, -1), 2.5f);
    lua_pushboolean(L, 1);
    EXPECT_EQ(ScriptManager::ToNumber(L, -1), 0.0f);
    lua_settop(L, 0);
    // Scripts themselves count in the same floats.
    EXPECT_EQ(Run("x = 16777217 + 0"), "");
    EXPECT_EQ(Number("x"), 16777216.0);
}

TEST_F(LuaAdaptationTest, TheLoopGuardStopsEndlessCodeWherever_It_Runs) {
    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        {"empty loop", "while true do end"},
        {"C calls", "for i = 1, 300000 do cfunc() end"},
        {"coroutine", "local co = coroutine.create(function() while true do end end)\n"
                      "local ok, e = coroutine.resume(co) error(e, 0)"},
        {"wrap", "coroutine.wrap(function() while true do end end)()"},
        {"after a line hook", "debug.sethook(function() end, 'l') while true do end"},
        {"after a count hook", "debug.sethook(function() end, '', 7) while true do end"},
        {"after a call hook", "debug.sethook(function() end, 'cr') for i = 1, 300000 do cfunc() end"},
        {"inherited hook in a coroutine",
         "debug.sethook(function() end, 'l') local co = coroutine.create(function() while true do end end)\n"
         "local ok, e = coroutine.resume(co) error(e, 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error = Run(c.script, "@loop.lua");
        EXPECT_NE(error.find(kLoop), std::string::npos) << error;
        EXPECT_EQ(error.rfind("loop.lua:", 0), 0u) << error; // located in the looping code
        Run("debug.sethook()");
    }
}

TEST_F(LuaAdaptationTest, TheLimitIsOneHundredThousandInstructionsSinceTheLastLuaCallOrReturn) {
    // A numeric for loop runs one instruction per round, plus a few around it.
    EXPECT_EQ(Run("for i = 1, 99990 do end"), "");
    EXPECT_NE(Run("for i = 1, 100000 do end").find(kLoop), std::string::npos);
    // Calls of Lua functions restart the count, and so does a Lua function
    // returning into Lua code.
    EXPECT_EQ(Run("local function f() end for i = 1, 300000 do f() end"), "");
    EXPECT_EQ(Run("local function f() for i = 1, 90000 do end end f() for i = 1, 90000 do end"), "");
    // Every resume restarts it too.
    EXPECT_EQ(Run("local co = coroutine.create(function() for i = 1, 3 do for j = 1, 90000 do end "
                  "coroutine.yield() end end)\n"
                  "for i = 1, 3 do assert(coroutine.resume(co)) end"),
              "");
    // The same limits with a script's own hook counting every instruction (debug.sethook,
    // a C function, restarts nothing: the loop is a few turns shorter).
    EXPECT_EQ(Run("n = 0 debug.sethook(function() n = n + 1 end, '', 1) for i = 1, 99980 do end "
                  "debug.sethook()"),
              "");
    EXPECT_GT(Number("n"), 99980);
    EXPECT_NE(Run("debug.sethook(function() end, '', 1) for i = 1, 100000 do end").find(kLoop), std::string::npos);
}

// Every run of a Lua function restarts the count, however the loop reaches it: a loop of
// 30,000 turns (six instructions or more each, 180,000 in all) whose every turn runs one
// runs to its end, in the main chunk and in a coroutine.
TEST_F(LuaAdaptationTest, ALoopThatRunsALuaFunctionEveryTurnNeverMeetsTheGuard) {
    struct Case {
        const char* how;
        const char* before;  // run before the loop
        const char* turn;    // the loop's body; else the loop is a generic for over `gen`
    };
    const Case cases[] = {
        {"a call", "", "f()"},
        {"a pcall that succeeds", "", "pcall(f)"},
        {"a pcall that fails", "", "pcall(fail, i)"},
        {"an xpcall that fails, a C handler", "", "xpcall(fail, tostring)"},
        {"an xpcall that fails, a Lua handler", "", "xpcall(fail, handler)"},
        {"coroutine.resume", "local co = coroutine.create(function() while true do coroutine.yield() end end)",
         "coroutine.resume(co)"},
        {"coroutine.wrap", "local co = coroutine.wrap(function() while true do coroutine.yield() end end)", "co()"},
        {"a coroutine.wrap generator in a generic for",
         "local gen = coroutine.wrap(function() for i = 1, 30000 do coroutine.yield(i) end end)", nullptr},
        {"an __index metamethod", "local T = setmetatable({}, {__index = function() return 1 end})", "local x = T.y"},
        {"a table.sort comparator", "local pair = {2, 1}", "table.sort(pair, function(a, b) return a < b end)"},
        {"a string.gsub callback", "", "string.gsub('a', 'a', f)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string loop =
            std::string("local function f() end local function fail(x) error('bad item') end\n"
                        "local function handler(m) return m end\n") +
            c.before + "\nlocal turns = 0\n" +
            (c.turn ? std::string("for i = 1, 30000 do ") + c.turn + " local a, b, c = 1, 2, 3 turns = turns + 1 end"
                    : std::string("for v in gen do local a, b, c = 1, 2, 3 turns = turns + 1 end")) +
            "\nTURNS = turns";
        EXPECT_EQ(Run("TURNS = 0 " + loop), "");
        EXPECT_EQ(Number("TURNS"), 30000);
        EXPECT_EQ(Run("TURNS = 0 local ok, e = coroutine.resume(coroutine.create(function()\n" + loop +
                      "\nend)) assert(ok, e)"),
                  "");
        EXPECT_EQ(Number("TURNS"), 30000);
    }
}

// The count's edges, by bisection: the most turns of `script` (N for %N) that run. Each is the
// limit less the chunk's instructions as Lua compiles it (luac -l): a loop that runs no Lua
// function meets the guard at its 100,001st instruction, and where Lua code ran for a C
// function (it returned, failed, met the guard or yielded) the count starts afresh, as a
// plain loop's does.
TEST_F(LuaAdaptationTest, TheCountsEdgesAreExact) {
    const auto edge = [this](const std::string& script) {
        int ran = 0, met = 300000;
        while (met - ran > 1) {
            const int n = (ran + met) / 2;
            std::string text = script;
            text.replace(text.find("%N"), 2, std::to_string(n));
            const std::string error = Run(text);
            if (error.empty()) {
                ran = n;
            } else {
                EXPECT_NE(error.find(kLoop), std::string::npos) << error;
                met = n;
            }
        }
        return ran;
    };
    struct Case {
        const char* what;
        const char* script;
        int edge;
    };
    const Case cases[] = {
        // 3 LOADKs, FORPREP, N + 1 FORLOOPs, the body's instructions N times, RETURN.
        {"a plain loop", "for i = 1, %N do end", 99994},
        {"a loop calling only a C function", "for i = 1, %N do cfunc() end", 33331},
        {"a loop of failing pcalls that run no Lua code", "for i = 1, %N do pcall(error, 'x') end", 19998},
        // The count handed over where the interpreter calls out (Protect), restarted as the
        // metamethod returns.
        {"after a metamethod",
         "local T = setmetatable({}, {__index = function() return 1 end}) local x = T.y for i = 1, %N do end", 99994},
        {"after a pcall whose Lua function failed",
         "local function fail() error('x') end pcall(fail) for i = 1, %N do end", 99994},
        {"after a pcall whose Lua function met the guard",
         "local function long() while true do end end pcall(long) for i = 1, %N do end", 99994},
        {"after a resume", "local co = coroutine.create(function() end) coroutine.resume(co) for i = 1, %N do end",
         99994},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(edge(c.script), c.edge);
    }
}

// The loop error unwinds like any other: a protected call returns it, with the loop's line,
// and its caller's next lines run (the loop's count, handed over at each C call, ends with it).
TEST_F(LuaAdaptationTest, AProtectedCallContainsTheLoopError) {
    struct Case {
        const char* call;
        bool message;  // the call's second result is the message
    };
    const Case cases[] = {
        {"pcall(long)", true},
        {"xpcall(long, print)", false},  // a C handler: print gives nothing back
        {"xpcall(long, tostring)", true},
        {"xpcall(long, function(m) return m end)", true},
        {"coroutine.resume(coroutine.create(long))", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(Run(std::string("local function long() for i = 1, 200000 do type(i) end end\n"
                                  "ok, e = ") +
                          c.call +
                          "\n"
                          "assert(ok == false) after = 0 for i = 1, 20000 do after = after + 1 end",
                      "@loop.lua"),
                  "");
        EXPECT_EQ(Number("after"), 20000);
        if (c.message) {
            lua_getglobal(L, "e");
            EXPECT_EQ(std::string(lua_tostring(L, -1) ? lua_tostring(L, -1) : ""), std::string("loop.lua:1: ") + kLoop);
            lua_settop(L, 0);
        }
    }
}

TEST_F(LuaAdaptationTest, EveryResumeRestartsACoroutinesCount) {
    ASSERT_EQ(Run("co = coroutine.create(function() for i = 1, 2 do for j = 1, 90000 do end "
                  "coroutine.yield() end end)"),
              "");
    lua_getglobal(L, "co");
    lua_State* co = lua_tothread(L, -1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lua_resume(co, 0), LUA_YIELD);
    }
    lua_settop(L, 0);
}

TEST_F(LuaAdaptationTest, AScriptHookSeesItsEventsAndNotTheGuard) {
    EXPECT_EQ(Run("lines, counts, calls = 0, 0, 0\n"
                  "local function f() end\n"
                  "debug.sethook(function(e) if e == 'line' then lines = lines + 1 end end, 'l')\n"
                  "local a = 1\n"
                  "local b = 2\n"
                  "debug.sethook()\n"
                  "debug.sethook(function(e) counts = counts + 1 end, '', 10)\n"
                  "for i = 1, 1000 do end\n"
                  "debug.sethook()\n"
                  "debug.sethook(function(e) if e == 'call' then calls = calls + 1 end end, 'c')\n"
                  "f() f() cfunc()\n"
                  "debug.sethook()\n"),
              "");
    EXPECT_EQ(Number("lines"), 3);          // the two locals and the sethook line
    EXPECT_NEAR(Number("counts"), 100, 2);  // every 10 instructions
    EXPECT_GE(Number("calls"), 3);          // f, f, cfunc (and sethook itself)
    // gethook shows the script's hook only.
    EXPECT_EQ(Run("h = debug.gethook()"), "");
    EXPECT_EQ(Type("h"), LUA_TNIL);
    EXPECT_EQ(Run("local f = function() end debug.sethook(f, 'cl', 5)\n"
                  "local g, m, c = debug.gethook() debug.sethook()\n"
                  "assert(g == f and m == 'cl' and c == 5)"),
              "");
}

TEST_F(LuaAdaptationTest, RemovingAThreadsScriptHookKeepsTheGuard) {
    ASSERT_EQ(Run("hits = 0 co = coroutine.create(function() coroutine.yield() while true do end end)\n"
                  "debug.sethook(co, function() hits = hits + 1 end, 'l')\n"
                  "assert(coroutine.resume(co))"),
              "");
    double hitsBefore = Number("hits");
    EXPECT_GT(hitsBefore, 0);
    lua_getglobal(L, "co");
    lua_State* co = lua_tothread(L, -1);
    ScriptManager::RemoveScriptHook(co);
    EXPECT_EQ(lua_resume(co, 0), LUA_ERRRUN);
    EXPECT_NE(std::string(lua_tostring(co, -1)).find(kLoop), std::string::npos);
    lua_settop(L, 0);
    EXPECT_EQ(Number("hits"), hitsBefore);
}

// With the wall-clock stop due as a script text runs, the text is not stopped at its first
// step point (where it begins, or as its first call returns) but at its next: the stop comes
// in the game's function a text calls (a loading call's "return LC()"), and a text's own
// lines are stopped all the same.
TEST_F(LuaAdaptationTest, AScriptTextIsStoppedPastItsFirstStepPoint) {
    ASSERT_EQ(Run("function Quick() end"), "");
    struct Watch {
        Watch() { WorkWatch::Start(0.001, 60.0, "LIMIT", false); }
        ~Watch() { WorkWatch::Stop(); }
    } watch;
    WorkWatch::Begin("the frame", 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!WorkWatch::StopDue() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(WorkWatch::StopDue());
    // Stopped as the second call returns: before line 3's first instruction.
    ScriptManager::DoString(String("reached = 1 Quick()\nreached = 2 Quick()\nreached = 3"));
    EXPECT_EQ(Number("reached"), 2);
    const auto said = On("ScriptError");
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said[0].text.find("\"]:3: the frame 1 has run for more than"), std::string::npos) << said[0].text;
}

// A watched value calls the line hook where the interpreter moves it, and nowhere else.
TEST_F(LuaAdaptationTest, AWatchedValueCallsTheLineHookWhereItMoves) {
    const auto lines = [this](const char* loop) {
        EXPECT_EQ(Run(std::string("n = 0 debug.sethook(function(e) if e == 'line' then n = n + 1 end end, 'l')\n") +
                      loop + "\ndebug.sethook()"),
                  "");
        return Number("n");
    };
    // Twelve instructions on one line, and a loop on one line.
    const char* straight = "local a, b, c, d, e, f = 1, 2, 3, 4, 5, 6 a, b, c, d, e, f = 1, 2, 3, 4, 5, 6";
    const char* loop = "local a, b for i = 1, 100 do a = i b = a end";
    const char* moving = "local a, b for i = 1, 100 do a = w b = a end";
    ASSERT_EQ(Run("w = {}"), "");
    const double straightPlain = lines(straight), loopPlain = lines(loop), movingPlain = lines(moving);
    EXPECT_LE(straightPlain, 2);

    lua_getglobal(L, "w");
    EXPECT_TRUE(ScriptManager::MarkWatched(L));
    lua_pushnumber(L, 1);
    EXPECT_FALSE(ScriptManager::MarkWatched(L));
    lua_settop(L, 0);
    // Code that touches nothing watched: no more line events than with nothing watched.
    EXPECT_LE(lines(straight), straightPlain);
    EXPECT_LE(lines(loop), loopPlain);
    // Each move of the watched table (a global read, a register's copy) calls the hook at the
    // next instruction, on the same line too.
    EXPECT_GE(lines(moving), movingPlain + 200);
    // So do its moves into and out of a table slot and an upvalue.
    EXPECT_GE(lines("local t, u = {} local function f() return u end for i = 1, 50 do t.x = w u = t.x end"),
              movingPlain / 2 + 100);
    // Without a hook, watching shows nothing and the guard still holds.
    EXPECT_EQ(Run("local a for i = 1, 1000 do a = w end"), "");
    EXPECT_NE(Run("while true do local a = w end").find(kLoop), std::string::npos);
}

// A line hook is called as Lua calls it, whatever the engine's collection steps do between the
// instructions: a loop that allocates sees no more events than one that does not.
TEST_F(LuaAdaptationTest, ALineHookIsCalledOnceATurnWhereTheCollectorSteps) {
    ASSERT_EQ(Run("local n = 0 local function hook() n = n + 1 end\n"
                  "debug.sethook(hook, 'l') for i = 1, 8000 do local a = 1 local t = {} end debug.sethook()\n"
                  "alloc = n n = 0\n"
                  "debug.sethook(hook, 'l') for i = 1, 8000 do local a = 1 end debug.sethook()\n"
                  "plain = n"),
              "");
    EXPECT_EQ(Number("alloc"), Number("plain"));
    EXPECT_GE(Number("plain"), 8000);
}

TEST_F(LuaAdaptationTest, AnAllocationRefusedIsOneScriptsMemoryError) {
    ScriptManager::CollectGarbage();
    ScriptManager::SetAllocationLimit(ScriptManager::GetMemoryInUse() + 64 * 1024);
    std::string error = Run("local t = {} for i = 1, 1000000 do t[i] = tostring(i) end");
    EXPECT_NE(error.find("not enough memory"), std::string::npos) << error;
    ScriptManager::CollectGarbage();
    EXPECT_EQ(Run("x = 1 + 2"), "");
    EXPECT_EQ(Number("x"), 3);
    ScriptManager::SetAllocationLimit(0);
}

TEST_F(LuaAdaptationTest, Lua50ShimsBehaveAsScriptsExpect) {
    EXPECT_EQ(Run("local t = {} table.setn(t, 5) a = table.getn(t)\n"
                  "b = table.getn({1, 2, 3})\n"
                  "local u = {n = 2, 1, 2, 3} table.setn(u, 7) c = table.getn(u) d = u.n\n"
                  "e = math.mod(7, 3) f = math.mod(-7, 3)\n"
                  "g = '' for w in string.gfind('one two', '%a+') do g = g .. w .. ';' end\n"
                  "h, m = loadlib('x', 'y') i, k = package.loadlib('x', 'y')\n"
                  "collectgarbage(0) collectgarbage() j = collectgarbage('count')"),
              "");
    EXPECT_EQ(Number("a"), 5);
    EXPECT_EQ(Number("b"), 3);
    EXPECT_EQ(Number("c"), 7);
    EXPECT_EQ(Number("d"), 7);
    EXPECT_EQ(Number("e"), 1);
    EXPECT_EQ(Number("f"), -1);
    EXPECT_EQ(Text("g"), "one;two;");
    EXPECT_EQ(Type("h"), LUA_TNIL);
    EXPECT_EQ(Type("m"), LUA_TSTRING);
    EXPECT_EQ(Type("i"), LUA_TNIL);
    EXPECT_EQ(Type("k"), LUA_TSTRING);
    EXPECT_GT(Number("j"), 0);
}

// Lua 5.0's language where 5.1 dropped it: nested long strings, a table given to the generic
// for, and table sizes (a field n, the size table.setn stored) read and kept by the whole
// table library.
TEST_F(LuaAdaptationTest, ScriptsWrittenForLua50RunAsThere) {
    const struct {
        const char* script; // sets R
        const char* result;
    } rows[] = {
        {"R = [[a [[b]] c]]", "a [[b]] c"},
        {"local t = {a = 1, b = 2, c = 3} local n, s = 0, 0 for k, v in t do n = n + 1 s = s + v end R = n .. ' ' .. s",
         "3 6"},
        {"local t = {'x', 'y'} R = '' for i, v in t do R = R .. i .. v end", "1x2y"},
        {"local t = {n = 0} table.insert(t, 'a') table.insert(t, 'b') R = table.getn(t) .. ' ' .. t.n", "2 2"},
        {"local t = {n = 0} table.insert(t, 'a') table.insert(t, 'b')\n"
         "table.insert(t, table.getn(t) + 1, 'x') R = table.concat(t, ',')",
         "a,b,x"},
        {"local u = {'a', 'b', 'c'} table.setn(u, 2) R = table.concat(u) .. ' ' .. table.getn(u)", "ab 2"},
        {"local u = {'a', 'b', 'c'} table.setn(u, 2) R = select('#', unpack(u))", "2"},
        {"local function f(...) return select('#', unpack(arg)) end R = f(1, nil, nil)", "3"},
        {"local t = {n = 2, 'a', 'b', 'c'} R = table.remove(t) .. ' ' .. t.n .. ' ' .. tostring(t[3])", "b 1 c"},
        {"local t = {n = 2, 3, 2, 1} table.sort(t) R = table.concat({t[1], t[2], t[3]}, ',')", "2,3,1"},
        {"local t = {n = 2, 'a', 'b', 'c'} R = '' table.foreachi(t, function(i, v) R = R .. v end)", "ab"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        EXPECT_EQ(ResultOf(row.script), row.result);
    }
    // A table with a __call is called as 5.1 calls it.
    EXPECT_EQ(Run("local it = setmetatable({}, {__call = function(_, _, i) i = i + 1 if i <= 2 then return i end end})\n"
                  "R = 0 for i in it, nil, 0 do R = R + i end"),
              "");
    EXPECT_EQ(Number("R"), 3);
}

// table.getn by Lua 5.0's three rules (a numeric field n, a numeric text too; else the size
// table.setn, table.insert or table.remove last kept; else one less than the first integer
// index holding nil), read alike by the whole table library and unpack; with one departure:
// a value written just past a size table.insert or table.remove kept is seen, where 5.0's
// next table.insert wrote over it. `#t` is 5.1's operator.
TEST_F(LuaAdaptationTest, TableSizesFollowLua50sThreeRules) {
    const struct {
        const char* script; // sets R
        const char* result;
    } rows[] = {
        // The third rule: counted from 1 to the first nil, not 5.1's border.
        {"local t = {'lamp', 'key', 'map'} t[2] = nil local n = table.getn(t) table.insert(t, 'coin')\n"
         "local at for i = 1, 4 do if t[i] == 'coin' then at = i end end\n"
         "local v = 0 table.foreachi(t, function() v = v + 1 end) R = n .. ' ' .. at .. ' ' .. v",
         "1 2 2"},
        {"R = table.getn({1, 2, nil, 4})", "2"},
        {"local t = {} for i = 1, 8 do t[i] = i end t[5] = nil R = table.getn(t) .. ' ' .. select('#', unpack(t))", "4 4"},
        // A size table.setn gave is kept, at the border too.
        {"local t = {1, 2, 3} table.setn(t, 3) t[4] = 4 R = table.getn(t)", "3"},
        {"local t = {} table.setn(t, 1) t[1] = 'a' t[2] = 'b' table.insert(t, 'c') R = table.concat(t, ',')", "a,c"},
        // A field n, a numeric text too, is read and kept as 5.0 keeps it.
        {"R = table.getn({n = '3'})", "3"},
        {"local t = {n = '2', 'a', 'b', 'c'} table.insert(t, 'x') R = table.concat(t, ',') .. ' ' .. type(t.n) .. ' ' .. t.n",
         "a,b,x number 3"},
        {"local t = {n = 1, 'a'} t[2] = 'b' table.insert(t, 'c') R = table.concat(t, ',') .. ' ' .. t.n", "a,c 2"},
        {"R = table.getn({n = 'x', 'a'}) .. ' ' .. table.getn({n = -1, 'a', 'b'}) .. ' ' .. table.getn({n = 2^40, 'a'})",
         "1 2 1"},
        // A size out of an int's reach is none, and an insert after it stays inside one.
        {"local t = {n = 2^31 - 1} table.insert(t, 'x') R = t[1] .. ' ' .. table.getn({n = 2^31 - 1})", "x 0"},
        // The departure: a value written past a size the library kept is seen.
        {"local t = {} table.insert(t, 'a') t[table.getn(t) + 1] = 'b' table.insert(t, 'c') R = table.concat(t, ',')",
         "a,b,c"},
        {"local t = {} table.insert(t, 'a') t[#t + 1] = 'b' table.insert(t, 'c') R = table.concat(t, ',')", "a,b,c"},
        {"local t = {} table.insert(t, 'a') for i = 2, 5 do t[table.getn(t) + 1] = i end R = table.getn(t)", "5"},
        {"local t = {'a', 'b', 'c'} table.remove(t) t[table.getn(t) + 1] = 'x' table.insert(t, 'y') R = table.concat(t, ',')",
         "a,b,x,y"},
        // ... but a size the library kept while the slot past it was taken is 5.0's.
        {"local t = {'a', nil, 'c'} table.insert(t, 'b') R = table.getn(t) .. ' ' .. table.concat(t, ',')", "2 a,b"},
        // ... and a slot emptied below a kept size does not shrink it.
        {"local t = {} table.insert(t, 'a') table.insert(t, 'b') t[2] = nil R = table.getn(t)", "2"},
        // The library reads one size.
        {"local t = {3, 1, nil, 2} table.sort(t) local n = 0 table.foreachi(t, function() n = n + 1 end)\n"
         "R = table.concat(t, ',') .. ' ' .. select('#', unpack(t)) .. ' ' .. n .. ' ' .. table.remove(t)",
         "1,3 2 2 3"},
        // 5.1's operator is its own.
        {"local t = {1, 2, 3} table.setn(t, 1) R = #t .. ' ' .. table.getn(t)", "3 1"},
        // A kept size is the table's own: the registry's tables taken, it stays.
        {"local t = {'a', 'b', 'c'} table.setn(t, 1) table.insert(t, 'x') local r = debug.getregistry()\n"
         "for k, v in pairs(r) do if type(k) == 'userdata' and type(v) == 'table' then r[k] = nil end end\n"
         "collectgarbage() R = table.getn(t) .. ' ' .. table.concat(t, ',')",
         "2 a,x"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        EXPECT_EQ(ResultOf(row.script), row.result);
    }
}

// A size kept for a table goes with the table: tables that had one, once collected, leave
// nothing behind.
TEST_F(LuaAdaptationTest, AKeptSizeGoesWithItsTable) {
    ScriptManager::CollectGarbage();
    const auto before = ScriptManager::GetMemoryInUse();
    EXPECT_EQ(Run("local function some() for i = 1, 1000 do table.insert({}, i) table.setn({}, i) end end\n"
                  "for i = 1, 20 do some() end"),
              "");
    ScriptManager::CollectGarbage();
    EXPECT_LE(ScriptManager::GetMemoryInUse(), before + 4096);
}

// Places where Lua 5.1.5 itself met undefined behaviour (the test build halts at a
// sanitizer's report), or counted 2^31 rounds, each given a script's answer.
TEST_F(LuaAdaptationTest, LuasOwnFaultsAreMended) {
    const struct {
        const char* script; // sets R
        const char* result;
    } rows[] = {
        // An empty text from a null pointer: io.read(0), and a read at the end of a file.
        {"local f = io.tmpfile() f:write('x') f:seek('set')\n"
         "R = tostring(f:read(0)) .. tostring(f:read(1)) .. tostring(f:read(0)) .. '|' .. f:read('*a') .. '|' f:close()",
         "xnil||"},
        // The key -2^31, as a constant and computed.
        {"local t = {} t[-2147483648] = 'low' R = t[-2^31] .. ' ' .. string.format('%d', -2147483648)",
         "low -2147483648"},
        // unpack's range counted past an int, and its last index.
        {"R = select(2, pcall(unpack, {}, -2^31, 2^30))", "too many results to unpack"},
        {"R = select('#', unpack({}, 2^31 - 1, 2^31 - 1))", "1"},
        // string.rep below 1 and of the empty text.
        {"R = '[' .. string.rep('ab', -2^31) .. string.rep('', 2^30) .. ']'", "[]"},
        // table.insert below 1.
        {"R = select(2, pcall(table.insert, {}, -2^31, 'x'))",
         "bad argument #2 to '?' (position out of bounds)"},
        // os.time's fields offset out of an int.
        {"R = select(2, pcall(os.time, {year = -2^31, month = 1, day = 1}))",
         "field 'year' is out of range in date table"},
        // A negative level: no lost tail calls counted up to 0.
        {"R = debug.traceback('x', -3) .. ' ' .. tostring(debug.getinfo(-1))", "x\nstack traceback: nil"},
        // io's metatable given to a proxy of the game's: no file.
        {"local r = debug.getregistry() local m = r['FILE*'] local p = newproxy(true) r['FILE*'] = getmetatable(p)\n"
         "local ok, e = pcall(io.close, p) r['FILE*'] = m R = e .. ' ' .. tostring(io.type(p))",
         "bad argument #1 to '?' (FILE* expected, got userdata) nil"},
        // A file whose environment lost io's close.
        {"local f = io.tmpfile() local env = debug.getfenv(f) debug.setfenv(f, {})\n"
         "local ok, e = pcall(io.close, f) debug.setfenv(f, env) f:close() R = e",
         "bad argument #1 to '?' (a file without io's close)"},
        // os.date's year for a time 2^31 years on (UTC: nil where the C library has none).
        {"local d = os.date('!*t', 15778462 * 2^32) R = tostring(d == nil or d.year >= 2^31)", "true"},
        // A local number and a traceback's level at an int's ends.
        {"R = tostring(select(2, pcall(function(a) return debug.getlocal(1, -2^31) end, 1)))", "nil"},
        {"R = debug.traceback('x', 2^31 - 1)", "x\nstack traceback:"},
        // pcall's status above more results than a C function's room.
        {"R = select('#', pcall(unpack, {}, 1, 30)) .. ' ' .. select('#', xpcall(function() return unpack({}, 1, 30) end, print))",
         "31 31"},
        // A pattern deeper than the C stack.
        {"R = select(2, pcall(string.match, string.rep('a', 100000), string.rep('a?', 100000)))",
         "pattern too complex"},
        // The engine's math.random over the whole int range.
        {"local x = math.random(-2^31, 2^30) R = tostring(x >= -2^31 and x <= 2^30)", "true"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        EXPECT_EQ(ResultOf(row.script), row.result);
    }
}

// The functions that make a userdata a game may give a finalizer or give one a metatable
// are wrapped (the userdata counted, the metatables noted: their finalizers run through the
// engine's routine, Collector.h), and so is collectgarbage (the collector's rule): they
// answer as Lua's own, argument errors named and placed alike.
TEST_F(LuaAdaptationTest, TheWrappedLibraryFunctionsAnswerAsLuasOwn) {
    const struct {
        const char* call;
        const char* result; // tostring of the first result, or the error's text
    } rows[] = {
        {"getmetatable()", "test:1: bad argument #1 to 'getmetatable' (value expected)"},
        {"newproxy(1)", "test:1: bad argument #1 to 'newproxy' (boolean or proxy expected)"},
        {"debug.setmetatable()", "test:1: bad argument #2 to 'setmetatable' (nil or table expected)"},
        {"type(getmetatable(newproxy(true)))", "table"},
        {"getmetatable(setmetatable({}, {__metatable = 'locked'}))", "locked"},
        {"type(debug.getregistry())", "table"},
        {"collectgarbage('nope')", "test:1: bad argument #1 to 'collectgarbage' (invalid option 'nope')"},
        {"collectgarbage('step', 'x')", "test:1: bad argument #2 to 'collectgarbage' (number expected, got string)"},
        {"collectgarbage('setpause', 'x')", "test:1: bad argument #2 to 'collectgarbage' (number expected, got string)"},
        {"collectgarbage('count') > 0", "true"},
        {"io.open()", "test:1: bad argument #1 to 'open' (string expected, got no value)"},
        {"io.lines('no such file')", "test:1: bad argument #1 to 'lines' (no such file: No such file or directory)"},
        {"io.input({})", "test:1: bad argument #1 to 'input' (FILE* expected, got table)"},
        {"io.type(io.tmpfile())", "file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        ASSERT_EQ(Run(std::string("local ok, r = pcall(function() return ") + row.call + " end) R = tostring(r)"), "");
        EXPECT_EQ(Text("R"), row.result);
    }
}

TEST_F(LuaAdaptationTest, MathRandomDrawsFromTheEngineSequence) {
    EngineSeedRand(7);
    int draws[3];
    for (int& d : draws) d = EngineRand();
    ASSERT_EQ(Run("math.randomseed(7) a = math.random() b = math.random(10) c = math.random(5, 8)"), "");
    EXPECT_EQ(Number("a"), float(draws[0] % 32767) / 32767.0f);
    EXPECT_EQ(Number("b"), std::floor(float(draws[1] % 32767) / 32767.0f * 10.0f) + 1);
    EXPECT_EQ(Number("c"), std::floor(float(draws[2] % 32767) / 32767.0f * 4.0f) + 5);
    EXPECT_NE(Run("math.random(0)").find("interval is empty"), std::string::npos);
    EXPECT_NE(Run("math.random(1, 2, 3)").find("wrong number of arguments"), std::string::npos);
}

class ScriptFilesTest : public LuaAdaptationTest {
protected:
    void SetUp() override {
        LuaAdaptationTest::SetUp();
        mFolder.Write("run.lua", "ran = (ran or 0) + 1 return 'a', 'b'");
        mFolder.Write("mod.lua", "loaded = ... return {value = 42}");
        mFolder.Write("broken.lua", "this is not lua");
        mRoot = new DirectoryWin32(String(mFolder.EnginePath().c_str()), true);
        mFiles.AddRoot(mRoot, true);
    }
    void TearDown() override {
        mFiles.RemoveRoot(mRoot);
        delete mRoot;
        LuaAdaptationTest::TearDown();
    }
    TempFolder mFolder;
    FileSysBase mFiles;
    DirectoryWin32* mRoot = nullptr;
};

TEST_F(ScriptFilesTest, DofileLoadfileAndRequireReadThroughTheEngineFiles) {
    EXPECT_EQ(Run("x, y = dofile('run.lua') f = loadfile('run.lua') f()\n"
                  "m = require('mod') same = require('mod') == m\n"
                  "n, e = loadfile('missing.lua')\n"
                  "c = package.loaders[3] == nil and package.loaders[4] == nil"),
              "");
    EXPECT_EQ(Text("x"), "a");
    EXPECT_EQ(Text("y"), "b");
    EXPECT_EQ(Number("ran"), 2);
    EXPECT_EQ(Text("loaded"), "mod");
    EXPECT_EQ(Run("assert(m.value == 42 and same and c)"), "");
    EXPECT_EQ(Type("n"), LUA_TNIL);
    EXPECT_EQ(Text("e").rfind("cannot read missing.lua", 0), 0u);
    EXPECT_NE(Run("require('nothing')").find("nothing"), std::string::npos);
    // Said with the calling line, as require's own errors are.
    EXPECT_EQ(Run("local n = 1\ndofile('missing.lua')"), "test:2: cannot read missing.lua: not found");
}

TEST_F(ScriptFilesTest, LuaDofileAndDostringReportErrorsThroughAlert) {
    EXPECT_EQ(lua_dofile(L, "run.lua"), 0);
    EXPECT_EQ(lua_gettop(L), 2); // the results
    lua_settop(L, 0);
    EXPECT_TRUE(On("ScriptError").empty());
    EXPECT_NE(lua_dofile(L, "broken.lua"), 0);
    EXPECT_NE(lua_dofile(L, "missing.lua"), 0);
    EXPECT_NE(lua_dostring(L, "error('boom')"), 0);
    auto errors = On("ScriptError");
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].text.find("broken.lua"), std::string::npos);
    EXPECT_NE(errors[1].text.find("cannot read missing.lua"), std::string::npos);
    EXPECT_NE(errors[2].text.find("boom"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace

// A hook that Lua code run from C turns on is called from the caller's very next line on, as
// Lua 5.1.5 calls it (the counts are lua5.1's): neither the run's return into C, nor a
// protected call's failure, nor the hook function's return puts the caller's old distance to
// its next look back over lua_sethook's "look at once".
TEST_F(ScriptFilesTest, AHookThatLuaCodeRunFromCTurnsOnIsCalledAtTheCallersNextLine) {
    mFolder.Write("hookon.lua", "debug.sethook(count, 'l')\n");
    struct Case {
        const char* where;
        const char* script;
        int events;
    };
    constexpr const char* kThreeLines = "\nlocal a = 1\nlocal b = 2\nlocal c = 3\ndebug.sethook()";
    const std::string three(kThreeLines);
    const Case cases[] = {
        {"a pcall", "pcall(on)", 4},
        {"an xpcall's Lua handler", "xpcall(error, function(m) on() return m end)", 4},
        {"dofile", "dofile('hookon.lua')", 4},
        {"an __index metamethod", "local T = setmetatable({}, {__index = function() on() end}) local x = T.y", 4},
        {"a string.gsub callback", "string.gsub('a', 'a', on)", 4},
        {"a table.sort comparator", "table.sort({2, 1}, function(a, b) on() return a < b end)", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_EQ(Run("N = 0 function count() N = N + 1 end function on() debug.sethook(count, 'l') end\n" +
                      std::string(c.script) + three),
                  "");
        EXPECT_EQ(Number("N"), c.events);
    }
    // A debugger's "step into": a call hook that turns a line hook on sees the called
    // function's three lines and the line after the call.
    ASSERT_EQ(Run("N = 0 function count() N = N + 1 end\n"
                  "local function f()\nlocal x = 1\nlocal y = 2\nreturn x + y\nend\n"
                  "debug.sethook(function() debug.sethook(count, 'l') end, 'c')\n"
                  "f()\n"
                  "debug.sethook()"),
              "");
    EXPECT_EQ(Number("N"), 4);
    // A count hook a line hook's function sets counts from its own start.
    ASSERT_EQ(Run("N = 0 function count() N = N + 1 end\n"
                  "pcall(function() debug.sethook(function() debug.sethook(count, '', 1) end, 'l') end)\n"
                  "local a = 1\n"
                  "debug.sethook()"),
              "");
    EXPECT_EQ(Number("N"), 3);
}
