// The renderer's own textures and buffers, the full-screen texture and the splash
// screens, on the headless device.
#include "platform/PlatformClock.h"
#include "platform/PlatformMouse.h"
#include "render/RenderFixture.h"
#include "render/ScreenImages.h"
#include "render/device/BuiltInResources.h"
#include "render/device/FullscreenDrawing.h"
#include "render/mesh/D3DVertexBuffer.h"
#include "render/texture/D3DTexture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

using Texel = std::array<int, 4>;  // blue, green, red, fourth byte (-1 for 3-byte texels)

// Rows are pitch bytes apart, which may be more than width times texel size, so the offset is y ×
// pitch + x × step. The texel is copied before the unlock. A failed lock gives -1 in each place,
// which no real channel can equal. Any format but D3DFMT_R8G8B8 is read as 4 bytes a texel.
Texel TexelAt(D3DTexture& texture, int x, int y) {
    int pitch = 0;
    const auto* bits = static_cast<const uint8_t*>(texture.Lock(pitch, 0));
    if (!bits) return {-1, -1, -1, -1};
    const size_t step = texture.mD3DFormat == D3DFMT_R8G8B8 ? 3 : 4;
    const uint8_t* t = bits + size_t(y) * size_t(pitch) + size_t(x) * step;
    const Texel texel{t[0], t[1], t[2], step == 4 ? t[3] : -1};
    texture.Unlock(0);
    return texel;
}

// Gives -1 when the channels differ, and also for the texel of a failed lock, so neither can pass
// for a grey value.
int Grey(const Texel& t) { return t[0] == t[1] && t[1] == t[2] ? t[0] : -1; }

// A failed lock gives an empty list, which the comparisons below then report as a mismatch.
std::vector<float> Floats(D3DVertexBuffer& buffer) {
    std::vector<float> values;
    if (!buffer.Lock(true)) return values;
    values.resize(size_t(buffer.mNumVerts) * size_t(buffer.mVertSize) / sizeof(float));
    std::memcpy(values.data(), buffer.mpData, values.size() * sizeof(float));
    buffer.Unlock();
    return values;
}

class BuiltInResourcesTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        GetMetaClassDescription<D3DTexture>();
    }
    // A frame of the texture alone, presented.
    static void ShowFullscreen(D3DTexture* texture) {
        // PresentFrame comes after EndScene because Direct3D does not allow presenting inside a
        // scene.
        ASSERT_TRUE(RenderDevice::BeginScene());
        RenderDevice::Clear();
        DrawFullscreenTexture(texture);
        RenderDevice::EndScene();
        PresentFrame();
    }
};

TEST_F(BuiltInResourcesTest, EveryDeviceGetsTheStaticTexturesAndQuadsAndShutdownReleasesThem) {
    Start();
    const char* names[] = {"Static White Texture", "Static Black Texture", "Static Diffuse Env Map",
                           "Static Diffuse Bump Lightmap Env Map"};
    // The names above stand in the numeric order of StaticTexture, since the index is cast
    // straight to it.
    for (int i = 0; i < 4; ++i) {
        D3DTexture* texture = GetStaticTexture(StaticTexture(i));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(std::string(texture->mName.c_str()), names[i]);
        EXPECT_NE(texture->mpD3DTexture, nullptr);
    }
    EXPECT_EQ(Grey(TexelAt(*GetStaticTexture(StaticTexture::kWhite), 3, 3)), 254);
    D3DTexture* grey = GetStaticTexture(StaticTexture::kBlack);
    // The texture named black is really a middle grey, and its device texture serves as the
    // fallback as well.
    EXPECT_EQ(Grey(TexelAt(*grey, 0, 0)), 127);
    EXPECT_EQ(RenderDevice::GetFallbackTexture(), grey->mpD3DTexture);
    D3DTexture* env = GetStaticTexture(StaticTexture::kDiffuseEnvMap);
    EXPECT_EQ(env->mWidth, 128u);
    // In the sphere map test below the rim is 127 less the contrast. By that rule a corner of 0
    // fits a contrast of 127, and the 87 of the next map fits 40.
    EXPECT_EQ(Grey(TexelAt(*env, 0, 0)), 0);
    EXPECT_EQ(Grey(TexelAt(*GetStaticTexture(StaticTexture::kDiffuseBumpLightmapEnvMap), 127, 0)), 87);

    // The corners run (0, 0), (0, 1), (1, 1), (1, 0), each with z = 1. The texture coordinates
    // further down use the same order with v turned over, so y = 0 goes with v = 1; the two lists
    // must change together.
    EXPECT_EQ(Floats(GetUnitQuadPositions()), (std::vector<float>{0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1}));
    EXPECT_EQ(GetUnitQuadPositions().mType, D3DVertexBuffer::eTypePosition);
    EXPECT_EQ(Floats(GetUnitQuadTexCoords()), (std::vector<float>{0, 1, 0, 0, 1, 0, 1, 1}));
    D3DVertexBuffer& ones = GetConstantOneStream();
    EXPECT_EQ(ones.mNumVerts, 65535);
    EXPECT_EQ(ones.mType, D3DVertexBuffer::eTypeAlpha);
    const std::vector<float> values = Floats(ones);
    // As many floats as vertices means one float each. The first, one from the middle and the last
    // then stand for the rest.
    ASSERT_EQ(values.size(), 65535u);
    EXPECT_EQ(values.front() + values[30000] + values.back(), 3.0f);

    // A reset makes them again; the fallback follows the new grey texture.
    ASSERT_TRUE(InitializeDevice(mWindow.GetHandle()));
    // The texture is asked for again because the pointer in grey belongs to the time before the
    // reset.
    ASSERT_NE(GetStaticTexture(StaticTexture::kBlack), nullptr);
    EXPECT_EQ(RenderDevice::GetFallbackTexture(), GetStaticTexture(StaticTexture::kBlack)->mpD3DTexture);
    EXPECT_EQ(Floats(GetUnitQuadTexCoords()).size(), 8u);

    ReleaseDeviceResources();
    // The getters can still be called after the release: the textures come back as null, while the
    // buffer objects remain without a device buffer.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(GetStaticTexture(StaticTexture(i)), nullptr);
    EXPECT_EQ(RenderDevice::GetFallbackTexture(), nullptr);
    EXPECT_EQ(GetUnitQuadPositions().mpD3DBuffer, nullptr);
    EXPECT_EQ(GetConstantOneStream().mpD3DBuffer, nullptr);
}

TEST_F(BuiltInResourcesTest, SphereMapsRiseFromTheRimToTheCentre) {
    Start();
    // Size 5, contrast 40: the centre at d = 0, (1, 2) at d = 0.25, (0, 2) on the rim.
    const std::unique_ptr<D3DTexture> map = GenerateSphereEnvironmentMap(5, 40);
    ASSERT_NE(map->mpD3DTexture, nullptr);
    EXPECT_EQ(map->GetLevelCount(), 1u);
    // The values fit 127 + 40 × (1 - 2d), where d is the squared distance from the centre divided
    // by the squared radius, here 4. At (1, 2) d is 1 / 4, which gives 127 + 20 = 147. The
    // corners, at d = 2, are held at the rim's 87.
    const struct {
        int x, y, value;
    } cases[] = {{2, 2, 167}, {1, 2, 147}, {2, 3, 147}, {0, 2, 87}, {2, 4, 87}, {0, 0, 87}, {4, 4, 87}};
    for (const auto& c : cases) {
        const Texel t = TexelAt(*map, c.x, c.y);
        EXPECT_EQ(Grey(t), c.value) << c.x << "," << c.y;
        // TexelAt gives -1 when a texel has only 3 bytes, and then there is no fourth byte to
        // check.
        if (t[3] >= 0) {
            EXPECT_EQ(t[3], 0);
        }
    }
    // With a contrast of 127 the centre reaches 127 + 127 = 254, still within a byte.
    EXPECT_EQ(Grey(TexelAt(*GenerateSphereEnvironmentMap(5, 127), 2, 2)), 254);
}

TEST_F(BuiltInResourcesTest, FalloffTexturesAreCachedByKeyAndBlackOutsideTheDisc) {
    Start();
    // The key is the eccentricity in hundredths, cut down and held between 0 and 100. So 0.005 and
    // -3 both give 0, and 0.01f does too, as the float lies slightly under a hundredth.
    D3DTexture* zero = GetSpecularFalloffTexture(0.0f);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(GetSpecularFalloffTexture(0.005f), zero);
    EXPECT_EQ(GetSpecularFalloffTexture(0.01f), zero);
    EXPECT_EQ(GetSpecularFalloffTexture(-3.0f), zero);

    D3DTexture* fifty = GetSpecularFalloffTexture(0.5f);
    EXPECT_NE(fifty, zero);
    // 0.509 is cut to 50 and shares the texture, while 0.515 gives 51 and gets another.
    EXPECT_EQ(GetSpecularFalloffTexture(0.509f), fifty);
    EXPECT_NE(GetSpecularFalloffTexture(0.515f), fifty);
    D3DTexture* hundred = GetSpecularFalloffTexture(1.5f);
    EXPECT_EQ(GetSpecularFalloffTexture(1.0f), hundred);
    EXPECT_NE(hundred, fifty);

    // Key 1: the texture is made for the first eccentricity asked with it.
    D3DTexture* first = GetSpecularFalloffTexture(0.012f);
    EXPECT_EQ(GetSpecularFalloffTexture(0.015f), first);
    EXPECT_NE(first, zero);

    EXPECT_EQ(hundred->mWidth, 64u);
    // A full chain from 64 down to 1 has seven levels: 64, 32, 16, 8, 4, 2, 1.
    EXPECT_EQ(hundred->GetLevelCount(), 7u);
    for (D3DTexture* texture : {zero, fifty, hundred}) {
        // The centre is at (32, 32) and the disc's radius is 31 texels, so (63, 32) and (32, 1)
        // lie exactly on the ring.
        EXPECT_EQ(TexelAt(*texture, 32, 32), (Texel{255, 255, 255, 255}));
        // The corners and the ring at r = 1 are black, alpha full.
        for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {63, 32}, {32, 1}})
            EXPECT_EQ(TexelAt(*texture, x, y), (Texel{0, 0, 0, 255})) << x << "," << y;
    }
    // A broad falloff for 1, a tight spot for small eccentricities.
    EXPECT_GT(Grey(TexelAt(*hundred, 40, 32)), 100);
    // Eight texels from the centre, about a quarter of the radius, the tight spot is already black
    // where the broad one is still above 100.
    EXPECT_EQ(Grey(TexelAt(*zero, 40, 32)), 0);
}

TEST_F(BuiltInResourcesTest, GoldenFullscreenTextureShowsItsTopRowAtTheTop) {
    StartGoldenFrame();
    D3DTexture quadrants;
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, yellow = 0xFFFFFF00;
    MakeImage(quadrants, 2, 2, {red, green, blue, yellow});
    // Any transform but the identity will do: if the draw left its own world matrix in the shadow,
    // the comparison below would show it.
    RenderDevice::SetWorldTransform(Vector3(1, 2, 3), Quaternion(), 2.0f);
    const D3DXMATRIX world = RenderDevice::GetWorldMatrix();
    // The counts further down cover only what is logged from here on.
    Device()->ClearLog();

    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    ASSERT_TRUE(PresentedPicture(
        "fullscreen_quadrants",
        [&] { ShowFullscreen(&quadrants); },
        argb, w, h));
    ASSERT_EQ(w, 160);
    ASSERT_EQ(h, 120);
    // Two texels across 160 pixels and two down 120 put each texel's centre in the middle of a
    // quadrant, (40, 30) for the red one. There even linear filtering gives the pure colour.
    const std::vector<uint32_t> centres = QuadrantCentres(argb, w, h);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(centres[i], std::vector<uint32_t>{red, green, blue, yellow}[i])) << i;
    EXPECT_TRUE(PictureMatchesGolden("fullscreen_quadrants", argb, w, h));

    EXPECT_EQ(Device()->Count("DrawPrimitiveUP"), 1);
    EXPECT_EQ(Device()->Count("SetTransform"), 3);
    EXPECT_EQ(std::memcmp(&RenderDevice::GetWorldMatrix(), &world, sizeof world), 0) << "the world shadow stays";
    // From here on the checks cover what the draw leaves set. Depth test, blending and culling are
    // off afterwards, so whatever draws next has to set the states it needs.
    EXPECT_EQ(RenderDevice::GetBlendMode(), RenderDevice::kBlendNormal);
    EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_ZENABLE), 0u);
    EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_CULLMODE), uint32_t(D3DCULL_NONE));
    EXPECT_EQ(RenderDevice::GetSamplerShadow(0, D3DTSS_ADDRESSV), uint32_t(D3DTADDRESS_CLAMP));
    EXPECT_EQ(RenderDevice::GetTextureShadow(0), quadrants.mpD3DTexture);
}

TEST_F(BuiltInResourcesTest, ANullTextureDrawsTheGreyFallbackAndNoWindowDrawsNothing) {
    StartGoldenFrame();
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    ASSERT_TRUE(PresentedPicture(
        "fullscreen_null",
        [&] { ShowFullscreen(nullptr); },
        argb, w, h));
    ASSERT_FALSE(argb.empty());
    // Samples the first pixel, the middle one and the last. At 160 by 120 the middle is 9600 + 80,
    // which is column 80 of row 60.
    for (size_t at : {size_t(0), argb.size() / 2 + size_t(w) / 2, argb.size() - 1})
        EXPECT_TRUE(Near(argb[at], 0xFF7F7F7F)) << at;
    EXPECT_EQ(RenderDevice::GetTextureShadow(0), RenderDevice::GetFallbackTexture());

    mWindow.Destroy();
    Device()->ClearLog();
    DrawFullscreenTexture(nullptr);
    // An empty log means that without a window the function returns before it touches any device
    // state, not just before the draw.
    EXPECT_TRUE(Device()->log.empty());
}

class SplashScreenTest : public BuiltInResourcesTest {
protected:
    void WriteImage(const char* name, uint32_t argb) {
        WriteImageFile(home.folder.EnginePath() + "data\\" + name, 4, 4, std::vector<uint32_t>(16, argb));
    }
    // As a member it is built before SetUp runs and destroyed after TearDown, so the folder is
    // there for the whole test.
    GameDataHome home;
};

TEST_F(SplashScreenTest, SplashFilesShowInByteOrderEachPresentedThenTwoAndAHalfSecondsOfSleep) {
    StartGoldenFrame();
    WriteImage("vqg_splash10.d3dtx", 0xFFFF0000);
    WriteImage("vqg_splash2.d3dtx", 0xFF0000FF);
    // Not a texture: skipped without a word.
    home.folder.Write("data/vqg_splash3.d3dtx", "not a texture");
    // Asked for before the screens run, so the first present takes the picture and a wrong order
    // would show as blue.
    RequestScreenshot(String("first.bmp"));
    Device()->ClearLog();
    const uint32_t before = PlatformClock::Get().NowMs();
    const int cursor = HeadlessMouse::Instance().GetShowCount();

    ShowSplashScreens();
    // The show count is lower after the call than before, so the cursor is not shown again on
    // return.
    EXPECT_LT(HeadlessMouse::Instance().GetShowCount(), cursor);
    EXPECT_EQ(Device()->Count("BeginScene"), 2);
    EXPECT_EQ(Device()->Count("Present"), 2);
    EXPECT_EQ(Device()->Count("Clear"), 0) << "drawn over the back buffer";
    // Two screens of 2500 ms each; the file that is no texture adds neither a present nor a wait.
    EXPECT_EQ(PlatformClock::Get().NowMs() - before, 5000u);
    // The blend mode is not put back to what the full-screen draw uses, so alpha blending is in
    // force for whatever follows.
    EXPECT_EQ(RenderDevice::GetBlendMode(), RenderDevice::kBlendAlpha);
    EXPECT_FALSE(RenderDevice::IsInScene());

    // The first present showed "vqg_splash10" (its 1 sorts before 2).
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPicture(home.Path() / "first.bmp", argb, w, h));
    EXPECT_TRUE(Near(argb[size_t(h / 2) * w + w / 2], 0xFFFF0000));
}

TEST_F(SplashScreenTest, WithoutSplashFilesStartUpGoesOnAtOnce) {
    Start();
    Device()->ClearLog();
    const uint32_t before = PlatformClock::Get().NowMs();
    ShowSplashScreens();
    // Compared for equality, so even a short wait would fail the test.
    EXPECT_EQ(PlatformClock::Get().NowMs(), before);
    EXPECT_EQ(Device()->Count("BeginScene"), 0);
    EXPECT_EQ(Device()->Count("Present"), 0);
}

} // namespace
