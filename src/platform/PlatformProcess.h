#pragma once
// The process: its program file, its working folder as the engine names folders, its
// end, and the start and stop of the platform layer.
#include <string>

// The program file's full path (empty when the system cannot tell).
std::string PlatformExecutablePath();

// The working folder as the engine names folders: native text ending in '\\'
// (empty when it cannot be read, e.g. after it was removed).
std::string PlatformWorkingFolder();

// The working folder the process had when it began, as a native path ending in '/'
// (empty when it could not be read): what a relative name given from outside (a
// setting) means, wherever the engine has moved the working folder since.
const std::string& PlatformStartFolder();

// Ends the process with the exit code. A hook installed by a test harness is called
// first and may leave by throwing, so fatal paths can be tested; when it returns,
// the process ends as without one.
using PlatformExitHook = void (*)(int exitCode);
void SetPlatformExitHook(PlatformExitHook hook);
[[noreturn]] void PlatformExitProcess(int exitCode);

// Starts the platform layer for the engine: chooses the backend (VQ_PLATFORM) and, for
// the headless one, loads the input schedule named by VQ_INPUT_SCHEDULE. The system
// timer resolution, COM and the window toolkit need no set-up here. Repeated calls
// after the first do nothing until PlatformSystemStop.
void PlatformSystemStart();
void PlatformSystemStop();
