#pragma once
// The engine's texture resource ("d3dtx" files): one device texture in the
// managed pool, made and converted through D3DX, its description (format, size,
// levels) and sampling flags, and the textures derived from it on demand (one
// bump map, detail maps by brightness), which it owns.
//
// A file stores the reflected members and level 0 as a DDS image (the first
// bytes enciphered when mbEncrypted); the mip chain is rebuilt on loading. A
// texture stored without an image is imported again from mImportName.
//
// A copy holds its own reference on the device texture and starts without
// derived textures (it derives its own when asked): arrays that grow by copying
// and by-value caches never release what another copy still draws with.
#include <cstdint>
#include <vector>

#include "core/DCArray.h"
#include "core/Map.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOperation.h"
#include "platform/d3d8/D3D8Interfaces.h"
#include "resource/HandleBase.h"

class Color;
class MetaStream;

class D3DTexture {
public:
    // mType values.
    enum : int32_t { eTypeNormal = 0, eTypeBlank = 1, eTypeBumpMap = 2 };

    D3DTexture();
    ~D3DTexture();
    D3DTexture(const D3DTexture& other);
    D3DTexture& operator=(const D3DTexture& other);

    String mName;
    String mImportName;
    // Informational: set while an operation holds a level locked.
    bool mbLocked = false;
    bool mbHasTextureData = false;
    bool mbIsMipMapped = true;
    bool mbIsFiltered = true;
    bool mbIsWrapU = true;
    bool mbIsWrapV = true;
    uint32_t mNumMipLevels = 0;
    D3DFORMAT mD3DFormat = D3DFMT_UNKNOWN;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    IDirect3DTexture8* mpD3DTexture = nullptr;
    D3DTexture* mpBumpMap = nullptr;
    float mDetailMapBrightness = 0.0f;
    Map<float, D3DTexture*> mDetailMaps;
    int32_t mType = eTypeNormal;
    bool mbAlphaHDR = false;
    bool mbEncrypted = false;
    bool mbUsedAsBumpmap = false;
    bool mbUsedAsDetailMap = false;

    // The renderer's device (null before it exists).
    static IDirect3DDevice8* GetDevice();

    // --- Lifecycle ---
    void ReleaseResources();
    void Create(uint32_t width, uint32_t height, bool alpha, bool mipmapped);
    bool Import(const char* fileName, bool mipmapped, bool compress);
    // Why the image `fileName` does not import ("it was not found", "the file is
    // empty", ...), for a report that names it: a game maker reads this to mend the file.
    static String ImportProblem(const char* fileName);
    void RefreshDescription();
    // The texels of the level and its row pitch in bytes; null when the level
    // does not lock (a second lock of a locked level among them).
    void* Lock(int& pitch, uint32_t level);
    void Unlock(uint32_t level);
    void GenerateMipLevels();

    // The "d3dtx" body in the stream's direction.
    void Serialize(MetaStream& stream);
    // Enciphers (or deciphers) a stored image's head in place: its whole
    // 8-byte blocks, at most 2048 bytes. Answers the bytes changed.
    static int CipherImageHead(uint8_t* image, int length, bool encipher);

    // --- Conversions and derived textures ---
    void Compress();
    int ClassifyAlpha();
    bool ConvertFormat(D3DFORMAT format);
    void CopyFrom(const D3DTexture& other);
    D3DTexture* GetBumpMap();
    void MakeBumpMap();
    D3DTexture* GetDetailMap(float brightness);
    void MakeDetailMap(float brightness);
    void PrepareAlphaHDR();
    void CreateBlank(uint32_t width, uint32_t height);
    void CreateSolidColor(const Color& color);
    void CreateWithFormat(uint32_t width, uint32_t height, D3DFORMAT format);
    void CaptureFromScreen();
    bool SaveToFile(const char* fileName);
    void Resize(uint32_t width, uint32_t height);
    void HalveToFit(uint32_t maxWidth, uint32_t maxHeight);
    void BleedIntoTransparent();
    void Blur(float amount);
    void ReadLevelPixels(uint32_t level, uint8_t* destination, uint32_t width, uint32_t height);
    void CopyToBackBuffer();
    bool IsCompressed() const;
    uint32_t GetLevelCount() const;
    void GetLevelSize(uint32_t level, uint32_t& width, uint32_t& height) const;

    // --- The save-game picture, as a texture file's bytes in memory ---
    // Captures the screen as CaptureFromScreen does (256 x 256, DXT1) into the
    // cached picture, which the next save with a picture stores.
    static void CacheScreenPicture();
    // The cached picture as the bytes of a "d3dtx" file; false (bytes empty)
    // when there is none or it cannot be written.
    static bool GetCachedPictureBytes(std::vector<uint8_t>& bytes);
    // Drops the cached picture (its device texture goes with it).
    static void ReleaseCachedPicture();
    // The texture resource `name` read from a "d3dtx" file's bytes, entered in
    // the object cache as not purgeable (replacing what the name held); the
    // empty handle when the bytes do not read as a texture.
    static HandleBase CreateResourceFromFileBytes(const String& name, const std::vector<uint8_t>& bytes);

    // --- Meta operations ---
    static MetaOperationFn MetaOperation_SetObjectName;
    static MetaOperationFn MetaOperation_GetLength;
    static MetaOperationFn MetaOperation_AddToChore;
    static MetaOperationFn MetaOperation_AddToChoreAgentInst;
    static MetaOperationFn MetaOperation_PrepareToArchive;

    static MetaClassDescription* RegisterMetaMembers();

private:
    // Takes `texture` (its reference) in place of the device texture held, then
    // refreshes the description.
    void ReplaceDeviceTexture(IDirect3DTexture8* texture);
    // A new managed texture through D3DX; null when it cannot be made.
    static IDirect3DTexture8* NewTexture(uint32_t width, uint32_t height, uint32_t levels, D3DFORMAT format);
    // Every level of the device texture copied into `target` with `filter`.
    bool CopyLevelsInto(IDirect3DTexture8* target, uint32_t filter) const;
    // The image part of Serialize.
    void WriteImage(MetaStream& stream);
    void ReadImage(MetaStream& stream);
    void ReleaseDerived();
    // Format, size and level count from the device texture held.
    void DescribeDeviceTexture();
};

template <> struct MetaTypeName<D3DTexture> : MetaNamed<"class D3DTexture"> {};
