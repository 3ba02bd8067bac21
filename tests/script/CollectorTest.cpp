// The collector's rule (script/Collector.h): it takes no step of its own; the engine
// steps it in the game's code (at the loop guard's hook events) and once a frame, behind
// the door, and says its finalizers' errors. A finalizer never runs while a script
// function's body holds what it holds.
#include "script/Collector.h"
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
    lua_register(L, "CollectNow", [](lua_State*) {
        ScriptManager::CollectGarbage();
        return 0;
    });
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
// threshold for it: the function's body keeps the collector still all the same, so the
// next finalizer (which raises) waits for the body's end and never unwinds it. So in the
// engine's collection (each error said, the collection made again) and in one the game
// asks for (the first error reaches the game's code).
TEST_F(CollectorTest, AFinalizerThatCallsTheEngineKeepsTheCollectorStillInItsBody) {
    for (const bool engines : {true, false}) {
        SCOPED_TRACE(engines ? "the engine's collection" : "the game's collection");
        ASSERT_EQ(Run("for i = 1, 3 do getmetatable(newproxy(true)).__gc = function() "
                      "error('after the body ' .. TestHoldAndAllocate(nil, 20000), 0) end end"),
                  "");
        Reports().clear();
        if (engines) {
            ScriptManager::CollectGarbage();
            EXPECT_EQ(Errors(), "The garbage collection: after the body held\n"
                                "The garbage collection: after the body held\n"
                                "The garbage collection: after the body held\n");
        } else {
            ASSERT_EQ(Run("local ok, e = pcall(collectgarbage) err = e"), "");
            EXPECT_EQ(Text("err"), "after the body held");
            ScriptManager::CollectGarbage();  // the two left
        }
        EXPECT_EQ(Hold::sAlive, 0);
    }
}

// The engine's full collection goes on past a failing finalizer, collecting again; one
// that makes another failing one each time is given up after 64 more tries.
TEST_F(CollectorTest, AFullCollectionGivesUpOnAFinalizerThatFailsForEver) {
    ASSERT_EQ(Run("AGAIN = 200 function Again() getmetatable(newproxy(true)).__gc = function() "
                  "if AGAIN > 0 then AGAIN = AGAIN - 1 Again() error('again', 0) end end end Again()"),
              "");
    Reports().clear();
    ScriptManager::CollectGarbage();
    EXPECT_EQ(On("ScriptError").size(), 65u);
    EXPECT_EQ(Number("AGAIN"), 200 - 65);
    ASSERT_EQ(Run("AGAIN = 0 collectgarbage()"), "");
}

// The game's own collections run where it asks for them, and a finalizer's error there
// reaches its code (its pcall), as Lua's does; the engine says nothing of it. A finalizer
// that lets the collector run again ("restart") inside a collection runs to its end: no
// step is taken of the collector's own.
TEST_F(CollectorTest, AFinalizersErrorInTheGamesOwnCollectionReachesTheGame) {
    for (const char* arguments : {"", "'collect'", "0", "'step', 100000"}) {
        SCOPED_TRACE(arguments);
        Reports().clear();
        // Each from a collection ended (a finalizer's error ends one where it is).
        ASSERT_EQ(Run(std::string("collectgarbage() FIN = 0 do getmetatable(newproxy(true)).__gc = function() "
                                  "FIN = FIN + 1 error('raised in the collection', 0) end end "
                                  "local ok, e = pcall(collectgarbage") +
                          (*arguments ? ", " : "") + arguments + ") got = tostring(ok) .. ' ' .. tostring(e)"),
                  "");
        EXPECT_EQ(Text("got"), "false raised in the collection");
        EXPECT_EQ(Number("FIN"), 1);
        EXPECT_EQ(Errors(), "");
    }
    // Its argument errors are Lua's own.
    EXPECT_EQ(Run("collectgarbage('nonsense')"),
              "test:1: bad argument #1 to 'collectgarbage' (invalid option 'nonsense')");
    // Finalizers left due (a step the game asked for stopped amid them), the game stops the
    // collector and lets it run again: nothing is collected in that call; the engine's
    // next step runs them and says their errors.
    Reports().clear();
    ASSERT_EQ(Run("Prime() collectgarbage('stop') ARM = true "
                  "local ok, e = pcall(collectgarbage, 'restart') got = tostring(ok) .. ' ' .. tostring(e)"),
              "");
    EXPECT_EQ(Text("got"), "true 0");
    EXPECT_NE(Errors().find("The garbage collection: "), std::string::npos) << Errors();
    ASSERT_EQ(Run("ARM = false collectgarbage()"), "");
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
    lua_register(L, "CollectNow", [](lua_State*) {
        ScriptManager::CollectGarbage();
        return 0;
    });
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
    // Twenty megabytes of texts, a hundred kilobytes a call.
    ASSERT_EQ(Run("collectgarbage('setpause', 200) collectgarbage() local base = collectgarbage('count') "
                  "local most = 0 for i = 1, 100 do local s = string.rep('x', 100000) .. i "
                  "most = math.max(most, collectgarbage('count')) end ratio = most / base"),
              "");
    EXPECT_LT(Number("ratio"), 4) << "times the heap at the start";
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

// Lua runs a finalizer with its hooks off: the loop guard does not see the finalizer's own
// code, which runs to its end however long it takes (docs/scripts.md says so).
TEST_F(CollectorTest, TheLoopGuardDoesNotWatchAFinalizersOwnCode) {
    ASSERT_EQ(Run("DONE = 0 do getmetatable(newproxy(true)).__gc = function() "
                  "for i = 1, 300000 do end DONE = DONE + 1 end end"),
              "");
    Reports().clear();
    ScriptManager::CollectGarbage();
    EXPECT_EQ(Number("DONE"), 1);
    EXPECT_EQ(Errors(), "");
}

}  // namespace
