#pragma once
// Puts the platform layer in its headless start state for one test and back after it:
// no windows or queued messages, the virtual clock at its start, no boxes or file
// dialogs shown or answers given, the mouse at the desktop's corner, no injected
// input, the headless backends installed. A process end through PlatformExitProcess
// throws ProcessExited.
#include "platform/FileDialogs.h"
#include "platform/InputSchedule.h"
#include "platform/KeyboardState.h"
#include "platform/MessageBoxes.h"
#include "platform/PlatformBackend.h"
#include "platform/PlatformClock.h"
#include "platform/PlatformMouse.h"
#include "platform/PlatformProcess.h"
#include "platform/WindowSystem.h"

#include <gtest/gtest.h>

struct ProcessExited {
    int code;
};

class HeadlessPlatform : public ::testing::Test {
public:
    static void ResetAll() {
        SetPlatformBackendOverride(PlatformBackend::Headless);
        WindowSystem::Get().SetBackend(nullptr);
        WindowSystem::Get().Reset();
        PlatformClock::Set(nullptr);
        HeadlessClock::Instance().Reset();
        MessageBoxes::Set(nullptr);
        HeadlessMessageBoxes::Instance().Reset();
        FileDialogs::Set(nullptr);
        HeadlessFileDialogs::Instance().Reset();
        PlatformMouse::Set(nullptr);
        HeadlessMouse::Instance().Reset();
        HeadlessInput::Get().Clear();
        KeyboardState::Set(nullptr);
        SetPlatformExitHook([](int code) { throw ProcessExited{code}; });
    }

protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override {
        ResetAll();
        SetPlatformExitHook(nullptr);
        ClearPlatformBackendOverride();
    }
};
