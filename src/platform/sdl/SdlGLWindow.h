#pragma once
// A minimal SDL window with an OpenGL 3.3 core context, for the window back end of the
// Direct3D 8 device. The game window grows from it; this is only what the device needs:
// open, make current, size, position and swap.
#include "platform/GLContext.h"

#include <memory>
#include <string>

class SdlGLWindow final : public GLContext {
public:
    // Opens a window whose client area is width × height (full screen on the desktop's
    // mode when fullscreen), or null with the reason in `problem` (no video driver, no
    // display, no 3.3 core context).
    static std::unique_ptr<SdlGLWindow> Create(const char* title, int width, int height,
                                               bool fullscreen, std::string& problem);
    ~SdlGLWindow() override;

    bool MakeCurrent() override;
    bool HasWindow() const override { return true; }
    void GetDrawableSize(int& width, int& height) const override;
    void GetClientPosition(int& x, int& y) const override;
    void SetSwapInterval(int interval) override;
    void Swap() override;
    std::string Describe() const override { return "SDL window"; }

    // The SDL_Window.
    void* Window() const { return mWindow; }
    bool IsFullscreen() const;
    void SetClientSize(int width, int height);

private:
    SdlGLWindow() = default;
    void* mWindow = nullptr;
    void* mContext = nullptr;
};

// The desktop's size from SDL's video driver; false when SDL has no display.
bool SdlDesktopSize(int& width, int& height);
// Closes SDL's video driver once no window is left (the next use opens it again).
void SdlShutdownVideo();
