#pragma once
// An SDL window with an OpenGL 3.3 core context where the video driver offers one (a
// plain window where it does not, such as SDL's dummy driver): the Direct3D 8 device
// draws into it and the SDL window backend builds the game window on it.
#include "platform/GLContext.h"

#include <cstdint>
#include <memory>
#include <string>

union SDL_Event;

class SdlGLWindow final : public GLContext {
public:
    // Opens a window whose client area is width × height (full screen on the desktop's
    // mode when fullscreen), or null with the reason in `problem` (no video driver, no
    // display, no 3.3 core context).
    static std::unique_ptr<SdlGLWindow> Create(const char* title, int width, int height,
                                               bool fullscreen, std::string& problem);
    struct Request {
        const char* title = "";
        int x = 0, y = 0;          // the client area's top-left corner on the screen
        int width = 0, height = 0; // the client area
        bool fullscreen = false;   // the desktop's mode, never a mode change
        bool hidden = false;
        bool topmost = false;
    };
    // Opens the window with an OpenGL context when it can, else without one; null (with
    // the reason) only when no window can be opened at all.
    static std::unique_ptr<SdlGLWindow> Open(const Request& request, std::string& problem);
    ~SdlGLWindow() override;

    bool HasWindow() const override { return mContext != nullptr; }
    // The size the window really has, which after a switch to full screen is not
    // always the screen's (a display without a window manager leaves it as it was).
    // Asked for once after each change of the window (SizeChanged, NoteEvent).
    void GetDrawableSize(int& width, int& height) const override;
    // The same in SDL's window coordinates, those of its mouse events.
    void GetWindowSize(int& width, int& height) const;
    void GetClientPosition(int& x, int& y) const override;
    void SetSwapInterval(int interval) override;
    void Swap() override;
    std::string Describe() const override { return "SDL window"; }

    // The SDL_Window.
    void* Window() const { return mWindow; }
    bool IsFullscreen() const;
    void SetFullscreen(bool fullscreen);
    void SetClientSize(int width, int height);
    uint32_t WindowId() const;
    // The window was or may have been resized, moved or switched to or from full screen:
    // its size is asked for again when next needed. The switches and resizes above call it.
    void SizeChanged() { mServerSizeAsked = false; }
    // An event from SDL's queue: those that tell of a change of this window's size
    // (SDL's own, and the X server's that SDL passes on) call SizeChanged.
    void NoteEvent(const SDL_Event& event);

private:
    SdlGLWindow() = default;
    bool Activate() override;
    bool ServerSize(int& width, int& height) const;
    void* mWindow = nullptr;
    void* mContext = nullptr;
    mutable bool mServerSizeAsked = false;
    mutable bool mHasServerSize = false;
    mutable int mServerWidth = 0, mServerHeight = 0;
};

// The desktop's size from SDL's video driver; false when SDL has no display.
bool SdlDesktopSize(int& width, int& height);
// Closes SDL's video driver once no window is left (the next use opens it again).
void SdlShutdownVideo();
