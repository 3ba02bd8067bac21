#pragma once
// DirectDraw Surface files: the magic "DDS ", a 124-byte header with its 32-byte
// pixel format, then every stored level. Formats are named by FourCC (DXT1-5) or
// by bit masks with the RGB, alpha, luminance and bump flags.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx/StoredImage.h"

namespace d3dx {

constexpr size_t kDdsHeaderBytes = 4 + 124;
// Sides beyond this are refused when reading.
constexpr uint32_t kDdsMaxSide = 16384;

bool IsDdsData(const uint8_t* data, size_t size);

// Reads a 2D image with its stored levels. Refused (false, `why` says what): a
// short or inconsistent header, a cube map or volume, a pixel format without a
// codec, a pitch, size or level count that the header and the bytes disagree on.
bool ReadDds(const uint8_t* data, size_t size, StoredImage& out, std::string* why = nullptr);

// The file's bytes for the image and all its levels; empty for a format without a
// codec or levels of the wrong size.
std::vector<uint8_t> WriteDds(const StoredImage& image);

} // namespace d3dx
