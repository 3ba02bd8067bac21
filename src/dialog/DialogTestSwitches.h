#pragma once
// Switches for the engine's tests of the dialog tools' project copy: the target project
// put in place of the text database's, and a hook run once the copy has selected it.
// Compiled into test builds only (ENGINE_TESTS) and never installed: the engine reads
// them only where ENGINE_TEST_SWITCHES is defined.
#include <functional>
#include <optional>

namespace DialogTestSwitches {
// The project number the copy takes instead of the text database's (none: the database's).
void SetTargetProject(std::optional<int> project);
const std::optional<int>& TargetProject();
// What would, with a text database, make the language database unloadable at that moment.
void SetTargetSelected(std::function<void()> hook);
void RunTargetSelected();
// Both switches off again.
void Reset();
}  // namespace DialogTestSwitches
