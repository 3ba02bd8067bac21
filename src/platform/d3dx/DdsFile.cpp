/*
 * Turns the bytes of a DDS file into a StoredImage and back. One table of bit-mask layouts serves
 * both directions: reading searches it by flags, bit count and masks, writing by format, while
 * block formats are named by their FourCC instead. The reader settles the header, format, level
 * count and pitch before it copies any level, because level sizes are computed from those fields.
 * The writer checks all levels first, then fills the header and appends the levels in order.
 */
#include "platform/d3dx/DdsFile.h"

#include <cstring>

#include "platform/d3dx/PixelFormat.h"

namespace d3dx {
namespace {

// Header flags.
constexpr uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8, kPixelFormat = 0x1000,
                   kMipCount = 0x20000, kLinearSize = 0x80000, kDepth = 0x800000;
// Pixel format flags.
constexpr uint32_t kAlphaPixels = 0x1, kAlpha = 0x2, kFourCC = 0x4, kRgb = 0x40,
                   kLuminance = 0x20000, kBumpLuminance = 0x40000, kBumpDuDv = 0x80000;
// Other bits in a file's pixel format flags are dropped before matching; these must equal a table
// entry's flags exactly.
constexpr uint32_t kKindFlags = kAlphaPixels | kAlpha | kFourCC | kRgb | kLuminance | kBumpLuminance | kBumpDuDv;
// Caps.
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2CubeMap = 0x200, kCaps2Volume = 0x200000;

struct MaskFormat {
    uint32_t format, flags, bits, r, g, b, a;
};

// Masks sit in the header's own slots, whatever they mean: luminance is in r for L8 but in b for
// L6V5U5 (0xFC00). The first match wins when reading, so no two rows may agree in flags, bits and
// masks.
constexpr MaskFormat kMaskFormats[] = {
    {D3DFMT_A8R8G8B8, kRgb | kAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {D3DFMT_X8R8G8B8, kRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R8G8B8, kRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R5G6B5, kRgb, 16, 0xF800, 0x7E0, 0x1F, 0},
    {D3DFMT_X1R5G5B5, kRgb, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {D3DFMT_A1R5G5B5, kRgb | kAlphaPixels, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {D3DFMT_A4R4G4B4, kRgb | kAlphaPixels, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {D3DFMT_A8, kAlpha, 8, 0, 0, 0, 0xFF},
    {D3DFMT_L8, kLuminance, 8, 0xFF, 0, 0, 0},
    {D3DFMT_A8L8, kLuminance | kAlphaPixels, 16, 0xFF, 0, 0, 0xFF00},
    {D3DFMT_V8U8, kBumpDuDv, 16, 0xFF, 0xFF00, 0, 0},
    {D3DFMT_L6V5U5, kBumpDuDv | kBumpLuminance, 16, 0x1F, 0x3E0, 0xFC00, 0},
    {D3DFMT_X8L8V8U8, kBumpDuDv | kBumpLuminance, 32, 0xFF, 0xFF00, 0xFF0000, 0},
};

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: the bytes
// 7C 00 00 00 give 124.
uint32_t Get(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The constant false lets a caller record the reason and return in one statement.
bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// Offsets within the 124-byte header (after the magic).
enum : size_t {
    oSize = 0, oFlags = 4, oHeight = 8, oWidth = 12, oPitch = 16, oDepth = 20, oMipCount = 24,
    oPfSize = 72, oPfFlags = 76, oFourCC = 80, oBits = 84, oRMask = 88, oGMask = 92, oBMask = 96,
    oAMask = 100, oCaps = 104, oCaps2 = 108
};

uint32_t FormatFromPixelFormat(const uint8_t* h) {
    const uint32_t flags = Get(h + oPfFlags) & kKindFlags;
    // A FourCC settles the matter alone: with an unlisted code the result is unknown, even if the
    // masks would fit a row.
    if (flags & kFourCC) {
        const uint32_t cc = Get(h + oFourCC);
        return cc == D3DFMT_DXT1 || cc == D3DFMT_DXT2 || cc == D3DFMT_DXT3 || cc == D3DFMT_DXT4 || cc == D3DFMT_DXT5
                   ? cc
                   : D3DFMT_UNKNOWN;
    }
    for (const MaskFormat& m : kMaskFormats) {
        if (flags != m.flags || Get(h + oBits) != m.bits) continue;
        if (m.r != Get(h + oRMask) || m.g != Get(h + oGMask) || m.b != Get(h + oBMask)) continue;
        // The alpha mask counts only for rows with an alpha flag, so an X8R8G8B8 file with a stray
        // alpha mask still matches.
        if ((m.flags & (kAlphaPixels | kAlpha)) && m.a != Get(h + oAMask)) continue;
        return m.format;
    }
    return D3DFMT_UNKNOWN;
}

} // namespace

bool IsDdsData(const uint8_t* data, size_t size) {
    return size >= 4 && std::memcmp(data, "DDS ", 4) == 0;
}

bool ReadDds(const uint8_t* data, size_t size, StoredImage& out, std::string* why) {
    if (!IsDdsData(data, size)) return Fail(why, "not a DDS file");
    // The magic check vouches for four bytes only; this one must come before any header field is
    // read.
    if (size < kDdsHeaderBytes) return Fail(why, "header cut short");
    const uint8_t* h = data + 4;
    if (Get(h + oSize) != 124 || Get(h + oPfSize) != 32) return Fail(why, "header sizes wrong");
    const uint32_t flags = Get(h + oFlags);
    const uint32_t width = Get(h + oWidth), height = Get(h + oHeight);
    if (width == 0 || height == 0 || width > kDdsMaxSide || height > kDdsMaxSide)
        return Fail(why, "size out of range");
    // A depth of 0 or 1 still passes as 2D, and the depth field is ignored when its flag is clear.
    if ((Get(h + oCaps2) & (kCaps2CubeMap | kCaps2Volume)) || ((flags & kDepth) && Get(h + oDepth) > 1))
        return Fail(why, "not a 2D texture");
    const uint32_t format = FormatFromPixelFormat(h);
    if (format == D3DFMT_UNKNOWN) return Fail(why, "pixel format not supported");

    uint32_t levels = 1;
    // A flagged count of 0 means one level, the same as no flag.
    if (flags & kMipCount) levels = Get(h + oMipCount) ? Get(h + oMipCount) : 1;
    if (levels > D3DFullChainLevels(width, height)) return Fail(why, "more levels than the size allows");

    const uint32_t stated = Get(h + oPitch);
    const bool block = IsBlockFormat(format);
    // Zero counts as not stated. Otherwise the value is compared only if the flag for its meaning
    // is set: row bytes for mask formats, the first level's bytes for block formats.
    if (stated != 0) {
        if (!block && (flags & kPitch) && stated != PackedRowBytes(format, width))
            return Fail(why, "pitch disagrees with the width");
        if (block && (flags & kLinearSize) && stated != PackedLevelBytes(format, width, height))
            return Fail(why, "linear size disagrees with the size");
    }

    uint64_t at = kDdsHeaderBytes;
    StoredImage image;
    image.format = format;
    image.width = width;
    image.height = height;
    for (uint32_t i = 0; i < levels; ++i) {
        const uint64_t bytes = PackedLevelBytes(format, D3DLevelDimension(width, i), D3DLevelDimension(height, i));
        // The subtraction cannot wrap: size is at least the 128 header bytes, and at grows only by
        // amounts that passed this test. A 4×4 DXT1 level of 8 bytes thus needs a file of 136;
        // bytes after the last level are ignored.
        if (bytes > size - at) return Fail(why, "levels cut short");
        image.levels.emplace_back(data + at, data + at + bytes);
        at += bytes;
    }
    // Assigned only after every check, so a failed read leaves the caller's image as it was.
    out = std::move(image);
    return true;
}

std::vector<uint8_t> WriteDds(const StoredImage& image) {
    const MaskFormat* mask = nullptr;
    for (const MaskFormat& m : kMaskFormats)
        if (m.format == image.format) mask = &m;
    const bool block = IsBlockFormat(image.format);
    const uint32_t levels = uint32_t(image.levels.size());
    // Past this test, a null mask implies a block format, which the header code below relies on.
    if ((!mask && !block) || levels == 0 || image.width == 0 || image.height == 0 ||
        levels > D3DFullChainLevels(image.width, image.height))
        return {};
    uint64_t total = kDdsHeaderBytes;
    for (uint32_t i = 0; i < levels; ++i) {
        const uint64_t bytes = PackedLevelBytes(image.format, D3DLevelDimension(image.width, i), D3DLevelDimension(image.height, i));
        // The file stores no level offsets, so one level of the wrong size would shift all those
        // after it.
        if (image.levels[i].size() != bytes) return {};
        total += bytes;
    }
    // The vector starts zeroed, which leaves depth, the second caps and the reserved fields at 0.
    // The reserve must come before h is taken, since it may move the buffer.
    std::vector<uint8_t> out(kDdsHeaderBytes);
    out.reserve(total);
    std::memcpy(out.data(), "DDS ", 4);
    uint8_t* h = out.data() + 4;
    Put(h + oSize, 124);
    Put(h + oFlags, kCaps | kHeight | kWidth | kPixelFormat | (block ? kLinearSize : kPitch) |
                        (levels > 1 ? kMipCount : 0));
    Put(h + oHeight, image.height);
    Put(h + oWidth, image.width);
    Put(h + oPitch, uint32_t(block ? PackedLevelBytes(image.format, image.width, image.height)
                                   : PackedRowBytes(image.format, image.width)));
    // A single level is written as 0 with the flag clear, which ReadDds takes as one.
    Put(h + oMipCount, levels > 1 ? levels : 0);
    Put(h + oPfSize, 32);
    if (block) {
        Put(h + oPfFlags, kFourCC);
        // The format value is itself the FourCC, as the reader also assumes.
        Put(h + oFourCC, image.format);
    } else {
        Put(h + oPfFlags, mask->flags);
        Put(h + oBits, mask->bits);
        Put(h + oRMask, mask->r);
        Put(h + oGMask, mask->g);
        Put(h + oBMask, mask->b);
        Put(h + oAMask, mask->a);
    }
    Put(h + oCaps, kCapsTexture | (levels > 1 ? kCapsComplex | kCapsMipMap : 0));
    for (const std::vector<uint8_t>& level : image.levels) out.insert(out.end(), level.begin(), level.end());
    return out;
}

} // namespace d3dx
