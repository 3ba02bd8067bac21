#pragma once
// An image as a file holds it: a format, the size of level 0 and the bytes of each
// stored level with packed rows (rows of blocks for DXT), largest level first.
#include <cstdint>
#include <vector>

namespace d3dx {

struct StoredImage {
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<std::vector<uint8_t>> levels;
};

} // namespace d3dx
