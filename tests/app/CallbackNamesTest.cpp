// The callbacks a game names, each set from a script file as a game sets it and then made
// due: a name that holds no function is said when the callback is due, once, with the
// line of the call that named it, and fails the run; the same function defined after
// that call and before the callback is due is called. The setters take the function
// itself for its name and say a value of another kind at the call. The loading call
// takes a function's name as every setter does, and still its script texts.
#include "CallbackPlacesFixture.h"
#include "HeroGame.h"

#include "app/InputMapper.h"
#include "dialog/DialogItem.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/ModulePropertySets.h"
#include "resource/ObjCache.h"
#include "support/SmallGameData.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// One callback of the inventory (docs/scripts.md, "Callbacks inside the engine's work"):
// `set` (line 1 of the script) names NoSuchFn for it with `setter`; `work` (the lines
// after) makes it due, then the player presses C (67) where `pressesC`.
struct Due {
    const char* callback;
    const char* set;
    const char* setter;  // the function the report names with the place
    const char* work;
    bool pressesC = false;
};

constexpr const char* kPlayTalk = "ChorePlay('talk')";
constexpr Due kDues[] = {
    {"the loading call", "ResourceSetLoadingCall('NoSuchFn')", "ResourceSetLoadingCall",
     "ResourcePurge('talk.chore') ChorePlay('talk')"},
    {"the subtitle create callback", "SubtitleSetCreateCallback('NoSuchFn')", "SubtitleSetCreateCallback", kPlayTalk},
    {"the subtitle destroy callback", "SubtitleSetDestroyCallback('NoSuchFn')", "SubtitleSetDestroyCallback", kPlayTalk},
    {"the sequence begin callback", "SubtitleSetBeginSequenceCallback('NoSuchFn')", "SubtitleSetBeginSequenceCallback",
     kPlayTalk},
    {"the sequence end callback", "SubtitleSetEndSequenceCallback('NoSuchFn')", "SubtitleSetEndSequenceCallback",
     kPlayTalk},
    {"the dialog begin callback", "DialogUISetDlgBeginCallback('NoSuchFn')", "DialogUISetDlgBeginCallback",
     "DialogRun('talk.dlg', 'aside')"},
    {"the dialog end callback", "DialogUISetDlgEndCallback('NoSuchFn')", "DialogUISetDlgEndCallback",
     "DialogRun('talk.dlg', 'aside')"},
    {"the new choice callback", "DialogUISetNewChoiceCallback('NoSuchFn')", "DialogUISetNewChoiceCallback",
     "DialogRun('talk.dlg', 'greeting')"},
    {"the rolled on callback", "RolloverResetStatus() RolloverSetRolledOnCallback('NoSuchFn')",
     "RolloverSetRolledOnCallback", "CursorHide(false) CursorSetPos({x=0.5, y=0.5})"},
    {"the rolled off callback", "RolloverResetStatus() RolloverSetRolledOffCallback('NoSuchFn')",
     "RolloverSetRolledOffCallback",
     "CursorHide(false) CursorSetPos({x=0.5, y=0.5}) "
     "ThreadStart(function() Yield() Yield() CursorSetPos({x=0.02, y=0.02}) end)"},
    {"an input mapping's callback, added with the mapping",
     "Create(ResourceGetGameDataHome() .. 'keys.imap') InputMapperAddEvent('keys.imap', 67, 0, 'NoSuchFn')",
     "InputMapperAddEvent", "InputMapperActivate('keys.imap')", true},
    {"an input mapping's callback, set afterwards",
     "Create(ResourceGetGameDataHome() .. 'keys.imap') InputMapperAddEvent('keys.imap', 67, 0) "
     "InputMapperSetCallback('keys.imap', 0, 'NoSuchFn')",
     "InputMapperSetCallback", "InputMapperActivate('keys.imap')", true},
    {"a trigger's entered callback", "AgentSetProperty('door', 'Trigger Entered Callback', 'NoSuchFn')",
     "AgentSetProperty", "AgentSetPos('hero', AgentGetPos('door'))"},
    {"a trigger's exited callback", "AgentSetProperty('door', 'Trigger Exited Callback', 'NoSuchFn')",
     "AgentSetProperty",
     "AgentSetPos('hero', AgentGetPos('door')) "
     "ThreadStart(function() Yield() Yield() AgentSetPos('hero', {x=0, y=0, z=0}) end)"},
    {"physics done moving", "PhysicsSetDoneMovingCallback('NoSuchFn')", "PhysicsSetDoneMovingCallback",
     "PhysicsMoveAgentToByTime('hero', {x=1,y=0,z=0}, 0.2, false, false)"},
    {"a scene's entry function, named", "SceneOpen('play', 'NoSuchFn')", "SceneOpen", ""},
    {"an added scene's entry function", "SceneAdd('play', 'NoSuchFn')", "SceneAdd", ""},
};

class CallbackNamesTest : public CallbackPlacesFixture {
protected:
    void SetUp() override {
        CallbackPlacesFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(Run("LanguageSetDatabase('lines.langdb')"), "");  // the lines "talk" speaks
        WriteTalkDialog(false);
    }

    // Runs `script` as the game runs a script file ("calls.lua", LoadScript), then plays
    // frames, the player pressing C after the first where `pressesC`, until `done` holds
    // (at most `frames`), and then `after` frames more.
    template <class Done>
    void Play(const std::string& script, bool pressesC, Done done, int frames = 250, int after = 0) {
        std::ofstream(Native("calls.lua"), std::ios::binary) << script << "\n";
        Reports().clear();
        ScriptManager::SetPendingScript(String("calls.lua"), false);
        Frames(2);
        if (pressesC) InputMapper::QueueRawEvent(67, 0, 0, 0, nullptr);
        for (int i = 0; i < frames && !done(); ++i) Frames(1);
        Frames(after);
    }
    // The reports on "ScriptError" that name NoSuchFn.
    static std::vector<std::string> NamingTheFunction() {
        std::vector<std::string> said;
        for (const Report& report : Reports())
            if (report.channel == "ScriptError" && report.text.find("\"NoSuchFn\"") != std::string::npos)
                said.push_back(report.text);
        return said;
    }
};

class CallbackDueTest : public CallbackNamesTest, public testing::WithParamInterface<Due> {};

TEST_P(CallbackDueTest, ANameOfNoFunctionIsSaidOnceWithTheLineThatNamedIt) {
    const Due& due = GetParam();
    // Played on a while, so that a callback due again (each frame, each line) shows whether
    // it is said again.
    Play(std::string(due.set) + "\n" + due.work, due.pressesC, [] { return !NamingTheFunction().empty(); }, 250, 10);
    const std::vector<std::string> said = NamingTheFunction();
    ASSERT_EQ(said.size(), 1u) << "the report of the name, once:\n" << On("ScriptError");
    const std::string place = std::string("calls.lua:1: ") + due.setter + ": ";
    EXPECT_EQ(said[0].rfind(place, 0), 0u) << said[0];
    EXPECT_NE(said[0].find("no function is named \"NoSuchFn\""), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("define a global function of that name"), std::string::npos) << said[0];
}

TEST_P(CallbackDueTest, AFunctionDefinedAfterTheSetterAndBeforeItIsDueRuns) {
    const Due& due = GetParam();
    Play(std::string(due.set) + "\nfunction NoSuchFn() called = true end\n" + due.work, due.pressesC,
         [] { return Global("called") == "true"; });
    EXPECT_EQ(Global("called"), "true") << "the callback never ran";
    EXPECT_EQ(On("ScriptError"), "");
}

INSTANTIATE_TEST_SUITE_P(Callbacks, CallbackDueTest, testing::ValuesIn(kDues),
                         [](const testing::TestParamInfo<Due>& info) {
                             std::string name;
                             for (const char* c = info.param.callback; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// A scene opened with no entry text runs the function named after it: one the game does
// not define is said with the SceneOpen, not as Lua's bare message.
TEST_F(CallbackNamesTest, AMissingEntryFunctionOfASceneIsSaidWithItsSceneOpen) {
    Play("play = nil\nSceneOpen('play')", false, [] { return false; }, 3);
    const std::string errors = On("ScriptError");
    EXPECT_EQ(errors.rfind("calls.lua:2: SceneOpen: no function is named \"play\" as the scene's entry function is due",
                           0),
              0u)
        << errors;
}

// Every setter given a value that can name no function says so at its call and keeps the
// callback it had: the one set before still runs.
TEST_F(CallbackNamesTest, AValueOfAnotherKindIsSaidAtTheSetterAndChangesNothing) {
    struct Setter {
        const char* call;  // %s: the value
        const char* name;
        int argument;
    };
    constexpr Setter kSetters[] = {
        {"SubtitleSetCreateCallback(%s)", "SubtitleSetCreateCallback", 1},
        {"SubtitleSetDestroyCallback(%s)", "SubtitleSetDestroyCallback", 1},
        {"SubtitleSetBeginSequenceCallback(%s)", "SubtitleSetBeginSequenceCallback", 1},
        {"SubtitleSetEndSequenceCallback(%s)", "SubtitleSetEndSequenceCallback", 1},
        {"DialogUISetNewChoiceCallback(%s)", "DialogUISetNewChoiceCallback", 1},
        {"DialogUISetDlgBeginCallback(%s)", "DialogUISetDlgBeginCallback", 1},
        {"DialogUISetDlgEndCallback(%s)", "DialogUISetDlgEndCallback", 1},
        {"DialogUISetDlgTestCallback(%s)", "DialogUISetDlgTestCallback", 1},
        {"RolloverSetRolledOnCallback(%s)", "RolloverSetRolledOnCallback", 1},
        {"RolloverSetRolledOffCallback(%s)", "RolloverSetRolledOffCallback", 1},
        {"PhysicsSetDoneMovingCallback(%s)", "PhysicsSetDoneMovingCallback", 1},
        {"ResourceSetLoadingCall(%s)", "ResourceSetLoadingCall", 1},
        {"InputMapperAddEvent('keys.imap', 67, 0, %s)", "InputMapperAddEvent", 4},
        {"InputMapperSetCallback('keys.imap', 0, %s)", "InputMapperSetCallback", 3},
    };
    struct Value {
        const char* lua;
        const char* given;
    };
    constexpr Value kValues[] = {{"7", "a number"}, {"{}", "a table"}, {"true", "a boolean"},
                                 {"function() end", "a function"}};
    ASSERT_EQ(Run("Create(home .. 'keys.imap') InputMapperAddEvent('keys.imap', 67, 0, 'Kept')"), "");
    for (const Setter& setter : kSetters) {
        for (const Value& value : kValues) {
            char call[160];
            std::snprintf(call, sizeof call, setter.call, value.lua);
            SCOPED_TRACE(call);
            Reports().clear();
            ASSERT_EQ(Run(call), "");
            const std::string errors = On("ScriptError");
            const std::string said = std::string(setter.name) + ": argument " + std::to_string(setter.argument) +
                                     " is " + value.given + ";";
            EXPECT_NE(errors.find(said), std::string::npos) << errors;
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        }
    }
    // Nothing was changed: the mapping calls the function it named, the physics callback
    // set before still answers.
    ASSERT_EQ(Run("function Kept() kept = true end function Done() done = true end "
                  "PhysicsSetDoneMovingCallback('Done') PhysicsSetDoneMovingCallback(7) "
                  "InputMapperActivate('keys.imap') "
                  "PhysicsMoveAgentToByTime('hero', {x=1,y=0,z=0}, 0.1, false, false)"),
              "");
    Frames(1);
    InputMapper::QueueRawEvent(67, 0, 0, 0, nullptr);
    for (int i = 0; i < 30 && (Global("kept") != "true" || Global("done") != "true"); ++i) Frames(1);
    EXPECT_EQ(Global("kept"), "true");
    EXPECT_EQ(Global("done"), "true");
}

// The function itself, as a global holds it, names the callback as its name does.
TEST_F(CallbackNamesTest, ASetterTakesTheGlobalFunctionForItsName) {
    ASSERT_EQ(Run("shown = 0 done = 0 function OnShow(id) shown = shown + 1 end "
                  "function OnDone(name) done = done + 1 end "
                  "SubtitleSetCreateCallback(OnShow) PhysicsSetDoneMovingCallback(OnDone) "
                  "ChorePlay('talk') PhysicsMoveAgentToByTime('hero', {x=1,y=0,z=0}, 0.1, false, false)"),
              "");
    for (int i = 0; i < 30 && Global("done") == "0"; ++i) Frames(1);
    EXPECT_EQ(Global("shown"), "1");
    EXPECT_EQ(Global("done"), "1");
    EXPECT_EQ(On("ScriptError"), "");
}

// The loading call: the name of a function (the bug: a text that only named it, never
// called), the function itself, and the script texts it always took.
TEST_F(CallbackNamesTest, TheLoadingCallTakesAFunctionOrItsNameAndScriptTexts) {
    constexpr const char* kGiven[] = {"'FerryLoading'", "FerryLoading", "'FerryLoading()'",
                                      "'loads = (loads or 0) + 1'"};
    for (const char* given : kGiven) {
        SCOPED_TRACE(given);
        Reports().clear();
        ASSERT_EQ(Run(std::string("loads = 0 function FerryLoading() loads = loads + 1 end "
                                  "ResourceSetLoadingCall(") +
                      given + ") ResourcePurge('talk.chore') ResourcePurge('wave.chore') Load('wave.chore')"),
                  "");
        ASSERT_EQ(Run("ResourceSetLoadingCall(nil)"), "");
        EXPECT_NE(Global("loads"), "0") << "the loading call was never called";
        EXPECT_EQ(On("ScriptError"), "");
    }
}

// Key callbacks take the function the name holds when they are added (a name of none is
// said there); a key no set of the chain has is worth a warning, not a failure.
TEST_F(CallbackNamesTest, AKeyCallbackOnAKeyNoSetDefinesIsAWarningAndTakesTheFunction) {
    ASSERT_EQ(Run("function OnGlow(key, value) glows = (glows or 0) + 1 end "
                  "PropertyAddKeyCallback(AgentGetProperties('hero'), 'Glow', OnGlow) "
                  "PropertyAddKeyCallback('box.prop', 'coin fond', 'OnGlow')"),
              "");
    EXPECT_EQ(On("ScriptError"), "");
    const std::string warnings = On("ScriptWarning");
    EXPECT_NE(warnings.find("PropertyAddKeyCallback: the key \"coin fond\" is not defined in the property set "
                            "\"box.prop\" nor its parents"),
              std::string::npos)
        << warnings;
    ASSERT_EQ(Run("AgentSetProperty('hero', 'Glow', 0.5)"), "");
    for (int i = 0; i < 5 && Global("glows") == "nil"; ++i) Frames(1);
    EXPECT_EQ(Global("glows"), "1");
}

}  // namespace
