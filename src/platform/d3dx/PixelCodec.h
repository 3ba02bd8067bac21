#pragma once
// Each format's texels to and from the working form. Encoding rounds to nearest
// and does not dither; X bits are never read as alpha and keep the value already
// stored in the destination.
#include <cstddef>
#include <cstdint>

#include "platform/d3dx/TexelImage.h"

namespace d3dx {

// Decodes a width × height region whose rows (rows of blocks for DXT) start `pitch`
// bytes apart. False for a format without a codec.
bool DecodeTexels(uint32_t format, const uint8_t* bits, size_t pitch, uint32_t width,
                  uint32_t height, TexelImage& out);

// Encodes the whole image into a region of its size. The partial blocks at the
// right and bottom edges are fitted to the texels inside the image only.
bool EncodeTexels(uint32_t format, const TexelImage& image, uint8_t* bits, size_t pitch);

// The texel as an A8R8G8B8 value (alpha in the top byte), rounded to nearest.
uint32_t PackA8R8G8B8(const Texel& t);

} // namespace d3dx
