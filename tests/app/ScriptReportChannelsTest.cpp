// Which channel each script report goes to, on a running game: a mistake by a
// script or its maker is a "ScriptError" report (it fails a headless run), a
// state a sound game meets on purpose is a "ScriptWarning" report or none (the
// run passes). And Unload of what is in use, as a script sees it: the chore
// ChorePlayAndWait has just waited for is free at once, an animation still
// playing goes when its play ends.
#include "HeroGame.h"
#include "RunningGameFixture.h"
#include "resource/ObjCache.h"

#include <string>

namespace {

class ScriptReportChannelsTest : public HeroGameFixture {
protected:
    static HandleObjectInfo* Record(const char* name) {
        return gpObjCache ? gpObjCache->Find(String(name)).mpHandleObjectInfo : nullptr;
    }
};

TEST_F(ScriptReportChannelsTest, MistakesFailTheRunAndStatesMetOnPurposeDoNot) {
    const struct Case {
        const char* call;
        const char* channel;  // the one report's channel; "" for no report
        const char* says;     // in the report's text
    } cases[] = {
        // States a sound game meets on purpose.
        {"AgentFind('nobody')", "ScriptWarning", "AgentFind: no agent is named \"nobody\"; nil is returned"},
        {"AgentFind('a\\0b\\n')", "ScriptWarning", "b\n\"; nil is returned"},  // whole, past its NUL
        {"AgentCreate('hero', 'box.prop')", "ScriptWarning", "\"hero\" exists already; that agent is returned"},
        {"SceneAdd('play', '')", "ScriptWarning", "SceneAdd: the scene \"play.scene\" is open already"},
        {"Create(home .. 'box.prop')", "ScriptWarning", "box.prop\" exists already; it is kept"},
        {"LanguageCreateDatabase('lines')", "ScriptWarning", "\"lines.langdb\" exists already; it is kept"},
        {"c = PlayAnimation('hero', 'glow') Unload('glow.anm')", "", ""},
        {"Unload('nothing.anm')", "", ""},
        {"AgentExists('nobody')", "", ""},
        {"ThreadKill(ThreadStart(function() end))", "", ""},  // a thread that has ended
        // Mistakes: each names the script's place and why.
        {"PropertySet('box.prop', 'Volume Typo', 1)", "ScriptError",
         "the key \"Volume Typo\" is not defined in the property set \"box.prop\""},
        {"Load('box.prop')['Volume Typo'] = 1", "ScriptError", "\"Volume Typo\" is not defined"},
        {"PropertySet('box.prop', 'a\\0b', 1)", "ScriptError", "the key \"a"},
        {"PropertyCreate('box.prop', 'Size', 'flaot')", "ScriptError", "PropertyCreate: no type is named \"flaot\""},
        {"AgentFind()", "ScriptError", "AgentFind: wrong number of arguments"},
        {"AgentGetName({})", "ScriptError", "not an object"},
        {"AgentGetName('nobody')", "ScriptError", "no agent is named \"nobody\""},
        {"AgentDuplicate('hero', 'hero')", "ScriptError", "AgentDuplicate: \"hero\" exists already; no copy is made"},
        {"c = PlayAnimation('hero', 'glow') Revert('glow.anm')", "ScriptError", "\"glow.anm\" is in use"},
        {"ChorePlayAndWait('wave')", "ScriptError", "not called from a script thread"},
        {"SceneOpen('nowhere')", "ScriptError", "the scene \"nowhere.scene\" could not be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(Run("c = nil"), "");
        Frames(1);
        Reports().clear();
        const int errorsBefore = GetScriptErrorReportCount();
        ASSERT_EQ(Run(std::string("call_place = 1\n") + c.call), "");
        Frames(1);  // what a call leaves for the frame (a scene to add or open)
        const std::string errors = On("ScriptError"), warnings = On("ScriptWarning");
        const std::string& shown = std::string(c.channel) == "ScriptError" ? errors : warnings;
        // The run fails on each mistake and only on them; the scene open that failed
        // also ends the run as a script failure, a second report.
        const int errorsMade = GetScriptErrorReportCount() - errorsBefore;
        if (std::string(c.channel) == "ScriptError") {
            EXPECT_GE(errorsMade, 1) << errors;
            EXPECT_EQ(warnings, "");
        } else {
            EXPECT_EQ(errorsMade, 0) << errors;
            EXPECT_EQ(errors, "");
        }
        if (*c.channel) {
            EXPECT_NE(shown.find(c.says), std::string::npos) << shown;
            // The place: the call is on the chunk's second line.
            EXPECT_NE(shown.find(":2:"), std::string::npos) << shown;
        } else {
            EXPECT_EQ(warnings, "");
        }
        ASSERT_EQ(Run("if c then ControllerKill(c) end"), "");
    }
}

// A script unloading what a play holds: at once when the play the script waited for
// has ended (the same frame ChorePlayAndWait returns), else as the play lets go of it
// (an animation still playing). Nothing is refused; the next use reads it again.
TEST_F(ScriptReportChannelsTest, UnloadOfWhatAPlayHoldsTakesItAsThePlayLetsGo) {
    // Waited for: free as the waiter goes on. The cache's report of each unload comes
    // between the script's two lines.
    const struct {
        const char* wait;
        const char* unloads;  // in order
    } waits[] = {
        {"ChorePlayAndWait('wave')", "wave.chore,glow.anm,"},
        {"PlayAnimationAndWait('hero', 'glow')", "glow.anm,"},
    };
    for (const auto& w : waits) {
        SCOPED_TRACE(w.wait);
        std::string unloads = "print('waited') ";
        for (std::string rest = w.unloads; !rest.empty(); rest.erase(0, rest.find(',') + 1))
            unloads += "Unload('" + rest.substr(0, rest.find(',')) + "') ";
        ASSERT_EQ(Run("done = false  ThreadStart(function() " + std::string(w.wait) + " " + unloads +
                      "print('unloaded') done = true end)"),
                  "");
        Reports().clear();
        for (int frame = 0; frame < 600 && Global("done") != "true"; ++frame) Frames(1);
        ASSERT_EQ(Global("done"), "true");
        std::string order;
        for (const Report& report : Reports())
            if (report.text == "waited" || report.text == "unloaded" || report.channel == "Cache")
                order += report.text + ",";
        EXPECT_EQ(order, std::string("waited,") + w.unloads + "unloaded,");
        EXPECT_EQ(On("ScriptError"), "");
        EXPECT_EQ(Record("glow.anm")->mpObject, nullptr);
    }
    EXPECT_EQ(Record("wave.chore")->mpObject, nullptr);

    // Still playing: it stays for the play, which goes on to its end; then it goes.
    ASSERT_EQ(Run("c = PlayAnimation('hero', 'glow')"), "");
    Frames(3);
    void* const playing = Record("glow.anm")->mpObject;
    ASSERT_NE(playing, nullptr);
    Reports().clear();
    ASSERT_EQ(Run("Unload('glow.anm')  glowAt = AgentGetProperty('hero', 'Glow')"), "");
    EXPECT_EQ(Record("glow.anm")->mpObject, playing);
    Frames(10);
    EXPECT_EQ(Record("glow.anm")->mpObject, playing);
    ASSERT_EQ(Run("assert(AgentGetProperty('hero', 'Glow') > glowAt) assert(ControllerIsPlaying(c))"), "");
    ASSERT_EQ(Run("ControllerKill(c)  c = nil"), "");
    Frames(2);
    EXPECT_EQ(Record("glow.anm")->mpObject, nullptr);
    EXPECT_EQ(On("ScriptError"), "");
    // Read again by its next use.
    ASSERT_EQ(Run("c = PlayAnimation('hero', 'glow')"), "");
    Frames(2);
    EXPECT_NE(Record("glow.anm")->mpObject, nullptr);
    EXPECT_EQ(On("ScriptError"), "");
}

// An unload waiting for a play to let go is called off by any use of the resource
// before that: a load, its name taken as a handle, a change, through a handle kept from
// before. What the use changed stays, and a Save writes it. With no use the chore goes
// with the play and is read again from its file.
TEST_F(ScriptReportChannelsTest, AUseAfterAnUnloadThatWaitsForAPlayCallsItOff) {
    const struct {
        const char* use;
        const char* length;  // after the play, saved and read again
    } cases[] = {
        {"", "4"},
        {"Load('wave.chore')", "4"},
        {"Load('wave.chore') ChoreSetLength('wave', 5)", "5"},
        {"ChoreSetLength('wave', 5)", "5"},
        {"ChoreSetLength(kept, 5)", "5"},
        {"AgentSetProperty('hero', 'Chore', 'wave.chore')", "4"},
    };
    ASSERT_EQ(Run("PropertyCreate(AgentGetProperties('hero'), 'Chore', 'class Handle<class Chore>')"), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.use);
        ASSERT_EQ(Run("kept = Load('wave.chore')  c = ChorePlay('wave')"), "");
        Frames(2);
        void* const playing = Record("wave.chore")->mpObject;
        ASSERT_NE(playing, nullptr);
        Reports().clear();
        ASSERT_EQ(Run(std::string("Unload('wave.chore')\n") + c.use), "");
        EXPECT_EQ(Record("wave.chore")->mpObject, playing);
        ASSERT_EQ(Run("ControllerKill(c)  c = nil"), "");
        Frames(2);
        // Called off by the use, the unload leaves the object the play had.
        EXPECT_EQ(Record("wave.chore")->mpObject, *c.use ? playing : nullptr);
        ASSERT_EQ(Run("Save('wave.chore') Unload('wave.chore') length = ChoreGetLength('wave')"), "");
        EXPECT_EQ(Global("length"), c.length);
        EXPECT_EQ(On("ScriptError"), "");
        ASSERT_EQ(Run("ChoreSetLength('wave', 4) Save('wave.chore') kept = nil"), "");
    }
}

}  // namespace
