/*
 * Runs the game's main window, from its creation through its messages to its teardown.
 * ProcessWindowMessage deals with what concerns the window itself and offers much of the rest to
 * the current mode, either game or editor. WM_CREATE builds the game mode and makes this the
 * current window; OnDestroy undoes both. The static cursor, coordinate and picking methods work on
 * that current window and have a fallback for when there is none. Position and size go out through
 * the preferences and the seams, so a later run can restore the position.
 */
#include "app/GameWindow.h"

#include "app/GameEngine.h"
#include "app/GameWindow_GameMode.h"
#include "core/Color.h"
#include "core/MathUtil.h"
#include "core/Rect.h"
#include "core/Seams.h"
#include "core/String.h"
#include "platform/PlatformMouse.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySet.h"

#include <cmath>
#include <limits>

// Set by OnCreate, and cleared on teardown only if it still points at the window being torn down.
GameWindow* GameWindow::spGameWindow = nullptr;
// Follows WM_ACTIVATEAPP and so speaks for the whole application; mbActive follows WM_ACTIVATE for
// the single window.
bool GameWindow::sbApplicationActive = false;
// Unless both sizes are positive, OnCreate skips its resizing and centring and the window keeps
// the rectangle given to Create.
int GameWindow::siCreationWidth = -1;
int GameWindow::siCreationHeight = -1;

namespace {

constexpr WParam kVkReturn = 13;
constexpr WParam kVkF4 = 115;
constexpr int kQuitCode = 1;

// The caller supplies the handle, so that it stays in scope for as long as the returned pointer is
// used. The result is null when no preferences resolve.
PropertySet* PrefsSet(Handle<PropertySet>& hold) {
    hold = Seams::GetPrefs();
    return PropertySet::Resolve(hold);
}

// Stores the window's top-left corner as "Game Window Position" in the set itself;
// right and bottom are written as 1.
void StorePosition(PropertySet& prefs, int x, int y) {
    Rect position;
    position.left = x;
    position.right = 1;
    position.top = y;
    position.bottom = 1;
    prefs.SetKeyValue<Rect>(String("Game Window Position"), position, true);
}

// Passes on the client size, without frame and title bar.
void StoreWindowSize(WindowHandle window) {
    PlatformRect client;
    WindowSystem::Get().GetClientRect(window, client);
    Seams::SetWindowSize(Vector2(float(client.Width()), float(client.Height())));
}

} // namespace

GameWindow::~GameWindow() { Destroy(); }

// Calling it again with a window open changes nothing and returns true. A style of 0 selects the
// default, so a window with no style bits cannot be asked for here.
bool GameWindow::Create(WindowHandle parent, const PlatformRect& rect, const std::string& title, uint32_t style,
                        uint32_t exStyle) {
    if (HasWindow()) return true;
    WindowCreateInfo info;
    info.parent = parent;
    info.rect = rect;
    info.title = title;
    info.style = style ? style : kDefaultStyle;
    info.exStyle = exStyle ? exStyle : kDefaultExStyle;
    // The handle is not stored here: this object is passed as the message handler, and mhWnd is
    // filled in by WM_CREATE.
    return WindowSystem::Get().Create(info, this) != 0;
}

// Can be called repeatedly and also runs from the destructor, so every step has to cope with
// members that are already cleared.
void GameWindow::Destroy() {
    if (mhWnd) WindowSystem::Get().Destroy(mhWnd);
    // WM_DESTROY has cleared everything; a record the window layer dropped without
    // messages (its reset) has not.
    mpCurrentMode = nullptr;
    DeleteModes();
    if (spGameWindow == this) MakeCurrent(nullptr);
    mhWnd = 0;
    mbActive = false;
}

// Changes both current-window records together; setting spGameWindow alone would let them
// disagree.
void GameWindow::MakeCurrent(GameWindow* window) {
    spGameWindow = window;
    SetCurrent(window);
}

// mpCurrentMode points at one of these two objects, so callers clear it first. Resetting the
// pointers makes a second call harmless.
void GameWindow::DeleteModes() {
    delete mpEditorMode;
    mpEditorMode = nullptr;
    delete mpGameMode;
    mpGameMode = nullptr;
}

bool GameWindow::HandleWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam,
                                     MessageResult& result) {
    return ProcessWindowMessage(window, message, wParam, lParam, result, 0);
}

// True means the message is finished and result holds the answer; false leaves it to default
// processing. Cases that return keep the message from the modes, while those that break still
// offer it to the current one. Only map 0 is served.
bool GameWindow::ProcessWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam,
                                      MessageResult& result, uint32_t mapId) {
    if (mapId != 0) return false;
    switch (message) {
    case WM_CREATE:
        mhWnd = window;
        result = OnCreate();
        return true;
    case WM_DESTROY:
        OnDestroy();
        mhWnd = 0;
        mbActive = false;
        result = 1;
        return true;
    case WM_CLOSE:
        // With the quit override armed a close is a quit request like Alt+F4: the
        // override decides, and the window stays until the quit goes through (a
        // closed window would leave the process running without one).
        if (!GameEngine::IsQuitAllowed()) {
            WindowSystem::Get().PostQuit(kQuitCode);
            result = 0;
            return true;
        }
        OnDestroy();
        result = 0;
        break; // no mode is left: default processing destroys the window
    // Answered here, so the modes do not see moves or size changes. Position and size are stored
    // when WM_EXITSIZEMOVE ends a drag.
    case WM_MOVE:
    case WM_SIZE: result = 1; return true;
    case WM_SETCURSOR:
        // In full screen the shape is cleared on each request, because Windows asks again whenever
        // the mouse moves over the window. With no renderer to ask, the window counts as windowed.
        if (!Seams::RendererIsWindowed.CallOr(true)) PlatformMouse::Get().ClearCursorShape();
        result = 1;
        return true;
    case WM_EXITSIZEMOVE:
        OnExitSizeMove();
        result = 0;
        return true;
    case WM_KEYDOWN: result = 0; break;
    case WM_SYSKEYDOWN:
        OnSysKeyDown(wParam);
        result = 1;
        return true;
    case WM_ACTIVATE:
        // Only the low word holds the activation state; the high word tells whether the window is
        // minimised. A wParam of 0x00010000 is non-zero as a whole, yet its low word is 0, which
        // means inactive.
        mbActive = (wParam & 0xFFFF) != WA_INACTIVE;
        result = 1;
        break;
    case WM_ACTIVATEAPP:
        sbApplicationActive = wParam != 0;
        result = 1;
        return true;
    default: break;
    }
    // The mode comes before the device check below, so a mode that handles WM_DEVICECHANGE keeps
    // the disc search from running.
    if (mpCurrentMode && mpCurrentMode->HandleMessage(window, message, wParam, lParam, result, 0)) return true;
    if (message == WM_DEVICECHANGE) {
        OnDeviceChange(lParam);
        result = 1;
        return true;
    }
    return false;
}

// Runs inside WM_CREATE, after mhWnd has been set, which the title and size calls depend on. The
// window is made current before the mode is entered, so the static helpers already work during
// Enter.
MessageResult GameWindow::OnCreate() {
    MakeCurrent(this);
    mpGameMode = new GameWindow_GameMode;
    mpCurrentMode = mpGameMode;
    mpGameMode->Enter();
    SetTitle();
    if (siCreationWidth > 0 && siCreationHeight > 0) {
        WindowSystem& windows = WindowSystem::Get();
        // Resizing comes before measuring, since centring needs the final outer size, frame
        // included.
        SetClientSize(siCreationWidth, siCreationHeight, true);
        PlatformRect outer, around = windows.GetDesktopRect();
        windows.GetWindowRect(mhWnd, outer);
        PlatformRect owner;
        // The window is centred on its parent if it has one whose rectangle can be read, otherwise
        // on the desktop.
        if (WindowHandle parent = windows.GetParent(mhWnd); parent && windows.GetWindowRect(parent, owner))
            around = owner;
        // On a 1920 by 1080 desktop starting at 0,0, an outer size of 816 by 639 gives left (1920
        // - 816) / 2 = 552 and top 441 / 2 = 220, rounded down.
        const int left = around.left + (around.Width() - outer.Width()) / 2;
        const int top = around.top + (around.Height() - outer.Height()) / 2;
        windows.SetWindowRect(mhWnd, {left, top, left + outer.Width(), top + outer.Height()});
        Handle<PropertySet> hold;
        if (PropertySet* prefs = PrefsSet(hold)) {
            // The rectangle is read back, so what gets stored is where the window really ended up.
            windows.GetWindowRect(mhWnd, outer);
            // The position is stored only for sides of 1 to 4096 and edges above zero. A 1920 wide
            // window on a 1920 wide desktop has left 0 and is not recorded, though its client size
            // still is.
            if (outer.Width() >= 1 && outer.Width() <= 4096 && outer.Height() >= 1 && outer.Height() <= 4096 &&
                outer.left > 0 && outer.right > 0 && outer.top > 0 && outer.bottom > 0)
                StorePosition(*prefs, outer.left, outer.top);
            StoreWindowSize(mhWnd);
        }
    }
    return 1;
}

// A closed window comes through here twice, from WM_CLOSE and again from the WM_DESTROY that
// follows, so each step must bear repeating. mhWnd is left alone because default processing still
// has to destroy that window.
void GameWindow::OnDestroy() {
    // A device drawing with this window's GL context cannot outlive it.
    Seams::RendererWindowDestroyed(mhWnd);
    mpCurrentMode = nullptr;
    DeleteModes();
    if (spGameWindow == this) MakeCurrent(nullptr);
}

// The seam can only toggle, so the present state is compared first; without that a request for the
// current state would switch away from it. Returns whether a switch was made.
bool GameWindow::ApplyWindowedRequest(bool windowed) {
    if (Seams::RendererIsWindowed() == windowed) return false;
    Seams::ToggleFullScreen();
    return true;
}

// Windows sends this message for keys pressed with Alt, so these are Alt+Enter and Alt+F4. As
// default processing never sees them, Alt+F4 posts a quit here instead of arriving as WM_CLOSE.
void GameWindow::OnSysKeyDown(WParam key) {
    if (key == kVkReturn) Seams::ToggleFullScreen();
    else if (key == kVkF4) WindowSystem::Get().PostQuit(kQuitCode);
    // Every other system key is swallowed.
}

void GameWindow::OnExitSizeMove() {
    Handle<PropertySet> hold;
    PropertySet* prefs = PrefsSet(hold);
    if (!prefs) return;
    WindowSystem& windows = WindowSystem::Get();
    PlatformRect outer;
    windows.GetWindowRect(mhWnd, outer);
    // A window left wholly off the desktop comes back near its corner next time.
    if (outer.Intersects(windows.GetDesktopRect())) StorePosition(*prefs, outer.left, outer.top);
    else StorePosition(*prefs, 10, 10);
    StoreWindowSize(mhWnd);
}

void GameWindow::OnDeviceChange(LParam lParam) {
    const auto* header = reinterpret_cast<const DeviceBroadcastHeader*>(lParam);
    // Windows sends some device messages with no data, hence the null check. The type has to be
    // checked before the cast below, because only volume records have the flags field.
    if (!header || header->mDeviceType != kDeviceTypeVolume) return;
    const auto* volume = reinterpret_cast<const DeviceBroadcastVolume*>(lParam);
    // The search returns at once unless disc search is switched on; otherwise it may show its
    // message box from within this message.
    if (volume->mFlags == kVolumeFlagMedia) GameEngine::SearchDiscForPack();
}

// ---------------------------------------------------------------------------
// Modes

void GameWindow::CallModePreRender() {
    // There is no mode before WM_CREATE or after OnDestroy, so this call and the two below do
    // nothing then.
    if (mpCurrentMode) mpCurrentMode->PreRender();
}

void GameWindow::CallModeOverlay() {
    if (mpCurrentMode) mpCurrentMode->DrawOverlay();
}

void GameWindow::CallModePostPresent() {
    if (mpCurrentMode) mpCurrentMode->PostPresent();
}

void GameWindow::EnterGameMode() {
    // Acts only while the editor mode is current, which lets PlayMovie call it unconditionally.
    // The old mode is left before the new one is entered.
    if (!mpEditorMode || mpCurrentMode != mpEditorMode) return;
    mpEditorMode->Exit();
    mpCurrentMode = mpGameMode;
    if (mpCurrentMode) mpCurrentMode->Enter();
    SetTitle();
}

void GameWindow::EnterEditorMode() {
    // Unlike the way back, this needs both modes to exist; otherwise the current mode stays as it
    // is.
    if (!mpEditorMode || !mpGameMode || mpCurrentMode != mpGameMode) return;
    mpGameMode->Exit();
    mpCurrentMode = mpEditorMode;
    mpCurrentMode->Enter();
    SetTitle();
}

// Takes over completion in either case: it goes to the game mode or is deleted here, so the caller
// must not use it afterwards. A running editor mode is left first.
bool GameWindow::PlayMovie(const String& name, MovieCompletion* completion) {
    EnterGameMode();
    if (!mpGameMode) {
        delete completion; // nothing plays: whoever waits is told at once
        return false;
    }
    return mpGameMode->PlayMovie(name, completion);
}

void GameWindow::SetMovieRenderAgent(Ptr<Agent> agent) {
    // Without a game mode the agent is dropped, so this has to be called after the window has been
    // created.
    if (mpGameMode) mpGameMode->SetMovieRenderAgent(agent);
}

// ---------------------------------------------------------------------------
// Position, title, preferences

void GameWindow::RestorePosition() {
    Handle<PropertySet> hold;
    PropertySet* prefs = PrefsSet(hold);
    if (!prefs) return;
    const Rect* position = prefs->GetKeyValuePtr<Rect>(String("Game Window Position"), true);
    if (!position) return;
    WindowSystem& windows = WindowSystem::Get();
    PlatformRect outer;
    if (!windows.GetWindowRect(mhWnd, outer)) return;
    // Only the corner comes from the preferences, because StorePosition writes right and bottom as
    // 1. The size is the window's present one.
    windows.SetWindowRect(mhWnd, {position->left, position->top, position->left + outer.Width(),
                                  position->top + outer.Height()});
    windows.SetTopmost(mhWnd, false);
}

void GameWindow::SetTitle() {
    // The default title is filled in first, so it stands when no preferences resolve.
    String title(kDefaultTitle);
    Handle<PropertySet> hold;
    if (PropertySet* prefs = PrefsSet(hold)) prefs->GetKeyValue<String>(String("Game Window Name"), title, true);
    WindowSystem::Get().SetTitle(mhWnd, title.c_str());
}

// Sizes the client area by adding the frame, measured as outer minus client. With 816 by 639
// outside and 800 by 600 inside the frame is 16 by 39, so a request for 1024 by 768 sets 1040 by
// 807. A value of -1 keeps that dimension, and the top-left corner stays put.
bool GameWindow::SetClientSize(int width, int height, bool activate) {
    WindowSystem& windows = WindowSystem::Get();
    PlatformRect outer, client;
    if (!windows.GetWindowRect(mhWnd, outer) || !windows.GetClientRect(mhWnd, client)) return false;
    const int frameW = outer.Width() - client.Width();
    const int frameH = outer.Height() - client.Height();
    const int w = (width == -1 ? client.Width() : width) + frameW;
    const int h = (height == -1 ? client.Height() : height) + frameH;
    if (!windows.SetWindowRect(mhWnd, {outer.left, outer.top, outer.left + w, outer.top + h})) return false;
    if (activate && windows.IsVisible(mhWnd)) windows.Activate(mhWnd);
    return true;
}

// Read only by OnCreate, so it has to be called before the window is made; an open window is not
// resized.
void GameWindow::SetCreationClientSize(int width, int height) {
    siCreationWidth = width;
    siCreationHeight = height;
}

// The file name matches the "prefs_*" pattern, so SetupResourceLocations picks the file up as a
// default parent of the user's set. It is made writable for the write and protected again
// afterwards.
void GameWindow::WriteDefaultPrefs() {
    FileSysBase* files = FileSysBase::Get();
    if (!files) return;
    const String name("prefs_gamewindow.prop");
    files->SetWritable(name, true);
    PropertySet set;
    Rect position;
    position.left = 20;
    position.right = 800;
    position.top = 124;
    position.bottom = 600;
    set.SetKeyValue<Rect>(String("Game Window Position"), position, true);
    set.SetKeyValue<Color>(String("Background Color"), Color(0, 0, 0, 1), true);
    set.SetKeyValue<bool>(String("Windowed"), false, true);
    set.SetKeyValue<int>(String("Fullscreen anti-aliasing quality"), -1, true);
    set.SetKeyValue<bool>(String("Force software vertex processing"), false, true);
    set.SetKeyValue<String>(String("Game Window Name"), String(kDefaultTitle), true);
    set.SetKeyValue<bool>(String("Lightmaps only"), false, true);
    set.SetKeyValue<bool>(String("Base Texture only"), false, true);
    set.SetKeyValue<bool>(String("Low Quality Render"), false, true);
    set.SetKeyValue<Vector2>(String("Fullscreen Size"), Vector2(800, 600), true);
    set.SetKeyValue<Vector2>(String("Window Size"), Vector2(800, 600), true);
    set.WriteFile(files->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) + "Properties\\Preferences\\" + name);
    files->SetWritable(name, false);
}

// ---------------------------------------------------------------------------
// Mouse and coordinates

PlatformPoint GameWindow::GetCursorPosition() {
    const PlatformPoint screen = PlatformMouse::Get().GetPosition();
    // With no current window the screen position is returned unconverted.
    return spGameWindow ? WindowSystem::Get().ScreenToClient(spGameWindow->mhWnd, screen) : screen;
}

void GameWindow::SetCursorPosition(PlatformPoint client) {
    if (!spGameWindow) {
        PlatformMouse::Get().SetPosition(client);
        return;
    }
    // While the editor mode is current the cursor is left to the user. The null test matters: with
    // neither mode present both pointers are null and would compare equal.
    if (spGameWindow->mpEditorMode && spGameWindow->mpCurrentMode == spGameWindow->mpEditorMode) return;
    PlatformMouse::Get().SetPosition(WindowSystem::Get().ClientToScreen(spGameWindow->mhWnd, client));
}

// In an 800 by 600 client area the point 400,300 becomes 0.5,0.5. Points outside are not clamped
// and give values below 0 or above 1.
Vector2 GameWindow::ClientToNormalized(PlatformPoint client) {
    PlatformRect area;
    if (!spGameWindow || !WindowSystem::Get().GetClientRect(spGameWindow->mhWnd, area)) return {};
    // A minimised window has no client area.
    if (area.Width() <= 0 || area.Height() <= 0) return {};
    return {float(client.x) / float(area.Width()), float(client.y) / float(area.Height())};
}

PlatformPoint GameWindow::NormalizedToClient(const Vector2& normalized) {
    PlatformRect area;
    if (!spGameWindow || !WindowSystem::Get().GetClientRect(spGameWindow->mhWnd, area)) return {};
    // Fractions are cut off, not rounded: 0.5 of a width of 801 is 400.5 and gives 400. Products
    // too large for an int are held at its limit.
    return {SaturatingTruncate(float(area.Width()) * normalized.x),
            SaturatingTruncate(float(area.Height()) * normalized.y)};
}

Vector2 GameWindow::GetNormalizedCursorPosition() {
    if (!spGameWindow) return {};
    return ClientToNormalized(GetCursorPosition());
}

void GameWindow::ConfineCursor(bool confine) {
    PlatformRect outer;
    // The limit is the outer rectangle in screen coordinates, as it is at the time of the call. If
    // confining is asked for but no rectangle can be had, the existing limit stays.
    if (confine && spGameWindow && WindowSystem::Get().GetWindowRect(spGameWindow->mhWnd, outer))
        PlatformMouse::Get().SetClip(&outer);
    else if (!confine)
        PlatformMouse::Get().SetClip(nullptr);
}

void GameWindow::ConfineCursorToRect(int left, int top, int right, int bottom) {
    // The edges go to SetClip unconverted, so they must be screen coordinates.
    const PlatformRect rect{left, top, right, bottom};
    PlatformMouse::Get().SetClip(&rect);
}

// ---------------------------------------------------------------------------
// Agents under a point

Ptr<Agent> GameWindow::AgentAtPosition(int x, int y, bool gameSelectableOnly) {
    // Nothing is picked while another window is active, even if the point lies over an agent.
    // Coordinates are relative to the client area, as AgentUnderCursor passes them.
    if (!spGameWindow || WindowSystem::Get().GetActiveWindow() != spGameWindow->mhWnd) return {};
    return Ptr<Agent>(Seams::SelectablePickAtScreenPos(x, y, gameSelectableOnly));
}

Ptr<Agent> GameWindow::AgentUnderCursor(bool gameSelectableOnly) {
    const PlatformPoint at = GetCursorPosition();
    return AgentAtPosition(at.x, at.y, gameSelectableOnly);
}

// Tests this one agent and, unlike AgentAtPosition, does not ask whether the window is active.
bool GameWindow::IsPointOverAgent(Ptr<Agent> agent, PlatformPoint point) {
    return Seams::SelectableHitTest(agent.Get(), point.x, point.y);
}

bool GameWindow::IsAgentUnderCursor(Ptr<Agent> agent) { return IsPointOverAgent(agent, GetCursorPosition()); }
