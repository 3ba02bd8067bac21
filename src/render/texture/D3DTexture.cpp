/*
 * Holds one reference-counted device texture together with the members that describe it, and moves
 * both between image files, engine streams and memory. Create and Import fill the device texture
 * and then call RefreshDescription, which copies format, size and level count back from what was
 * really made. Serialize sends the reflected members first, because the flags among them decide
 * whether an image is then imported, written or read. The screen picture is one static texture,
 * captured, turned into bytes through the same Serialize path and released on its own.
 * RegisterMetaMembers ties the class to reflection, which also reaches it through the meta
 * operations above it.
 */
#include "render/texture/D3DTexture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "anim/Animation.h"
#include "anim/KeyframedValue.h"
#include "chore/ChoreResource.h"
#include "core/BlowfishCipher.h"
#include "core/Console.h"
#include "core/ScratchBlock.h"
#include "core/Seams.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/PlatformError.h"
#include "platform/PlatformFile.h"
#include "platform/PlatformFolder.h"
#include "platform/d3d8/D3DFormatTable.h"
#include "platform/d3dx/D3DX8.h"
#include "resource/FileSystemReport.h"
#include "resource/ObjCache.h"
#include "script/ScriptConversions.h"

namespace {

// The largest side the device takes; 0 without a device.
uint32_t MaxTextureSide(IDirect3DDevice8* device) {
    D3DCAPS8 caps{};
    // Answering 0 makes ReadImage refuse whatever size a file states, since a side of 1 is already
    // larger than the limit.
    if (!device || device->GetDeviceCaps(&caps) != D3D_OK) return 0;
    // One bound serves both sides, so the smaller limit counts: a device taking 4096 x 2048 gives
    // 2048.
    return std::min(caps.MaxTextureWidth, caps.MaxTextureHeight);
}

}  // namespace

int D3DTexture::CipherImageHead(uint8_t* image, int length, bool encipher) {
    // Masking with ~7 rounds down to whole blocks: 1001 gives 1000, 5000 is capped at 2048, and 5
    // gives 0, which leaves the image as it is. The count depends on the length alone, so reading
    // covers the same bytes that writing did.
    const int n = length > 0 ? std::min(length & ~7, 2048) : 0;
    if (n == 0) return 0;
    BlowfishCipher cipher;
    cipher.Initialize();
    if (encipher)
        cipher.Encrypt(image, size_t(n));
    else
        cipher.Decrypt(image, size_t(n));
    return n;
}

IDirect3DDevice8* D3DTexture::GetDevice() { return Seams::RendererDevice(); }

D3DTexture::D3DTexture() = default;

// Drops this object's reference only; the device texture lives on while a copy still holds one.
D3DTexture::~D3DTexture() { ReleaseResources(); }

// mbLocked, mpBumpMap and mDetailMaps are left out and keep their defaults. The list is kept by
// hand: a member added to the class has to be added here and in operator=, or copies lose its
// value.
D3DTexture::D3DTexture(const D3DTexture& other)
    : mName(other.mName),
      mImportName(other.mImportName),
      mbHasTextureData(other.mbHasTextureData),
      mbIsMipMapped(other.mbIsMipMapped),
      mbIsFiltered(other.mbIsFiltered),
      mbIsWrapU(other.mbIsWrapU),
      mbIsWrapV(other.mbIsWrapV),
      mNumMipLevels(other.mNumMipLevels),
      mD3DFormat(other.mD3DFormat),
      mWidth(other.mWidth),
      mHeight(other.mHeight),
      mpD3DTexture(other.mpD3DTexture),
      mDetailMapBrightness(other.mDetailMapBrightness),
      mType(other.mType),
      mbAlphaHDR(other.mbAlphaHDR),
      mbEncrypted(other.mbEncrypted),
      mbUsedAsBumpmap(other.mbUsedAsBumpmap),
      mbUsedAsDetailMap(other.mbUsedAsDetailMap) {
    if (mpD3DTexture) mpD3DTexture->AddRef();
}

D3DTexture& D3DTexture::operator=(const D3DTexture& other) {
    if (this == &other) return *this;
    // Taken before ReleaseResources drops ours, so a device texture shared by both sides keeps its
    // count above zero throughout.
    if (other.mpD3DTexture) other.mpD3DTexture->AddRef();
    // Has to come before the assignments: it resets size, format, type and flags, and would wipe
    // values already copied.
    ReleaseResources();
    mName = other.mName;
    mImportName = other.mImportName;
    mbLocked = false;
    mbHasTextureData = other.mbHasTextureData;
    mbIsMipMapped = other.mbIsMipMapped;
    mbIsFiltered = other.mbIsFiltered;
    mbIsWrapU = other.mbIsWrapU;
    mbIsWrapV = other.mbIsWrapV;
    mNumMipLevels = other.mNumMipLevels;
    mD3DFormat = other.mD3DFormat;
    mWidth = other.mWidth;
    mHeight = other.mHeight;
    mpD3DTexture = other.mpD3DTexture;
    mDetailMapBrightness = other.mDetailMapBrightness;
    mType = other.mType;
    mbAlphaHDR = other.mbAlphaHDR;
    mbEncrypted = other.mbEncrypted;
    mbUsedAsBumpmap = other.mbUsedAsBumpmap;
    mbUsedAsDetailMap = other.mbUsedAsDetailMap;
    return *this;
}

// Derived textures are built by NewDerived with placement new in an engine heap block, so they are
// destroyed by an explicit destructor call and EngineFree; a plain delete would not match. Each
// destructor releases that texture's own device reference in turn.
void D3DTexture::ReleaseDerived() {
    if (mpBumpMap) {
        mpBumpMap->~D3DTexture();
        EngineFree(mpBumpMap);
        mpBumpMap = nullptr;
    }
    for (auto& entry : mDetailMaps) {
        entry.second->~D3DTexture();
        EngineFree(entry.second);
    }
    mDetailMaps.clear();
}

// Returns to the state without an image but keeps the names, the sampling flags, mbIsMipMapped,
// mbEncrypted and the used-as flags. mImportName has to survive: Serialize passes its characters
// to Import, which calls this before reading them.
void D3DTexture::ReleaseResources() {
    if (mpD3DTexture) {
        // Release answers the references left, so the message appears only when the last holder
        // lets go, not for each copy.
        if (mpD3DTexture->Release() == 0)
            ConsoleReportf(0, "Render", "Texture \"%s\" destroyed", mName.c_str());
        mpD3DTexture = nullptr;
    }
    ReleaseDerived();
    mbLocked = false;
    mbHasTextureData = false;
    mNumMipLevels = 0;
    mD3DFormat = D3DFMT_UNKNOWN;
    mWidth = 0;
    mHeight = 0;
    mType = eTypeNormal;
    mbAlphaHDR = false;
}

// The caller owns the one reference returned. D3DX may adjust size, level count and format to what
// the device takes, so callers read the description back instead of relying on their arguments.
// The managed pool keeps a system memory copy, which lets the texture outlive a device reset.
IDirect3DTexture8* D3DTexture::NewTexture(uint32_t width, uint32_t height, uint32_t levels, D3DFORMAT format) {
    IDirect3DDevice8* device = GetDevice();
    if (!device) return nullptr;
    IDirect3DTexture8* texture = nullptr;
    if (D3DXCreateTexture(device, width, height, levels, 0, format, D3DPOOL_MANAGED, &texture) != D3D_OK)
        return nullptr;
    return texture;
}

// Unlike ReleaseResources, this leaves mType and the derived textures alone, so a format change
// does not turn a bump map back into a normal texture.
void D3DTexture::ReplaceDeviceTexture(IDirect3DTexture8* texture) {
    if (mpD3DTexture) mpD3DTexture->Release();
    mpD3DTexture = texture;
    mbLocked = false;
    RefreshDescription();
}

void D3DTexture::Create(uint32_t width, uint32_t height, bool alpha, bool mipmapped) {
    ReleaseResources();
    // D3DX_DEFAULT asks for the whole chain down to 1 x 1, so 256 x 256 gets nine levels. If
    // nothing can be made the pointer is null and RefreshDescription clears mbHasTextureData.
    mpD3DTexture = NewTexture(width, height, mipmapped ? D3DX_DEFAULT : 1, alpha ? D3DFMT_A8R8G8B8 : D3DFMT_R8G8B8);
    mType = eTypeNormal;
    RefreshDescription();
}

bool D3DTexture::Import(const char* fileName, bool mipmapped, bool compress) {
    ReleaseResources();
    if (!fileName) return false;
    // Stored before the load is tried, so that after a failure Serialize can still name the image
    // in its report.
    mImportName = fileName;
    String extension = mImportName.GetExtension();
    extension.ToLower();
    if (!(extension == "tif")) {
        IDirect3DDevice8* device = GetDevice();
        IDirect3DTexture8* texture = nullptr;
        // A missing device is turned into an error code, so it takes the same report and return as
        // a failed load. The default size and unknown format tell D3DX to take both from the file.
        const HRESULT hr =
            device ? D3DXCreateTextureFromFileExA(device, fileName, D3DX_DEFAULT, D3DX_DEFAULT,
                                                  mipmapped ? D3DX_DEFAULT : 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                  D3DX_FILTER_LINEAR, D3DX_DEFAULT, 0, nullptr, nullptr, &texture)
                   : D3DERR_INVALIDCALL;
        if (hr != D3D_OK) {
            ConsoleReportf(0, "Render", "Could not import texture \"%s\" (error 0x%08x)", fileName, unsigned(hr));
            return false;
        }
        mpD3DTexture = texture;
    }
    // Compress may replace the device texture, or return early for a format it does not convert.
    // RefreshDescription therefore still has to run after it.
    if (compress) Compress();
    mType = eTypeNormal;
    RefreshDescription();
    return true;
}

// Looks for the cause after an import has failed, without importing again. The first test that
// holds gives the answer, so the last sentence is reached only by a file that opens and does not
// report a size of 0.
String D3DTexture::ImportProblem(const char* fileName) {
    if (!fileName || !*fileName) return String("no image is named");
    if (!GetDevice()) return String("there is no render device to import it on");
    if (PlatformFolder::IsFolder(PlatformFolder::Resolve(fileName))) return String("it is a folder");
    PlatformFile file;
    // The error code is read straight after the failed open, before another platform call can
    // replace it.
    if (!file.Open(fileName, PlatformFile::Access::Read))
        return PlatformGetLastError() == ENOENT ? String("it was not found")
                                                : String("it cannot be read: ") + PlatformErrorText().c_str();
    const int64_t size = file.Size();
    if (size == 0) return String("the file is empty");
    return String("it is not an image the engine reads (cut short, damaged, or of another format)");
}

// Without a device texture only mbHasTextureData changes; size and format keep their old values.
// With one, mbIsMipMapped follows the real level count, so a 1 x 1 texture made with a full chain
// ends up as not mip-mapped.
void D3DTexture::RefreshDescription() {
    if (!mpD3DTexture) {
        mbHasTextureData = false;
        return;
    }
    mbHasTextureData = true;
    DescribeDeviceTexture();
    mbIsMipMapped = mNumMipLevels > 1;
}

// mpD3DTexture must not be null here. If the level cannot be described, the old format and size
// stay while the level count is still updated.
void D3DTexture::DescribeDeviceTexture() {
    D3DSURFACE_DESC desc{};
    if (mpD3DTexture->GetLevelDesc(0, &desc) == D3D_OK) {
        mD3DFormat = desc.Format;
        mWidth = desc.Width;
        mHeight = desc.Height;
    }
    mNumMipLevels = mpD3DTexture->GetLevelCount();
}

// The pitch can be larger than width times texel size, so rows have to be stepped by it. It is 0
// whenever null is returned.
void* D3DTexture::Lock(int& pitch, uint32_t level) {
    pitch = 0;
    if (!mpD3DTexture) return nullptr;
    D3DLOCKED_RECT locked{};
    if (mpD3DTexture->LockRect(level, &locked, nullptr, 0) != D3D_OK) return nullptr;
    mbLocked = true;
    pitch = locked.Pitch;
    return locked.pBits;
}

// mbLocked is one flag and not a count per level, so unlocking one level clears it for the whole
// texture.
void D3DTexture::Unlock(uint32_t level) {
    if (mpD3DTexture) mpD3DTexture->UnlockRect(level);
    mbLocked = false;
}

// Refills the levels below level 0 from it, but adds none. A texture with one level has to be
// replaced by one made with a chain first, as Resize does.
void D3DTexture::GenerateMipLevels() {
    if (!mpD3DTexture) return;
    D3DXFilterTexture(mpD3DTexture, nullptr, 0, D3DX_FILTER_BOX);
    mNumMipLevels = mpD3DTexture->GetLevelCount();
    mbIsMipMapped = mNumMipLevels > 1;
}

// --- The file form ---

void D3DTexture::Serialize(MetaStream& stream) {
    // On reading, this fills the flags, size and format that the rest of the method and ReadImage
    // depend on, so it has to run first.
    MetaOp_SerializeDefault(this, GetMetaClassDescription<D3DTexture>(), nullptr, &stream);
    if (stream.HasFailed()) return;
    // Only a report, and both sides must reach 1024: 1024 x 1024 is reported, 2048 x 512 is not.
    if (mWidth >= 1024 && mHeight >= 1024 && mbIsMipMapped)
        ConsoleReportf(0, nullptr, "Texture \"%s\" is %ux%u and mip-mapped", mName.c_str(), unsigned(mWidth),
                       unsigned(mHeight));
    // The flag has already gone through the stream as false, so no image bytes belong after the
    // members in either direction. A successful import returns at once; bump and detail maps are
    // then made when first asked for.
    if (!mbHasTextureData) {
        if (Import(mImportName.c_str(), mbIsMipMapped, true)) return;
        // The mesh then draws grey: said where a game maker sees it, with the mesh
        // (or other file) whose load named the texture.
        String text = "Texture \"" + mName + "\" holds no image";
        if (!mImportName.empty())
            text.append(", and its image \"").append(mImportName).append("\" could not be imported: ")
                .append(ImportProblem(mImportName.c_str()));
        const String namedBy = HandleObjectInfo::GetLoadingNamedBy();
        if (!namedBy.empty()) text.append(" (").append(NamedByRole(namedBy)).append(")");
        ConsoleReport(0, "GameData", text);
    } else if (stream.IsWriting()) {
        WriteImage(stream);
    } else {
        ReadImage(stream);
    }
    if (stream.HasFailed()) return;
    // Makes the maps the stored flags ask for at load time instead of at first use. When they
    // exist already, as on a save, the calls only look them up. One brightness is stored, so
    // detail maps at other values are made on demand.
    if (mbUsedAsBumpmap) GetBumpMap();
    if (mbUsedAsDetailMap) GetDetailMap(mDetailMapBrightness);
}

// The image goes out as a 32-bit length followed by that many bytes, which is the order ReadImage
// expects.
void D3DTexture::WriteImage(MetaStream& stream) {
    // Level 0 encoded in memory: no temporary file, and a failed encode fails
    // the save rather than storing an empty image under mbHasTextureData.
    IDirect3DSurface8* level = nullptr;
    ID3DXBuffer* image = nullptr;
    if (mpD3DTexture && mpD3DTexture->GetSurfaceLevel(0, &level) == D3D_OK) {
        if (D3DXSaveSurfaceToFileInMemory(&image, D3DXIFF_DDS, level, nullptr, nullptr) != D3D_OK) image = nullptr;
        level->Release();
    }
    // ReadImage takes the length as a signed 32-bit number and refuses negative ones, so a larger
    // image could be written but never read back.
    if (!image || image->GetBufferSize() > uint32_t(INT32_MAX)) {
        if (image) image->Release();
        ConsoleReportf(0, "Render", "Texture \"%s\": its image could not be encoded", mName.c_str());
        stream.SetFailed("texture image not encoded");
        return;
    }
    auto* bytes = static_cast<uint8_t*>(image->GetBufferPointer());
    const int length = int(image->GetBufferSize());
    // Works on the encoded buffer and not on the device texture, which stays drawable. The length
    // is written unenciphered, since the reader needs it to know how many bytes to decipher.
    if (mbEncrypted) CipherImageHead(bytes, length, true);
    stream.WriteU32(uint32_t(length));
    stream.WriteBytes(bytes, length);
    image->Release();
}

// Releases the old texture by hand instead of calling ReleaseResources, which would zero the
// width, height and format just read from the stream.
void D3DTexture::ReadImage(MetaStream& stream) {
    if (mpD3DTexture) {
        mpD3DTexture->Release();
        mpD3DTexture = nullptr;
    }
    ReleaseDerived();
    // A size the device cannot hold is refused before anything is made.
    const uint32_t maxSide = MaxTextureSide(GetDevice());
    if (mWidth == 0 || mHeight == 0 || mWidth > maxSide || mHeight > maxSide) {
        mbHasTextureData = false;
        stream.SetFailed("texture size outside the device's");
        return;
    }
    IDirect3DTexture8* texture = NewTexture(mWidth, mHeight, mbIsMipMapped ? D3DX_DEFAULT : 1, mD3DFormat);
    if (!texture) {
        mbHasTextureData = false;
        return;
    }
    // Read as signed so that one test catches damage: 0xFFFFFFFF becomes -1 and is refused.
    const int32_t length = int32_t(stream.ReadU32());
    // A length below 0 or past the file's end is a damaged file, never a size
    // to allocate or read.
    if (stream.HasFailed() || length < 0 || length > stream.GetBytesLeft()) {
        texture->Release();
        mbHasTextureData = false;
        stream.SetFailed("texture image length outside the file");
        return;
    }
    {
        ScratchBlock block{size_t(length)};
        auto* bytes = reinterpret_cast<uint8_t*>(block.Bytes());
        if (length > 0 && (!bytes || stream.ReadBytes(bytes, length) != length)) {
            texture->Release();
            mbHasTextureData = false;
            if (!stream.HasFailed()) stream.SetFailed("texture image not read");
            return;
        }
        if (mbEncrypted) CipherImageHead(bytes, length, false);
        IDirect3DSurface8* level = nullptr;
        if (texture->GetSurfaceLevel(0, &level) == D3D_OK) {
            // D3DX decodes the DDS image and converts it to the size and format of the level, so
            // the stored and the device format may differ.
            D3DXLoadSurfaceFromFileInMemory(level, nullptr, nullptr, bytes, uint32_t(length), nullptr, D3DX_DEFAULT, 0,
                                            nullptr);
            level->Release();
        }
    }
    // Until this point the new texture belongs to the local pointer alone, which is why the early
    // returns after its creation release it themselves.
    mpD3DTexture = texture;
    // What the device made (D3DX may have substituted a format); the stored
    // mip flag stays, whatever the level count.
    DescribeDeviceTexture();
    if (mbIsMipMapped && mNumMipLevels > 1) {
        D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_BOX);
        mNumMipLevels = texture->GetLevelCount();
    }
}

// --- The save-game picture ---

namespace {
// Gives the one pointer by reference so that callers can replace it. Whoever assigns must free the
// old picture first.
D3DTexture*& CachedPicture() {
    static D3DTexture* picture = nullptr;
    return picture;
}
}  // namespace

void D3DTexture::CacheScreenPicture() {
    // The old picture goes first, so a failed capture leaves no picture instead of an outdated
    // one.
    ReleaseCachedPicture();
    D3DTexture* picture = new D3DTexture;
    picture->CaptureFromScreen();
    picture->mName = "SaveGamePicture.d3dtx";
    // CaptureFromScreen returns nothing; a null device texture is the sign that it failed.
    if (!picture->mpD3DTexture) {
        delete picture;
        return;
    }
    CachedPicture() = picture;
}

bool D3DTexture::GetCachedPictureBytes(std::vector<uint8_t>& bytes) {
    bytes.clear();
    D3DTexture* picture = CachedPicture();
    if (!picture) return false;
    MetaStream out;
    if (!out.OpenMemoryWrite(picture->mName, &bytes)) return false;
    PerformSerialize(picture, GetMetaClassDescription<D3DTexture>(), out);
    // Close runs before the size test, so the bytes are judged only once the stream has finished.
    return out.Close() && !bytes.empty();
}

void D3DTexture::ReleaseCachedPicture() {
    delete CachedPicture();
    CachedPicture() = nullptr;
}

HandleBase D3DTexture::CreateResourceFromFileBytes(const String& name, const std::vector<uint8_t>& bytes) {
    MetaClassDescription* description = GetMetaClassDescription<D3DTexture>();
    // OpenMemory takes the size as an int, so a larger buffer is refused before the cast could
    // make it negative.
    if (!gpObjCache || bytes.empty() || bytes.size() > size_t(INT32_MAX)) return HandleBase();
    MetaStream in;
    if (!in.OpenMemory(bytes.data(), int(bytes.size()), name)) return HandleBase();
    auto* texture = static_cast<D3DTexture*>(description->New());
    if (!texture) return HandleBase();
    PerformSerialize(texture, description, in);
    // Both tests are needed: a stream can end without failing and still leave no device texture,
    // for example when ReadImage could not make one.
    if (in.HasFailed() || !texture->mpD3DTexture) {
        description->Delete(texture);
        return HandleBase();
    }
    // Replaces the name read from the bytes; pictures from CacheScreenPicture all carry the same
    // one.
    texture->mName = name;
    // A picture of that name read before is replaced.
    gpObjCache->Purge(name);
    HandleBase handle(gpObjCache->Create(name, texture, description));
    // A handle pointing elsewhere means the cache did not take this object, so it is still ours to
    // delete.
    if (handle.GetHandleObjectPointer() != texture) {
        description->Delete(texture);
        return HandleBase();
    }
    // No file holds it: purged, it could not be loaded again.
    handle.GetHandleObjectInfo()->SetFlags(HandleObjectInfo::eNotPurgeable);
    return handle;
}

// --- Meta operations ---

MetaOpResult D3DTexture::MetaOperation_SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                     void* userData) {
    if (userData) static_cast<D3DTexture*>(object)->mName = *static_cast<const String*>(userData);
    return eMetaOpSuccess;
}

MetaOpResult D3DTexture::MetaOperation_GetLength(void*, MetaClassDescription*, MetaMemberDescription*,
                                                 void* userData) {
    if (userData) *static_cast<float*>(userData) = -1.0f;
    return eMetaOpSuccess;
}

// Adds the texture's control values to the chore's animation, named after the texture: one called
// "wall.d3dtx" gets "wall.d3dtx:Move U" and so on. Names already there are skipped, so a second
// run adds nothing and keeps edited keys.
MetaOpResult D3DTexture::MetaOperation_AddToChore(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                  void* userData) {
    auto* chore = static_cast<ChoreResource*>(userData);
    if (!chore) return eMetaOpFail;
    const String& name = static_cast<D3DTexture*>(object)->mName;
    Animation& animation = chore->mControlAnimation;
    struct FloatValue {
        const char* word;
        float minimum, maximum, key;
    };
    // The last number is the key set at time 0 and is the neutral one: no shift, scale 1, no
    // rotation.
    static constexpr FloatValue kFloats[] = {
        {"Move U", -1.0f, 1.0f, 0.0f},    {"Move V", -1.0f, 1.0f, 0.0f},     {"Scale U", 0.0f, 2.0f, 1.0f},
        {"Scale V", 0.0f, 2.0f, 1.0f},    {"Rotate", -180.0f, 180.0f, 0.0f},
    };
    for (const FloatValue& f : kFloats) {
        const String valueName = name + ":" + f.word;
        if (animation.FindValueByName(valueName)) continue;
        KeyframedValue<float>* value = animation.AddKeyframedFloat(valueName);
        if (!value) continue;
        value->mFlags |= 0x40;
        value->mMinVal = f.minimum;
        value->mMaxVal = f.maximum;
        value->AddKey(0.0f, f.key, KeyframedValueInterface::eTangentKnot);
    }
    // The override and visible values are added without a first key, unlike the numbers above.
    const String overrideName = name + ":Override";
    if (!animation.FindValueByName(overrideName))
        if (KeyframedValue<String>* value = animation.AddKeyframedString(overrideName)) value->mFlags |= 0x40;
    const String visibleName = name + ":Visible";
    if (!animation.FindValueByName(visibleName))
        if (KeyframedValue<bool>* value = animation.AddKeyframedBool(visibleName)) value->mFlags |= 0x40;
    return eMetaOpSuccess;
}

MetaOpResult D3DTexture::MetaOperation_AddToChoreAgentInst(void*, MetaClassDescription*, MetaMemberDescription*,
                                                           void*) {
    return eMetaOpSuccess;
}

// Changes the object itself and not just what is written. With the import name gone, an archived
// texture without an image cannot be imported again on loading.
MetaOpResult D3DTexture::MetaOperation_PrepareToArchive(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                        void*) {
    auto* texture = static_cast<D3DTexture*>(object);
    texture->mImportName.clear();
    texture->mbEncrypted = true;
    return eMetaOpSuccess;
}

MetaClassDescription* D3DTexture::RegisterMetaMembers() {
    // The device's format table, in its order, names the enumeration's values.
    static MetaEnumValueSpec sFormats[41];
    const auto table = D3DFormatTable();
    // Stops at the shorter of the two, so a shorter device table leaves the last entries at their
    // initial values instead of being read past its end.
    for (size_t i = 0; i < std::size(sFormats) && i < table.size(); ++i)
        sFormats[i] = {table[i].name, int32_t(table[i].format)};

    MetaRegistrar<D3DTexture> r;
    ScriptManager::AddHandleKeyType<D3DTexture>();  // a texture key takes a texture's script table
    r.Resource("d3dtx", "D3D Texture File");
    r.Operation<eMetaOpSetObjectName>("\"MetaOp_SetObjectName\"", &D3DTexture::MetaOperation_SetObjectName);
    r.Operation<eMetaOpGetLength>("\"MetaOp_GetLength\"", &D3DTexture::MetaOperation_GetLength);
    r.Operation<eMetaOpAddToChore>("\"MetaOp_AddToChore\"", &D3DTexture::MetaOperation_AddToChore);
    r.Operation<eMetaOpAddToChoreAgentInst>("\"MetaOp_AddToChoreAgentInst\"",
                                            &D3DTexture::MetaOperation_AddToChoreAgentInst);
    r.Operation<eMetaOpPrepareToArchive>("\"MetaOp_PrepareToArchive\"", &D3DTexture::MetaOperation_PrepareToArchive);
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &MetaOp_SerializeThroughMember<D3DTexture>);
    // The device texture, mbLocked and the derived maps are not registered, since they are rebuilt
    // after loading. Serialize handles the image separately.
    r.Member<&D3DTexture::mName>("mName");
    r.Member<&D3DTexture::mImportName>("mImportName");
    r.Member<&D3DTexture::mbHasTextureData>("mbHasTextureData");
    r.Member<&D3DTexture::mbIsMipMapped>("mbIsMipMapped");
    r.Member<&D3DTexture::mbIsWrapU>("mbIsWrapU");
    r.Member<&D3DTexture::mbIsWrapV>("mbIsWrapV");
    r.Member<&D3DTexture::mbIsFiltered>("mbIsFiltered");
    r.Member<&D3DTexture::mNumMipLevels>("mNumMipLevels");
    // An enumeration member is an int to reflection; the format is declared as the
    // unsigned int it is stored as, which the class's version CRC covers.
    r.Member<&D3DTexture::mD3DFormat, int32_t, uint32_t>("mD3DFormat", MemberFlag_EnumValues).EnumValues(sFormats);
    r.Member<&D3DTexture::mWidth>("mWidth");
    r.Member<&D3DTexture::mHeight>("mHeight");
    r.Member<&D3DTexture::mType>("mType");
    r.Member<&D3DTexture::mbAlphaHDR>("mbAlphaHDR");
    r.Member<&D3DTexture::mbEncrypted>("mbEncrypted");
    r.Member<&D3DTexture::mbUsedAsBumpmap>("mbUsedAsBumpmap");
    r.Member<&D3DTexture::mbUsedAsDetailMap>("mbUsedAsDetailMap");
    r.Member<&D3DTexture::mDetailMapBrightness>("mDetailMapBrightness");
    return r.Done();
}
