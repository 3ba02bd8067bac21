/*
 * Checks what the Direct3D 8 object reports about its one adapter: the caps record, the texture
 * formats, the lack of multisampling and the display modes. The fixture makes a new object for
 * each test and expects the last reference to go at the end, while the tests query it without ever
 * creating a device. Two switches reach beyond a single object, the reduced caps and the creation
 * hook, so whoever sets one must put it back before the next test runs.
 */
#include "support/SoftwareGL.h"

#include "platform/d3d8/D3D8Interfaces.h"
#include "platform/d3d8/D3D8TestSwitches.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Adapter : ::testing::Test {
    void SetUp() override { d3d = Direct3DCreate8(D3D_SDK_VERSION); ASSERT_NE(d3d, nullptr); }
    void TearDown() override {
        // The switch is not tied to an object, so it would carry over into later tests; it is
        // cleared here because TearDown runs even when an ASSERT has ended the test early.
        D3D8SetReducedCaps(false);
        // Release returns the references left, so 0 shows that the test leaked none.
        EXPECT_EQ(d3d->Release(), 0u);
    }
    IDirect3D8* d3d = nullptr;
};

// Returning null makes the hook visible: a null result for the right version can only mean that
// this function was called.
IDirect3D8* StandIn(uint32_t) { return nullptr; }

} // namespace

TEST_F(Adapter, OneFixedCapsRecord) {
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3DCAPS8 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
    // Only the low half holds the major and minor version, so the mask keeps the test independent
    // of the high half; zero there means no pixel shaders.
    EXPECT_EQ(caps.PixelShaderVersion & 0xFFFF, 0u);
    EXPECT_EQ(caps.MaxTextureBlendStages, 4u);
    EXPECT_EQ(caps.MaxSimultaneousTextures, 4u);
    // Each operation is tested alone, so a missing one is named in the failure.
    for (uint32_t op : {D3DTEXOPCAPS_MODULATE2X, D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR,
                        D3DTEXOPCAPS_BUMPENVMAP, D3DTEXOPCAPS_BUMPENVMAPLUMINANCE})
        EXPECT_TRUE(caps.TextureOpCaps & op) << op;
    EXPECT_FALSE(caps.TextureFilterCaps & (D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC));
    // A set POW2 bit would restrict textures to power-of-two sizes.
    EXPECT_FALSE(caps.TextureCaps & D3DPTEXTURECAPS_POW2);
    EXPECT_EQ(caps.MaxTextureWidth, 4096u);
    EXPECT_EQ(caps.MaxTextureHeight, 4096u);
    EXPECT_EQ(caps.MaxVertexShaderConst, 96u);
    EXPECT_EQ(caps.MaxStreams, 16u);
    // An index above 0xFFFF needs 32-bit index buffers.
    EXPECT_GT(caps.MaxVertexIndex, 0xFFFFu);
    // The two refusals differ: a device type that is not offered is NOTAVAILABLE, an adapter
    // number past the last is INVALIDCALL.
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);

    // The switch acts on an object that already exists, from its next GetDeviceCaps on.
    D3D8SetReducedCaps(true);
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_LT(caps.MaxTextureBlendStages, 4u);
    EXPECT_FALSE(caps.TextureOpCaps & (D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE));
}

TEST_F(Adapter, FormatsAndMultisampling) {
    const D3DFORMAT passing[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                 D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8,       D3DFMT_L8,
                                 D3DFMT_A8L8,     D3DFMT_V8U8,     D3DFMT_L6V5U5,   D3DFMT_X8L8V8U8,
                                 D3DFMT_DXT1,     D3DFMT_DXT2,     D3DFMT_DXT3,     D3DFMT_DXT4,
                                 D3DFMT_DXT5};
    for (D3DFORMAT f : passing)
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, f),
                  D3D_OK) << f;
    // A number that names no format gets the same answer as a known but unsupported one.
    for (D3DFORMAT f : {D3DFMT_R8G8B8, D3DFMT_P8, D3DFMT_Q8W8V8U8, D3DFMT_D24S8, D3DFORMAT(7)})
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, f),
                  D3DERR_NOTAVAILABLE) << f;
    // FAILED accepts whichever error code is given; only success would be wrong here.
    for (uint32_t samples = 2; samples <= 16; ++samples)
        for (int windowed : {0, 1})
            EXPECT_TRUE(FAILED(d3d->CheckDeviceMultiSampleType(
                0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, windowed, D3DMULTISAMPLE_TYPE(samples))));
}

TEST_F(Adapter, ModesAreTheDesktopsAndCommonSizesBelowIt) {
    D3DDISPLAYMODE desktop;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    EXPECT_EQ(desktop.Width, 1920u);    // the headless desktop
    EXPECT_EQ(desktop.Height, 1080u);
    EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
    const uint32_t count = d3d->GetAdapterModeCount(0);
    ASSERT_GT(count, 2u);
    bool has800 = false, hasDesktop = false;
    for (uint32_t i = 0; i < count; ++i) {
        D3DDISPLAYMODE m;
        ASSERT_EQ(d3d->EnumAdapterModes(0, i, &m), D3D_OK);
        EXPECT_EQ(m.Format, D3DFMT_X8R8G8B8);
        EXPECT_LE(m.Width, desktop.Width);
        EXPECT_LE(m.Height, desktop.Height);
        has800 |= m.Width == 800 && m.Height == 600;
        hasDesktop |= m.Width == desktop.Width && m.Height == desktop.Height;
    }
    EXPECT_TRUE(has800);
    EXPECT_TRUE(hasDesktop);
    D3DDISPLAYMODE m;
    // Valid indices are 0 to count - 1, so count itself is the first one refused.
    EXPECT_EQ(d3d->EnumAdapterModes(0, count, &m), D3DERR_INVALIDCALL);
    // This call returns a count and no HRESULT, so an unknown adapter shows as zero modes.
    EXPECT_EQ(d3d->GetAdapterModeCount(1), 0u);
}

TEST(Direct3DCreate8, ChecksTheVersionAndTakesAStandIn) {
    EXPECT_EQ(Direct3DCreate8(219), nullptr);
    SetDirect3DCreate8Hook(StandIn);
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION), nullptr);
    // Null brings back the ordinary creation; with StandIn left in place every later test would
    // get no object.
    SetDirect3DCreate8Hook(nullptr);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->Release(), 0u);
}
