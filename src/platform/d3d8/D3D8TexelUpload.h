#pragma once
// How each texture format reaches OpenGL: straight where GL has it (BGRA orders,
// packed 16-bit words, S3TC blocks), through swizzles for the single- and two-channel
// formats (X8, A8, L8, A8L8), converted where it has none (bump formats to float
// (du, dv, L, 1); DXT decoded without S3TC; DXT2/4 as DXT3/5).
#include "platform/d3d8/D3D8Level.h"

// Uploads `level` of the texture bound to GL_TEXTURE_2D, defining it. False for a
// format no texture has.
bool D3D8UploadLevel(const D3D8Level& texels, int level, bool s3tc);
// Sets the bound texture's swizzle for the format, so draws sample what Direct3D does.
void D3D8ApplySwizzle(D3DFORMAT format);
