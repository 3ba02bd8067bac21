// The state cache through a counting stand-in of the device.
#include "render/device/D3DShader.h"
#include "render/device/RenderDevice.h"
#include "render/CountingDevice.h"
#include "render/texture/D3DTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks which calls RenderDevice lets through to the device and which its shadow state swallows.
// The tests set states, constants, textures and shaders, then compare the counts and log of a
// CountingDevice with the shadow getters. RenderDevice is static, so its shadows and statistics
// would carry over between tests; the fixture resets them before and after each one. TestShader
// supplies named shaders with made-up handles, which lets the shader cache and the lookup by name
// run without real shader code.
class TestShader final : public D3DShader {
public:
    explicit TestShader(const char* name, uint32_t handle) {
        mName = String(name);
        mHandle = handle;
    }
    // Runs before the base destructor, which therefore finds a handle of 0 and not the made-up
    // number.
    ~TestShader() override { mHandle = 0; }
    bool Create() override { return mHandle != 0; }
    void SetConstants(Ptr<Agent>, ShaderParams*, bool) override {}
};

// Owns the counting device for one test. The raw pointer stays valid while a test detaches the
// device from RenderDevice, so its counts can still be read then.
class RenderDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        RenderDevice::ResetState();
        mDevice = new CountingDevice(nullptr);
        RenderDevice::SetDevice(mDevice);
    }
    void TearDown() override {
        // Detached first, so that RenderDevice no longer points at the device when its reference
        // is released, and the reset afterwards has no device to reach.
        RenderDevice::SetDevice(nullptr);
        mDevice->Release();
        RenderDevice::ResetState();
    }
    CountingDevice* mDevice = nullptr;
};

TEST_F(RenderDeviceTest, EqualValuesAreDroppedUntilTheCacheIsInvalidated) {
    RenderDevice::SetRenderState(D3DRS_ZENABLE, 1);
    RenderDevice::SetRenderState(D3DRS_ZENABLE, 1);
    EXPECT_EQ(mDevice->Count("SetRenderState"), 1);
    RenderDevice::SetSamplerState(0, D3DTSS_MINFILTER, 2);
    RenderDevice::SetSamplerState(0, D3DTSS_MINFILTER, 2);
    RenderDevice::SetTextureStageState(0, D3DTSS_COLOROP, 4);
    RenderDevice::SetTextureStageState(0, D3DTSS_COLOROP, 4);
    // Sampler states arrive under the same name as stage states, because Direct3D 8 has one call
    // for both. The two counted here are one of each kind.
    EXPECT_EQ(mDevice->Count("SetTextureStageState"), 2);
    // The two stage tables are separate shadows.
    RenderDevice::SetSamplerState(1, D3DTSS_COLOROP, 4);
    EXPECT_EQ(mDevice->Count("SetTextureStageState"), 3);

    // Forgets the shadows, so the next three sets go out although their values are unchanged:
    // render states rise from 1 to 2 and stage states from 3 to 5.
    RenderDevice::InvalidateStateCache();
    RenderDevice::SetRenderState(D3DRS_ZENABLE, 1);
    RenderDevice::SetSamplerState(0, D3DTSS_MINFILTER, 2);
    RenderDevice::SetTextureStageState(0, D3DTSS_COLOROP, 4);
    EXPECT_EQ(mDevice->Count("SetRenderState"), 2);
    EXPECT_EQ(mDevice->Count("SetTextureStageState"), 5);
    // 2 render-state calls plus 5 stage-state calls. Sets dropped as equal are not counted.
    EXPECT_EQ(RenderDevice::GetStats().deviceCalls, 7u);
}

TEST_F(RenderDeviceTest, ConstantsAreComparedAsFloats) {
    RenderDevice::SetVertexShaderConstant(20, 1.0f, 0.0f, 0.5f, 255.0f);
    RenderDevice::SetVertexShaderConstant(20, 1.0f, -0.0f, 0.5f, 255.0f);
    // Negative zero equals zero as a float, so the second set is dropped. This count is needed
    // besides the one below: a bitwise comparison would send two here and one for the NaN pair,
    // and also end at three.
    EXPECT_EQ(mDevice->Count("SetVertexShaderConstant"), 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RenderDevice::SetVertexShaderConstant(21, nan, 0.0f, 0.0f, 0.0f);
    RenderDevice::SetVertexShaderConstant(21, nan, 0.0f, 0.0f, 0.0f);
    // NaN is unequal even to itself, so a register holding one is sent at every set: 1 + 2 = 3.
    EXPECT_EQ(mDevice->Count("SetVertexShaderConstant"), 3);
    // Four registers of which the middle two changed: two calls, one register each.
    float rows[16] = {1.0f, 0.0f, 0.5f, 255.0f, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 1};
    RenderDevice::SetVertexShaderConstants(20, rows, 4);
    mDevice->ClearLog();
    // Four floats make a register, so element 4 is the start of register 20 + 4/4 = 21, and
    // element 8 that of register 22.
    rows[4] = 9;
    rows[8] = 9;
    RenderDevice::SetVertexShaderConstants(20, rows, 4);
    EXPECT_EQ(mDevice->log, (std::vector<std::string>{"SetVertexShaderConstant 21", "SetVertexShaderConstant 22"}));
    // A register past c95 is never sent.
    RenderDevice::SetVertexShaderConstant(96, 1, 2, 3, 4);
    // ClearLog restarted the counting, so the two are the calls for registers 21 and 22, and
    // register 96 added none.
    EXPECT_EQ(mDevice->Count("SetVertexShaderConstant"), 2);
}

TEST_F(RenderDeviceTest, ANullTextureBindsTheFallbackOnceItExists) {
    RenderDevice::SetTexture(0, nullptr);
    EXPECT_EQ(mDevice->Count("SetTexture"), 0);
    EXPECT_EQ(RenderDevice::GetTextureShadow(0), nullptr);
    RenderDevice::SetTexture(4, nullptr);
    RenderDevice::SetTexture(-1, nullptr);
    EXPECT_EQ(mDevice->Count("SetTexture"), 0);

    // A made-up address that serves only for comparison; nothing on this path may dereference it.
    auto* black = reinterpret_cast<IDirect3DBaseTexture8*>(uintptr_t(0x1000));
    RenderDevice::SetFallbackTexture(black);
    RenderDevice::SetTexture(1, nullptr);
    // The null above was turned into the fallback before it reached the shadow, so binding the
    // same pointer directly counts as equal and is dropped.
    RenderDevice::SetDeviceTexture(1, black);
    EXPECT_EQ(mDevice->log, std::vector<std::string>{"SetTexture 1=texture"});
    EXPECT_EQ(RenderDevice::GetTextureShadow(1), black);
    // Clearing binds a real null and not the fallback. The second clear is dropped, which gives
    // two calls in all: one bind and one clear.
    RenderDevice::ClearTexture(1);
    RenderDevice::ClearTexture(1);
    EXPECT_EQ(mDevice->Count("SetTexture"), 2);
    EXPECT_EQ(RenderDevice::GetTextureShadow(1), nullptr);

    // A texture resource binds its device texture, or the fallback without one.
    D3DTexture resource;
    RenderDevice::SetTexture(2, &resource);
    EXPECT_EQ(RenderDevice::GetTextureShadow(2), black);
    auto* own = reinterpret_cast<IDirect3DTexture8*>(uintptr_t(0x3000));
    resource.mpD3DTexture = own;
    RenderDevice::SetTexture(2, &resource);
    EXPECT_EQ(RenderDevice::GetTextureShadow(2), static_cast<IDirect3DBaseTexture8*>(own));
    // Taken out before the resource goes out of scope, so that its destructor does not meet the
    // made-up address.
    resource.mpD3DTexture = nullptr;
    RenderDevice::SetTexture(2, static_cast<D3DTexture*>(nullptr));
    EXPECT_EQ(RenderDevice::GetTextureShadow(2), black);
}

TEST_F(RenderDeviceTest, BlendModesSetTheirStatesInOrder) {
    RenderDevice::SetBlendMode(RenderDevice::kBlendAdd);
    mDevice->ClearLog();
    RenderDevice::SetBlendMode(RenderDevice::kBlendAlphaAlphaTest);
    // Blending is already on with ONE and ONE from the additive mode, so only the alpha test
    // reaches the device: 15 enables it, 25=5 sets the function to GREATER and 24=127 the
    // reference.
    EXPECT_EQ(mDevice->log, (std::vector<std::string>{"SetRenderState 15=1", "SetRenderState 25=5",
                                                      "SetRenderState 24=127"}));
    EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_SRCBLEND), uint32_t(D3DBLEND_ONE));
    EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_DESTBLEND), uint32_t(D3DBLEND_ONE));
    EXPECT_EQ(RenderDevice::GetBlendMode(), 2);

    struct Row {
        int mode;
        uint32_t test, blend, op, src, dest, func, ref;
    };
    // Marks a state that the mode must leave alone, as opposed to one it sets to zero.
    const uint32_t kUnset = RenderDevice::kUnsetState;
    // Modes 3 and 4 split the 8-bit alpha range without a gap or overlap: GREATER 127 passes 128
    // to 255, LESS 128 passes 0 to 127.
    const Row rows[] = {
        {0, 0, 0, kUnset, kUnset, kUnset, kUnset, kUnset},
        {1, 0, 1, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, kUnset, kUnset},
        {3, 1, 0, kUnset, kUnset, kUnset, D3DCMP_GREATER, 127},
        {4, 1, 0, kUnset, kUnset, kUnset, D3DCMP_LESS, 128},
        {6, 0, 1, D3DBLENDOP_ADD, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, kUnset, kUnset},
        {7, 0, 1, D3DBLENDOP_ADD, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, kUnset, kUnset},
        {8, 0, 1, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_ONE, kUnset, kUnset},
        {9, 0, 1, D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE, kUnset, kUnset},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(RenderDevice::BlendModeName(row.mode));
        // Without this, the states of the row before would still stand in the shadow, and those a
        // mode does not set would not read as unset.
        RenderDevice::InvalidateStateCache();
        RenderDevice::SetBlendMode(row.mode);
        EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_ALPHATESTENABLE), row.test);
        EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_ALPHABLENDENABLE), row.blend);
        EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_BLENDOP), row.op);
        EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_SRCBLEND), row.src);
        EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_DESTBLEND), row.dest);
        EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_ALPHAFUNC), row.func);
        EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_ALPHAREF), row.ref);
    }
    mDevice->ClearLog();
    // A number past the known modes sends nothing but is still remembered as the current mode.
    // Whoever prints GetBlendMode by name must therefore expect a null name.
    RenderDevice::SetBlendMode(10);
    EXPECT_TRUE(mDevice->log.empty());
    EXPECT_EQ(RenderDevice::GetBlendMode(), 10);
    EXPECT_EQ(RenderDevice::BlendModeName(10), nullptr);
}

TEST_F(RenderDeviceTest, ANullVertexShaderResetsTheCacheOnce) {
    TestShader shader("Simple", 7);
    // No shader has been set yet, so there is nothing to reset and the device hears nothing.
    RenderDevice::SetVertexShader(nullptr);
    EXPECT_TRUE(mDevice->log.empty());
    RenderDevice::SetVertexShader(&shader);
    RenderDevice::SetVertexShader(&shader);
    EXPECT_EQ(mDevice->log, std::vector<std::string>{"SetVertexShader 7"});
    RenderDevice::SetRenderState(D3DRS_CULLMODE, 1);
    RenderDevice::SetVertexShaderConstant(0, 1, 2, 3, 4);
    auto* texture = reinterpret_cast<IDirect3DBaseTexture8*>(uintptr_t(0x2000));
    RenderDevice::SetDeviceTexture(2, texture);
    mDevice->ClearLog();

    // Null does not reach the device as a shader. It empties the shadows of render states and
    // constants as well, so later sets go out again even with their old values.
    RenderDevice::SetVertexShader(nullptr);
    // Only the bound texture is unbound; nothing else reaches the device.
    EXPECT_EQ(mDevice->log, std::vector<std::string>{"SetTexture 2=null"});
    EXPECT_EQ(RenderDevice::GetVertexShaderShadow(), nullptr);
    EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_CULLMODE), RenderDevice::kUnsetState);
    // The comparison is by float equality, so the unset marker cannot be a NaN.
    EXPECT_EQ(RenderDevice::GetConstantShadow(0)[0], RenderDevice::kUnsetConstant);
    RenderDevice::SetVertexShader(nullptr);
    // Still the one unbinding from before: with the cache already reset, a second null does
    // nothing.
    EXPECT_EQ(mDevice->log.size(), 1u);

    // A shader deleted while in the shadow leaves it.
    {
        // TestShader's own destructor only zeroes the handle, so leaving the shadow is the work of
        // D3DShader. Otherwise the shadow would dangle, and a new shader at the same address could
        // pass for the one already set.
        TestShader other("Other", 9);
        RenderDevice::SetVertexShader(&other);
    }
    EXPECT_EQ(RenderDevice::GetVertexShaderShadow(), nullptr);
}

TEST_F(RenderDeviceTest, TheSceneBracketOpensOnce) {
    EXPECT_TRUE(RenderDevice::BeginScene());
    // A nested begin returns false and is not passed on, so a caller can tell from the result
    // whether it opened the scene and has to end it.
    EXPECT_FALSE(RenderDevice::BeginScene());
    EXPECT_EQ(mDevice->Count("BeginScene"), 1);
    RenderDevice::EndScene();
    EXPECT_TRUE(RenderDevice::BeginScene());
    RenderDevice::EndScene();
    // From here on there is no device: beginning a scene fails, and clearing or setting a state
    // must simply return.
    RenderDevice::SetDevice(nullptr);
    EXPECT_FALSE(RenderDevice::BeginScene());
    RenderDevice::Clear();
    RenderDevice::SetRenderState(D3DRS_ZENABLE, 0);  // before a device: the shadow only
    RenderDevice::SetDevice(mDevice);
    EXPECT_EQ(mDevice->Count("BeginScene"), 2);
    EXPECT_EQ(mDevice->Count("Clear"), 0);
    // Attaching a device does not replay the states that were recorded in the shadow without one.
    EXPECT_EQ(mDevice->Count("SetRenderState"), 0);
}

TEST_F(RenderDeviceTest, ClearsUseTheBackgroundColourWithoutAlpha) {
    RenderDevice::SetBackgroundColor(Color(0.2f, 0.4f, 0.6f, 1.0f));
    RenderDevice::Clear();
    // Each channel is scaled by 255: 0.2 gives 51 or 0x33, 0.4 gives 102 or 0x66, 0.6 gives 153 or
    // 0x99. The top byte is 0 despite the alpha of 1.
    EXPECT_EQ(mDevice->lastClearColor, 0x00336699u);
    RenderDevice::ClearDepth();
    EXPECT_EQ(mDevice->log, (std::vector<std::string>{"Clear target+z", "Clear z"}));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        Color color;
        // Byte order is alpha, red, green, blue. In the first row 0.5 gives 127.5, cut to 0x7F.
        // NaN packs as 0. The huge values end in 0xFF and 0x00, the low bytes of the largest and
        // smallest signed integer, and 0.999 gives 254.7, cut to 0xFE. C++ leaves a bare cast of
        // NaN or such large values undefined, so these rows fix results the language does not
        // promise.
        uint32_t packed;
    } rows[] = {
        {{1.0f, 0.5f, 0.0f, 1.0f}, 0xFFFF7F00u},
        // Truncated toward zero, then the low 8 bits: 2.0 gives 510 → 0xFE, -1 gives -255 → 0x01.
        {{2.0f, -1.0f, nan, 0.0f}, 0x00FE0100u},
        {{1e20f, -1e20f, 0.999f, nan}, 0x00FF00FEu},
    };
    for (const Row& row : rows) EXPECT_EQ(RenderDevice::PackColor(row.color), row.packed);
    EXPECT_EQ(RenderDevice::PackClearColor({1.0f, 1.0f, 1.0f, 1.0f}), 0x00FFFFFFu);
}

TEST_F(RenderDeviceTest, StatsCountDrawsAndPrimitives) {
    RenderDevice::DrawPrimitive(D3DPT_TRIANGLELIST, 0, 6, 2);
    RenderDevice::DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
    RenderDevice::SetStreamSource(3, nullptr, 12);
    EXPECT_EQ(RenderDevice::GetStats().draws, 2u);
    // The sum of the primitive counts passed last to the two draws, 2 + 2.
    EXPECT_EQ(RenderDevice::GetStats().primitives, 4u);
    // Both draws and the stream source, which is passed on even with a null buffer.
    EXPECT_EQ(RenderDevice::GetStats().deviceCalls, 3u);
    RenderDevice::ResetStats();
    EXPECT_EQ(RenderDevice::GetStats().deviceCalls, 0u);
    EXPECT_EQ(RenderDevice::GetStats().draws, 0u);
}

TEST_F(RenderDeviceTest, ShaderListsFindByExactName) {
    // Constructing a shader is enough to list it; Create is not called, and a handle of 0 does not
    // matter to the lookup.
    TestShader simple("Simple", 0);
    TestShader bump("Bump", 0);
    EXPECT_EQ(FindVertexShader(String("Simple")), &simple);
    EXPECT_EQ(FindVertexShader(String("simple")), nullptr);
    EXPECT_EQ(FindVertexShader(String("")), nullptr);
    // Exactly two, which also requires that shaders from earlier tests left the list when they
    // were destroyed.
    EXPECT_EQ(D3DShader::GetList().mCount, 2);
}

} // namespace
