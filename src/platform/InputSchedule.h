#pragma once
// Injected input for headless runs: a schedule of keyboard, mouse, focus and close
// events keyed by frame number, fed into the message queue as a real display would
// and kept in a KeyboardState source.
//
// Text form, one event a line ('#' starts a comment, blank lines are skipped):
//   <frame> down <key> [alt]      key pressed (pressed again while held: an auto-repeat)
//   <frame> up <key> [alt]        key released
//   <frame> click <button> <x> <y>      press and release at a client point
//   <frame> dblclick <button> <x> <y>   a double click there
//   <frame> wheel <delta>         wheel turned (120 a notch, positive away from the user)
//   <frame> move <x> <y>          mouse moved to a client point
//   <frame> leave                 mouse left the window
//   <frame> focus on|off          the application gains or loses the focus
//   <frame> close                 the user closes the window
//   <frame> disc                  a disc is put into a drive
// <key> is a virtual-key number (decimal or 0x hex), a letter or digit, or one of
// shift ctrl alt enter escape space tab backspace left up right down f1..f12.
// <button> is left, right or middle. "alt" marks the key as typed with Alt held, as
// does holding the Alt key itself.
#include "platform/KeyboardState.h"
#include "platform/WindowMessages.h"

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

class WindowSystem;

struct InputEvent {
    enum class Kind { KeyDown, KeyUp, Click, DoubleClick, Wheel, Move, Leave, FocusOn, FocusOff, Close, Disc };
    enum class Button { Left, Right, Middle };
    int frame = 0;
    Kind kind = Kind::KeyDown;
    int key = 0;       // KeyDown, KeyUp
    bool alt = false;  // KeyDown, KeyUp
    Button button = Button::Left;
    int x = 0, y = 0;  // Click, DoubleClick, Move: client pixels
    int delta = 0;     // Wheel
};

class InputSchedule {
public:
    // Keeps the events of one frame in the order they were added.
    void Add(const InputEvent& event);
    // Adds the events of the text; each malformed line is described in `problems`
    // ("<source>:<line>: ...") and skipped.
    void Parse(std::string_view text, std::string_view source, std::vector<std::string>& problems);
    const std::vector<InputEvent>& Events() const { return mEvents; }
    bool Empty() const { return mEvents.empty(); }

private:
    std::vector<InputEvent> mEvents; // ordered by frame, stable
};

// The headless display's input: feeds the installed schedule, frame by frame, into the
// window system and the headless mouse, and answers which keys are held.
class HeadlessInput final : public KeyboardState {
public:
    static constexpr const char* kScheduleSetting = "VQ_INPUT_SCHEDULE";

    static HeadlessInput& Get();

    // Installs the schedule with every key up, and becomes the keyboard source.
    void Install(InputSchedule schedule);
    // Loads the file named by VQ_INPUT_SCHEDULE, when set: malformed lines and an
    // unreadable file are reported on standard error. False when nothing was installed.
    bool LoadFromSetting();
    // Drops the schedule, releases every key and stops being the keyboard source.
    void Clear();

    // Delivers the events of the frame and of any earlier frame not yet fed (frame 0's
    // come with the first frame the loop counts), in order, to the input window
    // (WindowSystem::InputTarget): key and mouse messages and WM_CLOSE are posted;
    // focus changes are delivered at once, as the system sends them.
    void Feed(WindowSystem& windows, int frameNumber);

    bool IsKeyDown(int virtualKey) const override;
    // Whether the schedule still holds an event for a frame after `frameNumber`.
    bool HasInputAfter(int frameNumber) const {
        return !mSchedule.Empty() && mSchedule.Events().back().frame > frameNumber;
    }
    // Whether an event still to come after `frameNumber` is one the window system takes
    // itself (a close, a focus change, a disc), not a key or the mouse, which reach a
    // game only through what it maps them to.
    bool HasWindowEventAfter(int frameNumber) const { return mLastWindowEventFrame > frameNumber; }
    // How many events the schedule holds for the frames after `frameNumber`.
    size_t CountInputAfter(int frameNumber) const;

private:
    void Key(WindowSystem& windows, WindowHandle target, const InputEvent& e);
    void Mouse(WindowSystem& windows, WindowHandle target, const InputEvent& e);
    WParam MouseKeys() const;

    InputSchedule mSchedule;
    size_t mNextEvent = 0; // the first event not yet fed
    int mLastWindowEventFrame = -1; // the frame of the schedule's last close, focus or disc
    std::bitset<256> mHeld;
    // The notice a disc event's message points to (kept while it is queued).
    DeviceBroadcastVolume mDiscNotice{};
};
