/*
 * Keeps one process-wide pointer to the keyboard source and answers from a constant source with
 * every key up while that pointer is null.
 */
#include "platform/KeyboardState.h"

namespace {

class HeadlessKeyboard final : public KeyboardState {
public:
    bool IsKeyDown(int) const override { return false; }
};

const HeadlessKeyboard gHeadless;
const KeyboardState* gSource = nullptr;

} // namespace

const KeyboardState& KeyboardState::Get() { return gSource ? *gSource : gHeadless; }

void KeyboardState::Set(const KeyboardState* source) { gSource = source; }

bool IsAltOrCtrlDown()
{
    const KeyboardState& keys = KeyboardState::Get();
    return keys.IsKeyDown(VK_Alt) || keys.IsKeyDown(VK_Control);
}
