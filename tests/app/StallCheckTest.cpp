// What a headless run counts as still able to act, as every subsystem answers it on a
// running game: a play counts while it can call a script or change what one waits for.
// A loop calls nothing by its end; a play bound to a key a script watches writes the key,
// and so calls that script, every frame, looping or paused: the callback's thread, started
// after the frame's scripts ran, is there at every check; a subtitle calls its
// callbacks as its line's play ends, so the subtitle of a looping or paused line counts
// no more than the line.
#include "HeroGame.h"
#include "InputTable.h"
#include "support/SmallGameData.h"
#include "RunningGameFixture.h"

#include "app/GameWindow_GameMode.h"
#include "core/FrameClock.h"
#include "core/Seams.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "movement/WalkBoxes.h"
#include "media/MoviePlayback.h"
#include "platform/InputSchedule.h"
#include "platform/movie/MovieFile.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class StallCheckTest : public HeroGameFixture {
protected:
    void SetUp() override {
        HeroGameFixture::SetUp();
        mTemp.Write("game/Pack/hello.vox", SilentVox("hello.vox", 3.0f));
        ASSERT_EQ(Run("LanguageSetDatabase('lines.langdb')"), "");
        ASSERT_EQ(Run("function Watch(key, value) watched = (watched or 0) + 1 end"), "");
    }
};

TEST_F(StallCheckTest, APlayCountsWhileItCanCallAScript) {
    const struct {
        const char* play;
        const char* what;  // "" when nothing can act
    } cases[] = {
        {"", ""},
        {"c = PlayAnimation('hero', 'glow')", "the play \""},
        {"c = PlayAnimationLooping('hero', 'glow')", ""},
        {"c = PlayAnimationLooping('hero', 'glow') PropertyAddKeyCallback(AgentGetProperties('hero'), 'Glow', 'Watch')",
         "the script thread \"Watch\" runs"},
        {"c = PlayAnimationLooping('hero', 'glow') PropertyAddKeyCallback(AgentGetProperties('hero'), 'Glow', 'Watch') "
         "ControllerPause(c)",
         "the script thread \"Watch\" runs"},
        {"c = PlayAnimationLooping('hero', 'glow') PropertyAddKeyCallback(AgentGetProperties('hero'), 'Other', 'Watch')",
         ""},
        {"c = ChorePlay('talk')", "the subtitle "},
        {"c = ChorePlay('talk') ControllerSetLooping(c, true)", ""},
        {"c = ChorePlay('talk') ControllerPause(c)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.play);
        ASSERT_EQ(Run(c.play), "");
        Frames(3);
        String what;
        const bool acts = Seams::SomethingCanAct(false, &what);
        EXPECT_EQ(acts, *c.what != 0) << what.c_str();
        const bool watched = std::string(c.what).find("Watch") != std::string::npos;
        if (*c.what) {
            EXPECT_NE(std::string(what.c_str()).find(c.what), std::string::npos) << what.c_str();
        }
        if (watched) {
            // It does call the script, frame after frame.
            ASSERT_EQ(Run("watched = 0"), "");
            Frames(5);
            EXPECT_EQ(Global("watched"), "5");
        }
        ASSERT_EQ(Run("if c then ControllerKill(c) end c = nil "
                      "PropertyRemoveKeyCallback(AgentGetProperties('hero'), 'Glow', 'Watch')"),
                  "");
        Frames(3);
        EXPECT_EQ(ReportsWith("ScriptError"), "");
    }
}

// What the stalled run's report says a thread waits for, as a game maker reads it: a
// walk by its agent and where it goes (not by its clock's inner name), and at time
// scale 0 that the scale holds what would otherwise end by itself.
struct WaiterCase {
    const char* what;
    const char* script;  // leaves one thread waiting; the hero has walk boxes
    const char* says;    // the end of the stall's report, from " for "
};

// The hero with walk boxes of one square, 4 by 4, about the origin.
class WalkStallTest : public StallCheckTest {
protected:
    void SetUp() override {
        StallCheckTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(GiveHeroWalkBoxes());
    }
    void TearDown() override {
        GameEngine::SetTimeScale(1.0f);
        StallCheckTest::TearDown();
    }
};

// A walk moves on whatever its clock's pause (that clock only loops until the walk
// arrives): a paused walk counts, and arrives.
TEST_F(WalkStallTest, APausedWalkMovesOnAndCounts) {
    ASSERT_EQ(Run("c = PathAgentTo('hero', {x = 1.5, y = 0, z = 1.5}) ControllerPause(c)"), "");
    Frames(2);
    String what;
    EXPECT_TRUE(Seams::SomethingCanAct(false, &what));
    EXPECT_STREQ(what.c_str(), "the walk of the agent \"hero\" goes on");
    Frames(200);
    ASSERT_EQ(Run("assert(AgentGetPos('hero').x == 1.5 and not PathAgentIsPathing('hero'))"), "");
    EXPECT_FALSE(Seams::SomethingCanAct(false, nullptr));
}

class StallWaiterTest : public WalkStallTest, public ::testing::WithParamInterface<WaiterCase> {};

TEST_P(StallWaiterTest, TheReportNamesWhatTheThreadWaitsForAndWhyItNeverComes) {
    ASSERT_EQ(Run(GetParam().script), "");
    bool stalled = false;
    // The check's grace is a second of the clock: 50 frames.
    for (int i = 0; i < 100 && !stalled; ++i) {
        Frames(1);
        stalled = GameEngine::CheckStalled();
    }
    ASSERT_TRUE(stalled);
    const std::string report = On("ScriptError");
    const std::string says = std::string(GetParam().says) + ": the headless run ends with exit code 1\n";
    EXPECT_NE(report.find("Nothing in the game can act any more"), std::string::npos) << report;
    ASSERT_GE(report.size(), says.size());
    EXPECT_EQ(report.substr(report.size() - says.size()), says) << report;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Waits, StallWaiterTest, ::testing::Values(
    WaiterCase{"WalkAtTimeScale0",
               "ThreadStart(function() PathAgentToAndWait('hero', {x = 1.5, y = 0, z = 1.5}) end) SetTimeScale(0)",
               " for the walk of the agent \"hero\" to (1.5, 0, 1.5), which time scale 0 holds: nothing moves"},
    WaiterCase{"WalkWaitedAtTimeScaleBelow0",
               "c = PathAgentTo('hero', {x = -1, y = 0, z = 1}) "
               "ThreadStart(function() PathAgentWait('hero') end) SetTimeScale(-1)",
               " for the walk of the agent \"hero\" to (-1, 0, 1), which time scale 0 holds: nothing moves"},
    WaiterCase{"ChoreAtTimeScale0",
               "ThreadStart(function() ChorePlayAndWait('wave') end) SetTimeScale(0)",
               ", which time scale 0 holds: nothing moves"},
    // A thread that yields each frame is held at time scale 0 too, and named; one whose
    // function has returned (its end noted at the slice time scale 0 holds) is not.
    WaiterCase{"YieldAtTimeScale0",
               "ThreadStart(function() while true do Yield() end end) "
               "ThreadStart(function() Yield() SetTimeScale(0) end)",
               "]:1 for its next slice, which time scale 0 holds"},
    WaiterCase{"LoopAtTimeScale0",
               "c = PlayAnimationLooping('hero', 'glow') ThreadStart(function() ControllerWait(c) end) SetTimeScale(0)",
               ", which loops"}),
    [](const ::testing::TestParamInfo<WaiterCase>& info) { return std::string(info.param.what); });
// clang-format on

// A stalled game with several threads left waiting names them, four at most, the causes
// first: guards started first, each asleep until the main thread's dialog is answered,
// are named after that thread, which waits for a choice no input is left to make.
struct WaitersCase {
    const char* what;
    int guards;        // started before the dialog's thread
    const char* more;  // the report's end after the threads named
};

class StallWaitersTest : public StallCheckTest, public ::testing::WithParamInterface<WaitersCase> {
protected:
    void SetUp() override {
        StallCheckTest::SetUp();
        DialogResource dialogs;
        ASSERT_TRUE(FillGreetingDialog(dialogs));
        MetaStream out;
        ASSERT_TRUE(out.Open(String((Home() + "talk.dlg").c_str()), MetaStream::eMode_Write, 0, 1));
        PerformSerialize(&dialogs, GetMetaClassDescription<DialogResource>(), out);
        ASSERT_TRUE(out.Close());
        Frames(1);  // the new file is looked for from the next frame on
    }
};

TEST_P(StallWaitersTest, TheReportNamesTheWaitersTheCausesFirst) {
    const int guards = GetParam().guards;
    mTemp.Write("game/Pack/guards.lua", "guards = {}\n"
                                         "for i = 1, " + std::to_string(guards) + " do\n"
                                         "  guards[i] = ThreadStart(function() ThreadSleep(GetCurrentThread()) Yield() end)\n"
                                         "end\n"
                                         "ThreadStart(function()\n"
                                         "  DialogRunAndWait('talk.dlg', 'greeting')\n"
                                         "  for i, g in ipairs(guards) do ThreadWake(g) end\n"
                                         "end)\n");
    Frames(1);
    ASSERT_EQ(Run("dofile('guards.lua')"), "");
    bool stalled = false;
    for (int i = 0; i < 100 && !stalled; ++i) {
        Frames(1);
        stalled = GameEngine::CheckStalled();
    }
    ASSERT_TRUE(stalled);
    std::string says = "never called EngineQuit; the script thread \"ThreadStart at guards.lua:5\" waits at "
                       "guards.lua:6 for the dialog run 1, which waits for a choice that no input is left to make";
    for (int i = 0; i < std::min(guards, 3); ++i)
        says += "; the script thread \"ThreadStart at guards.lua:3\" waits at guards.lua:3 for a wake nothing is "
                "left to give (a ThreadWake, a movie's end)";
    says += std::string(GetParam().more) + ": the headless run ends with exit code 1\n";
    const std::string report = On("ScriptError");
    ASSERT_GE(report.size(), says.size()) << report;
    EXPECT_EQ(report.substr(report.size() - says.size()), says) << report;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Guards, StallWaitersTest, ::testing::Values(
    WaitersCase{"OneGuard", 1, ""},
    WaitersCase{"ThreeGuards", 3, ""},
    WaitersCase{"FourGuards", 4, "; and 1 more script thread waits"},
    WaitersCase{"SixGuards", 6, "; and 3 more script threads wait"}),
    [](const ::testing::TestParamInfo<WaitersCase>& info) { return std::string(info.param.what); });
// clang-format on

// The frame loop's own part, as its message loop asks it after every frame: a movie
// counts while it plays. One paused as the window lost its focus waits for the focus,
// which only input gives: with input still to come the run goes on, and once the focus is
// back the movie plays on from where it stood, counts again, and its end lets the thread
// that waits for it go on; with no input left nothing can act, and the stall ends the run
// naming that thread.
TEST_F(StallCheckTest, AMoviePausedByTheFocusWaitsForInput) {
    const std::string command = "cd '" + (mGame / "Pack").string() +
                                "' && ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=25:duration=2 "
                                "-c:v ffv1 -pix_fmt bgr0 intro.mkv";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    MoviePlayback& playback = GameEngine::Get()->GetGameWindow().GetGameMode()->GetMovieMode()->GetPlayback();
    const struct {
        int focusOff, focusOn;  // frames from the movie's start; 0: no focus back
        bool stalls;            // else the movie plays to its end
    } cases[] = {
        {5, 100, false},
        {5, 0, true},
    };
    for (const auto& c : cases) {
        std::string shifted = std::to_string(gFrameNumber + c.focusOff) + " focus off\n";
        if (c.focusOn) shifted += std::to_string(gFrameNumber + c.focusOn) + " focus on\n";
        SCOPED_TRACE(shifted);
        ASSERT_TRUE(InstallInputSchedule(shifted.c_str()));
        ASSERT_EQ(Run("done = false ThreadStart(function()\n MoviePlay('intro.mkv')\n done = true\nend)"), "");
        int paused = 0, frames = 0;
        bool stalled = false;
        // The movie's two seconds (100 frames), as many paused, the stall's second and more.
        while (frames < 400 && !stalled && Global("done") == "false") {
            HeadlessClock::Instance().SleepMs(20);
            GameEngine::Loop();
            GameEngine::PumpMessages();
            ++frames;
            if (MovieFile* movie = playback.GetMovie(); movie && movie->IsPaused()) ++paused;
            stalled = GameEngine::CheckStalled();
        }
        EXPECT_GT(paused, 40) << "the focus paused the movie";
        EXPECT_EQ(stalled, c.stalls) << frames << " frames";
        EXPECT_EQ(Global("done"), c.stalls ? "false" : "true") << frames << " frames";
        const std::string report = ReportsWith("Nothing in the game can act");
        if (c.stalls) {
            EXPECT_NE(report.find("the script thread \"ThreadStart at"), std::string::npos) << report;
            EXPECT_NE(report.find("for a wake nothing is left to give (a ThreadWake, a movie's end)"),
                      std::string::npos)
                << report;
        } else {
            EXPECT_EQ(report, "");
            // Held while paused, it plays on from where it stood: its end comes its two
            // seconds (a hundred frames, give or take its start) past the pause.
            EXPECT_GT(frames, paused + 80) << paused << " paused";
        }
        HeadlessInput::Get().Clear();
    }
}

// A scene opened over another deactivates every input mapper. Keys still scheduled that
// no mapper can take keep nothing going: the run ends a second after the open, and its
// report says how many are left and since which scene no mapper is active. A mapper the
// new scene's entry activates again takes them; a window event still to come counts
// without one.
struct RoomChangeCase {
    const char* what;
    const char* enter;  // the new scene's entry function's body
    const char* more;   // schedule lines after the keys, frames from the open
    const char* says;   // the stall report's end from "no dialog goes on, "; "" when none comes
};

class RoomChangeStallTest : public StallCheckTest, public ::testing::WithParamInterface<RoomChangeCase> {};

TEST_P(RoomChangeStallTest, ScheduledKeysCountWhileAMapperCanTakeThem) {
    const RoomChangeCase& c = GetParam();
    mTemp.Write("game/Pack/door.lua", "function Enter() " + std::string(c.enter) + " end\nSceneOpen('cellar', 'Enter')\n");
    ASSERT_EQ(Run("SceneCreate('cellar') Create(ResourceGetGameDataHome() .. 'keys.imap')\n"
                  "InputMapperAddEvent('keys.imap', 69, 0, 'OnE') InputMapperActivate('keys.imap')\n"
                  "function OnE() pressed = GetFrameNumber() end"),
              "");
    Frames(2);
    const int open = gFrameNumber + 1;
    std::string schedule = std::to_string(open + 100) + " down e\n" + std::to_string(open + 102) + " up e\n";
    if (*c.more) schedule += std::to_string(open + 110) + " " + c.more + "\n";
    ASSERT_TRUE(InstallInputSchedule(schedule.c_str()));
    ASSERT_EQ(Run("dofile('door.lua')"), "");
    int stalledAt = 0;
    for (int i = 0; i < 300 && !stalledAt; ++i) {
        HeadlessClock::Instance().SleepMs(20);
        GameEngine::Loop();
        GameEngine::PumpMessages();
        if (GameEngine::CheckStalled()) stalledAt = gFrameNumber;
    }
    HeadlessInput::Get().Clear();
    ASSERT_NE(stalledAt, 0);
    const std::string report = On("ScriptError");
    if (*c.says) {
        // The open's frame, then the check's second of grace: the keys are still to come.
        EXPECT_LT(stalledAt, open + 100);
        EXPECT_EQ(Global("pressed"), "nil");
        std::string says = c.says;
        says.replace(says.find("%d"), 2, std::to_string(open));
        says = "no dialog goes on, " + says + ": the headless run ends with exit code 1\n";
        ASSERT_GE(report.size(), says.size()) << report;
        EXPECT_EQ(report.substr(report.size() - says.size()), says) << report;
    } else {
        EXPECT_GT(stalledAt, open + 100 + (*c.more ? 10 : 0));
        EXPECT_NE(report.find("no input is left to come) and it never called EngineQuit: the headless"),
                  std::string::npos)
            << report;
        const bool mapped = std::string(c.enter).find("InputMapperActivate") != std::string::npos;
        EXPECT_EQ(Global("pressed"), mapped ? std::to_string(open + 101) : "nil");
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Doors, RoomChangeStallTest, ::testing::Values(
    RoomChangeCase{"MapperLeftOff", "", "",
                   "no input mapper takes the input still to come) and it never called EngineQuit; 2 scheduled inputs are "
                   "still to come, but no input mapper is active since frame %d, when the scene \"cellar.scene\" opened "
                   "(SceneOpen at door.lua:2) over an open scene, which deactivates every input mapper: activate one "
                   "again in the scene's entry function"},
    RoomChangeCase{"ActivatedAgainInTheEntry", "InputMapperActivate('keys.imap')", "", ""},
    RoomChangeCase{"AFocusChangeStillToCome", "", "focus on", ""},
    RoomChangeCase{"ADiscStillToCome", "", "disc", ""},
    RoomChangeCase{"ARolloverCallbackNamed", "RolloverSetRolledOnCallback('OnE')", "", ""}),
    [](const ::testing::TestParamInfo<RoomChangeCase>& info) { return std::string(info.param.what); });
// clang-format on

}  // namespace
