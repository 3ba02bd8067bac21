// What a headless run counts as still able to act, as every subsystem answers it on a
// running game: a play counts while it can call a script or change what one waits for.
// A loop calls nothing by its end; a play bound to a key a script watches writes the key,
// and so calls that script, every frame, looping or paused: the callback's thread, started
// after the frame's scripts ran, is there at every check; a subtitle calls its
// callbacks as its line's play ends, so the subtitle of a looping or paused line counts
// no more than the line.
#include "HeroGame.h"
#include "RunningGameFixture.h"

#include "core/Seams.h"

#include <string>

namespace {

class StallCheckTest : public RunningGameFixture {
protected:
    void SetUp() override {
        RunningGameFixture::SetUp();
        mTemp.MakeFolder("game/Pack/Animations");
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(Run(kHeroGameScript), "");
        mTemp.Write("game/Pack/hello.vox", SilentVox("hello.vox", 3.0f));
        ASSERT_EQ(Run("SceneOpen('play') LanguageSetDatabase('lines.langdb')"), "");
        Frames(2);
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

}  // namespace
