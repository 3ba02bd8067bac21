#pragma once
// The fatal assertion report: a text to the debug output, the box "A fatal error has
// occurred." and the end of the process with exit code 1. It is on from start-up to
// the message loop's teardown; while off, or while a report is under way, it does
// nothing.
#include <string>

// Reports and ends the process; returns 4 only when it did nothing. Every argument
// may be null.
int ReportAssertion(const char* expression, const char* file, int line, const char* message);
void SetAssertionReportEnabled(bool enabled);
bool IsAssertionReportEnabled();

// The text a report sends to the debug output.
std::string AssertionReportText(const char* expression, const char* file, int line, const char* message);

// The last report's arguments.
struct AssertionRecord {
    std::string expression, file, message;
    bool hasExpression = false, hasFile = false, hasMessage = false;
    int line = 0;
};
const AssertionRecord& GetLastAssertion();
