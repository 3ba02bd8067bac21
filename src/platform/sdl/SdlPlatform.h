#pragma once
// The platform layer on SDL2 (VQ_PLATFORM=sdl): game windows as SDL windows (with an
// OpenGL 3.3 core context where the video driver has one), SDL's events as window
// messages, the system's monotonic clock, SDL message boxes, the mouse and the held
// modifier keys. Without a display the boxes are logged and answered as headless.
#include "platform/WindowSystem.h"

#include <cstdint>
#include <string>

class GLContext;
union SDL_Event;

// Installs the SDL backend behind the window system, clock, boxes, mouse and keyboard
// state; false (nothing installed) when SDL's video cannot start, with the reason.
bool InstallSdlPlatform(std::string& problem);
// Back to the headless parts; closes SDL's video.
void UninstallSdlPlatform();
bool IsSdlPlatformInstalled();

// The game window's drawing context (null for no such window or no context).
GLContext* SdlWindowContext(WindowHandle window);
// The SDL window id of a window, for tests that push SDL events (0 for none).
uint32_t SdlWindowId(WindowHandle window);

// The virtual-key code of an SDL key: letters and digits by symbol on the user's
// layout, every other key by its position; 0 for keys without one.
int SdlVirtualKey(int scancode, int keycode);
