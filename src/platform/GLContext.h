#pragma once
// An OpenGL 3.3 core context the Direct3D 8 device draws with: made current on the
// calling thread, with the size of the window it shows in (none for a headless one)
// and a swap. The EGL one (platform/egl/) draws off screen only; the SDL one
// (platform/sdl/) belongs to the game window. No GL header is needed to use it.
#include <string>

class GLContext {
public:
    virtual ~GLContext() = default;

    virtual bool MakeCurrent() = 0;
    // False for a context without a window: it draws into framebuffer objects only.
    virtual bool HasWindow() const = 0;
    // The window's drawable size in pixels (0, 0 without a window).
    virtual void GetDrawableSize(int& width, int& height) const = 0;
    // The window's client area's top-left corner on the screen ((0, 0) without one).
    virtual void GetClientPosition(int& x, int& y) const = 0;
    virtual void SetSwapInterval(int interval) = 0;
    virtual void Swap() = 0;
    // What the context runs on, e.g. "EGL surfaceless" or "SDL window".
    virtual std::string Describe() const = 0;
};
