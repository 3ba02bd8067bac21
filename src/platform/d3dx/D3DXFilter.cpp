/*
 * Scales texel images in working form. Resample picks the method: clipped copying and
 * nearest-texel lookup go straight from source to output, while the other kinds build a list of
 * weighted taps for each axis and hand both to Separable, which applies them. Those kinds differ
 * only in their tap builders, whose weights must sum to 1 to keep brightness.
 */
#include "platform/d3dx/D3DXFilter.h"

#include <algorithm>
#include <cmath>

namespace d3dx {
namespace {

Texel Add(const Texel& s, const Texel& t, float w) {
    return {s.r + t.r * w, s.g + t.g * w, s.b + t.b * w, s.a + t.a * w};
}

TexelImage CopyClipped(const TexelImage& src, uint32_t width, uint32_t height) {
    TexelImage out(width, height);
    for (uint32_t y = 0; y < std::min(height, src.height); ++y)
        for (uint32_t x = 0; x < std::min(width, src.width); ++x) out.At(x, y) = src.At(x, y);
    return out;
}

TexelImage Point(const TexelImage& src, uint32_t width, uint32_t height) {
    TexelImage out(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        // Maps the destination centre to a source row in whole numbers: going from 4 rows to 2
        // gives 1 * 4 / 4 = 1 and 3 * 4 / 4 = 3. The products are 64-bit so that large sizes do
        // not wrap at 32 bits.
        const uint32_t sy = std::min(uint32_t((uint64_t(y) * 2 + 1) * src.height / (uint64_t(height) * 2)), src.height - 1);
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t sx = std::min(uint32_t((uint64_t(x) * 2 + 1) * src.width / (uint64_t(width) * 2)), src.width - 1);
            out.At(x, y) = src.At(sx, sy);
        }
    }
    return out;
}

// The source texels that make up one output position on an axis: a run starting at first, with one
// weight each.
struct Tap {
    uint32_t first = 0;
    std::vector<float> weights;
};

// Bilinear taps along one axis: texel centres matched, edges clamped.
std::vector<Tap> LinearTaps(uint32_t from, uint32_t to) {
    std::vector<Tap> taps(to);
    for (uint32_t i = 0; i < to; ++i) {
        // Going from 2 to 4, i = 1 gives 1.5 * 2 / 4 - 0.5 = 0.25, so weights 0.75 and 0.25. The
        // clamp makes f zero at the last texel, so leaving out the neighbour there loses nothing.
        double c = (i + 0.5) * from / to - 0.5;
        c = std::clamp(c, 0.0, double(from - 1));
        const uint32_t i0 = uint32_t(c);
        const float f = float(c - i0);
        taps[i].first = i0;
        taps[i].weights = {1.0f - f};
        if (i0 + 1 < from) taps[i].weights.push_back(f);
    }
    return taps;
}

// Area taps: the part of each source texel inside the destination texel's span.
std::vector<Tap> AreaTaps(uint32_t from, uint32_t to) {
    std::vector<Tap> taps(to);
    const double scale = double(from) / to;
    for (uint32_t i = 0; i < to; ++i) {
        // From 3 to 2 the scale is 1.5: output 0 spans 0 to 1.5 and takes 1 / 1.5 of texel 0 and
        // 0.5 / 1.5 of texel 1.
        const double lo = i * scale, hi = (i + 1) * scale;
        const uint32_t first = uint32_t(lo);
        const uint32_t last = std::min(uint32_t(std::ceil(hi)), from);
        taps[i].first = first;
        for (uint32_t j = first; j < last; ++j) {
            const double overlap = std::min(hi, j + 1.0) - std::max(lo, double(j));
            taps[i].weights.push_back(float(overlap / scale));
        }
    }
    return taps;
}

// Filters along rows first, into an image of the new width and old height, then along columns.
// Taps are not checked here, so their builders must keep each run inside the source.
TexelImage Separable(const TexelImage& src, const std::vector<Tap>& across,
                     const std::vector<Tap>& down) {
    TexelImage mid(uint32_t(across.size()), src.height);
    for (uint32_t y = 0; y < src.height; ++y)
        for (uint32_t x = 0; x < mid.width; ++x) {
            Texel sum;
            const Tap& t = across[x];
            for (size_t k = 0; k < t.weights.size(); ++k) sum = Add(sum, src.At(uint32_t(t.first + k), y), t.weights[k]);
            mid.At(x, y) = sum;
        }
    TexelImage out(mid.width, uint32_t(down.size()));
    for (uint32_t y = 0; y < out.height; ++y) {
        const Tap& t = down[y];
        for (uint32_t x = 0; x < out.width; ++x) {
            Texel sum;
            for (size_t k = 0; k < t.weights.size(); ++k) sum = Add(sum, mid.At(x, uint32_t(t.first + k)), t.weights[k]);
            out.At(x, y) = sum;
        }
    }
    return out;
}

// Halving taps: pairs 2i, 2i+1 (one texel when the source side is 1).
std::vector<Tap> HalfTaps(uint32_t from, uint32_t to) {
    std::vector<Tap> taps(to);
    for (uint32_t i = 0; i < to; ++i) {
        taps[i].first = from == 1 ? 0 : 2 * i;
        taps[i].weights = from == 1 ? std::vector<float>{1.0f} : std::vector<float>{0.5f, 0.5f};
    }
    return taps;
}

// Odd sides round down and 1 stays 1: 5 to 2 and 1 to 1 both count as halving.
bool IsHalf(uint32_t from, uint32_t to) { return to == (from > 1 ? from / 2 : 1); }

} // namespace

uint32_t FilterKind(uint32_t filter, uint32_t fallback) {
    if (filter == D3DX_DEFAULT) return fallback;
    const uint32_t kind = filter & 0xFFFF;
    return kind >= D3DX_FILTER_NONE && kind <= D3DX_FILTER_BOX ? kind : 0;
}

TexelImage Resample(const TexelImage& source, uint32_t width, uint32_t height, uint32_t kind) {
    // An empty source must leave here: Point and LinearTaps subtract 1 from its sides, which would
    // wrap.
    if (source.width == 0 || source.height == 0 || kind == D3DX_FILTER_NONE)
        return CopyClipped(source, width, height);
    if (width == 0 || height == 0) return TexelImage(width, height);
    switch (kind) {
    case D3DX_FILTER_POINT: return Point(source, width, height);
    case D3DX_FILTER_LINEAR:
        return Separable(source, LinearTaps(source.width, width), LinearTaps(source.height, height));
    case D3DX_FILTER_BOX:
        if (IsHalf(source.width, width) && IsHalf(source.height, height))
            return Separable(source, HalfTaps(source.width, width), HalfTaps(source.height, height));
        [[fallthrough]];
    // Also reached by kind 0, which FilterKind returns for an unknown filter.
    default:
        return Separable(source, AreaTaps(source.width, width), AreaTaps(source.height, height));
    }
}

} // namespace d3dx
