// The functions that wait, as the registration set holds them, and Yield:
// - called where no script thread can wait (the boot script's top level, a coroutine of
//   the game's inside a thread, a finalizer, which runs on a thread of the engine's own),
//   each says "F: not called from a script thread" on "ScriptError" with the line, and the
//   script goes on;
// - called in a script thread where Lua cannot yield it (under pcall or xpcall, in a
//   function table.sort or string.gsub calls back, in a metamethod, in a for loop's
//   iterator; under pcall in a loading call and in the quit override, whose threads wait
//   unwrapped), each says what stands in the way with the line, does nothing (no play,
//   walk, dialog or movie begun) and the script goes on.
//
// Which functions wait is not asked of the engine: every registered function whose
// parameters are things a small game has (a chore, an agent walking, a playing
// controller, a dialog and a run of it, a sound, a movie, a time; or none) is called
// with them in a script thread, and those whose call leaves the thread waiting are the
// waiting functions.
#include "HeroGame.h"

#include "anim/PlaybackController.h"
#include "core/Seams.h"
#include "dialog/DialogManager.h"
#include "resource/ObjCache.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptThreads.h"
#include "support/SmallGameData.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A value for each parameter name of the prototypes, as a Lua expression.
const std::map<std::string, const char*> kValues = {
    {"chore", "'wave'"},
    {"agent", "'hero'"},
    {"pos", "{x = 1.5, y = 0, z = 1.5}"},
    {"animation", "'glow'"},
    {"playbackController", "playing"},
    {"audResource", "'tone.aud'"},
    {"voxResource", "'hello.vox'"},
    {"resource", "'talk.dlg'"},
    {"dialogName", "'greeting'"},
    {"instID", "runID"},
    {"movie_file", "'nosuch.bik'"},
    {"seconds", "1"},
};

// The arguments of the prototype "nil F(a,b)" ("a, b" as Lua values); false when a
// parameter is none of kValues'.
bool ArgumentsOf(const std::string& prototype, std::string& arguments) {
    const size_t open = prototype.find('('), close = prototype.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    std::stringstream names(prototype.substr(open + 1, close - open - 1));
    std::string name;
    arguments.clear();
    while (std::getline(names, name, ',')) {
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        const auto value = kValues.find(name);
        if (value == kValues.end()) return false;
        if (!arguments.empty()) arguments += ", ";
        arguments += value->second;
    }
    return true;
}

// What each call expects before it: a dialog run to continue, the hero walking on its
// walk boxes (a hero made again has none), a play to wait for. A finalizer armed by Arm runs at the next
// full collection (its proxy made in a frame of its own, which has returned).
constexpr const char* kBefore = R"(
    function Arm(f) local u = newproxy(true) getmetatable(u).__gc = f end
    local p, key = AgentGetProperties('hero'), 'Walk Animator - Walk Boxes'
    if not PropertyExists(p, key) then PropertyCreate(p, key, 'class Handle<class WalkBoxes>') end
    PropertySet(p, key, 'floor.wbox')
    runID = DialogRun('talk.dlg', 'greeting')
    PathAgentTo('hero', {x = -1.5, y = 0, z = -1.5})
    playing = PlayAnimation('hero', 'glow')
)";

struct Waiting {
    std::string name;
    std::string call;  // "F(arguments)"
};

class WaitingPlacesTest : public HeroGameFixture {
protected:
    void SetUp() override {
        HeroGameFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(GiveHeroSoundsDialogAndFloor());
        ASSERT_EQ(Run("Create(home .. 'spare.prop') Save('spare.prop')"), "");
    }
    void TearDown() override {
        ObjCache::SetLoadingCallEveryLoad(false);
        ObjCache::SetLoadingCall(String());
        HeroGameFixture::TearDown();
    }
    // The scene opened again, which ends every thread, run and play of the call before and
    // brings back whatever it changed of the hero; then kBefore, and a frame for the run to
    // begin.
    void Fresh() {
        ScriptManager::UnlinkAllThreads();
        if (!Seams::RendererIsWindowed()) Seams::ToggleFullScreen();
        ASSERT_EQ(Run("DialogStopAll() function play() end SceneOpen('play')"), "");
        Frames(2);
        // A hero destroyed stays so in its scene.
        ASSERT_EQ(Run("if not AgentExists('hero') then AgentCreate('hero', 'box.prop') end"), "");
        ASSERT_EQ(Run(kBefore), "");
        Frames(1);
        ASSERT_EQ(Run("assert(DialogIsRunning(runID) and PathAgentIsPathing('hero'))"), "");
        Reports().clear();
    }
    // The waiting functions: those whose call leaves its script thread waiting. Found once
    // for the process (each test's game is the same).
    const std::vector<Waiting>& WaitingFunctions();
};

const std::vector<Waiting>& WaitingPlacesTest::WaitingFunctions() {
    static std::vector<Waiting> waiting;
    if (!waiting.empty()) return waiting;
    int called = 0;
    for (const LuaFunctionList* list : ScriptManager::GetCategoryList()) {
        for (LuaFunctionRegObject* record = list->mpHead; record; record = LuaFunctionList::Next(record)) {
            std::string arguments;
            if (!ArgumentsOf(record->mPrototype, arguments)) continue;
            const std::string call = std::string(record->mName) + "(" + arguments + ")";
            SCOPED_TRACE(call);
            Fresh();
            EXPECT_EQ(Run("returned = false t = ThreadStart(function() " + call + " returned = true end)\n"
                            "waits = ThreadIsRunning(t) and not returned"),
                      "");
            ++called;
            if (Global("waits") == "true") waiting.push_back({record->mName, call});
        }
    }
    // At least those of today: the chore, animation, controller, sound, voice, walk (two),
    // dialog (two) and movie (three) waits, Sleep and Yield.
    std::string names;
    for (const Waiting& w : waiting) names += w.name + " ";
    EXPECT_GE(waiting.size(), 14u) << names;
    EXPECT_GT(called, 50);
    return waiting;
}

TEST_F(WaitingPlacesTest, EveryFunctionThatWaitsSaysWhereNoScriptThreadRunsAndTheScriptGoesOn) {
    const std::vector<Waiting>& waiting = WaitingFunctions();
    ASSERT_FALSE(HasFailure());

    const struct {
        const char* place;
        const char* script;  // CALL stands for the call; `went` is set once the script went on
    } places[] = {
        {"the top level", "CALL went = true"},
        {"a coroutine of the game's, inside a thread",
         "ThreadStart(function() local co = coroutine.create(function() CALL end)\n"
         "  went = coroutine.resume(co) and coroutine.status(co) == 'dead' end)"},
        {"a finalizer collected at the top level", "Arm(function() CALL end) collectgarbage() went = true"},
        {"a finalizer collected inside a thread",
         "ThreadStart(function() Arm(function() CALL end) collectgarbage() went = true end)"},
        // The loading call runs to its end at once, as no thread, whoever's load runs it.
        {"a loading call",
         "function LC() CALL went = true end "
         "ResourceSetLoadingCall('LC') ResourcePurge('spare.prop') Load('spare.prop') ResourceSetLoadingCall('')"},
        {"under pcall in a loading call",
         "function LC() went = pcall(function() CALL end) end "
         "ResourceSetLoadingCall('LC') ResourcePurge('spare.prop') Load('spare.prop') ResourceSetLoadingCall('')"},
        {"a loading call run by a thread's load",
         "function LC() CALL went = true end ThreadStart(function()\n"
         "ResourceSetLoadingCall('LC') ResourcePurge('spare.prop') Load('spare.prop') ResourceSetLoadingCall('') end)"},
    };
    ObjCache::SetLoadingCallEveryLoad(true);
    for (const Waiting& w : waiting) {
        for (const auto& p : places) {
            SCOPED_TRACE(w.call + " in " + p.place);
            ASSERT_NO_FATAL_FAILURE(Fresh());
            std::string script = p.script;
            script.replace(script.find("CALL"), 4, w.call);
            const std::string error = Run("went = false\n" + script);
            const std::string errors = On("ScriptError");
            EXPECT_EQ(error, "");
            // A coroutine of the game's Yield yields, as coroutine.yield does.
            const bool yields = w.name == "Yield" && std::string(p.place).find("coroutine") != std::string::npos;
            EXPECT_EQ(Global("went"), yields ? "false" : "true");
            if (yields) {
                EXPECT_EQ(errors, "");
                continue;
            }
            // One report, with the call's line (the script's second).
            const std::string said = w.name == "Yield"
                                         ? "not called from a script thread or a coroutine; nothing is done"
                                         : "not called from a script thread";
            EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
            EXPECT_NE(errors.find(":2: " + w.name + ": " + said + "\n"), std::string::npos) << errors;
        }
    }
}

// What a call began and holds: the plays (chores, sounds, walks), the dialog runs, the
// threads put to sleep.
struct Held {
    int controllers = PlaybackController::GetCount();
    int dialogs = DialogManager::Get().GetActiveCount();
    int sleeping = Sleeping();
    static int Sleeping() {
        int count = 0;
        for (ScriptObject* t = ScriptManager::GetThreadList().mpHead; t; t = LinkedList<ScriptObject>::Next(t))
            count += t->mState == ScriptObject::eStateSleeping;
        return count;
    }
    bool operator==(const Held&) const = default;
};

TEST_F(WaitingPlacesTest, EveryFunctionThatWaitsSaysWhereItsThreadCannotYieldDoesNothingAndTheScriptGoesOn) {
    const std::vector<Waiting>& waiting = WaitingFunctions();
    ASSERT_FALSE(HasFailure());
    ObjCache::SetLoadingCallEveryLoad(true);
    const struct {
        const char* place;
        const char* script;  // CALL stands for the call; `went` is set once the script went on
        const char* inside;  // what stands in the way, as said
    } places[] = {
        {"under pcall", "ThreadStart(function() went = pcall(function() CALL end) end)", "pcall"},
        {"under xpcall", "ThreadStart(function() went = xpcall(function() CALL end, debug.traceback) end)", "xpcall"},
        {"in a table.sort comparator",
         "ThreadStart(function() table.sort({2, 1}, function(a, b) CALL return a < b end) went = true end)",
         "table.sort"},
        {"in a string.gsub function",
         "ThreadStart(function() string.gsub('a', 'a', function() CALL end) went = true end)", "string.gsub"},
        {"in an __index metamethod",
         "ThreadStart(function() local _ = setmetatable({}, {__index = function() CALL end}).x went = true end)",
         "a metamethod"},
        {"in a for loop's iterator", "ThreadStart(function() for _ in function() CALL end do end went = true end)",
         "a for loop's iterator"},
        {"under pcall in the quit override", "function Hook() went = pcall(function() CALL end) end", "pcall"},
    };
    for (const Waiting& w : waiting) {
        for (const auto& p : places) {
            SCOPED_TRACE(w.call + " " + p.place);
            const bool quit = std::string(p.place).find("quit") != std::string::npos;
            ASSERT_NO_FATAL_FAILURE(Fresh());
            std::string script = p.script;
            script.replace(script.find("CALL"), 4, w.call);
            const Held before;
            EXPECT_EQ(Run("went = false\n" + script), "");
            if (quit) PlayerQuits("Hook");
            EXPECT_EQ(Global("went"), "true");
            const Held after;
            EXPECT_TRUE(after == before) << "controllers " << before.controllers << " -> " << after.controllers
                                         << ", dialogs " << before.dialogs << " -> " << after.dialogs
                                         << ", sleeping threads " << before.sleeping << " -> " << after.sleeping;
            // One report, with the call's line (the script's second); no file looked for (a movie).
            const std::string verb = w.name == "Yield" ? "yield" : "wait";
            const std::string errors = On("ScriptError");
            EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
            EXPECT_NE(errors.find(":2: " + w.name + ": cannot " + verb + " inside " + p.inside +
                                  ", which a script thread cannot yield across; "),
                      std::string::npos)
                << errors;
            EXPECT_EQ(On("ScriptWarning") + On("MissingFile"), "");
        }
        // Unwrapped, the quit override's thread waits.
        {
            SCOPED_TRACE(w.call + " unwrapped in the quit override");
            ASSERT_NO_FATAL_FAILURE(Fresh());
            EXPECT_EQ(Run("went = false\nfunction Hook() " + w.call + " went = true end"), "");
            PlayerQuits("Hook");
            EXPECT_EQ(Global("went"), "false");
            EXPECT_EQ(ScriptManager::GetThreadCount(), 1);
            EXPECT_EQ(On("ScriptError"), "");
        }
    }
}

// What a waiting function gives its script is the same wherever it is called: after its
// wait in a thread (the thread holds it through the wait), at once at the top level, and at
// once where its thread cannot yield. MoviePlayAndDialogRun gives the dialog's id (-1 when
// the wait is refused: no dialog runs); MoviePlayAndChorePlay gives nil where no chore plays
// (a refused wait, as a chore that cannot be read); the others give nothing.
TEST_F(WaitingPlacesTest, EveryFunctionThatWaitsGivesItsResultsAfterItsWaitAsOutsideAThread) {
    const std::vector<Waiting>& waiting = WaitingFunctions();
    ASSERT_FALSE(HasFailure());
    const std::map<std::string, std::vector<std::string>> results = {
        // the top level, a thread after the wait, a thread under pcall
        {"MoviePlayAndDialogRun", {"1: number id", "1: number id", "1: number -1"}},
        {"MoviePlayAndChorePlay", {"0:", "0:", "1: nil"}},
    };
    constexpr const char* kDescribe = R"(
        function describe(...)
            local n, t = select('#', ...), {}
            t[1] = n .. ':'
            for i = 1, n do
                local v = select(i, ...)
                t[#t + 1] = type(v)
                if type(v) == 'number' then t[#t + 1] = v == -1 and '-1' or (v > 0 and DialogIsRunning(v)) and 'id' or tostring(v) end
            end
            return table.concat(t, ' ')
        end
    )";
    const char* places[] = {"got = describe(CALL)", "ThreadStart(function() got = describe(CALL) end)",
                            "ThreadStart(function() pcall(function() got = describe(CALL) end) end)"};
    for (const Waiting& w : waiting) {
        const auto found = results.find(w.name);
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(w.call + " in " + places[i]);
            ASSERT_NO_FATAL_FAILURE(Fresh());
            ASSERT_EQ(Run(kDescribe), "");
            std::string script = places[i];
            script.replace(script.find("CALL"), 4, w.call);
            EXPECT_EQ(Run("got = nil\n" + script), "");
            // The dialog waits on a choice: stopped, its waiters go on.
            for (int frame = 0; frame < 400 && Global("got") == "nil"; ++frame) {
                if (frame == 300) ASSERT_EQ(Run("DialogStopAll()"), "");
                Frames(1);
            }
            EXPECT_EQ(Global("got"), found == results.end() ? "0:" : found->second[i]);
        }
    }
}

// The loading call runs to its end at once, inside the load that runs it, as no thread:
// a Sleep in it is said and the load goes on after it; GetCurrentThread there gives no
// thread and says so, whoever's load ran it.
TEST_F(WaitingPlacesTest, TheLoadingCallFinishesAtOnceAsNoThread) {
    ASSERT_NO_FATAL_FAILURE(Fresh());
    ObjCache::SetLoadingCallEveryLoad(true);
    ASSERT_EQ(Run("log = ''\n"
                  "function LC() log = log .. 'call ' Sleep(1) seen = GetCurrentThread() log = log .. tostring(seen) .. ' ' end\n"
                  "ResourceSetLoadingCall('LC')\n"
                  "ResourcePurge('spare.prop') Load('spare.prop') log = log .. 'loaded '\n"
                  "ThreadStart(function() ResourcePurge('spare.prop') Load('spare.prop') log = log .. 'in a thread ' end)\n"
                  "ResourceSetLoadingCall('')"),
              "");
    EXPECT_EQ(Global("log"), "call nil loaded call nil in a thread ");
    Frames(1);
    EXPECT_EQ(ScriptManager::GetThreadCount(), 0);
    const std::string errors = On("ScriptError");
    EXPECT_NE(errors.find(":2: Sleep: not called from a script thread\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find(":2: GetCurrentThread: not called from a script thread; no thread is given\n"),
              std::string::npos)
        << errors;
}

// Outside a script thread a dialog's wait still does its work: DialogRunAndWait starts
// the dialog and DialogContinueAndWait continues it; nothing sleeps, the next line runs.
TEST_F(WaitingPlacesTest, ADialogsWaitOutsideAThreadStillStartsOrContinuesIt) {
    ASSERT_NO_FATAL_FAILURE(Fresh());
    ASSERT_EQ(Run("DialogStopAll() before = DialogRun('talk.dlg', 'greeting') DialogStop(before)\n"
                  "DialogRunAndWait('talk.dlg', 'greeting') after = true"),
              "");
    Frames(1);
    ASSERT_EQ(Run("assert(after and DialogIsRunning(before + 1))"), "");
    ASSERT_EQ(Run("DialogContinueAndWait(before + 1, 'greeting') continued = true"), "");
    Frames(1);
    EXPECT_EQ(Run("assert(continued and DialogIsRunning(before + 1))"), "");
    const std::string errors = On("ScriptError");
    EXPECT_NE(errors.find("DialogRunAndWait: not called from a script thread"), std::string::npos) << errors;
    EXPECT_NE(errors.find("DialogContinueAndWait: not called from a script thread"), std::string::npos) << errors;
    EXPECT_EQ(ScriptManager::GetThreadCount(), 0);
}

// A finalizer is no script thread, but a thread it wakes or starts is one: its slice,
// run inside the collection, waits as ever.
TEST_F(WaitingPlacesTest, AThreadAFinalizerWakesOrStartsWaitsAsEver) {
    ASSERT_NO_FATAL_FAILURE(Fresh());
    ASSERT_EQ(Run("log = ''\n"
                  "sleeper = ThreadStart(function() ThreadSleep(GetCurrentThread()) Yield()\n"
                  "  log = log .. 'woken ' Sleep(0.1) log = log .. 'slept ' end)\n"
                  "Arm(function() ThreadWake(sleeper)\n"
                  "  ThreadStart(function() ChorePlayAndWait('wave') log = log .. 'played ' end) end)\n"
                  "collectgarbage()"),
              "");
    EXPECT_EQ(Global("log"), "woken ");
    Frames(20);
    EXPECT_EQ(Global("log"), "woken slept ");
    Frames(250);
    EXPECT_EQ(Global("log"), "woken slept played ");
    EXPECT_EQ(On("ScriptError"), "");
}

}  // namespace
