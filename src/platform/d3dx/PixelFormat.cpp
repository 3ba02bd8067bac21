/*
 * Decides which formats can be converted and how many bytes their packed data takes.
 * GetFormatLayout is the gate the other functions pass first: a format needs both a case in its
 * switch, which sets the alpha and bump flags, and an entry in the device's table, which gives the
 * sizes.
 */
#include "platform/d3dx/PixelFormat.h"

namespace d3dx {

bool GetFormatLayout(uint32_t format, FormatLayout& out) {
    bool alpha = false, bump = false;
    switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_L8: break;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A8L8:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: alpha = true; break;
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_X8L8V8U8: bump = true; break;
    default: return false;
    }
    const D3DFormatInfo* info = D3DFormatInfoOf(D3DFORMAT(format));
    if (!info) return false;
    out = {info->blockBytes, info->blockWidth > 1, alpha, bump};
    return true;
}

bool IsBlockFormat(uint32_t format) {
    FormatLayout l;
    return GetFormatLayout(format, l) && l.block;
}

uint64_t PackedRowBytes(uint32_t format, uint32_t width) {
    FormatLayout l;
    if (!GetFormatLayout(format, l)) return 0;
    // Widened before the addition so that a width near the 32-bit limit cannot wrap. Partial
    // blocks count whole: 5 texels take 2 blocks.
    if (l.block) return ((uint64_t(width) + 3) / 4) * l.bytes;
    return uint64_t(width) * l.bytes;
}

uint64_t PackedLevelBytes(uint32_t format, uint32_t width, uint32_t height) {
    return PackedRowBytes(format, width) * D3DFormatBlockRows(D3DFORMAT(format), height);
}

} // namespace d3dx
