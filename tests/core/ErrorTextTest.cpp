/*
 * Checks that error texts are those of strerror and that debug output arrives whole.
 */
#include "core/ErrorText.h"

#include "core/Console.h"
#include "platform/DebugOutput.h"
#include "platform/PlatformError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

std::string gReported;
void Watch(int, const char*, const String& text) { gReported = text.c_str(); }

TEST(ErrorText, TheSystemsTextForACodeOrTheLastError) {
    PlatformSetLastError(ENOENT);
    // Code 0 stands for the last error, here ENOENT.
    EXPECT_EQ(GetWin32ErrorText(0), std::strerror(ENOENT));
    EXPECT_EQ(GetWin32ErrorText(EACCES), std::strerror(EACCES));
    EXPECT_EQ(PlatformGetLastError(), ENOENT) << "asking for a code keeps the last error";
    ConsoleReportWatcher old = SetConsoleReportWatcher(&Watch);
    ReportLastWin32Error();
    // The watcher is put back before the check, so later reports do not reach this test's string.
    SetConsoleReportWatcher(old);
    EXPECT_EQ(gReported, std::strerror(ENOENT));
    // The last error outlives the test, so it is cleared.
    PlatformSetLastError(0);
}

TEST(ErrorText, DebugPrintHasNoLengthLimit) {
    std::string captured;
    SetDebugOutputCapture(&captured);
    const std::string longText(5000, 'x');
    DebugPrint("%s-%d", longText.c_str(), 42);
    SetDebugOutputCapture(nullptr);
    EXPECT_EQ(captured, longText + "-42");
}

} // namespace
