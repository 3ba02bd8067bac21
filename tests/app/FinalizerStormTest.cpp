// A game whose finalizer is due at every step the engine lets the collector take (each
// step a whole cycle, and each finalizer run first makes as much as the heap holds, reads
// and writes a property set's table and calls each library wrapper the engine gives the
// game, then makes the next one and raises a text, a number, a table and a table whose
// __tostring raises, by turns), played through every place where the engine calls the
// game's code from inside its own work or collects fully: each says the finalizers' errors
// on "ScriptError" and goes on (or ends through the headless rule), and nothing crashes,
// reaches Lua's panic or stays held (the sanitizers of the test build watch the rest).
#include "CallbackPlacesFixture.h"

#include "script/ProtectedCall.h"
#include "script/RaisingFinalizers.h"

#include <functional>
#include <string>

namespace {

// The hero's game with lines to say and "talk.dlg", whose branches call the game's functions.
class TalkingGame : public CallbackPlacesFixture {
protected:
    void SetUp() override {
        CallbackPlacesFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(Run("LanguageSetDatabase('lines.langdb')"), "");
        WriteTalkDialog(true);
    }
};

// The storm begun: big raising finalizers that touch the engine, a set to read and write
// (`light`: every fifth run so, the others small and touching nothing: places are many).
std::string StormOn(bool light) {
    return std::string("STORM_SET = SaveLoadGetRuntimeProperties('storm.prop') "
                       "if not PropertyExists(STORM_SET, 'T') then PropertyCreate(STORM_SET, 'T', 'class String') end ") +
           (light ? "BombsOn(function() if BOMBS % 5 == 0 then TouchEngine() end end, false, 5)"
                  : "BombsOn(TouchEngine, false, true)");
}

class FinalizerStormTest : public TalkingGame {
protected:
    void SetUp() override {
        TalkingGame::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(Run(kRaisingFinalizers), "");
    }
    // What the reports on "ScriptError" say of the bombs, and that nothing reached the panic.
    static void ExpectBombsSaid() {
        const std::string errors = On("ScriptError");
        EXPECT_NE(errors.find("The garbage collection: the bombs raised\n"), std::string::npos) << errors;
        EXPECT_NE(errors.find("The garbage collection: 42\n"), std::string::npos) << errors;
        EXPECT_NE(errors.find("The garbage collection: (error object is a table value)\n"), std::string::npos)
            << errors;
        EXPECT_EQ(errors.find("nothing could catch it"), std::string::npos) << errors;
        EXPECT_FALSE(ScriptManager::InFunctionBody());
    }
};

TEST_F(FinalizerStormTest, EachCallbackInsideTheEnginesWorkRunsAndTheWorkEnds) {
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.name);
        // A fresh scene (its agent back, the callbacks forgotten).
        ASSERT_EQ(Run("SceneOpen('play', '')"), "");
        Frames(3);
        ASSERT_EQ(Run("if not AgentExists('hero') then AgentCreate('hero', 'box.prop') end "
                      "done = false calls = 0 OnSetupAgent = nil OnItem = nil OnBranch = nil "
                      "DialogUISetDlgBeginCallback('') DialogUISetDlgEndCallback('') PhysicsSetDoneMovingCallback('') "
                      "SubtitleSetCreateCallback('') SubtitleSetDestroyCallback('') "
                      "SubtitleSetBeginSequenceCallback('') SubtitleSetEndSequenceCallback('') "
                      "CursorHide(true) AgentSetProperty('door', 'Trigger Entered Callback', '') "
                      "AgentSetProperty('door', 'Trigger Exited Callback', '')"),
                  "");
        ASSERT_EQ(Run(std::string("function Hook() calls = calls + 1 end ") + place.set), "");
        Reports().clear();
        ASSERT_EQ(Run(StormOn(true)), "");
        ASSERT_NO_FATAL_FAILURE(Reach(place));
        ASSERT_EQ(Run("BombsOff()"), "");
        EXPECT_EQ(Global("done"), "true") << "the work never ended";
        EXPECT_NE(Global("calls"), "0") << "the callback never ran";
        ExpectBombsSaid();
    }
}

// The places where the game's code meets an error the engine must say (LuaErrorPlacesTest),
// a thread's slice and a key callback that end in an error that is a number, the stall
// report of a game left waiting, and the closes of the game's scripts, each with a
// finalizer due at every step.
struct Row {
    const char* place;
    const char* arm;              // run on the main state just before the place
    std::function<void()> reach;  // what makes the engine reach the place
    const char* says;             // on "ScriptError", besides the finalizers' errors
    const char* after;            // run after it: holds when the game went on (null: the engine is gone)
};

TEST_F(FinalizerStormTest, EachPlaceWhereTheEngineMeetsTheGamesErrorsSaysThemAndGoesOn) {
    mTemp.Write("game/Pack/second.lua", "second = 'ran'");
    mTemp.Write("game/Pack/st_boot.lua", "function play() end SceneOpen('play') booted = 'yes'");
    mTemp.Write("game/Pack/bomb_start.lua", std::string(kRaisingFinalizers) +
                                                "\nThreadStart(function() Yield() started = 'ran' end) BombsOn(TouchEngine, false, true)\n");
    const auto frames = [](int n) { return [n] { Frames(n); }; };
    const auto stalls = [] {
        bool stalled = false;
        // The check's grace is a second of the clock: 50 frames.
        for (int i = 0; i < 200 && !stalled; ++i) {
            Frames(1);
            stalled = GameEngine::CheckStalled();
        }
        EXPECT_TRUE(stalled);
    };
    const Row rows[] = {
        // First: a failed script ends the headless run, after which nothing is checked for a stall.
        {"the stall report of a thread left waiting", "ThreadStart(function() Sleep(1) end) SetTimeScale(0)", stalls,
         "Nothing in the game can act any more", "SetTimeScale(1)"},
        {"a script's change called back at the key dispatch",
         "function OnK(k, v) heard = v end local s = SaveLoadGetRuntimeProperties('keys.prop') "
         "PropertyCreate(s, 'K', 'float') PropertyAddKeyCallback(s, 'K', OnK) PropertySet(s, 'K', 1)",
         frames(3), "", "assert(heard == 1)"},
        {"a thread's slice that ends in error(7)", "ThreadStart(function() Yield() local n = 7 error(n, 0) end)",
         frames(3), ": 7\n", ""},
        {"a key callback that ends in error(8)",
         "function OnK8() local n = 8 error(n, 0) end local s = SaveLoadGetRuntimeProperties('keys8.prop') "
         "PropertyCreate(s, 'K', 'float') PropertyAddKeyCallback(s, 'K', OnK8) PropertySet(s, 'K', 1)",
         frames(3), ": 8\n", ""},
        {"a script's start", "LoadScript('bomb_start.lua')", frames(3), "", "assert(started == 'ran')"},
        {"GarbageCollect()", "GarbageCollect() went = true", frames(1), "", "assert(went)"},
        {"DoString()", "DoString('went = true')", frames(1), "", "assert(went)"},
        {"a scene's entry text", "function Went() went = true end SceneOpen('play', 'Went()')", frames(3), "",
         "assert(went)"},
        {"the game's collectgarbage()", "collectgarbage() went = true", frames(1), "", "assert(went)"},
        {"the game's collectgarbage('step')", "for i = 1, 50 do collectgarbage('step') end went = true", frames(1), "",
         "assert(went)"},
        {"NewGame", "NewGame('second.lua')", frames(3), "A finalizer run as the game's scripts close: ",
         "assert(second == 'ran')"},
        {"LoadGame",
         "ScriptManagerSetCurrentScriptName('st_boot.lua') assert(SaveGame('slot', false)) LoadGame('slot')", frames(5),
         "A finalizer run as the game's scripts close: ", "assert(booted == 'yes' and AgentExists('hero'))"},
        {"the quit", "", [] { GameEngine::Shutdown(); }, "A finalizer run as the game's scripts close: ", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.place);
        if (!GameEngine::Get()) ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(Run("function play() end SceneOpen('play')"), "");
        Frames(2);
        ASSERT_EQ(Run(kRaisingFinalizers), "");
        Reports().clear();
        ASSERT_EQ(Run("went = nil"), "");
        ASSERT_EQ(Run(StormOn(false)), "");
        ASSERT_EQ(Run(row.arm), "");
        row.reach();
        const std::string errors = On("ScriptError");
        EXPECT_NE(errors.find(row.says), std::string::npos) << errors;
        ExpectBombsSaid();
        if (row.after) {
            ASSERT_NE(ScriptManager::GetState(), nullptr);
            EXPECT_EQ(Run(row.after), "") << errors;
            ASSERT_EQ(Run(kRaisingFinalizers), "");
            ASSERT_EQ(Run("BombsOff()"), "");
            Frames(1);
        } else {
            EXPECT_EQ(ScriptManager::GetState(), nullptr) << "the shutdown completes";
        }
    }
}

// A finalizer the game's scripts' close runs (at a new game or the quit) that calls the
// engine: the call does nothing, gives nil (the finalizer's tostring of it works, and its
// later lines run) and is said on "ScriptWarning", so nothing it would make
// (a thread, an agent, a key callback, a runtime set, a save) outlives the game it was
// made in, and the next game plays. Whether the game still holds the value (the close
// itself runs the finalizer) or let go of it (the close's collection runs it).
class FinalizersAtCloseTest : public HeroGameFixture {};

TEST_F(FinalizersAtCloseTest, AFinalizerRunAsTheScriptsCloseMakesNothing) {
    mTemp.Write("game/Pack/second.lua", "second = 'ran' ThreadStart(function() Yield() Yield() played = true end)");
    const struct {
        const char* call;
        const char* function;  // the one said
    } calls[] = {
        {"ThreadStart(function() zombie = true Yield() end)", "ThreadStart"},
        {"AgentCreate('zombie', 'box.prop')", "AgentCreate"},
        {"PropertyAddKeyCallback(SaveLoadGetRuntimeProperties('kept.prop'), 'Glow', 'OnZombie')",
         "SaveLoadGetRuntimeProperties"},
        {"SaveGame('closing', false)", "SaveGame"},
    };
    for (const auto& call : calls) {
        for (const bool held : {true, false}) {
            for (const bool quits : {false, true}) {
                SCOPED_TRACE(std::string(call.call) + (held ? ", held" : ", let go of") +
                             (quits ? ", at the quit" : ", at a new game"));
                if (!GameEngine::Get()) {
                    ASSERT_NO_FATAL_FAILURE(Start());
                    ASSERT_EQ(Run("function play() end SceneOpen('play')"), "");
                    Frames(2);
                }
                ASSERT_EQ(Run(std::string("function OnZombie() zombie = true end "
                                          "KEPT = newproxy(true) getmetatable(KEPT).__gc = function() "
                                          "local function gave(...) print('gave ' .. select('#', ...) .. ' ' .. "
                                          "tostring((...))) end gave(") +
                              call.call + ") end"),
                          "");
                Reports().clear();
                if (!quits) ASSERT_EQ(Run("NewGame('second.lua')"), "");
                // Let go of by the engine: no step of the game's code collects it first.
                if (!held) {
                    lua_pushnil(ScriptManager::GetState());
                    lua_setglobal(ScriptManager::GetState(), "KEPT");
                }
                if (quits) {
                    GameEngine::Shutdown();
                    EXPECT_EQ(ScriptManager::GetState(), nullptr);
                } else {
                    Frames(5);
                    EXPECT_EQ(Run("assert(second == 'ran' and played and not zombie and not AgentExists('zombie'))"),
                              "");
                }
                // Let go of at the quit, it is collected as the quit resets the scenes and runs the
                // game's InputMapperDeactivateAll, before the scripts close: the call acts there, as
                // the game's own code could, and what it made goes with the game.
                const bool refused = held || !quits;
                const std::string warnings = On("ScriptWarning");
                EXPECT_EQ(warnings.find(std::string(call.function) + ": called as the game's scripts close") !=
                              std::string::npos,
                          refused)
                    << warnings;
                if (refused) EXPECT_EQ(On("ScriptOutput"), "gave 1 nil\n");
                EXPECT_EQ(On("ScriptError"), "");
            }
        }
    }
}

// Where the engine collects fully: where the game asks (collectgarbage(), GarbageCollect(),
// DoString()) and after each script text it runs (a scene's entry text, a loading call, a
// dialog's script, the quit override); the callbacks it calls as functions are followed by
// no collection of their own. Garbage made there, whose finalizer counts, with no step due.
class FullCollectionsTest : public TalkingGame {};

TEST_F(FullCollectionsTest, TheEngineCollectsFullyWhereTheGameAsksAndAfterEachTextItRuns) {
    const auto frames = [] { Frames(5); };
    const auto quits = [] { PlayerQuits("Garbage"); };
    const struct {
        const char* place;
        const char* script;
        std::function<void()> reach;
        bool collected;
    } rows[] = {
        {"collectgarbage()", "Garbage() collectgarbage()", frames, true},
        {"GarbageCollect()", "Garbage() GarbageCollect()", frames, true},
        {"DoString()", "DoString('Garbage()')", frames, true},
        {"a scene's entry text", "SceneOpen('play', 'Garbage()')", frames, true},
        {"a loading call", "ResourceSetLoadingCall('Garbage()') ResourcePurge('glow.anm') Load('glow.anm') "
         "ResourceSetLoadingCall('')", frames, true},
        {"a dialog's script", "OnItem = Garbage DialogRun('talk.dlg', 'aside')", frames, true},
        {"the quit override", "", quits, true},
        {"a key callback", "local s = SaveLoadGetRuntimeProperties('keys.prop') PropertyCreate(s, 'K', 'float') "
         "PropertyAddKeyCallback(s, 'K', Garbage) PropertySet(s, 'K', 1)", frames, false},
        {"a subtitle's create callback", "SubtitleSetCreateCallback('Garbage') ChorePlay('talk')", frames, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.place);
        // No step due for long (the heap would have to grow tenfold).
        ASSERT_EQ(Run("OnItem = nil SubtitleSetCreateCallback('') collectgarbage('setpause', 1000) collectgarbage() "
                      "FIN, CALLS = 0, 0 function Garbage() CALLS = CALLS + 1 "
                      "if CALLS == 1 then getmetatable(newproxy(true)).__gc = function() FIN = FIN + 1 end end end"),
                  "");
        ASSERT_EQ(Run(row.script), "");
        row.reach();
        EXPECT_NE(Global("CALLS"), "0") << "never called";
        EXPECT_EQ(Global("FIN"), row.collected ? "1" : "0");
    }
    ASSERT_EQ(Run("collectgarbage('setpause', 200) collectgarbage()"), "");
}

// A scene's open resets the game (its threads end, their garbage is collected) but its
// scripts go on: a finalizer collected there may call the engine, which acts.
TEST_F(FinalizersAtCloseTest, AFinalizerRunAsASceneOpensActs) {
    ASSERT_EQ(Run("ThreadStart(function() local p = newproxy(true) getmetatable(p).__gc = function() "
                  "ThreadStart(function() made = 'ran' end) end while true do Yield() end end)"),
              "");
    Frames(2);
    Reports().clear();
    ASSERT_EQ(Run("SceneOpen('play', '')"), "");
    Frames(3);
    EXPECT_EQ(Global("made"), "ran");
    EXPECT_EQ(On("ScriptWarning"), "");
    EXPECT_EQ(On("ScriptError"), "");
}

}  // namespace
