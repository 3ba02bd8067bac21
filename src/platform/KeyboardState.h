#pragma once
// Which keys are held at this moment, by the engine's virtual-key numbers.
// The window layer installs the live source; until one is installed (and in
// headless runs) every key reads as up.

enum VirtualKey : int {
    VK_Shift = 16,
    VK_Control = 17,
    VK_Alt = 18,
};

class KeyboardState {
public:
    virtual ~KeyboardState() = default;
    virtual bool IsKeyDown(int virtualKey) const = 0;

    // The source in force.
    static const KeyboardState& Get();
    // Installs a source (not owned); null restores the headless one.
    static void Set(const KeyboardState* source);
};

// True while Alt or Ctrl is held.
bool IsAltOrCtrlDown();
