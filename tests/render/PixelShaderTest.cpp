// The nine texture-stage set-ups as the stage states and textures they leave: their
// list, the bump operation of the device's caps (and SELECTARG2 without it), the two
// debug switches and the static textures in place of missing material textures.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "render/RenderFixture.h"
#include "render/ShaderTestSupport.h"
#include "render/device/BuiltInResources.h"
#include "render/texture/D3DTexture.h"
#include "render/shader/PixelShaders.h"

namespace {

// Applies texture-stage set-ups to a MaterialParams and reads back the operations and textures
// they leave in RenderDevice's shadows. A test first brings up a device, finds a set-up by name,
// applies it and then checks its stages through Op and Bound. Both read static state shared by all
// set-ups, so a check has to come before the next Apply overwrites the stage. Failed lookups are
// seen through the collected report lines instead.
class PixelShaderTest : public RenderFixture {
protected:
    void TearDown() override {
        // The reduced caps are set through a free function and not held in the fixture, so they
        // are put back here, which also covers a test that left early on a failed ASSERT.
        D3D8SetReducedCaps(false);
        RenderFixture::TearDown();
    }
    static std::vector<std::string>& Reports() { return RenderReports::Lines(); }
    static IDirect3DBaseTexture8* Static(StaticTexture which) { return GetStaticTexture(which)->mpD3DTexture; }
    static uint32_t Op(int stage) { return RenderDevice::GetStageShadow(stage, D3DTSS_COLOROP); }
    static IDirect3DBaseTexture8* Bound(int stage) { return RenderDevice::GetTextureShadow(stage); }

    RenderReports mReports;
};

// Walks the linked list from its head, so the result keeps the list's order. Comparing it with a
// full vector catches a wrong order, a missing set-up and a double entry at once.
std::vector<std::string> Listed() {
    std::vector<std::string> names;
    for (D3DPixelShader* s = D3DPixelShader::GetList().mpHead; s; s = D3DPixelShader::List::Next(s))
        names.push_back(s->GetName().c_str());
    return names;
}

} // namespace

TEST_F(PixelShaderTest, NineSetUpsOnceAfterAResetFoundByExactName) {
    const WindowHandle window = OpenWindow();
    ASSERT_TRUE(InitializeDevice(window));
    // The second call for the same window must not register the set-ups again: the list is still
    // expected to hold nine names.
    ASSERT_TRUE(InitializeDevice(window));
    const std::vector<std::string> expected = {"Default",     "Simple",      "Lightmap",    "Bump",
                                               "BumpLightmap", "Env",        "EnvLightmap", "BumpDiffuse",
                                               "BumpDiffuseLightmap"};
    EXPECT_EQ(Listed(), expected);
    // Runs parallel to the names above: index 2, Lightmap, has its diffuse stage at 1, and index
    // 7, BumpDiffuse, at 2. A name added or moved there needs the same change here.
    const int stages[] = {0, 0, 1, 0, 1, 0, 1, 2, 0};
    for (size_t i = 0; i < expected.size(); ++i) {
        D3DPixelShader* s = FindPixelShader(String(expected[i].c_str()));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetDiffuseStage(), stages[i]) << expected[i];
        EXPECT_EQ(s->GetHandle(), 0u);
    }
    EXPECT_EQ(RenderReports::AboutShaders(), 0u);
    // Emptied so that the one line counted below can only come from the two lookups that follow.
    // It names "simple", which means that the default-constructed name resolves to Simple without
    // a report and the wrong case does not.
    Reports().clear();
    EXPECT_EQ(FindPixelShader(String()), FindPixelShader(String("Simple")));
    EXPECT_EQ(FindPixelShader(String("simple")), nullptr);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].find("simple"), std::string::npos);
}

TEST_F(PixelShaderTest, BumpStagesUseTheDevicesBumpOperationOrPassTheColourOn) {
    struct Case {
        const char* setUp;
        std::vector<int> bumpStages;
    };
    const std::vector<Case> cases = {{"Bump", {2}},        {"BumpLightmap", {2}}, {"Env", {2}},
                                     {"EnvLightmap", {2}}, {"BumpDiffuse", {0}},  {"BumpDiffuseLightmap", {2}}};
    for (bool reduced : {false, true}) {
        // Has to come before Start, because the bump operation is already expected in the device
        // settings right after it.
        D3D8SetReducedCaps(reduced);
        Start();
        const uint32_t bump = reduced ? D3DTOP_SELECTARG2 : D3DTOP_BUMPENVMAPLUMINANCE;
        EXPECT_EQ(GetDeviceSettings().bumpOperation, bump);
        MaterialParams params;
        params.bumpHeight = 0.5f;
        for (const Case& c : cases) {
            FindPixelShader(String(c.setUp))->Apply(&params);
            for (int stage : c.bumpStages) {
                EXPECT_EQ(Op(stage), bump) << c.setUp << " reduced " << reduced;
                // Stage states are 32-bit words, and the bump matrix entries carry the bits of a
                // float, hence the bit_cast instead of a numeric conversion.
                const float k = std::bit_cast<float>(RenderDevice::GetStageShadow(stage, D3DTSS_BUMPENVMAT00));
                // For a bumpHeight of 0.5, four set-ups store 0.5 as it is, BumpDiffuse stores it
                // negated, and BumpDiffuseLightmap stores 1.75.
                const float expectedK = std::string(c.setUp) == "BumpDiffuse"           ? -0.5f
                                        : std::string(c.setUp) == "BumpDiffuseLightmap" ? 1.75f
                                                                                         : 0.5f;
                EXPECT_EQ(k, expectedK) << c.setUp;
                EXPECT_EQ(RenderDevice::GetStageShadow(stage, D3DTSS_BUMPENVMAT11),
                          RenderDevice::GetStageShadow(stage, D3DTSS_BUMPENVMAT00));
                EXPECT_EQ(RenderDevice::GetStageShadow(stage, D3DTSS_BUMPENVMAT01), 0u);
            }
        }
        // Everything is taken down inside the loop so that the second pass starts a new device,
        // which then sees the reduced caps.
        ShutdownRenderer();
        mWindow.Destroy();
    }
}

TEST_F(PixelShaderTest, TheDebugSwitchesChooseTheLightMapOrTheBaseTextureAtTheNextApply) {
    Start();
    MaterialParams params;
    struct Case {
        bool lightmapsOnly, baseOnly;
        uint32_t switched;            // the diffuse stage of the light-map set-ups
        uint32_t bdl[4];              // BumpDiffuseLightmap's four colour operations
    };
    // Read from the settings instead of written as a constant, since the operation depends on the
    // caps of the device.
    const uint32_t bump = GetDeviceSettings().bumpOperation;
    // With both switches on, the base texture wins in the switched stage. In BumpDiffuseLightmap
    // they act on different stages: light maps only changes stage 0, base only changes stages 1 to
    // 3, and so the last row is simply both changes together.
    const Case cases[] = {
        {false, false, D3DTOP_MODULATE2X, {D3DTOP_SELECTARG1, D3DTOP_MODULATE, bump, D3DTOP_MODULATE2X}},
        {true, false, D3DTOP_SELECTARG2, {D3DTOP_SELECTARG2, D3DTOP_MODULATE, bump, D3DTOP_MODULATE2X}},
        {false, true, D3DTOP_SELECTARG1, {D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2, D3DTOP_SELECTARG1}},
        {true, true, D3DTOP_SELECTARG1, {D3DTOP_SELECTARG2, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2, D3DTOP_SELECTARG1}},
    };
    for (const Case& c : cases) {
        RenderDevice::SetLightmapsOnly(c.lightmapsOnly);
        RenderDevice::SetBaseTextureOnly(c.baseOnly);
        // These are the set-ups whose GetDiffuseStage is 1, which is why stage 1 is the one read.
        for (const char* name : {"Lightmap", "BumpLightmap", "EnvLightmap"}) {
            FindPixelShader(String(name))->Apply(&params);
            EXPECT_EQ(Op(1), c.switched) << name << " " << c.lightmapsOnly << c.baseOnly;
        }
        FindPixelShader(String("BumpDiffuseLightmap"))->Apply(&params);
        for (int s = 0; s < 4; ++s) EXPECT_EQ(Op(s), c.bdl[s]) << "stage " << s << " " << c.lightmapsOnly << c.baseOnly;
    }
}

TEST_F(PixelShaderTest, MissingMaterialTexturesBindTheStaticOnes) {
    Start();
    MaterialParams params;
    FindPixelShader(String("Bump"))->Apply(&params);
    EXPECT_EQ(Bound(1), Static(StaticTexture::kWhite));
    EXPECT_EQ(Bound(2), RenderDevice::GetFallbackTexture());
    // Compared by pointer, so a second request for the falloff of 0.0 has to return the same
    // texture that Apply bound.
    EXPECT_EQ(Bound(3), GetSpecularFalloffTexture(0.0f)->mpD3DTexture);
    EXPECT_EQ(Op(3), D3DTOP_MODULATEALPHA_ADDCOLOR);
    FindPixelShader(String("Env"))->Apply(&params);
    EXPECT_EQ(Bound(3), Static(StaticTexture::kDiffuseEnvMap));
    FindPixelShader(String("BumpDiffuse"))->Apply(&params);
    EXPECT_EQ(Bound(0), RenderDevice::GetFallbackTexture());
    EXPECT_EQ(Bound(1), Static(StaticTexture::kDiffuseEnvMap));
    FindPixelShader(String("BumpDiffuseLightmap"))->Apply(&params);
    EXPECT_EQ(Bound(1), RenderDevice::GetFallbackTexture());
    EXPECT_EQ(Bound(3), Static(StaticTexture::kDiffuseBumpLightmapEnvMap));

    // With a material's own textures: the environment map and the light map.
    D3DTexture env, light;
    env.CreateSolidColor(Color(0.1f, 0.2f, 0.3f, 1));
    light.CreateSolidColor(Color(0.5f, 0.5f, 0.5f, 1));
    // params keeps bare addresses of two locals, so it must not be applied once they are out of
    // scope.
    params.envMap = &env;
    params.lightMap = &light;
    FindPixelShader(String("Env"))->Apply(&params);
    EXPECT_EQ(Bound(3), env.mpD3DTexture);
    // The light map is already in params while Env is applied, so a false here shows that a set-up
    // without a light map leaves it unprepared.
    EXPECT_FALSE(light.mbAlphaHDR);
    FindPixelShader(String("Lightmap"))->Apply(&params);
    EXPECT_EQ(Bound(0), light.mpD3DTexture);
    // The light map's alpha is prepared once, by the set-ups that ask for it.
    EXPECT_TRUE(light.mbAlphaHDR);
}
