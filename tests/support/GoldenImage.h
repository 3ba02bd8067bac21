#pragma once
// Pictures compared with goldens kept beside the tests: tests/<folder>/goldens/<name>.png
// with <name>.txt naming the GL renderer and version that made it. A match allows a
// small difference, since software rendering varies with the CPU's vector width and
// with Mesa's version: every channel within 2 on all but 0.5 % of the pixels.
//
// VQ_UPDATE_GOLDENS=1 rewrites the goldens of the tests that run (for a person to look
// at before committing) instead of comparing.
#include "platform/AtomicFileWrite.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// `base` is the golden's path without ".png"; with `failures` set, a picture that does
// not match is written there as <name>.actual.png beside <name>.diff.png (differing
// pixels red on the golden darkened).
inline ::testing::AssertionResult MatchesGoldenAt(const std::string& base, const std::vector<uint32_t>& argb,
                                                  int width, int height, const std::string& renderer,
                                                  const std::string& failures = std::string()) {
    if (argb.size() != size_t(width) * height)
        return ::testing::AssertionFailure() << "the picture is not " << width << "x" << height;
    std::vector<uint8_t> rgb(argb.size() * 3);
    for (size_t i = 0; i < argb.size(); ++i) {
        rgb[i * 3] = uint8_t(argb[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(argb[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(argb[i]);
    }
    auto writePng = [](const std::string& path, const std::vector<uint8_t>& pixels, int w, int h) {
        std::vector<uint8_t> png;
        stbi_write_png_to_func(
            [](void* out, void* data, int size) {
                auto* bytes = static_cast<std::vector<uint8_t>*>(out);
                bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            },
            &png, w, h, 3, pixels.data(), w * 3);
        return !png.empty() && PlatformWriteFileAtomic(path, png.data(), png.size());
    };
    const char* update = std::getenv("VQ_UPDATE_GOLDENS");
    if (update && *update && std::string(update) != "0") {
        const std::string note = "Made by: " + renderer + "\n";
        if (!writePng(base + ".png", rgb, width, height) ||
            !PlatformWriteFileAtomic(base + ".txt", note.data(), note.size()))
            return ::testing::AssertionFailure() << "could not write " << base << ".png";
        return ::testing::AssertionSuccess() << "rewrote " << base << ".png";
    }
    int w = 0, h = 0, channels = 0;
    stbi_uc* golden = stbi_load((base + ".png").c_str(), &w, &h, &channels, 3);
    if (!golden) return ::testing::AssertionFailure() << "no golden " << base << ".png";
    const bool sameSize = w == width && h == height;
    size_t off = 0;
    std::vector<uint8_t> diff(sameSize ? rgb.size() : 0);
    if (sameSize)
        for (size_t i = 0; i < argb.size(); ++i) {
            bool differs = false;
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int(golden[i * 3 + c]) - int(rgb[i * 3 + c])) > 2) differs = true;
                diff[i * 3 + c] = uint8_t(golden[i * 3 + c] / 4);
            }
            if (differs) {
                ++off;
                diff[i * 3] = 255;
                diff[i * 3 + 1] = diff[i * 3 + 2] = 0;
            }
        }
    stbi_image_free(golden);
    const bool matches = sameSize && off * 1000 <= argb.size() * 5;
    std::string written;
    if (!matches && !failures.empty()) {
        const std::string name = base.substr(base.find_last_of('/') + 1);
        const std::string actual = failures + "/" + name + ".actual.png";
        writePng(actual, rgb, width, height);
        written = " (actual: " + actual;
        if (sameSize) {
            writePng(failures + "/" + name + ".diff.png", diff, width, height);
            written += ", difference: " + failures + "/" + name + ".diff.png";
        }
        written += ")";
    }
    if (!sameSize)
        return ::testing::AssertionFailure() << base << ".png is " << w << "x" << h << ", not " << width << "x"
                                             << height << written;
    if (!matches)
        return ::testing::AssertionFailure() << off << " of " << argb.size() << " pixels differ from " << base
                                             << ".png (drawn by " << renderer << ")" << written;
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult MatchesGolden(const std::string& folder, const std::string& name,
                                                const std::vector<uint32_t>& argb, int width,
                                                int height, const std::string& renderer) {
    const char* source = std::getenv("ENGINE_TEST_SOURCE");
    if (!source) return ::testing::AssertionFailure() << "ENGINE_TEST_SOURCE is not set";
    return MatchesGoldenAt(std::string(source) + "/tests/" + folder + "/goldens/" + name, argb, width, height,
                           renderer);
}
