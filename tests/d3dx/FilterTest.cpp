/*
 * Checks image resampling against values worked out by hand, one test per family of filters, plus
 * the function that splits a filter word. The tests build a small source image, shrink or stretch
 * it with Resample, and compare single texels. Red carries most of the checks, because in the ramp
 * image it tells the texel's position. Nothing is shared between tests, so they run in any order.
 */
#include "platform/d3dx/D3DXFilter.h"

#include <gtest/gtest.h>

#include "D3DXTestSupport.h"

using namespace d3dx;

namespace {

// Red is x + 4 * y, so in an image up to 4 wide each texel has its own red and a wrong pick or
// weight shows up. At (2, 1) it is 6.
TexelImage Ramp(uint32_t w, uint32_t h) {
    TexelImage image(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) image.At(x, y) = {float(x + 4 * y), float(y), 1, 0.5f};
    return image;
}

} // namespace

TEST(D3DXFilter, BoxHalvesIntoTwoByTwoAverages) {
    const TexelImage src = Ramp(4, 4);
    const TexelImage half = Resample(src, 2, 2, D3DX_FILTER_BOX);
    ASSERT_EQ(half.width, 2u);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x) {
            // The expected red is the mean of the 2 × 2 source block under the output texel: for
            // (0, 0) that is (0 + 1 + 4 + 5) / 4 = 2.5.
            float sum = 0;
            for (uint32_t j = 0; j < 2; ++j)
                for (uint32_t i = 0; i < 2; ++i) sum += src.At(2 * x + i, 2 * y + j).r;
            EXPECT_FLOAT_EQ(half.At(x, y).r, sum / 4);
            EXPECT_FLOAT_EQ(half.At(x, y).a, 0.5f);
        }
    // An odd last column and row are dropped; a side of 1 stays 1.
    const TexelImage odd = Resample(Ramp(5, 3), 2, 1, D3DX_FILTER_BOX);
    EXPECT_FLOAT_EQ(odd.At(1, 0).r, (2 + 3 + 6 + 7) / 4.0f);
    const TexelImage thin = Resample(Ramp(4, 1), 2, 1, D3DX_FILTER_BOX);
    EXPECT_FLOAT_EQ(thin.At(1, 0).r, 2.5f);
}

TEST(D3DXFilter, TriangleHalvingEqualsBoxAndSameSizeCopies) {
    const TexelImage src = d3dxtest::Pattern(16, 8, true);
    const TexelImage box = Resample(src, 8, 4, D3DX_FILTER_BOX);
    const TexelImage triangle = Resample(src, 8, 4, D3DX_FILTER_TRIANGLE);
    // Compared with EXPECT_EQ, not within a tolerance: at an exact halving both filters must give
    // the very same floats.
    for (size_t i = 0; i < box.texels.size(); ++i) {
        EXPECT_EQ(box.texels[i].r, triangle.texels[i].r);
        EXPECT_EQ(box.texels[i].a, triangle.texels[i].a);
    }
    const TexelImage same = Resample(src, 16, 8, D3DX_FILTER_TRIANGLE);
    for (size_t i = 0; i < src.texels.size(); ++i) EXPECT_EQ(same.texels[i].g, src.texels[i].g);
    // Three texels into two: each output shares 1.5 source texels by area.
    TexelImage three(3, 1);
    three.At(0, 0).r = 0, three.At(1, 0).r = 3, three.At(2, 0).r = 6;
    const TexelImage two = Resample(three, 2, 1, D3DX_FILTER_TRIANGLE);
    // Output 0 covers source 0 whole and half of source 1: (0 + 0.5 * 3) / 1.5 = 1. Output 1
    // covers the other half and source 2: (1.5 + 6) / 1.5 = 5.
    EXPECT_FLOAT_EQ(two.At(0, 0).r, 1.0f);
    EXPECT_FLOAT_EQ(two.At(1, 0).r, 5.0f);
}

TEST(D3DXFilter, NoneClipsPointPicksLinearInterpolates) {
    const TexelImage src = Ramp(2, 2);
    // Without a filter, texels keep their coordinates and are not scaled, so the third output
    // column has no source in a 2-wide image.
    const TexelImage none = Resample(src, 3, 1, D3DX_FILTER_NONE);
    EXPECT_EQ(none.At(1, 0).r, 1.0f);
    EXPECT_EQ(none.At(2, 0).r, 0.0f); // outside: transparent black
    EXPECT_EQ(none.At(2, 0).a, 0.0f);
    const TexelImage point = Resample(Ramp(4, 1), 2, 1, D3DX_FILTER_POINT);
    // The centre of output 0 lies at 0.5 * 2 = 1 in the source, which picks texel 1, not texel 0.
    // Output 1 lies at 1.5 * 2 = 3.
    EXPECT_EQ(point.At(0, 0).r, 1.0f);
    EXPECT_EQ(point.At(1, 0).r, 3.0f);
    const TexelImage up = Resample(Ramp(2, 1), 4, 1, D3DX_FILTER_LINEAR);
    EXPECT_FLOAT_EQ(up.At(0, 0).r, 0.0f);  // clamped edge
    // Output 1 has its centre at 1.5 / 2 = 0.75 in the source, 0.25 past the centre of texel 0, so
    // it mixes in a quarter of texel 1.
    EXPECT_FLOAT_EQ(up.At(1, 0).r, 0.25f);
    EXPECT_FLOAT_EQ(up.At(2, 0).r, 0.75f);
    EXPECT_FLOAT_EQ(up.At(3, 0).r, 1.0f);
}

TEST(D3DXFilter, FilterWords) {
    // The second argument serves only for D3DX_DEFAULT. Flags such as dither and mirror are taken
    // off the kind, and an unknown kind gives 0, not the fallback passed beside it.
    EXPECT_EQ(FilterKind(D3DX_DEFAULT, D3DX_FILTER_TRIANGLE), D3DX_FILTER_TRIANGLE);
    EXPECT_EQ(FilterKind(D3DX_FILTER_BOX | D3DX_FILTER_DITHER | D3DX_FILTER_MIRROR, 0), D3DX_FILTER_BOX);
    EXPECT_EQ(FilterKind(9, D3DX_FILTER_BOX), 0u);
}
