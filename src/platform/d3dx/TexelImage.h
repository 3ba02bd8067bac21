#pragma once
// The working form every conversion goes through: one float RGBA texel per pixel,
// rows top to bottom. Colour channels are 0..1; the bump formats put their signed
// du and dv (-1..1) in r and g and their luminance in b.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace d3dx {

struct Texel {
    float r = 0, g = 0, b = 0, a = 0;
};

struct TexelImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Texel> texels;

    TexelImage() = default;
    TexelImage(uint32_t w, uint32_t h) : width(w), height(h), texels(size_t(w) * h) {}
    Texel& At(uint32_t x, uint32_t y) { return texels[size_t(y) * width + x]; }
    const Texel& At(uint32_t x, uint32_t y) const { return texels[size_t(y) * width + x]; }
};

// Rec. 709 luma, the luminance the L formats store.
inline float Luminance(const Texel& t) { return 0.2126f * t.r + 0.7152f * t.g + 0.0722f * t.b; }

} // namespace d3dx
