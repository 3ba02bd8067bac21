#pragma once
// An OpenGL 3.3 core context the Direct3D 8 device draws with: made current on the
// calling thread, with the size of the window it shows in (none for a headless one)
// and a swap. The EGL one (platform/egl/) draws off screen only; the SDL one
// (platform/sdl/) belongs to the game window. No GL header is needed to use it.
#include <atomic>
#include <cstdint>
#include <string>

class GLContext {
public:
    GLContext() : mId(sNextId.fetch_add(1, std::memory_order_relaxed)) {}
    virtual ~GLContext() = default;
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Makes the context current on the calling thread. The device asks before every
    // draw and every buffer it binds, and the driver's own question costs a system call
    // through GLVND, so the thread remembers which context it made current here: the
    // contexts of the engine change hands only through this call (or say otherwise
    // with ForgetCurrent). Ids, never reused, keep a context made where a gone one was
    // from passing for it.
    bool MakeCurrent() {
        if (tCurrent == mId) return true;
        tCurrent = Activate() ? mId : 0;
        return tCurrent == mId;
    }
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

protected:
    // Makes the context current on the calling thread, asking the driver.
    virtual bool Activate() = 0;
    // The calling thread's current context changed other than through MakeCurrent (a
    // context was made, which the driver makes current): the next MakeCurrent asks.
    static void ForgetCurrent() { tCurrent = 0; }

private:
    static inline std::atomic<uint64_t> sNextId{1};
    static inline thread_local uint64_t tCurrent = 0;   // 0: not known
    const uint64_t mId;
};
