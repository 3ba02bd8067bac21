#pragma once
// Shared helpers of the D3DX tests: patterned images and the outside reader
// (ImageMagick's identify and convert) run on written files.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/d3dx/TexelImage.h"

namespace d3dxtest {

// Texels on the 8-bit grid, every channel varying, alpha too when asked.
inline d3dx::TexelImage Pattern(uint32_t w, uint32_t h, bool alpha) {
    d3dx::TexelImage image(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            image.At(x, y) = {float((x * 37 + y * 11) % 256) / 255, float((x * 5 + y * 71) % 256) / 255,
                              float((x * y * 13 + 90) % 256) / 255,
                              alpha ? float((x * 29 + y * 3 + 7) % 256) / 255 : 1.0f};
    return image;
}

// A smooth image whose colours lie on one line, which DXT keeps closely.
inline d3dx::TexelImage Gradient(uint32_t w, uint32_t h, bool alpha) {
    d3dx::TexelImage image(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float t = float(x + y) / float(w + h);
            image.At(x, y) = {t, 1 - t, 0.5f, alpha ? float(y) / float(h) : 1.0f};
        }
    return image;
}

inline int Byte(float v) { return int(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255)); }

// What a command prints on standard output ("" when it cannot run).
inline std::string Run(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// The file's pixels as ImageMagick reads them, 8-bit RGBA, rows top first.
inline std::vector<uint8_t> OutsidePixels(const std::filesystem::path& file) {
    const std::string s = Run("convert '" + file.string() + "' -depth 8 rgba:-");
    return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::string Identify(const std::filesystem::path& file) {
    return Run("identify -verbose '" + file.string() + "'");
}

} // namespace d3dxtest
