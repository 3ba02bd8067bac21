/*
 * Chooses between window and headless drawing by the platform backend, and reports a 1920×1080
 * desktop unless SDL gives a usable size for its display.
 */
#include "platform/d3d8/D3D8Backend.h"

#include "platform/PlatformBackend.h"

#ifdef VQ_PLATFORM_HAVE_SDL
#include "platform/sdl/SdlGLWindow.h"
#endif

bool D3D8WindowBackendChosen() { return GetPlatformBackend() == PlatformBackend::Sdl; }

void D3D8DesktopSize(uint32_t& width, uint32_t& height) {
    width = 1920;
    height = 1080;
#ifdef VQ_PLATFORM_HAVE_SDL
    int w = 0, h = 0;
    if (D3D8WindowBackendChosen() && SdlDesktopSize(w, h) && w > 0 && h > 0) {
        width = uint32_t(w);
        height = uint32_t(h);
    }
#endif
}
