/*
 * Moves pixels between image files, surfaces and mip levels by way of two forms: packed rows
 * exactly as stored, and decoded texels. Where format and size match and no colour key is given,
 * stored rows are copied untouched; otherwise the data is decoded, cropped, keyed, resampled and
 * encoded into the destination's format. Surfaces are reached through scoped locks, which must end
 * before the reference to their surface does. Public functions check their arguments, settle
 * defaults and then hand over to the shared helpers, which report failure by a false, an error
 * code or an empty byte vector. No state is kept between calls.
 */
#include "platform/d3dx/D3DX8.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/AtomicFileWrite.h"
#include "platform/PlatformFile.h"
#include "platform/d3d8/D3DFormatTable.h"
#include "platform/d3dx/DdsFile.h"
#include "platform/d3dx/ImageFile.h"
#include "platform/d3dx/PixelCodec.h"
#include "platform/d3dx/PixelFormat.h"

using namespace d3dx;

namespace {

constexpr uint32_t kDefaultSide = 256;
constexpr uint32_t kLargestSide = 4096;

// Both spellings of "choose for me" count, so a side or level count of 0 is never passed on as a
// real size.
bool IsDefault(uint32_t v) { return v == 0 || v == D3DX_DEFAULT; }

// These formats are refused instead of replaced when the device lacks them, because the fallback
// formats hold unsigned colour and would change what the numbers mean.
bool IsSigned(D3DFORMAT f) {
    return f == D3DFMT_V8U8 || f == D3DFMT_L6V5U5 || f == D3DFMT_X8L8V8U8 || f == D3DFMT_Q8W8V8U8 ||
           f == D3DFMT_V16U16;
}

// Decides which fallback a missing format gets. DXT1 counts because its blocks can hold one-bit
// alpha. Q8W8V8U8 is absent, but the signed test refuses it before this one is asked.
bool CarriesAlpha(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_A4L4:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return true;
    default: return false;
    }
}

// Asks whether the format works as a texture under the device's current display format. A query
// that fails on the way counts as a no, so the caller then tries its fallback or refuses.
bool DeviceTakes(IDirect3DDevice8* device, uint32_t usage, D3DFORMAT format) {
    IDirect3D8* d3d = nullptr;
    // GetDirect3D hands out a reference of its own, which is why the function releases it before
    // returning.
    if (FAILED(device->GetDirect3D(&d3d)) || !d3d) return false;
    D3DDEVICE_CREATION_PARAMETERS params{};
    D3DDISPLAYMODE mode{};
    bool ok = SUCCEEDED(device->GetCreationParameters(&params)) && SUCCEEDED(device->GetDisplayMode(&mode)) &&
              SUCCEEDED(d3d->CheckDeviceFormat(params.AdapterOrdinal, params.DeviceType, mode.Format, usage,
                                               D3DRTYPE_TEXTURE, format));
    d3d->Release();
    return ok;
}

// One reference to a surface, released on leaving.
struct SurfaceRef {
    IDirect3DSurface8* p = nullptr;
    SurfaceRef() = default;
    // A copy would release the same reference twice.
    SurfaceRef(const SurfaceRef&) = delete;
    SurfaceRef& operator=(const SurfaceRef&) = delete;
    ~SurfaceRef() {
        if (p) p->Release();
    }
};

// A whole surface locked for the scope.
class SurfaceLock {
public:
    // The surface is remembered only when both the description and the lock succeeded, so the
    // destructor never unlocks something that was not locked. A null surface simply leaves Ok()
    // false. No reference is taken: declare the SurfaceRef before the lock, so that destruction in
    // reverse order unlocks first and releases second.
    SurfaceLock(IDirect3DSurface8* surface, uint32_t flags) {
        if (surface && SUCCEEDED(surface->GetDesc(&mDesc)) &&
            SUCCEEDED(surface->LockRect(&mLocked, nullptr, flags)))
            mSurface = surface;
    }
    ~SurfaceLock() {
        if (mSurface) mSurface->UnlockRect();
    }
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;

    // Check this before using Bits() or Pitch(); without a lock they come from a zeroed or
    // unfilled structure.
    bool Ok() const { return mSurface != nullptr; }
    const D3DSURFACE_DESC& Desc() const { return mDesc; }
    uint8_t* Bits() const { return static_cast<uint8_t*>(mLocked.pBits); }
    size_t Pitch() const { return size_t(mLocked.Pitch); }

    // Decodes the whole surface, whatever rectangle the caller is after; cropping comes later.
    bool Read(TexelImage& out) const {
        return DecodeTexels(mDesc.Format, Bits(), Pitch(), mDesc.Width, mDesc.Height, out);
    }

private:
    IDirect3DSurface8* mSurface = nullptr;
    D3DSURFACE_DESC mDesc{};
    D3DLOCKED_RECT mLocked{};
};

// Turns an optional rectangle into a checked one, with right and bottom exclusive. On a 64×48
// surface {0, 0, 64, 48} passes, while {10, 10, 10, 20} is refused as empty and {0, 0, 65, 48} as
// too wide. Nothing is clipped, and out is left alone on failure.
bool ResolveRect(const RECT* rect, uint32_t width, uint32_t height, RECT& out) {
    if (!rect) {
        out = {0, 0, int32_t(width), int32_t(height)};
        return true;
    }
    // The signed tests come first: with left at least 0 and right above it, right is positive and
    // its cast to unsigned cannot wrap.
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        uint32_t(rect->right) > width || uint32_t(rect->bottom) > height)
        return false;
    out = *rect;
    return true;
}

uint32_t RectWidth(const RECT& r) { return uint32_t(r.right - r.left); }
uint32_t RectHeight(const RECT& r) { return uint32_t(r.bottom - r.top); }

// The rectangle must already have been checked against this image, since texels are fetched with
// no bounds test here.
TexelImage Crop(const TexelImage& image, const RECT& r) {
    if (r.left == 0 && r.top == 0 && RectWidth(r) == image.width && RectHeight(r) == image.height) return image;
    TexelImage out(RectWidth(r), RectHeight(r));
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x) out.At(x, y) = image.At(r.left + x, r.top + y);
    return out;
}

// All 32 bits are compared, alpha included: the key 0xFFFF00FF clears opaque magenta but leaves a
// texel packed as 0x00FF00FF. Zero means no key, so texels packed as 0 cannot be asked for.
void ApplyColorKey(TexelImage& image, D3DCOLOR key) {
    if (key == 0) return;
    for (Texel& t : image.texels)
        if (PackA8R8G8B8(t) == key) t = {};
}

// Writes the image (of the rectangle's size) into the locked surface. Plain formats
// and block-aligned rectangles are written in place; any other rectangle of a block
// format re-encodes the whole surface around it.
bool WriteRect(const SurfaceLock& lock, const RECT& r, const TexelImage& image) {
    const D3DSURFACE_DESC& d = lock.Desc();
    FormatLayout layout;
    if (!GetFormatLayout(d.Format, layout)) return false;
    // The start is offset to the rectangle's corner while the pitch stays that of the surface, so
    // each row lands below the last. With 4-byte texels and a pitch of 256, a corner at (10, 2)
    // starts at 2 × 256 + 10 × 4 = 552.
    if (!layout.block)
        return EncodeTexels(d.Format, image, lock.Bits() + size_t(r.top) * lock.Pitch() + size_t(r.left) * layout.bytes,
                            lock.Pitch());
    // An edge that meets the surface's own edge also counts, since the last block may reach past
    // it. On a 2×2 mip level a right edge of 2 is therefore aligned although it is no multiple of
    // 4.
    auto aligned = [](int32_t v, uint32_t size) { return v % 4 == 0 || uint32_t(v) == size; };
    // Here the offset counts blocks, not texels: in DXT1 with a pitch of 128, a corner at (8, 4)
    // starts at 1 × 128 + 2 × 8 = 144.
    if (aligned(r.left, d.Width) && aligned(r.top, d.Height) && aligned(r.right, d.Width) &&
        aligned(r.bottom, d.Height))
        return EncodeTexels(d.Format, image,
                            lock.Bits() + size_t(r.top / 4) * lock.Pitch() + size_t(r.left / 4) * layout.bytes,
                            lock.Pitch());
    // A rectangle that cuts through blocks shares them with texels outside it, so those have to be
    // decoded and written again. Blocks away from the rectangle are re-encoded too and may change
    // slightly. This path reads the surface, so the lock must allow reading as well as writing.
    TexelImage whole;
    if (!lock.Read(whole)) return false;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) whole.At(r.left + x, r.top + y) = image.At(x, y);
    return EncodeTexels(d.Format, whole, lock.Bits(), lock.Pitch());
}

// Stored rows copied as they are (X bytes and DXT blocks unchanged).
void CopyRowsIn(const SurfaceLock& lock, const std::vector<uint8_t>& packed) {
    const D3DSURFACE_DESC& d = lock.Desc();
    const size_t rowBytes = size_t(PackedRowBytes(d.Format, d.Width));
    const uint64_t rows = D3DFormatBlockRows(d.Format, d.Height);
    for (uint64_t y = 0; y < rows; ++y) std::memcpy(lock.Bits() + y * lock.Pitch(), packed.data() + y * rowBytes, rowBytes);
}

// The reverse of CopyRowsIn: pitch padding is dropped, so the result can outlive the lock and go
// straight into a StoredImage level.
std::vector<uint8_t> CopyRowsOut(const SurfaceLock& lock) {
    const D3DSURFACE_DESC& d = lock.Desc();
    const size_t rowBytes = size_t(PackedRowBytes(d.Format, d.Width));
    const uint64_t rows = D3DFormatBlockRows(d.Format, d.Height);
    std::vector<uint8_t> out(rowBytes * rows);
    for (uint64_t y = 0; y < rows; ++y) std::memcpy(out.data() + y * rowBytes, lock.Bits() + y * lock.Pitch(), rowBytes);
    return out;
}

// One level as stored: packed rows (rows of blocks for DXT).
struct StoredLevel {
    uint32_t format, width, height;
    // Borrowed, not owned: the vector must outlive the StoredLevel.
    const std::vector<uint8_t>* packed;
};

// The source rectangle, keyed, scaled into the destination rectangle by a filter
// kind. A whole level going unchanged into a whole level of its own format and
// size is copied as stored, so DXT blocks and X bytes stay exactly as they were.
HRESULT LoadScaled(IDirect3DSurface8* destination, const RECT* destinationRect, const StoredLevel& source,
                   const RECT& from, D3DCOLOR colorKey, uint32_t kind) {
    // Locked without the read-only flag, since the destination is written and, for an unaligned
    // block rectangle, read as well.
    SurfaceLock lock(destination, 0);
    RECT to;
    if (!lock.Ok() || !ResolveRect(destinationRect, lock.Desc().Width, lock.Desc().Height, to))
        return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& d = lock.Desc();
    const bool wholeFrom = RectWidth(from) == source.width && RectHeight(from) == source.height;
    const bool wholeTo = RectWidth(to) == d.Width && RectHeight(to) == d.Height;
    // A colour key rules out the direct copy, because matching texels can only be found after
    // decoding.
    if (wholeFrom && wholeTo && colorKey == 0 && uint32_t(d.Format) == source.format && d.Width == source.width &&
        d.Height == source.height) {
        CopyRowsIn(lock, *source.packed);
        return D3D_OK;
    }
    TexelImage texels;
    if (!DecodeTexels(source.format, source.packed->data(), size_t(PackedRowBytes(source.format, source.width)),
                      source.width, source.height, texels))
        return D3DERR_INVALIDCALL;
    // Cropping comes before scaling, so texels outside the source rectangle cannot bleed into its
    // edges through the filter. Keying also comes before it, because filtered texels are blends
    // that would no longer equal the key.
    texels = Crop(texels, from);
    ApplyColorKey(texels, colorKey);
    return WriteRect(lock, to, Resample(texels, RectWidth(to), RectHeight(to), kind)) ? D3D_OK : D3DERR_INVALIDCALL;
}

// Tells a bad call from bad data: null or empty input gives D3DERR_INVALIDCALL, bytes that no
// reader accepts give D3DXERR_INVALIDDATA. DDS is recognised first and keeps its stored format and
// levels; everything else goes to the general image decoder. The kind is set only on success.
HRESULT ParseImage(const void* data, uint32_t size, StoredImage& image, D3DXIMAGE_FILEFORMAT& kind) {
    if (!data || size == 0) return D3DERR_INVALIDCALL;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (IsDdsData(bytes, size)) {
        if (!ReadDds(bytes, size, image)) return D3DXERR_INVALIDDATA;
        kind = D3DXIFF_DDS;
        return D3D_OK;
    }
    uint32_t k = 0;
    if (!DecodeImageFile(bytes, size, image, &k)) return D3DXERR_INVALIDDATA;
    kind = D3DXIMAGE_FILEFORMAT(k);
    return D3D_OK;
}

// The level must exist in the image; the index is not checked. Its size is worked out from level
// 0, so level 2 of a 64×16 image is decoded as 16×4.
bool DecodeStoredLevel(const StoredImage& image, uint32_t level, TexelImage& out) {
    const uint32_t w = D3DLevelDimension(image.width, level), h = D3DLevelDimension(image.height, level);
    return DecodeTexels(image.format, image.levels[level].data(), size_t(PackedRowBytes(image.format, w)), w, h, out);
}

// Describes the file, not the texture or surface made from it: size, format and level count are
// those of the parsed image, even when the caller asked for others.
void FillInfo(D3DXIMAGE_INFO* info, const StoredImage& image, D3DXIMAGE_FILEFORMAT kind) {
    if (!info) return;
    *info = {image.width, image.height, 1, uint32_t(image.levels.size()), D3DFORMAT(image.format),
             D3DRTYPE_TEXTURE, kind};
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>& out) {
    PlatformFile file;
    if (!path || !file.Open(path, PlatformFile::Access::Read)) return false;
    const int64_t size = file.Size();
    // Sizes travel on as 32-bit values, so a larger file is refused here instead of being cut
    // short by a cast later.
    if (size < 0 || size > int64_t(UINT32_MAX)) return false;
    out.resize(size_t(size));
    // A short read is a failure, so a partly filled buffer is never parsed.
    return file.Read(out.data(), size) == size;
}

HRESULT WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
    if (!path) return D3DERR_INVALIDCALL;
    return PlatformWriteFileAtomic(path, bytes.data(), bytes.size()) ? D3D_OK : E_FAIL;
}

// The bytes of an image file of the surface's rectangle.
HRESULT EncodeSurfaceFile(D3DXIMAGE_FILEFORMAT kind, IDirect3DSurface8* surface, const RECT* rect,
                          std::vector<uint8_t>& out) {
    if (!surface) return D3DERR_INVALIDCALL;
    SurfaceLock lock(surface, D3DLOCK_READONLY);
    if (!lock.Ok()) return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& d = lock.Desc();
    FormatLayout layout;
    RECT r;
    if (!GetFormatLayout(d.Format, layout) || !ResolveRect(rect, d.Width, d.Height, r)) return D3DERR_INVALIDCALL;
    const bool whole = RectWidth(r) == d.Width && RectHeight(r) == d.Height;
    // A whole surface saved as DDS skips the texels altogether, so its blocks and unused bits
    // reach the file unchanged.
    if (kind == D3DXIFF_DDS && whole) {
        StoredImage image{uint32_t(d.Format), d.Width, d.Height, {CopyRowsOut(lock)}};
        out = WriteDds(image);
        return out.empty() ? D3DERR_INVALIDCALL : D3D_OK;
    }
    TexelImage texels;
    if (!lock.Read(texels)) return D3DERR_INVALIDCALL;
    texels = Crop(texels, r);
    switch (kind) {
    case D3DXIFF_BMP: out = WriteBmp(texels); break;
    case D3DXIFF_JPG: out = WriteJpg(texels); break;
    case D3DXIFF_TGA: out = WriteTga(texels, layout.alpha); break;
    // Only part of the surface is wanted, so the cropped texels are encoded again in the surface's
    // own format as a one-level image of the rectangle's size.
    case D3DXIFF_DDS: {
        StoredImage image{uint32_t(d.Format), texels.width, texels.height, {}};
        std::vector<uint8_t> level(size_t(PackedLevelBytes(d.Format, texels.width, texels.height)));
        EncodeTexels(d.Format, texels, level.data(), size_t(PackedRowBytes(d.Format, texels.width)));
        image.levels.push_back(std::move(level));
        out = WriteDds(image);
        break;
    }
    // PNG, PPM and DIB end here: they are kinds that can be named but not written.
    default: return D3DERR_INVALIDCALL;
    }
    return out.empty() ? D3DERR_INVALIDCALL : D3D_OK;
}

// The type is checked before the cast, so cube and volume textures give null like a null argument
// does. No reference is added.
IDirect3DTexture8* AsTexture(IDirect3DBaseTexture8* base) {
    return base && base->GetType() == D3DRTYPE_TEXTURE ? static_cast<IDirect3DTexture8*>(base) : nullptr;
}

} // namespace

HRESULT D3DXCreateBuffer(uint32_t size, ID3DXBuffer** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = NewBuffer(size);
    return D3D_OK;
}

// Settles size, then format, then levels, working on local copies. The pool has no influence on
// the result.
HRESULT D3DXCheckTextureRequirements(IDirect3DDevice8* device, uint32_t* width, uint32_t* height,
                                     uint32_t* levels, uint32_t usage, D3DFORMAT* format, D3DPOOL) {
    if (!device) return D3DERR_INVALIDCALL;
    D3DCAPS8 caps{};
    // These limits hold only if the device's caps cannot be read or report 0 for a side.
    uint32_t maxW = kLargestSide, maxH = kLargestSide;
    if (SUCCEEDED(device->GetDeviceCaps(&caps))) {
        if (caps.MaxTextureWidth) maxW = caps.MaxTextureWidth;
        if (caps.MaxTextureHeight) maxH = caps.MaxTextureHeight;
    }
    uint32_t w = width && !IsDefault(*width) ? *width : kDefaultSide;
    uint32_t h = height && !IsDefault(*height) ? *height : kDefaultSide;
    // Each side is capped on its own, so proportions may change: 8192×1024 under a limit of 4096
    // becomes 4096×1024.
    w = std::min(w, maxW);
    h = std::min(h, maxH);
    D3DFORMAT f = format ? *format : D3DFMT_UNKNOWN;
    if (f == D3DFMT_UNKNOWN || uint32_t(f) == D3DX_DEFAULT) f = D3DFMT_A8R8G8B8;
    if (!DeviceTakes(device, usage, f)) {
        // Formats with no fair substitute stop here, before the fallback is chosen. Of the rest, a
        // missing A4R4G4B4 becomes A8R8G8B8 and a missing R8G8B8 becomes X8R8G8B8, which the
        // device must take in turn.
        if (f == D3DFMT_UYVY || f == D3DFMT_YUY2 || D3DFormatIsDepth(f) || IsSigned(f)) return D3DERR_NOTAVAILABLE;
        f = CarriesAlpha(f) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        if (!DeviceTakes(device, usage, f)) return D3DERR_NOTAVAILABLE;
    }
    // Counted from the capped sides. A 64×16 texture has 7 levels at most, so a request for 10
    // gives 7 and a request for 3 stays 3.
    const uint32_t full = D3DFullChainLevels(w, h);
    const uint32_t n = levels && !IsDefault(*levels) ? std::min(*levels, full) : full;
    // Written only after every check has passed, so a failed call leaves the caller's values as
    // they were.
    if (width) *width = w;
    if (height) *height = h;
    if (levels) *levels = n;
    if (format) *format = f;
    return D3D_OK;
}

HRESULT D3DXCreateTexture(IDirect3DDevice8* device, uint32_t width, uint32_t height, uint32_t levels,
                          uint32_t usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // The adjusted values go into this function's own parameters, not back to the caller. A null
    // device is refused in there, before it is used below.
    const HRESULT hr = D3DXCheckTextureRequirements(device, &width, &height, &levels, usage, &format, pool);
    if (FAILED(hr)) return hr;
    return device->CreateTexture(width, height, levels, usage, format, pool, texture);
}

// Parses the file, creates the texture, then fills its levels from the top down. Each level is
// either copied as stored, converted from the file's level, or filtered from the level above.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* data, uint32_t size,
                                            uint32_t width, uint32_t height, uint32_t levels,
                                            uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                            uint32_t filter, uint32_t mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* info, PALETTEENTRY*, IDirect3DTexture8** texture) {
    if (!texture || !device) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    const uint32_t filterKind = FilterKind(filter, D3DX_FILTER_TRIANGLE);
    const uint32_t mipKind = FilterKind(mipFilter, D3DX_FILTER_BOX);
    if (!filterKind || !mipKind) return D3DERR_INVALIDCALL;
    StoredImage image;
    D3DXIMAGE_FILEFORMAT kind;
    HRESULT hr = ParseImage(data, size, image, kind);
    if (FAILED(hr)) return hr;
    // The file's size and format have to be filled in before the texture is created, or the
    // requirement rules would put 256 and A8R8G8B8 in their place.
    if (IsDefault(width)) width = image.width;
    if (IsDefault(height)) height = image.height;
    if (format == D3DFMT_UNKNOWN || uint32_t(format) == D3DX_DEFAULT) format = D3DFORMAT(image.format);
    hr = D3DXCreateTexture(device, width, height, levels, usage, format, pool, texture);
    if (FAILED(hr)) return hr;
    IDirect3DTexture8* t = *texture;
    // Carries the last level's texels down the chain. If a DDS file stores three levels and the
    // texture has seven, levels 3 to 6 are filtered one from another, starting at level 2.
    TexelImage previous;
    for (uint32_t i = 0; i < t->GetLevelCount(); ++i) {
        SurfaceRef level;
        if (FAILED(t->GetSurfaceLevel(i, &level.p))) break;
        SurfaceLock lock(level.p, 0);
        bool ok = lock.Ok();
        const D3DSURFACE_DESC& d = lock.Desc();
        // A file level is used only where its size equals the texture's. A 256×256 file loaded at
        // 128×128 fails this at level 0 (256 against 128) and at level 1 (128 against 64), so
        // level 0 is scaled from the file and the rest are filtered down.
        const bool stored = i < image.levels.size() && D3DLevelDimension(image.width, i) == d.Width &&
                            D3DLevelDimension(image.height, i) == d.Height;
        if (ok && (stored || i == 0)) {
            // Decoded even when the rows are then copied as stored, because the next level may
            // have to be filtered from these texels.
            ok = DecodeStoredLevel(image, i, previous);
            ApplyColorKey(previous, colorKey);
            if (ok && stored && uint32_t(d.Format) == image.format && colorKey == 0) {
                CopyRowsIn(lock, image.levels[i]);
            } else if (ok) {
                previous = Resample(previous, d.Width, d.Height, filterKind);
                ok = EncodeTexels(d.Format, previous, lock.Bits(), lock.Pitch());
            }
        } else if (ok) {
            previous = Resample(previous, d.Width, d.Height, mipKind);
            ok = EncodeTexels(d.Format, previous, lock.Bits(), lock.Pitch());
        }
        // The caller gets no half-filled texture: the reference is dropped and the pointer cleared
        // before the error is returned.
        if (!ok) {
            t->Release();
            *texture = nullptr;
            return D3DERR_INVALIDCALL;
        }
    }
    FillInfo(info, image, kind);
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* device, const char* file, uint32_t width,
                                     uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                     D3DPOOL pool, uint32_t filter, uint32_t mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* info, PALETTEENTRY* palette, IDirect3DTexture8** texture) {
    // Cleared before the file is read, so a read failure also leaves a null pointer. A missing or
    // unreadable file gives the same code as one that holds no image.
    if (texture) *texture = nullptr;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(file, bytes)) return D3DXERR_INVALIDDATA;
    return D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), uint32_t(bytes.size()), width, height, levels,
                                               usage, format, pool, filter, mipFilter, colorKey, info, palette,
                                               texture);
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface8* destination, const PALETTEENTRY*,
                                   const RECT* destinationRect, IDirect3DSurface8* source,
                                   const PALETTEENTRY*, const RECT* sourceRect, uint32_t filter,
                                   D3DCOLOR colorKey) {
    const uint32_t kind = FilterKind(filter, D3DX_FILTER_TRIANGLE);
    if (!destination || !source || !kind) return D3DERR_INVALIDCALL;
    std::vector<uint8_t> packed;
    StoredLevel stored{};
    RECT from;
    {
        // The source is copied out and unlocked at the end of this block, before the destination
        // is locked, so the two locks never overlap even when both are the same surface.
        SurfaceLock lock(source, D3DLOCK_READONLY);
        if (!lock.Ok() || !IsCodecFormat(lock.Desc().Format) ||
            !ResolveRect(sourceRect, lock.Desc().Width, lock.Desc().Height, from))
            return D3DERR_INVALIDCALL;
        packed = CopyRowsOut(lock);
        stored = {uint32_t(lock.Desc().Format), lock.Desc().Width, lock.Desc().Height, &packed};
    }
    return LoadScaled(destination, destinationRect, stored, from, colorKey, kind);
}

HRESULT D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface8* destination, const PALETTEENTRY*,
                                        const RECT* destinationRect, const void* data, uint32_t size,
                                        const RECT* sourceRect, uint32_t filter, D3DCOLOR colorKey,
                                        D3DXIMAGE_INFO* info) {
    const uint32_t kind = FilterKind(filter, D3DX_FILTER_TRIANGLE);
    if (!destination || !kind) return D3DERR_INVALIDCALL;
    StoredImage image;
    D3DXIMAGE_FILEFORMAT fileKind;
    HRESULT hr = ParseImage(data, size, image, fileKind);
    if (FAILED(hr)) return hr;
    RECT from;
    // The source rectangle is measured against the file's level 0, the only level used here.
    if (!ResolveRect(sourceRect, image.width, image.height, from)) return D3DERR_INVALIDCALL;
    hr = LoadScaled(destination, destinationRect, {image.format, image.width, image.height, &image.levels[0]}, from,
                    colorKey, kind);
    if (FAILED(hr)) return hr;
    FillInfo(info, image, fileKind);
    return D3D_OK;
}

// Walks down from the source level, which is only read. If that is already the last level, nothing
// is written and the call succeeds. An error part of the way leaves the levels written so far in
// place.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture8* base, const PALETTEENTRY*, uint32_t sourceLevel, uint32_t filter) {
    IDirect3DTexture8* texture = AsTexture(base);
    const uint32_t kind = FilterKind(filter, D3DX_FILTER_BOX);
    if (!texture || !kind) return D3DERR_INVALIDCALL;
    const uint32_t first = sourceLevel == D3DX_DEFAULT ? 0 : sourceLevel;
    const uint32_t count = texture->GetLevelCount();
    if (first >= count) return D3DERR_INVALIDCALL;
    TexelImage previous;
    for (uint32_t i = first; i < count; ++i) {
        SurfaceRef level;
        if (FAILED(texture->GetSurfaceLevel(i, &level.p))) return D3DERR_INVALIDCALL;
        SurfaceLock lock(level.p, i == first ? D3DLOCK_READONLY : 0);
        if (!lock.Ok()) return D3DERR_INVALIDCALL;
        if (i == first) {
            if (!lock.Read(previous)) return D3DERR_INVALIDCALL;
            continue;
        }
        // The next level is filtered from these texels, not from the encoded surface, so rounding
        // and DXT losses do not build up down the chain.
        previous = Resample(previous, lock.Desc().Width, lock.Desc().Height, kind);
        if (!EncodeTexels(lock.Desc().Format, previous, lock.Bits(), lock.Pitch())) return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// Encoding finishes before the path is touched, so a surface that cannot be encoded leaves an
// existing file as it was.
HRESULT D3DXSaveSurfaceToFileA(const char* file, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface8* surface,
                               const PALETTEENTRY*, const RECT* rect) {
    std::vector<uint8_t> bytes;
    const HRESULT hr = EncodeSurfaceFile(format, surface, rect, bytes);
    return FAILED(hr) ? hr : WriteFile(file, bytes);
}

HRESULT D3DXSaveSurfaceToFileInMemory(ID3DXBuffer** buffer, D3DXIMAGE_FILEFORMAT format,
                                      IDirect3DSurface8* surface, const PALETTEENTRY*, const RECT* rect) {
    // The caller's pointer is cleared first and set only once the encoding has succeeded, so an
    // error never leaves an old buffer in it.
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    std::vector<uint8_t> bytes;
    const HRESULT hr = EncodeSurfaceFile(format, surface, rect, bytes);
    if (FAILED(hr)) return hr;
    *buffer = NewBuffer(bytes.data(), bytes.size());
    return D3D_OK;
}

HRESULT D3DXSaveTextureToFileA(const char* file, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture8* base,
                               const PALETTEENTRY* palette) {
    IDirect3DTexture8* texture = AsTexture(base);
    if (!texture || texture->GetLevelCount() == 0) return D3DERR_INVALIDCALL;
    // The other kinds hold a single picture, so the top level goes through the surface form with a
    // null rectangle, meaning all of it.
    if (format != D3DXIFF_DDS) {
        SurfaceRef top;
        if (FAILED(texture->GetSurfaceLevel(0, &top.p))) return D3DERR_INVALIDCALL;
        return D3DXSaveSurfaceToFileA(file, format, top.p, palette, nullptr);
    }
    StoredImage image;
    for (uint32_t i = 0; i < texture->GetLevelCount(); ++i) {
        SurfaceRef level;
        if (FAILED(texture->GetSurfaceLevel(i, &level.p))) return D3DERR_INVALIDCALL;
        SurfaceLock lock(level.p, D3DLOCK_READONLY);
        if (!lock.Ok() || !IsCodecFormat(lock.Desc().Format)) return D3DERR_INVALIDCALL;
        // Level 0 sets the format and size for the whole file. This assignment also empties the
        // level list, so it must come before the first push.
        if (i == 0) image = {uint32_t(lock.Desc().Format), lock.Desc().Width, lock.Desc().Height, {}};
        image.levels.push_back(CopyRowsOut(lock));
    }
    const std::vector<uint8_t> bytes = WriteDds(image);
    return bytes.empty() ? D3DERR_INVALIDCALL : WriteFile(file, bytes);
}
