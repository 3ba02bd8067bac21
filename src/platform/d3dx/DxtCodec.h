#pragma once
// DXT1-5 blocks: decoded by our own code, encoded with libsquish. DXT2 and DXT4
// hold the same blocks as DXT3 and DXT5 and are treated as those.
#include <cstdint>

namespace d3dx {

// 16 texels as R, G, B, A bytes, rows of four.
void DecodeDxtBlock(uint32_t format, const uint8_t* block, uint8_t rgba[64]);
// `mask` bit i set: texel i is inside the image (others only pad the block).
void EncodeDxtBlock(uint32_t format, const uint8_t rgba[64], int mask, uint8_t* block);

} // namespace d3dx
