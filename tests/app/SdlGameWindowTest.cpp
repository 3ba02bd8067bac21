// The game window on the SDL backend, under SDL's dummy video driver (no display):
// pushed SDL events give the same messages, and so the same input events, as the
// headless schedule.
#ifdef VQ_PLATFORM_HAVE_SDL
#include "InputTable.h"
#include "app/GameEngine.h"
#include "app/GameWindow.h"
#include "app/InputMapper.h"
#include "core/Seams.h"
#include "platform/sdl/SdlPlatform.h"
#include "support/HeadlessPlatform.h"

#include <SDL.h>

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs the game window against SDL itself: events go into SDL's own queue with the window's id,
// and PumpWindowMessages or Peek takes them out as window messages. What came of them is read from
// the InputMapper queue, the returned quit codes, the window's state and this counter. The fixture
// installs the SDL platform before a window is opened and destroys the window before the platform
// goes. The counter is at namespace scope so that the captureless lambda filling the
// ToggleFullScreen seam can raise it.
int gToggles = 0;


// The SDL key of a virtual key the table uses.
void KeyOf(int vk, SDL_Scancode& scancode, SDL_Keycode& sym) {
    // Letters run in alphabetical order as virtual keys, SDL scancodes and SDL keycodes, so one
    // offset serves all three: 'C' is 2 past 'A' and gives SDL_SCANCODE_C with 'c'. SDL's letter
    // keycodes are the lower-case characters.
    if (vk >= 'A' && vk <= 'Z') {
        scancode = SDL_Scancode(SDL_SCANCODE_A + (vk - 'A'));
        sym = SDL_Keycode('a' + (vk - 'A'));
        return;
    }
    // F1 to F12 are consecutive on both sides: 115 is 3 past 112 and gives SDL_SCANCODE_F4. A key
    // with no branch here goes out as unknown, so a table row using a new key needs one.
    if (vk >= 112 && vk <= 123) scancode = SDL_Scancode(SDL_SCANCODE_F1 + (vk - 112));
    else if (vk == 13) scancode = SDL_SCANCODE_RETURN;
    else if (vk == 18) scancode = SDL_SCANCODE_LALT;
    else scancode = SDL_SCANCODE_UNKNOWN;
    sym = SDL_GetKeyFromScancode(scancode);
}

class SdlGameWindowTest : public ::testing::Test {
protected:
    // The backend is chosen and the dummy driver put in the environment before the install,
    // because SDL reads the variable when its video starts. A failed ASSERT here skips the test's
    // body, but TearDown still runs.
    void SetUp() override {
        HeadlessPlatform::ResetAll();
        ASSERT_TRUE(SetPlatformBackendOverride(PlatformBackend::Sdl));
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::string problem;
        ASSERT_TRUE(InstallSdlPlatform(problem)) << problem;
        GameEngine::SetQuitAllowed(true);
        InputMapper::ClearEventQueue();
        gToggles = 0;
    }
    void TearDown() override {
        // First, while the SDL platform that owns the native window is still installed.
        mWindow.Destroy();
        UninstallSdlPlatform();
        unsetenv("SDL_VIDEODRIVER");
        InputMapper::SetInputEnabled(false);
        InputMapper::ClearEventQueue();
        HeadlessPlatform::ResetAll();
        SetPlatformExitHook(nullptr);
        ClearPlatformBackendOverride();
    }

    // Creating and showing a window makes SDL events of its own; they are pumped and thrown away
    // so that a test sees only what it pushes. The checks are EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    WindowHandle Open() {
        EXPECT_TRUE(mWindow.Create(0, PlatformRect{30, 30, 830, 630}, "Game Window"));
        WindowSystem::Get().Show(mWindow.GetHandle(), SW_SHOWNORMAL);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        return mWindow.GetHandle();
    }



    // The SDL events a display would send for one scheduled event.
    void Push(const InputEvent& e, uint32_t id) {
        SDL_Event s{};
        using K = InputEvent::Kind;
        switch (e.kind) {
        case K::KeyDown:
        case K::KeyUp: {
            const bool down = e.kind == K::KeyDown;
            s.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            s.key.windowID = id;
            s.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            // A second KeyDown with no KeyUp between is marked as a repeat, as SDL marks a key
            // held down. The index is the virtual key and is not checked, so it must stay below
            // 256.
            s.key.repeat = down && mHeld[size_t(e.key)] ? 1 : 0;
            KeyOf(e.key, s.key.keysym.scancode, s.key.keysym.sym);
            s.key.keysym.mod = e.alt ? KMOD_LALT : KMOD_NONE;
            mHeld[size_t(e.key)] = down;
            SDL_PushEvent(&s);
            break;
        }
        case K::Click:
        case K::DoubleClick: {
            const Uint8 button = e.button == InputEvent::Button::Left    ? SDL_BUTTON_LEFT
                                 : e.button == InputEvent::Button::Right ? SDL_BUTTON_RIGHT
                                                                         : SDL_BUTTON_MIDDLE;
            // A double click is four events: down and up with a click count of 1, then down and up
            // with a count of 2.
            for (Uint8 clicks = 1; clicks <= (e.kind == K::DoubleClick ? 2 : 1); ++clicks)
                for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
                    s = SDL_Event{};
                    s.type = type;
                    s.button.windowID = id;
                    s.button.button = button;
                    s.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                    s.button.clicks = clicks;
                    s.button.x = e.x;
                    s.button.y = e.y;
                    SDL_PushEvent(&s);
                }
            break;
        }
        case K::Wheel:
            s.type = SDL_MOUSEWHEEL;
            s.wheel.windowID = id;
            // SDL counts wheel notches while the schedule counts in WHEEL_DELTA units, so a delta
            // of -2 * WHEEL_DELTA becomes -2. The division is whole: less than one notch becomes
            // 0.
            s.wheel.y = e.delta / WHEEL_DELTA;
            s.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
            SDL_PushEvent(&s);
            break;
        case K::Move:
            s.type = SDL_MOUSEMOTION;
            s.motion.windowID = id;
            s.motion.x = e.x;
            s.motion.y = e.y;
            SDL_PushEvent(&s);
            break;
        // Kinds without a case above are window events, and one not named in the chain below goes
        // out as a close.
        default: {
            s.type = SDL_WINDOWEVENT;
            s.window.windowID = id;
            s.window.event = e.kind == K::Leave      ? SDL_WINDOWEVENT_LEAVE
                             : e.kind == K::FocusOn  ? SDL_WINDOWEVENT_FOCUS_GAINED
                             : e.kind == K::FocusOff ? SDL_WINDOWEVENT_FOCUS_LOST
                                                     : SDL_WINDOWEVENT_CLOSE;
            SDL_PushEvent(&s);
            break;
        }
        }
    }

    GameWindow mWindow;
    std::bitset<256> mHeld;
    ScopedSeamFill<decltype(Seams::ToggleFullScreen)> mToggle{Seams::ToggleFullScreen, [] { ++gToggles; }};
    // Filled with a function that does nothing, so a size asked for through this seam changes
    // nothing during a test.
    ScopedSeamFill<decltype(Seams::SetWindowSize)> mSize{Seams::SetWindowSize, [](const Vector2&) {}};
};

TEST_F(SdlGameWindowTest, TheInputTableThroughPushedSdlEvents) {
    for (const InputTableRow& row : InputTable()) {
        SCOPED_TRACE(row.name);
        InputMapper::ClearEventQueue();
        gToggles = 0;
        // A key left down by one row would otherwise make the next row's first press of it a
        // repeat.
        mHeld.reset();
        const WindowHandle w = Open();
        ASSERT_NE(SdlWindowId(w), 0u);
        EXPECT_EQ(WindowSystem::Get().GetActiveWindow(), w);
        InputSchedule schedule;
        std::vector<std::string> problems;
        schedule.Parse(row.schedule, "table", problems);
        ASSERT_TRUE(problems.empty());
        std::vector<int> quits;
        // Events are pushed frame by frame and pumped in between, so those of one frame are
        // handled before the next frame's arrive. Only frames 0 to 4 are played: a row with an
        // event at frame 5 or later needs a higher limit.
        for (int frame = 0; frame < 5; ++frame) {
            for (const InputEvent& e : schedule.Events())
                if (e.frame == frame) Push(e, SdlWindowId(w));
            for (int code : PumpWindowMessages()) quits.push_back(code);
        }
        EXPECT_EQ(QueuedRawEvents(), row.events);
        EXPECT_EQ(gToggles, row.toggles);
        EXPECT_EQ(quits, row.quits);
        mWindow.Destroy();
    }
}

TEST_F(SdlGameWindowTest, AUserMoveGivesMovesAndThenOneExitSizeMove) {
    const WindowHandle w = Open();
    // The program's own move gives no message.
    WindowSystem::Get().SetWindowRect(w, {40, 40, 840, 640});
    SDL_PumpEvents();
    std::vector<uint32_t> seen;
    SDL_Event s{};
    s.type = SDL_WINDOWEVENT;
    s.window.windowID = SdlWindowId(w);
    s.window.event = SDL_WINDOWEVENT_MOVED;
    s.window.data1 = 100;
    s.window.data2 = 120;
    SDL_PushEvent(&s);
    // SDL_PushEvent copies the event, so the same one is changed and pushed again: the moves go to
    // (100, 120) and then (110, 120).
    s.window.data1 = 110;
    SDL_PushEvent(&s);
    // The first loop ends when Peek finds nothing; the second collects whatever is given after
    // that, so the end of the move is seen on either side of an empty Peek.
    WindowMessage m;
    while (WindowSystem::Get().Peek(m)) seen.push_back(m.message);
    while (WindowSystem::Get().Peek(m)) seen.push_back(m.message);
    std::vector<uint32_t> moves;
    for (uint32_t message : seen)
        if (message == WM_MOVE || message == WM_EXITSIZEMOVE) moves.push_back(message);
    EXPECT_EQ(moves, (std::vector<uint32_t>{WM_MOVE, WM_MOVE, WM_EXITSIZEMOVE}));
    PlatformRect outer;
    WindowSystem::Get().GetWindowRect(w, outer);
    // The last move sets the corner and the size stays 800 by 600: 110 + 800 = 910 and 120 + 600 =
    // 720.
    EXPECT_EQ(outer, (PlatformRect{110, 120, 910, 720}));
}

TEST_F(SdlGameWindowTest, ABoxWithoutADisplayIsLoggedAndAnswered) {
    // The answer must be queued before the box is shown, as the call returns with it at once.
    HeadlessMessageBoxes::Instance().QueueAnswer(IDNO);
    EXPECT_EQ(ShowMessageBox(0, "Insert the disc", "Disc", MB_YESNO), IDNO);
    ASSERT_EQ(HeadlessMessageBoxes::Instance().GetShown().size(), 1u);
    EXPECT_EQ(HeadlessMessageBoxes::Instance().GetShown()[0].caption, "Disc");
}

TEST_F(SdlGameWindowTest, TheMouseClockAndKeysAreSdls) {
    Open();
    PlatformMouse& mouse = PlatformMouse::Get();
    EXPECT_NE(&mouse, &HeadlessMouse::Instance());
    // ShowCursor keeps a count and returns the new value: hiding takes it from 0 to -1, and
    // showing brings it back to 0, where the cursor is visible again.
    EXPECT_EQ(mouse.ShowCursor(false), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(mouse.ShowCursor(true), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    GameWindow::ConfineCursorToRect(100, 100, 200, 200);
    mouse.SetPosition({0, 500});
    // The right and bottom edges are outside the rectangle: x 0 is raised to 100, and y 500 is
    // lowered to 199, not 200.
    EXPECT_EQ(mouse.GetPosition(), (PlatformPoint{100, 199}));
    GameWindow::ConfineCursor(false);
    EXPECT_NE(&PlatformClock::Get(), &HeadlessClock::Instance());
    // Alt held comes from the events: Alt+A is a system key.
    SDL_Event s{};
    s.type = SDL_KEYDOWN;
    s.key.keysym.scancode = SDL_SCANCODE_LALT;
    s.key.keysym.sym = SDLK_LALT;
    SDL_PushEvent(&s);
    WindowMessage m;
    // The messages themselves are not looked at; taking them is what brings the pushed key into
    // the keyboard state checked below.
    while (WindowSystem::Get().Peek(m)) {
    }
    EXPECT_TRUE(KeyboardState::Get().IsKeyDown(VK_Alt));
    EXPECT_TRUE(IsAltOrCtrlDown());
}

TEST_F(SdlGameWindowTest, TheCloseButtonClosesOrAsksTheQuitOverride) {
    SDL_Event s{};
    s.type = SDL_WINDOWEVENT;
    s.window.event = SDL_WINDOWEVENT_CLOSE;
    WindowHandle w = Open();
    GameEngine::SetQuitAllowed(false); // the override armed
    s.window.windowID = SdlWindowId(w);
    SDL_PushEvent(&s);
    // With quitting not allowed, the close is answered by quit code 1 and the window stays. The
    // same event pushed again once quitting is allowed destroys the window and gives no code.
    EXPECT_EQ(PumpWindowMessages(), std::vector<int>{1});
    EXPECT_TRUE(mWindow.HasWindow());
    GameEngine::SetQuitAllowed(true);
    SDL_PushEvent(&s);
    EXPECT_TRUE(PumpWindowMessages().empty());
    EXPECT_FALSE(mWindow.HasWindow());
    EXPECT_EQ(GameWindow::Get(), nullptr);
}

TEST_F(SdlGameWindowTest, KeysByLayoutSymbolOrByPosition) {
    struct Case {
        int scancode, keycode, vk;
    };
    // The symbol decides where it has a virtual key of its own, so 'a' on the Q position is A.
    // Where it has none, as with the Greek letter, the position decides.
    const Case cases[] = {
        {SDL_SCANCODE_Q, 'a', 'A'}, // an AZERTY A
        {SDL_SCANCODE_2, '2', '2'},
        {SDL_SCANCODE_A, 0x3b1, 'A'}, // a Greek layout: the position's letter
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 16},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, 101},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 37},
        {SDL_SCANCODE_F12, SDLK_F12, 123},
        {SDL_SCANCODE_SEMICOLON, ';', 186},
        {SDL_SCANCODE_GRAVE, '`', 192},
        {SDL_SCANCODE_APOSTROPHE, '\'', 222},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 13},
    };
    for (const Case& c : cases) EXPECT_EQ(SdlVirtualKey(c.scancode, c.keycode), c.vk) << c.scancode;
}

TEST_F(SdlGameWindowTest, FullScreenMapsTheMouseBackIntoTheBackBuffer) {
    const WindowHandle w = Open();
    WindowSystem& windows = WindowSystem::Get();
    // The WS_POPUP style is what takes the window to full screen; taking it off again at the end
    // must clear SDL's full screen flag.
    windows.SetStyle(w, windows.GetStyle(w) | WS_POPUP, windows.GetExStyle(w));
    SDL_PumpEvents();
    // Events made by the change of mode are dropped, so the motion pushed below is the only one
    // that can reach the queue, which is checked to hold exactly one.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    int width = 0, height = 0;
    SDL_GetWindowSize(SDL_GetWindowFromID(SdlWindowId(w)), &width, &height);
    ASSERT_GT(width, 0);
    // The client area stays the back buffer's size.
    PlatformRect client;
    windows.GetClientRect(w, client);
    EXPECT_EQ(client, (PlatformRect{0, 0, 800, 600}));
    SDL_Event s{};
    s.type = SDL_MOUSEMOTION;
    s.motion.windowID = SdlWindowId(w);
    // The middle of the SDL window, whatever size full screen gave it, must come out as the middle
    // of the back buffer, 0.5 on both axes. The tolerance takes up the halving of an odd size.
    s.motion.x = width / 2;
    s.motion.y = height / 2;
    SDL_PushEvent(&s);
    PumpWindowMessages();
    const DCArray<InputMapper::RawEvent>& queue = InputMapper::GetEventQueue();
    ASSERT_EQ(queue.GetSize(), 1);
    EXPECT_NEAR(queue[0].mX, 0.5f, 0.01f);
    EXPECT_NEAR(queue[0].mY, 0.5f, 0.01f);
    windows.SetStyle(w, windows.GetStyle(w) & ~WS_POPUP, windows.GetExStyle(w));
    EXPECT_FALSE(SDL_GetWindowFlags(SDL_GetWindowFromID(SdlWindowId(w))) & SDL_WINDOW_FULLSCREEN);
}

} // namespace
#endif
