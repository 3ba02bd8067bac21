// A game's finalizer that raises inside a chore or animation function, caught by the
// game's pcall: what the function locked is let go, so the chore or animation can be
// unloaded afterwards.
#include "ChorePlayFixture.h"
#include "script/RaisingFinalizers.h"

namespace {

class ErrorsInsideChoreFunctionsTest : public ChorePlayFixture {};

TEST_F(ErrorsInsideChoreFunctionsTest, AFinalizerMetInsideAFunctionLeavesNothingLocked) {
    NewChore("edit.chore", 2.0f);
    const Handle<Chore>& edit = mChores.back();
    ASSERT_EQ(Run(kRaisingFinalizers), "");
    const struct {
        const char* hold;
        const char* call; // gives the finalizers' raises inside the function
        const HandleBase& locked;
    } rows[] = {
        // The number is made a name (an allocation) after the chore is locked.
        {"ChoreSetResourceName's chore", "Storm(200, ChoreSetResourceName, 'edit', 99, 4242)", edit},
        {"ChoreAddAgent's chore", "Storm(200, ChoreAddAgent, 'edit', 4242)", edit},
        // The controller's table is made after the animation is locked.
        {"PlayAnimation's animation", "Storm(200, PlayAnimation, 'Hero', 'wave.anm')", mWave},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hold);
        ASSERT_EQ(Run(std::string("raised = ") + row.call), "");
        EXPECT_EQ(Text("raised"), "0");
        PC::StopAll();
        PC::CollectUnreferenced();
        EXPECT_FALSE(row.locked.GetHandleObjectInfo()->IsInUse());
    }
}

}  // namespace
