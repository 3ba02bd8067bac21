#pragma once
// Small images for the screen tests: textures made from colours, written as texture
// files, and pixels compared with the tolerance software rasterisers need.
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "render/texture/D3DTexture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A w x h texture with alpha, one ARGB colour a texel, rows from the top.
inline void MakeImage(D3DTexture& texture, uint32_t w, uint32_t h, const std::vector<uint32_t>& argb) {
    texture.Create(w, h, true, false);
    int pitch = 0;
    auto* bits = static_cast<uint8_t*>(texture.Lock(pitch, 0));
    ASSERT_NE(bits, nullptr);
    for (uint32_t y = 0; y < h; ++y) std::memcpy(bits + size_t(y) * pitch, &argb[size_t(y) * w], w * 4);
    texture.Unlock(0);
}

// The same image written as the texture file `path` (an engine path).
inline void WriteImageFile(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint32_t>& argb) {
    D3DTexture image;
    MakeImage(image, w, h, argb);
    const String name(path.c_str());
    image.mName = name.GetFileName();
    MetaStream out;
    ASSERT_TRUE(out.Open(name, MetaStream::eMode_Write));
    PerformSerialize(&image, GetMetaClassDescription<D3DTexture>(), out);
    ASSERT_TRUE(out.Close());
}

// Red, green and blue each within 2 of the wanted colour's.
inline ::testing::AssertionResult Near(uint32_t actual, uint32_t wanted) {
    for (int shift : {0, 8, 16}) {
        const int a = int(actual >> shift & 0xFF), b = int(wanted >> shift & 0xFF);
        if (std::abs(a - b) > 2) return ::testing::AssertionFailure() << std::hex << actual << " is not " << wanted;
    }
    return ::testing::AssertionSuccess();
}

// The four quadrants' centres of a w x h picture: top left, top right, bottom left,
// bottom right.
inline std::vector<uint32_t> QuadrantCentres(const std::vector<uint32_t>& argb, int w, int h) {
    return {argb[size_t(h / 4) * w + w / 4], argb[size_t(h / 4) * w + 3 * w / 4],
            argb[size_t(3 * h / 4) * w + w / 4], argb[size_t(3 * h / 4) * w + 3 * w / 4]};
}
