#pragma once
// D3DX's filter flags and the scaling of working-form images they choose.
#include <cstdint>

#include "platform/d3dx/TexelImage.h"

constexpr uint32_t D3DX_DEFAULT = 0xFFFFFFFFu;

constexpr uint32_t D3DX_FILTER_NONE = 1;
constexpr uint32_t D3DX_FILTER_POINT = 2;
constexpr uint32_t D3DX_FILTER_LINEAR = 3;
constexpr uint32_t D3DX_FILTER_TRIANGLE = 4;
constexpr uint32_t D3DX_FILTER_BOX = 5;
constexpr uint32_t D3DX_FILTER_MIRROR_U = 0x00010000;
constexpr uint32_t D3DX_FILTER_MIRROR_V = 0x00020000;
constexpr uint32_t D3DX_FILTER_MIRROR_W = 0x00040000;
constexpr uint32_t D3DX_FILTER_MIRROR = 0x00070000;
constexpr uint32_t D3DX_FILTER_DITHER = 0x00080000;

namespace d3dx {

// The filter kind in a filter word (mirror and dither bits dropped; dithering is
// never done). D3DX_DEFAULT gives `fallback`; an unknown kind gives 0.
uint32_t FilterKind(uint32_t filter, uint32_t fallback);

// The image scaled to width × height by a filter kind:
// NONE copies with clipping (texels outside the source are transparent black);
// POINT takes the nearest texel; LINEAR interpolates between the four nearest
// (edges clamped); TRIANGLE weights each source texel by the area it shares with
// the destination texel; BOX averages 2×2 blocks where the destination is the
// source halved (an odd last row or column dropped) and is TRIANGLE otherwise.
TexelImage Resample(const TexelImage& source, uint32_t width, uint32_t height, uint32_t kind);

} // namespace d3dx
