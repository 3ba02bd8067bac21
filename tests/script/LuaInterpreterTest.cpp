// The patched library's interpreter at its edges, on plain states of its own (no engine): the
// step point (where it runs, what it keeps, whose it is), the watched values' line events.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

class State {
public:
    State() : L(luaL_newstate()) { luaL_openlibs(L); }
    ~State() { lua_close(L); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // Runs a chunk named "loop.lua"; "" on success, else the error message.
    std::string Run(const std::string& text) {
        int status = luaL_loadbuffer(L, text.data(), text.size(), "@loop.lua");
        if (status == 0) status = lua_pcall(L, 0, 0, 0);
        std::string error = status == 0 ? "" : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        lua_settop(L, 0);
        return error;
    }
    double Number(const char* global) {
        lua_getglobal(L, global);
        const double n = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return n;
    }
    lua_State* const L;
};

// A step point that collects everything at every look (a stack is shrunk to its top then),
// raised again each time.
void CollectingStepPoint(lua_State* L, int) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_raisesteppoint(L);
}

// A function of ninety locals that is given all the results of a call first: the state's top
// is then below its registers. Called from a coroutine, as a script thread runs.
constexpr const char* kNinetyLocals =
    "local function g() local t = {} return 1, 2 end\n"
    "local function f(a, b) return a + b end\n"
    "local function names()\n"
    "  local n = f(g()) + f(string.byte('ab', 1, 2))\n"
    "  local a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, "
    "a23, a24, a25, a26, a27, a28, a29, a30, a31, a32, a33, a34, a35, a36, a37, a38, a39, a40, a41, a42, a43, a44, "
    "a45, a46, a47, a48, a49, a50, a51, a52, a53, a54, a55, a56, a57, a58, a59, a60, a61, a62, a63, a64, a65, a66, "
    "a67, a68, a69, a70, a71, a72, a73, a74, a75, a76, a77, a78, a79, a80, a81, a82, a83, a84, a85, a86, a87, a88, "
    "a89, a90 = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, "
    "28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, "
    "56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, "
    "84, 85, 86, 87, 88, 89, 90\n"
    "  return n + a90\n"
    "end\n";

// The step point and a game's hook run where a call has just left several results, and what
// they collect leaves the running function's registers in place (ASan sees any write past
// the stack's block).
TEST(LuaInterpreterTest, TheStepPointAndHooksKeepTheRunningFramesRegisters) {
    struct Case {
        const char* what;
        bool stepPoint;
        const char* before;  // run in the coroutine before the calls
        int calls;
    };
    const Case cases[] = {
        {"the step point collecting", true, "", 300},
        {"a count hook collecting", false, "debug.sethook(function() collectgarbage('collect') end, '', 1)", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        State s;
        if (c.stepPoint) {
            lua_setsteppoint(s.L, CollectingStepPoint);
            lua_raisesteppoint(s.L);
        }
        EXPECT_EQ(s.Run(std::string(kNinetyLocals) + "local co = coroutine.create(function()\n" + c.before +
                        "\n  local sum = 0 for i = 1, " + std::to_string(c.calls) +
                        " do sum = sum + names() end\n"
                        "  debug.sethook() return sum end)\n"
                        "local ok, sum = coroutine.resume(co) assert(ok, sum) SUM = sum"),
                  "");
        EXPECT_EQ(s.Number("SUM"), 288.0 * c.calls);
    }
}

// The step point as the engine's stop uses it: not at a function's first instruction (the
// interpreter looks again at the next), else an error naming the place.
int gLooks = 0;
void StoppingStepPoint(lua_State* L, int where) {
    lua_raisesteppoint(L);
    if (++gLooks > 100000) luaL_error(L, "escaped the step point");
    if (where & LUA_STEPENTRY) return;
    luaL_where(L, 0);
    lua_pushstring(L, "stopped");
    lua_concat(L, 2);
    lua_error(L);
}

std::atomic<bool> gStarted{false};
std::atomic<lua_State*> gLooping{nullptr};
int Started(lua_State* L) {
    gLooping = L;
    gStarted = true;
    return 0;
}

// A count hook that raises the step point wherever line 1 runs (the metamethod's of the row
// that uses it): the stop is taken there only where the step point is looked for at every
// instruction a hook looks at, not at its own pace.
int RaiseOnLineOne(lua_State* L) {
    lua_Debug at;
    if (lua_getstack(L, 1, &at) && lua_getinfo(L, "l", &at) && at.currentline == 1) lua_raisesteppoint(L);
    return 0;
}

// A loop that escapes the step point is ended by a count hook instead (set from another
// thread, as lua.c's interrupt sets one): the case fails rather than hangs.
void Escaped(lua_State* L, lua_Debug*) { luaL_error(L, "escaped the step point"); }

// Raised, the step point comes in every loop of Lua code, at the loop's own line: none escapes
// it through calls that restart the loop guard's count, and where the loop calls a function
// on another line, the stop names the loop. Raised from another thread once the loop runs
// (started()), as the wall-clock watch raises it; or before, for the loops the loop guard
// would end first.
TEST(LuaInterpreterTest, NoLoopEscapesTheStepPoint) {
    struct Case {
        const char* what;
        const char* script;
        int line;  // where the stop is said
        bool before = false;
    };
    const Case cases[] = {
        {"a plain loop", "while true do end", 1, true},
        {"a loop calling only C functions", "while true do type(1) end", 1, true},
        {"a loop calling a Lua function", "local function g() end\nstarted() while true do g() end", 2},
        // The interpreter looks at a steady pace from the call of started(): here each look
        // falls on g's start (five instructions a turn, three before the loop), where the stop
        // is not taken; it looks again at the next instruction, the loop's.
        {"a loop whose looks fall on a function's start",
         "local function g() end\nstarted() local a, b, c = 1, 2, 3 while true do g() local x = 1 end", 2},
        // Caught by the loop's own pcall, the stop comes again as the pcall returns.
        {"a stop caught by the loop's pcall",
         "local function g() end\n"
         "started() while true do if not pcall(function() while true do g() end end) then caught = 1 end end",
         2},
        {"a chain of tail calls", "local function a(n) return a(n + 1) end started() a(0)", 1},
        {"a state machine of tail calls",
         "local s1, s2\nfunction s1(n) return s2(n + 1) end function s2(n) return s1(n + 1) end started() s1(0)", 2},
        {"a generic for over a Lua iterator", "local function it() return 1 end\nstarted() for _ in it do end", 2},
        {"a loop through an __index metamethod",
         "local MT = setmetatable({}, {__index = function(_, k) return 1 end})\n"
         "started() while true do local x = MT.y end",
         2},
        // A hook on every instruction has the interpreter look at each one; the step point
        // keeps its own pace, so neither the hook function nor the metamethod takes the stop,
        // though the hook raises it there.
        {"a loop through an __index metamethod, under a count hook",
         "local MT = setmetatable({}, {__index = function(_, k) return 1 end}) local function h() end\n"
         "debug.sethook(h, '', 1) started() while true do local x = MT.y end",
         2},
        {"a loop through an __index metamethod, under a count hook that raises it there",
         "local MT = setmetatable({}, {__index = function(_, k) return 1 end})\n"
         "debug.sethook(raiseonlineone, '', 1) started() while true do local x = MT.y end",
         2},
        {"a coroutine", "local function g() end coroutine.wrap(function()\nstarted() while true do g() end end)()", 2},
        {"a callback", "local function g() end string.gsub('a', 'a', function()\nstarted() while true do g() end end)",
         2},
        // A library's loop over a short Lua function never returns into Lua code: the stop
        // comes in that function, at the start of its next run.
        {"string.gsub over a short function",
         "local s = string.rep('a', 2^24)\nstarted() string.gsub(s, 'a', function() end)", 2},
        {"table.foreachi over a short function", "started() table.foreachi({n = 2^30}, function(i) end)", 1},
        {"table.foreach over a short function",
         "local t = {} for i = 1, 20000 do t[i] = i end\nstarted() while true do table.foreach(t, function()\nend)\nlocal x = 1 end",
         3},
        {"table.sort over a short comparator", "started() table.sort({n = 2^27}, function() end)", 1},
        {"table.foreachi over a coroutine's function",
         "started() table.foreachi({n = 2^30}, coroutine.wrap(function()\nwhile true do coroutine.yield() end end))", 2},
        {"a finalizer",
         "local function g() end local u = newproxy(true) getmetatable(u).__gc = function()\n"
         "started() while true do g() end end u = nil collectgarbage()",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        State s;
        lua_setsteppoint(s.L, StoppingStepPoint);
        lua_register(s.L, "started", Started);
        lua_register(s.L, "raiseonlineone", RaiseOnLineOne);
        gLooks = 0;
        gStarted = false;
        if (c.before) lua_raisesteppoint(s.L);
        std::atomic<bool> ended{false};
        std::thread raiser([&] {
            if (c.before) return;
            while (!gStarted) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            lua_raisesteppoint(s.L);
            const auto raised = std::chrono::steady_clock::now();
            while (!ended && std::chrono::steady_clock::now() - raised < std::chrono::seconds(10))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!ended) lua_sethook(gLooping, Escaped, LUA_MASKCOUNT, 1);
            // (a finalizer runs with hooks off: nothing ends a loop that escaped there)
            for (int i = 0; i < 10000 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!ended) {
                ADD_FAILURE() << c.what << ": escaped the step point";
                std::_Exit(1);
            }
        });
        const std::string error = s.Run(c.script);
        ended = gStarted = true;
        raiser.join();
        // (coroutine.wrap says where it was called before the coroutine's error)
        EXPECT_THAT(error, testing::EndsWith("loop.lua:" + std::to_string(c.line) + ": stopped"));
        EXPECT_EQ(s.Number("caught"), 0);
    }
}

// A closure's collection step runs at its instruction: a finalizer run there sees the
// function that makes the closure on the closure's line, not on the line of its last call.
TEST(LuaInterpreterTest, AFinalizerRunAtAClosuresCollectionStepSeesItsLine) {
    State s;
    EXPECT_EQ(s.Run("local function f() end\n"
                    "collectgarbage('setpause', 0) collectgarbage('setstepmul', 1000000) collectgarbage()\n"
                    "local u = newproxy(true) getmetatable(u).__gc = function() LINE = debug.getinfo(2, 'l').currentline end\n"
                    "f() u = nil\n"
                    "local g = function() end\n"
                    "collectgarbage('setpause', 200)"),
              "");
    EXPECT_EQ(s.Number("LINE"), 5);
}

std::atomic<int> gTaken{0};
void CountingStepPoint(lua_State*, int) { ++gTaken; }

int RaiserDone(lua_State* L) {
    lua_pushboolean(L, *static_cast<std::atomic<bool>*>(lua_touserdata(L, lua_upvalueindex(1))));
    return 1;
}

// A raise is its state's: another state neither takes nor clears it, and a raise from another
// thread while the state moves watched values under a line hook is never lost.
TEST(LuaInterpreterTest, AStepPointRaiseIsItsStatesAndNeverLost) {
    State a, b;
    lua_setsteppoint(a.L, CountingStepPoint);
    lua_setsteppoint(b.L, CountingStepPoint);
    gTaken = 0;
    lua_raisesteppoint(a.L);
    EXPECT_EQ(b.Run("for i = 1, 5000 do type(i) end"), "");
    EXPECT_EQ(gTaken, 0);
    EXPECT_EQ(a.Run("for i = 1, 5000 do type(i) end"), "");
    EXPECT_EQ(gTaken, 1);  // once: taken, cleared

    // Each raise waits until the state has taken the one before: a raise lost stalls.
    constexpr int kRaises = 2000;
    gTaken = 0;
    std::atomic<bool> done{false}, stalled{false};
    std::thread raiser([&] {
        for (int i = 1; i <= kRaises && !stalled; ++i) {
            lua_raisesteppoint(a.L);
            const auto start = std::chrono::steady_clock::now();
            while (gTaken < i)
                if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) stalled = true;
        }
        done = true;
    });
    lua_newtable(a.L);
    lua_markwatched(a.L);
    lua_setglobal(a.L, "w");
    lua_pushlightuserdata(a.L, &done);
    lua_pushcclosure(a.L, RaiserDone, 1);
    lua_setglobal(a.L, "done");
    EXPECT_EQ(a.Run("local function f() end debug.sethook(function() end, 'l')\n"
                    "while not done() do local x, y, z = w, w, w f() end debug.sethook()"),
              "");
    raiser.join();
    EXPECT_FALSE(stalled);
    EXPECT_EQ(gTaken, kRaises);
}

// Returns its upvalue: a watched value given to Lua code by a C function, which moves it
// nowhere the interpreter looks.
int GiveUpvalue(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

int GiveNilThenUpvalue(lua_State* L) {
    lua_pushnil(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    return 2;
}

// Line events of `body` run as a function's under a line hook, the values it moves watched or
// not: W (a table whose m is tostring), WMETHOD (a C function) and the text "watched text".
double LineEvents(const char* body, bool watched) {
    State s;
    lua_State* L = s.L;
    lua_pushstring(L, "watched text");
    if (watched) lua_markwatched(L);
    lua_setglobal(L, "TEXT");
    lua_createtable(L, 0, 1);
    lua_getglobal(L, "tostring");
    lua_setfield(L, -2, "m");
    if (watched) lua_markwatched(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "W");
    lua_pushcclosure(L, GiveUpvalue, 1);
    lua_setglobal(L, "give");
    lua_pushstring(L, "m");
    lua_pushcclosure(L, GiveUpvalue, 1);
    if (watched) lua_markwatched(L);
    lua_setglobal(L, "WMETHOD");
    lua_getglobal(L, "W");
    lua_pushcclosure(L, GiveNilThenUpvalue, 1);
    lua_setglobal(L, "givenil");
    EXPECT_EQ(s.Run(std::string("local W, give = W, give\n"
                                "local t = {x = W, method = WMETHOD}\n"
                                "G = W\n"
                                "local up, set = W\n"
                                "local function RET() local v = give() return v end\n"
                                "local function probe(...)\n") +
                    body +
                    "\nend\n"
                    "N = 0 debug.sethook(function() N = N + 1 end, 'l')\n"
                    "probe(give()) debug.sethook()"),
              "");
    return s.Number("N");
}

// Every move of a watched value calls a line hook at the next instruction, on the same line
// too: each case moves it once, by one kind of move, with an instruction after it on its line
// (C functions give it where needed: their results are no move the interpreter makes). The
// same code over unwatched values sees one event fewer.
TEST(LuaInterpreterTest, EachMoveOfAWatchedValueCallsTheLineHook) {
    struct Case {
        const char* move;
        const char* body;
    };
    const Case cases[] = {
        {"a register (MOVE)", "local w = give() local z = 1\nlocal a = w local z = 1"},
        {"a constant (LOADK)", "local a = 'watched text' local z = 1"},
        {"an upvalue's read (GETUPVAL)", "local a = up local z = 1"},
        {"an upvalue's write (SETUPVAL)", "local w = give() local z = 1\nset = w local z = 1"},
        {"a global's read (GETGLOBAL)", "local a = G local z = 1"},
        {"a global's write (SETGLOBAL)", "local w = give() local z = 1\nG2 = w local z = 1"},
        {"a table slot's read (GETTABLE)", "local a = t.x local z = 1"},
        {"a table slot's write (SETTABLE)", "local w = give() local z = 1\nt.y = w local z = 1"},
        {"a method's object (SELF)", "local w = give() local z = 1\nlocal b = w:m() local z = 1"},
        {"a method (SELF)", "local b = t:method() local z = 1"},
        {"a list's items (SETLIST)", "local a = {give()} local z = 1"},
        {"a function's results (RETURN)", "local a = RET() local z = 1"},
        {"varargs (VARARG)", "local a = ... local z = 1"},
        // (a loop that goes on jumps back, a line event anyway: this one ends at once)
        {"the generic for's values (TFORLOOP)", "for k, v in givenil do end local z = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        EXPECT_EQ(LineEvents(c.body, true), LineEvents(c.body, false) + 1);
    }
    // What moves no watched value calls no hook of its own: a C function's results (the
    // interpreter moves nothing), a closure made over a register that holds one (the words
    // after the instruction that name its upvalues are no instructions), a number.
    const Case unmoved[] = {
        {"a C function's result", "local w = give() local z = 1"},
        {"a closure over a watched register",
         "local function inner(w) local f = function() return w end local z = 1 end\ninner(give()) local z = 1"},
        {"a number", "local w = give() local z = 1\nlocal a = 1 local b = a local z = 1"},
    };
    for (const Case& c : unmoved) {
        SCOPED_TRACE(c.move);
        EXPECT_EQ(LineEvents(c.body, true), LineEvents(c.body, false));
    }
    // Without a line hook a watched value changes nothing: the loop guard still holds.
    State s;
    lua_newtable(s.L);
    lua_markwatched(s.L);
    lua_setglobal(s.L, "w");
    EXPECT_NE(s.Run("while true do local a = w end").find("LUA infinite loop detected!"), std::string::npos);
}

// A malformed binary chunk whose list store meets no table (its NEWTABLE made a LOADBOOL,
// which the loader's check lets by) stores nothing, and a line hook looking for watched
// values there reads no table either.
TEST(LuaInterpreterTest, AListStoreOnNoTableUnderALineHookReadsNothing) {
    State s;
    EXPECT_EQ(s.Run("local code = string.dump(function() local t = {1, 2, 3} return t end)\n"
                    "local newtable, loadbool = string.char(10, 0, 128, 1), string.char(2, 0, 0, 0)\n"
                    "local at = assert(string.find(code, newtable, 1, true), 'the NEWTABLE word')\n"
                    "local f = assert(loadstring(code:sub(1, at - 1) .. loadbool .. code:sub(at + 4)))\n"
                    "N = 0 debug.sethook(function() N = N + 1 end, 'l')\n"
                    "R = f() debug.sethook()"),
              "");
    EXPECT_GT(s.Number("N"), 0);
    lua_getglobal(s.L, "R");
    EXPECT_TRUE(lua_isboolean(s.L, -1) && !lua_toboolean(s.L, -1));
}

}  // namespace
