// The headless input schedule over arbitrary text: parsed (malformed lines skipped),
// then fed frame by frame into a shown window whose messages are pumped, with the
// window answering leave requests and capturing the mouse as the game's window does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/InputSchedule.h"
#include "platform/PlatformMouse.h"
#include "platform/WindowSystem.h"

namespace {
struct Window : WindowMessageHandler {
    bool HandleWindowMessage(WindowHandle w, uint32_t m, WParam, LParam, MessageResult& r) override {
        WindowSystem& ws = WindowSystem::Get();
        if (m == WM_MOUSEMOVE) ws.TrackMouseLeave(w);
        if (m == WM_LBUTTONDOWN) ws.SetCapture(w);
        if (m == WM_LBUTTONUP) ws.ReleaseCapture();
        r = 0;
        return false;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputSchedule schedule;
    std::vector<std::string> problems;
    schedule.Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", problems);

    WindowSystem& ws = WindowSystem::Get();
    ws.Reset();
    HeadlessMouse::Instance().Reset();
    Window handler;
    WindowCreateInfo info;
    info.rect = {30, 30, 830, 630};
    ws.Show(ws.Create(info, &handler), SW_SHOWNORMAL);

    HeadlessInput& input = HeadlessInput::Get();
    input.Install(schedule);
    int lastFrame = -1;
    for (const InputEvent& e : schedule.Events()) {
        if (e.frame == lastFrame) continue;
        lastFrame = e.frame;
        ws.FrameStart(e.frame);
        WindowMessage m;
        while (ws.Peek(m)) {
            ws.Translate(m);
            ws.Dispatch(m);
        }
    }
    input.Clear();
    ws.Reset();
    return 0;
}
