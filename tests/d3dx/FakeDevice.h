/*
 * Textures and surfaces made by the fake device share one kind of storage, FakeLevel, which holds
 * the bytes and the lock flag. A surface taken from a texture points at the texture's own level,
 * so a lock through either one blocks the other, and it keeps the texture alive until it is
 * released. Textures and surfaces delete themselves at their last Release and must therefore come
 * from new. The device and its FakeD3D are ordinary objects whose reference counts free nothing.
 */
#pragma once
// A CPU stand-in for the device that the D3DX tests run against: textures and
// image surfaces hold their levels in memory with DWORD-aligned pitches, a level
// locked twice fails, and CheckDeviceFormat takes the formats given to it. Every
// other device call fails.
#include <memory>
#include <set>
#include <vector>

#include "platform/d3d8/D3D8Interfaces.h"
#include "platform/d3d8/D3DFormatTable.h"

namespace d3dxtest {

// One level's storage, zero-filled at first. The pitch can exceed the texels' own bytes, so
// readers must step by pitch: 5 texels of R5G6B5 take 10 bytes in a 12-byte row.
struct FakeLevel {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint32_t width = 0, height = 0, pitch = 0;
    std::vector<uint8_t> bytes;
    bool locked = false;

    FakeLevel(D3DFORMAT f, uint32_t w, uint32_t h)
        : format(f), width(w), height(h), pitch(uint32_t(D3DFormatRowPitch(f, w))),
          bytes(size_t(D3DFormatLevelBytes(f, w, h))) {}
    // Only whole-level locks work; a rectangle, a null output or a second lock is refused before
    // anything changes. The pointer leads straight into bytes, so writes count at once and not at
    // Unlock.
    HRESULT Lock(D3DLOCKED_RECT* out, const RECT* rect) {
        if (locked || rect || !out) return D3DERR_INVALIDCALL;
        locked = true;
        *out = {int32_t(pitch), bytes.data()};
        return D3D_OK;
    }
    // An unlock without a lock fails, which exposes unbalanced calls.
    HRESULT Unlock() {
        if (!locked) return D3DERR_INVALIDCALL;
        locked = false;
        return D3D_OK;
    }
    // The values follow the member order of D3DSURFACE_DESC. Type and pool are fixed, so a texture
    // level is described as a managed surface whatever pool was asked for.
    void Describe(D3DSURFACE_DESC* d) const {
        *d = {format, D3DRTYPE_SURFACE, 0, D3DPOOL_MANAGED, uint32_t(bytes.size()), D3DMULTISAMPLE_NONE, width, height};
    }
};

class FakeTexture;

// A surface is either a view of a texture's level, with mOwner set and mOwn empty, or a standalone
// image that owns its level through mOwn and has no owner. Both work through mLevel.
class FakeSurface final : public IDirect3DSurface8 {
public:
    // Takes over a reference on the owner that the caller has already added; Release gives it
    // back.
    FakeSurface(FakeTexture* owner, FakeLevel* level) : mOwner(owner), mLevel(level) {}
    explicit FakeSurface(D3DFORMAT f, uint32_t w, uint32_t h) : mOwn(std::make_unique<FakeLevel>(f, w, h)), mLevel(mOwn.get()) {}
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetDevice(IDirect3DDevice8**) override { return D3DERR_INVALIDCALL; }
    HRESULT GetContainer(IDirect3DTexture8**) override { return D3DERR_INVALIDCALL; }
    HRESULT GetDesc(D3DSURFACE_DESC* d) override {
        mLevel->Describe(d);
        return D3D_OK;
    }
    // The lock flags are dropped, so a read-only lock still hands out writable memory.
    HRESULT LockRect(D3DLOCKED_RECT* out, const RECT* rect, uint32_t) override { return mLevel->Lock(out, rect); }
    HRESULT UnlockRect() override { return mLevel->Unlock(); }
    FakeLevel& Level() { return *mLevel; }

private:
    uint32_t mRefs = 1;
    FakeTexture* mOwner = nullptr;
    // Must stay declared before mLevel: members are initialised in declaration order, and the
    // standalone constructor sets mLevel from mOwn.
    std::unique_ptr<FakeLevel> mOwn;
    FakeLevel* mLevel;
};

class FakeTexture final : public IDirect3DTexture8 {
public:
    FakeTexture(D3DFORMAT f, uint32_t w, uint32_t h, uint32_t levels) {
        // Each level's size is worked out from the top level's size and the level index.
        for (uint32_t i = 0; i < levels; ++i) mLevels.emplace_back(f, D3DLevelDimension(w, i), D3DLevelDimension(h, i));
    }
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override {
        // The count is copied first because mRefs is gone once the object deletes itself.
        const uint32_t left = --mRefs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetDevice(IDirect3DDevice8**) override { return D3DERR_INVALIDCALL; }
    uint32_t SetPriority(uint32_t) override { return 0; }
    uint32_t GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    uint32_t SetLOD(uint32_t) override { return 0; }
    uint32_t GetLOD() override { return 0; }
    uint32_t GetLevelCount() override { return uint32_t(mLevels.size()); }
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* d) override {
        if (level >= mLevels.size()) return D3DERR_INVALIDCALL;
        mLevels[level].Describe(d);
        return D3D_OK;
    }
    // Each call makes a new surface with one reference, which belongs to the caller. Two surfaces
    // of the same level are different objects but share its bytes and lock flag. A level out of
    // range leaves the output untouched.
    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface8** s) override {
        if (level >= mLevels.size()) return D3DERR_INVALIDCALL;
        AddRef();
        *s = new FakeSurface(this, &mLevels[level]);
        return D3D_OK;
    }
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* out, const RECT* rect, uint32_t) override {
        return level < mLevels.size() ? mLevels[level].Lock(out, rect) : D3DERR_INVALIDCALL;
    }
    HRESULT UnlockRect(uint32_t level) override {
        return level < mLevels.size() ? mLevels[level].Unlock() : D3DERR_INVALIDCALL;
    }
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }
    // The index is not checked and must be below the level count.
    FakeLevel& Level(uint32_t i) { return mLevels[i]; }
    // Reads the count without changing it; each live surface of this texture adds one.
    uint32_t Refs() const { return mRefs; }

private:
    uint32_t mRefs = 1;
    // Filled only in the constructor. Surfaces keep pointers to these elements, so growing the
    // vector later would leave them dangling.
    std::vector<FakeLevel> mLevels;
};

inline uint32_t FakeSurface::AddRef() { return ++mRefs; }
// Defined here because it needs the complete FakeTexture. Releasing the owner can destroy the
// texture along with the level mLevel points to, so nothing may use mLevel after that. With one
// texture reference and one surface the texture's count is 2; whichever is released last frees it.
inline uint32_t FakeSurface::Release() {
    const uint32_t left = --mRefs;
    if (left == 0) {
        if (mOwner) mOwner->Release();
        delete this;
    }
    return left;
}

// Supplies both override and the body, so it stands where a declaration's semicolon would be.
#define FAKE_FAIL(...) override { return D3DERR_INVALIDCALL; }

class FakeD3D final : public IDirect3D8 {
public:
    // Tests can add or remove entries to change what the device supports; both CheckDeviceFormat
    // and CreateTexture consult this set. D3DFMT_R8G8B8 is not in it at first.
    std::set<D3DFORMAT> formats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                   D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8,       D3DFMT_L8,
                                   D3DFMT_A8L8,     D3DFMT_V8U8,     D3DFMT_L6V5U5,   D3DFMT_X8L8V8U8,
                                   D3DFMT_DXT1,     D3DFMT_DXT2,     D3DFMT_DXT3,     D3DFMT_DXT4,
                                   D3DFMT_DXT5};
    uint32_t AddRef() override { return ++mRefs; }
    // Only counts and never deletes, because the object is a member of FakeDevice.
    uint32_t Release() override { return --mRefs; }
    uint32_t GetAdapterCount() override { return 1; }
    uint32_t GetAdapterModeCount(uint32_t) override { return 0; }
    HRESULT EnumAdapterModes(uint32_t, uint32_t, D3DDISPLAYMODE*) FAKE_FAIL()
    HRESULT GetAdapterDisplayMode(uint32_t, D3DDISPLAYMODE*) FAKE_FAIL()
    HRESULT CheckDeviceType(uint32_t, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, int) FAKE_FAIL()
    HRESULT CheckDeviceFormat(uint32_t, D3DDEVTYPE, D3DFORMAT, uint32_t, D3DRESOURCETYPE, D3DFORMAT f) override {
        // Only the last format decides; adapter, usage and resource type are ignored.
        return formats.count(f) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(uint32_t, D3DDEVTYPE, D3DFORMAT, int, D3DMULTISAMPLE_TYPE) FAKE_FAIL()
    HRESULT CheckDepthStencilMatch(uint32_t, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) FAKE_FAIL()
    HRESULT GetDeviceCaps(uint32_t, D3DDEVTYPE, D3DCAPS8*) FAKE_FAIL()
    HRESULT CreateDevice(uint32_t, D3DDEVTYPE, void*, uint32_t, D3DPRESENT_PARAMETERS*, IDirect3DDevice8**) FAKE_FAIL()

private:
    uint32_t mRefs = 1;
};

class FakeDevice final : public IDirect3DDevice8 {
public:
    FakeD3D d3d;
    // The count is constant, since the device's lifetime belongs to whoever declared it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT GetDirect3D(IDirect3D8** out) override {
        // The caller receives a reference and should release it, as with a real device.
        d3d.AddRef();
        *out = &d3d;
        return D3D_OK;
    }
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override {
        *caps = D3DCAPS8{};
        // All other caps stay zero, so neither the power-of-two nor the square-only texture flag
        // is set.
        caps->MaxTextureWidth = caps->MaxTextureHeight = 4096;
        return D3D_OK;
    }
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override {
        *mode = {800, 600, 60, D3DFMT_X8R8G8B8};
        return D3D_OK;
    }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) override {
        *p = {0, D3DDEVTYPE_HAL, nullptr, 0};
        return D3D_OK;
    }
    HRESULT CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t, D3DFORMAT f, D3DPOOL,
                          IDirect3DTexture8** out) override {
        // Refuses unlisted formats and empty sizes and leaves the output untouched. Sizes above
        // the 4096 in the caps are not refused here. Zero levels asks for the full chain, which
        // for 5×3 is 3 levels.
        if (!d3d.formats.count(f) || w == 0 || h == 0) return D3DERR_INVALIDCALL;
        *out = new FakeTexture(f, w, h, levels ? levels : D3DFullChainLevels(w, h));
        return D3D_OK;
    }
    // The format set is not consulted, so image surfaces can have formats that textures are
    // refused.
    HRESULT CreateImageSurface(uint32_t w, uint32_t h, D3DFORMAT f, IDirect3DSurface8** out) override {
        *out = new FakeSurface(f, w, h);
        return D3D_OK;
    }
    HRESULT TestCooperativeLevel() FAKE_FAIL()
    uint32_t GetAvailableTextureMem() override { return 0; }
    // The calls below do nothing but report D3DERR_INVALIDCALL, so code that tries to draw or set
    // state here gets an error instead of a silent success.
    HRESULT ResourceManagerDiscardBytes(uint32_t) FAKE_FAIL()
    HRESULT Reset(D3DPRESENT_PARAMETERS*) FAKE_FAIL()
    HRESULT Present(const RECT*, const RECT*, void*, const void*) FAKE_FAIL()
    HRESULT GetBackBuffer(uint32_t, D3DBACKBUFFER_TYPE, IDirect3DSurface8**) FAKE_FAIL()
    HRESULT CreateVertexBuffer(uint32_t, uint32_t, uint32_t, D3DPOOL, IDirect3DVertexBuffer8**) FAKE_FAIL()
    HRESULT CreateIndexBuffer(uint32_t, uint32_t, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer8**) FAKE_FAIL()
    HRESULT GetFrontBuffer(IDirect3DSurface8*) FAKE_FAIL()
    HRESULT BeginScene() FAKE_FAIL()
    HRESULT EndScene() FAKE_FAIL()
    HRESULT Clear(uint32_t, const D3DRECT*, uint32_t, D3DCOLOR, float, uint32_t) FAKE_FAIL()
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) FAKE_FAIL()
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) FAKE_FAIL()
    HRESULT SetViewport(const D3DVIEWPORT8*) FAKE_FAIL()
    HRESULT GetViewport(D3DVIEWPORT8*) FAKE_FAIL()
    HRESULT SetRenderState(D3DRENDERSTATETYPE, uint32_t) FAKE_FAIL()
    HRESULT GetRenderState(D3DRENDERSTATETYPE, uint32_t*) FAKE_FAIL()
    HRESULT GetTexture(uint32_t, IDirect3DBaseTexture8**) FAKE_FAIL()
    HRESULT SetTexture(uint32_t, IDirect3DBaseTexture8*) FAKE_FAIL()
    HRESULT GetTextureStageState(uint32_t, D3DTEXTURESTAGESTATETYPE, uint32_t*) FAKE_FAIL()
    HRESULT SetTextureStageState(uint32_t, D3DTEXTURESTAGESTATETYPE, uint32_t) FAKE_FAIL()
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, uint32_t, uint32_t) FAKE_FAIL()
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, uint32_t, uint32_t, uint32_t, uint32_t) FAKE_FAIL()
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, uint32_t, const void*, uint32_t) FAKE_FAIL()
    HRESULT CreateVertexShader(const uint32_t*, const uint32_t*, uint32_t*, uint32_t) FAKE_FAIL()
    HRESULT SetVertexShader(uint32_t) FAKE_FAIL()
    HRESULT GetVertexShader(uint32_t*) FAKE_FAIL()
    HRESULT DeleteVertexShader(uint32_t) FAKE_FAIL()
    HRESULT SetVertexShaderConstant(uint32_t, const void*, uint32_t) FAKE_FAIL()
    HRESULT GetVertexShaderConstant(uint32_t, void*, uint32_t) FAKE_FAIL()
    HRESULT SetStreamSource(uint32_t, IDirect3DVertexBuffer8*, uint32_t) FAKE_FAIL()
    HRESULT GetStreamSource(uint32_t, IDirect3DVertexBuffer8**, uint32_t*) FAKE_FAIL()
    HRESULT SetIndices(IDirect3DIndexBuffer8*, uint32_t) FAKE_FAIL()
    HRESULT GetIndices(IDirect3DIndexBuffer8**, uint32_t*) FAKE_FAIL()
    HRESULT CreatePixelShader(const uint32_t*, uint32_t*) FAKE_FAIL()
    HRESULT SetPixelShader(uint32_t) FAKE_FAIL()
    HRESULT GetPixelShader(uint32_t*) FAKE_FAIL()
    HRESULT DeletePixelShader(uint32_t) FAKE_FAIL()
};

#undef FAKE_FAIL

} // namespace d3dxtest
