#pragma once
// A texture drawn over the whole screen (movies, the script function that shows a
// full-screen texture), and the splash images shown once at start-up.
//
// Main thread only.
class D3DTexture;

// Draws the texture (null, or one without a device texture: the grey fallback) over
// the game window's client area, or the back buffer in full screen, with its top row
// at the top. Nothing without a game window or a device. The caller opens the scene.
// With `texelsOnPixels` the quad is moved by half a pixel, so that a texture of the
// client's size shows each texel on its own pixel (movies); without it, texel centres
// fall between pixels as they always have.
void DrawFullscreenTexture(D3DTexture* texture, bool texelsOnPixels = false);

// Hides the system cursor, then shows every "vqg_splash*.*" file of the first mounted
// folder holding one, in byte order of the names: each in a scene of its own, blended
// over the back buffer, presented, then 2.5 s of the platform clock's sleep. An image
// that does not load is skipped; without any, nothing is shown.
void ShowSplashScreens();
