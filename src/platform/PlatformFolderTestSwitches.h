#pragma once
// Probes for the engine's tests: the files and folders asked for their state on disk (a
// stat each), so that a test holds what a frame asks of the disk (a file that would not
// load, watched by the system rather than asked after every frame) by counting it instead
// of timing it. Compiled into test builds only (ENGINE_TESTS) and never installed:
// PlatformFolder counts only where ENGINE_TEST_SWITCHES is defined.
#include <cstdint>

namespace PlatformFolderTestSwitches {
// PlatformFolder::GetFileState's asks so far, by any thread (GetIdentity asks through it).
uint64_t FileStates();
// PlatformFolder's own: one ask more.
void CountFileState();
}  // namespace PlatformFolderTestSwitches
