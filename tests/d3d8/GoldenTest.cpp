/*
 * Presents an 800×600 full-screen frame made of coloured clears, reads the whole screen back
 * through GetFrontBuffer and checks how the frame was scaled. A few border pixels are tested
 * first, then the entire picture against a golden image.
 */
#include "DeviceFixture.h"

#include "support/GoldenImage.h"

// A full-screen frame smaller than the desktop, as the screen shows it: scaled with its
// aspect kept, centred on black.
TEST(DeviceGolden, FullScreenFrontBufferIsScaledOntoTheScreen) {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p = WindowedParameters(800, 600);
    p.Windowed = 0;
    p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x000A141E, 1.0f, 0), D3D_OK);
    // The first two rectangles mark opposite corners, so a flip or an offset shows; the third is a
    // thin band cleared separately in another colour.
    const D3DRECT rects[] = {{0, 0, 400, 300}, {600, 450, 800, 600}, {0, 299, 800, 301}};
    ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, 0x00C03020, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Clear(1, rects + 2, D3DCLEAR_TARGET, 0x0020E040, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    D3DDISPLAYMODE mode;
    ASSERT_EQ(device->GetDisplayMode(&mode), D3D_OK);
    IDirect3DSurface8* screen = nullptr;
    // The surface takes the size of the display mode, not of the back buffer, because the front
    // buffer is read as the full screen.
    ASSERT_EQ(device->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, &screen), D3D_OK);
    ASSERT_EQ(device->GetFrontBuffer(screen), D3D_OK);
    std::vector<uint32_t> pixels;
    D3DLOCKED_RECT locked;
    ASSERT_EQ(screen->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (uint32_t y = 0; y < mode.Height; ++y) {
        // Rows are stepped by Pitch, which may exceed the width times four.
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                            size_t(y) * locked.Pitch);
        pixels.insert(pixels.end(), row, row + mode.Width);
    }
    screen->UnlockRect();
    // 800×600 on 1920×1080 fills 1440×1080 from x = 240.
    EXPECT_EQ(pixels[0], 0xFF000000u);
    // The scale is 1080/600 = 1.8, so 800 becomes 1440 and (1920 − 1440)/2 = 240 columns stay
    // black on each side.
    EXPECT_EQ(pixels[240], 0xFFC03020u);
    EXPECT_EQ(pixels[size_t(1079) * 1920 + 1679], 0xFFC03020u);
    EXPECT_EQ(pixels[size_t(1079) * 1920 + 1680], 0xFF000000u);
    EXPECT_TRUE(MatchesGolden("d3d8", "fullscreen_front_buffer", pixels, int(mode.Width),
                              int(mode.Height), D3D8RendererDescription(device)));
    screen->Release();
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}
