#include "platform/d3dx/PixelFormat.h"

namespace d3dx {

bool GetFormatLayout(uint32_t format, FormatLayout& out) {
    switch (format) {
    case kFmtR8G8B8: out = {3, false, false, false}; return true;
    case kFmtA8R8G8B8: out = {4, false, true, false}; return true;
    case kFmtX8R8G8B8: out = {4, false, false, false}; return true;
    case kFmtR5G6B5: out = {2, false, false, false}; return true;
    case kFmtX1R5G5B5: out = {2, false, false, false}; return true;
    case kFmtA1R5G5B5: out = {2, false, true, false}; return true;
    case kFmtA4R4G4B4: out = {2, false, true, false}; return true;
    case kFmtA8: out = {1, false, true, false}; return true;
    case kFmtL8: out = {1, false, false, false}; return true;
    case kFmtA8L8: out = {2, false, true, false}; return true;
    case kFmtV8U8: out = {2, false, false, true}; return true;
    case kFmtL6V5U5: out = {2, false, false, true}; return true;
    case kFmtX8L8V8U8: out = {4, false, false, true}; return true;
    case kFmtDXT1: out = {8, true, true, false}; return true;
    case kFmtDXT2:
    case kFmtDXT3:
    case kFmtDXT4:
    case kFmtDXT5: out = {16, true, true, false}; return true;
    default: return false;
    }
}

bool IsBlockFormat(uint32_t format) {
    FormatLayout l;
    return GetFormatLayout(format, l) && l.block;
}

uint64_t PackedRowBytes(uint32_t format, uint32_t width) {
    FormatLayout l;
    if (!GetFormatLayout(format, l)) return 0;
    if (l.block) return ((uint64_t(width) + 3) / 4) * l.bytes;
    return uint64_t(width) * l.bytes;
}

uint64_t PackedRows(uint32_t format, uint32_t height) {
    return IsBlockFormat(format) ? (uint64_t(height) + 3) / 4 : height;
}

uint64_t PackedLevelBytes(uint32_t format, uint32_t width, uint32_t height) {
    return PackedRowBytes(format, width) * PackedRows(format, height);
}

uint32_t FullChainLength(uint32_t width, uint32_t height) {
    uint32_t n = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++n;
    }
    return n;
}

} // namespace d3dx
