#pragma once
// Input events for the input mappers: the raw events the game window's play mode
// (and scripts) queue during a frame, and whether input is taken at all. The
// mappers themselves (the "imap" resources, their activation and the per-frame
// dispatch) join this class with the input mappers.
//
// Main thread only.
#include "core/DCArray.h"
#include "resource/WeakPtr.h"

#include <cstdint>

class Agent;

// Input codes: virtual-key codes for keys, then codes of their own for the game pad
// (0x200-0x20F) and the mouse.
using InputCode = int32_t;

enum : InputCode {
    eInputCode_MouseLeftButton = 0x300,
    eInputCode_MouseRightButton = 0x301,
    eInputCode_MouseMiddleButton = 0x302,
    eInputCode_MouseXButton = 0x303,
    eInputCode_MouseDoubleLeftButton = 0x304,
    eInputCode_MouseMove = 0x310,
    eInputCode_MouseRollover = 0x320,
    eInputCode_MouseWheelUp = 0x321,
    eInputCode_MouseWheelDown = 0x322,
};

// A key's input code is its virtual-key code.
inline InputCode VirtualKeyToInputCode(int virtualKey) { return virtualKey; }

class InputMapper {
public:
    // 0: a press or a begin; 1: a release or an end. Any value may be stored.
    using EventType = int32_t;
    static constexpr EventType eEvent_Begin = 0;
    static constexpr EventType eEvent_End = 1;

    struct RawEvent {
        InputCode mKey = 0;
        EventType mType = 0;
        float mX = 0.0f; // normalised client units, 0 to 1 across
        float mY = 0.0f; // likewise, downward
        WeakPtr<Agent> mAgent;
    };

    static void SetInputEnabled(bool enabled);
    static bool IsInputEnabled();
    // Appends an event; dropped (false) while input is disabled.
    static bool QueueRawEvent(InputCode code, EventType type, float x, float y, Agent* agent);
    // The events queued since the queue was last emptied, oldest first.
    static DCArray<RawEvent>& GetEventQueue();
    static void ClearEventQueue();
};
