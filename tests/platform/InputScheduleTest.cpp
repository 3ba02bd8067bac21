/*
 * Plays written input schedules against a headless window and checks the window messages that come
 * out. Schedule text is parsed into events and installed in the HeadlessInput singleton; Run then
 * starts each frame and pumps the queue, and the window hands what arrives to the Recorder, whose
 * log the tests compare. Input, mouse and window state live in singletons outside the fixture, so
 * a replay has to reset them itself. The remaining checks cover the parser's error reports and
 * loading a schedule through an environment variable.
 */
#include "support/HeadlessPlatform.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <vector>

namespace {

// Logs each message, then leaves it to the default handling, except a WM_CLOSE while takeClose is
// set. FocusAndClose relies on that default to destroy the window.
struct Recorder : WindowMessageHandler {
    std::vector<WindowMessage> seen;
    bool takeClose = false;
    bool HandleWindowMessage(WindowHandle w, uint32_t m, WParam wp, LParam lp, MessageResult& r) override {
        seen.push_back({w, m, wp, lp});
        // One request yields one leave, so each move has to ask again.
        if (m == WM_MOUSEMOVE) WindowSystem::Get().TrackMouseLeave(w); // as the play mode asks
        r = 0;
        return m == WM_CLOSE && takeClose;
    }
};

// A shown game window at (30, 30) with an 800x600 client area, and its message log.
class InjectedInput : public HeadlessPlatform {
protected:
    void SetUp() override {
        HeadlessPlatform::SetUp();
        WindowCreateInfo info;
        info.rect = {30, 30, 830, 630};
        window = WindowSystem::Get().Create(info, &rec);
        WindowSystem::Get().Show(window, SW_SHOWNORMAL);
        // Drops whatever creating and showing the window sent, so that index 0 is the schedule's
        // first message.
        rec.seen.clear();
    }

    InputSchedule Parse(const char* text) {
        InputSchedule s;
        std::vector<std::string> problems;
        s.Parse(text, "test", problems);
        // front() is evaluated only when the check fails, which is when the list has an entry.
        EXPECT_TRUE(problems.empty()) << problems.front();
        return s;
    }

    // Feeds frames first..last, pumping after each as the message loop does.
    void Run(int first, int last) {
        WindowSystem& ws = WindowSystem::Get();
        for (int frame = first; frame <= last; ++frame) {
            ws.FrameStart(frame);
            WindowMessage m;
            // The queue is emptied before the next frame because later events depend on what the
            // handler did: in the mouse test, the leave of frame 8 counts only once the move of
            // frame 7 has asked for it.
            while (ws.Peek(m)) {
                ws.Translate(m);
                ws.Dispatch(m);
            }
        }
    }

    Recorder rec;
    WindowHandle window = 0;
};

} // namespace

TEST_F(InjectedInput, OneScheduleReplayedTwiceGivesTheSameMessages) {
    const char* text =
        "1 down a\n"
        "2 down a   # held: an auto-repeat\n"
        "3 up a\n"
        "3 move 100 50\n"
        "4 click left 10 20\n"
        "5 wheel -120\n"
        "6 focus off\n"
        "7 focus on\n";
    std::vector<WindowMessage> runs[2];
    for (auto& run : runs) {
        HeadlessInput::Get().Install(Parse(text));
        // The second run must start from the same mouse state as the first, or the logs could
        // differ for reasons outside the schedule.
        HeadlessMouse::Instance().Reset();
        rec.seen.clear();
        Run(0, 8);
        run = rec.seen;
    }
    EXPECT_EQ(runs[0], runs[1]);
    // Two key downs, one key up, one move, two for the click, one wheel, and three for each focus
    // change: 1+1+1+1+2+1+3+3 = 13.
    EXPECT_EQ(runs[0].size(), 13u);
    EXPECT_TRUE(IsKeyRepeat(runs[0][1].lParam));
}

TEST_F(InjectedInput, KeysCarryTheRepeatBitAndAlt) {
    HeadlessInput::Get().Install(Parse("1 down 0x41\n2 down A\n3 up a\n4 down alt\n5 down enter\n"
                                       "6 up enter\n7 up alt\n8 down f4 alt\n9 down shift\n"));
    Run(1, 9);
    // KeyLParam takes, in order, whether the key was already down, whether it is being released,
    // and whether Alt applies. A release therefore has the first two true, and the second "down"
    // of A differs from the first only in the repeat flag.
    const std::vector<WindowMessage> expected = {
        {window, WM_KEYDOWN, 'A', KeyLParam(false, false, false)},
        {window, WM_KEYDOWN, 'A', KeyLParam(true, false, false)},
        {window, WM_KEYUP, 'A', KeyLParam(true, true, false)},
        {window, WM_SYSKEYDOWN, VK_Alt, KeyLParam(false, false, true)},
        {window, WM_SYSKEYDOWN, 13, KeyLParam(false, false, true)},
        {window, WM_SYSKEYUP, 13, KeyLParam(true, true, true)},
        {window, WM_SYSKEYUP, VK_Alt, KeyLParam(true, true, true)},
        {window, WM_SYSKEYDOWN, 115, KeyLParam(false, false, true)},
        {window, WM_KEYDOWN, VK_Shift, KeyLParam(false, false, false)},
    };
    EXPECT_EQ(rec.seen, expected);
    EXPECT_TRUE(IsKeyRepeat(rec.seen[1].lParam));
    // The held keys are the keyboard state.
    EXPECT_TRUE(KeyboardState::Get().IsKeyDown(VK_Shift));
    // 115 is the F4 key, still held from frame 8. The word "alt" on that line marks only its own
    // message, so Alt itself does not count as down below.
    EXPECT_TRUE(KeyboardState::Get().IsKeyDown(115));
    EXPECT_FALSE(KeyboardState::Get().IsKeyDown('A'));
    EXPECT_FALSE(IsAltOrCtrlDown());
    HeadlessInput::Get().Clear();
    EXPECT_FALSE(KeyboardState::Get().IsKeyDown(VK_Shift));
}

TEST_F(InjectedInput, MouseClicksWheelMovesAndLeave) {
    HeadlessInput::Get().Install(Parse("1 leave\n2 dblclick left 10 20\n3 down ctrl\n3 click right 5 6\n"
                                       "4 wheel 120\n5 move 799 599\n6 move 900 20\n7 move 1 1\n8 leave\n8 leave\n"));
    Run(1, 8);
    const LParam at1020 = MakeLParam(10, 20), at56 = MakeLParam(5, 6);
    // A double click expands to down, up, double-click, up. The wheel message adds the window's
    // origin to the last client point: (5, 6) + (30, 30) = (35, 36). The move to x = 900 lies
    // beyond the 800 wide client area.
    const std::vector<WindowMessage> expected = {
        // 1: no leave was asked for.
        {window, WM_LBUTTONDOWN, MK_LBUTTON, at1020},
        {window, WM_LBUTTONUP, 0, at1020},
        {window, WM_LBUTTONDBLCLK, MK_LBUTTON, at1020},
        {window, WM_LBUTTONUP, 0, at1020},
        {window, WM_KEYDOWN, VK_Control, KeyLParam(false, false, false)},
        {window, WM_RBUTTONDOWN, MK_CONTROL | MK_RBUTTON, at56},
        {window, WM_RBUTTONUP, MK_CONTROL, at56},
        // The wheel carries the screen point of the cursor.
        {window, WM_MOUSEWHEEL, MakeWParam(int(MK_CONTROL), 120), MakeLParam(35, 36)},
        {window, WM_MOUSEMOVE, MK_CONTROL, MakeLParam(799, 599)},
        // Outside the client area: no move, the requested leave instead.
        {window, WM_MOUSELEAVE, 0, 0},
        {window, WM_MOUSEMOVE, MK_CONTROL, MakeLParam(1, 1)},
        // One leave per request.
        {window, WM_MOUSELEAVE, 0, 0},
    };
    EXPECT_EQ(rec.seen, expected);
    EXPECT_EQ(PlatformMouse::Get().GetPosition(), (PlatformPoint{31, 31}));
}

TEST_F(InjectedInput, FocusAndClose) {
    WindowSystem& ws = WindowSystem::Get();
    HeadlessInput::Get().Install(Parse("1 focus off\n2 focus off\n3 focus on\n4 close\n"));
    Run(1, 1);
    EXPECT_FALSE(ws.IsApplicationActive());
    EXPECT_EQ(ws.GetActiveWindow(), 0u);
    // The second "focus off" in frame 2 adds no messages, since the application is already
    // inactive; the six numbers below are three for losing focus and three, in mirrored order, for
    // regaining it.
    Run(2, 3);
    EXPECT_TRUE(ws.IsApplicationActive());
    EXPECT_EQ(ws.GetActiveWindow(), window);
    std::vector<uint32_t> numbers;
    for (const WindowMessage& m : rec.seen) numbers.push_back(m.message);
    EXPECT_EQ(numbers, (std::vector<uint32_t>{WM_KILLFOCUS, WM_ACTIVATE, WM_ACTIVATEAPP, WM_ACTIVATEAPP,
                                              WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(rec.seen[2].wParam, 0u);
    EXPECT_EQ(rec.seen[3].wParam, 1u);
    EXPECT_EQ(rec.seen[4].wParam, WA_ACTIVE);
    Run(4, 4);
    EXPECT_FALSE(ws.IsWindow(window)) << "an unhandled close destroys the window";
}

TEST_F(InjectedInput, FrameZeroComesWithTheFirstFrameTheLoopCounts) {
    // The loop's first frame is 1: frame 0's events come then, before that frame's own.
    HeadlessInput::Get().Install(Parse("0 down a\n1 up a\n0 down b\n"));
    Run(1, 1);
    std::vector<std::pair<uint32_t, WParam>> seen;
    for (const WindowMessage& m : rec.seen) seen.emplace_back(m.message, m.wParam);
    // Events of one frame keep their order in the text, so A goes down before B although a frame 1
    // line stands between them.
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, WParam>>{
                        {WM_KEYDOWN, 'A'}, {WM_KEYDOWN, 'B'}, {WM_KEYUP, 'A'}}));
    Run(2, 3);
    EXPECT_EQ(rec.seen.size(), 3u) << "each event once";
}

TEST_F(InjectedInput, ADiscArrivesAsAMediaVolumeNotice) {
    HeadlessInput::Get().Install(Parse("1 disc\n"));
    Run(1, 1);
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].message, WM_DEVICECHANGE);
    EXPECT_EQ(rec.seen[0].wParam, DBT_DEVICEARRIVAL);
    // lParam carries a pointer that is read here after dispatch, so the notice has to outlive its
    // delivery.
    const auto* notice = reinterpret_cast<const DeviceBroadcastVolume*>(rec.seen[0].lParam);
    EXPECT_EQ(notice->mHeader.mDeviceType, kDeviceTypeVolume);
    EXPECT_EQ(notice->mFlags, kVolumeFlagMedia);
}

TEST(InputSchedule, MalformedLinesAreReportedAndSkipped) {
    InputSchedule s;
    std::vector<std::string> problems;
    s.Parse("# a comment\n\n"
            "3 down a\n"
            "x down a\n"
            "1 jump\n"
            "1 down nokey\n"
            "1 down 300\n"
            "1 click left 1\n"
            "1 wheel 40000\n"
            "1 focus maybe\n"
            "1 close now\n"
            "-1 leave\n"
            "2 up a alt\r\n"
            "1 move -4 0x10\n"
            "1000000000 leave\n"
            "1000000001 leave\n",
            "input.txt", problems);
    ASSERT_EQ(problems.size(), 10u);
    EXPECT_EQ(problems[0].rfind("input.txt:4: ", 0), 0u) << problems[0];
    EXPECT_EQ(problems[8].rfind("input.txt:12: ", 0), 0u) << problems[8];
    // A frame number past the highest is refused for that, not for its form.
    EXPECT_EQ(problems[9].rfind("input.txt:16: ", 0), 0u) << problems[9];
    EXPECT_NE(problems[9].find("from 0 to 1000000000"), std::string::npos) << problems[9];
    // The good lines, ordered by frame.
    ASSERT_EQ(s.Events().size(), 4u);
    // Sorted, the accepted frames are 1, 2, 3 and 1000000000; the highest frame allowed is itself
    // valid.
    EXPECT_EQ(s.Events()[3].frame, 1000000000);
    EXPECT_EQ(s.Events()[0].kind, InputEvent::Kind::Move);
    EXPECT_EQ(s.Events()[0].x, -4);
    EXPECT_EQ(s.Events()[0].y, 16);
    EXPECT_EQ(s.Events()[1].kind, InputEvent::Kind::KeyUp);
    EXPECT_TRUE(s.Events()[1].alt);
    EXPECT_EQ(s.Events()[2].frame, 3);
}

TEST_F(InjectedInput, ScheduleFileNamedBySetting) {
    TempFolder t;
    const std::string path = t.Write("input.txt", "1 down b\nbad line\n").string();
    ASSERT_EQ(setenv(HeadlessInput::kScheduleSetting, path.c_str(), 1), 0);
    testing::internal::CaptureStderr();
    const bool loaded = HeadlessInput::Get().LoadFromSetting();
    const std::string err = testing::internal::GetCapturedStderr();
    // A failed load must leave the schedule loaded before it installed: the run at the end still
    // expects its key B.
    ASSERT_EQ(setenv(HeadlessInput::kScheduleSetting, (path + ".missing").c_str(), 1), 0);
    testing::internal::CaptureStderr();
    const bool missing = HeadlessInput::Get().LoadFromSetting();
    const std::string missingErr = testing::internal::GetCapturedStderr();
    unsetenv(HeadlessInput::kScheduleSetting);
    EXPECT_TRUE(loaded);
    EXPECT_NE(err.find(":2: "), std::string::npos) << err;
    EXPECT_FALSE(missing);
    EXPECT_NE(missingErr.find("cannot read"), std::string::npos);
    Run(1, 1);
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].message, WM_KEYDOWN);
    EXPECT_EQ(rec.seen[0].wParam, WParam('B'));
}
