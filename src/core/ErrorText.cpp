/*
 * Turns platform error codes into text and sends formatted messages to the debug output.
 */
#include "core/ErrorText.h"

#include "core/Console.h"
#include "platform/DebugOutput.h"
#include "platform/PlatformError.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

std::string GetWin32ErrorText(int code) {
    if (code == 0) return PlatformErrorText();
    // PlatformErrorText takes no code, so the requested one is set as the thread's last error for
    // the call and the caller's value is put back afterwards.
    const int last = PlatformGetLastError();
    PlatformSetLastError(code);
    std::string text = PlatformErrorText();
    PlatformSetLastError(last);
    return text;
}

void ReportLastWin32Error() { ConsoleReport(0, nullptr, String(GetWin32ErrorText(0).c_str())); }

void DebugPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    std::vector<char> text(size_t(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    DebugOutput(text.data());
}
