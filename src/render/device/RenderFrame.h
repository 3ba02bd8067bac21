#pragma once
// One frame: clear, the window mode's pre-render hook, every scene of the scene list
// that is not hidden in its own scene bracket followed by a depth clear (so each later
// scene draws over the earlier ones), the mode's overlay in a bracket of its own, the
// present (with a requested screenshot and a pending reset), the mode's post-present
// hook. Nothing happens without a game window or while another frame is being drawn.
void RenderFrame();
// How many RenderFrame calls are in progress (0 between frames).
int GetRenderFrameNesting();
