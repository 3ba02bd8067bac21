/*
 * Turns one CPU level into a defined level of the bound GL texture. D3D8UploadLevel tries a direct
 * description of the texels first, then the float conversion for bump formats, then DXT,
 * compressed if the driver takes it and decoded if not. D3D8ApplySwizzle completes the direct
 * path: formats that share a GL layout, such as A8 and L8, differ only in the swizzle, so a
 * texture needs both calls to sample correctly.
 */
#include "platform/d3d8/D3D8TexelUpload.h"

#include "platform/d3d8/D3DFormatTable.h"
#include "platform/d3d8/GLHeaders.h"
#include "platform/d3dx/DxtCodec.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Direct {
    GLint internal;
    GLenum format, type;
};

// Finds formats whose bits GL can read as they lie in memory; on false, d is left unset. The _REV
// types put the first component in the lowest bits, so BGRA with 1_5_5_5_REV reads blue from bits
// 0-4 and alpha from bit 15.
bool DirectFormat(D3DFORMAT f, Direct& d) {
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: d = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}; return true;
    case D3DFMT_R5G6B5: d = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: d = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; return true;
    case D3DFMT_A4R4G4B4: d = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; return true;
    case D3DFMT_A8:
    case D3DFMT_L8: d = {GL_R8, GL_RED, GL_UNSIGNED_BYTE}; return true;
    case D3DFMT_A8L8: d = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE}; return true;
    default: return false;
    }
}

// Two's complement has one more negative value than positive, so the lowest is clamped: -128 / 127
// would give about -1.008 and becomes -1.
float Signed(int value, int max) { return std::max(-1.0f, float(value) / float(max)); }

// Bump texels as (du, dv, L, 1) floats.
void ConvertBump(const D3D8Level& t, std::vector<float>& out) {
    // Filling with 1 sets the fourth channel, and also the luminance of V8U8, which stores none.
    out.assign(size_t(t.width) * t.height * 4, 1.0f);
    for (uint32_t y = 0; y < t.height; ++y) {
        const uint8_t* row = t.bytes.data() + size_t(y) * t.pitch;
        for (uint32_t x = 0; x < t.width; ++x) {
            float* o = out.data() + (size_t(y) * t.width + x) * 4;
            if (t.format == D3DFMT_V8U8) {
                o[0] = Signed(int8_t(row[x * 2]), 127);
                o[1] = Signed(int8_t(row[x * 2 + 1]), 127);
            } else if (t.format == D3DFMT_X8L8V8U8) {
                o[0] = Signed(int8_t(row[x * 4]), 127);
                o[1] = Signed(int8_t(row[x * 4 + 1]), 127);
                o[2] = float(row[x * 4 + 2]) / 255.0f;
            } else {   // L6V5U5: bits 0-4 du, 5-9 dv (signed), 10-15 L
                const uint32_t w = uint32_t(row[x * 2] | row[x * 2 + 1] << 8);
                // Flipping bit 4 and subtracting 16 extends the sign of a five-bit field: 15 stays
                // 15, 16 becomes -16 and 31 becomes -1.
                const int du = int((w & 31) ^ 16) - 16, dv = int(((w >> 5) & 31) ^ 16) - 16;
                o[0] = Signed(du, 15);
                o[1] = Signed(dv, 15);
                o[2] = float(w >> 10) / 63.0f;
            }
        }
    }
}

// A DXT level as 8-bit RGBA, rows packed.
void DecodeDxt(const D3D8Level& t, std::vector<uint8_t>& rgba) {
    rgba.assign(size_t(t.width) * t.height * 4, 0);
    const uint32_t blockBytes = t.format == D3DFMT_DXT1 ? 8 : 16;
    uint8_t texels[64];
    // Counts blocks, including ones that reach past the edge: a level 2 texels high still has one
    // row of blocks, and the inner loops copy only the texels inside it.
    for (uint32_t by = 0; by * 4 < t.height; ++by) {
        for (uint32_t bx = 0; bx * 4 < t.width; ++bx) {
            // For compressed formats the pitch spans a row of blocks, not a row of texels.
            d3dx::DecodeDxtBlock(t.format, t.bytes.data() + size_t(by) * t.pitch + size_t(bx) * blockBytes,
                                 texels);
            for (uint32_t y = 0; y < 4 && by * 4 + y < t.height; ++y)
                for (uint32_t x = 0; x < 4 && bx * 4 + x < t.width; ++x)
                    std::memcpy(rgba.data() + (size_t(by * 4 + y) * t.width + bx * 4 + x) * 4,
                                texels + (y * 4 + x) * 4, 4);
        }
    }
}

} // namespace

bool D3D8UploadLevel(const D3D8Level& t, int level, bool s3tc) {
    const GLsizei w = GLsizei(t.width), h = GLsizei(t.height);
    // Rows are DWORD-aligned, as GL's default unpacking expects.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Zero makes GL take the row length from the width instead of a value left by an earlier
    // upload.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    Direct d;
    if (DirectFormat(t.format, d)) {
        glTexImage2D(GL_TEXTURE_2D, level, d.internal, w, h, 0, d.format, d.type, t.bytes.data());
        return true;
    }
    if (t.format == D3DFMT_V8U8 || t.format == D3DFMT_L6V5U5 || t.format == D3DFMT_X8L8V8U8) {
        std::vector<float> texels;
        ConvertBump(t, texels);
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, texels.data());
        return true;
    }
    // Refused before any glTexImage2D call, so the GL level stays as it was.
    if (!D3DFormatIsCompressed(t.format)) return false;
    if (s3tc) {
        const GLenum internal = t.format == D3DFMT_DXT1 ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                                : (t.format == D3DFMT_DXT2 || t.format == D3DFMT_DXT3)
                                    ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                    : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        glCompressedTexImage2D(GL_TEXTURE_2D, level, internal, w, h, 0, GLsizei(t.bytes.size()),
                               t.bytes.data());
        return true;
    }
    std::vector<uint8_t> rgba;
    DecodeDxt(t, rgba);
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return true;
}

void D3D8ApplySwizzle(D3DFORMAT format) {
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    switch (format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_X1R5G5B5: swizzle[3] = GL_ONE; break;
    // The single stored channel sits in red; alpha reads it from there, and the colour reads as
    // black.
    case D3DFMT_A8: swizzle[0] = swizzle[1] = swizzle[2] = GL_ZERO; swizzle[3] = GL_RED; break;
    case D3DFMT_L8: swizzle[1] = swizzle[2] = GL_RED; swizzle[3] = GL_ONE; break;
    case D3DFMT_A8L8: swizzle[1] = swizzle[2] = GL_RED; swizzle[3] = GL_GREEN; break;
    default: break;
    }
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
}
