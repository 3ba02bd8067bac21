/*
 * Draws small shapes through the Direct3D 8 device, reads the back buffer and compares it pixel by
 * pixel with values worked out on the CPU, with stored golden images or with an earlier frame. The
 * tests start from the state the fixture's SetUp leaves: an open scene, a cleared target, depth
 * and culling off, and the position-plus-colour vertex format. A test that changes the projection,
 * a render state or a binding does so for its later draws too, so the order of calls within a test
 * matters. Frame() masks off the top byte, so expected colours are 24-bit RGB.
 */
#include "DrawFixture.h"

#include "support/GoldenImage.h"

#include <cmath>

namespace {

// Returns a signed int so that Near can subtract two channels and get a negative difference
// instead of an unsigned wrap.
int Channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); }

// Compares blue, green and red apart, since a difference of one in red would be 65536 in the
// packed number. The top byte is not compared.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
    return true;
}

// Twice the signed area of (a, b, p) in pixel space (y down): positive when p is on the
// inner side of the clockwise edge a→b.
float Edge(float ax, float ay, float bx, float by, float px, float py) {
    // For a = (0, 0), b = (10, 0) and p = (5, 5) this gives 10·5 − 0·5 = 50: positive, because p
    // lies below a rightward edge when y points down.
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

} // namespace

using Draw = DrawFixture;

// Recomputes the colour of each pixel from barycentric weights and checks it against the frame,
// then tests one vertex that lies exactly on a pixel centre.
TEST_F(Draw, TriangleShowsGouraudColoursOverTheClearColour) {
    const ColorVertex v[3] = {{5.3f, 3.7f, 0.5f, 0x00FF0000},
                              {58.6f, 9.2f, 0.5f, 0x0000FF00},
                              {20.1f, 44.4f, 0.5f, 0x000000FF}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ColorVertex)), D3D_OK);
    const std::vector<uint32_t> frame = Frame();
    ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight);
    // About 53.3·40.7 − 5.5·14.8 ≈ 2088, twice the triangle's area. It is positive because the
    // vertices run clockwise on screen, so dividing by it leaves the weights positive inside, with
    // a sum of one.
    const float area = Edge(v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y);
    int inside = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const float px = float(x), py = float(y);
            // Barycentric weights of each vertex at the pixel centre.
            const float w0 = Edge(v[1].x, v[1].y, v[2].x, v[2].y, px, py) / area;
            const float w1 = Edge(v[2].x, v[2].y, v[0].x, v[0].y, px, py) / area;
            const float w2 = Edge(v[0].x, v[0].y, v[1].x, v[1].y, px, py) / area;
            const uint32_t got = At(frame, x, y);
            // Pixels with a weight within 0.01 of zero, and none below −0.01, fall in neither
            // branch: so close to an edge, rounding of vertex positions may decide coverage either
            // way.
            if (w0 > 0.01f && w1 > 0.01f && w2 > 0.01f) {
                ++inside;
                // Each vertex has one channel at 255 and the others at 0, so a weight times 255 is
                // that channel's value: w0 gives red, w1 green, w2 blue.
                const uint32_t want = uint32_t(std::lround(w0 * 255)) << 16 |
                                      uint32_t(std::lround(w1 * 255)) << 8 |
                                      uint32_t(std::lround(w2 * 255));
                ASSERT_TRUE(Near(got, want, 1)) << x << "," << y << ": " << std::hex << got
                                                << " for " << want;
            } else if (w0 < -0.01f || w1 < -0.01f || w2 < -0.01f) {
                ASSERT_EQ(got, kClear & 0xFFFFFF) << x << "," << y;
            }
        }
    // The triangle covers roughly 1044 pixels; this floor keeps the loop from passing without
    // having compared any interior colours.
    EXPECT_GT(inside, 500);
    EXPECT_TRUE(MatchesGolden("d3d8", "gouraud_triangle", frame, int(kWidth), int(kHeight),
                              D3D8RendererDescription(device)));

    // A vertex on a pixel centre where a top and a left edge meet shows its own colour.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
    // Pixel (4, 4) is the first vertex itself, where its weight is 1 and the others are 0, so pure
    // red is expected with no tolerance.
    const ColorVertex corner[3] = {{4, 4, 0.5f, 0x00FF0000}, {44, 4, 0.5f, 0x0000FF00},
                                   {4, 40, 0.5f, 0x000000FF}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, corner, sizeof(ColorVertex)), D3D_OK);
    EXPECT_EQ(At(Frame(), 4, 4), 0xFF0000u);
}

// Pins the memory layout of a vertex colour by writing it as bytes rather than as an integer.
TEST_F(Draw, ColourBytesReadAsBlueGreenRedAlpha) {
    ColorVertex v[6];
    const std::vector<ColorVertex> quad = Quad<ColorVertex>(0, 0, 64, 48, 0.5f, 0);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    for (int i = 0; i < 6; ++i) {
        v[i] = quad[size_t(i)];
        // Byte 0 is blue, 1 green, 2 red and 3 alpha. The bytes 1, 2, 3, 4 therefore read back as
        // 0x030201 once Frame() has dropped the alpha.
        std::memcpy(&v[i].color, bytes, 4);
    }
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(ColorVertex)), D3D_OK);
    EXPECT_EQ(At(Frame(), 30, 20), 0x030201u);
}

// The edges run through pixel centres: Direct3D's top-left rule takes the pixels whose
// centres lie on a top or left edge and leaves those on a bottom or right one.
TEST_F(Draw, QuadThroughPixelCentresCoversTheTopLeftRulePixels) {
    // Covers columns 2 to 9 and rows 3 to 7, which is 40 pixels; column 10 and row 8 lie on the
    // right and bottom edges.
    DrawColorQuad(2, 3, 10, 8, 0.5f, 0x00FFFFFF);
    // A triangle with a sloped edge through centres: (20, 2), (30, 2), (20, 12).
    const ColorVertex t[3] = {{20, 2, 0.5f, 0x00FFFFFF}, {30, 2, 0.5f, 0x00FFFFFF},
                              {20, 12, 0.5f, 0x00FFFFFF}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, t, sizeof(ColorVertex)), D3D_OK);
    const std::vector<uint32_t> frame = Frame();
    // The 40×20 window holds both shapes with a margin around them, so a pixel too many fails as
    // surely as one too few.
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 40; ++x) {
            // For the triangle below, (25, 6) sums to 31 and is drawn, while (25, 7) sums to 32,
            // lies on the slope and keeps the clear colour.
            const bool inQuad = x >= 2 && x < 10 && y >= 3 && y < 8;
            // The sloped edge is a right edge: centres on it (x + y = 32) stay out.
            const bool inTriangle = x >= 20 && y >= 2 && x + y < 32;
            const uint32_t want = inQuad || inTriangle ? 0xFFFFFFu : (kClear & 0xFFFFFF);
            ASSERT_EQ(At(frame, x, y), want) << x << "," << y;
        }
}

// Draws two triangles of opposite winding in one call under each cull mode and samples one pixel
// inside each.
TEST_F(Draw, CullModesDropTheTriangleOfTheirWinding) {
    // On screen (y down): the left triangle runs clockwise, the right one
    // counter-clockwise.
    const ColorVertex v[6] = {{2, 2, 0.5f, 0x00FF0000},  {20, 2, 0.5f, 0x00FF0000},
                              {2, 20, 0.5f, 0x00FF0000}, {40, 2, 0.5f, 0x0000FF00},
                              {40, 20, 0.5f, 0x0000FF00}, {58, 2, 0.5f, 0x0000FF00}};
    // The cull mode names the winding that is dropped: D3DCULL_CW removes the clockwise left
    // triangle, D3DCULL_CCW the right one.
    struct Case {
        D3DCULL mode;
        bool left, right;
    } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
    for (const Case& c : cases) {
        // Without this clear, a triangle drawn in the previous case would still be visible where
        // the current mode drops it.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, c.mode), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(ColorVertex)), D3D_OK);
        const std::vector<uint32_t> frame = Frame();
        EXPECT_EQ(At(frame, 6, 6), c.left ? 0xFF0000u : (kClear & 0xFFFFFF)) << c.mode;
        EXPECT_EQ(At(frame, 44, 6), c.right ? 0x00FF00u : (kClear & 0xFFFFFF)) << c.mode;
    }
}

// Builds up overlapping quads whose z reaches the depth buffer unchanged, since the fixture's
// projection passes z through. Later steps rely on the depths left by earlier ones.
TEST_F(Draw, DepthKeepsTheNearerSurfaceAndOffTheLaterDrawWins) {
    // The fixture cleared depth to 1.0, so the first quad drawn at any pixel passes the test.
    ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL), D3D_OK);
    DrawColorQuad(0, 0, 32, 48, 0.25f, 0x00FF0000);   // near
    DrawColorQuad(16, 0, 48, 48, 0.75f, 0x0000FF00);  // far: hidden where they overlap
    DrawColorQuad(40, 0, 64, 48, 0.75f, 0x000000FF);  // equal depth passes LESSEQUAL
    std::vector<uint32_t> frame = Frame();
    // Column 20 has red at 0.25 in front of green at 0.75, column 36 has green alone, and column
    // 44 has green and then blue at the same 0.75, where the later draw wins.
    EXPECT_EQ(At(frame, 20, 10), 0xFF0000u);
    EXPECT_EQ(At(frame, 36, 10), 0x00FF00u);
    EXPECT_EQ(At(frame, 44, 10), 0x0000FFu);

    // Depth writes off: the far quad is tested but leaves no depth behind.
    ASSERT_EQ(device->SetRenderState(D3DRS_ZWRITEENABLE, 0), D3D_OK);
    // At (20, 40) the stored depth is 0.25 from the red quad, so yellow at 0.1 passes and shows,
    // but 0.25 stays in the buffer.
    DrawColorQuad(0, 30, 64, 48, 0.1f, 0x00FFFF00);
    ASSERT_EQ(device->SetRenderState(D3DRS_ZWRITEENABLE, 1), D3D_OK);
    // Magenta at 0.2 passes against the 0.25 still stored. Had the yellow quad written its 0.1,
    // this draw would fail there and the pixel would stay yellow.
    DrawColorQuad(0, 30, 64, 48, 0.2f, 0x00FF00FF);
    frame = Frame();
    EXPECT_EQ(At(frame, 20, 40), 0xFF00FFu);

    // With depth testing off, white at 0.9 replaces red at 0.25 purely because it is drawn later.
    ASSERT_EQ(device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE), D3D_OK);
    DrawColorQuad(0, 0, 64, 20, 0.9f, 0x00FFFFFF);
    EXPECT_EQ(At(Frame(), 20, 10), 0xFFFFFFu);
}

// Full-screen drawing as the renderer does it: an orthographic projection from (0, 0)
// to the screen size, the image's top row at y = H.
class HalfPixel : public DrawFixture {
protected:
    // Draws the texture over a quad of exactly the frame's size. A positive shift moves it right
    // and down on screen; y is subtracted because y points up in this projection. The new
    // projection replaces the fixture's for the rest of the test.
    void DrawFullScreen(IDirect3DTexture8* texture, float shift, D3DTEXTUREFILTERTYPE filter) {
        const float w = float(kWidth), h = float(kHeight);
        D3DMATRIX ortho{};   // left 0, right W, bottom 0, top H, near 0.01, far 100
        ortho.m[0][0] = 2.0f / w;
        ortho.m[1][1] = 2.0f / h;
        // Together with m[3][2] this maps the vertices' z = 1 to (1 − 0.01) / 99.99 ≈ 0.0099,
        // inside the 0 to 1 clip range.
        ortho.m[2][2] = 1.0f / (100.0f - 0.01f);
        ortho.m[3][0] = -1.0f;
        ortho.m[3][1] = -1.0f;
        ortho.m[3][2] = 0.01f / (0.01f - 100.0f);
        ortho.m[3][3] = 1.0f;
        ASSERT_EQ(device->SetTransform(D3DTS_PROJECTION, &ortho), D3D_OK);
        const float x0 = shift, x1 = w + shift, y0 = -shift, y1 = h - shift;
        // v = 0 goes with y1, the upper edge, so the texture's first row appears at the top.
        const TexVertex v[6] = {{x0, y0, 1, 0xFFFFFFFF, 0, 1}, {x0, y1, 1, 0xFFFFFFFF, 0, 0},
                                {x1, y1, 1, 0xFFFFFFFF, 1, 0}, {x1, y1, 1, 0xFFFFFFFF, 1, 0},
                                {x1, y0, 1, 0xFFFFFFFF, 1, 1}, {x0, y0, 1, 0xFFFFFFFF, 0, 1}};
        ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
        for (auto state : {D3DTSS_MAGFILTER, D3DTSS_MINFILTER})
            ASSERT_EQ(device->SetTextureStageState(0, state, filter), D3D_OK);
        // Clamping decides what the border samples blend with: under wrapping, column 0 would mix
        // in the white last column.
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP), D3D_OK);
        ASSERT_EQ(device->SetVertexShader(kTexFVF), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(TexVertex)), D3D_OK);
        // Unbinds the texture so the device no longer refers to it when the caller releases it.
        ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
    }
};

// Pixel centres are integers, so without a shift pixel x samples u = x/64, the border between
// texels x − 1 and x. Linear filtering then averages a black and a white column to 127.5, hence
// 0x80 with a tolerance of one.
TEST_F(HalfPixel, LinearFullScreenColumnsBlendHalfAndHalf) {
    std::vector<uint32_t> texels(size_t(kWidth) * kHeight);
    // The width is even, so the parity of i equals the parity of its column and each row repeats
    // the same pattern.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = (i % 2) ? 0xFFFFFFFF : 0xFF000000;
    IDirect3DTexture8* columns = MakeTexture(kWidth, kHeight, texels);
    DrawFullScreen(columns, 0.0f, D3DTEXF_LINEAR);
    const std::vector<uint32_t> frame = Frame();
    for (uint32_t y = 0; y < kHeight; ++y) {
        ASSERT_EQ(At(frame, 0, y), 0u) << y;   // column 0: clamped, black alone
        for (uint32_t x = 1; x < kWidth; ++x)
            ASSERT_TRUE(Near(At(frame, x, y), 0x808080, 1)) << x << "," << y << ": " << std::hex
                                                            << At(frame, x, y);
    }
    columns->Release();
}

// With the quad moved by −0.5, pixel x samples u = (x + 0.5)/64, the centre of texel x, and rows
// behave alike. Every pixel must then equal its own texel exactly.
TEST_F(HalfPixel, ShiftedByHalfAPixelPointSamplingShowsTexelsTopRowOnTop) {
    std::vector<uint32_t> texels(size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            texels[size_t(y) * kWidth + x] = 0xFF000000u | (x * 4) << 16 | (y * 5) << 8 | 0x80;
    IDirect3DTexture8* picture = MakeTexture(kWidth, kHeight, texels);
    DrawFullScreen(picture, -0.5f, D3DTEXF_POINT);
    const std::vector<uint32_t> frame = Frame();
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(At(frame, x, y), texels[size_t(y) * kWidth + x] & 0xFFFFFF) << x << "," << y;
    picture->Release();
}

namespace {

// One draw of each primitive type, in its own part of the frame, all from one vertex
// array.
struct Batch {
    D3DPRIMITIVETYPE type;
    // first is a position in the shared vertex array, while primitives counts triangles or lines,
    // not vertices.
    uint32_t first, primitives;
};

// Returns the shared array of 25 vertices and appends one Batch per primitive type to the caller's
// vector.
std::vector<ColorVertex> PrimitiveVertices(std::vector<Batch>& batches) {
    std::vector<ColorVertex> v;
    auto add = [&](D3DPRIMITIVETYPE type, uint32_t primitives,
                   std::initializer_list<ColorVertex> points) {
        // The start must be taken before the insert below, while v.size() is still the number of
        // earlier vertices: 0 for the list, 6 for the strip, 11 for the fan.
        batches.push_back({type, uint32_t(v.size()), primitives});
        v.insert(v.end(), points);
    };
    add(D3DPT_TRIANGLELIST, 2,
        {{2, 2, 0.5f, 0x00FF0000}, {14, 2, 0.5f, 0x0000FF00}, {2, 14, 0.5f, 0x000000FF},
         {14, 2, 0.5f, 0x0000FF00}, {14, 14, 0.5f, 0x00FFFFFF}, {2, 14, 0.5f, 0x000000FF}});
    // A strip needs two vertices more than it has triangles: five for three.
    add(D3DPT_TRIANGLESTRIP, 3,
        {{18, 2, 0.5f, 0x00FF0000}, {18, 14, 0.5f, 0x0000FF00}, {24, 2, 0.5f, 0x000000FF},
         {24, 14, 0.5f, 0x00FFFF00}, {30, 6, 0.5f, 0x00FF00FF}});
    // The fan's centre comes first and its second vertex is repeated at the end, which closes the
    // square with the fourth triangle.
    add(D3DPT_TRIANGLEFAN, 4,
        {{40, 8, 0.5f, 0x00FFFFFF}, {34, 2, 0.5f, 0x00FF0000}, {46, 2, 0.5f, 0x0000FF00},
         {46, 14, 0.5f, 0x000000FF}, {34, 14, 0.5f, 0x00FFFF00}, {34, 2, 0.5f, 0x00FF0000}});
    add(D3DPT_LINELIST, 2,
        {{2, 20, 0.5f, 0x00FF0000}, {30, 30, 0.5f, 0x0000FF00}, {2, 40, 0.5f, 0x0000FFFF},
         {30, 22, 0.5f, 0x00FFFFFF}});
    add(D3DPT_LINESTRIP, 3,
        {{34, 20, 0.5f, 0x00FF0000}, {60, 24, 0.5f, 0x0000FF00}, {36, 44, 0.5f, 0x000000FF},
         {60, 44, 0.5f, 0x00FFFFFF}});
    return v;
}

} // namespace

// Each draw call gives the same frame for every primitive type: user memory, a vertex
// buffer, and 16- and 32-bit indices drawn from an index offset over a base vertex.
TEST_F(Draw, EveryPrimitiveTypeThroughEachDrawCall) {
    std::vector<Batch> batches;
    const std::vector<ColorVertex> v = PrimitiveVertices(batches);
    for (const Batch& b : batches)
        ASSERT_EQ(device->DrawPrimitiveUP(b.type, b.primitives, &v[b.first], sizeof(ColorVertex)),
                  D3D_OK);
    // The user-memory frame is checked against the golden image and then serves as the exact
    // reference for the buffered draws.
    const std::vector<uint32_t> reference = Frame();
    EXPECT_TRUE(MatchesGolden("d3d8", "primitives", reference, int(kWidth), int(kHeight),
                              D3D8RendererDescription(device)));
    // Lines are one pixel wide and reach their pixels: a vertex pixel of each line.
    EXPECT_EQ(At(reference, 2, 20), 0xFF0000u);
    EXPECT_EQ(At(reference, 34, 20), 0xFF0000u);

    // Three vertices nobody draws come first; the base vertex skips them.
    constexpr uint32_t kBase = 3;
    IDirect3DVertexBuffer8* vb = nullptr;
    const uint32_t bytes = uint32_t((v.size() + kBase) * sizeof(ColorVertex));
    ASSERT_EQ(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, kColorFVF, D3DPOOL_MANAGED, &vb), D3D_OK);
    uint8_t* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    // All-ones bytes read as NaN coordinates and a white colour, so a draw that started at these
    // vertices would not match the reference.
    std::memset(data, 0xFF, kBase * sizeof(ColorVertex));
    std::memcpy(data + kBase * sizeof(ColorVertex), v.data(), v.size() * sizeof(ColorVertex));
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, vb, sizeof(ColorVertex)), D3D_OK);

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
    // A non-indexed draw takes no base vertex, so the offset goes into the start vertex: the strip
    // begins at 3 + 6 = 9.
    for (const Batch& b : batches)
        ASSERT_EQ(device->DrawPrimitive(b.type, kBase + b.first, b.primitives), D3D_OK);
    EXPECT_EQ(Frame(), reference) << "DrawPrimitive";

    for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
        const uint32_t size = format == D3DFMT_INDEX16 ? 2 : 4;
        IDirect3DIndexBuffer8* ib = nullptr;
        ASSERT_EQ(device->CreateIndexBuffer(uint32_t(v.size()) * size, 0, format, D3DPOOL_MANAGED, &ib), D3D_OK);
        ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
        // Index i simply names vertex i, so the batch's first serves as start index, and the base
        // of 3 leads to the same vertex as before.
        for (uint32_t i = 0; i < v.size(); ++i) {
            if (size == 2) reinterpret_cast<uint16_t*>(data)[i] = uint16_t(i);
            else reinterpret_cast<uint32_t*>(data)[i] = i;
        }
        ASSERT_EQ(ib->Unlock(), D3D_OK);
        // In Direct3D 8 the base vertex is set along with the index buffer, not passed to the draw
        // call.
        ASSERT_EQ(device->SetIndices(ib, kBase), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
        for (const Batch& b : batches)
            ASSERT_EQ(device->DrawIndexedPrimitive(b.type, 0, uint32_t(v.size()), b.first, b.primitives),
                      D3D_OK);
        EXPECT_EQ(Frame(), reference) << "DrawIndexedPrimitive " << size * 8;
        ASSERT_EQ(device->SetIndices(nullptr, 0), D3D_OK);
        ib->Release();
    }
    ASSERT_EQ(device->SetStreamSource(0, nullptr, 0), D3D_OK);
    vb->Release();
}

// Each refused call breaks one rule while the other bindings stay valid, and the frame is compared
// afterwards to show that nothing was drawn.
TEST_F(Draw, DrawsReachingPastTheirBuffersAreRefusedAndDrawNothing) {
    std::vector<ColorVertex> v = Quad<ColorVertex>(0, 0, 64, 48, 0.5f, 0x00FFFFFF);
    IDirect3DVertexBuffer8* vb = nullptr;
    // Room for exactly the quad's six vertices, so reaching a seventh is out of range.
    ASSERT_EQ(device->CreateVertexBuffer(6 * sizeof(ColorVertex), 0, kColorFVF, D3DPOOL_MANAGED, &vb), D3D_OK);
    uint8_t* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, v.data(), 6 * sizeof(ColorVertex));
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, vb, sizeof(ColorVertex)), D3D_OK);
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    auto writeIndices = [&](std::initializer_list<uint16_t> indices) {
        ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, indices.begin(), indices.size() * 2);
        ASSERT_EQ(ib->Unlock(), D3D_OK);
    };
    writeIndices({0, 1, 2, 3, 4, 5});
    ASSERT_EQ(device->SetIndices(ib, 0), D3D_OK);
    // Nothing has been drawn yet, so this is the plain clear colour, while an accepted draw would
    // leave white.
    const std::vector<uint32_t> before = Frame();

    // Two triangles from vertex 1 need vertices 1 to 6, but the last one is 5.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 6, 1, 2), D3DERR_INVALIDCALL)
        << "indices past the index buffer";
    ASSERT_EQ(device->SetIndices(ib, 1), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 6, 0, 2), D3DERR_INVALIDCALL)
        << "the base vertex moves index 5 past the stream";
    ASSERT_EQ(device->SetIndices(ib, 0), D3D_OK);
    // The checked range is cached until the buffer changes: an index written later
    // is seen.
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 6, 0, 1), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
    // Only the third index changes, from 2 to 6, so the same draw call now reaches past the six
    // vertices.
    writeIndices({0, 1, 6, 3, 4, 5});
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 6, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(Frame(), before);

    // A stride that walks past the buffer, and a short user-memory stride.
    ASSERT_EQ(device->SetStreamSource(0, vb, 24), D3D_OK);
    // At 24 bytes a step the 96-byte buffer holds four vertices, and six are asked for. The next
    // call's stride of 12 is shorter than the 16-byte vertex.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v.data(), 12), D3DERR_INVALIDCALL);
    EXPECT_EQ(Frame(), before);

    // Outside a scene, with no index buffer, an unknown type or format: refused.
    ASSERT_EQ(device->SetStreamSource(0, vb, sizeof(ColorVertex)), D3D_OK);
    ASSERT_EQ(device->SetIndices(nullptr, 0), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 6, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPRIMITIVETYPE(9), 0, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetVertexShader(D3DFVF_XYZ), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetVertexShader(kColorFVF), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(Frame(), before);
    // Reopens the scene, because the fixture's TearDown ends one.
    ASSERT_EQ(device->BeginScene(), D3D_OK);

    ASSERT_EQ(device->SetStreamSource(0, nullptr, 0), D3D_OK);
    ib->Release();
    vb->Release();
}

// No primitive restart: 0xFFFF is vertex 65535 of a 16-bit strip.
TEST_F(Draw, IndexFFFFIsAVertex) {
    constexpr uint32_t kVertices = 65536;
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(kVertices * sizeof(ColorVertex), 0, kColorFVF, D3DPOOL_MANAGED, &vb),
              D3D_OK);
    uint8_t* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    const ColorVertex corner[4] = {{4, 4, 0.5f, 0x00FF8000}, {40, 4, 0.5f, 0x00FF8000},
                                   {4, 40, 0.5f, 0x00FF8000}, {40, 40, 0.5f, 0x00FF8000}};
    // Vertices 0 to 2 and 65535 are the ones written; the indices name no others.
    std::memcpy(data, corner, 3 * sizeof(ColorVertex));
    std::memcpy(data + size_t(0xFFFF) * sizeof(ColorVertex), &corner[3], sizeof(ColorVertex));
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(8, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    const uint16_t indices[4] = {0, 1, 2, 0xFFFF};
    std::memcpy(data, indices, sizeof indices);
    ASSERT_EQ(ib->Unlock(), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, vb, sizeof(ColorVertex)), D3D_OK);
    ASSERT_EQ(device->SetIndices(ib, 0), D3D_OK);
    // The second triangle uses indices 1, 2 and 0xFFFF. Pixel (35, 35) sums to 70, beyond the
    // first triangle's slope at x + y = 44, so it is coloured only if 0xFFFF fetched a vertex.
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, kVertices, 0, 2), D3D_OK);
    EXPECT_EQ(At(Frame(), 35, 35), 0xFF8000u);   // inside the second triangle only
    ASSERT_EQ(device->SetStreamSource(0, nullptr, 0), D3D_OK);
    ASSERT_EQ(device->SetIndices(nullptr, 0), D3D_OK);
    ib->Release();
    vb->Release();
}
