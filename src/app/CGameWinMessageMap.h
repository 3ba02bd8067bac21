#pragma once
// A mode of the game window: it gets the messages the window does not settle itself
// and three hooks of every frame.
#include "platform/WindowMessages.h"

class CGameWinMessageMap {
public:
    virtual void Enter() = 0;
    virtual void Exit() = 0;
    // After the scenes are drawn, in a scene pass of its own, before the present.
    virtual void DrawOverlay() = 0;
    // Before any scene is drawn.
    virtual void PreRender() {}
    // After the frame is presented.
    virtual void PostPresent() {}
    virtual ~CGameWinMessageMap() = default;
    // True when the mode settles the message (with `result`); only map 0 is served.
    virtual bool HandleMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam,
                               MessageResult& result, uint32_t mapId) = 0;
};
