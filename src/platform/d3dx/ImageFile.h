#pragma once
// Image files other than DDS: BMP, TGA and PNG read through stb, JPG through
// libjpeg-turbo, and no other kind; BMP (24-bit)
// and TGA written by our own small writers, JPG by stb at a fixed quality.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx/StoredImage.h"
#include "platform/d3dx/TexelImage.h"

namespace d3dx {

// Sides beyond this are refused when reading, before any texel is decoded.
constexpr uint32_t kImageFileMaxSide = 4096;
constexpr int kJpgQuality = 90;

// D3DX's file kinds (D3DXIMAGE_FILEFORMAT).
enum ImageFileKind : uint32_t { kIffBmp = 0, kIffJpg = 1, kIffTga = 2, kIffPng = 3, kIffDds = 4 };

// One level at the file's own size, its format from the file's channels: 1 L8,
// 2 A8L8, 3 X8R8G8B8, 4 A8R8G8B8. False for what stb cannot read, and for a BMP
// or TGA file too short for the texels its header claims.
bool DecodeImageFile(const uint8_t* data, size_t size, StoredImage& out, uint32_t* kind = nullptr);

std::vector<uint8_t> WriteBmp(const TexelImage& image);
// 32 bits with alpha, else 24; rows stored top first.
std::vector<uint8_t> WriteTga(const TexelImage& image, bool alpha);
std::vector<uint8_t> WriteJpg(const TexelImage& image);

} // namespace d3dx
