#include "platform/sdl/SdlGLWindow.h"

#include <SDL.h>
#ifdef VQ_PLATFORM_HAVE_X11
#include <SDL_syswm.h>
#endif

#ifdef ENGINE_SANITIZE
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#endif

namespace {

bool InitVideo(std::string& problem) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        problem = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
#if defined(VQ_PLATFORM_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    // The X server's own events pass through (SdlGLWindow::NoteEvent): SDL does not
    // report every resize the server makes as one of its own.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
    return true;
}

#if defined(VQ_PLATFORM_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
bool X11Info(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}
#endif

// The window's size as the X server has it. SDL's own record is not that: asked for
// full screen where no window manager acts on the request (a display without one),
// SDL records the screen's size while the window keeps its own. False where the
// window is no X window or the engine is built without Xlib.
bool X11WindowSize(SDL_Window* window, int& width, int& height) {
#if defined(VQ_PLATFORM_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!X11Info(window, info)) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
#else
    (void)window;
    (void)width;
    (void)height;
    return false;
#endif
}

} // namespace

std::unique_ptr<SdlGLWindow> SdlGLWindow::Create(const char* title, int width, int height,
                                                 bool fullscreen, std::string& problem) {
    problem.clear();
    if (!InitVideo(problem)) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const Uint32 flags =
        Uint32(SDL_WINDOW_OPENGL) | (fullscreen ? Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP) : Uint32(0));
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    if (!window) {
        problem = std::string("SDL window: ") + SDL_GetError();
        return nullptr;
    }
    // SDL makes the new context current.
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ForgetCurrent();
    if (!context) {
        problem = std::string("SDL OpenGL 3.3 core context: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        return nullptr;
    }
    std::unique_ptr<SdlGLWindow> result(new SdlGLWindow);
    result->mWindow = window;
    result->mContext = context;
    return result;
}

std::unique_ptr<SdlGLWindow> SdlGLWindow::Open(const Request& request, std::string& problem) {
    problem.clear();
    if (!InitVideo(problem)) return nullptr;
    Uint32 flags = (request.fullscreen ? Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP) : Uint32(0)) |
                   (request.hidden ? Uint32(SDL_WINDOW_HIDDEN) : Uint32(SDL_WINDOW_SHOWN)) |
                   (request.topmost ? Uint32(SDL_WINDOW_ALWAYS_ON_TOP) : Uint32(0));
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    std::unique_ptr<SdlGLWindow> result(new SdlGLWindow);
    SDL_Window* window = SDL_CreateWindow(request.title, request.x, request.y, request.width, request.height,
                                          flags | Uint32(SDL_WINDOW_OPENGL));
    if (window) {
        result->mContext = SDL_GL_CreateContext(window);
        ForgetCurrent();
        if (!result->mContext) {
            SDL_DestroyWindow(window);
            window = nullptr;
        }
    }
    // The driver has no OpenGL (the dummy one): a plain window; the device draws headless.
    if (!window) window = SDL_CreateWindow(request.title, request.x, request.y, request.width, request.height, flags);
    if (!window) {
        problem = std::string("SDL window: ") + SDL_GetError();
        return nullptr;
    }
    result->mWindow = window;
    return result;
}

SdlGLWindow::~SdlGLWindow() {
    if (mContext) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(mContext));
    SDL_DestroyWindow(static_cast<SDL_Window*>(mWindow));
}

bool SdlGLWindow::Activate() {
    if (!mContext) return false;
    if (SDL_GL_GetCurrentContext() == mContext) return true;
    return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(mWindow),
                              static_cast<SDL_GLContext>(mContext)) == 0;
}

// A round trip to the X server each present would cost a frame's time on a remote
// display: the size is asked for once after each change.
bool SdlGLWindow::ServerSize(int& width, int& height) const {
    if (!mServerSizeAsked) {
        mHasServerSize = X11WindowSize(static_cast<SDL_Window*>(mWindow), mServerWidth, mServerHeight);
        mServerSizeAsked = true;
    }
    if (!mHasServerSize) return false;
    width = mServerWidth;
    height = mServerHeight;
    return true;
}

// Under X a window's pixels are its drawable's.
void SdlGLWindow::GetDrawableSize(int& width, int& height) const {
    if (!ServerSize(width, height)) SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(mWindow), &width, &height);
}

void SdlGLWindow::GetWindowSize(int& width, int& height) const {
    if (!ServerSize(width, height)) SDL_GetWindowSize(static_cast<SDL_Window*>(mWindow), &width, &height);
}

void SdlGLWindow::NoteEvent(const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT && event.window.windowID == WindowId()) {
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_RESTORED: SizeChanged(); break;
        default: break;
        }
    }
#if defined(VQ_PLATFORM_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    // A window manager that carries out a switch to full screen gives the window the
    // screen's size after the switch returned, and SDL, whose record holds that size
    // already, reports nothing: the server's own notice tells.
    if (event.type == SDL_SYSWMEVENT && event.syswm.msg && event.syswm.msg->subsystem == SDL_SYSWM_X11 &&
        event.syswm.msg->msg.x11.event.type == ConfigureNotify) {
        SDL_SysWMinfo info;
        if (X11Info(static_cast<SDL_Window*>(mWindow), info) &&
            event.syswm.msg->msg.x11.event.xconfigure.window == info.info.x11.window)
            SizeChanged();
    }
#endif
}

void SdlGLWindow::GetClientPosition(int& x, int& y) const {
    SDL_GetWindowPosition(static_cast<SDL_Window*>(mWindow), &x, &y);
}

void SdlGLWindow::SetSwapInterval(int interval) {
    if (!MakeCurrent()) return;
    // Drivers without adaptive control refuse some intervals; the frame still shows.
    SDL_GL_SetSwapInterval(interval);
}

void SdlGLWindow::Swap() {
    if (mContext) SDL_GL_SwapWindow(static_cast<SDL_Window*>(mWindow));
}

bool SdlGLWindow::IsFullscreen() const {
    return (SDL_GetWindowFlags(static_cast<SDL_Window*>(mWindow)) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SdlGLWindow::SetFullscreen(bool fullscreen) {
    SDL_SetWindowFullscreen(static_cast<SDL_Window*>(mWindow), fullscreen ? Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0);
    SizeChanged();
}

uint32_t SdlGLWindow::WindowId() const { return SDL_GetWindowID(static_cast<SDL_Window*>(mWindow)); }

void SdlGLWindow::SetClientSize(int width, int height) {
    SDL_SetWindowSize(static_cast<SDL_Window*>(mWindow), width, height);
    SizeChanged();
}

bool SdlDesktopSize(int& width, int& height) {
    std::string problem;
    if (!InitVideo(problem)) return false;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    width = mode.w;
    height = mode.h;
    return true;
}

#ifdef ENGINE_SANITIZE
namespace {

// Closing SDL's video unloads the GL driver; its allocations kept for the process's
// life would then reach the leak checker without a library name to suppress them by.
// Sanitizer builds keep the drivers loaded.
int PinDriver(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libGLX_mesa") ||
                 std::strstr(name, "libgallium")))
        dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

} // namespace
#endif

void SdlShutdownVideo() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
#ifdef ENGINE_SANITIZE
    dl_iterate_phdr(PinDriver, nullptr);
#endif
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
