/*
 * Runs the headless device through its main duties: clearing and presenting, locking the back
 * buffer, state defaults, refusal of bad arguments, loss and reset, creation flags and vertex
 * shaders. Most tests follow one pattern: change something through the interface, then read it
 * back through Pixels or the matching Get call. Surfaces and textures are released inside the
 * test, both for the fixture's final count and because a held back buffer blocks Reset.
 */
#include "DeviceFixture.h"

#include "platform/d3d8/D3D8Defaults.h"
#include "platform/d3d8/D3D8ShaderCode.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr D3DCOLOR kColor = 0x000A141E;   // (10, 20, 30), alpha 0 as the renderer clears

// Compares colour only, since the top byte of an X8R8G8B8 pixel carries no meaning. An empty
// vector fails, so a lock that failed in Pixels cannot pass as a match.
bool AllEqual(const std::vector<uint32_t>& pixels, uint32_t rgb) {
    return !pixels.empty() && std::all_of(pixels.begin(), pixels.end(), [&](uint32_t p) {
        return (p & 0x00FFFFFF) == rgb;
    });
}

} // namespace

using Device = DeviceFixture;

TEST_F(Device, ClearAndPresentFillBackAndFrontBuffers) {
    // A count of 0 with null rectangles clears the whole viewport, which covers the full target on
    // a new device.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kColor, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    const std::vector<uint32_t> backPixels = Pixels(back);
    EXPECT_EQ(backPixels.size(), size_t(kWidth) * kHeight);
    EXPECT_TRUE(AllEqual(backPixels, 0x0A141E));
    back->Release();

    // The screen: the frame at the client's position (0, 0 headless) on black.
    D3DDISPLAYMODE mode;
    ASSERT_EQ(device->GetDisplayMode(&mode), D3D_OK);
    IDirect3DSurface8* screen = nullptr;
    // GetFrontBuffer copies the whole desktop, so the surface must have the display mode's size,
    // not the back buffer's.
    ASSERT_EQ(device->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, &screen), D3D_OK);
    ASSERT_EQ(device->GetFrontBuffer(screen), D3D_OK);
    const std::vector<uint32_t> shown = Pixels(screen);
    ASSERT_EQ(shown.size(), size_t(mode.Width) * mode.Height);
    // Steps of 7 and 5 spread samples over the whole desktop; the loop after this one checks every
    // pixel of the client area.
    for (uint32_t y = 0; y < mode.Height; y += 7)
        for (uint32_t x = 0; x < mode.Width; x += 5) {
            // The front buffer comes back opaque: alpha is FF although the clear colour has alpha
            // 0.
            const uint32_t want = x < kWidth && y < kHeight ? 0xFF0A141Eu : 0xFF000000u;
            ASSERT_EQ(shown[size_t(y) * mode.Width + x], want) << x << "," << y;
        }
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(shown[size_t(y) * mode.Width + x], 0xFF0A141Eu);
    // A surface of another size or format is refused.
    IDirect3DSurface8* small = nullptr;
    // The format is the right one here, so the refusal below comes from the size alone.
    ASSERT_EQ(device->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &small), D3D_OK);
    EXPECT_EQ(device->GetFrontBuffer(small), D3DERR_INVALIDCALL);
    small->Release();
    screen->Release();
}

TEST_F(Device, ClearRectanglesCountFromTheTopAndStayInTheViewport) {
    // Paints everything black first, so pixels outside the later rectangles have a known value.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    // Right and bottom are exclusive: this covers rows 0 to 3. Were rows counted from the bottom,
    // the red band would land in rows 44 to 47 and the check at (0, 0) would fail.
    const D3DRECT top{0, 0, int32_t(kWidth), 4};
    ASSERT_EQ(device->Clear(1, &top, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0), D3D_OK);
    // Covers columns 10 to 14 and rows 20 to 24, so (14, 24) is the last pixel inside, while (15,
    // 24) and (14, 25) are the first ones outside.
    D3DVIEWPORT8 viewport{10, 20, 5, 5, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    const D3DRECT wide{-100, -100, 1000, 1000};   // clipped to the viewport
    ASSERT_EQ(device->Clear(1, &wide, D3DCLEAR_TARGET, 0x0000FF00, 1.0f, 0), D3D_OK);

    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    const std::vector<uint32_t> p = Pixels(back);
    back->Release();
    auto at = [&](uint32_t x, uint32_t y) { return p[size_t(y) * kWidth + x] & 0xFFFFFF; };
    EXPECT_EQ(at(0, 0), 0xFF0000u);
    EXPECT_EQ(at(63, 3), 0xFF0000u);
    EXPECT_EQ(at(0, 4), 0u);
    EXPECT_EQ(at(10, 20), 0x00FF00u);
    EXPECT_EQ(at(14, 24), 0x00FF00u);
    EXPECT_EQ(at(15, 24), 0u);
    EXPECT_EQ(at(14, 25), 0u);
}

TEST_F(Device, BackBufferLockWritesReachTheFramebuffer) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kColor, 1.0f, 0), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DLOCKED_RECT locked;
    // Left 3, top 2, right 4, bottom 3: exactly one pixel.
    const RECT one{3, 2, 4, 3};
    ASSERT_EQ(back->LockRect(&locked, &one, 0), D3D_OK);
    // pBits points at the corner of the locked rectangle, not of the surface, so the pixel at (3,
    // 2) is read without any offset.
    EXPECT_EQ(*static_cast<uint32_t*>(locked.pBits) & 0xFFFFFF, 0x0A141Eu);
    *static_cast<uint32_t*>(locked.pBits) = 0x00123456;
    ASSERT_EQ(back->UnlockRect(), D3D_OK);
    // Pixels takes a lock of its own, so the first lock has to be given back before this.
    const std::vector<uint32_t> p = Pixels(back);
    EXPECT_EQ(p[2 * kWidth + 3] & 0xFFFFFF, 0x123456u);
    // The neighbour to the right must keep the clear colour, which shows that only the locked
    // rectangle was written back.
    EXPECT_EQ(p[2 * kWidth + 4] & 0xFFFFFF, 0x0A141Eu);
    back->Release();
}

TEST_F(Device, OneTableOfDefaultsAfterCreationChangesAndReset) {
    // Compares every render state, every stage state on all four stages and three transforms with
    // the defaults. It is run after creation and again after Reset, and the trace text tells the
    // two runs apart.
    auto expectDefaults = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const D3D8StateDefault& d : D3D8RenderStateDefaults()) {
            uint32_t want = 0, got = 0;
            ASSERT_TRUE(D3D8DefaultRenderState(d.state, true, false, want));
            ASSERT_EQ(device->GetRenderState(D3DRENDERSTATETYPE(d.state), &got), D3D_OK);
            EXPECT_EQ(got, want) << "render state " << d.state;
        }
        for (uint32_t stage = 0; stage < 4; ++stage)
            for (const D3D8StateDefault& d : D3D8StageStateDefaults()) {
                uint32_t want = 0, got = 0;
                // The stage is passed in because some defaults depend on it: the texture
                // coordinate index of stage 2 is 2.
                ASSERT_TRUE(D3D8DefaultStageState(stage, d.state, want));
                ASSERT_EQ(device->GetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(d.state), &got),
                          D3D_OK);
                EXPECT_EQ(got, want) << "stage " << stage << " state " << d.state;
            }
        for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) {
            D3DMATRIX m;
            ASSERT_EQ(device->GetTransform(t, &m), D3D_OK);
            // The default transform is the identity, ones on the diagonal and zeros elsewhere.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
        }
    };
    // The states the renderer reads back after creation are all in the table.
    const uint32_t readBack[] = {7,   8,   9,   14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,
                                 28,  29,  34,  35,  36,  37,  38,  48,  52,  53,  54,  55,  56,  57,
                                 58,  59,  60,  128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 139,
                                 140, 141, 142, 143, 145, 146, 147, 148, 151, 152, 154, 155, 156, 157,
                                 158, 159, 160, 161, 162, 163, 165, 166, 167, 168, 170, 171};
    // Keeps an edit of the list from losing or adding a number unnoticed.
    static_assert(std::size(readBack) == 68);
    for (uint32_t s : readBack) {
        uint32_t v;
        EXPECT_TRUE(D3D8DefaultRenderState(s, true, false, v)) << s;
    }
    // These few values are written out by hand, because expectDefaults takes its expected values
    // from the defaults table and could not notice a wrong entry there.
    uint32_t v = 0;
    EXPECT_EQ(device->GetRenderState(D3DRS_ZENABLE, &v), D3D_OK);
    EXPECT_EQ(v, uint32_t(D3DZB_TRUE));
    EXPECT_EQ(device->GetTextureStageState(1, D3DTSS_COLOROP, &v), D3D_OK);
    EXPECT_EQ(v, uint32_t(D3DTOP_DISABLE));
    EXPECT_EQ(device->GetTextureStageState(2, D3DTSS_TEXCOORDINDEX, &v), D3D_OK);
    EXPECT_EQ(v, 2u);
    expectDefaults("after CreateDevice");

    // One transform, two render states and one stage state are moved off their defaults, so the
    // check after Reset has something to find if any of them survives.
    D3DMATRIX scale{};
    scale.m[0][0] = 2.0f;
    ASSERT_EQ(device->SetTransform(D3DTS_VIEW, &scale), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
    // Stage states are 32-bit integers, so a float travels as its bit pattern; 0x3F000000 is 0.5f.
    ASSERT_EQ(device->SetTextureStageState(3, D3DTSS_BUMPENVMAT01, 0x3F000000), D3D_OK);
    EXPECT_EQ(device->GetRenderState(D3DRS_SRCBLEND, &v), D3D_OK);
    EXPECT_EQ(v, uint32_t(D3DBLEND_SRCALPHA));
    EXPECT_EQ(device->GetTextureStageState(3, D3DTSS_BUMPENVMAT01, &v), D3D_OK);
    EXPECT_EQ(v, 0x3F000000u);
    D3DMATRIX got;
    EXPECT_EQ(device->GetTransform(D3DTS_VIEW, &got), D3D_OK);
    EXPECT_EQ(got.m[0][0], 2.0f);

    // The size differs from the fixture's 64x48, so the viewport below is right only if Reset took
    // it from the new back buffer.
    D3DPRESENT_PARAMETERS p = WindowedParameters(32, 16);
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    expectDefaults("after Reset");
    D3DVIEWPORT8 viewport;
    ASSERT_EQ(device->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.Width, 32u);
    EXPECT_EQ(viewport.Height, 16u);
}

TEST_F(Device, UnknownStatesStagesAndTransformsAreRefused) {
    uint32_t v;
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(6), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderState(D3DRENDERSTATETYPE(100000), &v), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTextureStageState(4, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(12), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTexture(4, nullptr), D3DERR_INVALIDCALL);
    D3DMATRIX m{};
    EXPECT_EQ(device->SetTransform(D3DTS_TEXTURE0, &m), D3DERR_INVALIDCALL);
    // Registers 95 and 96 would be written, and 96 is one past the last.
    EXPECT_EQ(device->SetVertexShaderConstant(95, &m, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetStreamSource(16, nullptr, 0), D3DERR_INVALIDCALL);
    // 60 + 10 reaches column 70 on a target 64 wide; a viewport past the edge is refused, not
    // clipped as Clear's rectangles are.
    const D3DVIEWPORT8 outside{60, 0, 10, 10, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&outside), D3DERR_INVALIDCALL);
    // A count of 1 promises a rectangle that the null pointer does not give.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // Depth must lie between 0 and 1.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 2.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    // The refused second BeginScene leaves the first scene open, so the EndScene after it still
    // succeeds.
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

TEST_F(Device, LostThenResettableThenResetKeepsManagedTexels) {
    IDirect3DTexture8* texture = nullptr;
    // Texels in the managed pool have to outlive Reset, which is what the end of the test checks.
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // A row is four texels of 4 bytes, so index 5 is the second texel of the second row.
    static_cast<uint32_t*>(locked.pBits)[5] = 0x11223344;
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);

    // The loss is simulated in two stages: while Lost, even Reset is refused; once Resettable,
    // Reset is the way back.
    D3D8SetDeviceLoss(device, D3D8DeviceLoss::Lost);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // A lost device still answers D3D_OK to clears and draws, so a renderer learns of the loss
    // from Present or TestCooperativeLevel and not from these calls.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kColor, 1.0f, 0), D3D_OK);   // does nothing
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    D3DPRESENT_PARAMETERS p = WindowedParameters(kWidth, kHeight);
    EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST);

    D3D8SetDeviceLoss(device, D3D8DeviceLoss::Resettable);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Present reports DEVICELOST in both stages; only TestCooperativeLevel tells that Reset can
    // now work.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    uint32_t v = 0;
    EXPECT_EQ(device->GetRenderState(D3DRS_LIGHTING, &v), D3D_OK);
    // Lighting was set to 0 before the loss; 1 is its default, so Reset restored the states while
    // it kept the texels.
    EXPECT_EQ(v, 1u);

    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(locked.pBits)[5], 0x11223344u);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    std::vector<float> rgba;
    // Reads the level as four floats a texel in the order red, green, blue, alpha. The stored
    // 0x11223344 has alpha on top, so its red 0x22 comes first and its alpha 0x11 last.
    ASSERT_TRUE(D3D8ReadTextureLevel(texture, 0, rgba));
    EXPECT_NEAR(rgba[5 * 4 + 0], 0x22 / 255.0f, 1e-6);
    EXPECT_NEAR(rgba[5 * 4 + 3], 0x11 / 255.0f, 1e-6);
    texture->Release();
}

// A surface from GetBackBuffer keeps the old buffer in use, so callers have to release it before
// they reset. The refused Reset does no lasting harm: the same call succeeds after the release.
TEST_F(Device, ResetIsRefusedWhileTheBackBufferIsHeld) {
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DPRESENT_PARAMETERS p = WindowedParameters(16, 16);
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
    back->Release();
    EXPECT_EQ(device->Reset(&p), D3D_OK);
}

TEST_F(Device, CreationFlagsSetSoftwareVertexProcessing) {
    // Starts at 1 so that the 0 expected below must have been written by the call.
    uint32_t v = 1;
    EXPECT_EQ(device->GetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, &v), D3D_OK);
    EXPECT_EQ(v, 0u);
    D3DPRESENT_PARAMETERS p = WindowedParameters(8, 8);
    // A second device on the same Direct3D object, alive beside the fixture's; it has to be
    // released here for the fixture's count of d3d to reach zero.
    IDirect3DDevice8* software = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                                &software),
              D3D_OK);
    EXPECT_EQ(software->GetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, &v), D3D_OK);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(software->Release(), 0u);
    IDirect3DDevice8* none = nullptr;
    // The flags must name a kind of vertex processing; 0 names none.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &p, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->CreateDevice(1, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &none),
              D3DERR_INVALIDCALL);
    // Agrees with the adapter, which offers no multisampling at any sample count.
    p.MultiSampleType = D3DMULTISAMPLE_TYPE(2);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &none),
              D3DERR_INVALIDCALL);
    // None of the three refused calls may leave a device behind, or it would never be released.
    EXPECT_EQ(none, nullptr);
}

TEST_F(Device, VertexShadersAndConstantsAreKept) {
    const uint32_t declaration[] = {0x20000000, 0x40020000, 0xFFFFFFFF};
    // mov oPos, v0 after a comment holding the end token.
    std::vector<VsInstruction> code(1);
    code[0].dest.reg = VsReg::Position;
    code[0].src[0].reg = VsReg::Input;
    std::vector<uint32_t> function = VsEncode(code);
    // Placed right after the version token. The upper half of 0x0001FFFE gives the comment's
    // length as one token, and that token equals the end token. Code that looks for the end
    // without skipping comments would stop here and lose the mov.
    function.insert(function.begin() + 1, {0x0001FFFE, 0x0000FFFF});
    uint32_t handle = 0;
    ASSERT_EQ(device->CreateVertexShader(declaration, function.data(), &handle, 0), D3D_OK);
    // The low bit marks a handle as a shader, since SetVertexShader also takes vertex format
    // codes, which leave that bit clear.
    EXPECT_EQ(handle & 1u, 1u);
    ASSERT_EQ(device->SetVertexShader(handle), D3D_OK);
    uint32_t current = 0;
    EXPECT_EQ(device->GetVertexShader(&current), D3D_OK);
    EXPECT_EQ(current, handle);
    // Adding 2 keeps the low bit set, so this is refused as an unknown shader and not taken for a
    // vertex format.
    EXPECT_EQ(device->SetVertexShader(handle + 2), D3DERR_INVALIDCALL);
    const float c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Registers 94 and 95 are the last two of the 96, so this write just fits.
    ASSERT_EQ(device->SetVertexShaderConstant(94, c, 2), D3D_OK);
    float back[8] = {};
    ASSERT_EQ(device->GetVertexShaderConstant(94, back, 2), D3D_OK);
    EXPECT_EQ(std::memcmp(back, c, sizeof c), 0);
    ASSERT_EQ(device->DeleteVertexShader(handle), D3D_OK);
    // Deleting the shader in use also unsets it: the current handle falls back to 0 and does not
    // keep the deleted one.
    EXPECT_EQ(device->GetVertexShader(&current), D3D_OK);
    EXPECT_EQ(current, 0u);
    const uint32_t ps11[] = {0xFFFF0101, 0x0000FFFF};
    uint32_t ps = 1;
    // Refused in line with the caps, which give pixel shader version 0.0. Setting handle 0 still
    // succeeds, as it only means that no pixel shader is used.
    EXPECT_EQ(device->CreatePixelShader(ps11, &ps), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetPixelShader(0), D3D_OK);
}
