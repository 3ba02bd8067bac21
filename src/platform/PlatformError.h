#pragma once
// The calling thread's last error of the platform layer, kept apart from errno so
// that unrelated library calls between a failure and its inspection cannot lose it.
#include <string>

// Records `code` (an errno value) as the last error; 0 clears it.
void PlatformSetLastError(int code);
// Records the current errno as the last error.
void PlatformCaptureError();
int PlatformGetLastError();

// True when the last error means the medium went away or failed under us (removed
// disc, dead device, stale network handle): errors that a retry may outlast.
bool PlatformIsMediaError();
bool PlatformIsMediaError(int code);

// The system's message text for the last error.
std::string PlatformErrorText();

void PlatformSleepMs(unsigned milliseconds);
