// The names of the input codes, for showing a mapping's code to a person.
// The spellings are the engine's own ("-UNKOWN-", "Delp") and stay as they are.
#include "app/InputMapper.h"

#include <algorithm>
#include <iterator>

namespace {

// The table of these is searched by halving, so it must stay in ascending order of code; an entry
// out of place can hide itself or others. An entry inside a range named by rule would never be
// reached, as those ranges are tested first.
struct NamedCode {
    InputCode code;
    const char* name;
};

// Every named code outside the ranges named by rule, ascending.
constexpr NamedCode kNames[] = {
    {0, "None"},
    {8, "Backspace"},
    {9, "Tab"},
    {12, "Clear"},
    {13, "Return"},
    {16, "Shift"},
    {17, "Control"},
    {18, "Alt"},
    {19, "Pause"},
    {20, "Caps Lock"},
    {27, "Escape"},
    {32, "Space Bar"},
    {33, "Page Up"},
    {34, "Page Down"},
    {35, "End"},
    {36, "Home"},
    {37, "Left"},
    {38, "Up"},
    {39, "Right"},
    {40, "Down"},
    {42, "Print Screen"},
    {44, "Snapshot"},
    {45, "Insert"},
    {46, "Delete"},
    {47, "Delp"},
    {91, "Left Windows"},
    {92, "Right Windows"},
    {93, "Application"},
    {106, "NumberPad *"},
    {107, "NumberPad +"},
    {109, "NumberPad -"},
    {110, "NumberPad ."},
    {111, "NumberPad /"},
    {144, "Num Lock"},
    {145, "Scroll Lock"},
    {160, "Left Shift"},
    {161, "Right Shift"},
    {162, "Left Control"},
    {163, "Right Control"},
    {164, "Left Menu"},
    {165, "Right Menu"},
    {186, "Colon"},
    {187, "Equals"},
    {188, "Comma"},
    {189, "Minus"},
    {190, "Period"},
    {191, "Slash"},
    {192, "Tilde"},
    {219, "Left Bracket"},
    {220, "Backslash"},
    {221, "Right Bracket"},
    {222, "Quote"},
    {256, "Enter"},
    {0x20C, "GamePad DPad Up"},
    {0x20D, "GamePad DPad Down"},
    {0x20E, "GamePad DPad Right"},
    {0x20F, "GamePad DPad Left"},
    {0x300, "Mouse Left Button"},
    {0x301, "Mouse Right Button"},
    {0x302, "Mouse Middle Button"},
    {0x303, "Mouse X Button"},
    {0x304, "Mouse Double Left Button"},
    {0x310, "Mouse Move"},
    {0x320, "Mouse Rollover"},
    {0x321, "Mouse Wheel Up"},
    {0x322, "Mouse Wheel Down"},
};

} // namespace

// Digits and capital letters have their character as their code, so the code itself becomes the
// one-letter name.
String GetInputCodeName(InputCode code) {
    if (code >= '0' && code <= '9') return String(1, char(code));
    if (code >= 'A' && code <= 'Z') return String(1, char(code));
    // The offset into the range is the number shown: 0x65 - 0x60 gives "NumberPad 5".
    if (code >= 0x60 && code <= 0x69) return String("NumberPad ") + String::FromInt(code - 0x60);
    // Function keys count from 1, hence the + 1: 0x70 gives "F1" and 0x7B gives "F12".
    if (code >= 0x70 && code <= 0x7B) return String("F") + String::FromInt(code - 0x70 + 1);
    // Buttons count from 0, up to "GamePad Button 11" for 0x20B; the pad codes right after it are
    // in the table.
    if (code >= 0x200 && code <= 0x20B) return String("GamePad Button ") + String::FromInt(code - 0x200);
    const NamedCode* end = std::end(kNames);
    const NamedCode* at =
        std::lower_bound(std::begin(kNames), end, code, [](const NamedCode& n, InputCode c) { return n.code < c; });
    // The search stops at the first entry not below the code, which need not be a match: 108 lands
    // on 109, "NumberPad -", and so counts as unknown. A code above 0x322 gives the end, which
    // must be ruled out before the entry is read.
    return at != end && at->code == code ? String(at->name) : String("-UNKOWN-");
}
