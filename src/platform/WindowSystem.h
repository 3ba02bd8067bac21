#pragma once
// The window layer: window records, the thread's message queue and message delivery.
// The records, the queue, sending, posting, dispatching and default processing are the
// same for every backend; a WindowBackend supplies the real side (native windows, the
// events of a real display, blocking waits). The headless backend has no display: it
// lays windows out without a frame on a 1920x1080 desktop, returns from waits at once
// and feeds the injected input schedule (HeadlessInput) at each frame start.
//
// Main thread only.
#include "platform/WindowMessages.h"

#include <deque>
#include <map>
#include <string>
#include <string_view>

class GLContext;
class WindowSystem;

// The receiver of a window's messages.
class WindowMessageHandler {
public:
    virtual ~WindowMessageHandler() = default;
    // True when the message is handled: `result` is its answer and default processing
    // is skipped. False leaves it to default processing (WM_CLOSE then destroys the window).
    virtual bool HandleWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam,
                                     MessageResult& result) = 0;
};

struct WindowCreateInfo {
    WindowHandle parent = 0;
    // The outer rectangle in screen pixels; an empty one gives the default
    // (800x600 client area at the desktop's top-left corner).
    PlatformRect rect;
    std::string title;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    void* param = nullptr; // handed on to WM_CREATE's handler with this record
};

// Style bit: the window is shown (and activated) as it is created.
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
// Style bit: a window without frame or caption; a real display shows a game window
// with it full screen.
inline constexpr uint32_t WS_POPUP = 0x80000000;
// Extended style bit: the window stays above windows without it.
inline constexpr uint32_t WS_EX_TOPMOST = 0x00000008;

class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    // The frame a window of this style gets around its client area (pixels per side).
    virtual PlatformRect FrameInsets(uint32_t style, uint32_t exStyle) const = 0;
    virtual PlatformRect DesktopRect() const = 0;
    // False refuses the window (creation fails before WM_CREATE).
    virtual bool CreateNative(WindowHandle, const WindowCreateInfo&) { return true; }
    virtual void DestroyNative(WindowHandle) {}
    virtual void ShowNative(WindowHandle, bool /*visible*/) {}
    virtual void MoveNative(WindowHandle, const PlatformRect& /*outer*/) {}
    virtual void SetNativeTopmost(WindowHandle, bool /*topmost*/) {}
    virtual void SetNativeStyle(WindowHandle, uint32_t /*style*/, uint32_t /*exStyle*/) {}
    virtual void SetNativeTitle(WindowHandle, const std::string&) {}
    virtual void SetNativeCapture(WindowHandle) {}
    // Moves the display's pending events into the queue.
    virtual void Poll(WindowSystem&) {}
    // Blocks until an event is pending.
    virtual void Wait(WindowSystem&) {}
    // A frame of the engine begins.
    virtual void FrameStart(WindowSystem&, int /*frameNumber*/) {}
    // The OpenGL context a device draws into the window with; null for none.
    virtual GLContext* GetGLContext(WindowHandle) { return nullptr; }
};

class HeadlessWindowBackend final : public WindowBackend {
public:
    static constexpr PlatformRect kDesktop{0, 0, 1920, 1080};
    PlatformRect FrameInsets(uint32_t, uint32_t) const override { return {}; }
    PlatformRect DesktopRect() const override { return kDesktop; }
    void FrameStart(WindowSystem& windows, int frameNumber) override;
};

class WindowSystem {
public:
    static constexpr int kDefaultClientWidth = 800;
    static constexpr int kDefaultClientHeight = 600;

    // The one window system of the process.
    static WindowSystem& Get();
    // Installs a backend (not owned); null restores the headless one.
    void SetBackend(WindowBackend* backend);
    WindowBackend& Backend() const { return *mpBackend; }
    // False while the headless backend stands behind the windows: nobody sees them.
    bool HasDisplay() const { return mpBackend != &mHeadless; }

    // Creates the record, then delivers WM_CREATE (lParam: the WindowCreateInfo) to the
    // handler before returning; a WM_CREATE answer of -1 destroys the window again and
    // creation fails (0).
    WindowHandle Create(const WindowCreateInfo& info, WindowMessageHandler* handler);
    // Delivers WM_DESTROY, then removes the record and the messages queued for it.
    bool Destroy(WindowHandle window);
    bool IsWindow(WindowHandle window) const;
    // The owner given at creation; 0 for none or no window.
    WindowHandle GetParent(WindowHandle window) const;

    // Shows or hides; the first show of a window activates it. Returns whether it was visible.
    bool Show(WindowHandle window, int showCommand);
    bool IsVisible(WindowHandle window) const;

    // The client area (0, 0, width, height) and the outer rectangle in screen pixels;
    // false for no window.
    bool GetClientRect(WindowHandle window, PlatformRect& out) const;
    bool GetWindowRect(WindowHandle window, PlatformRect& out) const;
    // Moves and sizes the outer rectangle.
    bool SetWindowRect(WindowHandle window, const PlatformRect& outer);
    // Records where the display has moved the window (the user's move), without
    // moving it again.
    bool NoteMoved(WindowHandle window, const PlatformRect& outer);
    // Screen and client points; unchanged for no window.
    PlatformPoint ClientToScreen(WindowHandle window, PlatformPoint p) const;
    PlatformPoint ScreenToClient(WindowHandle window, PlatformPoint p) const;
    // The topmost layer (WS_EX_TOPMOST at creation).
    bool IsTopmost(WindowHandle window) const;
    bool SetTopmost(WindowHandle window, bool topmost);
    // The style words: the window's look (WS_POPUP: full screen on a real display) and
    // its extended style (WS_EX_TOPMOST follows the topmost layer). 0 for no window.
    uint32_t GetStyle(WindowHandle window) const;
    uint32_t GetExStyle(WindowHandle window) const;
    bool SetStyle(WindowHandle window, uint32_t style, uint32_t exStyle);
    bool SetTitle(WindowHandle window, std::string_view title);
    std::string GetTitle(WindowHandle window) const;
    PlatformRect GetDesktopRect() const { return mpBackend->DesktopRect(); }
    // The window's drawing context (the backend's); null for none.
    GLContext* GetGLContext(WindowHandle window) const { return IsWindow(window) ? mpBackend->GetGLContext(window) : nullptr; }

    // Activation. Activate delivers WM_ACTIVATEAPP (when the application was inactive),
    // WM_ACTIVATE and WM_SETFOCUS; Deactivate delivers WM_KILLFOCUS and WM_ACTIVATE to the
    // active window and, when the application loses the focus, WM_ACTIVATEAPP.
    WindowHandle GetActiveWindow() const { return mActive; }
    bool IsApplicationActive() const { return mAppActive; }
    void Activate(WindowHandle window);
    void Deactivate(bool applicationToo);

    // Mouse capture: mouse messages go to the capturing window.
    void SetCapture(WindowHandle window);
    void ReleaseCapture();
    WindowHandle GetCapture() const { return mCapture; }
    // Asks for one WM_MOUSELEAVE when the mouse leaves the window's client area.
    bool TrackMouseLeave(WindowHandle window);
    // True (and the request dropped) when a leave request is pending for the window.
    bool TakeMouseLeaveRequest(WindowHandle window);

    // The queue. Peek takes the oldest message (false when none); WM_QUIT has no window
    // and its wParam is the exit code. Messages posted after a quit stay behind it.
    bool Peek(WindowMessage& out);
    // Key messages are taken as translated; nothing is added to the queue.
    bool Translate(const WindowMessage& message) const;
    // Delivers to the message's window; 0 for a message without a live window.
    MessageResult Dispatch(const WindowMessage& message);
    // Delivers at once; 0 for no window.
    MessageResult Send(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
    // Queues; false for a handle that is no live window (0 queues a thread message).
    bool Post(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
    void PostQuit(int exitCode);
    // Blocks until a message is pending (headless: returns at once).
    void Wait();
    size_t QueuedCount() const { return mQueue.size(); }

    // Tells the backend that a frame of the engine begins (the headless one feeds the
    // injected input scheduled for it).
    void FrameStart(int frameNumber);

    // The window input goes to: the active window, else the newest window; 0 when none.
    WindowHandle InputTarget() const;

    // Default processing of a message no handler took: WM_CLOSE destroys the window.
    MessageResult DefaultProcessing(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);

    // Back to the start state: records and queue dropped without messages, the
    // application active, no capture. For test fixtures and a restart.
    void Reset();

private:
    struct Record {
        WindowMessageHandler* handler = nullptr;
        PlatformRect outer;
        PlatformRect insets;
        std::string title;
        WindowHandle parent = 0;
        uint32_t style = 0, exStyle = 0;
        bool visible = false;
        bool topmost = false;
        bool everShown = false;
        bool destroying = false;
        bool leaveRequested = false;
    };
    WindowSystem();
    Record* Find(WindowHandle window);
    const Record* Find(WindowHandle window) const;
    MessageResult Deliver(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);

    HeadlessWindowBackend mHeadless;
    WindowBackend* mpBackend = &mHeadless;
    std::map<WindowHandle, Record> mWindows;
    std::deque<WindowMessage> mQueue;
    WindowHandle mNextHandle = 0x100;
    WindowHandle mActive = 0;
    WindowHandle mCapture = 0;
    bool mAppActive = true;
};
