#pragma once
// Diagnostics for failed system calls: the system's text for an error, its report on
// the console, and formatted debugger output. Each call returns its own text: no
// shared buffer is overwritten by the next.
#include <string>

// The system's message text for `code`, or for the calling thread's last platform
// error (PlatformGetLastError) when `code` is 0.
std::string GetWin32ErrorText(int code);
// Reports the text of the last platform error on the console (level 0, no channel).
void ReportLastWin32Error();
// Formats printf-style and sends the text to the debug output, whatever its length.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
