#pragma once
// One table of every D3DFORMAT: its name, the bytes of one block and the block's size
// in texels (1×1 for plain formats, 4×4 for DXT, 2×1 for the packed YUV ones), and
// whether the device takes it as a texture. Pitches and level sizes are computed here
// only, in 64 bits, so a caller never overflows on a large request.
#include "platform/d3d8/D3D8Types.h"

#include <cstdint>
#include <span>

struct D3DFormatInfo {
    D3DFORMAT format;
    const char* name;       // "D3DFMT_A8R8G8B8"
    uint32_t blockBytes;    // 0 for formats with no texels (VERTEXDATA)
    uint32_t blockWidth;
    uint32_t blockHeight;
    bool texture;           // passes CheckDeviceFormat as a texture
};

// Every format, in the order of their D3D8 names' list (UNKNOWN first).
std::span<const D3DFormatInfo> D3DFormatTable();
// The entry of a format, or null for a number that is none.
const D3DFormatInfo* D3DFormatInfoOf(D3DFORMAT format);

bool D3DFormatIsCompressed(D3DFORMAT format);    // DXT1 to DXT5
bool D3DFormatIsDepth(D3DFORMAT format);

// Bytes of one row of blocks, rounded up to 4 bytes (DXT: a row of blocks, already a
// multiple of 4); 0 for an unknown format or width 0.
uint64_t D3DFormatRowPitch(D3DFORMAT format, uint32_t width);
// Rows of blocks of a level height tall.
uint64_t D3DFormatBlockRows(D3DFORMAT format, uint32_t height);
// Bytes of a whole level: pitch × block rows.
uint64_t D3DFormatLevelBytes(D3DFORMAT format, uint32_t width, uint32_t height);

// A level's side: max(1, size >> level).
uint32_t D3DLevelDimension(uint32_t size, uint32_t level);
// Levels of a full chain down to 1×1 (64×64: 7).
uint32_t D3DFullChainLevels(uint32_t width, uint32_t height);
