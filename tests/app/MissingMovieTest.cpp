// A movie that cannot play (its file is missing), asked for with a chore at time scale 0:
// its end waits for a drawn frame, which no frame step makes at that scale, and holds the
// chore it plays till then. Once time runs again the first drawn frame ends both, whatever the
// game asked meanwhile: the waiter goes on, and a new game or a load finds no play of
// the old one left.
#include "HeroGame.h"

#include "anim/PlaybackController.h"

#include <string>

namespace {

using MissingMovieTest = HeroGameFixture;

TEST_F(MissingMovieTest, AtTimeScale0ItsChoreIsHeldTillTimeRunsAndThenEnds) {
    mTemp.Write("game/Pack/again.lua", "function play() end SceneOpen('play')");
    ASSERT_EQ(Run("ScriptManagerSetCurrentScriptName('again.lua') SaveGame('slot')"), "");
    Frames(2);
    const struct {
        const char* meanwhile;  // asked at time scale 0, after the movie
        const char* after;      // the thread's flag once time runs: "true" when it went on
    } cases[] = {
        {"", "true"},
        {"NewGame('again.lua')", "nil"},    // a new script state: the flag is gone
        {"LoadGame('slot')", "nil"},
        {"SetTimeScale(-1)", "true"},       // a pause as 0 is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meanwhile);
        const int before = PlaybackController::GetCount();
        ASSERT_EQ(Run("done = nil SetTimeScale(0)\n"
                      "ThreadStart(function() MoviePlayAndChorePlay('nosuch.bik', 'wave') done = true end)"),
                  "");
        ASSERT_EQ(Run(c.meanwhile), "");
        Frames(5);
        EXPECT_GT(PlaybackController::GetCount(), before) << "the chore is held while time stands";
        EXPECT_EQ(Global("done"), "nil");
        ASSERT_EQ(Run("SetTimeScale(1)"), "");
        // A scene just opened leaves a few frames undrawn.
        Frames(10);
        EXPECT_EQ(PlaybackController::GetCount(), before);
        EXPECT_EQ(Global("done"), c.after);
        ASSERT_EQ(Run("assert(AgentExists('hero'))"), "");
    }
    EXPECT_EQ(On("ScriptError"), "");
}

}  // namespace
