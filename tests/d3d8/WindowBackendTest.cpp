// The window back end under a private X server (Xvfb), started by the test itself.
#include "DeviceFixture.h"

#include "app/GameWindow.h"
#include "app/InputMapper.h"
#include "platform/Letterbox.h"
#include "platform/PlatformBackend.h"
#include "render/device/DeviceCreation.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderFrame.h"
#include "platform/sdl/SdlGLWindow.h"
#include "platform/sdl/SdlPlatform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <tuple>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An Xvfb child on a display it picks itself; DISPLAY points at it while it runs.
class PrivateXServer {
public:
    // Xvfb is forked with the write end of a pipe. Through -displayfd it chooses a free display
    // and writes the number and a newline there once it accepts clients, so the read below also
    // waits until the server is ready. On failure mRunning stays false and DISPLAY is left alone;
    // tests ask Running() before they use the server.
    PrivateXServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        const pid_t pid = fork();
        if (pid == 0) {
            // The child keeps just the write end, which stays open across exec because pipe() sets
            // no close-on-exec flag.
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            // Reached when exec fails. _exit skips the exit handlers and stdio buffers inherited
            // from the test process, and closes the pipe, so the parent reads end of file.
            _exit(127);
        }
        // The parent has to drop its copy of the write end before reading, or a child that dies
        // without writing would leave the read waiting forever.
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return;
        }
        // Stored before the read, so the destructor reaps the child even when no display number
        // arrives.
        mPid = pid;
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return;
        // The pointer belongs to the environment and setenv below may invalidate it, hence the
        // copy into a string.
        const char* old = std::getenv("DISPLAY");
        mOldDisplay = old ? old : "";
        mHadDisplay = old != nullptr;
        // A number read as "99" becomes the display name ":99". SDL finds the server through this
        // variable, so it must be set before video starts.
        setenv("DISPLAY", (":" + number).c_str(), 1);
        mRunning = true;
    }
    // DISPLAY goes back to what it was, including being unset, and then the child is stopped.
    ~PrivateXServer() {
        if (mRunning) {
            if (mHadDisplay) {
                setenv("DISPLAY", mOldDisplay.c_str(), 1);
            } else {
                unsetenv("DISPLAY");
            }
        }
        // Tested apart from mRunning, since a child that never reported a display still needs
        // reaping. The guard also matters because kill with -1 would signal every process the user
        // may signal. waitpid keeps a zombie from staying behind.
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    bool Running() const { return mRunning; }

private:
    pid_t mPid = -1;
    bool mRunning = false;
    // Tells a DISPLAY that was unset from one that was set but empty; mOldDisplay is empty in both
    // cases.
    bool mHadDisplay = false;
    std::string mOldDisplay;
};

// What the X server shows in the window: width × height pixels as 0x00RRGGBB, row 0
// on top.
std::vector<uint32_t> WindowContent(SdlGLWindow& window, int width, int height) {
    // Stays empty on failure, which is why callers assert the size before indexing. XGetImage
    // needs a mapped window and a rectangle that lies within both window and screen.
    std::vector<uint32_t> pixels;
    SDL_SysWMinfo info;
    // SDL fills the structure only if the caller first states the version it was compiled against.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window.Window()), &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return pixels;
    // Waits until the server has handled what this connection has sent, so the picture is not read
    // before earlier requests take effect.
    XSync(info.info.x11.display, False);
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, unsigned(width),
                              unsigned(height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    // Row by row from the top, so pixel (x, y) lands at index y * width + x. The mask drops the
    // byte above the 24 colour bits.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

// Gives a test its own X server and points SDL at it. The members are set up per test, so a window
// or device made in one test must be gone before TearDown stops the server.
class WindowOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // Backend, video driver and DISPLAY are settled here, before a test creates its first
        // window, because SDL reads the two variables when its video starts.
        ASSERT_TRUE(SetPlatformBackendOverride(PlatformBackend::Sdl));
        setenv("SDL_VIDEODRIVER", "x11", 1);
        server = std::make_unique<PrivateXServer>();
    }
    void TearDown() override {
        // SDL lets go of the X server before it stops.
        SdlShutdownVideo();
        // Destroying the object stops Xvfb and puts DISPLAY back.
        server.reset();
        unsetenv("SDL_VIDEODRIVER");
        ClearPlatformBackendOverride();
    }
    // A device drawing into `window` from a full-screen back buffer of width x height;
    // null when refused. The test releases it and then mD3D.
    IDirect3DDevice8* FullScreenDevice(SdlGLWindow& window, uint32_t width, uint32_t height) {
        mD3D = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = WindowedParameters(width, height);
        // The one difference from the windowed parameters: the back buffer may now differ in size
        // from the window and is fitted into it.
        p.Windowed = 0;
        IDirect3DDevice8* device = nullptr;
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value
        // and this function returns a pointer.
        EXPECT_EQ(mD3D->CreateDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
        return device;
    }
    std::unique_ptr<PrivateXServer> server;
    // Set by FullScreenDevice and not released in TearDown. The device must be released first,
    // then this.
    IDirect3D8* mD3D = nullptr;
};

} // namespace

TEST_F(WindowOutput, ClearAndPresentShowInTheWindow) {
    // A machine without Xvfb reports the test as skipped, not failed.
    if (!server->Running()) GTEST_SKIP() << "Xvfb could not be started";
    std::string problem;
    std::unique_ptr<SdlGLWindow> window = SdlGLWindow::Create("test", 64, 48, false, problem);
    ASSERT_NE(window, nullptr) << problem;
    {
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DDISPLAYMODE display;
        ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &display), D3D_OK);
        EXPECT_EQ(display.Width, 1280u);   // the X server's screen
        EXPECT_EQ(display.Height, 1024u);
        D3DPRESENT_PARAMETERS p = WindowedParameters(64, 48);
        IDirect3DDevice8* device = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window.get(), D3DCREATE_MIXED_VERTEXPROCESSING,
                                    &p, &device),
                  D3D_OK);
        // The clear colour has alpha 0. The front buffer is expected to show the same colour with
        // alpha 0xFF.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x000A141E, 1.0f, 0),
                  D3D_OK);
        // Right and bottom are exclusive, so this covers rows 0 to 3 across the full width.
        const D3DRECT top{0, 0, 64, 4};
        ASSERT_EQ(device->Clear(1, &top, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

        // The window shows the frame the right way up.
        const std::vector<uint32_t> shown = WindowContent(*window, 64, 48);
        ASSERT_EQ(shown.size(), 64u * 48u);
        // The red band makes the picture asymmetric: a flipped frame would show it in rows 44 to
        // 47 and fail at the first pixel.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(shown[size_t(y) * 64 + x], y < 4 ? 0xFF0000u : 0x0A141Eu) << x << "," << y;

        // The front buffer: the frame at the window's client position on black.
        IDirect3DSurface8* screen = nullptr;
        // GetFrontBuffer delivers the whole screen as A8R8G8B8, so the surface takes the display's
        // size, not the window's.
        ASSERT_EQ(device->CreateImageSurface(display.Width, display.Height, D3DFMT_A8R8G8B8, &screen),
                  D3D_OK);
        ASSERT_EQ(device->GetFrontBuffer(screen), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(screen->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        int cx = 0, cy = 0;
        window->GetClientPosition(cx, cy);
        // Steps rows by Pitch, in bytes, since a row may be longer than width * 4. It reads
        // through `locked`, so it is valid only until the unlock.
        auto at = [&](int x, int y) {
            return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                     size_t(y) * locked.Pitch)[x];
        };
        // Starts at row 4 to skip the red band. The window's client position is the offset from
        // window to screen coordinates.
        for (int y = 4; y < 48; ++y)
            for (int x = 0; x < 64; ++x) ASSERT_EQ(at(cx + x, cy + y), 0xFF0A141Eu);
        // The column just right of the window exists only if the window does not touch the
        // screen's right edge.
        if (cx + 64 < int(display.Width)) {
            EXPECT_EQ(at(cx + 64, cy + 10), 0xFF000000u);
        }
        screen->UnlockRect();
        screen->Release();

        IDirect3DSurface8* back = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Index 64 * 47 + 63 is the bottom right pixel, counting on rows of exactly 64 texels. The
        // mask leaves alpha out of the comparison.
        EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[64 * 47 + 63] & 0xFFFFFF, 0x0A141Eu);
        back->UnlockRect();
        back->Release();
        // A count of 0 shows that the surfaces handed out above left no reference behind.
        EXPECT_EQ(device->Release(), 0u);
        EXPECT_EQ(d3d->Release(), 0u);
    }
    // The device was created on this window, so the window goes after it, and before TearDown
    // shuts SDL's video down.
    window.reset();
}

TEST_F(WindowOutput, FullScreenKeepsTheFramesAspectOnBlack) {
    if (!server->Running()) GTEST_SKIP() << "Xvfb could not be started";
    std::string problem;
    std::unique_ptr<SdlGLWindow> window = SdlGLWindow::Create("test", 1280, 1024, true, problem);
    ASSERT_NE(window, nullptr) << problem;
    int dw = 0, dh = 0;
    // The later checks are computed from the size reported here instead of assuming that full
    // screen gave 1280 x 1024.
    window->GetDrawableSize(dw, dh);
    ASSERT_GT(dw, 0);
    IDirect3DDevice8* device = FullScreenDevice(*window, 1280, 720);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000A141E, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // 16:9 in a taller drawable: bands of black above and below, the frame between.
    const std::vector<uint32_t> shown = WindowContent(*window, dw, dh);
    ASSERT_EQ(shown.size(), size_t(dw) * dh);
    // For a 1280 x 1024 drawable the frame is 1280 * 720 / 1280 = 720 rows high and starts at
    // (1024 - 720) / 2 = 152. The 64-bit product cannot overflow for large widths.
    const int frameHeight = int(int64_t(dw) * 720 / 1280), top = (dh - frameHeight) / 2;
    // Samples are taken two rows either side of the frame's edges, so the band must be deeper than
    // that or the index would go wrong.
    ASSERT_GT(top, 2);
    EXPECT_EQ(shown[size_t(dw) / 2], 0u);
    EXPECT_EQ(shown[size_t(top - 2) * dw + dw / 2], 0u);
    EXPECT_EQ(shown[size_t(top + 2) * dw + dw / 2], 0x0A141Eu);
    // The leftmost pixel of the middle row has the frame's colour: the width is filled, with no
    // band at the side.
    EXPECT_EQ(shown[size_t(dh / 2) * dw], 0x0A141Eu);
    EXPECT_EQ(shown[size_t(top + frameHeight + 2) * dw + dw / 2], 0u);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(mD3D->Release(), 0u);
}

// Full screen where no window manager acts on the request (a display without one, as
// here): the window keeps its 800 x 600 while SDL records the screen's size. The frame
// shows whole in the size the window really has, its aspect kept, in full screen and back.
TEST_F(WindowOutput, FullScreenShowsTheWholeFrameInTheSizeTheWindowReallyHas) {
    if (!server->Running()) GTEST_SKIP() << "Xvfb could not be started";
    std::string problem;
    std::unique_ptr<SdlGLWindow> window = SdlGLWindow::Create("test", 800, 600, false, problem);
    ASSERT_NE(window, nullptr) << problem;
    window->SetFullscreen(true);
    // Lets SDL take in what the server sent about the change before the size is asked.
    SDL_PumpEvents();
    int dw = 0, dh = 0;
    window->GetDrawableSize(dw, dh);
    EXPECT_EQ(dw, 800);
    EXPECT_EQ(dh, 600);
    // A back buffer of another aspect than the 800 x 600 window, so that fitting it to the wrong
    // size would be visible.
    IDirect3DDevice8* device = FullScreenDevice(*window, 1280, 1024);
    ASSERT_NE(device, nullptr);
    constexpr uint32_t kBack = 0x0A141E, kTop = 0xFF0000, kBottom = 0x0000FF;
    // The frame: red along its top, blue along its bottom.
    auto present = [&](int32_t width, int32_t height) {
        // A fatal failure in here returns from the lambda alone; the test goes on to its pixel
        // checks.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kBack, 1.0f, 0), D3D_OK);
        // Eight rows at either end. Scaled from 1024 to 600 rows they are about 4.7 rows deep,
        // enough to hold the samples at rows 2 and 597.
        const D3DRECT bands[2] = {{0, 0, width, 8}, {0, height - 8, width, height}};
        ASSERT_EQ(device->Clear(1, &bands[0], D3DCLEAR_TARGET, kTop, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->Clear(1, &bands[1], D3DCLEAR_TARGET, kBottom, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    };
    struct Point {
        int x, y;
        uint32_t colour;
        const char* what;
    };
    // Reads the window once and checks the points against that one picture. Colour 0 stands for a
    // black band.
    auto expect = [&](std::initializer_list<Point> points) {
        const std::vector<uint32_t> shown = WindowContent(*window, 800, 600);
        ASSERT_EQ(shown.size(), 800u * 600u);
        for (const Point& at : points) EXPECT_EQ(shown[size_t(at.y) * 800 + at.x], at.colour) << at.what;
    };
    // The width follows from the height: 600 * 1280 / 1024 = 750, leaving (800 - 750) / 2 = 25
    // columns a side. The frame covers columns 25 to 774, so 30 and 769 lie inside it, 12 and 787
    // in the bands.
    present(1280, 1024);
    // 5:4 in 4:3: 750 x 600 from x = 25.
    expect({{400, 2, kTop, "the frame's top"},
            {400, 597, kBottom, "its bottom"},
            {30, 300, kBack, "its left"},
            {769, 300, kBack, "its right"},
            {12, 300, 0, "a band on the left"},
            {787, 300, 0, "a band on the right"}});
    window->SetFullscreen(false);
    SDL_PumpEvents();
    // The back buffer now equals the window, so nothing is scaled and columns 1 and 798 must show
    // the frame instead of a band.
    D3DPRESENT_PARAMETERS p = WindowedParameters(800, 600);
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    present(800, 600);
    expect({{400, 2, kTop, "windowed: the top"},
            {400, 597, kBottom, "the bottom"},
            {1, 300, kBack, "the left"},
            {798, 300, kBack, "the right"}});
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(mD3D->Release(), 0u);
}

// The size is asked of the X server (a round trip) once after each change, not at each
// present: the connection's request count stays put while nothing changes. A resize
// that only the server tells of (a window manager's, whose size SDL records already) is
// asked for again.
TEST_F(WindowOutput, TheServerIsAskedForTheSizeOnlyAfterTheWindowChanges) {
    if (!server->Running()) GTEST_SKIP() << "Xvfb could not be started";
    std::string problem;
    std::unique_ptr<SdlGLWindow> window = SdlGLWindow::Create("test", 320, 240, false, problem);
    ASSERT_NE(window, nullptr) << problem;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window->Window()), &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    // SDL's own connection, so its request counter also counts what SDL and the window send on it.
    Display* display = info.info.x11.display;
    auto size = [&] {
        int w = 0, h = 0;
        window->GetDrawableSize(w, h);
        return std::pair(w, h);
    };
    EXPECT_EQ(size(), std::pair(320, 240));
    // XNextRequest gives the serial number the next request will get, without sending one. It is
    // read after the first size query, which is allowed to ask the server.
    const unsigned long asked = XNextRequest(display);
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(size(), std::pair(320, 240));
        int w = 0, h = 0;
        // The result is not looked at; the call is here because it must not cost a request either.
        window->GetWindowSize(w, h);
    }
    EXPECT_EQ(XNextRequest(display), asked) << "the server was asked again though nothing changed";

    // Resizes behind the back of SDL and the window object, as a window manager would.
    XResizeWindow(display, info.info.x11.window, 200, 150);
    // False keeps the events in the queue. After the round trip the resize notice has arrived and
    // SDL can pick it up.
    XSync(display, False);
    SDL_PumpEvents();
    // The raw X events come out of SDL's queue as SDL_SYSWMEVENT. The test passes them to
    // NoteEvent itself, as no message loop runs here.
    for (SDL_Event e; SDL_PollEvent(&e);)
        if (e.type == SDL_SYSWMEVENT) window->NoteEvent(e);
    EXPECT_EQ(size(), std::pair(200, 150)) << "the server's notice of the resize";

    // No event is handed over this time: a resize through the window's own method has to be
    // noticed without one.
    window->SetClientSize(280, 210);
    XSync(display, False);
    EXPECT_EQ(size(), std::pair(280, 210)) << "the window's own resize";
}

// The mouse over such a window maps into the back buffer through the size the window
// really has, as the picture does: the window's middle is the back buffer's.
TEST_F(WindowOutput, FullScreenMapsTheMouseThroughTheSizeTheWindowReallyHas) {
    if (!server->Running()) GTEST_SKIP() << "Xvfb could not be started";
    std::string problem;
    ASSERT_TRUE(InstallSdlPlatform(problem)) << problem;
    {
        GameWindow window;
        // The rectangle holds left, top, right and bottom: 830 - 30 by 630 - 30 gives an 800 x 600
        // window.
        ASSERT_TRUE(window.Create(0, PlatformRect{30, 30, 830, 630}, "Game Window"));
        WindowSystem& windows = WindowSystem::Get();
        const WindowHandle w = window.GetHandle();
        windows.Show(w, SW_SHOWNORMAL);
        // Adding the popup style is this test's way into full screen; the other style bits are
        // kept.
        windows.SetStyle(w, windows.GetStyle(w) | WS_POPUP, windows.GetExStyle(w));
        SDL_PumpEvents();
        // Drops the events from creating and showing the window, so that the motion pushed below
        // is the one entry the queue check finds.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        InputMapper::ClearEventQueue();
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        // The id ties the event to the game window, whose handler passes it on.
        motion.motion.windowID = SdlWindowId(w);
        motion.motion.x = 400;
        motion.motion.y = 300;
        SDL_PushEvent(&motion);
        // Peek turns the pushed SDL event into a window message, and Dispatch takes it through the
        // game window to InputMapper's queue.
        for (WindowMessage m; windows.Peek(m);) {
            windows.Translate(m);
            windows.Dispatch(m);
        }
        const DCArray<InputMapper::RawEvent>& queue = InputMapper::GetEventQueue();
        ASSERT_EQ(queue.GetSize(), 1);
        // Positions are fractions of the picture: 400 / 800 and 300 / 600 are 0.5. Mapped through
        // the 1280 x 1024 screen they would be about 0.31 and 0.29, far outside the tolerance.
        EXPECT_NEAR(queue[0].mX, 0.5f, 0.01f);
        EXPECT_NEAR(queue[0].mY, 0.5f, 0.01f);
        InputMapper::ClearEventQueue();
        // The window is destroyed while the platform that made it is still installed.
        window.Destroy();
    }
    UninstallSdlPlatform();
}

// The frame is scaled by the tighter of the two directions and the rest is split evenly. 1280 x
// 1024 in 800 x 600 is limited by height: width 750, x = 25. 1280 x 720 in 1280 x 1024 is limited
// by width: y = (1024 - 720) / 2 = 152.
TEST(Letterbox, TheFrameFillsWhatItCanCentred) {
    struct Case {
        int width, height, areaWidth, areaHeight;
        Letterbox fit;
    };
    for (const Case& c : {
             Case{800, 600, 800, 600, {0, 0, 800, 600}},
             Case{1280, 1024, 800, 600, {25, 0, 750, 600}},   // narrower: bands left and right
             Case{1280, 720, 1280, 1024, {0, 152, 1280, 720}}, // wider: bands above and below
             Case{0, 600, 800, 600, {0, 0, 800, 600}},         // no frame: the whole area
         }) {
        const Letterbox fit = FitLetterbox(c.width, c.height, c.areaWidth, c.areaHeight);
        // Tying the four fields compares them in one go without needing an equality operator on
        // Letterbox.
        EXPECT_EQ(std::tie(fit.x, fit.y, fit.width, fit.height),
                  std::tie(c.fit.x, c.fit.y, c.fit.width, c.fit.height))
            << c.width << "x" << c.height << " in " << c.areaWidth << "x" << c.areaHeight;
    }
}

TEST_F(WindowOutput, WithoutAWindowTheDeviceDrawsHeadless) {
    // Replaces the driver chosen in SetUp before SDL's video starts in this test. No X server is
    // needed, so there is no skip; TearDown unsets the variable.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string problem;
    EXPECT_EQ(SdlGLWindow::Create("test", 64, 48, false, problem), nullptr);
    EXPECT_FALSE(problem.empty());
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p = WindowedParameters(16, 16);
    IDirect3DDevice8* device = nullptr;
    // A null window is accepted, and clearing and presenting must still succeed.
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000A141E, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(WindowOutput, TheSdlPlatformsGameWindowCarriesTheDevicesContext) {
    if (!server->Running()) GTEST_SKIP() << "Xvfb could not be started";
    std::string problem;
    ASSERT_TRUE(InstallSdlPlatform(problem)) << problem;
    {
        WindowCreateInfo info;
        // 94 - 30 by 78 - 30 gives the 64 x 48 client area checked below.
        info.rect = {30, 30, 94, 78};
        // Reports each message as not handled, leaving it to the window system.
        struct Quiet : WindowMessageHandler {
            bool HandleWindowMessage(WindowHandle, uint32_t, WParam, LParam, MessageResult&) override { return false; }
        } handler;
        const WindowHandle window = WindowSystem::Get().Create(info, &handler);
        ASSERT_NE(window, 0u);
        WindowSystem::Get().Show(window, SW_SHOWNORMAL);
        GLContext* context = WindowSystem::Get().GetGLContext(window);
        ASSERT_NE(context, nullptr);
        EXPECT_TRUE(context->HasWindow()) << "X11 offers OpenGL 3.3 core";
        int w = 0, h = 0;
        context->GetDrawableSize(w, h);
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 48);
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = WindowedParameters(64, 48);
        IDirect3DDevice8* device = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, context, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        // The cast holds because the SDL platform is installed, whose contexts are SdlGLWindow
        // objects.
        const std::vector<uint32_t> shown = WindowContent(*static_cast<SdlGLWindow*>(context), 64, 48);
        ASSERT_EQ(shown.size(), 64u * 48u);
        EXPECT_EQ(shown[24 * 64 + 32], 0xFF0000u);
        EXPECT_EQ(device->Release(), 0u);
        EXPECT_EQ(d3d->Release(), 0u);
        // The context dies with its window, so the device drawing through it is released first.
        WindowSystem::Get().Destroy(window);
    }
    UninstallSdlPlatform();
}

// The renderer's device draws with the game window's context, and lets go of it when
// the window goes (the context dies with the window; shutdown comes later).
TEST_F(WindowOutput, TheRendererDrawsInTheGameWindowAndLetsGoOfItWithTheWindow) {
    if (!server->Running()) GTEST_SKIP() << "Xvfb could not be started";
    std::string problem;
    ASSERT_TRUE(InstallSdlPlatform(problem)) << problem;
    {
        GameWindow window;
        ASSERT_TRUE(window.Create(0, PlatformRect{30, 30, 830, 630}, "Game Window"));
        WindowSystem::Get().Show(window.GetHandle(), SW_SHOWNORMAL);
        ASSERT_TRUE(InitializeDevice(window.GetHandle()));
        GLContext* context = WindowSystem::Get().GetGLContext(window.GetHandle());
        ASSERT_NE(context, nullptr);
        // Red at full strength, so the centre pixel read back below must be 0xFF0000.
        RenderDevice::SetBackgroundColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
        RenderFrame();
        const std::vector<uint32_t> shown = WindowContent(*static_cast<SdlGLWindow*>(context), 800, 600);
        ASSERT_EQ(shown.size(), 800u * 600u);
        EXPECT_EQ(shown[300 * 800 + 400], 0xFF0000u);
        // No explicit device shutdown comes before this: destroying the window alone must make the
        // renderer drop its device.
        window.Destroy();
        EXPECT_EQ(RenderDevice::GetDevice(), nullptr);
        RenderFrame();  // no window, no device: nothing
        // The renderer and its settings are global, so they are put back before the next test in
        // this process.
        ShutdownRenderer();
        ResetDeviceSettings();
    }
    UninstallSdlPlatform();
}
