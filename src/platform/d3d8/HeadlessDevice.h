#pragma once
// A device without a window, for programs that make game data (textures, meshes and
// the shaders they store) and for the fuzz targets whose files hold textures: made
// once, on Mesa's software renderer, answered by the renderer's device seam and
// released at exit.
#include "platform/d3d8/D3D8Interfaces.h"

namespace HeadlessDevice {

// The device (the same one on every call); a device that cannot be made aborts the
// program, which has nothing to make its data on.
IDirect3DDevice8* Make();

} // namespace HeadlessDevice
