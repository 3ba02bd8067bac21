#include "app/GameWindow.h"

GameWindow* GameWindow::spGameWindow = nullptr;

GameWindow::~GameWindow() { Destroy(); }

bool GameWindow::Create(WindowHandle parent, const PlatformRect& rect, const std::string& title, uint32_t style,
                        uint32_t exStyle) {
    if (mhWnd) return true;
    WindowCreateInfo info;
    info.parent = parent;
    info.rect = rect;
    info.title = title;
    info.style = style ? style : kDefaultStyle;
    info.exStyle = exStyle ? exStyle : kDefaultExStyle;
    return WindowSystem::Get().Create(info, this) != 0;
}

void GameWindow::Destroy() {
    if (mhWnd) WindowSystem::Get().Destroy(mhWnd);
    // WM_DESTROY has cleared the handle; a record the window layer dropped without
    // messages (its reset) has not.
    if (spGameWindow == this) spGameWindow = nullptr;
    mhWnd = 0;
    mbActive = false;
}

bool GameWindow::HandleWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam,
                                     MessageResult& result) {
    switch (message) {
    case WM_CREATE:
        mhWnd = window;
        spGameWindow = this;
        result = 0;
        return true;
    case WM_ACTIVATE:
        mbActive = (wParam & 0xFFFF) != WA_INACTIVE;
        return false;
    case WM_CLOSE:
        // Default processing destroys the window.
        if (spGameWindow == this) spGameWindow = nullptr;
        return false;
    case WM_DESTROY:
        if (spGameWindow == this) spGameWindow = nullptr;
        mhWnd = 0;
        mbActive = false;
        result = 0;
        return true;
    default:
        return false;
    }
}
