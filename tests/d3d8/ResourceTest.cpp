/*
 * Exercises the Direct3D 8 device's textures, buffers and surfaces through their public
 * interfaces, on top of GoogleTest and the device fixture. Reference counts are checked by the
 * totals that AddRef and Release return, so the order of the calls matters and inserting one
 * shifts the later numbers. Texel checks write raw bytes through a lock and read floats back
 * through D3D8ReadTextureLevel; CheckTexels does this both for the fixture's device and for one
 * created with DXT decoding forced. Refusals are checked by their return codes, and one test also
 * counts the reports they send through a watcher that fills a static list.
 */
#include "DeviceFixture.h"

#include "core/Console.h"
#include "core/String.h"
#include "platform/d3d8/D3DFormatTable.h"

#include <array>
#include <string>
#include <cmath>
#include <vector>

using Resources = DeviceFixture;

// A level count of 0 asks for the full mip chain, which is why level 1 can be fetched from this
// 8×8 texture.
TEST_F(Resources, TextureCountsFollowBindingsAndSurfaces) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);                  // 2
    IDirect3DSurface8* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &surface), D3D_OK);           // 3
    // A level's surface shares its texture's count: creation, the binding to stage 0 and
    // GetSurfaceLevel make 3, so this AddRef returns 4.
    EXPECT_EQ(surface->AddRef(), 4u);
    EXPECT_EQ(surface->Release(), 3u);
    IDirect3DTexture8* container = nullptr;
    // GetContainer adds a reference of its own, taking the count to 4; the Release two checks
    // below brings it back to 3.
    ASSERT_EQ(surface->GetContainer(&container), D3D_OK);
    EXPECT_EQ(container, texture);
    EXPECT_EQ(container->Release(), 3u);
    EXPECT_EQ(surface->Release(), 2u);
    IDirect3DBaseTexture8* bound = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    // GetTexture also hands out a counted pointer, so the count went from 2 to 3 and returns to 2
    // here.
    EXPECT_EQ(bound->Release(), 2u);
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);                  // 1
    EXPECT_EQ(texture->AddRef(), 2u);
    EXPECT_EQ(texture->Release(), 1u);
    EXPECT_EQ(texture->Release(), 0u);                                  // destroyed
}

// The creator's Release returns 1 because stage 2 still holds the texture. The pointer may be used
// only until that stage is cleared, so nothing may touch it after the last line.
TEST_F(Resources, ATextureReleasedWhileBoundLivesUntilUnbound) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_EQ(device->SetTexture(2, texture), D3D_OK);
    EXPECT_EQ(texture->Release(), 1u);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);   // still alive
    EXPECT_EQ(desc.Format, D3DFMT_L8);
    ASSERT_EQ(device->SetTexture(2, nullptr), D3D_OK);    // the last reference goes
}

TEST_F(Resources, BuffersHeldByStreamsAndIndicesAndShared) {
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(48, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vertices), D3D_OK);
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM,
                                        &indices),
              D3D_OK);
    ASSERT_EQ(device->SetStreamSource(3, vertices, 12), D3D_OK);
    // Creation and this binding make 2 references, the starting point for the counts that follow.
    ASSERT_EQ(device->SetIndices(indices, 0), D3D_OK);
    // Two owners of one index buffer, as a copied mesh buffer has.
    EXPECT_EQ(indices->AddRef(), 3u);
    EXPECT_EQ(indices->Release(), 2u);
    EXPECT_EQ(indices->Release(), 1u);   // the device's binding keeps it
    IDirect3DIndexBuffer8* current = nullptr;
    // Starts at a value other than the expected 0, so that the check below proves GetIndices wrote
    // it.
    uint32_t base = 9;
    ASSERT_EQ(device->GetIndices(&current, &base), D3D_OK);
    EXPECT_EQ(current, indices);
    EXPECT_EQ(base, 0u);
    // GetIndices raised the count from 1 to 2; releasing its pointer leaves just the device's
    // binding.
    EXPECT_EQ(current->Release(), 1u);
    IDirect3DVertexBuffer8* stream = nullptr;
    uint32_t stride = 0;
    ASSERT_EQ(device->GetStreamSource(3, &stream, &stride), D3D_OK);
    EXPECT_EQ(stream, vertices);
    EXPECT_EQ(stride, 12u);
    // The creator, stream 3 and GetStreamSource made 3 references, so 2 remain.
    EXPECT_EQ(stream->Release(), 2u);
    // Unbinding has to come before the creator's Release at the end, or that would return 1 rather
    // than 0.
    ASSERT_EQ(device->SetStreamSource(3, nullptr, 0), D3D_OK);
    ASSERT_EQ(device->SetIndices(nullptr, 0), D3D_OK);   // destroys the index buffer
    EXPECT_EQ(vertices->Release(), 0u);
}

TEST_F(Resources, BufferLocksReturnTheCopyAndRefuseOutsideRanges) {
    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(16, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
    uint8_t* data = nullptr;
    // Offset 0 with size 0 locks the whole buffer, so byte 15 is within reach.
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_EQ(data[15], 0);   // zero-filled
    data[15] = 0x5A;
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    // Write-only buffers read back what was written.
    ASSERT_EQ(buffer->Lock(12, 4, &data, D3DLOCK_READONLY), D3D_OK);
    // The lock began at byte 12, so data[3] is byte 15 of the buffer, written above.
    EXPECT_EQ(data[3], 0x5A);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    // An Unlock without a matching lock is refused.
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
    // Bytes 12 to 19 would run past the 16 there are. The refused lock must also null the pointer,
    // so that a caller cannot go on with the address of an earlier lock.
    EXPECT_EQ(buffer->Lock(12, 8, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(data, nullptr);
    // Size 0 does not excuse an offset beyond the end.
    EXPECT_EQ(buffer->Lock(17, 0, &data, 0), D3DERR_INVALIDCALL);
    // In 32 bits 0xFFFFFFF0 + 0x20 wraps round to 0x10, which is exactly the buffer's size. A
    // range check that simply added the two would accept this lock.
    EXPECT_EQ(buffer->Lock(0xFFFFFFF0u, 0x20, &data, 0), D3DERR_INVALIDCALL);
    D3DVERTEXBUFFER_DESC desc;
    ASSERT_EQ(buffer->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 16u);
    EXPECT_EQ(desc.Usage, D3DUSAGE_WRITEONLY);
    buffer->Release();

    IDirect3DIndexBuffer8* indices = nullptr;
    // A colour format is not an index format, and a buffer of no bytes is refused too.
    EXPECT_EQ(device->CreateIndexBuffer(8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &indices),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &buffer), D3DERR_INVALIDCALL);
}

// Covers how level sizes and pitches are derived, which rectangles a level can be locked with, and
// which texture sizes and formats are refused.
TEST_F(Resources, LevelChainsPitchesAndLocks) {
    struct Case {
        uint32_t width, height, levels;
        D3DFORMAT format;
        std::vector<std::array<uint32_t, 3>> expected;   // width, height, pitch per level
    };
    // Sizes halve per level, rounding down but not below 1, so 5×3 gives 2×1 and 1×1. Uncompressed
    // pitches round up to 4 bytes: 3 texels of 2 bytes make 6, hence 8. DXT pitches count 4-texel
    // blocks: a width of 6 needs 2 blocks, 16 bytes in DXT1, while a width of 3 or less still
    // takes a whole block.
    const Case cases[] = {
        {5, 3, 0, D3DFMT_A8R8G8B8, {{5, 3, 20}, {2, 1, 8}, {1, 1, 4}}},
        {3, 1, 1, D3DFMT_A4R4G4B4, {{3, 1, 8}}},
        {6, 6, 2, D3DFMT_DXT1, {{6, 6, 16}, {3, 3, 8}}},
        {4, 4, 0, D3DFMT_DXT5, {{4, 4, 16}, {2, 2, 16}, {1, 1, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(c.width, c.height, c.levels, 0, c.format, D3DPOOL_MANAGED, &texture),
                  D3D_OK);
        // Has to stop the test on a mismatch, because the loop uses the expected count to address
        // the levels.
        ASSERT_EQ(texture->GetLevelCount(), c.expected.size());
        for (uint32_t level = 0; level < c.expected.size(); ++level) {
            D3DSURFACE_DESC desc;
            ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
            EXPECT_EQ(desc.Width, c.expected[level][0]);
            EXPECT_EQ(desc.Height, c.expected[level][1]);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
            EXPECT_EQ(uint32_t(locked.Pitch), c.expected[level][2]);
            EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[0], 0);
            // A level that is already locked refuses a second lock, and the first one stays in
            // force: the UnlockRect that follows succeeds.
            EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3DERR_INVALIDCALL);
            ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
        }
        texture->Release();
    }
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 64, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    // 64, 32, 16, 8, 4, 2 and 1 make seven levels, so 7 is the first index out of range.
    EXPECT_EQ(texture->GetLevelCount(), 7u);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(7, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    // Rectangles inside the level give a pointer into it; any reaching out is refused.
    const RECT inside{2, 3, 4, 5};
    ASSERT_EQ(texture->LockRect(1, &locked, &inside, 0), D3D_OK);
    uint8_t* rectBits = static_cast<uint8_t*>(locked.pBits);
    ASSERT_EQ(texture->UnlockRect(1), D3D_OK);
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3D_OK);
    // Level 1 is 32×32 at 4 bytes a texel, a pitch of 128. The rectangle's left 2 and top 3
    // therefore lie 3 × 128 + 2 × 4 = 392 bytes in. Comparing pointers from two locks also
    // requires the level's memory to stay where it is between them.
    EXPECT_EQ(rectBits, static_cast<uint8_t*>(locked.pBits) + 3 * 128 + 2 * 4);
    ASSERT_EQ(texture->UnlockRect(1), D3D_OK);
    // In turn: one texel too wide, a negative left, no width, right and bottom before left and
    // top, and extents far outside the 32×32 level.
    for (const RECT r : {RECT{0, 0, 33, 1}, RECT{-1, 0, 1, 1}, RECT{4, 4, 4, 8}, RECT{5, 5, 2, 2},
                         RECT{0, 0, 0x7FFFFFFF, 0x7FFFFFFF}})
        EXPECT_EQ(texture->LockRect(1, &locked, &r, 0), D3DERR_INVALIDCALL);
    texture->Release();

    IDirect3DTexture8* refused = nullptr;
    // 5×3 has three levels at most, so four are refused. The next calls try a width over the
    // limit, a width of zero and a 24-bit format, which textures do not take although image
    // surfaces do.
    EXPECT_EQ(device->CreateTexture(5, 3, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &refused), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(4097, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &refused), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &refused), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, &refused), D3DERR_INVALIDCALL);
    // None of the four refusals may have stored a pointer.
    EXPECT_EQ(refused, nullptr);
    // DXT data is locked in whole 4×4 blocks, and a left edge of 1 falls inside one.
    const RECT unaligned{1, 0, 4, 4};
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(texture->LockRect(0, &locked, &unaligned, 0), D3DERR_INVALIDCALL);
    texture->Release();
}

namespace {

// The bytes are in memory order, lowest address first, as a lock exposes them.
struct TexelCase {
    D3DFORMAT format;
    std::vector<uint8_t> bytes;   // the start of level 0
    std::array<float, 4> rgba;    // texel 0 as a draw samples it
};

// Compressed formats get a wider tolerance, since S3TC decoders may round the interpolated colours
// differently.
const float kDxt = 2.0f / 255.0f;

// In the colour block c0 is greater than c1, which selects the four-colour mode. Index 2 is then
// (2 × c0 + c1) / 3, giving red 170 and blue 85 out of 255.
std::vector<TexelCase> TexelCases() {
    // DXT colour block: c0 red, c1 blue; texel 0 takes index 2 (two thirds red).
    const std::vector<uint8_t> colour = {0x00, 0xF8, 0x1F, 0x00, 0x02, 0, 0, 0};
    std::vector<uint8_t> dxt3 = {0x09, 0, 0, 0, 0, 0, 0, 0};   // texel 0 alpha 9/15
    dxt3.insert(dxt3.end(), colour.begin(), colour.end());
    std::vector<uint8_t> dxt5 = {200, 100, 0x02, 0, 0, 0, 0, 0};   // texel 0: index 2
    dxt5.insert(dxt5.end(), colour.begin(), colour.end());
    // The first end point, 200, is greater than the second, 100, so index 2 is six parts of the
    // first to one of the second. Adding 3 rounds the division by 7: 1303 / 7 = 186.
    const float a5 = float((6 * 200 + 1 * 100 + 3) / 7) / 255.0f;
    // Formats without alpha must read as alpha 1, luminance fills red, green and blue alike, and
    // A8 gives black. Signed channels are divided by their largest positive value, so 0x81 in V8U8
    // is -127 / 127 = -1.
    return {
        {D3DFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0x40}, {0x30 / 255.f, 0x20 / 255.f, 0x10 / 255.f, 0x40 / 255.f}},
        {D3DFMT_X8R8G8B8, {0x10, 0x20, 0x30, 0x40}, {0x30 / 255.f, 0x20 / 255.f, 0x10 / 255.f, 1}},
        {D3DFMT_R5G6B5, {0x10, 0xF8}, {1, 0, 16 / 31.f, 1}},
        {D3DFMT_X1R5G5B5, {0x00, 0x7C}, {1, 0, 0, 1}},
        {D3DFMT_A1R5G5B5, {0x1F, 0x00}, {0, 0, 1, 0}},
        {D3DFMT_A4R4G4B4, {0xA5, 0xF0}, {0, 10 / 15.f, 5 / 15.f, 1}},
        {D3DFMT_A8, {0x80}, {0, 0, 0, 128 / 255.f}},
        {D3DFMT_L8, {0x40}, {64 / 255.f, 64 / 255.f, 64 / 255.f, 1}},
        {D3DFMT_A8L8, {0x40, 0xC0}, {64 / 255.f, 64 / 255.f, 64 / 255.f, 192 / 255.f}},
        {D3DFMT_V8U8, {0x7F, 0x81}, {1, -1, 1, 1}},
        {D3DFMT_L6V5U5, {0xF8, 0x54}, {-8 / 15.f, 7 / 15.f, 21 / 63.f, 1}},
        {D3DFMT_X8L8V8U8, {0x40, 0xC0, 0x80, 0x00}, {64 / 127.f, -64 / 127.f, 128 / 255.f, 1}},
        {D3DFMT_DXT1, colour, {170 / 255.f, 0, 85 / 255.f, 1}},
        {D3DFMT_DXT2, dxt3, {170 / 255.f, 0, 85 / 255.f, 9 / 15.f}},
        {D3DFMT_DXT3, dxt3, {170 / 255.f, 0, 85 / 255.f, 9 / 15.f}},
        {D3DFMT_DXT4, dxt5, {170 / 255.f, 0, 85 / 255.f, a5}},
        {D3DFMT_DXT5, dxt5, {170 / 255.f, 0, 85 / 255.f, a5}},
    };
}

// Writes each case's bytes into a new texture and compares what GL holds with the expected texel.
// It takes the device as an argument so that both kinds of DXT upload go through the same table.
void CheckTexels(IDirect3DDevice8* device) {
    for (const TexelCase& c : TexelCases()) {
        SCOPED_TRACE(c.format);
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(4, 4, 0, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Only the start of the level is written. That is enough, because texel 0 alone is
        // compared.
        std::memcpy(locked.pBits, c.bytes.data(), c.bytes.size());
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        std::vector<float> rgba;
        ASSERT_TRUE(D3D8ReadTextureLevel(texture, 0, rgba));
        // 4×4 texels of four floats each.
        ASSERT_EQ(rgba.size(), 64u);
        const float tolerance = D3DFormatIsCompressed(c.format) ? kDxt : 1.5f / 255.0f;
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(rgba[k], c.rgba[k], tolerance) << "channel " << k;
        // A second write reaches GL at the next upload.
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        std::memset(locked.pBits, 0, c.bytes.size());
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        ASSERT_TRUE(D3D8ReadTextureLevel(texture, 0, rgba));
        // Here the alpha was 0x40, so reading 0 proves the new bytes were uploaded. Formats
        // without alpha would read 1 either way.
        if (c.format == D3DFMT_A8R8G8B8) {
            EXPECT_EQ(rgba[3], 0.0f);
        }
        texture->Release();
    }
}

} // namespace

TEST_F(Resources, TexelsOfEveryFormatReachGLAsDrawsSeeThem) { CheckTexels(device); }

TEST(ResourcesWithoutS3TC, DxtIsDecodedOnUpload) {
    // The switch is global, so it is on only while the device is created and off again before the
    // texels are checked. The test counts on the device taking the choice at creation.
    D3D8SetForceDxtDecode(true);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p = WindowedParameters(8, 8);
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    D3D8SetForceDxtDecode(false);
    CheckTexels(device);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

// Resources do not keep their device alive, and their memory copies must go on working once it and
// its GL objects are gone.
TEST_F(Resources, ResourcesOutliveTheDeviceWithoutGL) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(8, 0, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    std::vector<float> rgba;
    ASSERT_TRUE(D3D8ReadTextureLevel(texture, 0, rgba));   // has a GL texture now
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, buffer, 8), D3D_OK);

    // Returns 0 although the texture, the buffer and the back buffer are still held here.
    EXPECT_EQ(device->Release(), 0u);   // the bindings' references go with it
    // The fixture's pointer would otherwise be left pointing at a destroyed device.
    device = nullptr;

    // Only the creator's reference is left, the one from stage 0 having gone with the device, so
    // AddRef returns 2.
    EXPECT_EQ(texture->AddRef(), 2u);
    EXPECT_EQ(texture->Release(), 1u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    static_cast<uint8_t*>(locked.pBits)[0] = 7;
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // Locking needs only the memory copy, but reading the level back goes through GL and must now
    // fail rather than crash.
    EXPECT_FALSE(D3D8ReadTextureLevel(texture, 0, rgba));
    IDirect3DDevice8* none = nullptr;
    EXPECT_EQ(texture->GetDevice(&none), D3DERR_INVALIDCALL);
    uint8_t* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    // Unlike the texture, the back buffer refuses a lock, though its object is still there to be
    // released.
    EXPECT_EQ(back->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(back->Release(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST_F(Resources, ImageSurfacesHoldAnyFormatWithTexels) {
    IDirect3DSurface8* surface = nullptr;
    ASSERT_EQ(device->CreateImageSurface(3, 2, D3DFMT_R8G8B8, &surface), D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    // Three texels of 3 bytes make 9, padded to a pitch of 12; two rows give 24.
    EXPECT_EQ(desc.Size, 24u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 12);
    ASSERT_EQ(surface->UnlockRect(), D3D_OK);
    IDirect3DTexture8* container = nullptr;
    // A surface created by itself belongs to no texture, and it has a count of its own that
    // reaches 0 below.
    EXPECT_EQ(surface->GetContainer(&container), D3DERR_INVALIDCALL);
    EXPECT_EQ(surface->Release(), 0u);
    EXPECT_EQ(device->CreateImageSurface(4, 4, D3DFMT_D24S8, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateImageSurface(0, 4, D3DFMT_A8R8G8B8, &surface), D3DERR_INVALIDCALL);
}

namespace {

// The watcher is a plain function with no context argument, so it reaches its list through this
// static. The list outlives a test, which is why its user clears it first.
std::vector<std::string>& RenderReports() {
    static std::vector<std::string> reports;
    return reports;
}
void RecordReport(int, const char* channel, const String& text) {
    // The null test must come first, as a std::string cannot be built from a null pointer.
    if (channel && std::string(channel) == "Render") RenderReports().push_back(text.c_str());
}

} // namespace

TEST_F(Resources, RefusedCallsAreReportedOnRender) {
    RenderReports().clear();
    const ConsoleReportWatcher old = SetConsoleReportWatcher(&RecordReport);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    const RECT outside{0, 0, 9, 1};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    IDirect3DTexture8* tooLarge = nullptr;
    EXPECT_EQ(device->CreateTexture(8192, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tooLarge),
              D3DERR_INVALIDCALL);
    // The previous watcher goes back before the count is checked, so later tests do not write into
    // this list.
    SetConsoleReportWatcher(old);
    // One report for each refusal: the rectangle 9 wide, level 1 of a single-level texture, and
    // the width of 8192. The successful creation adds none.
    EXPECT_EQ(RenderReports().size(), 3u);
    texture->Release();
}

TEST_F(Resources, ResourcesOfAnotherDeviceCannotBeBound) {
    D3DPRESENT_PARAMETERS p = WindowedParameters(8, 8);
    IDirect3DDevice8* other = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &other),
              D3D_OK);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(other->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(other->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
    EXPECT_EQ(device->SetTexture(0, texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSource(0, buffer, 16), D3DERR_INVALIDCALL);
    // Reaching 0 at the first Release shows that the refused bindings took no reference.
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(other->Release(), 0u);
}
