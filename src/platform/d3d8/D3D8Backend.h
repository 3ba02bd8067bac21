#pragma once
// Which context the device draws with: headless EGL (the default) or the game
// window's, by the platform backend (VQ_PLATFORM); and the desktop the display modes
// come from.
#include <cstdint>

bool D3D8WindowBackendChosen();
// The desktop's size: SDL's display with the window back end, else the headless
// desktop of 1920×1080.
void D3D8DesktopSize(uint32_t& width, uint32_t& height);
