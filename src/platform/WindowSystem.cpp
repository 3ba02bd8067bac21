/*
 * Keeps a record for each window and a queue of messages, and brings messages to window handlers
 * in the same way whatever backend is installed. Create, Destroy and the activation calls change
 * the shared state first and then deliver at once, while posted messages wait in the queue until
 * Peek takes them and Dispatch delivers them. Both paths end in Deliver, which asks the window's
 * handler and falls back to DefaultProcessing. A handler may call back in during a delivery, even
 * to destroy its window, so state is settled beforehand and windows are looked up again by handle
 * afterwards.
 */
#include "platform/WindowSystem.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/InputSchedule.h"

#include <iterator>

void HeadlessWindowBackend::FrameStart(WindowSystem& windows, int frameNumber) {
    HeadlessInput::Get().Feed(windows, frameNumber);
}

WindowSystem::WindowSystem() = default;

WindowSystem& WindowSystem::Get() {
    static WindowSystem* system = new WindowSystem; // outlives static destruction
    return *system;
}

// Only the pointer changes: records made earlier stay, and later calls for them go to the new
// backend.
void WindowSystem::SetBackend(WindowBackend* backend) { mpBackend = backend ? backend : &mHeadless; }

WindowSystem::Record* WindowSystem::Find(WindowHandle window) {
    auto it = mWindows.find(window);
    return it == mWindows.end() ? nullptr : &it->second;
}

const WindowSystem::Record* WindowSystem::Find(WindowHandle window) const {
    auto it = mWindows.find(window);
    return it == mWindows.end() ? nullptr : &it->second;
}

WindowHandle WindowSystem::Create(const WindowCreateInfo& info, WindowMessageHandler* handler) {
    const WindowHandle window = mNextHandle++; // never reused: stale handles stay invalid
    Record r;
    r.handler = handler;
    r.insets = mpBackend->FrameInsets(info.style, info.exStyle);
    r.outer = info.rect;
    // One empty side is enough to replace the whole rectangle. The insets are added so that the
    // client area, not the frame, gets the default size: insets of 8 left, 31 top, 8 right and 8
    // bottom on a desktop at (0, 0) give an outer size of 816x639.
    if (r.outer.Width() <= 0 || r.outer.Height() <= 0) {
        const PlatformRect desk = mpBackend->DesktopRect();
        r.outer = {desk.left, desk.top,
                   desk.left + kDefaultClientWidth + r.insets.left + r.insets.right,
                   desk.top + kDefaultClientHeight + r.insets.top + r.insets.bottom};
    }
    r.title = info.title;
    r.parent = info.parent;
    r.style = info.style;
    r.exStyle = info.exStyle;
    r.topmost = (info.exStyle & WS_EX_TOPMOST) != 0;
    // The backend is asked before the record exists, so a refusal leaves nothing to undo; only the
    // handle number is used up. Calls that look the handle up during CreateNative do not find it
    // yet.
    if (!mpBackend->CreateNative(window, info)) return 0;
    // Stored before WM_CREATE so that the handler can already query or change the window through
    // its handle.
    mWindows.emplace(window, std::move(r));
    if (Deliver(window, WM_CREATE, 0, LParam(&info)) == -1) {
        Destroy(window);
        return 0;
    }
    if (!IsWindow(window)) return 0; // destroyed by its own creation
    if (info.style & WS_VISIBLE) Show(window, SW_SHOWNORMAL);
    return window;
}

bool WindowSystem::Destroy(WindowHandle window) {
    Record* r = Find(window);
    if (!r) return false;
    if (r->destroying) return true; // asked again from inside its own WM_DESTROY
    // Set before WM_DESTROY goes out: from here IsWindow is false, so the window can no longer be
    // posted to, activated or given the capture. The record itself stays until the handler
    // returns, so the handler can still read the title or rectangles.
    r->destroying = true;
    if (mActive == window) mActive = 0;
    if (mCapture == window) ReleaseCapture();
    Deliver(window, WM_DESTROY, 0, 0);
    mpBackend->DestroyNative(window);
    mWindows.erase(window);
    // Messages queued before the destruction began are dropped, so Peek does not hand out a dead
    // handle. Thread messages such as WM_QUIT carry window 0 and survive.
    for (auto it = mQueue.begin(); it != mQueue.end();)
        it = it->window == window ? mQueue.erase(it) : std::next(it);
    return true;
}

bool WindowSystem::IsWindow(WindowHandle window) const {
    const Record* r = Find(window);
    return r && !r->destroying;
}

WindowHandle WindowSystem::GetParent(WindowHandle window) const {
    const Record* r = Find(window);
    return r ? r->parent : 0;
}

bool WindowSystem::Show(WindowHandle window, int showCommand) {
    Record* r = Find(window);
    if (!r) return false;
    const bool was = r->visible;
    const bool show = showCommand != SW_HIDE;
    r->visible = show;
    if (was != show) mpBackend->ShowNative(window, show);
    // Showing a window again after hiding it does not activate it. Activate runs handlers that may
    // destroy the window, so the record is not touched after it and the result comes from the copy
    // in `was`.
    if (show && !r->everShown) {
        r->everShown = true;
        Activate(window);
    } else if (!show && mActive == window) {
        // The application stays active, and no other window is activated in place of the hidden
        // one.
        Deactivate(false);
    }
    return was;
}

bool WindowSystem::IsVisible(WindowHandle window) const {
    const Record* r = Find(window);
    return r && r->visible;
}

bool WindowSystem::GetClientRect(WindowHandle window, PlatformRect& out) const {
    const Record* r = Find(window);
    if (!r) return false;
    const int w = r->outer.Width() - r->insets.left - r->insets.right;
    const int h = r->outer.Height() - r->insets.top - r->insets.bottom;
    // A frame larger than the window gives an empty client area, not a negative one: an outer
    // width of 100 with insets of 60 on both sides comes to -20 and is reported as 0.
    out = {0, 0, w > 0 ? w : 0, h > 0 ? h : 0};
    return true;
}

bool WindowSystem::GetWindowRect(WindowHandle window, PlatformRect& out) const {
    const Record* r = Find(window);
    if (!r) return false;
    out = r->outer;
    return true;
}

bool WindowSystem::SetWindowRect(WindowHandle window, const PlatformRect& outer) {
    Record* r = Find(window);
    if (!r) return false;
    r->outer = outer;
    mpBackend->MoveNative(window, outer);
    return true;
}

bool WindowSystem::NoteMoved(WindowHandle window, const PlatformRect& outer) {
    Record* r = Find(window);
    if (!r) return false;
    r->outer = outer;
    return true;
}

namespace {
// Points near the ends of int (a script's huge position) stop there instead of overflowing.
int SaturatingSum(int a, int64_t b) {
    // For example 2147483647 + 100 gives 2147483647. The callers add the window edge and the inset
    // in 64 bits too, since that sum could itself leave the range of int.
    return int(std::clamp<int64_t>(int64_t(a) + b, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

PlatformPoint WindowSystem::ClientToScreen(WindowHandle window, PlatformPoint p) const {
    const Record* r = Find(window);
    if (!r) return p;
    return {SaturatingSum(p.x, int64_t(r->outer.left) + r->insets.left),
            SaturatingSum(p.y, int64_t(r->outer.top) + r->insets.top)};
}

PlatformPoint WindowSystem::ScreenToClient(WindowHandle window, PlatformPoint p) const {
    const Record* r = Find(window);
    if (!r) return p;
    return {SaturatingSum(p.x, -(int64_t(r->outer.left) + r->insets.left)),
            SaturatingSum(p.y, -(int64_t(r->outer.top) + r->insets.top))};
}

bool WindowSystem::IsTopmost(WindowHandle window) const {
    const Record* r = Find(window);
    return r && r->topmost;
}

bool WindowSystem::SetTopmost(WindowHandle window, bool topmost) {
    Record* r = Find(window);
    if (!r) return false;
    r->topmost = topmost;
    mpBackend->SetNativeTopmost(window, topmost);
    return true;
}

uint32_t WindowSystem::GetStyle(WindowHandle window) const {
    const Record* r = Find(window);
    return r ? r->style : 0;
}

uint32_t WindowSystem::GetExStyle(WindowHandle window) const {
    const Record* r = Find(window);
    // SetTopmost changes only the flag, not the stored style word, so the bit is taken from the
    // flag here: a window created with 0x8 and then made non-topmost reports 0.
    return r ? (r->exStyle & ~WS_EX_TOPMOST) | (r->topmost ? WS_EX_TOPMOST : 0) : 0;
}

bool WindowSystem::SetStyle(WindowHandle window, uint32_t style, uint32_t exStyle) {
    Record* r = Find(window);
    if (!r) return false;
    r->style = style;
    r->exStyle = exStyle;
    r->topmost = (exStyle & WS_EX_TOPMOST) != 0;
    mpBackend->SetNativeStyle(window, style, exStyle);
    return true;
}

bool WindowSystem::SetTitle(WindowHandle window, std::string_view title) {
    Record* r = Find(window);
    if (!r) return false;
    r->title.assign(title);
    mpBackend->SetNativeTitle(window, r->title);
    return true;
}

std::string WindowSystem::GetTitle(WindowHandle window) const {
    const Record* r = Find(window);
    return r ? r->title : std::string();
}

void WindowSystem::Activate(WindowHandle window) {
    if (!IsWindow(window)) return;
    // The flag is set before the message, so an Activate called from the handler does not announce
    // the application a second time. That nested call may also have activated this window already,
    // which the next check catches.
    if (!mAppActive) {
        mAppActive = true;
        Deliver(window, WM_ACTIVATEAPP, 1, 0);
    }
    if (mActive == window) return;
    // The old window hears that it lost the focus before the new one hears that it gained it.
    if (mActive) Deactivate(false);
    mActive = window;
    Deliver(window, WM_ACTIVATE, WA_ACTIVE, 0);
    Deliver(window, WM_SETFOCUS, 0, 0);
}

void WindowSystem::Deactivate(bool applicationToo) {
    const WindowHandle was = mActive;
    if (was) {
        // Cleared before the messages, so a handler that asks for the active window gets 0, and a
        // nested Deactivate does not tell this window twice.
        mActive = 0;
        Deliver(was, WM_KILLFOCUS, 0, 0);
        Deliver(was, WM_ACTIVATE, WA_INACTIVE, 0);
    }
    if (applicationToo && mAppActive) {
        mAppActive = false;
        // With no active window the news goes to the newest live one, so losing the application
        // focus is still reported if any window exists.
        const WindowHandle told = was ? was : InputTarget();
        if (told) Deliver(told, WM_ACTIVATEAPP, 0, 0);
    }
}

void WindowSystem::SetCapture(WindowHandle window) {
    if (!IsWindow(window)) return;
    mCapture = window;
    mpBackend->SetNativeCapture(window);
}

void WindowSystem::ReleaseCapture() {
    if (!mCapture) return;
    mCapture = 0;
    mpBackend->SetNativeCapture(0);
}

bool WindowSystem::TrackMouseLeave(WindowHandle window) {
    Record* r = Find(window);
    if (!r) return false;
    r->leaveRequested = true;
    return true;
}

bool WindowSystem::TakeMouseLeaveRequest(WindowHandle window) {
    Record* r = Find(window);
    if (!r || !r->leaveRequested) return false;
    r->leaveRequested = false;
    return true;
}

bool WindowSystem::Peek(WindowMessage& out) {
    mpBackend->Poll(*this);
    if (mQueue.empty()) return false;
    out = mQueue.front();
    mQueue.pop_front();
    return true;
}

bool WindowSystem::Translate(const WindowMessage& m) const {
    return m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN ||
           m.message == WM_SYSKEYUP;
}

MessageResult WindowSystem::Dispatch(const WindowMessage& m) {
    // A thread message has no handler to go to; the caller's loop must recognise WM_QUIT from what
    // Peek returned.
    if (!m.window) return 0;
    return Deliver(m.window, m.message, m.wParam, m.lParam);
}

MessageResult WindowSystem::Send(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    return Deliver(window, message, wParam, lParam);
}

bool WindowSystem::Post(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    // A window inside its own WM_DESTROY is refused as well, since its queued messages are about
    // to be removed.
    if (window && !IsWindow(window)) return false;
    mQueue.push_back({window, message, wParam, lParam});
    return true;
}

void WindowSystem::PostQuit(int exitCode) { mQueue.push_back({0, WM_QUIT, WParam(exitCode), 0}); }

void WindowSystem::Wait() {
    // Messages already queued are returned to at once; blocking with them pending would hold them
    // back until the next display event.
    if (mQueue.empty()) mpBackend->Wait(*this);
}

void WindowSystem::FrameStart(int frameNumber) { mpBackend->FrameStart(*this, frameNumber); }

WindowHandle WindowSystem::InputTarget() const {
    if (IsWindow(mActive)) return mActive;
    // Handles only grow and the map is ordered by them, so walking it backwards meets the newest
    // window first.
    for (auto it = mWindows.rbegin(); it != mWindows.rend(); ++it)
        if (!it->second.destroying) return it->first;
    return 0;
}

MessageResult WindowSystem::Deliver(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    Record* r = Find(window);
    if (!r) return 0;
    MessageResult result = 0;
    // The lookup above also finds a window being destroyed, which is how WM_DESTROY reaches its
    // handler. The handler may erase the record, so what follows uses the handle alone. An
    // unhandled message answers 0, so a WM_CREATE that nobody takes does not fail the creation.
    if (r->handler && r->handler->HandleWindowMessage(window, message, wParam, lParam, result)) return result;
    return DefaultProcessing(window, message, wParam, lParam);
}

MessageResult WindowSystem::DefaultProcessing(WindowHandle window, uint32_t message, WParam, LParam) {
    if (message == WM_CLOSE) Destroy(window);
    return 0;
}

void WindowSystem::Reset() {
    // The backend is neither replaced nor told to destroy its native windows. The handle counter
    // goes on as well, so handles from before the reset do not match windows made after it.
    mWindows.clear();
    mQueue.clear();
    mActive = 0;
    mCapture = 0;
    mAppActive = true;
}
