/*
 * Checks what a failed assertion sends to the debug output, shows in a message box, records and
 * returns. The fixture captures the debug output in a string, and its Report helper turns the
 * process exit, which arrives here as a ProcessExited exception, into a plain exit code. The
 * headless boxes record what would have been shown; the last test puts its own boxes in their
 * place to start a second report inside the first.
 */
#include "app/AssertionReport.h"
#include "platform/DebugOutput.h"
#include "support/HeadlessPlatform.h"

#include <functional>

namespace {

class AssertionReport : public HeadlessPlatform {
protected:
    void SetUp() override {
        HeadlessPlatform::SetUp();
        SetDebugOutputCapture(&debugText);
        SetAssertionReportEnabled(true);
    }
    void TearDown() override {
        SetAssertionReportEnabled(false);
        // The capture points at a member of this fixture, so it is detached before the fixture is
        // destroyed.
        SetDebugOutputCapture(nullptr);
        HeadlessPlatform::TearDown();
    }
    // Runs a report that ends the process; returns the exit code (-1: it returned).
    int Report(const char* expression, const char* file, int line, const char* message) {
        testing::internal::CaptureStderr();
        int code = -1;
        try {
            ReportAssertion(expression, file, line, message);
        } catch (const ProcessExited& e) {
            code = e.code;
        }
        // Reached whether the report returned or threw ProcessExited: gtest allows one stderr
        // capture at a time, so one left open would break the next call.
        testing::internal::GetCapturedStderr();
        return code;
    }
    std::string debugText;
};

// Boxes that run a callback while "shown", as a nested report would happen.
struct BoxesWithCallback : MessageBoxes {
    std::function<void()> onShow;
    int shown = 0;
    int Show(WindowHandle, const char*, const char*, uint32_t) override {
        // Counted before the callback runs, so a box shown by a nested report would make it 2.
        ++shown;
        if (onShow) onShow();
        return IDOK;
    }
};

} // namespace

TEST_F(AssertionReport, TextForEachCombination) {
    struct Case {
        const char* expression;
        const char* file;
        int line;
        const char* message;
        const char* text;
    };
    // The File line depends on the expression, not on the file: the fourth row gives "ignored.cpp"
    // and 9 but no expression, and neither is printed. A null file beside an expression prints as
    // *unknown*, with the line number as given, even -1.
    const Case cases[] = {
        {nullptr, nullptr, 0, nullptr, "ASSERTION FAILED\n"},
        {"x > 0", "Scene.cpp", 42, nullptr, "ASSERTION FAILED\nx > 0\nFile: Scene.cpp   Line: 42\n"},
        {"x > 0", nullptr, -1, nullptr, "ASSERTION FAILED\nx > 0\nFile: *unknown*   Line: -1\n"},
        {nullptr, "ignored.cpp", 9, "no scene", "ASSERTION FAILED\nMSG: no scene\n"},
        {"p", "a.cpp", 1, "bad", "ASSERTION FAILED\np\nFile: a.cpp   Line: 1\nMSG: bad\n"},
    };
    for (const Case& c : cases) {
        // Both the text and the recorded boxes pile up across reports, so each row starts from
        // empty.
        debugText.clear();
        HeadlessMessageBoxes::Instance().Reset();
        EXPECT_EQ(Report(c.expression, c.file, c.line, c.message), 1);
        EXPECT_EQ(debugText, c.text);
        EXPECT_EQ(AssertionReportText(c.expression, c.file, c.line, c.message), c.text);
        const auto& shown = HeadlessMessageBoxes::Instance().GetShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].owner, 0u);
        EXPECT_EQ(shown[0].text, "A fatal error has occurred.");
        EXPECT_EQ(shown[0].caption, "Velquist Games");
        EXPECT_EQ(shown[0].style, MB_TASKMODAL | MB_ICONEXCLAMATION);
    }
    // These values are those of the table's last row; a row added after it changes them.
    const AssertionRecord& last = GetLastAssertion();
    EXPECT_EQ(last.expression, "p");
    EXPECT_EQ(last.file, "a.cpp");
    EXPECT_EQ(last.line, 1);
    EXPECT_EQ(last.message, "bad");
}

TEST_F(AssertionReport, DisabledReturnsFourAndShowsNothing) {
    SetAssertionReportEnabled(false);
    EXPECT_FALSE(IsAssertionReportEnabled());
    // Called directly, as a disabled report returns to its caller instead of ending the process.
    EXPECT_EQ(ReportAssertion("x", "f.cpp", 1, "m"), 4);
    EXPECT_TRUE(debugText.empty());
    EXPECT_TRUE(HeadlessMessageBoxes::Instance().GetShown().empty());
    SetAssertionReportEnabled(true);
    EXPECT_EQ(Report("x", "f.cpp", 1, "m"), 1);
}

TEST_F(AssertionReport, ReportUnderWayReturnsFourAndShowsNothing) {
    BoxesWithCallback boxes;
    int nested = 0;
    std::string textBeforeNested;
    boxes.onShow = [&] {
        // Taken while the outer box is up, so the comparison at the end shows any text added from
        // then on.
        textBeforeNested = debugText;
        nested = ReportAssertion("inner", "b.cpp", 2, "again");
    };
    MessageBoxes::Set(&boxes);
    EXPECT_EQ(Report("outer", "a.cpp", 1, nullptr), 1);
    // The boxes are local to this test, so they are unset before it returns; Report has caught the
    // exit by then.
    MessageBoxes::Set(nullptr);
    EXPECT_EQ(nested, 4);
    EXPECT_EQ(boxes.shown, 1);
    EXPECT_EQ(debugText, textBeforeNested) << "the nested report sent nothing";
    // A refused report must leave the outer one's record in place.
    EXPECT_EQ(GetLastAssertion().expression, "outer");
}
