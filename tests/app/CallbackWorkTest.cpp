// A game's callbacks that run inside the engine's own work (a load's loading call,
// the subtitle and sequence callbacks of a line, a key callback, the dialog callbacks
// and a dialog's scripts, physics done moving, a scene's entry text, the quit
// override, an input mapper's event, the rolled on and off callbacks, a trigger's
// entered and exited callbacks, a thread woken by a play's end), each asking
// for a change that frees or replaces what that work holds: a purge, an unload, a
// language switch, an agent destroyed. The change acts at once, as it would at the
// script step (an agent leaves its scene at the scene's next update, wherever it is
// destroyed), and the work ends as it would have without the callback: the line that
// showed before the change shows its own text, the play runs to its end. What the work
// uses it holds, so the sanitizers of the test build catch any read of what a change
// freed under it.
#include "CallbackPlacesFixture.h"
#include "HeroGame.h"
#include "RunningGameFixture.h"

#include "dialog/DialogItem.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "app/InputMapper.h"
#include "platform/WindowSystem.h"
#include "resource/ModulePropertySets.h"
#include "resource/ObjCache.h"
#include "support/SmallGameData.h"

#include <string>

namespace {

class CallbackWorkTest : public CallbackPlacesFixture {
protected:
    void SetUp() override {
        CallbackPlacesFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(Run("LanguageCreateDatabase('other') LanguageDatabaseAdd('other.langdb', 'Bonjour', nil, 'hello.vox') "
                      "Save('other.langdb')"),
                  "");
        // Never loaded but by the rows that switch to it.
        ASSERT_EQ(Run("LanguageCreateDatabase('third') LanguageDatabaseAdd('third.langdb', 'Hallo', nil, 'hello.vox') "
                      "Save('third.langdb') ResourcePurge('third.langdb')"),
                  "");
        // Whether a resource is loaded: what a purge or an unload takes away.
        lua_register(ScriptManager::GetState(), "IsLoaded", [](lua_State* L) {
            lua_pushboolean(L, gpObjCache && gpObjCache->Find(String(lua_tostring(L, 1))).IsLoaded());
            return 1;
        });
        WriteTalkDialog(true);
    }
};

// A change a callback asks for, what shows it (`probe`, run in the callback right
// after the ask and again once the work is over) and what it gives then.
struct Change {
    const char* name;
    const char* ask;
    const char* probe;
    const char* after;
    const char* atOnce;  // what the probe gives right after the ask
    // What the line shows when the change came before it started ("nil": none; null: either
    // language), and when it came once it started but before its text showed.
    const char* lineAfter;
    const char* startedLineAfter;
};
constexpr Change kChanges[] = {
    {"a purge", "ResourcePurge('other.langdb')", "IsLoaded('other.langdb')", "false", "false", "Hello there", "Hello there"},
    {"an unload", "Unload('other.langdb')", "IsLoaded('other.langdb')", "false", "false", "Hello there", "Hello there"},
    {"a language switch", "LanguageSetDatabase('other.langdb')", "LanguageGetCurLanguage()", "other", "other",
     "Bonjour", "Bonjour"},
    // The scene's own queue takes an agent out at its next update.
    {"the agent in play destroyed", "AgentDestroy('hero')", "AgentExists('hero')", "false", "true", "nil", "Hello there"},
    // The language switched to a database that is then purged or unloaded (named in other
    // cases): the current database goes out of the cache under the work, and a load of it
    // asked there (the work's next read of a line) runs the callback again, which switches
    // to the copy made under the same name and purges that one too.
    {"the language switched to a database then purged",
     "LanguageSetDatabase('third.langdb') ResourcePurge('third.langdb')", "LanguageGetCurLanguage()", "third", "third",
     "Hallo", "Hallo"},
    {"the language switched to a database then unloaded, by names in other cases",
     "LanguageSetDatabase('Other.langdb') Unload('OTHER.LANGDB')", "LanguageGetCurLanguage()", "other", "other",
     "Bonjour", "Bonjour"},
    // The reproducer's loading call: the lines and both databases purged, the language
    // switched to and fro; it shows the last switch asked for.
    {"lines and databases purged, the language switched",
     "for id = 1, 10 do ResourcePurge(id .. '.langres') end ResourcePurge('lines.langdb') "
     "ResourcePurge('other.langdb') flip = not flip LanguageSetDatabase(flip and 'other.langdb' or 'lines.langdb')",
     "LanguageGetCurLanguage() == (flip and 'other' or 'lines')", "true", "true", nullptr, nullptr},
};

TEST_F(CallbackWorkTest, AChangeACallbackAsksForActsAtOnceAndTheWorkItInterruptsEndsAsItWould) {
    for (const Place& place : kPlaces) {
        for (const Change& change : kChanges) {
            SCOPED_TRACE(std::string(place.name) + " asks for " + change.name);
            Reports().clear();
            // A fresh scene (its agent back, the callbacks forgotten), english-like "lines" current,
            // "other" loaded and free.
            ASSERT_EQ(Run("SceneOpen('play', '')"), "");
            Frames(3);
            ASSERT_EQ(Run("if not AgentExists('hero') then AgentCreate('hero', 'box.prop') end"), "");
            ASSERT_EQ(Run("LanguageSetDatabase('lines.langdb') Load('other.langdb') shown = {} done = false "
                          "during = nil calls = 0 flip = false OnSetupAgent = nil OnItem = nil OnBranch = nil "
                          "DialogUISetDlgBeginCallback('') DialogUISetDlgEndCallback('') PhysicsSetDoneMovingCallback('') "
                          "DialogUISetNewChoiceCallback('') "
                          "CursorHide(true) AgentSetProperty('door', 'Trigger Entered Callback', '') "
                          "AgentSetProperty('door', 'Trigger Exited Callback', '')"),
                      "");
            ASSERT_EQ(Run("function OnShow(id) table.insert(shown, SubtitleGetText(id)) end "
                          "SubtitleSetCreateCallback('OnShow') "
                          "function OnChoices(id) table.insert(shown, DialogGetChoiceDispText(id, 1)) end"),
                      "");
            // Asked at every call; seen right after the first ask.
            ASSERT_EQ(Run(std::string("function Hook() calls = calls + 1 ") + change.ask +
                          " if calls == 1 then during = tostring(" + change.probe + ") end end " + place.set),
                      "");
            // The hooks of the subtitle create callback record the text too.
            if (std::string(place.set).find("SubtitleSetCreateCallback") != std::string::npos)
                ASSERT_EQ(Run("local hook = Hook function Hook(id) table.insert(shown, SubtitleGetText(id)) hook() end"),
                          "");
            ASSERT_NO_FATAL_FAILURE(Reach(place));
            EXPECT_EQ(Global("done"), "true") << "the work never ended";
            EXPECT_NE(Global("calls"), "0") << "the callback never ran";
            EXPECT_EQ(Global("during"), change.atOnce) << "the change did not act at once";
            ASSERT_EQ(Run(std::string("after = tostring(") + change.probe + ")"), "");
            EXPECT_EQ(Global("after"), change.after) << "the change was never made";
            // The line showed its own text to its end, unless the change came first; so did the
            // dialog's first choice.
            if (std::string(place.work).find("('talk')") != std::string::npos ||
                std::string(place.set).find("OnChoices") != std::string::npos) {
                ASSERT_EQ(Run("first = shown[1]"), "");
                const char* expected = place.line == Place::Line::eShown        ? "Hello there"
                                       : place.line == Place::Line::eBeforeText ? change.startedLineAfter
                                                                                : change.lineAfter;
                if (expected) EXPECT_EQ(Global("first"), expected);
            }
            EXPECT_EQ(On("ScriptError"), "");
        }
    }
}

// A game's calls act in the order it made them wherever its script runs, and what the
// engine's work uses while the script runs stays alive (the sanitizers catch a read of
// what a call freed under it). Each row runs `script`, a few frames, then `probe`.
struct InOrder {
    const char* name;
    const char* script;
    const char* probe;
    const char* expected;
};
constexpr InOrder kInOrder[] = {
    // A game's main thread, started from its scene's entry text: its first slice runs
    // inside the scene step. The unload comes first, so the change after the load stays.
    {"an unload, a load and a change in the first slice of a scene's main thread",
     "SceneOpen('play', 'ThreadStart(function() local c = ChorePlay(\\'wave\\') Unload(\\'wave.chore\\') "
     "Load(\\'wave.chore\\') ChoreSetLength(\\'wave\\', 5) ControllerWait(c) Yield() Yield() "
     "got = ChoreGetLength(\\'wave\\') end)')",
     "got", "5"},
    // A loading call (at every load) asks for the scene, plays and purges it: the scene
    // step's load of it runs the loading call again, which takes it out of the cache as it
    // loads. The step holds it while it opens.
    {"a loading call that opens a scene, plays and purges the scene",
     "ResourceSetLoadingCall('calls = calls + 1 if calls < 4 then SceneOpen(\\'play\\', \\'\\') "
     "ChorePlay(\\'wave\\') ResourcePurge(\\'play.scene\\') end') calls = 0 Load('glow.anm')",
     "AgentExists('hero') and calls > 1", "true"},
    // A play killed by the loading call of a chore's edit wakes its waiter at once, inside
    // the edit's load; the waiter unloads everything, the edited chore included, which
    // the edit holds to its end.
    {"a waiter woken inside a chore edit's load unloads the chore",
     "c = ChorePlay('talk') ThreadStart(function() ControllerWait(c) UnloadAll() ResourcePurgeToCeiling(0) "
     "woke = true end) Yield() ResourceSetLoadingCall('ControllerKill(c)') ResourcePurge('glow.anm') "
     "ChoreSetResourceName('wave', 0, 'glow.anm') ResourceSetLoadingCall('') "
     "ChoreSetLength('wave', 5)",
     "woke and ChoreGetLength('wave')", "5"},
    // A loading call (at every load) switches to a database and purges it: the dialog's load
    // reads its choices' texts from that database, whose own load runs the call again, which
    // switches to a copy read under the same name and purges that one too. The choices show
    // in the language asked for.
    {"a loading call that switches to a database and purges it while a dialog loads",
     "function OnChoices(id) got = DialogGetChoiceDispText(id, 1) end DialogUISetNewChoiceCallback('OnChoices') "
     "ResourcePurge('talk.dlg') ResourceSetLoadingCall('LanguageSetDatabase(\\'third.langdb\\') "
     "ResourcePurge(\\'third.langdb\\')') DialogRun('talk.dlg', 'greeting') ResourceSetLoadingCall('') "
     "while not got do Yield() end DialogStopAll() DialogUISetNewChoiceCallback('')",
     "got", "Hallo"},
    // A language function given a database that is not loaded: the loading call of its load
    // purges it, and the function reads the line all the same.
    {"a loading call that purges the database a language function loads",
     "ResourcePurge('third.langdb') ResourceSetLoadingCall('ResourcePurge(\\'third.langdb\\')') "
     "got = LanguageGetTextFromID('third.langdb', 1) ResourceSetLoadingCall('')",
     "got", "Hallo"},
    // The scene step resets the game before it opens the scene it loaded: the game's
    // InputMapperDeactivateAll, and the finalizer of a value its threads held (collected
    // as they go), run there and unload the scene, loaded afresh (the copy that is open
    // was purged). The step holds the scene to the end of its open.
    {"a scene step's reset that runs the game's InputMapperDeactivateAll, which unloads the scene",
     "ResourcePurge('play.scene') local deactivate = InputMapperDeactivateAll "
     "function InputMapperDeactivateAll() InputMapperDeactivateAll = deactivate Unload('play.scene') "
     "return deactivate() end SceneOpen('play', 'got = AgentExists(\\'hero\\')')",
     "got", "true"},
    {"a scene step's reset that collects a finalizer that unloads the scene",
     "ResourcePurge('play.scene') ThreadStart(function() local p = newproxy(true) "
     "getmetatable(p).__gc = function() Unload('play.scene') end while true do Yield() end end) "
     "SceneOpen('play', 'got = AgentExists(\\'hero\\')')",
     "got", "true"},
    // The line's lip-sync animation loads as the play adds the line, and that load's
    // loading call switches the language and purges the database the line lives in.
    // The add holds the database to its end; the line plays, its subtitle in the language
    // current when it shows.
    {"a loading call inside a line's add that switches the language and purges its database",
     "LanguageSetAnimationFile('lines.langdb', 1, 'lips.anm') AnimationCreate('lips') Load('talk.chore') "
     "Load('1.langres') Unload('lips.anm') shown = nil "
     "function OnShow(id) shown = shown or SubtitleGetText(id) end SubtitleSetCreateCallback('OnShow') "
     "ResourceSetLoadingCall('LanguageSetDatabase(\\'other.langdb\\') ResourcePurge(\\'lines.langdb\\')') "
     "local c = ChorePlay('talk') ResourceSetLoadingCall('') ControllerWait(c) SubtitleSetCreateCallback('') "
     "got = LanguageGetCurLanguage() .. ' ' .. tostring(shown)",
     "got", "other Bonjour"},
    // A loading call that purges the animation a function loads: the purge is carried out
    // as the load ends, and the function reads what the load read.
    {"a loading call that purges the animation a function loads",
     "ResourceSetLoadingCall('ResourcePurge(\\'glow.anm\\')') local length = AnimationGetLength('glow.anm') "
     "ResourceSetLoadingCall('') got = length .. ' ' .. tostring(IsLoaded('glow.anm'))",
     "got", "4 false"},
    // The same loading call unloading everything and loading the animation again inside
    // its load, asked twice in a row: each call reads what its own load read.
    {"a loading call that purges, unloads everything and loads again the animation a function loads",
     "ResourceSetLoadingCall('ResourcePurge(\\'glow.anm\\') UnloadAll() ResourcePurgeToCeiling(0) "
     "Load(\\'glow.anm\\')') local a = AnimationGetLength('glow.anm') local b = AnimationGetLength('glow.anm') "
     "ResourceSetLoadingCall('') got = a .. ' ' .. b",
     "got", "4 4"},
    // SaveLoadGetRuntimeProperties of a name an earlier call made a handle of (no file
    // holds it): the load it asks for runs the loading call, which purges that name; the
    // purge takes the name's entry out of the cache as the load ends, and the set is made
    // under the name, the one the next call gives.
    {"a loading call that purges the name SaveLoadGetRuntimeProperties loads",
     "PropertyAddGlobal('nowhere.prop', 'rt.prop') ResourceSetLoadingCall('ResourcePurge(\\'rt.prop\\')') "
     "local set = SaveLoadGetRuntimeProperties('rt.prop') ResourceSetLoadingCall('') "
     "PropertyCreate(set, 'K', 'int') PropertySet(set, 'K', 3) "
     "got = PropertyGet(SaveLoadGetRuntimeProperties('rt.prop'), 'K')",
     "got", "3"},
    // A game's own pcall catches an error raised inside a function of the engine's: the
    // next line acts as any other. (A game's __index that raises as a vector is read is
    // said by the reader and reaches no pcall: ScriptArgumentKindsTest.)
    {"a switch after a pcall that caught an error inside a script function",
     "local ok = pcall(dofile, 'no_such_script.lua') "
     "LanguageSetDatabase('other.langdb') got = not ok and LanguageGetCurLanguage()",
     "got", "other"},
    {"a purge after an xpcall that caught an error inside a script function",
     "local ok = xpcall(function() dofile('no_such_script.lua') end, function(e) return e end) "
     "ResourcePurge('other.langdb') got = not ok and tostring(IsLoaded('other.langdb'))",
     "got", "false"},
};

TEST_F(CallbackWorkTest, AGamesCallsActInTheOrderMadeAndWhatTheWorkUsesStays) {
    for (const InOrder& row : kInOrder) {
        SCOPED_TRACE(row.name);
        Reports().clear();
        ASSERT_EQ(Run("SceneOpen('play', '')"), "");
        Frames(3);
        ASSERT_EQ(Run("if not AgentExists('hero') then AgentCreate('hero', 'box.prop') end "
                      "LanguageSetDatabase('lines.langdb') Load('other.langdb') got = nil woke = false "
                      "ResourceSetLoadingCall('') ResourcePurge('glow.anm')"),
                  "");
        // Yield is for the rows that run as a thread.
        ASSERT_EQ(Run(std::string("ThreadStart(function() ") + row.script + " end)"), "");
        for (int i = 0; i < 300 && Global("got") == "nil" && Global("woke") != "true"; ++i) Frames(1);
        Frames(3);
        ASSERT_EQ(Run(std::string("probe = tostring(") + row.probe + ")"), "");
        EXPECT_EQ(Global("probe"), row.expected);
        EXPECT_EQ(On("ScriptError"), "");
    }
}

// A scene that is not there, asked for by a callback or in the first slice of a scene's
// main thread, is reported with the line that asked.
TEST_F(CallbackWorkTest, AFailedSceneOpenNamesTheLineThatAskedForIt) {
    const char* kAsks[] = {
        "ResourceSetLoadingCall('Hook()') ResourcePurge('glow.anm') Load('glow.anm') ResourceSetLoadingCall('')",
        "SceneOpen('play', 'ThreadStart(Hook)')",
        "LanguageSetDatabase('lines.langdb') SubtitleSetCreateCallback('Hook') ChorePlay('talk')",
    };
    for (const char* ask : kAsks) {
        SCOPED_TRACE(ask);
        ASSERT_EQ(Run("SceneOpen('play', '') SubtitleSetCreateCallback('')"), "");
        Frames(3);
        Reports().clear();
        ASSERT_EQ(Run("asked = false\nfunction Hook() if not asked then asked = true SceneOpen('never') end end"), "");
        ASSERT_EQ(Run(ask), "");
        for (int i = 0; i < 200 && On("ScriptError").empty(); ++i) Frames(1);
        EXPECT_NE(On("ScriptError").find("]:2: SceneOpen: the scene \"never.scene\" could not be opened"), std::string::npos)
            << On("ScriptError");
    }
}

// The rows show the cursor: a game started again in the process (a restart) starts
// with it hidden, as the first did, and draws no rollover.
class RestartedGameTest : public HeroGameFixture {};

TEST_F(RestartedGameTest, StartsWithTheCursorHidden) {
    ASSERT_EQ(Run("CursorHide(false)"), "");
    GameEngine::Shutdown();
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Run("hidden = CursorHidden()"), "");
    EXPECT_EQ(Global("hidden"), "true");
}

}  // namespace
