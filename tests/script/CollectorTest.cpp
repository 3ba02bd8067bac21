// The collector's rule (script/Collector.h): it takes no step of its own; the engine
// steps it in the game's code (at the interpreter's step point) and once a frame, behind
// the door, and says its finalizers' errors. A finalizer never runs while a script
// function's body holds what it holds.
#include "script/Collector.h"
#include "script/CollectorTestSwitches.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ProtectedCall.h"
#include "script/ScriptConversions.h"

#include "RaisingFinalizers.h"
#include "Holds.h"
#include "ScriptFixture.h"

#include <string>

LuaFunctionList LuaCollectorProbeFunctions;

namespace {

// The holds alive as a finalizer runs: a plain C function, no script function's body.
int HeldNow(lua_State* L) {
    lua_pushinteger(L, Hold::sAlive);
    return 1;
}
// The engine's full collection, asked for from the game's code.
int CollectNow(lua_State*) {
    ScriptManager::CollectGarbage();
    return 0;
}
// A finalizer that counts, also as the state closes.
int sFinalized = 0;
int Finalized(lua_State*) {
    ++sFinalized;
    return 0;
}
}  // namespace

// Holds; reads its first argument as a vector (through its metatable, behind the door,
// when it has one); makes its second argument's count of tables (64 when none), each a
// point where a running collector would take a step of its own; gives "held".
SCRIPT_FUNCTION(LuaCollectorProbe, 1, TestHoldAndAllocate, "text TestHoldAndAllocate(vector,count)", "") {
    frame.AcceptAny();
    Hold hold;
    Vector3 vector;
    if (lua_istable(L, 1)) ScriptManager::ToVector3(L, 1, vector);
    const int count = lua_isnumber(L, 2) ? int(lua_tointeger(L, 2)) : 64;
    lua_settop(L, 0);
    for (int i = 0; i < count; ++i) {
        lua_newtable(L);
        lua_pop(L, 1);
    }
    lua_pushliteral(L, "held");
    return frame.Results(1);
}

namespace {

class CollectorTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(Begin());
    }
    // The state's own set-up, again after a close.
    void Begin() {
        if (!ScriptManager::GetState()) ScriptManager::Initialize();
        L = ScriptManager::GetState();
        ASSERT_NE(L, nullptr);
        ScriptManager::RegisterCategory(LuaCollectorProbeFunctions);
        lua_register(L, "HeldNow", HeldNow);
        lua_register(L, "CollectNow", CollectNow);
        lua_register(L, "Finalized", Finalized);
        ASSERT_EQ(Run(kRaisingFinalizers), "");
        Hold::sAlive = 0;
    }
    std::string Errors() {
        std::string all;
        for (const Report& r : On("ScriptError")) all += r.text + "\n";
        return all;
    }
};

// A storm of raising finalizers (one always due, each engine step a whole cycle) while a
// body reads a table through its metatable (a protected work the engine's C++ calls) and
// makes tables: no finalizer runs while the body holds, none unwinds it, and their errors
// are said as the collection's.
TEST_F(CollectorTest, NoFinalizerRunsWhileABodyHolds) {
    const struct {
        const char* body;
        const char* call;
        bool quiet;  // the finalizers raise nothing (each step then ends its cycle: one is due at every event)
    } rows[] = {
        {"a vector read through its metatable",
         "TestHoldAndAllocate(setmetatable({}, {__index = {x = 1, y = 2, z = 3}}), 0)", true},
        {"many tables made", "TestHoldAndAllocate(nil, 5000)", true},
        {"many tables made, the finalizers raising", "TestHoldAndAllocate(nil, 5000)", false},
    };
    std::string said;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        Hold::sAlive = 0;
        Reports().clear();
        ASSERT_EQ(Run(std::string("SEEN = 0 BombsOn(function() SEEN = math.max(SEEN, HeldNow()) end, ") +
                      (row.quiet ? "true" : "false") + ") local ok, r = pcall(function() return " + row.call +
                      " end) BombsOff() err = tostring(r)"),
                  "");
        EXPECT_EQ(Text("err"), "held");
        EXPECT_EQ(Hold::sAlive, 0);
        EXPECT_EQ(Number("SEEN"), 0) << "a finalizer ran while the body held";
        EXPECT_GT(Number("BOMBS"), 0) << "no finalizer ran";
        said += Errors();
    }
    EXPECT_NE(said.find("The garbage collection: the bombs raised\n"), std::string::npos) << said;
    EXPECT_NE(said.find("The garbage collection: 42\n"), std::string::npos) << said;
}

// Where the engine steps the collector: a value the game lets go of, whose finalizer
// counts, is collected at the game's next call, within a few thousand instructions of
// code that calls nothing, and, the game's code done, at the next frame.
TEST_F(CollectorTest, TheEngineStepsAtTheGamesCallsWithinItsLoopsAndOnceAFrame) {
    // Every step a whole cycle.
    ASSERT_EQ(Run("collectgarbage('setpause', 0) collectgarbage('setstepmul', 1000000) collectgarbage() "
                  "function Breathe() end"),
              "");
    const struct {
        const char* how;
        const char* script;  // lets go of KEEP, then sets `seen` (null: let go of by the engine, a frame follows)
    } rows[] = {
        {"a call of a Lua function", "KEEP = nil Breathe() seen = FIN"},
        {"a call of a C function", "KEEP = nil math.floor(1) seen = FIN"},
        // Three thousand instructions.
        {"code that calls nothing", "KEEP = nil for i = 1, 1500 do local t = {} end seen = FIN"},
        {"the next frame", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        ASSERT_EQ(Run("FIN = 0 KEEP = newproxy(true) getmetatable(KEEP).__gc = function() FIN = FIN + 1 end"), "");
        if (row.script) {
            ASSERT_EQ(Run(row.script), "");
        } else {
            lua_pushnil(L);
            lua_setglobal(L, "KEEP");
            ASSERT_EQ(Number("FIN"), 0);
            ScriptManager::Update();
            lua_getglobal(L, "FIN");
            lua_setglobal(L, "seen");
        }
        EXPECT_EQ(Number("seen"), 1);
    }
    ASSERT_EQ(Run("collectgarbage('setpause', 200) collectgarbage('setstepmul', 200)"), "");
}

// A finalizer runs on a thread of the collector's own: one that sets its thread's hook
// (here takes it away, which restarts that thread's loop guard) touches no thread of the
// game's, whose endless loop is still stopped though such a finalizer runs at each of its
// count events, or in each full collection it asks the engine for.
TEST_F(CollectorTest, AFinalizerRunInsideALoopLeavesTheLoopsGuardAlone) {
    // Ten million instructions and more, a hundred times the limit.
    for (const char* loop :
         {"for i = 1, 5000000 do end", "for i = 1, 5000000 do if i % 1000 == 0 then CollectNow() end end"}) {
        SCOPED_TRACE(loop);
        ASSERT_EQ(Run("AGAIN = true FIN = 0 "
                      "function Again() getmetatable(newproxy(true)).__gc = function() "
                      "FIN = FIN + 1 if AGAIN then Again() end debug.sethook() end end "
                      "collectgarbage('setpause', 0) collectgarbage('setstepmul', 1000000) collectgarbage() Again()"),
                  "");
        EXPECT_NE(Run(loop).find("LUA infinite loop detected!"), std::string::npos);
        EXPECT_GT(Number("FIN"), 0);
        ASSERT_EQ(Run("AGAIN = false collectgarbage('setpause', 200) collectgarbage('setstepmul', 200) "
                      "collectgarbage()"),
                  "");
    }
}

// A finalizer that calls the engine runs inside a collection, where Lua lifts its
// threshold for it: the collector stays still all the same, so the next finalizer (which
// raises) waits for the body's end and never unwinds it; each error is said, in the
// engine's collection and in one the game asks for alike.
TEST_F(CollectorTest, AFinalizerThatCallsTheEngineKeepsTheCollectorStillInItsBody) {
    for (const bool engines : {true, false}) {
        SCOPED_TRACE(engines ? "the engine's collection" : "the game's collection");
        ASSERT_EQ(Run("collectgarbage('stop') for i = 1, 3 do getmetatable(newproxy(true)).__gc = function() "
                      "error('after the body ' .. TestHoldAndAllocate(nil, 20000), 0) end end"),
                  "");
        Reports().clear();
        if (engines)
            ScriptManager::CollectGarbage();
        else
            ASSERT_EQ(Run("assert(pcall(collectgarbage))"), "");
        EXPECT_EQ(Errors(), "The garbage collection: after the body held\n"
                            "The garbage collection: after the body held\n"
                            "The garbage collection: after the body held\n");
        EXPECT_EQ(Hold::sAlive, 0);
    }
}

// A full collection runs each finalizer due once, its error said, and ends: one that
// makes another failing one each time holds nothing up (the new one is the next one's).
TEST_F(CollectorTest, AFullCollectionRunsEachDueFinalizerOnce) {
    ASSERT_EQ(Run("AGAIN = 200 function Again() getmetatable(newproxy(true)).__gc = function() "
                  "if AGAIN > 0 then AGAIN = AGAIN - 1 Again() error('again', 0) end end end Again()"),
              "");
    Reports().clear();
    ScriptManager::CollectGarbage();
    EXPECT_EQ(Errors(), "The garbage collection: again\n");
    EXPECT_EQ(Number("AGAIN"), 199);
    ASSERT_EQ(Run("AGAIN = 0 collectgarbage()"), "");
}

// The game's own collections run where it asks for them; a finalizer's error there is
// said as in the engine's and never reaches the game's code: its pcall around the
// collection catches nothing, and what the call returns is Lua's.
TEST_F(CollectorTest, AFinalizersErrorInTheGamesOwnCollectionIsSaid) {
    const struct {
        const char* arguments;
        const char* got;
    } rows[] = {{"", "true nil"}, {"'collect'", "true 0"}, {"0", "true nil"}, {"'step', 100000", "true true"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments);
        // Each from a collection ended.
        ASSERT_EQ(Run("collectgarbage()"), "");
        Reports().clear();
        ASSERT_EQ(Run(std::string("FIN = 0 do getmetatable(newproxy(true)).__gc = function() "
                                  "FIN = FIN + 1 error('raised in the collection', 0) end end "
                                  "local ok, e = pcall(collectgarbage") +
                          (*row.arguments ? ", " : "") + row.arguments + ") got = tostring(ok) .. ' ' .. tostring(e)"),
                  "");
        EXPECT_EQ(Text("got"), row.got);
        EXPECT_EQ(Number("FIN"), 1);
        EXPECT_EQ(Errors(), "The garbage collection: raised in the collection\n");
    }
    // Its argument errors are Lua's own.
    EXPECT_EQ(Run("collectgarbage('nonsense')"),
              "test:1: bad argument #1 to 'collectgarbage' (invalid option 'nonsense')");
    // A step the game asks for, a small one, that reaches the cycle's finalizers runs them
    // all before it returns, each error said: no game's code runs between the engine's look
    // at the finalizers as the first of them runs and the last (none is left due).
    Reports().clear();
    ASSERT_EQ(Run("collectgarbage() collectgarbage('setstepmul', 1) FIN = 0 "
                  "for i = 1, 64 do getmetatable(newproxy(true)).__gc = function() "
                  "FIN = FIN + 1 error('due', 0) end end "
                  "local ended repeat ended = collectgarbage('step', 0) until FIN > 0 "
                  "ran, got = FIN, tostring(ended) collectgarbage('setstepmul', 200)"),
              "");
    EXPECT_EQ(Number("ran"), 64);
    EXPECT_EQ(Text("got"), "true");
    std::string dues;
    for (int i = 0; i < 64; ++i) dues += "The garbage collection: due\n";
    EXPECT_EQ(Errors(), dues);
    ASSERT_EQ(Run("DONE = 0 for i = 1, 3 do getmetatable(newproxy(true)).__gc = function() "
                  "collectgarbage('restart') local t = {} for k = 1, 20000 do t[k] = {} end "
                  "DONE = DONE + 1 error('the finalizer ended', 0) end end"),
              "");
    Reports().clear();
    ScriptManager::CollectGarbage();
    EXPECT_EQ(Number("DONE"), 3);
    EXPECT_EQ(Errors(), "The garbage collection: the finalizer ended\n"
                        "The garbage collection: the finalizer ended\n"
                        "The garbage collection: the finalizer ended\n");
}

// The game's collectgarbage("stop") stands until its "restart" or a collection it asks
// for: meanwhile the engine takes no step, in the game's code or at a frame; its own full
// collections run where they are asked, and leave the stop standing.
TEST_F(CollectorTest, TheGamesStopStandsUntilItsRestartOrCollection) {
    const struct {
        const char* how;
        const char* before;
        bool frame;  // a frame passes between `before` and the garbage
        bool collected;
    } rows[] = {
        {"stopped", "collectgarbage('stop')", false, false},
        {"stopped, then the engine's full collection", "collectgarbage('stop') CollectNow()", false, false},
        {"stopped, then a frame", "collectgarbage('stop')", true, false},
        {"stopped, then restarted", "collectgarbage('stop') collectgarbage('restart')", false, true},
        {"stopped, then collected", "collectgarbage('stop') collectgarbage()", false, true},
        {"stopped, then stepped", "collectgarbage('stop') collectgarbage('step')", false, true},
        {"never stopped", "", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        ASSERT_EQ(Run(std::string("collectgarbage() collectgarbage('setpause', 100) ") + row.before), "");
        if (row.frame) ScriptManager::Update();
        // A finalizer that counts, on garbage, then enough garbage made in calls that a
        // running collector ends a cycle.
        ASSERT_EQ(Run("FIN = 0 do getmetatable(newproxy(true)).__gc = function() FIN = FIN + 1 end end "
                      "for i = 1, 2000 do local t = {{}, {}, {}, {}} end collected = tostring(FIN > 0) "
                      "collectgarbage('restart') collectgarbage('setpause', 200)"),
                  "");
        EXPECT_EQ(Text("collected"), row.collected ? "true" : "false");
    }
    // The engine's full collections still run while it stands.
    ASSERT_EQ(Run("collectgarbage('stop') FIN = 0 "
                  "do getmetatable(newproxy(true)).__gc = function() FIN = FIN + 1 end end "
                  "CollectNow() full = FIN collectgarbage('restart')"),
              "");
    EXPECT_EQ(Number("full"), 1);
}

// The engine paces its steps as Lua paces itself: a cycle begins once the heap has grown
// by the game's pause since the last one ended, and each step pays for what was made
// since it was due, so a game that makes much garbage between two calls keeps its heap
// within a few times what it holds.
TEST_F(CollectorTest, TheEnginePacesTheCollectorAsLuaDoes) {
    const struct {
        int pause;
        double growth;  // the heap made to grow to this many times what it held
        bool collected;
    } rows[] = {{100, 2.0, true}, {400, 3.0, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pause);
        ASSERT_EQ(Run("collectgarbage('setpause', " + std::to_string(row.pause) +
                      ") collectgarbage() local base = collectgarbage('count') "
                      "FIN = 0 do getmetatable(newproxy(true)).__gc = function() FIN = FIN + 1 end end "
                      "local kept = {} local function grow() kept[#kept + 1] = {} end "
                      "while collectgarbage('count') < base * " +
                      std::to_string(row.growth) + " do grow() end collected = tostring(FIN > 0)"),
                  "");
        EXPECT_EQ(Text("collected"), row.collected ? "true" : "false");
    }
    // Twenty megabytes of texts, a hundred kilobytes a call. A cycle begins once the heap is
    // twice what the last one left, and a step may come while the call holds three of the
    // texts (the old one, the repeated one, the joined one).
    ASSERT_EQ(Run("collectgarbage('setpause', 200) collectgarbage() local base = collectgarbage('count') "
                  "local most = 0 for i = 1, 100 do local s = string.rep('x', 100000) .. i "
                  "most = math.max(most, collectgarbage('count')) end bound = 2 * (base + 3 * 100000 / 1024) + 100 "
                  "over = most / bound"),
              "");
    EXPECT_LT(Number("over"), 1) << "times twice what the heap held with the texts a call holds";
}

// A game that holds much and makes garbage: a cycle begins only once the heap has grown
// by the pause past what the last cycle found held, as under Lua's own collector, so the
// cycles over the garbage come no more often than once for each time the held bytes are
// made again. (A pace that counted as held only what the heap kept from the cycle before
// last found almost nothing held, and began each cycle as the last ended: three times the
// collector's work.) A finalizer that arms a new one counts the cycles.
TEST_F(CollectorTest, MadeGarbageBeginsACycleOnlyPastThePause) {
    ASSERT_EQ(Run("collectgarbage('setpause', 200) "
                  "KEPT = {} for i = 1, 5000 do KEPT[i] = {i} end "
                  "function Make() for i = 1, 1000 do local t = {x = i, y = i} end end "
                  "collectgarbage('stop') local before = collectgarbage('count') Make() "
                  "EACH = (collectgarbage('count') - before) / 1000 "
                  "collectgarbage() HELD = collectgarbage('count') CYCLES = 0 "
                  "local function arm() getmetatable(newproxy(true)).__gc = function() "
                  "CYCLES = CYCLES + 1 arm() end end arm() "
                  "for j = 1, math.ceil(20 * HELD / (1000 * EACH)) do Make() end"),
              "");
    EXPECT_GE(Number("CYCLES"), 5) << "cycles over twenty times the held bytes of garbage";
    EXPECT_LE(Number("CYCLES"), 20) << "cycles over twenty times the held bytes of garbage";
}

// Values with finalizers the game lets go of, round after round (its own proxies, or the
// engine's script objects, which all have one): a finalized value is freed only in the
// cycle after, so a pace taken from the heap as a cycle ends counted the last cycle's
// garbage as held, and the heap grew without end (two to four times its first
// quarter's largest by the last quarter). It settles: the last quarter's largest heap is
// the first quarter's, within half as much again.
TEST_F(CollectorTest, FinalizedGarbageDoesNotGrowTheHeapRoundAfterRound) {
    const struct {
        const char* values;
        const char* round;  // makes 20 values and lets go of them
        int roundsPerFrame;
        int frames;
    } rows[] = {
        {"proxies sharing one metatable", "for i = 1, 20 do local u = newproxy(SHARED) end", 250, 20},
        {"proxies with a metatable each", "for i = 1, 20 do getmetatable(newproxy(true)).__gc = function() end end",
         250, 20},
        // A thread ends, and its table goes to the collector, at the frame after its start.
        {"script objects", "for i = 1, 20 do ThreadStart(Ended) end", 1, 2000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.values);
        ASSERT_EQ(Run(std::string("SHARED = newproxy(true) getmetatable(SHARED).__gc = function() end "
                                  "function Ended() end function Round() ") +
                      row.round + " end"),
                  "");
        const std::string frame = "for r = 1, " + std::to_string(row.roundsPerFrame) +
                                  " do Round() MOST = math.max(MOST, collectgarbage('count')) end";
        double first = 0;
        ASSERT_EQ(Run("MOST = 0"), "");
        for (int i = 0; i < row.frames; ++i) {
            if (i == row.frames / 4) first = Number("MOST");
            if (i == row.frames * 3 / 4) ASSERT_EQ(Run("MOST = 0"), "");
            ASSERT_EQ(Run(frame), "");
            ScriptManager::Update();
        }
        EXPECT_LT(Number("MOST"), first * 1.5) << "kilobytes, the first quarter's largest " << first;
        ASSERT_EQ(Run("collectgarbage() collectgarbage()"), "");
    }
}

// Each metatable a game gives a userdata is noted in the engine's weak set, which grows with
// them: let go and collected, they give its grown part back (kept, 30,000 proxies with a
// metatable each left 640 KB held for the state's life, as many as were alive at once). Those
// still held stay noted: the finalizer set on one after runs through the routine.
TEST_F(CollectorTest, ManyProxiesLetGoGiveTheirMemoryBack) {
    ASSERT_EQ(Run("collectgarbage() collectgarbage() BASE = collectgarbage('count') "
                  "KEPT = newproxy(true) RAN = false "
                  "local function make() return newproxy(true) end for i = 1, 30000 do make() end "
                  "collectgarbage() collectgarbage() AFTER = collectgarbage('count') "
                  "getmetatable(KEPT).__gc = function() RAN = 1 end KEPT = nil collectgarbage() collectgarbage()"),
              "");
    EXPECT_LT(Number("AFTER"), Number("BASE") + 200) << "kilobytes, from " << Number("BASE");
    EXPECT_EQ(Number("RAN"), 1) << "the finalizer of a metatable still noted";
}

// What the game still holds when its scripts close is finalized by the close, which
// would drop the errors: each finalizer the game may have set there is said, wherever the
// game set it.
TEST_F(CollectorTest, TheClosesFinalizersErrorsAreSaid) {
    const struct {
        const char* source;
        const char* set;
        bool frame;  // a frame between `set` and `then`
        const char* then;
        const char* says;
    } rows[] = {
        {"a proxy's metatable", "KEPT = newproxy(true) getmetatable(KEPT).__gc = function() error('the proxy', 0) end",
         false, "", "the proxy"},
        {"a table the game gave a proxy",
         "KEPT = newproxy() debug.setmetatable(KEPT, {__gc = function() error('the given table', 0) end})", false, "",
         "the given table"},
        {"a library's metatable, reached through the registry",
         "debug.getregistry()['FILE*'].__gc = function() error('the file', 0) end", false, "", "the file"},
        // A thread's table, handed to the collector once the thread has ended.
        {"a script object's table", "KEPT = ThreadStart(function() end)", true,
         "KEPT.__gc = function() error('the thread table', 0) end", "the thread table"},
        {"a table with a __call",
         "KEPT = newproxy(true) getmetatable(KEPT).__gc = setmetatable({}, {__call = function() error('the "
         "callable', 0) end})",
         false, "", "the callable"},
        {"a value that cannot be called", "KEPT = newproxy(true) getmetatable(KEPT).__gc = 5", false, "",
         "attempt to call a number value"},
        // The first one the close runs (the newest) sets the other's.
        {"one another finalizer sets as the state closes",
         "OTHER = newproxy(true) getmetatable(OTHER).__gc = function() end "
         "KEPT = newproxy(true) getmetatable(KEPT).__gc = function() "
         "getmetatable(OTHER).__gc = function() error('set at the close', 0) end end",
         false, "", "set at the close"},
        // The game reaches the registry: its userdata there let go of, the engine's mark
        // among them, the close runs each finalizer at once and looks again after it.
        {"one another finalizer sets, the registry's userdata let go of",
         "local r = debug.getregistry() for k, v in pairs(r) do if type(v) == 'userdata' then r[k] = nil end end "
         "collectgarbage() "
         "OTHER = newproxy(true) getmetatable(OTHER).__gc = function() end "
         "KEPT = newproxy(true) getmetatable(KEPT).__gc = function() "
         "getmetatable(OTHER).__gc = function() error('set with no mark', 0) end end",
         false, "", "set with no mark"},
        // The standard files, newer than the close's mark, are noted before it and run at it.
        {"io's file metatable, set by one the close runs",
         "KEPT = newproxy(true) getmetatable(KEPT).__gc = function() "
         "getmetatable(io.stdout).__gc = function() error('the standard file', 0) end end",
         false, "", "the standard file"},
        {"one that asks for a collection as the state closes",
         "KEPT = newproxy(true) getmetatable(KEPT).__gc = function() "
         "local t = {} for i = 1, 1000 do t[i] = {} end collectgarbage() error('collected at the close', 0) end",
         false, "", "collected at the close"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        ASSERT_EQ(Run(row.set), "");
        if (row.frame) ScriptManager::Update();
        ASSERT_EQ(Run(row.then), "");
        Reports().clear();
        ScriptManager::Shutdown();
        const std::string says = std::string("A finalizer run as the game's scripts close: ") + row.says + "\n";
        EXPECT_NE(Errors().find(says), std::string::npos) << Errors();
        ASSERT_NO_FATAL_FAILURE(Begin());
    }
}

// The engine's own finalizers (its marks of a cycle's first finalizer and of the close's
// end) are out of the game's reach: a game that gives every finalizer it finds through the
// registry one of its own that loops has it run through the engine's routine, stopped by
// the loop guard, never called by Lua inside a collection or the close with no guard:
// with each of the engine's steps a whole cycle, each with its mark, and with a cycle the
// game steps through, begun (its mark made) before.
TEST_F(CollectorTest, TheEnginesOwnFinalizersAreOutOfTheGamesReach) {
    const struct {
        const char* how;
        const char* before;
        const char* after;
    } rows[] = {
        {"each step a whole cycle",
         "collectgarbage('setpause', 0) collectgarbage('setstepmul', 1000000) for i = 1, 5 do Grow() end",
         "for i = 1, 20 do Grow() end collectgarbage('setpause', 200) collectgarbage('setstepmul', 200)"},
        {"a cycle begun before",
         "collectgarbage() BIG = {} for i = 1, 20000 do BIG[i] = {} end collectgarbage() "
         "assert(not collectgarbage('step', 0))",
         "repeat until collectgarbage('step', 0) BIG = nil"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        Reports().clear();
        ASSERT_EQ(Run(std::string("function Grow() local t = {} for j = 1, 2000 do t[j] = {} end end ") + row.before +
                      " local function mine() for i = 1, 300000 do end print('unwatched') end "
                      "for k, v in pairs(debug.getregistry()) do "
                      "  local mt = type(v) == 'table' and v or type(v) == 'userdata' and debug.getmetatable(v) "
                      "  if type(mt) == 'table' and rawget(mt, '__gc') then rawset(mt, '__gc', mine) end "
                      "end " +
                      row.after),
                  "");
        for (int i = 0; i < 3; ++i) ScriptManager::Update();
        ScriptManager::Shutdown();
        EXPECT_TRUE(On("ScriptOutput").empty()) << On("ScriptOutput")[0].text;
        ASSERT_NO_FATAL_FAILURE(Begin());
    }
}

// io's handles are userdata a game may give a finalizer (on the file metatable, which
// getmetatable(io.stdout) reaches) as any other: whatever makes one, a finalizer written
// since the engine last looked, on a handle made after a cycle began, runs through the
// routine, its loop stopped at its line (Lua, finalizing the newest garbage first, would
// call it with its hooks off before the cycle's mark).
TEST_F(CollectorTest, AnIoHandlesFinalizerRunsThroughTheRoutine) {
    const struct {
        const char* maker;
        const char* make;   // makes a handle and lets go of it (NAME: a file that is there)
    } rows[] = {
        {"io.open", "local f = io.open(NAME)"},
        {"io.lines", "local lines = io.lines(NAME)"},
        {"io.popen", "local f = io.popen('true')"},
        {"io.tmpfile", "local f = io.tmpfile()"},
        {"io.input", "io.input(NAME) io.input(io.stdin)"},
        {"io.output", "io.output(OTHER) io.output(io.stdout)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.maker);
        // A cycle begun on a heap that takes it many steps: its mark made.
        ASSERT_EQ(Run("NAME, OTHER = os.tmpname(), os.tmpname() FILES = getmetatable(io.stdout).__gc "
                      "collectgarbage() BIG = {} for i = 1, 20000 do BIG[i] = {} end collectgarbage() "
                      "assert(not collectgarbage('step', 0))"),
                  "");
        Reports().clear();
        ASSERT_EQ(Run(std::string("DONE = 0 getmetatable(io.stdout).__gc = function(f) f:close()\n"
                                  "for i = 1, 300000 do end DONE = DONE + 1 end do ") +
                      row.make + " end repeat until collectgarbage('step', 0) went = DONE"),
                  "");
        EXPECT_EQ(Number("went"), 0);
        EXPECT_EQ(Errors(), "The garbage collection: test:2: LUA infinite loop detected!\n");
        ASSERT_EQ(
            Run("getmetatable(io.stdout).__gc = FILES BIG = nil os.remove(NAME) os.remove(OTHER) collectgarbage()"),
            "");
    }
}

// A game reaches the registry (debug.getregistry), where an engine that kept its own
// values (its threads, the close's mark) would have them written or taken: a game that
// writes or takes what it finds there of the engine's, then collects and closes, meets no
// crash (the sanitizers watch), no finalizer of its own run unwatched (each loops, then
// prints), and every finalizer it holds as its scripts close runs, its error said.
TEST_F(CollectorTest, TheEnginesRegistryEntriesWrittenOrTakenLeaveTheRoutineWhole) {
    // PLACES: where the registry holds a thread, there or in a table of it (once the engine
    // has made its threads: a finalizer run), THREADS: those threads; Userdata(what) calls
    // `what` with each userdata found so, its table and key. Due(): a raising
    // finalizer due in the engine's full collection, another in the game's, each saying
    // when it runs on a thread the game made (MADE).
    constexpr const char kTampering[] =
        "function Mine() for i = 1, 300000 do end print('unwatched') end "
        "getmetatable(newproxy(true)).__gc = function() end collectgarbage() "
        "PLACES, THREADS = {}, {} "
        "for k, v in pairs(debug.getregistry()) do "
        "  if type(v) == 'thread' then PLACES[#PLACES + 1] = {debug.getregistry(), k} THREADS[#THREADS + 1] = v end "
        "  if type(v) == 'table' then for i, t in pairs(v) do "
        "    if type(t) == 'thread' then PLACES[#PLACES + 1] = {v, i} THREADS[#THREADS + 1] = t end end end "
        "end "
        "function Put(thread) for _, p in ipairs(PLACES) do p[1][p[2]] = thread end end "
        "function Userdata(what) local r = debug.getregistry() "
        "  for k, v in pairs(r) do if type(v) == 'userdata' then what(r, k, v) end "
        "    if type(v) == 'table' then for i, u in pairs(v) do "
        "      if type(u) == 'userdata' then what(v, i, u) end end end end end "
        "MADE = {} "
        "local function Raise() getmetatable(newproxy(true)).__gc = function() local me = coroutine.running() "
        "  for _, c in ipairs(MADE) do if c == me then print('run on a thread of the game') end end "
        "  error('due', 0) end end "
        "function Due() Raise() CollectNow() Raise() collectgarbage() end "
        "KEPT = {} for i = 1, 3 do KEPT[i] = newproxy(true) "
        "  getmetatable(KEPT[i]).__gc = function() error('kept ' .. i, 0) end end";
    const struct {
        const char* how;
        const char* does;
    } rows[] = {
        {"the running thread in the threads' places",
         "local co = coroutine.create(function() Put(coroutine.running()) Due() end) assert(coroutine.resume(co))"},
        {"the engine's first thread in all its threads' places", "Put(THREADS[1]) Due()"},
        {"the engine's second thread in all its threads' places", "Put(THREADS[2]) Due()"},
        // Their memory, were they freed, taken by the game's.
        {"the threads taken",
         "Put(nil) THREADS = nil collectgarbage() for i = 1, 500 do MADE[i] = coroutine.create(function() end) end "
         "Due()"},
        {"its userdata's metatables cleared", "Userdata(function(r, k, v) debug.setmetatable(v, nil) end) Due()"},
        {"its userdata given a finalizer of the game's",
         "Userdata(function(r, k, v) local mt = debug.getmetatable(v) "
         "  if mt then rawset(mt, '__gc', Mine) else debug.setmetatable(v, {__gc = Mine}) end end) Due()"},
        {"its userdata taken and given a finalizer of the game's",
         "Userdata(function(r, k, v) r[k] = nil local mt = debug.getmetatable(v) "
         "  if mt then rawset(mt, '__gc', Mine) else debug.setmetatable(v, {__gc = Mine}) end end) Due()"},
        {"its userdata taken and given a metatable of the game's",
         "Userdata(function(r, k, v) r[k] = nil debug.setmetatable(v, {__gc = Mine}) end) Due()"},
        {"its userdata let go of", "Userdata(function(r, k) r[k] = nil end) Due()"},
        // The newest the close finalizes runs first.
        {"its tables taken by the first finalizer the close runs",
         "getmetatable(KEPT[3]).__gc = function() local r = debug.getregistry() "
         "  for k, v in pairs(r) do if type(k) == 'userdata' and type(v) == 'table' then r[k] = nil end end "
         "  error('kept 3', 0) end Due()"},
        // Lua finalizes no value twice.
        {"its userdata taken and given a finalizer that puts it back",
         "Userdata(function(r, k, v) r[k] = nil debug.setmetatable(v, {__gc = function(u) r[k] = u end}) end) Due()"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        ASSERT_EQ(Run(kTampering), "");
        Reports().clear();
        ASSERT_EQ(Run(row.does), "");
        ScriptManager::Update();
        ScriptManager::Shutdown();
        const std::string errors = Errors();
        int dues = 0;
        for (size_t at = errors.find("The garbage collection: due\n"); at != std::string::npos;
             at = errors.find("The garbage collection: due\n", at + 1))
            ++dues;
        EXPECT_EQ(dues, 2) << errors;
        for (const char* kept : {"kept 1", "kept 2", "kept 3"})
            EXPECT_NE(errors.find(std::string("A finalizer run as the game's scripts close: ") + kept + "\n"),
                      std::string::npos)
                << errors;
        EXPECT_TRUE(On("ScriptOutput").empty()) << On("ScriptOutput")[0].text;
        ASSERT_NO_FATAL_FAILURE(Begin());
    }
}

// The close of a game that holds 8,000 values with finalizers, each on a metatable of its
// own: every finalizer runs, and the metatables the close looks at grow with what it holds
// (within twice those of a game that took nothing), whatever the game let go of in the
// registry (a close whose mark Lua finalized before would look at them all again after
// each finalizer: their square).
TEST_F(CollectorTest, TheCloseGrowsWithWhatTheGameHolds) {
    constexpr int kHeld = 8000;
    const struct {
        const char* how;
        const char* takes;
    } rows[] = {
        {"nothing taken", ""},
        {"the engine's entries in the registry let go of",
         "local r = debug.getregistry() for k in pairs(r) do if type(k) == 'userdata' then r[k] = nil end end"},
    };
    uint64_t control = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        sFinalized = 0;
        ASSERT_EQ(Run(std::string("HELD = {} for i = 1, ") + std::to_string(kHeld) +
                      " do HELD[i] = newproxy(true) getmetatable(HELD[i]).__gc = Finalized end " + row.takes +
                      " collectgarbage()"),
                  "");
        const uint64_t before = CollectorTestSwitches::MetatablesLookedAt();
        ScriptManager::Shutdown();
        const uint64_t looked = CollectorTestSwitches::MetatablesLookedAt() - before;
        EXPECT_EQ(sFinalized, kHeld);
        if (control == 0) control = looked;
        EXPECT_LE(looked, 2 * control) << "metatables looked at";
        ASSERT_NO_FATAL_FAILURE(Begin());
    }
}

// Lua runs a finalizer with its hooks off; the engine runs it on a thread of its own with
// the loop guard on: a finalizer that loops without a call is stopped at its line, said,
// wherever the collection ran, and the game goes on.
TEST_F(CollectorTest, TheLoopGuardWatchesAFinalizer) {
    const struct {
        const char* where;
        const char* collect;  // null: the close
    } rows[] = {
        {"the engine's full collection", "KEEP = nil CollectNow()"},
        // Every step a whole cycle.
        {"the engine's step", "collectgarbage('setpause', 0) collectgarbage('setstepmul', 1000000) collectgarbage() "
                              "KEEP = nil for i = 1, 1500 do local t = {} end collectgarbage('setpause', 200) "
                              "collectgarbage('setstepmul', 200)"},
        {"the game's collection", "KEEP = nil collectgarbage()"},
        {"the game's step", "KEEP = nil collectgarbage('step', 100000)"},
        {"the close", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.where);
        // Three hundred thousand turns: three times the guard's limit, an end all the same.
        ASSERT_EQ(Run("collectgarbage() DONE = 0 KEEP = newproxy(true) getmetatable(KEEP).__gc = function()\n"
                      "for i = 1, 300000 do end DONE = DONE + 1 end"),
                  "");
        Reports().clear();
        if (row.collect) {
            ASSERT_EQ(Run(std::string(row.collect) + " went = DONE"), "");
            EXPECT_EQ(Number("went"), 0);
            EXPECT_EQ(Errors(), "The garbage collection: test:2: LUA infinite loop detected!\n");
        } else {
            ScriptManager::Shutdown();
            EXPECT_EQ(Errors(), "A finalizer run as the game's scripts close: test:2: LUA infinite loop detected!\n");
            ASSERT_NO_FATAL_FAILURE(Begin());
        }
    }
}

// A finalizer runs with the collector still, however much it allocates (as much as the
// heap holds, past the threshold Lua lifts for it) and whatever it calls (a body that holds
// and makes tables; Lua functions, each call an event where the engine steps when a step is
// due): no finalizer runs inside another or inside the body, in any collection and at the
// close (where they run inside Lua's), no step of the collector runs inside one (it would
// clear a weak table's garbage), and every error of the raising ones is said (each names
// the deepest finalizer, the holds seen so far and a step seen).
TEST_F(CollectorTest, NoFinalizerRunsInsideAnother) {
    ASSERT_EQ(Run("function Breathe() end "
                  "function Arm(keep) DEPTH, DEEPEST, RAISED, SEEN, KEPT = 0, 0, 0, 0, {} "
                  "for i = 1, 4 do local p = newproxy(true) if keep then KEPT[i] = p end "
                  "getmetatable(p).__gc = function() "
                  "DEPTH = DEPTH + 1 DEEPEST = math.max(DEEPEST, DEPTH) SEEN = math.max(SEEN, HeldNow()) "
                  "local weak = setmetatable({{}}, {__mode = 'v'}) "
                  "local big = string.rep('x', gcinfo() * 1024) .. 'y' "
                  "TestHoldAndAllocate(nil, 3000) for k = 1, 300 do Breathe() end "
                  "DEPTH = DEPTH - 1 RAISED = RAISED + 1 "
                  "error(RAISED .. ' deepest ' .. DEEPEST .. ' held ' .. SEEN .. (weak[1] and '' or ' stepped'), 0) "
                  "end end "
                  "collectgarbage('setpause', 0) collectgarbage('setstepmul', 1000000) end "
                  "function Disarm() collectgarbage('setpause', 200) collectgarbage('setstepmul', 200) end"),
              "");
    const char* const collections[] = {"CollectNow()", "collectgarbage()", "collectgarbage('step', 0)",
                                       "for i = 1, 200 do Breathe() end", nullptr};  // null: the close
    for (const char* collect : collections) {
        SCOPED_TRACE(collect ? collect : "the close");
        ASSERT_EQ(Run("collectgarbage()"), "");
        Reports().clear();
        std::string what = "The garbage collection: ";
        if (collect) {
            ASSERT_EQ(Run(std::string("Arm() ") + collect + " Disarm() collectgarbage()"), "");
        } else {
            ASSERT_EQ(Run("Arm(true)"), "");
            ScriptManager::Shutdown();
            what = "A finalizer run as the game's scripts close: ";
        }
        std::string said;
        for (const char* raised : {"1", "2", "3", "4"}) said += what + raised + " deepest 1 held 0\n";
        EXPECT_EQ(Errors(), said);
        EXPECT_EQ(Hold::sAlive, 0);
        if (!collect) ASSERT_NO_FATAL_FAILURE(Begin());
    }
}

// A finalizer's error is said as a text whatever its value, read behind the door (a
// `__tostring` is the game's code: one that fails or loops ends, said as the value's kind),
// each after the finalizer made as much as the heap holds with another raising one due.
TEST_F(CollectorTest, AFinalizersErrorIsSaidAsATextWhateverItsValue) {
    const struct {
        const char* value;
        const char* said;
    } rows[] = {
        {"'a text'", "a text"},
        {"7", "7"},
        {"{}", "(error object is a table value)"},
        {"setmetatable({}, {__tostring = function() return 'described' end})", "described"},
        {"setmetatable({}, {__tostring = function() error('no') end})",
         "(error object is a table value; its __tostring failed: test:1: no)"},
        {"setmetatable({}, {__tostring = function() while true do end end})",
         "(error object is a table value; its __tostring failed: test:1: LUA infinite loop detected!)"},
        {"nil", "(error object is a nil value)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        ASSERT_EQ(Run("collectgarbage()"), "");
        Reports().clear();
        ASSERT_EQ(Run(std::string("local value = ") + row.value +
                      " getmetatable(newproxy(true)).__gc = function() error('the next one', 0) end "
                      "getmetatable(newproxy(true)).__gc = function() "
                      "local big = string.rep('x', gcinfo() * 1024) .. 'y' error(value, 0) end "
                      "collectgarbage()"),
                  "");
        EXPECT_EQ(Errors(), std::string("The garbage collection: ") + row.said +
                                "\nThe garbage collection: the next one\n");
    }
}

// A finalizer that asks for a collection runs that one's finalizers inside it, as Lua
// does; one that does so each time, making the next, is stopped sixteen deep, said, and
// the game goes on.
TEST_F(CollectorTest, FinalizersInsideTheCollectionsFinalizersAskForStopSixteenDeep) {
    ASSERT_EQ(Run("DEPTH, DEEPEST = 0, 0 "
                  "function Deeper() getmetatable(newproxy(true)).__gc = function() "
                  "DEPTH = DEPTH + 1 DEEPEST = math.max(DEEPEST, DEPTH) Deeper() collectgarbage() "
                  "DEPTH = DEPTH - 1 end end"),
              "");
    Reports().clear();
    ASSERT_EQ(Run("Deeper() collectgarbage() went = 'on'"), "");
    EXPECT_EQ(Number("DEEPEST"), 16);
    EXPECT_EQ(Text("went"), "on");
    EXPECT_EQ(Errors(), "The garbage collection: a finalizer not run, 16 deep in the collections finalizers asked "
                        "for\n");
}

}  // namespace
