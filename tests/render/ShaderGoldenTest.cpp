// Programmes and set-ups drawing a screen-filling quad of the renderer's own buffers,
// through the wrapper as a draw's owner drives them (base texture at the set-up's
// diffuse stage, vertex shader, SetConstants, Apply, draw), lit by the lights of a
// fixture scene; the frames against goldens and, where the colour is known, exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/RenderFixture.h"
#include "render/ShaderTestSupport.h"
#include "render/mesh/D3DVertexBuffer.h"
#include "render/texture/D3DTexture.h"
#include "scene/Agent.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

// The quad at z = 0 spans the view of a camera 2 units before it (field of view 90°).
struct QuadVertex {
    float p[3], uv[2], n[3], w[3];
    uint8_t idx[4];
    float uv2[2], alpha, t[3];
};

class ShaderGoldenTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        StartGoldenFrame();
        mScene = std::make_unique<Scene>();
        mAgent = Agent::Create(String("quad"), Ptr<Scene>(mScene.get()));
        MakeQuad();
        RenderDevice::SetBackgroundColor(Color(0, 0, 0, 1));
    }
    void TearDown() override {
        for (int s = 0; s < 8; ++s) RenderDevice::SetStreamSource(s, nullptr, 0);
        mStreams.clear();
        mScene->ClearLightGroups();
        mLights.clear();
        for (Ptr<Agent>& a : mLamps) Agent::Destroy(a);
        mLamps.clear();
        Agent::Destroy(mAgent);
        mScene.reset();
        mTextures.clear();
        RenderDevice::SetLightmapsOnly(false);
        RenderDevice::SetBaseTextureOnly(false);
        RenderFixture::TearDown();
    }

    // A grid of cells, so that the lighting worked out at the vertices shows.
    void MakeQuad() {
        const float x = 3.0f, y = 2.5f;
        const int columns = 24, rows = 20;
        std::vector<QuadVertex> v;
        // The camera looks along +Z with +Y up, so world +X is on the screen's left.
        auto at = [&](int i, int j) {
            const float u = float(i) / columns, t = float(j) / rows;
            return QuadVertex{{x - 2 * x * u, y - 2 * y * t, 0}, {u, t}, {0, 0, -1}, {1, 0, 0}, {0, 0, 0, 0},
                              {u, t}, 1.0f, {1, 0, 0}};
        };
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i)
                for (const auto& [di, dj] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}})
                    v.push_back(at(i + di, j + dj));
        mVertexCount = uint32_t(v.size());
        auto stream = [&](int reg, int size, int type, size_t offset) {
            auto buffer = std::make_unique<D3DVertexBuffer>();
            ASSERT_TRUE(buffer->Create(int(v.size()), size, type));
            ASSERT_TRUE(buffer->Lock(false));
            for (size_t i = 0; i < v.size(); ++i)
                buffer->SetVertex(int(i), reinterpret_cast<const uint8_t*>(&v[i]) + offset);
            ASSERT_TRUE(buffer->Unlock());
            RenderDevice::SetStreamSource(reg, buffer->mpD3DBuffer, uint32_t(size));
            mStreams.push_back(std::move(buffer));
        };
        stream(0, 12, D3DVertexBuffer::eTypePosition, offsetof(QuadVertex, p));
        stream(1, 8, D3DVertexBuffer::eTypeTexCoord, offsetof(QuadVertex, uv));
        stream(2, 12, D3DVertexBuffer::eTypeNormal, offsetof(QuadVertex, n));
        stream(3, 12, D3DVertexBuffer::eTypeWeights, offsetof(QuadVertex, w));
        stream(4, 4, 0, offsetof(QuadVertex, idx));
        stream(5, 8, D3DVertexBuffer::eTypeTexCoord, offsetof(QuadVertex, uv2));
        stream(6, 4, D3DVertexBuffer::eTypeAlpha, offsetof(QuadVertex, alpha));
        stream(7, 12, D3DVertexBuffer::eTypePosition, offsetof(QuadVertex, t));
    }

    // A texture of `w` × `h` texels given as 0xAARRGGBB rows from the top.
    D3DTexture* Texture(int w, int h, const std::vector<uint32_t>& argb) {
        mTextures.push_back(std::make_unique<D3DTexture>());
        D3DTexture& t = *mTextures.back();
        t.Create(uint32_t(w), uint32_t(h), true, false);
        int pitch = 0;
        auto* bits = static_cast<uint8_t*>(t.Lock(pitch, 0));
        EXPECT_NE(bits, nullptr);
        if (!bits) return &t;
        for (int y = 0; y < h; ++y) std::memcpy(bits + size_t(y) * pitch, &argb[size_t(y) * w], size_t(w) * 4);
        t.Unlock(0);
        return &t;
    }
    D3DTexture* Solid(uint32_t argb) { return Texture(2, 2, std::vector<uint32_t>(4, argb)); }
    // Four colours in the quarters of a 4 × 4 texture.
    D3DTexture* Quarters() {
        const uint32_t a = 0xFFC04020, b = 0xFF20A040, c = 0xFF3060C0, d = 0xFFE0E0E0;
        return Texture(4, 4, {a, a, b, b, a, a, b, b, c, c, d, d, c, c, d, d});
    }

    LightInstance& Lamp(const Vector3& at, int type, bool bump, const Color& color, float intensity, float range,
                        const Quaternion& rotation = Quaternion()) {
        mLamps.push_back(Agent::Create(String("lamp") + String(std::to_string(mLamps.size()).c_str()),
                                       Ptr<Scene>(mScene.get())));
        mLamps.back()->GetNode()->SetLocalPosition(at);
        mLamps.back()->GetNode()->SetLocalRotation(rotation);
        mLights.push_back(std::make_unique<LightInstance>());
        LightInstance& l = *mLights.back();
        l.mpAgent = mLamps.back();
        l.mLightType = type;
        l.mbBumpLight = bump;
        l.mColor = color;
        l.mIntensity = intensity;
        l.mMaxDistance = range;
        mScene->FindLightGroup(String("lamps"), true)->AddLight(&l);
        return l;
    }

    // One draw of the quad as a mesh draw makes it.
    void Draw(const char* vertexShader, const char* setUp, MaterialParams& params, D3DTexture* base) {
        D3DPixelShader* stages = FindPixelShader(String(setUp));
        D3DShader* shader = FindVertexShader(String(vertexShader));
        ASSERT_TRUE(stages && shader);
        const int stage = stages->GetDiffuseStage();
        RenderDevice::SetTexture(stage, base);
        RenderDevice::SetSamplerState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        RenderDevice::SetSamplerState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        RenderDevice::SetSamplerState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        RenderDevice::SetSamplerState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        RenderDevice::SetVertexShaderConstants(4, &identity.m[0][0], 4);
        RenderDevice::SetVertexShader(shader);
        shader->SetConstants(mAgent, &params, false);
        stages->Apply(&params);
        RenderDevice::DrawPrimitive(D3DPT_TRIANGLELIST, 0, mVertexCount, mVertexCount / 3);
    }
    // The frame of one draw, presented and read back through the screenshot path.
    std::vector<uint32_t> Frame(const std::string& name, const char* vertexShader, const char* setUp,
                                MaterialParams& params, D3DTexture* base) {
        std::vector<uint32_t> argb;
        int w = 0, h = 0;
        EXPECT_TRUE(PresentedPicture(
            name,
            [&] {
                RenderDevice::SetWorldTransform(Vector3(0, 0, 0), Quaternion(), 1.0f);
                RenderDevice::SetCameraView(Vector3(0, 0, -2), Quaternion(), 1.5707964f, 0.5f, 10.0f);
                RenderDevice::SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
                RenderDevice::SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
                RenderDevice::BeginScene();
                RenderDevice::Clear();
                Draw(vertexShader, setUp, params, base);
                RenderDevice::EndScene();
                PresentFrame();
            },
            argb, w, h));
        EXPECT_EQ(w, 160);
        EXPECT_EQ(h, 120);
        mWidth = w;
        return argb;
    }
    uint32_t At(const std::vector<uint32_t>& frame, int x, int y) const { return frame[size_t(y) * mWidth + x]; }
    static bool Near(uint32_t argb, uint32_t rgb, int tolerance = 1) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((argb >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > tolerance) return false;
        return true;
    }
    // Every quarter's centre shows its texel of Quarters() unchanged.
    void ExpectQuarters(const std::vector<uint32_t>& frame) {
        const uint32_t texel[4] = {0xC04020, 0x20A040, 0x3060C0, 0xE0E0E0};
        const int at[4][2] = {{20, 15}, {140, 15}, {20, 105}, {140, 105}};
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(Near(At(frame, at[i][0], at[i][1]), texel[i])) << std::hex << At(frame, at[i][0], at[i][1]);
    }

    std::unique_ptr<Scene> mScene;
    Ptr<Agent> mAgent;
    std::vector<Ptr<Agent>> mLamps;
    std::vector<std::unique_ptr<LightInstance>> mLights;
    std::vector<std::unique_ptr<D3DVertexBuffer>> mStreams;
    std::vector<std::unique_ptr<D3DTexture>> mTextures;
    int mWidth = 160;
    uint32_t mVertexCount = 0;
};

} // namespace

TEST_F(ShaderGoldenTest, SimpleWithoutALightGroupShowsTheTexelAndLitShowsTheLights) {
    MaterialParams params;
    D3DTexture* texel = Solid(0xFFC86432);  // (200, 100, 50)
    const std::vector<uint32_t> unlit = Frame("shader_simple_unlit", "Simple", "Simple", params, texel);
    for (int y : {1, 60, 118})
        for (int x : {1, 80, 158}) EXPECT_TRUE(Near(At(unlit, x, y), 0xC86432)) << std::hex << At(unlit, x, y);
    EXPECT_TRUE(PictureMatchesGolden("shader_simple_unlit", unlit, 160, 120));

    // A point light before the quad's left half and a directional light facing it.
    Lamp(Vector3(1.5f, 0.5f, -1.0f), 1, false, Color(1.0f, 0.9f, 0.6f, 1), 1.0f, 3.0f);
    Lamp(Vector3(0, 0, -5), 0, false, Color(0.2f, 0.3f, 0.6f, 1), 1.0f, 3.0f,
         Quaternion(0, 1, 0, 0));  // its +Z turned to -Z, towards the quad
    mScene->SetAmbientColor(Color(0.2f, 0.2f, 0.2f, 1));
    params.group = String("lamps");
    const std::vector<uint32_t> lit = Frame("shader_simple_lit", "Simple", "Simple", params, Solid(0xFF808080));
    // Brightest under the point light; the right edge has only the ambient and
    // directional light: 128 × (0.2 + (0.2, 0.3, 0.6)) = (51, 64, 102).
    EXPECT_GT(At(lit, 30, 40) & 0xFF0000, At(lit, 150, 60) & 0xFF0000);
    EXPECT_TRUE(Near(At(lit, 158, 60), 0x334066, 2)) << std::hex << At(lit, 158, 60);
    EXPECT_TRUE(PictureMatchesGolden("shader_simple_lit", lit, 160, 120));
}

TEST_F(ShaderGoldenTest, LightmapUnderEachSwitch) {
    MaterialParams params;
    // A light map from dark on the left to bright on the right, opaque (prepared to
    // half its weight against the vertex colour, which is black).
    std::vector<uint32_t> ramp;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) ramp.push_back(0xFF000000u | uint32_t(x * 80) * 0x010101u);
    params.lightMap = Texture(4, 4, ramp);
    D3DTexture* base = Quarters();
    EXPECT_TRUE(PictureMatchesGolden("shader_lightmap", Frame("shader_lightmap", "Lightmap", "Lightmap", params, base),
                                     160, 120));
    RenderDevice::SetLightmapsOnly(true);
    const std::vector<uint32_t> lightOnly = Frame("shader_lightmap_only", "Lightmap", "Lightmap", params, base);
    EXPECT_TRUE(PictureMatchesGolden("shader_lightmap_only", lightOnly, 160, 120));
    // The light map's own colours, the same over the base texture's quarters.
    EXPECT_TRUE(Near(At(lightOnly, 20, 15), At(lightOnly, 20, 105)));
    RenderDevice::SetLightmapsOnly(false);
    RenderDevice::SetBaseTextureOnly(true);
    const std::vector<uint32_t> baseOnly = Frame("shader_lightmap_base", "Lightmap", "Lightmap", params, base);
    ExpectQuarters(baseOnly);
    EXPECT_TRUE(PictureMatchesGolden("shader_lightmap_base", baseOnly, 160, 120));
}

TEST_F(ShaderGoldenTest, BumpWithoutABumpMapStillAddsTheHighlight) {
    MaterialParams params;
    params.group = String("lamps");
    params.specular = Color(1, 1, 1, 1);
    params.eccentricity = 0.3f;
    Lamp(Vector3(0.5f, 0.0f, -1.5f), 1, true, Color(0.8f, 0.8f, 0.8f, 1), 2.0f, 4.0f);
    const std::vector<uint32_t> frame = Frame("shader_bump", "Bump", "Bump", params, Quarters());
    EXPECT_TRUE(PictureMatchesGolden("shader_bump", frame, 160, 120));
    // Without the highlight stage's texture the spot would not be there: the same draw
    // with a specular colour of black adds nothing.
    params.specular = Color(0, 0, 0, 1);
    const std::vector<uint32_t> dull = Frame("shader_bump_dull", "Bump", "Bump", params, Quarters());
    int brighter = 0;
    for (size_t i = 0; i < frame.size(); ++i) brighter += (frame[i] & 0xFF) > (dull[i] & 0xFF) + 8;
    EXPECT_GT(brighter, 200);
}

TEST_F(ShaderGoldenTest, EnvWithoutAnEnvironmentMapReflectsTheStaticSphereMap) {
    MaterialParams params;
    params.reflectivity = 1.0f;
    const std::vector<uint32_t> frame = Frame("shader_env", "Env", "Env", params, Quarters());
    EXPECT_TRUE(PictureMatchesGolden("shader_env", frame, 160, 120));
}

TEST_F(ShaderGoldenTest, BumpDiffuseAndBumpDiffuseLightmap) {
    MaterialParams params;
    params.group = String("lamps");
    params.bumpHeight = 0.5f;
    std::vector<uint32_t> bumps;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) bumps.push_back(((x / 2 + y / 2) % 2) ? 0xFFFFFFFF : 0xFF000000);
    params.bumpMap = Texture(8, 8, bumps);
    Lamp(Vector3(-1.0f, 1.0f, -1.5f), 1, true, Color(1, 1, 1, 1), 1.0f, 5.0f);
    mScene->SetAmbientColor(Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_TRUE(PictureMatchesGolden(
        "shader_bumpdiffuse", Frame("shader_bumpdiffuse", "BumpDiffuse", "BumpDiffuse", params, Quarters()), 160, 120));

    // Base texture only: the light-map, bump and sphere stages all pass it on.
    params.lightMap = Solid(0xFF404040);
    RenderDevice::SetBaseTextureOnly(true);
    const std::vector<uint32_t> baseOnly =
        Frame("shader_bdl_base", "BumpDiffuseLightmap", "BumpDiffuseLightmap", params, Quarters());
    ExpectQuarters(baseOnly);
    EXPECT_TRUE(PictureMatchesGolden("shader_bdl_base", baseOnly, 160, 120));
}
