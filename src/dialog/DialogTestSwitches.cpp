/*
 * Holds a project number and a hook in two file-local globals, which keep their values between
 * calls until set again or Reset.
 */
#include "dialog/DialogTestSwitches.h"

namespace {
std::optional<int> gTargetProject;
std::function<void()> gTargetSelected;
}  // namespace

void DialogTestSwitches::SetTargetProject(std::optional<int> project) { gTargetProject = project; }

const std::optional<int>& DialogTestSwitches::TargetProject() { return gTargetProject; }

void DialogTestSwitches::SetTargetSelected(std::function<void()> hook) { gTargetSelected = std::move(hook); }

void DialogTestSwitches::RunTargetSelected() {
    // Calling an empty std::function throws std::bad_function_call, so with no hook set this does
    // nothing.
    if (gTargetSelected) gTargetSelected();
}

void DialogTestSwitches::Reset() {
    gTargetProject.reset();
    gTargetSelected = nullptr;
}
