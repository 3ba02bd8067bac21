// The game window's message map and modes on the headless platform.
#include "InputTable.h"
#include "app/GameEngine.h"
#include "app/GameWindow.h"
#include "app/GameWindow_GameMode.h"
#include "app/InputMapper.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "core/Periodic.h"
#include "core/Color.h"
#include "core/Rect.h"
#include "core/Seams.h"
#include "meta/MetaStream.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySetFixture.h"
#include "support/HeadlessPlatform.h"
#include "support/TempFolder.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// What the seam fills saw during a test. toggles and sizes are records, while windowed runs the
// other way: it is the answer handed to the window when it asks whether the renderer is windowed.
struct Calls {
    int toggles = 0;
    std::vector<Vector2> sizes;
    bool windowed = true;
};
// A function-local static, because the seam fills are lambdas without captures and cannot reach
// the fixture object.
Calls& Seen() {
    static Calls calls;
    return calls;
}


// Runs a real GameWindow on the headless platform, with four engine seams replaced for the life of
// each test. Much of the state involved is static (input queue, quit permission, creation size,
// preferences, recorded calls), so SetUp and TearDown both put it back, or one test would leak
// into the next.
class GameWindowTest : public PropertySetFixture {
protected:
    void SetUp() override {
        PropertySetFixture::SetUp();
        HeadlessPlatform::ResetAll();
        GameEngine::SetQuitAllowed(true);
        GameWindow::SetCreationClientSize(-1, -1);
        Seen() = Calls();
        InputMapper::SetInputEnabled(false);
        InputMapper::ClearEventQueue();
        Prefs() = MakeSet("prefs.prop");
    }
    void TearDown() override {
        // The window goes first, while the preferences and the seam fills it may call are still in
        // place.
        mWindow.Destroy();
        InputMapper::SetInputEnabled(false);
        InputMapper::ClearEventQueue();
        GameEngine::SetQuitAllowed(true);
        GameWindow::SetCreationClientSize(-1, -1);
        // The static handle would outlive the fixture, so it is emptied before the base class
        // tears down.
        Prefs() = Handle<PropertySet>();
        HeadlessPlatform::ResetAll();
        ClearPlatformBackendOverride();
        PropertySetFixture::TearDown();
    }

    static Handle<PropertySet>& Prefs() {
        static Handle<PropertySet> prefs;
        return prefs;
    }
    static Handle<PropertySet> GetPrefs() { return Prefs(); }

    // The window as start-up opens it, shown (and so active).
    WindowHandle Open() {
        // The rectangle holds edges: 830 - 30 by 630 - 30 makes the 800 by 600 window whose size
        // later tests expect. EXPECT is used because a gtest ASSERT cannot return from a function
        // that has a result.
        EXPECT_TRUE(mWindow.Create(0, PlatformRect{30, 30, 830, 630}, "Game Window"));
        WindowSystem::Get().Show(mWindow.GetHandle(), SW_SHOWNORMAL);
        return mWindow.GetHandle();
    }



    // A message through the map itself: (handled, result).
    std::pair<bool, MessageResult> Map(uint32_t message, WParam wParam = 0, LParam lParam = 0) {
        // 77 is a marker no handler is expected to return: if it comes back, the map left the
        // result untouched.
        MessageResult result = 77;
        // Calls the map directly, so the default processing that would follow an unhandled message
        // does not run. The last argument selects map 0.
        const bool handled = mWindow.ProcessWindowMessage(mWindow.GetHandle(), message, wParam, lParam, result, 0);
        return {handled, result};
    }

    static PlatformRect Outer(WindowHandle window) {
        PlatformRect r;
        WindowSystem::Get().GetWindowRect(window, r);
        return r;
    }

    GameWindow mWindow;
    // Members are destroyed in reverse order, so these fills are undone before mWindow is
    // destroyed. That is why TearDown destroys the platform window explicitly.
    ScopedSeamFill<decltype(Seams::GetPrefs)> mPrefs{Seams::GetPrefs, &GetPrefs};
    ScopedSeamFill<decltype(Seams::ToggleFullScreen)> mToggle{Seams::ToggleFullScreen, [] { ++Seen().toggles; }};
    ScopedSeamFill<decltype(Seams::SetWindowSize)> mSize{Seams::SetWindowSize,
                                                          [](const Vector2& v) { Seen().sizes.push_back(v); }};
    // Reads the flag at each call, so a test can switch to full screen while the window is open.
    ScopedSeamFill<decltype(Seams::RendererIsWindowed)> mWindowed{Seams::RendererIsWindowed,
                                                                   [] { return Seen().windowed; }};
};

// Each row of the table opens its own window, plays its schedule for five frames and compares the
// queued events, full-screen toggles and quit codes.
TEST_F(GameWindowTest, TheInputTableThroughTheHeadlessSchedule) {
    for (const InputTableRow& row : InputTable()) {
        SCOPED_TRACE(row.name);
        // SetUp runs once for the whole table, so platform, records and event queue are cleared
        // again for each row.
        HeadlessPlatform::ResetAll();
        Seen() = Calls();
        InputMapper::ClearEventQueue();
        Open();
        ASSERT_TRUE(InstallInputSchedule(row.schedule));
        // Codes are gathered over all the frames in the order they arrive, so a row can expect
        // none, one or several, whichever frame they come in.
        std::vector<int> quits;
        for (int frame = 0; frame < 5; ++frame) {
            WindowSystem::Get().FrameStart(frame);
            for (int code : PumpWindowMessages()) quits.push_back(code);
        }
        EXPECT_EQ(QueuedRawEvents(), row.events);
        EXPECT_EQ(Seen().toggles, row.toggles);
        EXPECT_EQ(quits, row.quits);
        // The fixture has one window object, which must be without a window before the next row
        // opens it again.
        mWindow.Destroy();
    }
}

TEST_F(GameWindowTest, CreationEntersPlayAndSetsTheTitle) {
    EXPECT_EQ(GameWindow::Get(), nullptr);
    EXPECT_TRUE(mWindow.mbMouseOutside);
    // Must be set before Open, since the title is read from the preferences during creation.
    Of(Prefs()).SetKeyValue<String>(String("Game Window Name"), String("My Game"), true);
    const WindowHandle w = Open();
    EXPECT_EQ(GameWindow::Get(), &mWindow);
    EXPECT_EQ(WindowSystem::Get().GetTitle(w), "My Game");
    EXPECT_TRUE(InputMapper::IsInputEnabled());
    EXPECT_FALSE(mWindow.mbMouseOutside);
    ASSERT_NE(mWindow.GetGameMode(), nullptr);
    EXPECT_EQ(mWindow.GetCurrentMode(), mWindow.GetGameMode());
    // No creation client size: the window stays as made and nothing is stored.
    EXPECT_EQ(Outer(w), (PlatformRect{30, 30, 830, 630}));
    EXPECT_TRUE(Seen().sizes.empty());
    EXPECT_FALSE(Of(Prefs()).ExistKey(String("Game Window Position"), false));
}

TEST_F(GameWindowTest, WithoutANameTheTitleIsTheCompanys) {
    // An empty handle, not just a missing key: creation has to cope with having no preference set
    // and fall back to the built-in title.
    Prefs() = Handle<PropertySet>();
    const WindowHandle w = Open();
    EXPECT_EQ(WindowSystem::Get().GetTitle(w), "Velquist Games");
}

TEST_F(GameWindowTest, ACreationClientSizeCentresStoresAndSizes) {
    // Takes effect at creation, so it must come before Open. The size given replaces the 800 by
    // 600 of the rectangle Open passes.
    GameWindow::SetCreationClientSize(640, 480);
    const WindowHandle w = Open();
    const PlatformRect desk = HeadlessWindowBackend::kDesktop;
    EXPECT_EQ(Outer(w), (PlatformRect{(desk.Width() - 640) / 2, (desk.Height() - 480) / 2,
                                      (desk.Width() - 640) / 2 + 640, (desk.Height() - 480) / 2 + 480}));
    const Rect* stored = Of(Prefs()).GetKeyValuePtr<Rect>(String("Game Window Position"), false);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->left, (desk.Width() - 640) / 2);
    // The stored rectangle carries only a position, in left and top. Right and bottom hold 1
    // instead of edges, and the size travels separately through the SetWindowSize seam.
    EXPECT_EQ(stored->right, 1);
    EXPECT_EQ(stored->bottom, 1);
    ASSERT_EQ(Seen().sizes.size(), 1u);
    EXPECT_EQ(Seen().sizes[0].x, 640.0f);
    EXPECT_EQ(Seen().sizes[0].y, 480.0f);
}

TEST_F(GameWindowTest, CloseDeletesTheModesWithoutExitAndTheWindowGoes) {
    // Counted before the window exists, so the checks below measure just the two links the modes
    // add and later remove.
    const int objects = Periodic::GetList().mCount;
    const WindowHandle w = Open();
    // The game mode links itself first, then the play mode it makes: the newer at the head.
    GameWindow_GameMode* game = mWindow.GetGameMode();
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(Periodic::GetList().mCount, objects + 2);
    EXPECT_EQ(Periodic::GetList().mpHead, static_cast<Periodic*>(game->GetPlayMode()));
    EXPECT_EQ(LinkedList<Periodic>::Next(Periodic::GetList().mpHead), static_cast<Periodic*>(game));
    Periodic::UpdateAll(); // their updates change nothing
    EXPECT_EQ(mWindow.GetGameMode(), game);
    EXPECT_TRUE(InputMapper::IsInputEnabled());
    // Unhandled with result 0 means the map deleted the modes but left the message to default
    // processing. Because Map bypasses that processing, the platform window still exists after
    // this call.
    const auto [handled, result] = Map(WM_CLOSE);
    EXPECT_FALSE(handled);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameWindow::Get(), nullptr);
    EXPECT_EQ(mWindow.GetGameMode(), nullptr);
    EXPECT_EQ(mWindow.GetCurrentMode(), nullptr);
    EXPECT_TRUE(InputMapper::IsInputEnabled()); // no Exit ran
    EXPECT_EQ(Periodic::GetList().mCount, objects) << "both modes left the frame loop's list";
    // Through the window layer the default processing then destroys the window.
    WindowSystem::Get().Post(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(PumpWindowMessages().empty());
    EXPECT_FALSE(WindowSystem::Get().IsWindow(w));
    EXPECT_FALSE(mWindow.HasWindow());
    // Every query answers as without a window.
    EXPECT_EQ(GameWindow::NormalizedToClient(Vector2(0.5f, 0.5f)), (PlatformPoint{0, 0}));
    EXPECT_EQ(GameWindow::GetNormalizedCursorPosition().x, 0.0f);
}

// With quitting disallowed, the close turns into a quit code of 1 and goes no further: default
// processing never destroys the window, and the modes stay alive.
TEST_F(GameWindowTest, WithTheQuitOverrideArmedACloseAsksToQuitAndTheWindowStays) {
    const WindowHandle w = Open();
    GameEngine::SetQuitAllowed(false);
    WindowSystem::Get().Post(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(PumpWindowMessages(), std::vector<int>{1});
    EXPECT_TRUE(WindowSystem::Get().IsWindow(w));
    EXPECT_EQ(GameWindow::Get(), &mWindow);
    EXPECT_NE(mWindow.GetGameMode(), nullptr);
}

TEST_F(GameWindowTest, TheMapsAnswers) {
    Open();
    struct Case {
        uint32_t message;
        WParam wParam;
        bool handled;
        MessageResult result;
    };
    // The cases run in order on one window. The last message is one the map does not know, so it
    // is unhandled and the 77 marker survives.
    const Case cases[] = {
        {WM_MOVE, 0, true, 1},         {WM_SIZE, 0, true, 1},         {WM_SETCURSOR, 0, true, 1},
        {WM_EXITSIZEMOVE, 0, true, 0}, {WM_SYSKEYDOWN, 'X', true, 1}, {WM_ACTIVATEAPP, 0, true, 1},
        {WM_ACTIVATE, 1, true, 1},     // passed on: the play mode settles it
        {WM_KEYDOWN, 'A', true, 1},    {0x0400, 0, false, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto [handled, result] = Map(c.message, c.wParam);
        EXPECT_EQ(handled, c.handled);
        EXPECT_EQ(result, c.result);
    }
    // WM_ACTIVATEAPP with 0 has marked the application inactive, and the WM_ACTIVATE with 1 that
    // followed did not mark it active again.
    EXPECT_FALSE(GameWindow::IsApplicationActive());
    MessageResult result = 0;
    // The same WM_MOVE that map 0 settled above is refused here, because the last argument asks
    // for a different map.
    EXPECT_FALSE(mWindow.ProcessWindowMessage(mWindow.GetHandle(), WM_MOVE, 0, 0, result, 1)); // map 1
}

// The message is settled in both states, but the shape is cleared only when the renderer is not
// windowed: the count stays 0 after the first message and reaches 1 after the second.
TEST_F(GameWindowTest, FullScreenTakesTheCursorShapeAway) {
    Open();
    Map(WM_SETCURSOR);
    EXPECT_EQ(HeadlessMouse::Instance().GetShapeClears(), 0);
    Seen().windowed = false;
    Map(WM_SETCURSOR);
    EXPECT_EQ(HeadlessMouse::Instance().GetShapeClears(), 1);
}

TEST_F(GameWindowTest, AMoveEndingOffTheDesktopStoresTenTen) {
    const WindowHandle w = Open();
    // Still 800 by 600 (-4200 + 5000 by -4400 + 5000), but wholly off the desktop.
    WindowSystem::Get().SetWindowRect(w, {-5000, -5000, -4200, -4400});
    WindowSystem::Get().Send(w, WM_EXITSIZEMOVE, 0, 0);
    const Rect* stored = Of(Prefs()).GetKeyValuePtr<Rect>(String("Game Window Position"), false);
    ASSERT_NE(stored, nullptr);
    // Listed as left, right, top, bottom, so the position is 10, 10 and the ones are the fixed
    // right and bottom.
    EXPECT_EQ(std::vector<int>({stored->left, stored->right, stored->top, stored->bottom}),
              std::vector<int>({10, 1, 10, 1}));
    EXPECT_EQ(Outer(w).left, -5000); // the window itself stays
    ASSERT_EQ(Seen().sizes.size(), 1u);
    EXPECT_EQ(Seen().sizes[0].x, 800.0f);
    EXPECT_EQ(Seen().sizes[0].y, 600.0f);

    // On the desktop again, so the real corner 100, 50 is stored. The size is still 800 by 600,
    // yet it is reported a second time: each end of a move sends it.
    WindowSystem::Get().SetWindowRect(w, {100, 50, 900, 650});
    WindowSystem::Get().Send(w, WM_EXITSIZEMOVE, 0, 0);
    // Looked up again, since the pointer from before the second store need not still be valid.
    stored = Of(Prefs()).GetKeyValuePtr<Rect>(String("Game Window Position"), false);
    EXPECT_EQ(std::vector<int>({stored->left, stored->right, stored->top, stored->bottom}),
              std::vector<int>({100, 1, 50, 1}));
    EXPECT_EQ(Seen().sizes.size(), 2u);
}

TEST_F(GameWindowTest, RestorePositionReadsAParentsKeyAndLeavesTheTopmostLayer) {
    Handle<PropertySet> parent = MakeSet("prefs_gamewindow.prop");
    Rect position;
    position.left = 123;
    position.right = 1;
    position.top = 45;
    position.bottom = 1;
    Of(parent).SetKeyValue<Rect>(String("Game Window Position"), position, true);
    ASSERT_TRUE(Of(Prefs()).AddParent(parent));
    const WindowHandle w = Open();
    EXPECT_TRUE(WindowSystem::Get().IsTopmost(w));
    mWindow.RestorePosition();
    // Only the corner comes from the stored rectangle; the window keeps its size, so the edges are
    // 123 + 800 = 923 and 45 + 600 = 645.
    EXPECT_EQ(Outer(w), (PlatformRect{123, 45, 923, 645}));
    EXPECT_FALSE(WindowSystem::Get().IsTopmost(w));

    // A key of another type in the set itself hides the parent's: nothing moves.
    Of(Prefs()).SetKeyValue<int>(String("Game Window Position"), 5, true);
    WindowSystem::Get().SetWindowRect(w, {0, 0, 800, 600});
    mWindow.RestorePosition();
    EXPECT_EQ(Outer(w), (PlatformRect{0, 0, 800, 600}));
}

TEST_F(GameWindowTest, Conversions) {
    EXPECT_EQ(GameWindow::NormalizedToClient(Vector2(0.5f, 0.5f)), (PlatformPoint{0, 0})); // no window
    const WindowHandle w = Open();
    // Odd sizes make the rounding visible. The headless client area is as large as the window, 801
    // by 601.
    WindowSystem::Get().SetWindowRect(w, {0, 0, 801, 601});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vector2 in;
        PlatformPoint out;
    };
    // Products are cut toward zero: 0.5 * 801 = 400.5 gives 400, and -0.001 * 801 = -0.801 gives
    // 0, not -1. Not-a-number gives 0, values beyond the int range stop at its ends, and 1.0 gives
    // 601, one past the last pixel, since nothing is clamped to the client area.
    const Case cases[] = {
        {{0.5f, 0.5f}, {400, 300}},
        {{nan, 1.0f}, {0, 601}},
        {{1e30f, -1e30f}, {INT_MAX, INT_MIN}},
        {{-0.001f, 0.999f}, {0, 600}},
    };
    for (const Case& c : cases) EXPECT_EQ(GameWindow::NormalizedToClient(c.in), c.out);

    const Vector2 half = GameWindow::ClientToNormalized({400, 300});
    // Dividing by the full width gives about 0.4994, so a pixel that came from 0.5 does not
    // convert back to exactly 0.5.
    EXPECT_FLOAT_EQ(half.x, 400.0f / 801.0f);
    GameWindow::SetCursorPosition({200, 100});
    EXPECT_EQ(GameWindow::GetCursorPosition(), (PlatformPoint{200, 100}));
    // Left equals right and top equals bottom, so a plain division would be by zero; the
    // conversion answers 0 for both coordinates.
    WindowSystem::Get().SetWindowRect(w, {10, 10, 10, 10}); // no client area
    EXPECT_EQ(GameWindow::ClientToNormalized({5, 5}).x, 0.0f);
    EXPECT_EQ(GameWindow::ClientToNormalized({5, 5}).y, 0.0f);
}

TEST_F(GameWindowTest, ConfiningTheCursor) {
    const WindowHandle w = Open();
    GameWindow::ConfineCursor(true);
    EXPECT_EQ(HeadlessMouse::Instance().GetClip(), Outer(w));
    GameWindow::ConfineCursor(false);
    EXPECT_FALSE(HeadlessMouse::Instance().HasClip());
    GameWindow::ConfineCursorToRect(5, 6, 50, 60);
    // The four arguments are edges, not a corner and a size: right is 50, not 5 + 50.
    EXPECT_EQ(HeadlessMouse::Instance().GetClip(), (PlatformRect{5, 6, 50, 60}));
}

TEST_F(GameWindowTest, AgentsArePickedOnlyWhileTheWindowIsActive) {
    // A made-up address that the fills return or compare but never read through. It is static so
    // that the lambdas can name it without a capture.
    static Agent* const kAgent = reinterpret_cast<Agent*>(0x1000);
    ScopedSeamFill<decltype(Seams::SelectablePickAtScreenPos)> pick{Seams::SelectablePickAtScreenPos,
                                                                    [](int, int, bool) { return kAgent; }};
    ScopedSeamFill<decltype(Seams::SelectableHitTest)> hit{Seams::SelectableHitTest,
                                                           [](Agent* a, int, int) { return a == kAgent; }};
    EXPECT_EQ(GameWindow::AgentAtPosition(1, 1, true).Get(), nullptr); // no window
    Open();
    EXPECT_EQ(GameWindow::AgentAtPosition(1, 1, true).Get(), kAgent);
    // The pick fill would still return the agent, so the null answers that follow come from the
    // window's own activity check.
    WindowSystem::Get().Deactivate(true);
    EXPECT_EQ(GameWindow::AgentAtPosition(1, 1, true).Get(), nullptr);
    EXPECT_EQ(GameWindow::AgentUnderCursor(true).Get(), nullptr);
    EXPECT_TRUE(GameWindow::IsAgentUnderCursor(Ptr<Agent>(kAgent))); // asks no activity
}

TEST_F(GameWindowTest, SubModesAndTheMovieMode) {
    Open();
    GameWindow_GameMode& game = *mWindow.GetGameMode();
    game.SetSubMode(GameWindow_GameMode::eSubMode_Play); // in force: nothing
    EXPECT_TRUE(InputMapper::IsInputEnabled());
    // Leaving play turns input off and counts the mouse as outside, and the movie mode leaves the
    // key message below unhandled.
    game.SetSubMode(GameWindow_GameMode::eSubMode_Movie);
    EXPECT_FALSE(InputMapper::IsInputEnabled());
    EXPECT_TRUE(mWindow.mbMouseOutside);
    MessageResult result = 0;
    EXPECT_FALSE(game.HandleMessage(mWindow.GetHandle(), WM_KEYDOWN, 'A', 0, result, 0));
    game.SetSubMode(GameWindow_GameMode::eSubMode_Play);
    EXPECT_TRUE(InputMapper::IsInputEnabled());

    // A movie that does not open ends after the next present, which gives play back.
    EXPECT_FALSE(mWindow.PlayMovie(String("intro.bik"), nullptr));
    EXPECT_EQ(game.GetSubMode(), GameWindow_GameMode::eSubMode_Movie);
    game.PostPresent();
    EXPECT_EQ(game.GetSubMode(), GameWindow_GameMode::eSubMode_Play);
    EXPECT_TRUE(InputMapper::IsInputEnabled());
    // The render agent is chosen without entering the movie mode.
    Scene scene;
    Ptr<Agent> agent = Agent::Create(String("screen"), Ptr<Scene>(&scene));
    mWindow.SetMovieRenderAgent(agent);
    EXPECT_EQ(game.GetMovieMode()->GetRenderAgent(), agent.Get());
    EXPECT_EQ(game.GetSubMode(), GameWindow_GameMode::eSubMode_Play);
    // The editor mode never exists: switching changes nothing.
    mWindow.EnterEditorMode();
    mWindow.EnterGameMode();
    EXPECT_EQ(mWindow.GetCurrentMode(), &game);
    // Cleared before the agent is destroyed, so the movie mode does not keep pointing at it.
    game.GetMovieMode()->SetRenderAgent(Ptr<Agent>());
    Agent::Destroy(agent);
}

// A leave message sets the flag, and either an activation or a mouse move clears it again.
TEST_F(GameWindowTest, MouseOutsideFollowsLeaveMoveAndActivation) {
    const WindowHandle w = Open();
    WindowSystem& windows = WindowSystem::Get();
    windows.Send(w, WM_MOUSEMOVE, 0, MakeLParam(10, 10));
    windows.Send(w, WM_MOUSELEAVE, 0, 0);
    EXPECT_TRUE(mWindow.mbMouseOutside);
    windows.Send(w, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_FALSE(mWindow.mbMouseOutside);
    windows.Send(w, WM_MOUSELEAVE, 0, 0);
    // The negative x lies left of the client area, yet a move still counts as the mouse being
    // inside.
    windows.Send(w, WM_MOUSEMOVE, 0, MakeLParam(-3, 20));
    EXPECT_FALSE(mWindow.mbMouseOutside);
    // A reference to the live queue, so the size checked at the end includes whatever later
    // messages add.
    const DCArray<InputMapper::RawEvent>& queue = InputMapper::GetEventQueue();
    ASSERT_EQ(queue.GetSize(), 4);
    // The message packs x into 16 bits, where -3 is 65533. Read as unsigned, it would give about
    // 81.9 instead of -0.00375.
    EXPECT_FLOAT_EQ(queue[3].mX, -3.0f / 800.0f); // signed coordinates
    // Input disabled: nothing is queued.
    InputMapper::SetInputEnabled(false);
    windows.Send(w, WM_KEYDOWN, 'B', 1);
    EXPECT_EQ(queue.GetSize(), 4);
}

TEST_F(GameWindowTest, OnlyAMediaVolumeNoticeSearchesTheDiscs) {
    Open();
    DeviceBroadcastVolume volume{{sizeof(DeviceBroadcastVolume), kDeviceTypeVolume, 0}, 1u << 3, kVolumeFlagMedia};
    // Without the application object the search does nothing; the notice is still settled.
    const auto [handled, result] = Map(WM_DEVICECHANGE, 0x8000, LParam(&volume));
    EXPECT_TRUE(handled);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(Map(WM_DEVICECHANGE, 0x8000, 0).first); // no header
}

TEST_F(GameWindowTest, WriteDefaultPrefsWritesTheElevenKeys) {
    TempFolder folder;
    // The folder the preference file is written into has to exist before WriteDefaultPrefs runs.
    folder.MakeFolder("data/Properties/Preferences");
    FileSysBase files;
    DirectoryWin32 data(String(folder.EnginePath().c_str()) + "data\\", true);
    files.AddRoot(&data, true);
    files.SetSpecialDirectory(FileSysBase::kGameDataHome, &data);
    GameWindow::WriteDefaultPrefs();
    // data is declared after files and is therefore destroyed first, so it is taken out of the
    // root list while it still exists.
    files.RemoveRoot(&data);

    PropertySet read;
    MetaStream stream;
    // Read back by path from disk into a fresh set, so the checks see what was written and not a
    // set still held in memory.
    ASSERT_TRUE(stream.OpenPath(String(folder.EnginePath().c_str()) + "data\\Properties\\Preferences\\prefs_gamewindow.prop"));
    PerformSerialize(&read, GetMetaClassDescription<PropertySet>(), stream);
    ASSERT_FALSE(stream.HasFailed());
    Set<String> names;
    read.GetKeyNames(names, false);
    // The four keys whose values are checked below and the seven looked up in the closing loop
    // make up the eleven.
    EXPECT_EQ(names.size(), 11u);
    const Rect* position = read.GetKeyValuePtr<Rect>(String("Game Window Position"), false);
    ASSERT_NE(position, nullptr);
    // In the order left, right, top, bottom: the corner is 20, 124. Unlike the positions stored by
    // a running window, right and bottom hold 800 and 600 here, not 1.
    EXPECT_EQ(std::vector<int>({position->left, position->right, position->top, position->bottom}),
              std::vector<int>({20, 800, 124, 600}));
    String name;
    EXPECT_TRUE(read.GetKeyValue<String>(String("Game Window Name"), name, false));
    EXPECT_STREQ(name.c_str(), "Velquist Games");
    // Starts at a value other than the expected -1, so a read that leaves it alone cannot pass.
    int quality = 0;
    EXPECT_TRUE(read.GetKeyValue<int>(String("Fullscreen anti-aliasing quality"), quality, false));
    EXPECT_EQ(quality, -1);
    const Vector2* size = read.GetKeyValuePtr<Vector2>(String("Window Size"), false);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->x, 800.0f);
    // For these keys only presence is checked, not value; the streamed key names the one that is
    // missing.
    for (const char* key : {"Background Color", "Windowed", "Force software vertex processing", "Lightmaps only",
                            "Base Texture only", "Low Quality Render", "Fullscreen Size"})
        EXPECT_TRUE(read.ExistKey(String(key), false)) << key;
}

} // namespace
