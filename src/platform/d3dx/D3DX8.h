#pragma once
// The D3DX 8 texture functions the renderer calls, over the device's interfaces:
// creation with D3DX's requirement rules, loads between surfaces and from image
// files, mip filtering, and saving surfaces and textures as image files. They work
// on the CPU copies that surface and level locks give.
//
// Requirement rules: sizes are kept as asked (D3DX_DEFAULT or 0: 256, or the
// file's own) up to the device's largest texture; 0 or D3DX_DEFAULT levels is the
// full chain; a format the device lacks becomes X8R8G8B8, or A8R8G8B8 when it
// carries alpha; YUV, depth and signed formats the device lacks are refused.
#include <cstdint>

#include "platform/d3d8/D3D8Interfaces.h"
#include "platform/d3dx/D3DXBuffer.h"
#include "platform/d3dx/D3DXFilter.h"
#include "platform/d3dx/D3DXMath.h"

// The data of a file could not be read as an image.
inline constexpr HRESULT D3DXERR_INVALIDDATA = int32_t(0x88760B59u);

enum D3DXIMAGE_FILEFORMAT : uint32_t {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
};

struct D3DXIMAGE_INFO {
    uint32_t Width;
    uint32_t Height;
    uint32_t Depth;
    uint32_t MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// Palettes belong to palettized formats, which nothing here converts; the
// arguments are accepted and ignored.
struct PALETTEENTRY {
    uint8_t peRed, peGreen, peBlue, peFlags;
};

HRESULT D3DXCreateBuffer(uint32_t size, ID3DXBuffer** buffer);

// Adjusts the arguments (any may be null) to what D3DXCreateTexture would make.
HRESULT D3DXCheckTextureRequirements(IDirect3DDevice8* device, uint32_t* width, uint32_t* height,
                                     uint32_t* levels, uint32_t usage, D3DFORMAT* format,
                                     D3DPOOL pool);
HRESULT D3DXCreateTexture(IDirect3DDevice8* device, uint32_t width, uint32_t height,
                          uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture);

// Width, height and levels D3DX_DEFAULT (or 0) and format D3DFMT_UNKNOWN keep the
// file's. Level 0 is scaled with `filter` (default TRIANGLE); a DDS file's stored
// levels load and the others are made from the level above with `mipFilter`
// (default BOX). A non-zero colour key makes texels of that A8R8G8B8 value
// transparent black.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* data,
                                            uint32_t size, uint32_t width, uint32_t height,
                                            uint32_t levels, uint32_t usage, D3DFORMAT format,
                                            D3DPOOL pool, uint32_t filter, uint32_t mipFilter,
                                            D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                            PALETTEENTRY* palette, IDirect3DTexture8** texture);
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* device, const char* file, uint32_t width,
                                     uint32_t height, uint32_t levels, uint32_t usage,
                                     D3DFORMAT format, D3DPOOL pool, uint32_t filter,
                                     uint32_t mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                     IDirect3DTexture8** texture);

// Null rectangles are whole surfaces; the source rectangle is scaled into the
// destination rectangle with `filter` (default TRIANGLE, a plain copy when the
// sizes match; NONE copies with clipping).
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface8* destination,
                                   const PALETTEENTRY* destinationPalette,
                                   const RECT* destinationRect, IDirect3DSurface8* source,
                                   const PALETTEENTRY* sourcePalette, const RECT* sourceRect,
                                   uint32_t filter, D3DCOLOR colorKey);
// Level 0 of an image file (DDS, BMP, TGA, PNG, JPG) held in memory.
HRESULT D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface8* destination,
                                        const PALETTEENTRY* destinationPalette,
                                        const RECT* destinationRect, const void* data,
                                        uint32_t size, const RECT* sourceRect, uint32_t filter,
                                        D3DCOLOR colorKey, D3DXIMAGE_INFO* info);

// Every level below `sourceLevel` (D3DX_DEFAULT: 0) made from the level above it
// with `filter` (default BOX), in any format (DXT by decode, filter, encode).
HRESULT D3DXFilterTexture(IDirect3DBaseTexture8* texture, const PALETTEENTRY* palette,
                          uint32_t sourceLevel, uint32_t filter);

// BMP (24-bit), JPG, TGA (32-bit when the surface has alpha) or DDS (the surface's
// format, one level); the file is replaced whole or not at all.
HRESULT D3DXSaveSurfaceToFileA(const char* file, D3DXIMAGE_FILEFORMAT format,
                               IDirect3DSurface8* surface, const PALETTEENTRY* palette,
                               const RECT* rect);
// The same bytes as the file form, in a new buffer.
HRESULT D3DXSaveSurfaceToFileInMemory(ID3DXBuffer** buffer, D3DXIMAGE_FILEFORMAT format,
                                      IDirect3DSurface8* surface, const PALETTEENTRY* palette,
                                      const RECT* rect);
// DDS: every level; the other kinds: level 0.
HRESULT D3DXSaveTextureToFileA(const char* file, D3DXIMAGE_FILEFORMAT format,
                               IDirect3DBaseTexture8* texture, const PALETTEENTRY* palette);
