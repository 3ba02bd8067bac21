/*
 * Answers size questions about D3D8 pixel formats from one constant table. A lookup scans the
 * table for the format's entry; the pitch and block-row functions divide a side by that entry's
 * block size, rounding up, and the level size is their product. The mip helpers work on plain
 * numbers without the table. Nothing here changes at run time, so calls need no order.
 */
#include "platform/d3d8/D3DFormatTable.h"

#include <algorithm>
#include <array>

namespace {

// The name is made from the same token as the value, so the two cannot drift apart.
#define FMT(f, bytes, bw, bh, tex) D3DFormatInfo{f, #f, bytes, bw, bh, tex}
constexpr std::array kFormats = {
    FMT(D3DFMT_UNKNOWN, 0, 1, 1, false),
    FMT(D3DFMT_R8G8B8, 3, 1, 1, false),
    FMT(D3DFMT_A8R8G8B8, 4, 1, 1, true),
    FMT(D3DFMT_X8R8G8B8, 4, 1, 1, true),
    FMT(D3DFMT_R5G6B5, 2, 1, 1, true),
    FMT(D3DFMT_X1R5G5B5, 2, 1, 1, true),
    FMT(D3DFMT_A1R5G5B5, 2, 1, 1, true),
    FMT(D3DFMT_A4R4G4B4, 2, 1, 1, true),
    FMT(D3DFMT_R3G3B2, 1, 1, 1, false),
    FMT(D3DFMT_A8, 1, 1, 1, true),
    FMT(D3DFMT_A8R3G3B2, 2, 1, 1, false),
    FMT(D3DFMT_X4R4G4B4, 2, 1, 1, false),
    FMT(D3DFMT_A2B10G10R10, 4, 1, 1, false),
    FMT(D3DFMT_G16R16, 4, 1, 1, false),
    FMT(D3DFMT_A8P8, 2, 1, 1, false),
    FMT(D3DFMT_P8, 1, 1, 1, false),
    FMT(D3DFMT_L8, 1, 1, 1, true),
    FMT(D3DFMT_A8L8, 2, 1, 1, true),
    FMT(D3DFMT_A4L4, 1, 1, 1, false),
    FMT(D3DFMT_V8U8, 2, 1, 1, true),
    FMT(D3DFMT_L6V5U5, 2, 1, 1, true),
    FMT(D3DFMT_X8L8V8U8, 4, 1, 1, true),
    FMT(D3DFMT_Q8W8V8U8, 4, 1, 1, false),
    FMT(D3DFMT_V16U16, 4, 1, 1, false),
    FMT(D3DFMT_UYVY, 4, 2, 1, false),
    FMT(D3DFMT_YUY2, 4, 2, 1, false),
    FMT(D3DFMT_DXT1, 8, 4, 4, true),
    FMT(D3DFMT_DXT2, 16, 4, 4, true),
    FMT(D3DFMT_DXT3, 16, 4, 4, true),
    FMT(D3DFMT_DXT4, 16, 4, 4, true),
    FMT(D3DFMT_DXT5, 16, 4, 4, true),
    FMT(D3DFMT_D16_LOCKABLE, 2, 1, 1, false),
    FMT(D3DFMT_D32, 4, 1, 1, false),
    FMT(D3DFMT_D15S1, 2, 1, 1, false),
    FMT(D3DFMT_D24S8, 4, 1, 1, false),
    FMT(D3DFMT_D16, 2, 1, 1, false),
    FMT(D3DFMT_D24X8, 4, 1, 1, false),
    FMT(D3DFMT_D24X4S4, 4, 1, 1, false),
    FMT(D3DFMT_VERTEXDATA, 0, 1, 1, false),
    FMT(D3DFMT_INDEX16, 2, 1, 1, false),
    FMT(D3DFMT_INDEX32, 4, 1, 1, false),
};
#undef FMT
// Adding or dropping an entry stops the build until this count is changed with it.
static_assert(kFormats.size() == 41);

} // namespace

std::span<const D3DFormatInfo> D3DFormatTable() { return kFormats; }

// The pointer leads into the static table, so it stays valid for the whole run and is not the
// caller's to free.
const D3DFormatInfo* D3DFormatInfoOf(D3DFORMAT format) {
    for (const D3DFormatInfo& info : kFormats)
        if (info.format == format) return &info;
    return nullptr;
}

bool D3DFormatIsCompressed(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
           format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
}

bool D3DFormatIsDepth(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_D16_LOCKABLE: case D3DFMT_D32: case D3DFMT_D15S1: case D3DFMT_D24S8:
    case D3DFMT_D16: case D3DFMT_D24X8: case D3DFMT_D24X4S4: return true;
    default: return false;
    }
}

uint64_t D3DFormatRowPitch(D3DFORMAT format, uint32_t width) {
    const D3DFormatInfo* info = D3DFormatInfoOf(format);
    if (!info || info->blockBytes == 0 || width == 0) return 0;
    // A partial block counts whole: a DXT1 row 5 texels wide is (5 + 3) / 4 = 2 blocks, 16 bytes.
    const uint64_t blocks = (uint64_t(width) + info->blockWidth - 1) / info->blockWidth;
    // R8G8B8 at width 5 has 15 bytes, and (15 + 3) & ~3 gives 16.
    return (blocks * info->blockBytes + 3) & ~uint64_t(3);
}

// UNKNOWN and VERTEXDATA have entries with 1×1 blocks and so return the height itself; their pitch
// of 0 is what keeps the level size 0.
uint64_t D3DFormatBlockRows(D3DFORMAT format, uint32_t height) {
    const D3DFormatInfo* info = D3DFormatInfoOf(format);
    if (!info) return 0;
    return (uint64_t(height) + info->blockHeight - 1) / info->blockHeight;
}

uint64_t D3DFormatLevelBytes(D3DFORMAT format, uint32_t width, uint32_t height) {
    return D3DFormatRowPitch(format, width) * D3DFormatBlockRows(format, height);
}

uint32_t D3DLevelDimension(uint32_t size, uint32_t level) {
    // Shifting a 32-bit value by 32 or more is undefined, so those levels are answered before the
    // shift. A side of 5 at level 3 shifts to 0 and becomes 1.
    return level >= 32 ? 1 : std::max<uint32_t>(1, size >> level);
}

// Counts the halvings of the longer side, since the shorter one just stays at 1: 640×480 halves
// nine times and gives 10 levels. Sides of 0 give 1.
uint32_t D3DFullChainLevels(uint32_t width, uint32_t height) {
    uint32_t side = std::max(width, height), levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}
