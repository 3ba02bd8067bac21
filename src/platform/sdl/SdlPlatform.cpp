/*
 * Connects the engine's window, input, clock and message-box interfaces to SDL2.
 * InstallSdlPlatform starts SDL's video and registers one SdlWindowBackend, whose own mouse and
 * keyboard objects are registered with it; UninstallSdlPlatform undoes this in an order that keeps
 * no pointer into the deleted backend. While installed, Poll drains SDL's queue and Translate
 * turns the events into posted window messages, updating the held keys and the tracked mouse
 * position on the way. Two maps tie the engine's window handles to SDL windows and SDL ids back to
 * handles, and must change together.
 */
#include "platform/sdl/SdlPlatform.h"

#include "platform/DebugOutput.h"
#include "platform/KeyboardState.h"
#include "platform/Letterbox.h"
#include "platform/MessageBoxes.h"
#include "platform/PlatformClock.h"
#include "platform/PlatformMouse.h"
#include "platform/sdl/SdlGLWindow.h"

#include <SDL.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>

// Tests the symbol before the position: on a French layout the key in the US Q position has the
// keycode 'a' and gives 'A' (65), not 'Q'.
int SdlVirtualKey(int scancode, int keycode) {
    if (keycode >= 'a' && keycode <= 'z') return keycode - 'a' + 'A';
    if (keycode >= '0' && keycode <= '9') return keycode;
    // Reached when the symbol is no Latin letter or digit, as on a Cyrillic layout; the key then
    // counts as the US one in its place.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
    // SDL numbers 0 after 9, so the arithmetic for 1 to 9 cannot cover it; the keypad's 0 is apart
    // for the same reason.
    if (scancode == SDL_SCANCODE_0) return '0';
    // F10 becomes 112 + 9 = 121, the value of kVkF10. F13 and above have no case and end at 0.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return 112 + (scancode - SDL_SCANCODE_F1);
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) return 97 + (scancode - SDL_SCANCODE_KP_1);
    switch (scancode) {
    // Left and right modifiers share one code, so the held-key state does not tell the two sides
    // apart.
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return VK_Shift;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return VK_Control;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return VK_Alt;
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_CLEAR: return 12;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_PAUSE: return 19;
    case SDL_SCANCODE_CAPSLOCK: return 20;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_SPACE: return 32;
    case SDL_SCANCODE_PAGEUP: return 33;
    case SDL_SCANCODE_PAGEDOWN: return 34;
    case SDL_SCANCODE_END: return 35;
    case SDL_SCANCODE_HOME: return 36;
    case SDL_SCANCODE_LEFT: return 37;
    case SDL_SCANCODE_UP: return 38;
    case SDL_SCANCODE_RIGHT: return 39;
    case SDL_SCANCODE_DOWN: return 40;
    case SDL_SCANCODE_PRINTSCREEN: return 44;
    case SDL_SCANCODE_INSERT: return 45;
    case SDL_SCANCODE_DELETE: return 46;
    case SDL_SCANCODE_LGUI: return 91;
    case SDL_SCANCODE_RGUI: return 92;
    case SDL_SCANCODE_APPLICATION: return 93;
    case SDL_SCANCODE_KP_0: return 96;
    case SDL_SCANCODE_KP_MULTIPLY: return 106;
    case SDL_SCANCODE_KP_PLUS: return 107;
    case SDL_SCANCODE_KP_MINUS: return 109;
    case SDL_SCANCODE_KP_PERIOD: return 110;
    case SDL_SCANCODE_KP_DIVIDE: return 111;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 144;
    case SDL_SCANCODE_SCROLLLOCK: return 145;
    // From here on punctuation goes by its place on a US keyboard, whatever the user's layout
    // prints there.
    case SDL_SCANCODE_SEMICOLON: return 186;
    case SDL_SCANCODE_EQUALS: return 187;
    case SDL_SCANCODE_COMMA: return 188;
    case SDL_SCANCODE_MINUS: return 189;
    case SDL_SCANCODE_PERIOD: return 190;
    case SDL_SCANCODE_SLASH: return 191;
    case SDL_SCANCODE_GRAVE: return 192;
    case SDL_SCANCODE_LEFTBRACKET: return 219;
    case SDL_SCANCODE_BACKSLASH: return 220;
    case SDL_SCANCODE_RIGHTBRACKET: return 221;
    case SDL_SCANCODE_APOSTROPHE: return 222;
    // Translate drops a key with code 0: no message is posted and no held state changes.
    default: return 0;
    }
}

namespace {

// Windows treats F10 as a system key even without Alt; Translate does the same.
constexpr int kVkF10 = 121;

// True when SDL runs without a display a person could see.
bool Displayless() {
    // The driver is null until SDL's video has started, which counts as having no display too.
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
}

// ---------------------------------------------------------------------------

class SdlKeyboard final : public KeyboardState {
public:
    // Codes outside 1 to 255 read as not held, so a caller may pass any integer.
    bool IsKeyDown(int virtualKey) const override {
        return virtualKey > 0 && virtualKey < int(mHeld.size()) && mHeld[size_t(virtualKey)];
    }
    // Indexed by virtual-key code. Translate writes it as events are taken from the queue, so it
    // is as fresh as the last Poll.
    std::bitset<256> mHeld;
};

// Keeps its own copy of the mouse position instead of asking SDL: events and SetPosition update
// it, and each update passes through Clamp, so it stays inside the clip or the desktop.
class SdlMouse final : public PlatformMouse {
public:
    PlatformPoint GetPosition() const override { return mPosition; }
    void SetPosition(PlatformPoint screen) override {
        mPosition = Clamp(screen);
        SDL_WarpMouseGlobal(mPosition.x, mPosition.y);
    }
    void SetClip(const PlatformRect* rect) override {
        // A null or empty rectangle lifts the clip.
        mHasClip = rect && rect->Width() > 0 && rect->Height() > 0;
        if (mHasClip) mClip = *rect;
        // Pulls the stored position into the new clip at once, before the next motion event
        // arrives; the system's pointer is not warped here.
        mPosition = Clamp(mPosition);
        if (mApplyClip) mApplyClip(mHasClip ? &mClip : nullptr);
    }
    // Confines the system's mouse (set by the window backend).
    std::function<void(const PlatformRect*)> mApplyClip;
    PlatformRect GetClip() const override { return mHasClip ? mClip : WindowSystem::Get().GetDesktopRect(); }
    int ShowCursor(bool show) override {
        // A counter as in Win32, not a switch: from 0, two hides give -2, and the pointer returns
        // only after two shows bring it back to 0.
        mShowCount += show ? 1 : -1;
        SDL_ShowCursor(mShowCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
        return mShowCount;
    }
    // Leaves mShowCount alone, so the next ShowCursor call decides by the count again.
    void ClearCursorShape() override { SDL_ShowCursor(SDL_DISABLE); }
    // The mouse as the events report it, in screen pixels.
    void Track(PlatformPoint screen) { mPosition = Clamp(screen); }
    bool HasClip() const { return mHasClip; }

private:
    PlatformPoint Clamp(PlatformPoint p) const {
        // Right and bottom are exclusive: a clip from 0 to 800 allows x up to 799. The inner
        // std::max keeps the upper bound from falling below the lower one, which std::clamp does
        // not permit.
        const PlatformRect r = GetClip();
        return {std::clamp(p.x, r.left, std::max(r.left, r.right - 1)),
                std::clamp(p.y, r.top, std::max(r.top, r.bottom - 1))};
    }
    PlatformPoint mPosition;
    // Holds a meaningful rectangle only while mHasClip is true.
    PlatformRect mClip;
    bool mHasClip = false;
    int mShowCount = 0;
};

// Shows a Win32-style message box through SDL and returns the ID of the pressed button; when no
// box can be shown or none of its buttons was pressed, HeadlessMessageBoxes gives the answer.
class SdlMessageBoxes final : public MessageBoxes {
public:
    int Show(WindowHandle owner, const char* text, const char* caption, uint32_t style) override {
        if (Displayless()) {
            std::fputs("MessageBox: no display for the box; it is answered as without a window\n", stderr);
            return HeadlessMessageBoxes::Instance().Show(owner, text, caption, style);
        }
        struct Set {
            int count;
            int answers[3];
            const char* names[3];
        };
        // The order follows the Win32 button styles 0 (MB_OK) to 6 (MB_CANCELTRYCONTINUE), because
        // the style's low four bits index the table.
        static const Set kSets[] = {
            {1, {IDOK}, {"OK"}},
            {2, {IDOK, IDCANCEL}, {"OK", "Cancel"}},
            {3, {IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}},
            {3, {IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}},
            {2, {IDYES, IDNO}, {"Yes", "No"}},
            {2, {IDRETRY, IDCANCEL}, {"Retry", "Cancel"}},
            {3, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, {"Cancel", "Try Again", "Continue"}},
        };
        const uint32_t buttons = style & 0xF;
        // Style 0x24 has the low bits 4 and picks Yes and No; values of 7 and above fall back to
        // the single OK.
        const Set& set = kSets[buttons < std::size(kSets) ? buttons : 0];
        SDL_MessageBoxButtonData data[3];
        for (int i = 0; i < set.count; ++i) {
            data[i].flags = i == 0 ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
            data[i].buttonid = set.answers[i];
            data[i].text = set.names[i];
        }
        // Only the error and warning icons are told apart; a question, an information icon or none
        // at all shows as information.
        const uint32_t icon = style & 0xF0;
        SDL_MessageBoxData box{};
        box.flags = icon == MB_ICONHAND ? SDL_MESSAGEBOX_ERROR
                    : icon == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                                 : SDL_MESSAGEBOX_INFORMATION;
        box.title = caption ? caption : "";
        box.message = text ? text : "";
        box.numbuttons = set.count;
        box.buttons = data;
        int answer = 0;
        // SDL reports -1 when the box is closed without a button, and that is no valid ID to
        // return.
        if (SDL_ShowMessageBox(&box, &answer) != 0 || answer < 0) {
            std::fputs("MessageBox: the box could not be shown; it is answered as without a window\n", stderr);
            return HeadlessMessageBoxes::Instance().Show(owner, text, caption, style);
        }
        return answer;
    }
};

// ---------------------------------------------------------------------------

class SdlWindowBackend final : public WindowBackend {
public:
    // With no insets the outer and client rectangles are the same, which lets MoveNative use the
    // outer size as the client size.
    PlatformRect FrameInsets(uint32_t, uint32_t) const override { return {}; }

    // Returns the box around all displays. A 1920x1080 display at (0, 0) with a 1280x1024 one at
    // (-1280, 0) gives -1280, 0, 1920, 1080. The first readable display is taken as it is, so that
    // the empty starting rectangle does not pull the origin in; with none readable the headless
    // desktop is used.
    PlatformRect DesktopRect() const override {
        PlatformRect all;
        bool any = false;
        const int displays = SDL_GetNumVideoDisplays();
        for (int i = 0; i < displays; ++i) {
            SDL_Rect r;
            if (SDL_GetDisplayBounds(i, &r) != 0) continue;
            const PlatformRect d{r.x, r.y, r.x + r.w, r.y + r.h};
            all = any ? PlatformRect{std::min(all.left, d.left), std::min(all.top, d.top),
                                     std::max(all.right, d.right), std::max(all.bottom, d.bottom)}
                      : d;
            any = true;
        }
        return any ? all : HeadlessWindowBackend::kDesktop;
    }

    // Opens the SDL window first and enters it in the maps only on success, so a failure leaves no
    // trace in them.
    bool CreateNative(WindowHandle window, const WindowCreateInfo& info) override {
        PlatformRect rect = info.rect;
        // A rectangle without area loses its position as well as its size: the window opens at (0,
        // 0) with the default size.
        if (rect.Width() <= 0 || rect.Height() <= 0)
            rect = {0, 0, WindowSystem::kDefaultClientWidth, WindowSystem::kDefaultClientHeight};
        SdlGLWindow::Request request;
        request.title = info.title.c_str();
        request.x = rect.left;
        request.y = rect.top;
        request.width = rect.Width();
        request.height = rect.Height();
        request.hidden = true; // shown by the window layer's Show
        request.topmost = (info.exStyle & WS_EX_TOPMOST) != 0;
        std::string problem;
        std::unique_ptr<SdlGLWindow> made = SdlGLWindow::Open(request, problem);
        if (!made) {
            WriteEscaped(stderr, (problem + "\n").c_str());
            return false;
        }
        Native& n = mWindows[window];
        n.window = std::move(made);
        n.client = {rect.Width(), rect.Height()};
        mById[n.window->WindowId()] = window;
        return true;
    }

    void DestroyNative(WindowHandle window) override {
        auto it = mWindows.find(window);
        if (it == mWindows.end()) return;
        // The id has to be read before the next line destroys the SDL window that holds it.
        mById.erase(it->second.window->WindowId());
        mWindows.erase(it);
    }

    void ShowNative(WindowHandle window, bool visible) override {
        if (SDL_Window* w = Sdl(window)) visible ? SDL_ShowWindow(w) : SDL_HideWindow(w);
    }

    void MoveNative(WindowHandle window, const PlatformRect& outer) override {
        Native* n = Find(window);
        if (!n) return;
        SDL_Window* w = static_cast<SDL_Window*>(n->window->Window());
        // Stored even in full screen, since ToClient scales mouse points by this size.
        n->client = {outer.Width(), outer.Height()};
        if (n->window->IsFullscreen()) return; // the back buffer's size; the window stays on the desktop
        // The program's own moves give no move messages.
        n->ownMoves.insert({outer.left, outer.top});
        // The position is noted before this call so that the resulting move event finds it in
        // ownMoves.
        SDL_SetWindowPosition(w, outer.left, outer.top);
        n->window->SetClientSize(outer.Width(), outer.Height());
    }

    void SetNativeTopmost(WindowHandle window, bool topmost) override {
        if (SDL_Window* w = Sdl(window)) SDL_SetWindowAlwaysOnTop(w, topmost ? SDL_TRUE : SDL_FALSE);
    }

    void SetNativeStyle(WindowHandle window, uint32_t style, uint32_t exStyle) override {
        Native* n = Find(window);
        if (!n) return;
        // Full screen is the desktop's mode: the back buffer is shown scaled in it.
        const bool fullscreen = (style & WS_POPUP) != 0;
        if (fullscreen != n->window->IsFullscreen()) n->window->SetFullscreen(fullscreen);
        SetNativeTopmost(window, (exStyle & WS_EX_TOPMOST) != 0);
    }

    void SetNativeTitle(WindowHandle window, const std::string& title) override {
        if (SDL_Window* w = Sdl(window)) SDL_SetWindowTitle(w, title.c_str());
    }

    // The handle serves only as on or off; MouseReceiver picks the window that gets the messages.
    void SetNativeCapture(WindowHandle window) override { SDL_CaptureMouse(window ? SDL_TRUE : SDL_FALSE); }

    // Empties SDL's queue, then tells when a move has ended. A window moved in two polls and still
    // in the third gets WM_EXITSIZEMOVE in the third. The IsWindow test covers windows destroyed
    // between polls, whose handles can remain in mMoving.
    void Poll(WindowSystem& windows) override {
        SDL_Event e;
        std::set<WindowHandle> moved;
        while (SDL_PollEvent(&e)) Translate(windows, e, moved);
        // Moves have stopped for the windows that moved before and not in this poll.
        for (WindowHandle w : mMoving)
            if (!moved.count(w) && windows.IsWindow(w)) windows.Post(w, WM_EXITSIZEMOVE, 0, 0);
        mMoving = std::move(moved);
    }

    void Wait(WindowSystem& windows) override {
        // A null event leaves the arriving event in the queue for Poll. The 100 ms limit lets the
        // caller go on even when nothing happens.
        SDL_WaitEventTimeout(nullptr, 100);
        Poll(windows);
    }

    GLContext* GetGLContext(WindowHandle window) override { return Context(window); }

    // The input window confines the mouse to the part of the screen rectangle over it.
    void ApplyClip(const PlatformRect* screen) {
        WindowSystem& windows = WindowSystem::Get();
        SDL_Window* w = Sdl(windows.InputTarget());
        if (!w) return;
        if (!screen) {
            SDL_SetWindowMouseRect(w, nullptr);
            return;
        }
        // SDL wants the rectangle relative to the window: a clip starting at x 500 with the window
        // at 300 becomes 200.
        int x = 0, y = 0;
        SDL_GetWindowPosition(w, &x, &y);
        const SDL_Rect r{screen->left - x, screen->top - y, screen->Width(), screen->Height()};
        SDL_SetWindowMouseRect(w, &r);
    }

    GLContext* Context(WindowHandle window) {
        Native* n = Find(window);
        return n ? n->window.get() : nullptr;
    }
    uint32_t Id(WindowHandle window) {
        Native* n = Find(window);
        return n ? n->window->WindowId() : 0;
    }

    // Public because InstallSdlPlatform registers the addresses of both; they live exactly as long
    // as the backend.
    SdlKeyboard mKeyboard;
    SdlMouse mMouse;

private:
    struct Native {
        std::unique_ptr<SdlGLWindow> window;
        PlatformPoint client; // the engine's client size (the back buffer's)
        // Positions set by MoveNative whose move events are still to come; Translate removes each
        // as its event arrives.
        std::set<std::pair<int, int>> ownMoves;
    };

    Native* Find(WindowHandle window) {
        auto it = mWindows.find(window);
        return it == mWindows.end() ? nullptr : &it->second;
    }
    SDL_Window* Sdl(WindowHandle window) {
        Native* n = Find(window);
        return n ? static_cast<SDL_Window*>(n->window->Window()) : nullptr;
    }
    // An id not in the map, such as 0 for an event without a window, falls back to the input
    // target.
    WindowHandle Of(uint32_t id, WindowSystem& windows) const {
        auto it = mById.find(id);
        return it != mById.end() ? it->second : windows.InputTarget();
    }

    // An SDL window point as a client point: in full screen the back buffer is shown
    // scaled with its aspect kept, centred, in the size the window really has.
    PlatformPoint ToClient(WindowHandle window, int x, int y) {
        // An 800x600 back buffer on a 1920x1080 screen is shown 1440 wide from x 240, so x 960
        // maps to 720 * 800 / 1440 = 400. Rounding down keeps the bars outside the picture: x 239
        // gives -1, where truncation would give 0. Windowed points pass unchanged.
        Native* n = Find(window);
        if (!n || !n->window->IsFullscreen() || n->client.x <= 0 || n->client.y <= 0) return {x, y};
        int w = 0, h = 0;
        n->window->GetWindowSize(w, h);
        const Letterbox fit = FitLetterbox(n->client.x, n->client.y, w, h);
        if (fit.width <= 0 || fit.height <= 0) return {x, y};
        return {int(std::floor(double(x - fit.x) * n->client.x / fit.width)),
                int(std::floor(double(y - fit.y) * n->client.y / fit.height))};
    }

    WParam MouseKeys(uint32_t buttons) const {
        // Buttons come from the caller's SDL mask, Shift and Ctrl from the held keys, which match
        // this event because the queue is handled in order.
        return (buttons & SDL_BUTTON_LMASK ? MK_LBUTTON : 0) | (buttons & SDL_BUTTON_RMASK ? MK_RBUTTON : 0) |
               (buttons & SDL_BUTTON_MMASK ? MK_MBUTTON : 0) | (mKeyboard.IsKeyDown(VK_Shift) ? MK_SHIFT : 0) |
               (mKeyboard.IsKeyDown(VK_Control) ? MK_CONTROL : 0);
    }

    // Mouse messages go to the capturing window when there is one.
    WindowHandle MouseReceiver(WindowSystem& windows, WindowHandle over) const {
        return windows.GetCapture() ? windows.GetCapture() : over;
    }

    // Turns one SDL event into posted messages and state changes. Windows moved by something other
    // than MoveNative are added to `moved`, from which Poll finds the moves that have ended.
    void Translate(WindowSystem& windows, const SDL_Event& e, std::set<WindowHandle>& moved) {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const WindowHandle target = Of(e.key.windowID, windows);
            const int key = SdlVirtualKey(e.key.keysym.scancode, e.key.keysym.sym);
            if (key <= 0 || key > 255) break;
            const bool down = e.type == SDL_KEYDOWN;
            // Read before the new state is written below, as the message has to say whether the
            // key was already down.
            const bool wasDown = mKeyboard.mHeld[size_t(key)];
            // Testing the key itself makes releasing Alt a system key message too, though its held
            // bit is about to clear.
            const bool alt = mKeyboard.mHeld[VK_Alt] || key == VK_Alt || (e.key.keysym.mod & KMOD_ALT) != 0;
            mKeyboard.mHeld[size_t(key)] = down;
            // Comes after the held state is updated, so IsKeyDown stays right even when no window
            // takes the message.
            if (!target) break;
            const bool system = alt || key == kVkF10;
            const uint32_t message =
                down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
            windows.Post(target, message, WParam(key),
                         KeyLParam(down ? (e.key.repeat != 0 || wasDown) : true, !down, alt));
            break;
        }
        case SDL_MOUSEMOTION: {
            const WindowHandle over = Of(e.motion.windowID, windows);
            const WindowHandle to = MouseReceiver(windows, over);
            const PlatformPoint at = ToClient(over, e.motion.x, e.motion.y);
            // The point goes through screen coordinates so that the clip applies and a capturing
            // window gets it relative to its own client area, possibly negative.
            mMouse.Track(windows.ClientToScreen(over, at));
            if (!to) break;
            const PlatformPoint client = windows.ScreenToClient(to, mMouse.GetPosition());
            windows.Post(to, WM_MOUSEMOVE, MouseKeys(e.motion.state), MakeLParam(client.x, client.y));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            struct Messages {
                uint32_t down, up, dblclk;
                WParam bit;
            };
            static const Messages kLeft{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, MK_LBUTTON};
            static const Messages kRight{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, MK_RBUTTON};
            static const Messages kMiddle{WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, MK_MBUTTON};
            const Messages* m = e.button.button == SDL_BUTTON_LEFT    ? &kLeft
                                : e.button.button == SDL_BUTTON_RIGHT  ? &kRight
                                : e.button.button == SDL_BUTTON_MIDDLE ? &kMiddle
                                                                       : nullptr;
            // Other buttons, such as the side ones, give no message.
            if (!m) break;
            const WindowHandle over = Of(e.button.windowID, windows);
            const WindowHandle to = MouseReceiver(windows, over);
            mMouse.Track(windows.ClientToScreen(over, ToClient(over, e.button.x, e.button.y)));
            if (!to) break;
            const PlatformPoint client = windows.ScreenToClient(to, mMouse.GetPosition());
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            // A press whose click count is even is the second of a double click.
            const uint32_t message = down ? (e.button.clicks % 2 == 0 ? m->dblclk : m->down) : m->up;
            // SDL's current button state may already be ahead of this queued event, so the
            // button's own bit is removed and then set from the event: present on a press, absent
            // on a release.
            const WParam keys = MouseKeys(SDL_GetMouseState(nullptr, nullptr)) & ~m->bit;
            windows.Post(to, message, keys | (down ? m->bit : 0), MakeLParam(client.x, client.y));
            break;
        }
        case SDL_MOUSEWHEEL: {
            const WindowHandle to = MouseReceiver(windows, Of(e.wheel.windowID, windows));
            // Purely horizontal scrolling has y 0 and is ignored.
            if (!to || e.wheel.y == 0) break;
            int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            // The delta travels in a signed 16-bit half of the parameter. With 120 per notch, 273
            // notches (32760) still fit, while 274 are cut to 32767.
            const int delta = std::clamp(notches * WHEEL_DELTA, -32768, 32767);
            const PlatformPoint at = mMouse.GetPosition();
            // The wheel message carries screen coordinates, unlike the other mouse messages, which
            // use client ones.
            windows.Post(to, WM_MOUSEWHEEL, MakeWParam(int(MouseKeys(0)), delta), MakeLParam(at.x, at.y));
            break;
        }
        case SDL_SYSWMEVENT:
            // These events name no window, so every window is told.
            for (auto& [handle, n] : mWindows) n.window->NoteEvent(e);
            break;
        case SDL_WINDOWEVENT: {
            auto it = mById.find(e.window.windowID);
            // There is no fallback to the input target here: an event still queued for a destroyed
            // window must not close or move another.
            if (it == mById.end()) break;
            const WindowHandle w = it->second;
            if (Native* n = Find(w)) n->window->NoteEvent(e);
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED: windows.Activate(w); break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // Another window may have become active before this event is handled, and it must
                // stay so.
                if (windows.GetActiveWindow() == w) windows.Deactivate(true);
                break;
            case SDL_WINDOWEVENT_CLOSE: windows.Post(w, WM_CLOSE, 0, 0); break;
            case SDL_WINDOWEVENT_LEAVE:
                if (windows.TakeMouseLeaveRequest(w)) windows.Post(w, WM_MOUSELEAVE, 0, 0);
                break;
            case SDL_WINDOWEVENT_MOVED: {
                Native* n = Find(w);
                if (!n || n->window->IsFullscreen()) break;
                // A match means MoveNative caused the move, so it is consumed without a message.
                if (n->ownMoves.erase({e.window.data1, e.window.data2})) break;
                PlatformRect outer;
                windows.GetWindowRect(w, outer);
                // The event gives only the new corner; the size is kept. An 800x600 window moved
                // to (100, 50) gets 100, 50, 900, 650.
                windows.NoteMoved(w, {e.window.data1, e.window.data2, e.window.data1 + outer.Width(),
                                      e.window.data2 + outer.Height()});
                windows.Post(w, WM_MOVE, 0, MakeLParam(e.window.data1, e.window.data2));
                moved.insert(w);
                break;
            }
            default: break;
            }
            break;
        }
        default: break;
        }
    }

    std::map<WindowHandle, Native> mWindows;
    std::map<uint32_t, WindowHandle> mById;
    std::set<WindowHandle> mMoving;
};

// Null means not installed; install, uninstall and the query functions below all go by it.
SdlWindowBackend* gBackend = nullptr;
SystemClock gClock;
SdlMessageBoxes gBoxes;

} // namespace

// Calling it again while installed succeeds and changes nothing. Nothing is registered until every
// check has passed.
bool InstallSdlPlatform(std::string& problem) {
    problem.clear();
    if (gBackend) return true;
    // Ctrl+C ends the engine as it does headless, not through a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Video that is already running is used as it is.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        problem = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
    // With no display SDL starts a driver that shows nothing ("offscreen"), where the game
    // would wait for input no one can give: that is no display, unless the user chose
    // such a driver (SDL_VIDEODRIVER).
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    // An empty SDL_VIDEODRIVER counts as no choice.
    if (Displayless() && !(chosen && *chosen)) {
        // Asked again before the shutdown below, after which SDL has no driver to name.
        const char* driver = SDL_GetCurrentVideoDriver();
        problem = std::string("SDL video: no display (only the \"") + (driver ? driver : "") + "\" driver starts)";
        SdlShutdownVideo();
        return false;
    }
    // Set before the registrations, since the clip callback reaches the backend through this
    // pointer.
    gBackend = new SdlWindowBackend;
    gBackend->mMouse.mApplyClip = [](const PlatformRect* rect) {
        if (gBackend) gBackend->ApplyClip(rect);
    };
    WindowSystem::Get().SetBackend(gBackend);
    PlatformClock::Set(&gClock);
    MessageBoxes::Set(&gBoxes);
    PlatformMouse::Set(&gBackend->mMouse);
    KeyboardState::Set(&gBackend->mKeyboard);
    return true;
}

void UninstallSdlPlatform() {
    if (!gBackend) return;
    WindowSystem::Get().Reset();
    WindowSystem::Get().SetBackend(nullptr);
    PlatformClock::Set(nullptr);
    MessageBoxes::Set(nullptr);
    PlatformMouse::Set(nullptr);
    KeyboardState::Set(nullptr);
    // The mouse and keyboard are members of the backend, so their registrations are cleared first.
    // Deleting it also destroys any SDL windows it still owns, which has to happen before the
    // video shuts down.
    delete gBackend;
    gBackend = nullptr;
    SdlShutdownVideo();
}

bool IsSdlPlatformInstalled() { return gBackend != nullptr; }

GLContext* SdlWindowContext(WindowHandle window) { return gBackend ? gBackend->Context(window) : nullptr; }

uint32_t SdlWindowId(WindowHandle window) { return gBackend ? gBackend->Id(window) : 0; }
