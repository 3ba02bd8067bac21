#pragma once
// The one top-level window of the program, a member of the application object.
// For now the window itself: created once over the platform's window record, told
// of its activation, closed by the default handling of WM_CLOSE. Its modes, input,
// position and title keys join it later.
#include "platform/WindowSystem.h"

#include <string>

class GameWindow : public WindowMessageHandler {
public:
    // The window's defaults when its creator gives none.
    static constexpr uint32_t kDefaultStyle = 0x00800000 | 0x00080000 | 0x00020000; // border, system menu, minimise box
    static constexpr uint32_t kDefaultExStyle = WS_EX_TOPMOST;

    GameWindow() = default;
    ~GameWindow() override;
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Creates the system window (hidden until shown); style 0 takes the defaults.
    // False when the platform refuses it.
    bool Create(WindowHandle parent, const PlatformRect& rect, const std::string& title, uint32_t style = 0,
                uint32_t exStyle = 0);
    bool HasWindow() const { return mhWnd != 0 && WindowSystem::Get().IsWindow(mhWnd); }
    WindowHandle GetHandle() const { return mhWnd; }
    // Destroys the system window, when there is one.
    void Destroy();

    bool HandleWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam,
                             MessageResult& result) override;

    // The one game window whose system window exists; null while there is none.
    static GameWindow* Get() { return spGameWindow; }

    bool mbMouseOutside = true;
    bool mbActive = false;

private:
    static GameWindow* spGameWindow;
    WindowHandle mhWnd = 0;
};
