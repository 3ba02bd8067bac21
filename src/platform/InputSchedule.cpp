/*
 * Turns lines of timed input into window messages, so that a run can be driven without a keyboard
 * or mouse. Parse splits the text, ParseLine checks each line and Add keeps the events sorted by
 * frame; Install takes the finished schedule and becomes the keyboard state; Feed then delivers
 * whatever is due at the given frame. Key updates the held keys that IsKeyDown and MouseKeys read,
 * so the keyboard state follows the events fed, not the messages a window has handled.
 */
#include "platform/InputSchedule.h"

#include "core/Ascii.h"
#include "platform/DebugOutput.h"
#include "platform/PlatformMouse.h"
#include "platform/WindowSystem.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiToLower(c);
    return out;
}

// Accepts a token only when all of it is a number: "-0x10" gives -16, while "12a" fails because
// from_chars stops before the end. `out` is written on success alone, and the limit of a billion
// either way lets the value fit an int.
bool ParseInt(std::string_view text, int& out) {
    int base = 10;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // A bare "0x" has no digits after the prefix, so it stays decimal and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
    if (negative) v = -v;
    if (v < -1000000000LL || v > 1000000000LL) return false;
    out = int(v);
    return true;
}

// Tries names first, then function keys, then single letters and digits, and plain numbers last.
// The order matters for one digit: "8" is the 8 key (56), so backspace by number has to be written
// "08" or "0x8".
bool ParseKey(std::string_view token, int& key) {
    struct Named {
        const char* name;
        int key;
    };
    static const Named kNames[] = {
        {"backspace", 8}, {"tab", 9},   {"enter", 13}, {"shift", VK_Shift}, {"ctrl", VK_Control},
        {"alt", VK_Alt},  {"escape", 27}, {"space", 32}, {"left", 37},      {"up", 38},
        {"right", 39},    {"down", 40},
    };
    const std::string lower = Lower(token);
    for (const Named& n : kNames)
        if (lower == n.name) {
            key = n.key;
            return true;
        }
    // "f5" becomes 116. A lone "f" is too short for this test and goes on to be the letter.
    if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f') {
        int n = 0;
        if (ParseInt(std::string_view(lower).substr(1), n) && n >= 1 && n <= 12) {
            key = 111 + n; // F1 is 112
            return true;
        }
    }
    if (token.size() == 1 && ((token[0] >= 'a' && token[0] <= 'z') || (token[0] >= 'A' && token[0] <= 'Z') ||
                              (token[0] >= '0' && token[0] <= '9'))) {
        key = AsciiToUpper(token[0]); // letters and digits are their own key numbers
        return true;
    }
    // Key indexes mHeld with this number without a check of its own, so the range has to be
    // enforced here.
    return ParseInt(token, key) && key > 0 && key < 256;
}

bool ParseButton(std::string_view token, InputEvent::Button& button) {
    const std::string lower = Lower(token);
    if (lower == "left") button = InputEvent::Button::Left;
    else if (lower == "right") button = InputEvent::Button::Right;
    else if (lower == "middle") button = InputEvent::Button::Middle;
    else return false;
    return true;
}

// Empty when the line is a valid event (stored in `e`), else what is wrong with it.
std::string ParseLine(const std::vector<std::string_view>& t, InputEvent& e) {
    // Parse skips lines without tokens, so t[0] exists.
    if (!ParseInt(t[0], e.frame) || e.frame < 0) return "the frame number is not a whole number from 0 to 1000000000";
    if (t.size() < 2) return "no event after the frame number";
    const std::string verb = Lower(t[1]);
    // Each branch tests this count before it reads t[2] or later; keep that order, or a short line
    // reads past the end of the tokens.
    const size_t args = t.size() - 2;
    using K = InputEvent::Kind;
    if (verb == "down" || verb == "up") {
        e.kind = verb == "down" ? K::KeyDown : K::KeyUp;
        if (args < 1 || args > 2) return "expected: " + verb + " <key> [alt]";
        if (!ParseKey(t[2], e.key)) return "unknown key \"" + std::string(t[2]) + "\"";
        if (args == 2) {
            if (Lower(t[3]) != "alt") return "expected \"alt\" after the key";
            e.alt = true;
        }
        return {};
    }
    if (verb == "click" || verb == "dblclick") {
        e.kind = verb == "click" ? K::Click : K::DoubleClick;
        if (args != 3 || !ParseButton(t[2], e.button) || !ParseInt(t[3], e.x) || !ParseInt(t[4], e.y))
            return "expected: " + verb + " left|right|middle <x> <y>";
        return {};
    }
    if (verb == "wheel") {
        e.kind = K::Wheel;
        // The delta travels in the signed 16-bit high word of the message's wParam, so a value
        // outside this range would arrive changed.
        if (args != 1 || !ParseInt(t[2], e.delta) || e.delta < -32768 || e.delta > 32767)
            return "expected: wheel <delta> (-32768 to 32767)";
        return {};
    }
    if (verb == "move") {
        e.kind = K::Move;
        if (args != 2 || !ParseInt(t[2], e.x) || !ParseInt(t[3], e.y)) return "expected: move <x> <y>";
        return {};
    }
    if (verb == "focus") {
        const std::string state = args == 1 ? Lower(t[2]) : std::string();
        if (state != "on" && state != "off") return "expected: focus on|off";
        e.kind = state == "on" ? K::FocusOn : K::FocusOff;
        return {};
    }
    if (verb == "leave" || verb == "close" || verb == "disc") {
        e.kind = verb == "leave" ? K::Leave : verb == "close" ? K::Close : K::Disc;
        if (args != 0) return "\"" + verb + "\" takes nothing after it";
        return {};
    }
    return "unknown event \"" + std::string(t[1]) + "\"";
}

} // namespace

// Inserts behind the events of the same frame, so those keep the order in which they were written:
// with frames 5, 5, 9 present, another 5 lands at index 2. Feed and CountInputAfter both rely on
// the sorting.
void InputSchedule::Add(const InputEvent& event) {
    auto at = std::upper_bound(mEvents.begin(), mEvents.end(), event.frame,
                               [](int frame, const InputEvent& e) { return frame < e.frame; });
    mEvents.insert(at, event);
}

void InputSchedule::Parse(std::string_view text, std::string_view source, std::vector<std::string>& problems) {
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A last line without a line end takes all the remaining text, which ends the loop.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        ++lineNumber;
        // A '#' starts a comment wherever it stands, even in the middle of a token. The line was
        // counted already, so reported numbers match the file.
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        std::vector<std::string_view> tokens;
        for (size_t i = 0; i < line.size();) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
            size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
            // The tokens are views into `text`, valid while the caller's text lives. A '\r'
            // separates like a blank, so files with CRLF line ends parse the same.
            if (j > i) tokens.push_back(line.substr(i, j - i));
            i = j;
        }
        if (tokens.empty()) continue;
        InputEvent e;
        const std::string problem = ParseLine(tokens, e);
        // A bad line costs only itself: its problem is noted as "source:3: ..." and parsing goes
        // on.
        if (problem.empty()) Add(e);
        else problems.push_back(std::string(source) + ":" + std::to_string(lineNumber) + ": " + problem);
    }
}

HeadlessInput& HeadlessInput::Get() {
    static HeadlessInput* input = new HeadlessInput; // outlives static destruction
    return *input;
}

// Starts the schedule from its first event and forgets the held keys without sending any key-up.
// Events whose frames have already passed are not dropped: after an install at frame 100, the next
// Feed delivers everything up to its frame at once.
void HeadlessInput::Install(InputSchedule schedule) {
    mSchedule = std::move(schedule);
    mNextEvent = 0;
    // Stays -1 when the schedule has no close, focus or disc event.
    mLastWindowEventFrame = -1;
    for (const InputEvent& e : mSchedule.Events())
        if (e.kind == InputEvent::Kind::Close || e.kind == InputEvent::Kind::FocusOn ||
            e.kind == InputEvent::Kind::FocusOff || e.kind == InputEvent::Kind::Disc)
            mLastWindowEventFrame = std::max(mLastWindowEventFrame, e.frame);
    mHeld.reset();
    KeyboardState::Set(this);
}

// True means a schedule was installed, even an empty one because every line was skipped; false
// means the setting is unset or empty, or the file could not be opened, and the present schedule
// stays.
bool HeadlessInput::LoadFromSetting() {
    const char* path = std::getenv(kScheduleSetting);
    if (!path || !*path) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read \"", kScheduleSetting);
        WriteEscaped(stderr, path);
        std::fputs("\"; no input is injected\n", stderr);
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    InputSchedule schedule;
    std::vector<std::string> problems;
    schedule.Parse(text, path, problems);
    for (const std::string& p : problems) {
        std::fprintf(stderr, "%s: ", kScheduleSetting);
        WriteEscaped(stderr, p.c_str()); // the file's own bytes are quoted in it
        std::fputs("; line skipped\n", stderr);
    }
    Install(std::move(schedule));
    return true;
}

// Counts by frame alone, whether or not the events were fed: with frames 3, 7, 7, 9, asking after
// 7 gives 1.
size_t HeadlessInput::CountInputAfter(int frameNumber) const {
    const std::vector<InputEvent>& events = mSchedule.Events();
    const auto first = std::upper_bound(events.begin(), events.end(), frameNumber,
                                        [](int frame, const InputEvent& e) { return frame < e.frame; });
    return size_t(events.end() - first);
}

void HeadlessInput::Clear() {
    mSchedule = InputSchedule();
    mNextEvent = 0;
    mLastWindowEventFrame = -1;
    mHeld.reset();
    // Gives up the keyboard only while still holding it, so a state that someone else has set
    // since stays in place.
    if (&KeyboardState::Get() == this) KeyboardState::Set(nullptr);
}

bool HeadlessInput::IsKeyDown(int virtualKey) const {
    // The range is tested before the lookup because callers may pass any number; key 0 is never
    // down.
    return virtualKey > 0 && virtualKey < int(mHeld.size()) && mHeld[size_t(virtualKey)];
}

WParam HeadlessInput::MouseKeys() const {
    // No button bits here: Mouse presses and releases within one event, and adds the button's bit
    // to the press itself.
    return (mHeld[VK_Shift] ? MK_SHIFT : 0) | (mHeld[VK_Control] ? MK_CONTROL : 0);
}

void HeadlessInput::Feed(WindowSystem& windows, int frameNumber) {
    // Every event not yet fed whose frame has come: the loop counts its first frame as 1,
    // so frame 0's events come with it rather than never. The event is copied, since a
    // focus change is delivered at once and its handler may install another schedule.
    while (mNextEvent < mSchedule.Events().size() && mSchedule.Events()[mNextEvent].frame <= frameNumber) {
        // The index moves on before delivery. A handler that installs another schedule resets it
        // to 0, and the loop continues with that schedule's first event; moving on afterwards
        // would skip it.
        const InputEvent e = mSchedule.Events()[mNextEvent++];
        // Asked again for each event, since the one before may have changed the focus.
        const WindowHandle target = windows.InputTarget();
        using K = InputEvent::Kind;
        switch (e.kind) {
        case K::KeyDown:
        case K::KeyUp: Key(windows, target, e); break;
        case K::FocusOn:
            if (target) windows.Activate(target);
            break;
        case K::FocusOff: windows.Deactivate(true); break;
        case K::Close:
            if (target) windows.Post(target, WM_CLOSE, 0, 0);
            break;
        case K::Disc:
            // The system tells every top-level window; the input window stands for them.
            mDiscNotice = {{sizeof(DeviceBroadcastVolume), kDeviceTypeVolume, 0}, 1u << 3, kVolumeFlagMedia};
            // The message carries the address of the notice, which is a member so that it outlives
            // this call.
            if (target) windows.Post(target, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LParam(&mDiscNotice));
            break;
        default: Mouse(windows, target, e); break;
        }
    }
}

void HeadlessInput::Key(WindowSystem& windows, WindowHandle target, const InputEvent& e) {
    const bool down = e.kind == InputEvent::Kind::KeyDown;
    // Read before the new state is stored: a second "down" without an "up" between them is
    // reported as a repeat.
    const bool wasDown = mHeld[size_t(e.key)];
    // Alt itself counts as held while it goes down and until it is up.
    const bool alt = e.alt || mHeld[VK_Alt] || e.key == VK_Alt;
    // Stored even when there is no window to tell, so IsKeyDown stays right. An event's "alt" word
    // is not stored; it colours that event's message only.
    mHeld[size_t(e.key)] = down;
    if (!target) return;
    // Keys typed with Alt, Alt itself and F10 are system keys.
    const bool system = alt || e.key == 121;
    const uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // A key-up always says the key was down before.
    windows.Post(target, message, WParam(e.key), KeyLParam(down ? wasDown : true, !down, alt));
}

// Leave and wheel events return early and leave the mouse where it is. Moves and clicks first
// place it, then go to the window holding the capture, or else to the input window.
void HeadlessInput::Mouse(WindowSystem& windows, WindowHandle target, const InputEvent& e) {
    using K = InputEvent::Kind;
    PlatformMouse& mouse = PlatformMouse::Get();
    if (e.kind == K::Leave) {
        if (target && windows.TakeMouseLeaveRequest(target)) windows.Post(target, WM_MOUSELEAVE, 0, 0);
        return;
    }
    if (e.kind == K::Wheel) {
        // Unlike the other mouse messages, the wheel one carries screen coordinates, so the
        // position is not converted.
        const PlatformPoint at = mouse.GetPosition();
        if (target)
            windows.Post(target, WM_MOUSEWHEEL, MakeWParam(int(MouseKeys()), e.delta), MakeLParam(at.x, at.y));
        return;
    }
    // Event coordinates are relative to the input window, and going through the screen makes them
    // fit a different capturing window. With client areas at (100, 50) and (300, 50), an event at
    // (250, 10) is (350, 60) on the screen and (50, 10) for the capturing one.
    mouse.SetPosition(windows.ClientToScreen(target, {e.x, e.y}));
    const WindowHandle receiver = windows.GetCapture() ? windows.GetCapture() : target;
    if (!receiver) return;
    const PlatformPoint client = windows.ScreenToClient(receiver, mouse.GetPosition());
    const LParam where = MakeLParam(client.x, client.y);
    const WParam keys = MouseKeys();
    if (e.kind == K::Move) {
        PlatformRect area;
        windows.GetClientRect(receiver, area);
        // The right and bottom edges are outside: in a client area 800 wide, x 799 is inside and
        // 800 is not.
        const bool inside = client.x >= 0 && client.y >= 0 && client.x < area.right && client.y < area.bottom;
        // A capturing window hears of moves outside its area too; without a capture, such a move
        // can only become a leave message.
        if (inside || windows.GetCapture()) windows.Post(receiver, WM_MOUSEMOVE, keys, where);
        else if (windows.TakeMouseLeaveRequest(receiver)) windows.Post(receiver, WM_MOUSELEAVE, 0, 0);
        return;
    }
    struct Messages {
        uint32_t down, up, dblclk;
        WParam bit;
    };
    static const Messages kByButton[] = {
        {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, MK_LBUTTON},
        {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, MK_RBUTTON},
        {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, MK_MBUTTON},
    };
    // The button's value picks the row, so the table must keep the order of InputEvent::Button.
    const Messages& m = kByButton[int(e.button)];
    windows.Post(receiver, m.down, keys | m.bit, where);
    // The release goes out without the button's own bit, as the button is up by then. A double
    // click thus posts four messages: down, up, double-click, up.
    windows.Post(receiver, m.up, keys, where);
    if (e.kind == K::DoubleClick) {
        // The second press of a double click arrives as the double-click message.
        windows.Post(receiver, m.dblclk, keys | m.bit, where);
        windows.Post(receiver, m.up, keys, where);
    }
}
