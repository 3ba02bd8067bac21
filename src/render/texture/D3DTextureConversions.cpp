// The texture operations that make, convert and derive texture content:
// compression, format changes, bump and detail maps, the light-map alpha,
// generated textures, the screen capture and the image tools. Texel work on
// 32-bit texels uses the A8R8G8B8 byte order (blue, green, red, alpha); a
// texel is opaque when its alpha byte is 8 or more.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/Color.h"
#include "core/Console.h"
#include "core/EngineHeap.h"
#include "core/Seams.h"
#include "platform/MainWindow.h"
#include "platform/WindowSystem.h"
#include "platform/d3d8/D3DFormatTable.h"
#include "platform/d3dx/D3DX8.h"
#include "render/texture/D3DTexture.h"

namespace {

// Texels below this are left out of the averages in this file, so hidden colour does not leak into
// visible edges: alpha 7 is skipped, alpha 8 counts.
constexpr uint8_t kOpaque = 8;

// What the device texture holds, whatever the description members say now
// (Import compresses before it refreshes them).
D3DSURFACE_DESC LevelDesc(IDirect3DTexture8* texture, uint32_t level = 0) {
    D3DSURFACE_DESC desc{};
    // A failed call may have written part of the structure, so it is zeroed again. The format then
    // reads as D3DFMT_UNKNOWN, which Compress leaves alone.
    if (!texture || texture->GetLevelDesc(level, &desc) != D3D_OK) desc = D3DSURFACE_DESC{};
    return desc;
}
D3DFORMAT LevelFormat(IDirect3DTexture8* texture) { return LevelDesc(texture).Format; }

// Level `level` of `source` into level `level` of `target`, whole surfaces.
bool CopyLevel(IDirect3DTexture8* target, uint32_t targetLevel, IDirect3DTexture8* source, uint32_t sourceLevel,
               uint32_t filter, const RECT* sourceRect = nullptr) {
    // Both start as null so that the releases below also work when only the first surface was
    // fetched.
    IDirect3DSurface8* to = nullptr;
    IDirect3DSurface8* from = nullptr;
    bool ok = target->GetSurfaceLevel(targetLevel, &to) == D3D_OK && source->GetSurfaceLevel(sourceLevel, &from) == D3D_OK;
    if (ok) ok = D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, sourceRect, filter, 0) == D3D_OK;
    if (to) to->Release();
    if (from) from->Release();
    return ok;
}

// The counterpart of ReleaseDerived, which destroys and frees in the same two steps. Null when the
// heap has no block.
D3DTexture* NewDerived() {
    void* block = EngineAlloc(sizeof(D3DTexture));
    return block ? ::new (block) D3DTexture : nullptr;
}

// A byte from a colour channel as the generated textures store it: trunc(v x 254).
uint8_t Channel254(float v) {
    // Written so that a NaN fails the first comparison and becomes 0. After that 0.5 gives 127,
    // and 1 or more gives 254.
    const float clamped = v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;
    return uint8_t(int(clamped * 254.0f));
}

// Level 0 of an A8R8G8B8 texture as packed rows of 4-byte texels, locked for
// the scope; Row(y) is null when the level did not lock.
class LockedLevel {
public:
    LockedLevel(D3DTexture& texture, uint32_t level = 0) : mTexture(texture), mLevel(level) {
        mpBits = static_cast<uint8_t*>(texture.Lock(mPitch, level));
    }
    // Unlocks only a level this object locked. If the lock failed because someone else holds the
    // level, their lock stays.
    ~LockedLevel() {
        if (mpBits) mTexture.Unlock(mLevel);
    }
    // A copy would unlock the same level a second time.
    LockedLevel(const LockedLevel&) = delete;
    LockedLevel& operator=(const LockedLevel&) = delete;

    bool Ok() const { return mpBits != nullptr; }
    uint8_t* Row(uint32_t y) const { return mpBits + size_t(y) * size_t(mPitch); }
    int Pitch() const { return mPitch; }

private:
    // Refers to the texture object and not to its device texture: the unlock goes to whatever
    // mpD3DTexture is when the scope ends. The device texture must therefore not be replaced while
    // a LockedLevel is alive.
    D3DTexture& mTexture;
    uint32_t mLevel;
    int mPitch = 0;
    uint8_t* mpBits = nullptr;
};

// The image is packed without gaps, while the level's rows lie a pitch apart, so it is copied row
// by row. The image must hold at least width x height x 4 bytes.
void CopyIntoLevel(const LockedLevel& level, const std::vector<uint8_t>& image, uint32_t width, uint32_t height) {
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(level.Row(y), image.data() + size_t(y) * width * 4, size_t(width) * 4);
}

}  // namespace

bool D3DTexture::CopyLevelsInto(IDirect3DTexture8* target, uint32_t filter) const {
    const uint32_t levels = std::min(target->GetLevelCount(), mpD3DTexture->GetLevelCount());
    bool ok = true;
    // The copy stands before "&& ok" so that it runs even after an earlier level failed; the
    // result is true only if all of them worked.
    for (uint32_t i = 0; i < levels; ++i) ok = CopyLevel(target, i, mpD3DTexture, i, filter) && ok;
    return ok;
}

// --- Compression and format changes ---

void D3DTexture::Compress() {
    if (!mpD3DTexture) return;
    D3DFORMAT target;
    // Formats without alpha go to DXT1, at half the size of DXT5, which is used where alpha has to
    // be kept. Compressed and other formats fall to the default and stay as they are.
    switch (LevelFormat(mpD3DTexture)) {
    case D3DFMT_R8G8B8:
    case D3DFMT_X8R8G8B8:
        target = D3DFMT_DXT1;
        break;
    case D3DFMT_A8R8G8B8:
        target = D3DFMT_DXT5;
        break;
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A8L8:
        // An L8 texture has no alpha and classifies as 0, so it becomes DXT1, as does an A8
        // texture whose alpha is practically one value.
        target = ClassifyAlpha() != 0 ? D3DFMT_DXT5 : D3DFMT_DXT1;
        break;
    default:
        return;
    }
    ConvertFormat(target);
}

// Answers 0 when the alpha is a single value, is absent or cannot be read, 1 for two values and 2
// for more. It counts how many texels of level 0 have each alpha byte.
int D3DTexture::ClassifyAlpha() {
    if (!mpD3DTexture) return 0;
    const D3DSURFACE_DESC desc = LevelDesc(mpD3DTexture);
    const D3DFORMAT format = desc.Format;
    D3DTexture copy;
    D3DTexture* source = this;
    switch (format) {
    case D3DFMT_A8R8G8B8:
        break;
    case D3DFMT_A8:
    case D3DFMT_A8L8:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        // Other formats with alpha are decoded into a temporary one-level texture, so this object
        // is not converted just to be inspected. The local copy releases it on return.
        copy.mpD3DTexture = NewTexture(desc.Width, desc.Height, 1, D3DFMT_A8R8G8B8);
        if (!copy.mpD3DTexture || !CopyLevel(copy.mpD3DTexture, 0, mpD3DTexture, 0, D3DX_FILTER_NONE)) return 0;
        copy.RefreshDescription();
        source = &copy;
        break;
    default:
        return 0;
    }
    uint32_t counts[256] = {};
    {
        LockedLevel level(*source);
        if (!level.Ok()) return 0;
        for (uint32_t y = 0; y < desc.Height; ++y) {
            const uint8_t* row = level.Row(y);
            for (uint32_t x = 0; x < desc.Width; ++x) ++counts[row[x * 4 + 3]];
        }
    }
    // Values held by at most a thousandth of the texels are ignored as noise: for 256 x 256 that
    // is 65 texels or fewer. Below 1000 texels the threshold is 0 and each value present counts.
    const uint32_t threshold = desc.Width * desc.Height / 1000;
    int used = 0;
    for (uint32_t count : counts)
        if (count > threshold) ++used;
    return used == 1 ? 0 : used == 2 ? 1 : 2;
}

// Converts each level as it stands instead of filtering the chain again. When the new texture
// cannot be made, the old one stays in place and the answer is false.
bool D3DTexture::ConvertFormat(D3DFORMAT format) {
    if (!mpD3DTexture) return false;
    const D3DSURFACE_DESC desc = LevelDesc(mpD3DTexture);
    if (desc.Format == format) return true;
    IDirect3DTexture8* converted = NewTexture(desc.Width, desc.Height, mpD3DTexture->GetLevelCount(), format);
    if (!converted) return false;
    CopyLevelsInto(converted, D3DX_FILTER_NONE);
    ReplaceDeviceTexture(converted);
    return true;
}

// Copies the texels into a new device texture, where the copy constructor would share the old one,
// so the result can be edited without changing the source. The names and the wrap and filter flags
// are not taken over. The source must be another object, since this one is emptied first.
void D3DTexture::CopyFrom(const D3DTexture& other) {
    ReleaseResources();
    if (!other.mpD3DTexture) return;
    D3DSURFACE_DESC desc{};
    if (other.mpD3DTexture->GetLevelDesc(0, &desc) != D3D_OK) return;
    IDirect3DTexture8* copy = NewTexture(desc.Width, desc.Height, other.mpD3DTexture->GetLevelCount(), desc.Format);
    if (!copy) return;
    other.CopyLevelsInto(copy, D3DX_FILTER_NONE);
    mpD3DTexture = copy;
    RefreshDescription();
}

// --- Derived textures ---

D3DTexture* D3DTexture::GetBumpMap() {
    // The result stays owned by this texture and is valid until ReleaseDerived runs. It is kept
    // even if MakeBumpMap gave up part way, so later calls return it instead of trying again.
    // Setting mbUsedAsBumpmap makes a saved file ask for the map on loading.
    if (!mpD3DTexture) return nullptr;
    if (mpBumpMap) return mpBumpMap;
    D3DTexture* bump = NewDerived();
    if (!bump) return nullptr;
    bump->CopyFrom(*this);
    bump->MakeBumpMap();
    mbUsedAsBumpmap = true;
    mpBumpMap = bump;
    return bump;
}

void D3DTexture::MakeBumpMap() {
    if (mType == eTypeBumpMap || !mpD3DTexture) return;
    // Set before the work starts, so a failed conversion is not tried again on the same object.
    mType = eTypeBumpMap;
    // Reduces the source to two bytes per texel: luminance, used as the height, and then alpha.
    if (!ConvertFormat(D3DFMT_A8L8)) return;
    const auto wanted = D3DFORMAT(Seams::RendererBumpTextureFormat.CallOr(uint32_t(D3DFMT_X8R8G8B8)));
    IDirect3DTexture8* bump = NewTexture(mWidth, mHeight, 0, wanted);
    if (!bump) return;
    // Encoded for what was made: D3DX may have substituted the format.
    const D3DFORMAT format = LevelFormat(bump);
    const uint32_t w = mWidth, h = mHeight;
    D3DLOCKED_RECT to{};
    {
        // The scope ends the source lock before ReplaceDeviceTexture releases the texture it lies
        // on.
        LockedLevel from(*this);
        if (!from.Ok() || bump->LockRect(0, &to, nullptr, 0) != D3D_OK) {
            bump->Release();
            return;
        }
        const auto L = [&](uint32_t x, uint32_t y) { return int(from.Row(y)[x * 2]); };
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t* out = static_cast<uint8_t*>(to.pBits) + size_t(y) * size_t(to.Pitch);
            // Neighbours wrap round, so a tiled texture has no seam: in a map 64 high, the row
            // above 0 is 63. Adding h first keeps the unsigned value from going below zero.
            const uint32_t up = (y + h - 1) % h, down = (y + 1) % h;
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t left = (x + w - 1) % w, right = (x + 1) % w;
                // Halving brings a difference of -255 to 255 into a signed byte. Left 200 and
                // right 100 give 50; the other way round gives -50, stored as 206.
                const int du = (L(left, y) - L(right, y)) / 2;
                const int dv = (L(x, down) - L(x, up)) / 2;
                const int a = from.Row(y)[x * 2 + 1];
                switch (format) {
                case D3DFMT_V8U8:
                    out[x * 2] = uint8_t(du);
                    out[x * 2 + 1] = uint8_t(dv);
                    break;
                case D3DFMT_L6V5U5: {
                    // The shift keeps the sign and the mask takes the low five bits: 50 becomes 6,
                    // and -50 becomes -7, stored as 25. Alpha 255 becomes 63 in the upper six
                    // bits. The word is then stored low byte first.
                    const uint16_t word = uint16_t(((du >> 3) & 0x1F) | (((dv >> 3) & 0x1F) << 5) | ((a / 4) << 10));
                    out[x * 2] = uint8_t(word);
                    out[x * 2 + 1] = uint8_t(word >> 8);
                    break;
                }
                case D3DFMT_X8L8V8U8:
                    out[x * 4] = uint8_t(du);
                    out[x * 4 + 1] = uint8_t(dv);
                    out[x * 4 + 2] = uint8_t(a);
                    out[x * 4 + 3] = 0;
                    break;
                // A format without a slope encoding here gets zero texels, so the level never
                // keeps undefined content.
                default:
                    std::memset(out + x * 4, 0, 4);
                    break;
                }
            }
        }
        bump->UnlockRect(0);
    }
    ReplaceDeviceTexture(bump);
    // Only level 0 was written above. The level count is already that of the new texture, since
    // ReplaceDeviceTexture refreshed it.
    if (mNumMipLevels > 1) GenerateMipLevels();
    ConsoleReportf(0, "Render", "Made the bump map of \"%s\"", mName.c_str());
}

D3DTexture* D3DTexture::GetDetailMap(float brightness) {
    if (!mpD3DTexture) return nullptr;
    // The key is the exact float, so 0.5 and 0.501 get a map each.
    if (D3DTexture** found = mDetailMaps.Find(brightness)) return *found;
    // Remembers the brightness last made, which is the one Serialize stores and asks for after
    // loading.
    mDetailMapBrightness = brightness;
    D3DTexture* detail = NewDerived();
    if (!detail) return nullptr;
    detail->CopyFrom(*this);
    detail->MakeDetailMap(brightness);
    mDetailMaps.Insert(brightness, detail);
    mbUsedAsDetailMap = true;
    return detail;
}

// Doubles the texels, limits them to 255 and stretches the result so that the darkest colour byte
// lands on a floor set by the brightness. At 0.5 the floor is 127.5; with 20 as the darkest byte,
// m is 40, so 20 becomes 127, and 200 is limited to 255 and stays 255.
void D3DTexture::MakeDetailMap(float brightness) {
    if (!ConvertFormat(D3DFMT_A8R8G8B8)) return;
    LockedLevel level(*this);
    if (!level.Ok()) return;
    // 510 is twice the largest byte, the highest value the search can meet. The minimum is always
    // even, so the divisor 255 - m cannot be 0.
    int m = 510;
    for (uint32_t y = 0; y < mHeight; ++y)
        for (uint32_t x = 0; x < mWidth; ++x)
            for (int c = 0; c < 3; ++c) m = std::min(m, 2 * int(level.Row(y)[x * 4 + c]));
    const float d = (1.0f - brightness) * 255.0f;
    for (uint32_t y = 0; y < mHeight; ++y) {
        uint8_t* row = level.Row(y);
        // Runs over all four bytes of a texel, alpha included, although the minimum was taken from
        // the colours alone.
        for (uint32_t i = 0; i < mWidth * 4; ++i) {
            const int v = std::min(2 * int(row[i]), 255) - m;
            const float value = d + (255.0f - d) * float(v) / float(255 - m);
            row[i] = uint8_t(int(value));
        }
    }
    mDetailMapBrightness = brightness;
    ConsoleReportf(0, "Render", "Made the detail map of \"%s\"", mName.c_str());
}

void D3DTexture::PrepareAlphaHDR() {
    // The flag is stored with the texture, so a reloaded one is not processed again;
    // ReleaseResources clears it for new content.
    if (mbAlphaHDR) return;
    mbAlphaHDR = true;
    if (!mpD3DTexture || !ConvertFormat(D3DFMT_A8R8G8B8)) return;
    LockedLevel level(*this);
    if (!level.Ok()) return;
    for (uint32_t y = 0; y < mHeight; ++y) {
        uint8_t* row = level.Row(y);
        // Visible texels all get the same middle alpha and the rest keep theirs: 255 and 8 both
        // become 127, while 5 stays 5.
        for (uint32_t x = 0; x < mWidth; ++x)
            if (row[x * 4 + 3] >= kOpaque) row[x * 4 + 3] = 127;
    }
}

// --- Generated textures ---

void D3DTexture::CreateBlank(uint32_t width, uint32_t height) {
    ReleaseResources();
    mpD3DTexture = NewTexture(width, height, 1, D3DFMT_A8R8G8B8);
    // Set after ReleaseResources, which puts the type back to normal.
    mType = eTypeBlank;
    RefreshDescription();
    LockedLevel level(*this);
    // Clears the rows with their padding in one go, which makes each texel transparent black. The
    // height comes from the refreshed description, so the refresh has to come before this.
    if (level.Ok()) std::memset(level.Row(0), 0, size_t(level.Pitch()) * mHeight);
}

void D3DTexture::CreateSolidColor(const Color& color) {
    ReleaseResources();
    mpD3DTexture = NewTexture(4, 4, 1, D3DFMT_R8G8B8);
    mType = eTypeNormal;
    RefreshDescription();
    LockedLevel level(*this);
    if (!level.Ok()) return;
    // D3DX may have made a 32-bit texture where 24 bits were asked for, so the step follows the
    // format really made.
    const size_t step = mD3DFormat == D3DFMT_R8G8B8 ? 3 : 4;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            uint8_t* texel = level.Row(y) + x * step;
            texel[0] = Channel254(color.b);
            texel[1] = Channel254(color.g);
            texel[2] = Channel254(color.r);
        }
}

// Asks the device directly and not through D3DX, so no other format is substituted: the texture
// has exactly this format, or there is none.
void D3DTexture::CreateWithFormat(uint32_t width, uint32_t height, D3DFORMAT format) {
    ReleaseResources();
    IDirect3DDevice8* device = GetDevice();
    IDirect3DTexture8* texture = nullptr;
    if (device && device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture) != D3D_OK)
        texture = nullptr;
    mpD3DTexture = texture;
    mType = eTypeNormal;
    RefreshDescription();
}

// Copies the front buffer, scaled to 256 x 256 whatever the shape of the source. The early returns
// come before ReleaseResources, so a failed capture leaves the old content in place.
void D3DTexture::CaptureFromScreen() {
    IDirect3DDevice8* device = GetDevice();
    if (!device) return;
    D3DDISPLAYMODE mode{};
    if (device->GetDisplayMode(&mode) != D3D_OK) return;
    IDirect3DSurface8* screen = nullptr;
    // GetFrontBuffer delivers the whole screen as A8R8G8B8, so the surface takes the size of the
    // display mode and not that of the window.
    if (device->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, &screen) != D3D_OK) return;
    if (device->GetFrontBuffer(screen) != D3D_OK) {
        screen->Release();
        return;
    }
    ReleaseResources();
    mpD3DTexture = NewTexture(256, 256, 1, D3DFMT_R8G8B8);
    mType = eTypeNormal;
    RefreshDescription();
    if (mpD3DTexture) {
        RECT source{0, 0, int32_t(mode.Width), int32_t(mode.Height)};
        MainWindow* window = MainWindow::Get();
        // In a window the front buffer also shows the desktop, so the source is narrowed to the
        // client area, converted to screen coordinates.
        if (window && window->GetHandle() && Seams::RendererIsWindowed()) {
            PlatformRect client{};
            WindowSystem& windows = WindowSystem::Get();
            if (windows.GetClientRect(window->GetHandle(), client)) {
                const PlatformPoint topLeft = windows.ClientToScreen(window->GetHandle(), {client.left, client.top});
                const PlatformPoint bottomRight =
                    windows.ClientToScreen(window->GetHandle(), {client.right, client.bottom});
                // The part of the window on the screen: a rectangle reaching
                // past the screen's edge would be refused whole.
                source.left = std::max<int32_t>(topLeft.x, 0);
                source.top = std::max<int32_t>(topLeft.y, 0);
                source.right = std::min<int32_t>(bottomRight.x, int32_t(mode.Width));
                source.bottom = std::min<int32_t>(bottomRight.y, int32_t(mode.Height));
            }
        }
        IDirect3DSurface8* level = nullptr;
        // A window wholly off the screen gives an empty or reversed rectangle, and the copy is
        // skipped.
        if (source.right > source.left && source.bottom > source.top && mpD3DTexture->GetSurfaceLevel(0, &level) == D3D_OK) {
            D3DXLoadSurfaceFromSurface(level, nullptr, nullptr, screen, nullptr, &source, D3DX_DEFAULT, 0);
            level->Release();
        }
        RefreshDescription();
        Compress();
    }
    screen->Release();
}

bool D3DTexture::SaveToFile(const char* fileName) {
    if (!mpD3DTexture || !fileName) return false;
    return D3DXSaveTextureToFileA(fileName, D3DXIFF_DDS, mpD3DTexture, nullptr) == D3D_OK;
}

// --- Image tools ---

void D3DTexture::Resize(uint32_t width, uint32_t height) {
    if (!mpD3DTexture || (width == mWidth && height == mHeight)) return;
    // Zero levels asks for a full chain, given only if the old texture had one. If the new texture
    // cannot be made, the old one stays.
    IDirect3DTexture8* resized =
        NewTexture(width, height, mNumMipLevels >= 2 ? 0 : 1, LevelFormat(mpD3DTexture));
    if (!resized) return;
    // Only level 0 is scaled; lower levels are filtered from it once the new texture is in place.
    CopyLevel(resized, 0, mpD3DTexture, 0, D3DX_FILTER_TRIANGLE);
    ReplaceDeviceTexture(resized);
    if (mbIsMipMapped) GenerateMipLevels();
}

void D3DTexture::HalveToFit(uint32_t maxWidth, uint32_t maxHeight) {
    // Texels are read as 4 bytes each: any other format would be read past
    // the end of its level.
    if (!mpD3DTexture || LevelFormat(mpD3DTexture) != D3DFMT_A8R8G8B8) return;
    // Halving never goes below 1, so a limit of 0 would keep the loop from ending.
    maxWidth = std::max(maxWidth, 1u);
    maxHeight = std::max(maxHeight, 1u);
    if (mWidth <= maxWidth && mHeight <= maxHeight) return;
    uint32_t w = mWidth, h = mHeight;
    std::vector<uint8_t> image(size_t(w) * h * 4);
    {
        // Works on a copy in memory, so that the level is unlocked before the device texture is
        // replaced.
        LockedLevel level(*this);
        if (!level.Ok()) return;
        for (uint32_t y = 0; y < h; ++y) std::memcpy(image.data() + size_t(y) * w * 4, level.Row(y), size_t(w) * 4);
    }
    // Both sides halve together, which keeps the proportions until one reaches 1: 1024 x 256 with
    // a limit of 256 x 256 goes to 512 x 128 and then 256 x 64.
    while (w > maxWidth || h > maxHeight) {
        const uint32_t nw = std::max(w / 2, 1u), nh = std::max(h / 2, 1u);
        std::vector<uint8_t> half(size_t(nw) * nh * 4, 0);
        for (uint32_t y = 0; y < nh; ++y)
            for (uint32_t x = 0; x < nw; ++x) {
                int sums[4] = {}, n = 0;
                for (uint32_t dy = 0; dy < 2; ++dy)
                    for (uint32_t dx = 0; dx < 2; ++dx) {
                        // When a side is already 1, the second sample would lie outside, so the
                        // same texel is taken twice.
                        const uint32_t sx = std::min(x * 2 + dx, w - 1), sy = std::min(y * 2 + dy, h - 1);
                        const uint8_t* t = &image[(size_t(sy) * w + sx) * 4];
                        if (t[3] < kOpaque) continue;
                        for (int c = 0; c < 4; ++c) sums[c] += t[c];
                        ++n;
                    }
                // Four transparent texels leave a zero texel. Otherwise the sums are divided by
                // the opaque ones alone: alphas 255, 255, 0 and 0 average to 255, so edges do not
                // fade.
                if (n == 0) continue;
                for (int c = 0; c < 4; ++c) half[(size_t(y) * nw + x) * 4 + c] = uint8_t(sums[c] / n);
            }
        image.swap(half);
        w = nw;
        h = nh;
    }
    IDirect3DTexture8* fitted = NewTexture(w, h, mNumMipLevels >= 2 ? 0 : 1, mD3DFormat);
    if (!fitted) return;
    ReplaceDeviceTexture(fitted);
    {
        // The scope unlocks level 0 before GenerateMipLevels reads it.
        LockedLevel level(*this);
        if (level.Ok()) CopyIntoLevel(level, image, w, h);
    }
    if (mbIsMipMapped) GenerateMipLevels();
}

void D3DTexture::BleedIntoTransparent() {
    if (!ConvertFormat(D3DFMT_A8R8G8B8)) return;
    LockedLevel level(*this);
    if (!level.Ok()) return;
    const int w = int(mWidth), h = int(mHeight);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    // Each pass spreads colour one texel further into the transparent area, at most four in all.
    // Results go to a separate buffer, so a texel filled in this pass does not feed its neighbours
    // until the next.
    for (int pass = 0; pass < 4; ++pass) {
        std::fill(out.begin(), out.end(), 0);
        int filled = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* t = level.Row(uint32_t(y)) + x * 4;
                uint8_t* o = &out[(size_t(y) * w + x) * 4];
                if (t[3] >= kOpaque) {
                    std::memcpy(o, t, 4);
                    continue;
                }
                float sums[4] = {}, weight = 0.0f;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        // Neighbours outside the image are left out; there is no wrapping as in
                        // MakeBumpMap.
                        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        const uint8_t* n = level.Row(uint32_t(ny)) + nx * 4;
                        if (n[3] < kOpaque) continue;
                        // Diagonal neighbours lie further away and count less. A direct neighbour
                        // of 200 and a diagonal one of 100 give (200 + 60) / 1.6 = 162.5, stored
                        // as 162.
                        const float k = (dx != 0 && dy != 0) ? 0.6f : 1.0f;
                        for (int c = 0; c < 4; ++c) sums[c] += k * float(n[c]);
                        weight += k;
                    }
                if (weight < 0.001f) continue;
                // Alpha is averaged as well, so the filled texel takes on its neighbours' opacity
                // and serves as a source in the next pass.
                for (int c = 0; c < 4; ++c) o[c] = uint8_t(int(std::min(sums[c] / weight, 255.0f)));
                ++filled;
            }
        CopyIntoLevel(level, out, mWidth, mHeight);
        // Tested after the copy, so texels without an opaque neighbour are cleared to zero even
        // when nothing was filled.
        if (filled == 0) break;
    }
}

void D3DTexture::Blur(float amount) {
    if (amount < 0.01f) return;
    // An amount of 0.1 gives sigma 2. The weight there is about 0.2 in the middle and falls below
    // 0.001 after offset 6, so the radius becomes 6; the table limits it to 40.
    const float sigma = 20.0f * amount;
    float weights[81];
    for (int i = -40; i <= 40; ++i)
        weights[i + 40] = std::exp(-float(i * i) / (2.0f * sigma * sigma)) / (sigma * std::sqrt(2.0f * float(M_PI)));
    int radius = 0;
    for (int i = 40; i >= 0; --i)
        if (weights[i + 40] > 0.001f) {
            radius = i;
            break;
        }
    // A blur this narrow is left out, before the format is converted. Amount 0.025 gives sigma 0.5
    // and radius 1, so the texture stays as it is.
    if (radius < 2) return;
    if (!ConvertFormat(D3DFMT_A8R8G8B8)) return;
    LockedLevel level(*this);
    if (!level.Ok()) return;
    const int w = int(mWidth), h = int(mHeight);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    // The Gaussian splits into a vertical and a horizontal pass, the second reading the first's
    // result from the level. With radius 6 that takes 26 samples a texel instead of 169.
    for (int pass = 0; pass < 2; ++pass) {
        const int dx = pass == 0 ? 0 : 1, dy = pass == 0 ? 1 : 0;
        std::fill(out.begin(), out.end(), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float sums[4] = {}, weight = 0.0f;
                for (int k = -radius; k <= radius; ++k) {
                    const int sx = x + k * dx, sy = y + k * dy;
                    // Samples outside the image or transparent are skipped, and dividing by the
                    // weight really used keeps borders from darkening. The target's own alpha is
                    // not tested, so colour and opacity also spread into transparent texels.
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                    const uint8_t* t = level.Row(uint32_t(sy)) + sx * 4;
                    if (t[3] < kOpaque) continue;
                    const float f = weights[k + 40];
                    for (int c = 0; c < 4; ++c) sums[c] += f * float(t[c]);
                    weight += f;
                }
                if (weight <= 0.000001f) continue;
                uint8_t* o = &out[(size_t(y) * w + x) * 4];
                for (int c = 0; c < 4; ++c) o[c] = uint8_t(int(std::min(sums[c] / weight, 255.0f)));
            }
        CopyIntoLevel(level, out, mWidth, mHeight);
    }
}

void D3DTexture::ReadLevelPixels(uint32_t level, uint8_t* destination, uint32_t width, uint32_t height) {
    if (!mpD3DTexture || !destination) return;
    uint32_t lw = 0, lh = 0;
    GetLevelSize(level, lw, lh);
    // The destination must hold width x height x 4 bytes, with rows packed. A level that does not
    // exist has width 0, and one larger than the destination is refused; both leave the
    // destination untouched.
    if (lw == 0 || width < lw || height < lh) return;
    D3DTexture copy;
    copy.mpD3DTexture = NewTexture(width, height, 1, D3DFMT_A8R8G8B8);
    if (!copy.mpD3DTexture) return;
    copy.RefreshDescription();
    {
        // A new texture's content is undefined, and the level may cover only its upper left part,
        // so the rest is cleared first. The scope unlocks it before D3DX writes to it.
        LockedLevel clear(copy);
        if (!clear.Ok()) return;
        for (uint32_t y = 0; y < height; ++y) std::memset(clear.Row(y), 0, size_t(width) * 4);
    }
    // Exactly the size of the level, so the texels are converted to A8R8G8B8 but not scaled.
    const RECT part{0, 0, int32_t(lw), int32_t(lh)};
    IDirect3DSurface8* to = nullptr;
    IDirect3DSurface8* from = nullptr;
    if (copy.mpD3DTexture->GetSurfaceLevel(0, &to) == D3D_OK && mpD3DTexture->GetSurfaceLevel(level, &from) == D3D_OK)
        D3DXLoadSurfaceFromSurface(to, nullptr, &part, from, nullptr, nullptr, D3DX_FILTER_NONE, 0);
    if (to) to->Release();
    if (from) from->Release();
    LockedLevel pixels(copy);
    if (!pixels.Ok()) return;
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(destination + size_t(y) * width * 4, pixels.Row(y), size_t(width) * 4);
}

void D3DTexture::CopyToBackBuffer() {
    IDirect3DDevice8* device = GetDevice();
    if (!device || !mpD3DTexture) return;
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* level = nullptr;
    // No filter means no scaling: the texture lands at its own size from the upper left corner. If
    // the second surface cannot be fetched, the first is still released below.
    if (device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK &&
        mpD3DTexture->GetSurfaceLevel(0, &level) == D3D_OK)
        D3DXLoadSurfaceFromSurface(back, nullptr, nullptr, level, nullptr, nullptr, D3DX_FILTER_NONE, 0);
    if (back) back->Release();
    if (level) level->Release();
}

// Goes by the description member and not the device texture, so it holds only after a refresh.
bool D3DTexture::IsCompressed() const { return D3DFormatIsCompressed(mD3DFormat); }

uint32_t D3DTexture::GetLevelCount() const { return mpD3DTexture ? mpD3DTexture->GetLevelCount() : 0; }

void D3DTexture::GetLevelSize(uint32_t level, uint32_t& width, uint32_t& height) const {
    // A missing texture or level answers 0 x 0, which ReadLevelPixels uses as its test.
    width = height = 0;
    D3DSURFACE_DESC desc{};
    if (mpD3DTexture && mpD3DTexture->GetLevelDesc(level, &desc) == D3D_OK) {
        width = desc.Width;
        height = desc.Height;
    }
}
