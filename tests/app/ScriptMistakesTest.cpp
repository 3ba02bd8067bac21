// Mistakes a script makes, each said where it is made: the place, the function and why,
// on "ScriptError" (the run fails); a missing file on "MissingFile" with the place. And
// what each refused call leaves: the play, the file system and the waiting thread as
// they were.
#include "HeroGame.h"
#include "RunningGameFixture.h"

#include <filesystem>
#include <string>

namespace {

class ScriptMistakesTest : public HeroGameFixture {};

TEST_F(ScriptMistakesTest, EachMistakeIsSaidWithItsPlaceFunctionAndWhy) {
    const struct Case {
        const char* call;     // on the chunk's second line
        const char* channel;  // where `says` is
        const char* says;     // the report, from the place on
    } cases[] = {
        // A wrong kind of argument: the function, the argument, what was given and taken.
        {"AgentSetPos(agent, true)", "ScriptError",
         "2: AgentSetPos: argument 2 is a boolean; a vector is taken"},
        {"AgentGetWorldPos()", "ScriptError",
         "2: AgentGetWorldPos: argument 1 is missing; an agent (its name or table) is taken"},
        {"AgentGetName({})", "ScriptError",
         "2: AgentGetName: argument 1 is a table that is not an object; an agent (its name or table) is taken"},
        {"AgentGetName('nobody')", "ScriptError", "2: AgentGetName: argument 1: no agent is named \"nobody\""},
        {"PlayAnimation('hero', 7 == 7)", "ScriptError",
         "2: PlayAnimation: argument 2 is a boolean; a \".anm\" resource (its name or table) is taken"},
        {"PlayAnimation('hero', Load('box.prop'))", "ScriptError",
         "2: PlayAnimation: argument 2 is the resource \"box.prop\"; a \".anm\" resource (its name or table) is "
         "taken"},
        {"ControllerPlay(12)", "ScriptError",
         "2: ControllerPlay: argument 1 is a number; an object is taken"},
        // An animation a script plays that does not load: its file on MissingFile, the
        // mistake on ScriptError.
        {"c = PlayAnimation('hero', 'glwo')", "ScriptError",
         "2: PlayAnimation: the animation \"glwo.anm\" does not load; nothing plays"},
        {"c = PlayAnimationLooping('hero', 'glwo')", "ScriptError",
         "2: PlayAnimationLooping: the animation \"glwo.anm\" does not load; nothing plays"},
        {"c = PlayAnimation('hero', nil)", "ScriptError", "2: PlayAnimation: no animation is given"},
        {"ChoreAddResource('wave', 'hero', 'glwo.anm')", "ScriptError",
         "2: ChoreAddResource: the animation \"glwo.anm\" does not load; its track plays nothing"},
        // An animation or skeleton a function edits that does not load.
        {"ok = AnimationAddPositionKey('nosuch', 'root', 0, 0, 0, 0)", "ScriptError",
         "2: AnimationAddPositionKey: the animation \"nosuch.anm\" does not load; false is returned"},
        {"ok = AnimationHomogenize('glow', 'nobones')", "ScriptError",
         "2: AnimationHomogenize: the skeleton \"nobones.skl\" does not load; false is returned"},
        // A key callback given a number for its function: said as every setter says it.
        {"PropertyAddKeyCallback('box.prop', 'Glow', 7)", "ScriptError",
         "2: PropertyAddKeyCallback: argument 3 is a number; a function's name (a text) is taken"},
        // A play length, fade or wait that never ends.
        {"c = PlayAnimation('hero', 'glow') ControllerSetLength(c, 0/0)", "ScriptError",
         "2: ControllerSetLength: the length NaN is no finite number of 0 or more; nothing is changed"},
        {"c = PlayAnimation('hero', 'glow') ControllerSetLength(c, 1/0)", "ScriptError",
         "2: ControllerSetLength: the length inf is no finite number of 0 or more; nothing is changed"},
        {"c = PlayAnimation('hero', 'glow') ControllerSetLength(c, -1)", "ScriptError",
         "2: ControllerSetLength: the length -1 is no finite number of 0 or more; nothing is changed"},
        {"c = PlayAnimation('hero', 'glow') ControllerFadeOut(c, 1/0)", "ScriptError",
         "2: ControllerFadeOut: the fade's time inf is no finite number; nothing is changed"},
        {"c = PlayAnimation('hero', 'glow') ControllerFadeIn(c, 0/0)", "ScriptError",
         "2: ControllerFadeIn: the fade's time NaN is no finite number; nothing is changed"},
        {"c = PlayAnimation('hero', 'glow') ControllerFadeTo(c, 1, 0/0)", "ScriptError",
         "2: ControllerFadeTo: the fade's end NaN is no finite number; nothing is changed"},
        {"PathAgentSetSpeedScale('hero', 0/0)", "ScriptError",
         "2: PathAgentSetSpeedScale: the speed scale NaN is no finite number; nothing is changed"},
        // Files a script names where nothing can find them, and text that does not compile.
        {"Create('/elsewhere/x.prop')", "ScriptError",
         "2: Create: \"/elsewhere/x.prop\" is in no folder of the game; a complete path in one is taken "
         "(ResourceGetGameDataHome() .. \"x.prop\"); nothing is made"},
        {"Create(home .. 'odd.zzz')", "ScriptError",
         "odd.zzz\": no kind of resource has the extension \"zzz\"; nothing is made"},
        {"DoString('x = = 1')", "ScriptError",
         "2: the script text \"x = = 1\" does not compile: [string \"x = = 1\"]:1: unexpected symbol near '='"},
    };
    ASSERT_EQ(Run("agent = AgentFind('hero')"), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(Run("c = nil"), "");
        Frames(1);
        Reports().clear();
        const int errorsBefore = GetScriptErrorReportCount();
        ASSERT_EQ(Run(std::string("call_place = 1\n") + c.call), "");
        const std::string shown = On(c.channel);
        EXPECT_NE(shown.find(c.says), std::string::npos) << shown;
        EXPECT_GE(GetScriptErrorReportCount() - errorsBefore, 1) << "the run fails";
        EXPECT_EQ(On("ScriptWarning"), "");
        ASSERT_EQ(Run("if c then ControllerKill(c) end"), "");
    }
    EXPECT_FALSE(std::filesystem::exists("/elsewhere/x.prop"));
    EXPECT_FALSE(std::filesystem::exists(Native("odd.zzz")));
}

// A refused number leaves the play as it was: the animation ends at its own length.
TEST_F(ScriptMistakesTest, ARefusedLengthLeavesThePlayToEndAsItWould) {
    ASSERT_EQ(Run("c = PlayAnimation('hero', 'glow') ControllerSetLength(c, 1/0) ControllerSetLength(c, 0/0)"
                  " ControllerFadeOut(c, 1/0) length = ControllerGetLength(c)"),
              "");
    EXPECT_EQ(Global("length"), "4");
    ASSERT_EQ(Run("ControllerSetLength(c, 0.5)"), "");  // a length of its own is taken
    Frames(40);
    ASSERT_EQ(Run("playing = ControllerIsPlaying(c)"), "");
    EXPECT_EQ(Global("playing"), "false");
}

// Waiting functions given what they cannot wait for go on at once, saying why, and
// give no value that was not promised.
TEST_F(ScriptMistakesTest, AWaitThatCannotEndGoesOnAtOnce) {
    for (const char* wait : {"PlayAnimationAndWait('hero', 'glwo')", "Sleep(1/0)", "Sleep(0/0)"}) {
        SCOPED_TRACE(wait);
        Reports().clear();
        ASSERT_EQ(Run(std::string("done = false ThreadStart(function() ") + wait + " done = true end)"), "");
        Frames(2);
        EXPECT_EQ(Global("done"), "true");
        EXPECT_EQ(On("ScriptError").find("wrong number of results"), std::string::npos) << On("ScriptError");
        EXPECT_NE(On("ScriptError"), "");
    }
}

// A missing movie is a missing file: said with the place, the waiter goes on.
TEST_F(ScriptMistakesTest, AMissingMovieIsAMissingFileWithItsPlace) {
    Reports().clear();
    ASSERT_EQ(Run("done = false ThreadStart(function()\nMoviePlay('nothere.bik') done = true end)"), "");
    Frames(3);
    EXPECT_EQ(Global("done"), "true");
    EXPECT_NE(On("MissingFile").find(":2: \"nothere.bik\" was not found in the game's folders"), std::string::npos)
        << On("MissingFile");
}

// A resource's name takes the function's extension, whatever extension it was given: the
// resource of that name plays; one whose file is not there is said once, on MissingFile,
// with the name given beside the name looked for.
TEST_F(ScriptMistakesTest, ANameWithAnotherExtensionTakesTheFunctionsAndIsSaidWithIt) {
    Reports().clear();
    ASSERT_EQ(Run("c = PlayAnimation('hero', 'glow.chore') playing = ControllerIsPlaying(c) ControllerKill(c)\n"
                  "c = ChorePlay('wave.anm') chore = ControllerIsPlaying(c) ControllerKill(c)"),
              "");
    EXPECT_EQ(Global("playing"), "true");
    EXPECT_EQ(Global("chore"), "true");
    EXPECT_EQ(On("ScriptError"), "");
    EXPECT_EQ(On("MissingFile"), "");
    const struct Case {
        const char* call;
        const char* says;  // on MissingFile, from the place on
    } cases[] = {
        {"SceneOpen('watch.dlg')", "1: \"watch.scene\" was not found in the game's folders (given as \"watch.dlg\")"},
        {"ChorePlay('gone.anm')", "1: \"gone.chore\" was not found in the game's folders (given as \"gone.anm\")"},
        {"PlayAnimation('hero', 'gone.chore')",
         "1: \"gone.anm\" was not found in the game's folders (given as \"gone.chore\")"},
        {"AnimationAddPositionKey('lost.chore', 'root', 0, 0, 0, 0)",
         "1: \"lost.anm\" was not found in the game's folders (given as \"lost.chore\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Reports().clear();
        ASSERT_EQ(Run(c.call), "");
        Frames(2);
        const std::string missing = On("MissingFile");
        EXPECT_NE(missing.find(c.says), std::string::npos) << missing;
        EXPECT_EQ(missing.find('\n'), missing.size() - 1) << "said once: " << missing;
    }
}

// A save that cannot be written says whether an earlier one is kept.
TEST_F(ScriptMistakesTest, ASaveThatCannotBeWrittenSaysWhatIsKept) {
    // A folder where the save would go: nothing can be written there, and no save was.
    std::filesystem::create_directories(mGame / "blocked.save");
    Reports().clear();
    ASSERT_EQ(Run("SaveGame('blocked', false)"), "");
    const std::string said = On("ScriptError");
    EXPECT_NE(said.find("blocked.save\"; nothing was saved.\n"), std::string::npos) << said;
}

}  // namespace
