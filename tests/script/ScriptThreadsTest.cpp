// Script threads: starting, the per-frame walk, sleeping and waking (by time,
// by count, by a play clock's end, by a dialog's end), killing, errors, and
// the engine calls that start threads.
#include <map>
#include <string>
#include <vector>

#include "core/FrameClock.h"
#include "resource/FunctionList.h"
#include "script/ScriptCategories.h"
#include "script/ScriptExecution.h"
#include "script/ScriptObjectFixture.h"
#include "script/ScriptThreads.h"
#include "script/YieldPlace.h"

LuaFunctionList LuaWaitProbeFunctions;

// Waits a frame, as a function that gives its result when the thread goes on (a dialog's id
// beside a movie): its argument is that result, held by the thread through the wait.
SCRIPT_FUNCTION(LuaWaitProbe, 1, TestWaitAFrameGiving, "value TestWaitAFrameGiving(value)", "") {
    if (!frame.Accept(1)) return 0;
    const ScriptManager::WaitPlace place = ScriptManager::WaitingThread(L, frame, "nothing is held");
    if (!place.thread) return frame.Results(lua_gettop(L));
    return ScriptManager::YieldIntoWait(L, place.thread, {.oneFrame = true}, 1);
}

namespace {

// A play clock as the threads see it: a reference count and end callbacks.
struct FakeController {
    int refs = 0;
    FunctionList ends;
};
PlaybackController* AsController(FakeController& c) { return reinterpret_cast<PlaybackController*>(&c); }
void FakeModifyRefCount(PlaybackController* c, int delta) { reinterpret_cast<FakeController*>(c)->refs += delta; }
FunctionList* FakeEndCallbacks(PlaybackController* c) { return &reinterpret_cast<FakeController*>(c)->ends; }

// Dialog instances by id; ids not in the map have no instance.
std::map<int, FunctionList>& FakeDialogs() {
    static std::map<int, FunctionList> dialogs;
    return dialogs;
}
FunctionList* FakeDialogEnds(int id) {
    auto found = FakeDialogs().find(id);
    return found == FakeDialogs().end() ? nullptr : &found->second;
}

class ScriptThreadsTest : public ScriptObjectFixture {
protected:
    void SetUp() override {
        ScriptObjectFixture::SetUp();
        ScriptManager::RegisterCategory(LuaWaitProbeFunctions);
        gFrameTime = 0.1f;
    }
    void TearDown() override {
        ScriptObjectFixture::TearDown();
        FakeDialogs().clear();
        gFrameTime = 0.0f;
    }

    // The thread whose table is in the global `name`.
    ScriptObject* ThreadOf(const char* name) {
        lua_getglobal(L, name);
        ScriptObject* thread = ScriptManager::ToScriptObject(L, -1);
        lua_pop(L, 1);
        return thread;
    }
    bool Truth(const char* expression) {
        EXPECT_EQ(Run(std::string("truth = ") + expression), "");
        lua_getglobal(L, "truth");
        bool value = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return value;
    }
    static void Frames(int count) {
        for (int i = 0; i < count; ++i) ScriptManager::Update();
    }

    ScopedSeamFill<decltype(Seams::PlaybackControllerModifyRefCount)> mRefs{Seams::PlaybackControllerModifyRefCount,
                                                                           &FakeModifyRefCount};
    ScopedSeamFill<decltype(Seams::PlaybackControllerEndCallbacks)> mEnds{Seams::PlaybackControllerEndCallbacks,
                                                                         &FakeEndCallbacks};
    ScopedSeamFill<decltype(Seams::DialogInstanceEndCallbacks)> mDialogs{Seams::DialogInstanceEndCallbacks,
                                                                        &FakeDialogEnds};
};

// The functions given a thread, each with what its refusal says it leaves undone.
constexpr struct {
    const char* function;
    const char* outcome;
} kThreadFunctions[] = {{"ThreadSleep", "nothing is put to sleep"}, {"ThreadWake", "nothing is woken"},
                        {"ThreadKill", "nothing is killed"}};

TEST_F(ScriptThreadsTest, ThreadStartRunsTheFirstSliceWithItsArgumentsAndTheThreadFinishesAfterReturning) {
    ASSERT_EQ(Run("log = ''\n"
                  "function f(a, b) log = log .. 'start ' .. a .. ' ' .. b .. ';' Yield() log = log .. 'two;' end\n"
                  "t = ThreadStart(f, 1, 'a')\n"
                  "seen = log"),
              "");
    EXPECT_EQ(Text("seen"), "start 1 a;");
    EXPECT_EQ(Type("t"), LUA_TTABLE);
    EXPECT_TRUE(Truth("ThreadIsRunning(t) and GetNumExecutingThreads() == 1"));

    Frames(1);  // f returns: still runnable until the next resume finds it dead
    EXPECT_EQ(Text("log"), "start 1 a;two;");
    EXPECT_TRUE(Truth("ThreadIsRunning(t)"));
    Frames(1);
    EXPECT_TRUE(Truth("not ThreadIsRunning(t) and GetNumExecutingThreads() == 0"));
    EXPECT_EQ(ThreadOf("t")->mState, ScriptObject::eStateFinished);
    EXPECT_TRUE(On("ScriptError").empty());
}

// A function must be given: left out, or anything else, it is said as its reader says it, no
// thread is made and no value is given.
TEST_F(ScriptThreadsTest, ThreadStartWithoutAFunctionStartsNothing) {
    const struct {
        const char* call;
        const char* said;
    } cases[] = {{"ThreadStart()", "ThreadStart: argument 1 is missing; a function is taken"},
                 {"ThreadStart(nil, 1)", "ThreadStart: argument 1 is nil; a function is taken"},
                 {"ThreadStart('f')", "ThreadStart: argument 1 is a string; a function is taken"}};
    for (const auto& c : cases) {
        Reports().clear();
        ASSERT_EQ(Run(std::string("n = select('#', ") + c.call + ")"), "");
        EXPECT_EQ(Number("n"), 0) << c.call;
        EXPECT_TRUE(Truth("GetNumExecutingThreads() == 0")) << c.call;
        ASSERT_EQ(On("ScriptError").size(), 1u) << c.call;
        EXPECT_NE(On("ScriptError")[0].text.find(c.said), std::string::npos) << On("ScriptError")[0].text;
    }
}

TEST_F(ScriptThreadsTest, ThreadsResumeOncePerUpdateInStartOrderAndANewOneGetsASecondSliceThatFrame) {
    ASSERT_EQ(Run("log = ''\n"
                  "function worker(name) while true do log = log .. name Yield() end end\n"
                  "function spawner() Yield() ThreadStart(worker, 'c') end\n"
                  "ThreadStart(worker, 'a') ThreadStart(spawner) ThreadStart(worker, 'b')\n"
                  "log = ''"),
              "");
    Frames(1);  // a, spawner starts c (first slice), b, then c again at the tail
    EXPECT_EQ(Text("log"), "acbc");
    Frames(1);
    EXPECT_EQ(Text("log"), "acbcabc");
    EXPECT_EQ(ScriptManager::GetThreadCount(), 3);
}

TEST_F(ScriptThreadsTest, ATimedSleepCountsDownTheScaledFrameTime) {
    gFrameTime = 0.5f;
    ASSERT_EQ(Run("woke = false  t = ThreadStart(function() Sleep(2) woke = true end)"), "");
    for (int update = 1; update <= 3; ++update) {
        Frames(1);
        EXPECT_TRUE(Truth("not woke and ThreadIsSleeping(t) and ThreadIsRunning(t)")) << "update " << update;
    }
    Frames(1);
    EXPECT_TRUE(Truth("woke and not ThreadIsSleeping(t)"));
    EXPECT_FALSE(ThreadOf("t")->mbTimed);
}

// Where the thread cannot yield (under pcall, in a metamethod) a sleep is said and
// the thread runs on, the pcall returning normally; it must not be left asleep either,
// nor sleep at a later yield of another kind.
TEST_F(ScriptThreadsTest, ASleepThatCannotYieldLeavesTheThreadRunnable) {
    const struct {
        const char* wait;
        const char* inside;
    } waits[] = {{"ok, message = pcall(Sleep, 1000)", "pcall"},
                 {"ok, message = pcall(function() Sleep(1000) end)", "pcall"},
                 {"local t = setmetatable({}, {__index = function() Sleep(1000) end})\n"
                  "ok, message = true, t.x",
                  "a metamethod"},
                 {"ok, message = pcall(Sleep, 1000) coroutine.yield()", "pcall"}};
    for (const auto& w : waits) {
        SCOPED_TRACE(w.wait);
        Reports().clear();
        ASSERT_EQ(Run(std::string("n = 0  t = ThreadStart(function() ") + w.wait +
                      " while true do n = n + 1 Yield() end end)"),
                  "");
        Frames(1);
        EXPECT_TRUE(Truth("ok and message == nil"));
        ASSERT_EQ(On("ScriptError").size(), 1u);
        EXPECT_NE(On("ScriptError")[0].text.find(std::string("Sleep: cannot wait inside ") + w.inside +
                                                 ", which a script thread cannot yield across"),
                  std::string::npos)
            << On("ScriptError")[0].text;
        EXPECT_TRUE(Truth("not ThreadIsSleeping(t)"));
        Frames(1);
        EXPECT_GE(Number("n"), 2);
        EXPECT_FALSE(ThreadOf("t")->mbTimed);
        ASSERT_EQ(Run("ThreadKill(t)"), "");
        Frames(1);
    }
}

// The library tells where a thread cannot yield, and the report names that place: a C
// function that called back, the game's own debug hook function, an xpcall's message handler.
TEST_F(ScriptThreadsTest, AWaitWhereTheThreadCannotYieldNamesThePlace) {
    ASSERT_EQ(Run("t = ThreadStart(function() ok = pcall(Sleep, 1000)\n"
                  "  table.sort({2, 1}, function(a, b) Sleep(1000) return a < b end)\n"
                  "  debug.sethook(function() debug.sethook() Sleep(1000) end, 'l')\n"
                  "  local x = 1\n"
                  "  xpcall(function() error('x') end, function(m) Sleep(1000) return m end)\n"
                  "  local _ = setmetatable({}, {__index = function() Sleep(1000) end}).x\n"
                  "end)\n"
                  "Yield() went = true\n"
                  "u = ThreadStart(function() Sleep(1000) end)"),
              "");
    const auto said = On("ScriptError");
    ASSERT_EQ(said.size(), 6u);
    const char* const places[] = {"test:1: Sleep: cannot wait inside pcall",
                                  "test:2: Sleep: cannot wait inside table.sort",
                                  "test:3: Sleep: cannot wait inside a debug hook",
                                  "test:5: Sleep: cannot wait inside a message handler",
                                  "test:6: Sleep: cannot wait inside a metamethod"};
    for (size_t i = 0; i < std::size(places); ++i)
        EXPECT_EQ(said[i].text, std::string(places[i]) + ", which a script thread cannot yield across; "
                                                          "the thread does not sleep");
    EXPECT_EQ(said[5].text, "test:8: Yield: not called from a script thread or a coroutine; nothing is done");
    // Every refused wait let the thread run on, to its end.
    Frames(1);
    EXPECT_TRUE(Truth("ok and went and not ThreadIsRunning(t) and ThreadIsSleeping(u)"));
}

// What a waiting call gives its script is held with the thread until it goes on; a thread
// that never goes on (killed, or every thread ended) lets go of it: the value is collected.
TEST_F(ScriptThreadsTest, AWaitsResultIsGivenAsTheThreadGoesOnAndLetGoWhenItNeverDoes) {
    ASSERT_EQ(Run("function Held() local u = newproxy(true)\n"
                  "  getmetatable(u).__gc = function() freed = (freed or 0) + 1 end return u end\n"
                  "function Waiter() local u = TestWaitAFrameGiving(Held()) given = type(u) end"),
              "");
    ASSERT_EQ(Run("t = ThreadStart(Waiter)"), "");
    Frames(2);  // the call returns; the thread finishes
    ScriptManager::CollectGarbage();
    EXPECT_TRUE(Truth("given == 'userdata' and freed == 1 and not ThreadIsRunning(t)"));

    const struct {
        const char* what;
        void (*end)();
    } ends[] = {
        {"killed", [] {
             lua_State* state = ScriptManager::GetState();
             ASSERT_EQ(luaL_dostring(state, "ThreadKill(t)"), 0);
             ScriptManager::Update();
         }},
        {"every thread ended", [] { ScriptManager::ClearAll(); }},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.what);
        ASSERT_EQ(Run("freed, given = nil, nil  t = ThreadStart(Waiter)"), "");
        e.end();
        ScriptManager::CollectGarbage();
        EXPECT_TRUE(Truth("given == nil and freed == 1 and GetNumExecutingThreads() == 0"));
    }
    EXPECT_TRUE(On("ScriptError").empty());
}

// A message handler that fails itself ends its xpcall with "error in error handling"; the
// thread is out of every handler then, and a wait refused later names its own place.
TEST_F(ScriptThreadsTest, AWaitAfterAFailedMessageHandlerNamesItsOwnPlace) {
    ASSERT_EQ(Run("t = ThreadStart(function()\n"
                  "  ok, message = xpcall(function() error('x') end, function(m) error('again') end)\n"
                  "  waited = pcall(Sleep, 1000)\n"
                  "end)"),
              "");
    EXPECT_TRUE(Truth("ok == false and message == 'error in error handling' and waited"));
    const auto said = On("ScriptError");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, "test:3: Sleep: cannot wait inside pcall, which a script thread cannot yield across; "
                            "the thread does not sleep");
}

// Starting a thread takes away the debug hook the game set on the main state: its lines
// after the start are not hooked (debug.gethook still gives the function, with no events).
TEST_F(ScriptThreadsTest, AThreadsStartTakesAwayTheMainStatesDebugHook) {
    ASSERT_EQ(Run("hooked = 0  debug.sethook(function() hooked = hooked + 1 end, 'l')\n"
                  "local x = 1\n"
                  "before = hooked  ThreadStart(function() end)  started = hooked\n"
                  "local y = 2\n"
                  "after, mask = hooked, select(2, debug.gethook())"),
              "");
    EXPECT_TRUE(Truth("before >= 2 and after == started and mask == ''"));
}

TEST_F(ScriptThreadsTest, SleepsAreCountedAndAWakeResumesTheThreadInsideTheCall) {
    ASSERT_EQ(Run("n = 0  t = ThreadStart(function() while true do n = n + 1 Yield() end end)"), "");
    ASSERT_EQ(Run("ThreadSleep(t) ThreadSleep(t)"), "");
    Frames(2);
    EXPECT_EQ(Number("n"), 1);
    ASSERT_EQ(Run("ThreadWake(t)"), "");
    EXPECT_TRUE(Truth("n == 1 and ThreadIsSleeping(t)"));
    ASSERT_EQ(Run("ThreadWake(t)"), "");
    EXPECT_TRUE(Truth("n == 2 and not ThreadIsSleeping(t)"));
    ASSERT_EQ(Run("ThreadWake(t)"), "");  // runnable: nothing
    EXPECT_EQ(Number("n"), 2);

    ASSERT_EQ(Run("u = ThreadStart(function() while true do Yield() end end)  ThreadSleepAll()"), "");
    EXPECT_TRUE(Truth("ThreadIsSleeping(t) and ThreadIsSleeping(u) and GetNumExecutingThreads() == 2"));
    ASSERT_EQ(Run("ThreadWakeAll()"), "");
    EXPECT_TRUE(Truth("n == 3 and not ThreadIsSleeping(t) and not ThreadIsSleeping(u)"));
}

TEST_F(ScriptThreadsTest, AThreadWakingItselfRunsOn) {
    ASSERT_EQ(Run("n = 0\n"
                  "t = ThreadStart(function() local me = GetCurrentThread() ThreadSleep(me) ThreadWake(me)"
                  " while true do n = n + 1 Yield() end end)"),
              "");
    Frames(1);
    EXPECT_TRUE(Truth("n == 2 and ThreadIsRunning(t)"));
    EXPECT_TRUE(On("ScriptError").empty());
}

TEST_F(ScriptThreadsTest, APlayClockEndAndADialogEndCountOneWakeEach) {
    FakeController clock;
    FakeDialogs()[7];
    ASSERT_EQ(Run("n = 0  t = ThreadStart(function() while true do n = n + 1 Yield() end end)"), "");
    ScriptObject* thread = ThreadOf("t");
    ScriptManager::SleepThread(thread, AsController(clock));
    ScriptManager::SleepThreadOnDialog(thread, 7);
    EXPECT_EQ(thread->mSleepCount, 2);
    EXPECT_EQ(clock.refs, 1);

    clock.ends.Call(nullptr, nullptr);
    EXPECT_EQ(clock.refs, 0);
    EXPECT_TRUE(clock.ends.IsEmpty());
    EXPECT_EQ(thread->mpController, nullptr);
    EXPECT_TRUE(Truth("n == 1 and ThreadIsSleeping(t)"));

    FakeDialogs()[7].Call(nullptr, nullptr);
    EXPECT_TRUE(FakeDialogs()[7].IsEmpty());
    EXPECT_EQ(thread->mDialogWait, -1);
    EXPECT_TRUE(Truth("n == 2 and not ThreadIsSleeping(t)"));
}

TEST_F(ScriptThreadsTest, WaitingOnASecondClockLetsTheFirstGoAndAKilledThreadLeavesNoCallbacks) {
    FakeController first, second;
    FakeDialogs()[3];
    ASSERT_EQ(Run("t = ThreadStart(function() while true do Yield() end end)"), "");
    ScriptObject* thread = ThreadOf("t");
    ScriptManager::SleepThread(thread, AsController(first));
    ScriptManager::SleepThread(thread, AsController(second));
    EXPECT_EQ(first.refs, 0);
    EXPECT_TRUE(first.ends.IsEmpty());
    EXPECT_EQ(second.refs, 1);
    EXPECT_EQ(second.ends.GetCount(), 1);
    ScriptManager::SleepThreadOnDialog(thread, 3);
    ScriptManager::SleepThreadOnDialog(thread, -1);  // no dialog: nothing
    EXPECT_EQ(thread->mSleepCount, 3);

    ASSERT_EQ(Run("ThreadKill(t)"), "");
    EXPECT_TRUE(Truth("GetNumExecutingThreads() == 1 and not ThreadIsRunning(t)"));
    Frames(1);
    EXPECT_EQ(ScriptManager::GetThreadCount(), 0);
    EXPECT_EQ(second.refs, 0);
    EXPECT_TRUE(second.ends.IsEmpty());
    EXPECT_TRUE(FakeDialogs()[3].IsEmpty());
    ScriptManager::CollectGarbage();  // the thread is freed; its callbacks are gone with it
    first.ends.Call(nullptr, nullptr);
    second.ends.Call(nullptr, nullptr);
}

TEST_F(ScriptThreadsTest, QueriesAndKillsOfThreadsAndOtherValues) {
    Handle<PropertySet> set = MakeSet("plain.prop");
    ScriptManager::PushHandle(L, set);
    lua_setglobal(L, "plain");
    ASSERT_EQ(Run("sleeper = ThreadStart(function() ThreadSleep(GetCurrentThread()) Yield() end)\n"
                  "runner = ThreadStart(function() while true do Yield() end end)\n"
                  "ended = ThreadStart(function() end)"),
              "");
    Frames(1);  // `ended` finishes
    EXPECT_TRUE(Truth("GetNumExecutingThreads() == 2"));
    struct Case {
        const char* expression;
        bool expected;
    } cases[] = {
        {"ThreadIsRunning()", false},
        {"ThreadIsRunning(nil, runner)", true},
        {"ThreadIsRunning(sleeper)", true},
        {"ThreadIsRunning(ended, nil)", false},
        {"ThreadIsSleeping(sleeper)", true},
        {"ThreadIsSleeping(runner)", false},
        {"ThreadIsSleeping(nil)", false},
        {"GetCurrentThread() == nil", true},
    };
    for (const Case& c : cases) EXPECT_EQ(Truth(c.expression), c.expected) << c.expression;
    EXPECT_EQ(On("ScriptError").size(), 1u);  // GetCurrentThread outside a thread: no result

    Reports().clear();
    ASSERT_EQ(Run("ThreadKill(plain) ThreadKill(nil) ThreadKill(ended) ThreadKill(sleeper)"), "");
    EXPECT_EQ(On("ScriptError").size(), 1u);  // the plain object
    EXPECT_EQ(On("ScriptWarning").size(), 2u);  // nil, and the thread that has ended
    EXPECT_EQ(ThreadOf("ended")->mState, ScriptObject::eStateFinished);
    EXPECT_TRUE(Truth("not ThreadIsRunning(ended, sleeper) and GetNumExecutingThreads() == 2"));
    Frames(1);
    EXPECT_TRUE(Truth("GetNumExecutingThreads() == 1 and ThreadIsRunning(runner)"));
}

// A sleep, wake or kill given no thread to act on does nothing. Nil (a thread variable
// not set yet, a misspelt global) and a thread that has ended, or that a kill is ending
// (to a sleep or wake), are said on "ScriptWarning": a sound game may meet them, and the
// run goes on. A value of another kind, and a table of no thread, are mistakes.
TEST_F(ScriptThreadsTest, SleepWakeAndKillOfNoThreadToActOnAreSaidByOneRule) {
    Handle<PropertySet> set = MakeSet("plain.prop");
    ScriptManager::PushHandle(L, set);
    lua_setglobal(L, "plain");
    ASSERT_EQ(Run("n = 0\n"
                  "runner = ThreadStart(function() while true do n = n + 1 Yield() end end)\n"
                  "ended = ThreadStart(function() end)\n"
                  "failed = ThreadStart(function() Yield() error('down') end)\n"
                  "killed = ThreadStart(function() while true do Yield() end end) ThreadKill(killed)"),
              "");
    Frames(1);  // `ended` finishes, `failed` fails, `killed` leaves the list
    ASSERT_EQ(ThreadOf("ended")->mState, ScriptObject::eStateFinished);
    ASSERT_EQ(ThreadOf("failed")->mState, ScriptObject::eStateFailed);
    const struct {
        const char* value;
        const char* channel;
        const char* says;  // after "<function>: "; the function's outcome follows a warning
    } given[] = {
        {"nil", "ScriptWarning", "argument 1 is nil, which names no thread; "},
        {"ended", "ScriptWarning", "the script thread \"ThreadStart at test:3\" has ended; "},
        {"failed", "ScriptWarning", "the script thread \"ThreadStart at test:4\" has ended; "},
        {"killed", "ScriptWarning", "the script thread \"ThreadStart at test:5\" has ended; "},
        {"7", "ScriptError", "argument 1 is a number; a thread (the table ThreadStart or GetCurrentThread gives) is taken"},
        {"'runner'", "ScriptError", "argument 1 is a string; a thread"},
        {"{}", "ScriptError", "argument 1 is a table that is not an object; an object is taken"},
        {"plain", "ScriptError", "the object is not a thread"},
    };
    for (const auto& f : kThreadFunctions) {
        for (const auto& g : given) {
            const std::string call = std::string(f.function) + "(" + g.value + ")";
            SCOPED_TRACE(call);
            Reports().clear();
            ASSERT_EQ(Run(call), "");
            const std::string other = std::string(g.channel) == "ScriptError" ? "ScriptWarning" : "ScriptError";
            EXPECT_TRUE(On(other.c_str()).empty());
            const std::vector<Report> said = On(g.channel);
            ASSERT_EQ(said.size(), 1u);
            std::string expected = std::string("test:1: ") + f.function + ": " + g.says;
            if (std::string(g.channel) == "ScriptWarning") expected += f.outcome;
            EXPECT_EQ(said[0].text.rfind(expected, 0), 0u) << said[0].text;
        }
    }
    // Nothing was done: the runner runs, the others stay as they ended.
    EXPECT_EQ(ThreadOf("ended")->mState, ScriptObject::eStateFinished);
    EXPECT_EQ(ThreadOf("failed")->mState, ScriptObject::eStateFailed);
    EXPECT_TRUE(Truth("ThreadIsRunning(runner) and not ThreadIsSleeping(runner) and GetNumExecutingThreads() == 1"));

    // A thread a kill is asked for is being ended: a sleep or wake would never reach it.
    // A second kill changes nothing and says nothing.
    Reports().clear();
    ASSERT_EQ(Run("ThreadKill(runner) ThreadKill(runner) ThreadWake(runner) ThreadSleep(runner)"), "");
    const std::vector<Report> warned = On("ScriptWarning");
    ASSERT_EQ(warned.size(), 2u);
    EXPECT_EQ(warned[0].text, "test:1: ThreadWake: the script thread \"ThreadStart at test:2\" is being killed (ThreadKill); "
                              "nothing is woken");
    EXPECT_EQ(warned[1].text.rfind("test:1: ThreadSleep: the script thread \"ThreadStart at test:2\" is being killed", 0),
              0u);
    EXPECT_TRUE(On("ScriptError").empty());
    const double before = Number("n");
    Frames(1);
    EXPECT_EQ(Number("n"), before);
    EXPECT_EQ(ScriptManager::GetThreadCount(), 0);
}

// `ThreadSleep(GetCurrentThread())` and the like where no script thread runs: what to fix
// is said, in the words of the waits. GetCurrentThread still gives no value there, and a
// thread given nothing is still a wrong count.
TEST_F(ScriptThreadsTest, AThreadOfGetCurrentThreadOutsideAThreadIsSaidAsTheWaitsSayIt) {
    EXPECT_TRUE(Truth("select('#', GetCurrentThread()) == 0"));
    ASSERT_EQ(On("ScriptError").size(), 1u);
    EXPECT_EQ(On("ScriptError")[0].text, "test:1: GetCurrentThread: not called from a script thread; no thread is given");
    for (const auto& f : kThreadFunctions) {
        SCOPED_TRACE(f.function);
        Reports().clear();
        ASSERT_EQ(Run(std::string(f.function) + "(GetCurrentThread())"), "");
        const std::vector<Report> said = On("ScriptError");
        ASSERT_EQ(said.size(), 2u);
        EXPECT_EQ(said[1].text, std::string("test:1: ") + f.function +
                                    ": no thread is given (not called from a script thread, where GetCurrentThread "
                                    "gives none); " + f.outcome);
        Reports().clear();
        ASSERT_EQ(Run(std::string("ThreadStart(function() ") + f.function + "() end)"), "");
        ASSERT_EQ(On("ScriptError").size(), 1u);
        EXPECT_EQ(On("ScriptError")[0].text, std::string("test:1: ") + f.function + ": wrong number of arguments");
    }
    EXPECT_TRUE(On("ScriptWarning").empty());
}

TEST_F(ScriptThreadsTest, WrongArgumentsStartNothingAndSleepOutsideAThreadIsReported) {
    EXPECT_TRUE(Truth("select('#', ThreadStart('text')) == 0 and GetNumExecutingThreads() == 0"));
    EXPECT_EQ(On("ScriptError").size(), 1u);
    // A C function passes the type test; making a coroutine of it fails in the caller.
    EXPECT_NE(Run("ThreadStart(Yield)"), "");
    Reports().clear();
    EXPECT_EQ(Run("Sleep(1)"), "");
    EXPECT_EQ(On("ScriptError").size(), 1u);
    // Nothing can be yielded on the main state: said, and the script goes on.
    EXPECT_EQ(Run("Yield() went = true"), "");
    ASSERT_EQ(On("ScriptError").size(), 2u);
    EXPECT_EQ(On("ScriptError")[1].text,
              "test:1: Yield: not called from a script thread or a coroutine; nothing is done");
    EXPECT_TRUE(Truth("went"));
    EXPECT_EQ(ScriptManager::GetThreadCount(), 0);
}

// Yield yields a coroutine the game made, as coroutine.yield does; under its pcall it is
// said as a thread's is, and the coroutine goes on.
TEST_F(ScriptThreadsTest, AYieldWhereAGamesCoroutineCannotYieldIsSaid) {
    ASSERT_EQ(Run("co = coroutine.create(function() Yield() ok = pcall(Yield) done = true end)\n"
                  "coroutine.resume(co) coroutine.resume(co)"),
              "");
    EXPECT_TRUE(Truth("ok and done and coroutine.status(co) == 'dead'"));
    const auto said = On("ScriptError");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, "test:1: Yield: cannot yield inside pcall, which a coroutine cannot yield across; "
                            "nothing is done");
}

TEST_F(ScriptThreadsTest, AnErrorInASliceIsReportedOnceWithTheThreadsNameAndTheOthersGoOn) {
    ASSERT_EQ(Run("n = 0\n"
                  "function failLater() Yield() error('late') end\n"
                  "function count() while true do n = n + 1 Yield() end end"),
              "");
    ScriptManager::DoString(String("failLater()"));
    ASSERT_EQ(Run("ThreadStart(count)"), "");
    Frames(1);
    auto errors = On("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text.rfind("failLater(): ", 0), 0u) << errors[0].text;
    EXPECT_NE(errors[0].text.find("late"), std::string::npos);
    Frames(1);
    EXPECT_EQ(Number("n"), 3);
    EXPECT_EQ(ScriptManager::GetThreadCount(), 1);
    EXPECT_EQ(ScriptManager::gpCurrentThread, nullptr);
    EXPECT_EQ(ScriptManager::gpCurrentCoroutine, nullptr);
}

TEST_F(ScriptThreadsTest, AFailedSliceNestedInAnotherLeavesTheOuterCurrentAndTheWalkGoesOn) {
    // a wakes b, the thread after it, whose slice fails; the collector frees b
    // inside a's slice. a is still current, and c still gets its slice.
    ASSERT_EQ(Run("log = ''\n"
                  "a = ThreadStart(function() Yield() local me = GetCurrentThread() ThreadWake(b) b = nil\n"
                  "  collectgarbage('collect') log = log .. (GetCurrentThread() == me and 'a' or 'lost') end)\n"
                  "b = ThreadStart(function() ThreadSleep(GetCurrentThread()) Yield() error('in b') end)\n"
                  "c = ThreadStart(function() while true do log = log .. 'c' Yield() end end)\n"
                  "log = ''"),
              "");
    Frames(1);
    EXPECT_EQ(Text("log"), "ac");
    EXPECT_EQ(On("ScriptError").size(), 1u);
    EXPECT_EQ(ScriptManager::GetThreadCount(), 2);
    EXPECT_EQ(ScriptManager::gpCurrentThread, nullptr);
    EXPECT_EQ(ScriptManager::gpCurrentCoroutine, nullptr);
}

TEST_F(ScriptThreadsTest, AFirstSliceThatFailsIsReportedAndStartsNoThread) {
    EXPECT_TRUE(Truth("ThreadStart(function() error('early') end) == nil and GetNumExecutingThreads() == 0"));
    ASSERT_EQ(On("ScriptError").size(), 1u);
    EXPECT_NE(On("ScriptError")[0].text.find("early"), std::string::npos);
}

TEST_F(ScriptThreadsTest, DoStringGivesTheTextsOfTheFirstSlicesValues) {
    struct Case {
        const char* text;
        std::vector<std::string> results;
        size_t errors;
    } cases[] = {
        {"1+2", {"3"}, 0},
        {"", {}, 0},
        {"x =", {}, 1},
        {"error('boom')", {}, 1},
        {"'a', nil, true", {"a", "nil", "true"}, 0},
        {"y = 4", {}, 0},
        {"coroutine.yield(5)", {"5"}, 0},
    };
    for (const Case& c : cases) {
        Reports().clear();
        DCArray<String> results = ScriptManager::DoString(String(c.text));
        std::vector<std::string> texts;
        for (int i = 0; i < results.GetSize(); ++i) texts.push_back(results[i].c_str());
        EXPECT_EQ(texts, c.results) << c.text;
        EXPECT_EQ(On("ScriptError").size(), c.errors) << c.text;
        EXPECT_EQ(lua_gettop(L), 0) << c.text;
    }
    EXPECT_EQ(Number("y"), 4);
    // The threads that returned finish at the next update; the yielded one runs on.
    EXPECT_EQ(ScriptManager::GetThreadCount(), 5);
    Frames(2);
    EXPECT_EQ(ScriptManager::GetThreadCount(), 0);
}

TEST_F(ScriptThreadsTest, EngineCallsPassObjectsAndInputEvents) {
    Handle<PropertySet> props = MakeSet("guy.prop");
    FakeAgent& guy = MakeAgent("Guy", props);
    ASSERT_EQ(Run("function onEvent(e) ev = e end\n"
                  "function onObjects(a, b) first, second = a, b end\n"
                  "notfunction = 1"),
              "");
    ScriptManager::CallEventFunction(L, String("onEvent"), 5, 2, 0.25f, 1.5f, Ptr<Agent>());
    EXPECT_TRUE(Truth("ev.code == 5 and ev.type == 2 and ev.x == 0.25 and ev.y == 1.5"
                      " and ev.agent == nil and ev.agentName == ''"));
    ScriptManager::CallEventFunction(L, String("onEvent"), 1, 0, 0, 0, Ptr<Agent>(AsAgent(guy)));
    ScriptObject* guyObject = ScriptManager::GetAgentScriptObject(AsAgent(guy));
    SetGlobalTable("guy", guyObject);
    EXPECT_TRUE(Truth("ev.agent == guy and ev.agentName == 'Guy'"));

    Handle<PropertySet> other = MakeSet("other.prop");
    ScriptObject* otherObject = ScriptManager::GetScriptObjectForHandle(other);
    SetGlobalTable("other", otherObject);
    ScriptManager::CallFunctionWithObjects(String("onObjects"), guyObject, otherObject);
    EXPECT_TRUE(Truth("first == guy and second == other"));
    ScriptManager::CallFunctionWithObjects(String("onObjects"), nullptr, nullptr);
    EXPECT_TRUE(Truth("first == nil and second == nil"));

    Reports().clear();
    ScriptManager::CallFunctionWithObjects(String("notfunction"), guyObject, nullptr);
    ScriptManager::CallEventFunction(L, String("missing"), 1, 0, 0, 0, Ptr<Agent>());
    EXPECT_EQ(On("ScriptError").size(), 2u);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptThreadsTest, CallbacksAsThreadsMayWaitAndOtherwiseRunProtected) {
    ASSERT_EQ(Run("log = ''  function cb(x) log = log .. x Yield() log = log .. 'later' end"), "");
    int index = 0;
    ASSERT_TRUE(ScriptManager::GetFunction(L, String("cb"), &index));
    lua_pushstring(L, "now;");
    ScriptManager::CallFunctionAtStack(L, index);
    lua_settop(L, 0);
    EXPECT_EQ(Text("log"), "now;");
    Frames(1);
    EXPECT_EQ(Text("log"), "now;later");

    // No script runs: a value no thread can be made of is reported, not raised.
    for (const char* value : {"print", "notfunction"}) {
        Reports().clear();
        ASSERT_EQ(Run("notfunction = {}"), "");
        lua_getglobal(L, value);
        ScriptManager::CallFunctionAtStack(L, lua_gettop(L));
        lua_settop(L, 0);
        EXPECT_EQ(On("ScriptError").size(), 1u) << value;
    }
}

TEST_F(ScriptThreadsTest, TheLoadingCallRunsItsTextWithCallbacksAsPlainCalls) {
    static bool seenAsThreads = true;
    lua_pushcfunction(L, [](lua_State*) {
        seenAsThreads = ScriptManager::GetCallbacksAsThreads();
        return 0;
    });
    lua_setglobal(L, "probe");
    ObjCache::SetLoadingCall(String("probe() loaded = (loaded or 0) + 1"));
    gLoadingCallStamp = 0;
    ObjCache::RunLoadingCall(String());
    ObjCache::SetLoadingCall(String());
    EXPECT_EQ(Number("loaded"), 1);
    EXPECT_FALSE(seenAsThreads);
    EXPECT_TRUE(ScriptManager::GetCallbacksAsThreads());
}

// Every error that ends a script tells the failure handler (the program ends a headless
// run there) after its report; a plain callback's error was dropped unreported before.
TEST_F(ScriptThreadsTest, EveryErrorThatEndsAScriptIsReportedAndTellsTheFailureHandler) {
    static std::vector<std::string> failures;
    failures.clear();
    ScriptManager::SetScriptFailureHandler([](const String& what) { failures.push_back(what.c_str()); });
    ASSERT_EQ(Run("function boom() error('boom') end\n"
                  "function later() Yield() error('later') end\n"
                  "function thrownil() error(nil) end\n"
                  "function throwtable() error({code = 5}) end\n"
                  "function throwdescribed() error(setmetatable({}, {__tostring = function() return 'told' end})) end\n"
                  "function throwbadly() error(setmetatable({}, {__tostring = function() error('again') end})) end"),
              "");
    struct Case {
        const char* what;
        void (*act)();
        const char* failure; // what the handler is told
        const char* report;  // a part of the "ScriptError" report before it
    };
    const Case cases[] = {
        {"a started thread, in a later slice",
         [] {
             lua_State* state = ScriptManager::GetState();
             ASSERT_EQ(luaL_loadbuffer(state, "\nThreadStart(later)", 19, "=test"), 0);
             ASSERT_EQ(lua_pcall(state, 0, 0, 0), 0);
             ScriptManager::Update();
         },
         "The script thread \"ThreadStart at test:2\"", "ThreadStart at test:2: "},
        // A callback's thread is named after the function the engine called.
        {"a callback's thread", [] { ScriptManager::CallFunction(String("boom")); },
         "The script thread \"boom\"", "boom: test:1: boom"},
        {"a callback called plainly",
         [] {
             ScriptManager::SetCallbacksAsThreads(false);
             ScriptManager::CallFunction(String("boom"));
             ScriptManager::SetCallbacksAsThreads(true);
         },
         "The script callback \"boom\"", "boom: test:1: boom"},
        // What was thrown is said whatever it is.
        {"nil thrown", [] { ScriptManager::CallFunction(String("thrownil")); }, "The script thread \"thrownil\"",
         "thrownil: (error object is a nil value)"},
        {"a table thrown", [] { ScriptManager::CallFunction(String("throwtable")); },
         "The script thread \"throwtable\"", "throwtable: (error object is a table value)"},
        {"a table that describes itself thrown", [] { ScriptManager::CallFunction(String("throwdescribed")); },
         "The script thread \"throwdescribed\"", "throwdescribed: told"},
        {"a table whose description fails thrown", [] { ScriptManager::CallFunction(String("throwbadly")); },
         "The script thread \"throwbadly\"",
         "throwbadly: (error object is a table value; its __tostring failed: test:6: again)"},
        {"a text that does not compile", [] { ScriptManager::DoString(String("x = = 1")); },
         "The script text \"x = = 1\"", "x = = 1"},
        {"an empty script name", [] { ScriptManager::RequestScript("NewGame", String(), true, String()); },
         "NewGame \"\"", "NewGame: the script's name is empty"},
        // Its name cut at the NUL, another file would load.
        {"a script name with a control byte", [] { ScriptManager::RequestScript("LoadScript", String("a\x01.lua"), false, String()); },
         "LoadScript \"a\x01.lua\"", "LoadScript: the script's name \"a\x01.lua\" holds a control byte; nothing is loaded"},
        {"a pending script that cannot be read",
         [] {
             ScriptManager::RequestScript("LoadScript", String("gone.lua"), false, String());
             ScriptManager::Update();
         },
         "The script \"gone.lua\"", "gone.lua"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reports().clear();
        failures.clear();
        c.act();
        L = ScriptManager::GetState();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0], c.failure);
        auto errors = On("ScriptError");
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors[0].text.find(c.report), std::string::npos) << errors[0].text;
    }
    // A thread that ends well tells nothing.
    failures.clear();
    ASSERT_EQ(Run("ThreadStart(function() Yield() end)"), "");
    Frames(2);
    EXPECT_TRUE(failures.empty());
    ScriptManager::SetScriptFailureHandler(nullptr);
}

TEST_F(ScriptThreadsTest, ClearAllEndsEveryThreadForGoodAndTheirWaits) {
    FakeController clock;
    ASSERT_EQ(Run("n = 0  for i = 1, 3 do ThreadStart(function() while true do Yield() end end) end"
                  "  t = ThreadStart(function() while true do n = n + 1 Yield() end end)"),
              "");
    ScriptManager::SleepThread(ThreadOf("t"), AsController(clock));
    ScriptManager::ClearAll();
    EXPECT_EQ(ScriptManager::GetThreadCount(), 0);
    EXPECT_EQ(clock.refs, 0);
    EXPECT_TRUE(clock.ends.IsEmpty());
    // A table a script kept names an ended thread: nothing wakes it.
    ASSERT_EQ(Run("ThreadWake(t)"), "");
    EXPECT_TRUE(Truth("n == 1 and not ThreadIsRunning(t) and not ThreadIsSleeping(t)"));
    Frames(1);
    EXPECT_EQ(Number("n"), 1);
}

TEST(LuaThreadCategory, HoldsTheTwelveFunctionsInOrderWithTheirTexts) {
    const char* const names[] = {"ThreadStart",    "GetNumExecutingThreads", "GetCurrentThread", "Yield",
                                 "Sleep",          "ThreadSleep",            "ThreadWake",       "ThreadSleepAll",
                                 "ThreadWakeAll",  "ThreadKill",             "ThreadIsRunning",  "ThreadIsSleeping"};
    int i = 0;
    for (LuaFunctionRegObject* r = LuaThreadFunctions.mpHead; r; r = LuaFunctionList::Next(r), ++i) {
        ASSERT_LT(i, 12);
        EXPECT_STREQ(r->mName, names[i]);
        EXPECT_STREQ(r->mCategory, "LuaThread");
    }
    EXPECT_EQ(i, 12);
    EXPECT_STREQ(LuaThreadFunctions.mpHead->mHelp,
                 "Starts a new thread of execution.\nThe thread begins execution immeadiatly.");
    EXPECT_STREQ(LuaThreadFunctions.mpHead->mPrototype, "thread ThreadStart(function_to_start)");
}

}  // namespace
