/*
 * Turns a failed assertion into a stored record, a debug text, a message box and a process exit,
 * in that order. Two flags gate it: gEnabled is off until switched on, and gReporting makes an
 * assertion raised during a report return 4 at once.
 */
#include "app/AssertionReport.h"

#include "platform/DebugOutput.h"
#include "platform/MessageBoxes.h"
#include "platform/PlatformProcess.h"

namespace {
bool gEnabled = false;
bool gReporting = false;
AssertionRecord gLast;
} // namespace

void SetAssertionReportEnabled(bool enabled) { gEnabled = enabled; }
bool IsAssertionReportEnabled() { return gEnabled; }
const AssertionRecord& GetLastAssertion() { return gLast; }

std::string AssertionReportText(const char* expression, const char* file, int line, const char* message) {
    std::string text = "ASSERTION FAILED\n";
    // File and line appear only beside an expression: a null expression with message "x" gives
    // just "ASSERTION FAILED" and "MSG: x".
    if (expression) {
        text.append(expression).append("\nFile: ").append(file ? file : "*unknown*");
        text.append("   Line: ").append(std::to_string(line)).append("\n");
    }
    if (message) text.append("MSG: ").append(message).append("\n");
    return text;
}

int ReportAssertion(const char* expression, const char* file, int line, const char* message) {
    if (!gEnabled || gReporting) return 4;
    gReporting = true;
    // The process ends below; only a test's exit hook leaves by unwinding, and then
    // the next report must be possible again.
    struct Done {
        ~Done() { gReporting = false; }
    } done;
    // The flags keep a null argument distinct from an empty one, as both are stored as "".
    gLast.hasExpression = expression != nullptr;
    gLast.hasFile = file != nullptr;
    gLast.hasMessage = message != nullptr;
    gLast.expression = expression ? expression : "";
    gLast.file = file ? file : "";
    gLast.message = message ? message : "";
    gLast.line = line;
    DebugOutput(AssertionReportText(expression, file, line, message).c_str());
    ShowMessageBox(0, "A fatal error has occurred.", "Velquist Games", MB_TASKMODAL | MB_ICONEXCLAMATION);
    PlatformExitProcess(1);
}
