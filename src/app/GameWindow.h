#pragma once
// The one top-level window of the program, a member of the application object. Its
// message map settles creation, closing, activation, moves and the system keys
// (Alt+Enter switches full screen, Alt+F4 asks to quit) and hands the rest to its
// current mode, the game mode, whose play sub-mode turns them into input events.
// It keeps its position and title in the preferences, and offers the mouse in client
// pixels and in normalised units (0 to 1 across the client area), its confinement,
// and the agent under a point.
//
// The queries and conversions go through the one window whose system window exists
// (Get); without it they give the answers for no window. Main thread only.
#include "core/Ptr.h"
#include "core/Vector2.h"
#include "platform/MainWindow.h"
#include "platform/WindowSystem.h"

#include <string>

class Agent;
class CGameWinMessageMap;
class GameWindow_GameMode;
class String;
struct MovieCompletion;

class GameWindow : public WindowMessageHandler, public MainWindow {
public:
    // The window's defaults when its creator gives none.
    static constexpr uint32_t kDefaultStyle = 0x00800000 | 0x00080000 | 0x00020000; // border, system menu, minimise box
    static constexpr uint32_t kDefaultExStyle = WS_EX_TOPMOST;
    static constexpr const char* kDefaultTitle = "Velquist Games";

    GameWindow() = default;
    ~GameWindow() override;
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Creates the system window (hidden until shown); style 0 takes the defaults.
    // False when the platform refuses it.
    bool Create(WindowHandle parent, const PlatformRect& rect, const std::string& title, uint32_t style = 0,
                uint32_t exStyle = 0);
    bool HasWindow() const override { return mhWnd != 0 && WindowSystem::Get().IsWindow(mhWnd); }
    WindowHandle GetHandle() const override { return mhWnd; }
    // Destroys the system window, when there is one, and deletes the modes left.
    void Destroy();

    bool HandleWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam,
                             MessageResult& result) override;
    // The message map; only map 0 is served. True: handled with `result`.
    bool ProcessWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam,
                              MessageResult& result, uint32_t mapId);

    // ---- modes ----
    void CallModePreRender() override;
    void CallModeOverlay() override;
    void CallModePostPresent() override;
    void EnterGameMode();
    void EnterEditorMode();
    bool PlayMovie(const String& name, MovieCompletion* completion) override;
    void SetMovieRenderAgent(Ptr<Agent> agent) override;
    void SetMouseOutside(bool outside) { mbMouseOutside = outside; }
    CGameWinMessageMap* GetCurrentMode() const { return mpCurrentMode; }
    GameWindow_GameMode* GetGameMode() const { return mpGameMode; }

    // ---- position, title, preferences ----
    // Moves the window to "Game Window Position" (no size change) and out of the
    // topmost layer; nothing without the key.
    void RestorePosition() override;
    // The title from "Game Window Name".
    void SetTitle();
    // Resizes so that the client area is width x height (-1 keeps that side); the
    // window is activated only with `activate`. False without a window.
    bool SetClientSize(int width, int height, bool activate) override;
    // A client size for the next creation; (-1, -1) leaves the window as created.
    static void SetCreationClientSize(int width, int height);
    // Writes "prefs_gamewindow.prop" with the window's and the renderer's defaults.
    static void WriteDefaultPrefs();
    // Switches the renderer between the window and full screen when `windowed` is not
    // the state it is in; true when it switched.
    static bool ApplyWindowedRequest(bool windowed);

    // ---- mouse and coordinates (through the one window) ----
    static PlatformPoint GetCursorPosition();
    static void SetCursorPosition(PlatformPoint client);
    // (x / width, y / height); (0, 0) without a window or with an empty client area.
    static Vector2 ClientToNormalized(PlatformPoint client);
    // (width * x, height * y) toward zero, saturated into int; NaN gives 0.
    static PlatformPoint NormalizedToClient(const Vector2& normalized);
    static Vector2 GetNormalizedCursorPosition();
    static void ConfineCursor(bool confine);
    static void ConfineCursorToRect(int left, int top, int right, int bottom);

    // ---- agents under a point ----
    // Null while the window is missing or not the active window.
    static Ptr<Agent> AgentAtPosition(int x, int y, bool gameSelectableOnly);
    static Ptr<Agent> AgentUnderCursor(bool gameSelectableOnly);
    static bool IsPointOverAgent(Ptr<Agent> agent, PlatformPoint point);
    static bool IsAgentUnderCursor(Ptr<Agent> agent);

    // The one game window whose system window exists; null while there is none.
    static GameWindow* Get() { return spGameWindow; }
    // Set from WM_ACTIVATEAPP.
    static bool IsApplicationActive() { return sbApplicationActive; }

    bool mbMouseOutside = true;
    bool mbActive = false;

private:
    MessageResult OnCreate();
    void OnDestroy();
    void OnSysKeyDown(WParam key);
    void OnExitSizeMove();
    void OnDeviceChange(LParam lParam);
    void DeleteModes();
    // This window (or none) as the game window here and below the shell.
    static void MakeCurrent(GameWindow* window);

    static GameWindow* spGameWindow;
    static bool sbApplicationActive;
    static int siCreationWidth;
    static int siCreationHeight;

    WindowHandle mhWnd = 0;
    CGameWinMessageMap* mpCurrentMode = nullptr;
    GameWindow_GameMode* mpGameMode = nullptr;
    CGameWinMessageMap* mpEditorMode = nullptr;
};
