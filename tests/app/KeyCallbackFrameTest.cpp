// When a script's key callback runs on a running game: never inside the call that
// changes the key, but at the frame's next look at changed keys. A change a script
// thread makes is called back in the same frame, once every thread of that frame has
// had its turn (the ones after the changing thread too), and once however often the
// key changed.
#include "HeroGame.h"

#include <string>

namespace {

using KeyCallbackFrameTest = HeroGameFixture;

TEST_F(KeyCallbackFrameTest, AThreadsChangeIsCalledBackInItsFrameAfterEveryThread) {
    ASSERT_EQ(Run("log = ''\n"
                  "function OnGlow(key, value) log = log .. 'callback ' .. GetFrameNumber() .. ' ' .. value .. ';' end\n"
                  "PropertyAddKeyCallback(AgentGetProperties('hero'), 'Glow', 'OnGlow')\n"
                  "ThreadStart(function() Yield()\n"
                  "  changed = GetFrameNumber()\n"
                  "  PropertySet(AgentGetProperties('hero'), 'Glow', 0.25)\n"
                  "  PropertySet(AgentGetProperties('hero'), 'Glow', 0.5)\n"
                  "  log = log .. 'changer;' end)\n"
                  "ThreadStart(function() Yield() log = log .. 'after;' end)"),
              "");
    Frames(4);
    const std::string frame = Global("changed");
    ASSERT_NE(frame, "nil");
    // The threads go in the order the host keeps them; the callback comes after both.
    const std::string log = Global("log"), callback = "callback " + frame + " 0.5;";
    EXPECT_TRUE(log == "changer;after;" + callback || log == "after;changer;" + callback) << log;
    EXPECT_EQ(ReportsWith("ScriptError"), "");
}

}  // namespace
