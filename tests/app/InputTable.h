#pragma once
// One table of input and what the game window makes of it, run through every
// backend: the events the play mode queues ("code/type", with "@x,y" for mouse
// positions), the full-screen toggles and the quit codes posted.
#include "app/InputMapper.h"
#include "platform/InputSchedule.h"
#include "platform/WindowSystem.h"

#include <cstdio>
#include <string>
#include <vector>

struct InputTableRow {
    const char* name;
    // Headless schedule lines; each backend's test turns them into its own events.
    const char* schedule;
    std::vector<std::string> events;
    int toggles = 0;
    std::vector<int> quits;
};

inline const std::vector<InputTableRow>& InputTable() {
    static const std::vector<InputTableRow> rows = {
        {"KeyHeldWithRepeats", "0 down a\n1 down a\n2 down a\n3 up a", {"65/0", "65/1"}, 0, {}},
        {"Enter", "0 down enter", {"13/0"}, 0, {}},
        {"AltEnter", "0 down alt\n0 down enter\n0 up enter\n0 up alt", {}, 1, {}},
        {"AltF4", "0 down alt\n0 down f4\n0 up f4\n0 up alt", {}, 0, {1}},
        {"F10", "0 down f10\n0 up f10", {}, 0, {}},
        {"LeftDoubleClick", "0 dblclick left 400 300",
         {"768/0@0.5,0.5", "768/1@0.5,0.5", "772/1@0.5,0.5", "768/1@0.5,0.5"}, 0, {}},
        {"WheelTowardTheUser", "0 move 200 150\n1 wheel -120", {"784/0@0.25,0.25", "802/1@0.25,0.25"}, 0, {}},
        {"Leave", "0 move 200 150\n1 leave", {"784/0@0.25,0.25", "784/1@0,0"}, 0, {}},
        {"MovesWhileInactive", "0 focus off\n1 move 10 10\n2 move 20 20", {}, 0, {}},
    };
    return rows;
}

// "code/type", with "@x,y" for mouse events.
inline std::string DescribeRawEvent(const InputMapper::RawEvent& e) {
    std::string text = std::to_string(e.mKey) + "/" + std::to_string(e.mType);
    if (e.mKey >= 0x300) {
        char at[64];
        std::snprintf(at, sizeof at, "@%g,%g", double(e.mX), double(e.mY));
        text += at;
    }
    return text;
}

inline std::vector<std::string> QueuedRawEvents() {
    std::vector<std::string> out;
    const DCArray<InputMapper::RawEvent>& queue = InputMapper::GetEventQueue();
    for (int i = 0; i < queue.GetSize(); ++i) out.push_back(DescribeRawEvent(queue[i]));
    return out;
}

// Delivers every queued message as the message loop does; the quit codes met.
inline std::vector<int> PumpWindowMessages() {
    std::vector<int> quits;
    WindowSystem& windows = WindowSystem::Get();
    WindowMessage m;
    while (windows.Peek(m)) {
        if (m.message == WM_QUIT) {
            quits.push_back(int(m.wParam));
            continue;
        }
        windows.Translate(m);
        windows.Dispatch(m);
    }
    return quits;
}

// Feeds the headless window layer from the schedule `text`; false (nothing
// installed) when a line does not read.
inline bool InstallInputSchedule(const char* text) {
    InputSchedule schedule;
    std::vector<std::string> problems;
    schedule.Parse(text, "test", problems);
    if (!problems.empty()) return false;
    HeadlessInput::Get().Install(schedule);
    return true;
}
