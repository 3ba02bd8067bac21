/*
 * Exercises the headless window system: creation, activation, destruction, the message queue and
 * the packing of message parameters. A Recorder stands in for the game's window procedure, noting
 * the messages it gets and letting a hook answer them. Create, Show and Destroy call the handler
 * directly, before they return, whereas posted messages wait until Pump takes them off the queue.
 * Many tests clear the recorded list after setup, so that the order they compare comes from the
 * step under test.
 */
#include "support/HeadlessPlatform.h"

#include <functional>
#include <vector>

namespace {

// Records every message a window receives; answers through an optional hook.
struct Recorder : WindowMessageHandler {
    std::vector<WindowMessage> seen;
    std::function<bool(WindowHandle, uint32_t, WParam, LParam, MessageResult&)> hook;
    bool HandleWindowMessage(WindowHandle w, uint32_t m, WParam wp, LParam lp, MessageResult& r) override {
        // Recorded before the hook runs, so a message sent from inside the hook is listed after
        // the one that caused it.
        seen.push_back({w, m, wp, lp});
        // Returning false leaves the message to the window system's default handling. The hook is
        // tested first because calling an empty std::function throws.
        return hook && hook(w, m, wp, lp, r);
    }
    std::vector<uint32_t> Numbers() const {
        std::vector<uint32_t> out;
        for (const WindowMessage& m : seen) out.push_back(m.message);
        return out;
    }
};

WindowCreateInfo GameWindowInfo() {
    WindowCreateInfo info;
    info.rect = {30, 30, 830, 630};
    info.title = "Game Window";
    return info;
}

// Dispatches everything queued up to (not including) a quit; true when a quit was met.
bool Pump(WindowSystem& ws, int* quitCode = nullptr) {
    WindowMessage m;
    while (ws.Peek(m)) {
        // Peek has already removed the quit, so a later Pump carries on with whatever was queued
        // behind it.
        if (m.message == WM_QUIT) {
            if (quitCode) *quitCode = int(m.wParam);
            return true;
        }
        ws.Translate(m);
        ws.Dispatch(m);
    }
    return false;
}

} // namespace

using WindowSystemTest = HeadlessPlatform;

TEST_F(WindowSystemTest, CreateDeliversCreateInsideWithTheRecordInPlace) {
    WindowSystem& ws = WindowSystem::Get();
    Recorder rec;
    PlatformRect clientDuringCreate;
    // Kept in a named variable because the hook compares its address with the one that arrives in
    // WM_CREATE.
    const WindowCreateInfo info = GameWindowInfo();
    rec.hook = [&](WindowHandle w, uint32_t m, WParam, LParam lp, MessageResult& r) {
        if (m != WM_CREATE) return false;
        EXPECT_EQ(reinterpret_cast<const WindowCreateInfo*>(lp), &info);
        // The window's record must exist before WM_CREATE is delivered, since a handler may ask
        // for its size there.
        EXPECT_TRUE(ws.GetClientRect(w, clientDuringCreate));
        r = 0;
        return true;
    };
    const WindowHandle w = ws.Create(info, &rec);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(rec.Numbers(), std::vector<uint32_t>{WM_CREATE});
    // The window has no frame: 830 - 30 by 630 - 30 gives an 800x600 client area, with its origin
    // at 0,0.
    EXPECT_EQ(clientDuringCreate, (PlatformRect{0, 0, 800, 600}));
    PlatformRect outer;
    ASSERT_TRUE(ws.GetWindowRect(w, outer));
    EXPECT_EQ(outer, info.rect);
    EXPECT_EQ(ws.GetTitle(w), "Game Window");
    EXPECT_FALSE(ws.IsTopmost(w));
    EXPECT_EQ(ws.GetDesktopRect(), (PlatformRect{0, 0, 1920, 1080}));
    // Client points are offset by the window's corner at 30,30, so 5,6 maps to 35,36 and back.
    EXPECT_EQ(ws.ClientToScreen(w, {5, 6}), (PlatformPoint{35, 36}));
    EXPECT_EQ(ws.ScreenToClient(w, {35, 36}), (PlatformPoint{5, 6}));

    // Without a rectangle: an 800x600 client area.
    Recorder other;
    WindowCreateInfo defaults;
    defaults.exStyle = WS_EX_TOPMOST;
    const WindowHandle d = ws.Create(defaults, &other);
    EXPECT_TRUE(ws.IsTopmost(d));
    ws.SetTopmost(d, false);
    EXPECT_FALSE(ws.IsTopmost(d));
    PlatformRect client;
    ASSERT_TRUE(ws.GetClientRect(d, client));
    EXPECT_EQ(client, (PlatformRect{0, 0, 800, 600}));
}

TEST_F(WindowSystemTest, CreateRefusedByItsHandlerFailsAndDestroys) {
    WindowSystem& ws = WindowSystem::Get();
    Recorder rec;
    rec.hook = [](WindowHandle, uint32_t m, WParam, LParam, MessageResult& r) {
        if (m != WM_CREATE) return false;
        // A result of -1 to WM_CREATE refuses the window. The handler still gets WM_DESTROY, so it
        // can release what it set up, and Create returns 0.
        r = -1;
        return true;
    };
    EXPECT_EQ(ws.Create(GameWindowInfo(), &rec), 0u);
    EXPECT_EQ(rec.Numbers(), (std::vector<uint32_t>{WM_CREATE, WM_DESTROY}));
    EXPECT_EQ(ws.InputTarget(), 0u);
}

TEST_F(WindowSystemTest, ShowActivatesOnceAndHideDeactivates) {
    WindowSystem& ws = WindowSystem::Get();
    Recorder rec;
    const WindowHandle w = ws.Create(GameWindowInfo(), &rec);
    EXPECT_FALSE(ws.IsVisible(w));
    EXPECT_EQ(ws.GetActiveWindow(), 0u);
    // The application counts as active even while no window of it is.
    EXPECT_TRUE(ws.IsApplicationActive());
    rec.seen.clear();
    // Show returns whether the window was visible before the call, not whether it succeeded: false
    // here, true for the two calls below.
    EXPECT_FALSE(ws.Show(w, SW_SHOWNORMAL));
    EXPECT_TRUE(ws.IsVisible(w));
    EXPECT_EQ(ws.GetActiveWindow(), w);
    // An assertion that stops the test, because the next line indexes the list.
    ASSERT_EQ(rec.Numbers(), (std::vector<uint32_t>{WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(rec.seen[0].wParam, WA_ACTIVE);
    rec.seen.clear();
    // Showing a window that is already visible and active sends no second activation.
    EXPECT_TRUE(ws.Show(w, SW_SHOW));
    EXPECT_TRUE(rec.seen.empty());
    EXPECT_TRUE(ws.Show(w, SW_HIDE));
    EXPECT_FALSE(ws.IsVisible(w));
    EXPECT_EQ(ws.GetActiveWindow(), 0u);
    // Focus is lost before the window is deactivated, the reverse of the order on showing.
    EXPECT_EQ(rec.Numbers(), (std::vector<uint32_t>{WM_KILLFOCUS, WM_ACTIVATE}));
}

TEST_F(WindowSystemTest, DestroyDeliversDestroyInsideAndDropsItsMessages) {
    WindowSystem& ws = WindowSystem::Get();
    Recorder rec;
    bool aliveDuringDestroy = false;
    rec.hook = [&](WindowHandle w, uint32_t m, WParam, LParam, MessageResult&) {
        if (m == WM_DESTROY) {
            PlatformRect r;
            // The handle must stay valid throughout WM_DESTROY, so that a handler can still query
            // its window.
            aliveDuringDestroy = ws.GetWindowRect(w, r);
            ws.Destroy(w); // asked again from inside: no second WM_DESTROY
        }
        return false;
    };
    const WindowHandle w = ws.Create(GameWindowInfo(), &rec);
    ws.Show(w, SW_SHOWNORMAL);
    ws.SetCapture(w);
    ASSERT_TRUE(ws.Post(w, WM_MOUSEMOVE, 0, 0));
    // Handle 0 addresses the thread instead of a window, so this message must survive the
    // destruction below.
    ASSERT_TRUE(ws.Post(0, WM_NULL, 7, 0));
    rec.seen.clear();
    EXPECT_TRUE(ws.Destroy(w));
    // Though the window was active and held the capture, its handler gets neither WM_KILLFOCUS nor
    // WM_ACTIVATE.
    EXPECT_EQ(rec.Numbers(), (std::vector<uint32_t>{WM_DESTROY}));
    EXPECT_TRUE(aliveDuringDestroy);
    EXPECT_FALSE(ws.IsWindow(w));
    EXPECT_EQ(ws.GetActiveWindow(), 0u);
    EXPECT_EQ(ws.GetCapture(), 0u);
    // A stale handle is harmless: Destroy and Post return false, and Send returns 0 without
    // reaching the handler.
    EXPECT_FALSE(ws.Destroy(w));
    EXPECT_FALSE(ws.Post(w, WM_CLOSE, 0, 0));
    EXPECT_EQ(ws.Send(w, WM_CLOSE, 0, 0), 0);
    // Only the thread message is left.
    WindowMessage m;
    ASSERT_TRUE(ws.Peek(m));
    EXPECT_EQ(m, (WindowMessage{0, WM_NULL, 7, 0}));
    EXPECT_FALSE(ws.Peek(m));
    // A new window never gets the old handle.
    Recorder again;
    EXPECT_NE(ws.Create(GameWindowInfo(), &again), w);
}

TEST_F(WindowSystemTest, UnhandledCloseDestroysHandledCloseDoesNot) {
    WindowSystem& ws = WindowSystem::Get();
    Recorder keeps;
    keeps.hook = [](WindowHandle, uint32_t m, WParam, LParam, MessageResult& r) {
        // The result is set for other messages too, but it counts as an answer only when the hook
        // returns true, which is for WM_CLOSE.
        r = 0;
        return m == WM_CLOSE;
    };
    Recorder plain;
    const WindowHandle a = ws.Create(GameWindowInfo(), &keeps);
    const WindowHandle b = ws.Create(GameWindowInfo(), &plain);
    ws.Post(a, WM_CLOSE, 0, 0);
    ws.Post(b, WM_CLOSE, 0, 0);
    // False means that no quit was met: destroying a window does not post one by itself.
    EXPECT_FALSE(Pump(ws));
    EXPECT_TRUE(ws.IsWindow(a));
    EXPECT_FALSE(ws.IsWindow(b));
    EXPECT_EQ(plain.Numbers(), (std::vector<uint32_t>{WM_CREATE, WM_CLOSE, WM_DESTROY}));
}

TEST_F(WindowSystemTest, MessagesPostedAfterAQuitStayQueuedBehindIt) {
    WindowSystem& ws = WindowSystem::Get();
    Recorder rec;
    const WindowHandle w = ws.Create(GameWindowInfo(), &rec);
    rec.seen.clear();
    ws.Post(w, WM_KEYDOWN, 65, KeyLParam(false, false, false));
    ws.PostQuit(1);
    ws.Post(w, WM_KEYUP, 65, KeyLParam(true, true, false));
    int code = 0;
    EXPECT_TRUE(Pump(ws, &code));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(rec.Numbers(), std::vector<uint32_t>{WM_KEYDOWN});
    // The key-up is still queued. The quit keeps its place in the queue, so the key-down before it
    // was delivered and the key-up after it was not.
    EXPECT_EQ(ws.QueuedCount(), 1u);
    ws.Wait(); // headless: returns at once
    EXPECT_FALSE(Pump(ws));
    EXPECT_EQ(rec.Numbers(), (std::vector<uint32_t>{WM_KEYDOWN, WM_KEYUP}));
}

TEST(WindowMessages, ParameterPacking) {
    // Coordinates are signed 16-bit halves of the low 32 bits.
    const LParam lp = MakeLParam(-5, 600);
    // 600 is 0x0258 and -5 is 0xFFFB as 16 bits, which together give 0x0258FFFB. Reading the
    // halves back must extend the sign, or -5 would return as 65531.
    EXPECT_EQ(LowSigned(std::uintptr_t(lp)), -5);
    EXPECT_EQ(HighSigned(std::uintptr_t(lp)), 600);
    EXPECT_EQ(lp, LParam(0x0258FFFB));
    // A turn toward the user has a delta word of 0x7FFF or above.
    const WParam toward = MakeWParam(0, -WHEEL_DELTA);
    EXPECT_EQ(WheelDelta(toward), -120);
    // -120 as an unsigned 16-bit word is 65536 - 120 = 65416, or 0xFF88.
    EXPECT_EQ(HighWord(toward), 0xFF88u);
    EXPECT_EQ(KeyLParam(false, false, false), LParam(1));
    // Bit 0 is a repeat count of one. The first argument sets bit 30 (key was down before), the
    // second bit 31 (release), the third bit 29 (Alt held).
    EXPECT_EQ(KeyLParam(true, false, true), LParam(1) | (LParam(1) << 29) | (LParam(1) << 30));
    EXPECT_EQ(KeyLParam(true, true, false), LParam(1) | (LParam(1) << 30) | (LParam(1) << 31));
    EXPECT_GT(KeyLParam(true, true, false), 0) << "the pointer-wide parameter keeps bit 31 positive";
    // WM_CREATE carries a pointer in its LParam, so the parameter types must be as wide as a
    // pointer.
    static_assert(sizeof(WParam) == sizeof(void*) && sizeof(LParam) == sizeof(void*));
}
