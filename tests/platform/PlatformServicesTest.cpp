/*
 * Drives the platform services through a virtual clock, captured message boxes, an in-memory mouse
 * and a throwing exit hook, so no real time passes in the frame waits and no dialog needs a
 * person. The services are process-wide singletons reached through Get() or Instance(), so the
 * tests depend on starting from a clean state: an empty box list, a cursor count of zero, a
 * full-desktop clip. A test that redirects something global, such as stderr, the debug output or
 * an environment variable, puts it back itself.
 */
#include "support/HeadlessPlatform.h"

#include "platform/DebugOutput.h"
#include "platform/PlatformFolder.h"
#include "support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace {

// The wait of the frame loop: sleep in steps of at least 1 ms (10 ms short of the
// rest) until the frame's minimum duration has passed; returns the elapsed seconds.
float WaitForFrame(uint32_t& lastReading, float minimum) {
    // A minimum of 1/30 s (33.3 ms) sleeps 33 - 10 = 23 ms first, then 1 ms at a time up to 34 ms,
    // the first whole millisecond past the minimum. For 1/50 s it is 10 ms and then ten single
    // steps, 20 in total.
    PlatformClock& clock = PlatformClock::Get();
    float elapsed = float(ClockElapsedMs(clock.NowMs(), lastReading)) * 0.001f;
    while (elapsed < minimum) {
        const int rest = int((minimum - elapsed) * 1000.0f) - 10;
        clock.SleepMs(uint32_t(rest > 1 ? rest : 1));
        elapsed = float(ClockElapsedMs(clock.NowMs(), lastReading)) * 0.001f;
    }
    // This is a fresh reading, not the one the loop ended on. Both agree on the virtual clock,
    // because reading it does not advance it.
    lastReading = clock.NowMs();
    // A gap above one second counts as a stall and gives 0; one between 0.2 and 1 second is cut to
    // 0.2.
    return elapsed > 1.0f ? 0.0f : elapsed > 0.2f ? 0.2f : elapsed;
}

} // namespace

using PlatformServices = HeadlessPlatform;

TEST_F(PlatformServices, VirtualClockGivesExactFrameTimes) {
    for (const auto& [minimum, expectedMs] : {std::pair{1.0f / 50.0f, 20u}, std::pair{1.0f / 30.0f, 34u}}) {
        HeadlessClock::Instance().Reset();
        // Zero lies more than a second behind the clock after Reset, so the first call skips the
        // sleep loop and returns 0.
        uint32_t last = 0; // the frame loop's first reading
        EXPECT_EQ(WaitForFrame(last, minimum), 0.0f) << "the first frame reads as a stall";
        for (int frame = 0; frame < 5; ++frame) {
            const uint32_t before = last;
            EXPECT_FLOAT_EQ(WaitForFrame(last, minimum), float(expectedMs) / 1000.0f);
            EXPECT_EQ(ClockElapsedMs(last, before), expectedMs);
        }
    }
    // Nothing but sleeps moves it; differences hold across the wrap.
    HeadlessClock& clock = HeadlessClock::Instance();
    // The 32-bit reading wraps: 0xFFFFFFF0 + 0x20 is 0x10, and the unsigned difference back to the
    // start is still 0x20.
    clock.SetNowMs(0xFFFFFFF0u);
    const uint32_t before = clock.NowMs();
    EXPECT_EQ(clock.NowMs(), before);
    clock.SleepMs(0x20);
    EXPECT_EQ(clock.NowMs(), 0x10u);
    EXPECT_EQ(ClockElapsedMs(clock.NowMs(), before), 0x20u);
}

TEST_F(PlatformServices, MessageBoxesAreCapturedAndAnsweredInOrder) {
    HeadlessMessageBoxes& boxes = HeadlessMessageBoxes::Instance();
    boxes.QueueAnswer(IDNO);
    boxes.QueueAnswer(IDCANCEL);
    // Capturing has to begin before the first box, since the text is written to stderr as the box
    // is shown.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox(7, "Quit?", "Confirm", MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL), IDNO);
    EXPECT_EQ(ShowMessageBox(0, "Again?", "Confirm", MB_YESNOCANCEL), IDCANCEL);
    // No answers left: the first button.
    EXPECT_EQ(ShowMessageBox(0, "Again?", "Confirm", MB_YESNO), IDYES);
    // The style has an icon but no button bits, which means a single OK button.
    EXPECT_EQ(ShowMessageBox(0, "Command", "Command Line Error", MB_ICONEXCLAMATION), IDOK);
    // Null text and caption are accepted, and the box is still recorded as the fifth entry.
    EXPECT_EQ(ShowMessageBox(0, nullptr, nullptr, MB_ABORTRETRYIGNORE), IDABORT);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.GetShown().size(), 5u);
    const HeadlessMessageBoxes::Shown& first = boxes.GetShown()[0];
    EXPECT_EQ(first.owner, 7u);
    EXPECT_EQ(first.caption, "Confirm");
    EXPECT_EQ(first.text, "Quit?");
    EXPECT_EQ(first.style, MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL);
    EXPECT_EQ(first.answer, IDNO);
    EXPECT_NE(err.find("Command Line Error"), std::string::npos);
    EXPECT_NE(err.find("Quit?"), std::string::npos);
    EXPECT_EQ(FirstButtonOf(MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(FirstButtonOf(MB_CANCELTRYCONTINUE), IDCANCEL);
    // Modality bits share the style value with the button set and must not change which button
    // comes first.
    EXPECT_EQ(FirstButtonOf(MB_OKCANCEL | MB_TASKMODAL), IDOK);
}

TEST_F(PlatformServices, MessageBoxTextReachesTheTerminalEscaped) {
    testing::internal::CaptureStderr();
    // The text carries a terminal title sequence: ESC, then a body, then BEL. The x after \x07 is
    // no hex digit, so it ends the escape and starts the file name.
    ShowMessageBox(0, "LoadScript \x1b]0;owned\x07x.lua", "Command Line Error", MB_ICONEXCLAMATION);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find('\x1b'), std::string::npos);
    EXPECT_NE(err.find("LoadScript \\x1b]0;owned\\x07x.lua"), std::string::npos) << err;
    // The list keeps the text as it was given.
    EXPECT_EQ(HeadlessMessageBoxes::Instance().GetShown().at(0).text, "LoadScript \x1b]0;owned\x07x.lua");
}

TEST_F(PlatformServices, MouseClipAndShowCount) {
    PlatformMouse& mouse = PlatformMouse::Get();
    // Right and bottom edges are exclusive, so on a 1920x1080 desktop x = 5000 becomes 1919, and y
    // = -3 becomes 0.
    mouse.SetPosition({5000, -3});
    EXPECT_EQ(mouse.GetPosition(), (PlatformPoint{1919, 0})) << "kept on the desktop";
    const PlatformRect clip{30, 30, 830, 630};
    mouse.SetClip(&clip);
    EXPECT_EQ(mouse.GetPosition(), (PlatformPoint{829, 30})) << "pulled into the new clip";
    // Both axes are clamped separately: x rises to the left edge 30, y drops to 630 - 1 = 629.
    mouse.SetPosition({0, 700});
    EXPECT_EQ(mouse.GetPosition(), (PlatformPoint{30, 629}));
    EXPECT_EQ(mouse.GetClip(), clip);
    mouse.SetClip(nullptr);
    EXPECT_EQ(mouse.GetClip(), (PlatformRect{0, 0, 1920, 1080}));
    // The same point that was clamped above now passes unchanged, which proves that the clip is
    // gone.
    mouse.SetPosition({0, 700});
    EXPECT_EQ(mouse.GetPosition(), (PlatformPoint{0, 700}));

    // The message loop's hide: lower while the count is positive; show: raise until not negative.
    EXPECT_EQ(mouse.ShowCursor(false), -1);
    // The count may go below -1, so two hides need two shows before it is back at zero.
    EXPECT_EQ(mouse.ShowCursor(false), -2);
    EXPECT_EQ(mouse.ShowCursor(true), -1);
    EXPECT_EQ(mouse.ShowCursor(true), 0);
}

TEST_F(PlatformServices, ProcessPathsAndExitHook) {
    const std::string exe = PlatformExecutablePath();
    EXPECT_EQ(std::filesystem::path(exe).filename(), "test_platform");
    {
        TempFolder t;
        ASSERT_TRUE(PlatformFolder::Enter(t.EnginePath()));
        // The temporary path may lead through symbolic links, so the expected side is resolved
        // first. The working folder ends in a backslash, ready for a file name to be appended.
        EXPECT_EQ(PlatformWorkingFolder(), std::filesystem::canonical(t.Path()).string() + "\\");
    }
    try {
        // The hook throws ProcessExited instead of ending the process; FAIL is reached only if the
        // call returns.
        PlatformExitProcess(3);
        FAIL() << "the hook did not run";
    } catch (const ProcessExited& e) {
        EXPECT_EQ(e.code, 3);
    }
}

TEST_F(PlatformServices, DebugOutputCapture) {
    std::string captured;
    SetDebugOutputCapture(&captured);
    DebugOutput("one\n");
    // A null string adds nothing and leaves the capture in place.
    DebugOutput(nullptr);
    DebugOutput("two");
    // The capture points at a local string, so it must be removed before that string goes out of
    // scope.
    SetDebugOutputCapture(nullptr);
    DebugOutput("three");
    EXPECT_EQ(captured, "one\ntwo");
}

// What reaches a terminal: UTF-8 whatever code page the text was in, paths with '/',
// no control bytes.
TEST_F(PlatformServices, EscapedTextIsUtf8WithSlashesAndNoControlBytes) {
    // Input that is not valid UTF-8 is read byte by byte as Windows-1252. So C0 AF turns into two
    // characters of two bytes, while 81, which has no character there, is written as a visible
    // escape. Newline and tab pass through.
    const std::pair<const char*, const char*> cases[] = {
        {"venu \xe0 pied", "venu \xc3\xa0 pied"},               // Windows-1252 "à"
        {"venu \xc3\xa0 pied", "venu \xc3\xa0 pied"},           // UTF-8 already
        {"\x80 \x93x\x94 \xff", "\xe2\x82\xac \xe2\x80\x9cx\xe2\x80\x9d \xc3\xbf"},
        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                       // an overlong form is no UTF-8
        {"\x81 \x1b[2J\n\t", "\\x81 \\x1b[2J\n\t"},            // no character, control bytes
        {"Pack\\Localized\\french\\1.vox", "Pack/Localized/french/1.vox"},
    };
    for (const auto& [text, shown] : cases) {
        char* bytes = nullptr;
        size_t size = 0;
        std::FILE* out = open_memstream(&bytes, &size);
        ASSERT_NE(out, nullptr);
        WriteEscaped(out, text);
        // The stream must be closed before bytes and size are read, because open_memstream brings
        // them up to date only on a flush or close. The buffer then belongs to the caller, hence
        // the free below.
        std::fclose(out);
        EXPECT_EQ(std::string(bytes, size), shown) << text;
        std::free(bytes);
    }
}

TEST_F(PlatformServices, SystemStartLoadsTheInputScheduleOnce) {
    TempFolder t;
    const std::string path = t.Write("input.txt", "0 down space\n").string();
    // The setting must be in the environment before the start, which is when the schedule is
    // loaded.
    ASSERT_EQ(setenv(HeadlessInput::kScheduleSetting, path.c_str(), 1), 0);
    PlatformSystemStart();
    unsetenv(HeadlessInput::kScheduleSetting);
    PlatformSystemStart(); // already started: nothing changes
    // The schedule line is due at frame 0, so starting that frame presses space, key code 32.
    // Stopping the system afterwards releases it.
    WindowSystem::Get().FrameStart(0);
    EXPECT_TRUE(KeyboardState::Get().IsKeyDown(32));
    PlatformSystemStop();
    EXPECT_FALSE(KeyboardState::Get().IsKeyDown(32));
}
