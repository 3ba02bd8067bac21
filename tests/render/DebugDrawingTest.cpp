// The immediate debug shapes and the queue of debug lines drawn after each scene.
#include "render/RenderFixture.h"
#include "render/device/DebugDrawing.h"
#include "render/device/RenderFrame.h"
#include "scene/RenderObjectInterface.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Vertex {
    float x, y, z;
    uint32_t color;
};

std::vector<Vertex> Vertices(const CountingDevice& device) {
    std::vector<Vertex> v(device.lastUpVertices.size() / sizeof(Vertex));
    std::memcpy(v.data(), device.lastUpVertices.data(), v.size() * sizeof(Vertex));
    return v;
}

bool operator==(const Vertex& a, const Vertex& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.color == b.color;
}

// Queues a sphere while its scene is drawn.
class SphereQueuer final : public RenderObjectInterface {
public:
    explicit SphereQueuer(Scene& scene) : RenderObjectInterface(Ptr<Scene>(&scene)) {}
    void Render(int pass) override {
        if (pass != 0) return;
        const float sphere[4] = {1, 2, 3, 0.5f};
        AddDebugSphere(sphere, Color(0, 1, 0, 0.5f), 4);
    }
};

class DebugDrawingTest : public RenderFixture {
protected:
    void TearDown() override {
        FlushDebugLines();
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
        RenderFixture::TearDown();
    }
    ScopedSeamFill<decltype(Seams::DrawCursor)> mCursor{Seams::DrawCursor, [] {}};
};

TEST_F(DebugDrawingTest, LinesPiesArcsAndBoxesGiveTheirPrimitives) {
    CountingDevice* device = Start();
    const Color red(1, 0, 0, 1);
    const uint32_t packed = RenderDevice::PackColor(red);

    // Ends closer than 0.001 draw nothing; a little further, one line.
    device->ClearLog();
    RenderDevice::DrawLine(red, Vector3(0, 0, 0), Vector3(0.0005f, 0, 0));
    EXPECT_EQ(device->Count("DrawPrimitiveUP"), 0);
    RenderDevice::DrawLine(red, Color(0, 0, 1, 1), Vector3(0, 0, 0), Vector3(0.0015f, 0, 0));
    EXPECT_EQ(device->Count("DrawPrimitiveUP"), 1);
    EXPECT_EQ(device->lastUpType, D3DPT_LINELIST);
    ASSERT_EQ(Vertices(*device).size(), 2u);
    EXPECT_EQ(Vertices(*device)[0].color, packed);
    EXPECT_EQ(Vertices(*device)[1].color, 0xFF0000FFu);

    // A pie is the same fan whichever way its angles come: the centre, then 33 points
    // from the smaller angle to the larger, turning about -Y in the plane y = 0.
    RenderDevice::DrawPie(red, 2.0f, 30.0f, 90.0f);
    const std::vector<Vertex> forward = Vertices(*device);
    EXPECT_EQ(device->lastUpType, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(device->lastUpCount, 32u);
    RenderDevice::DrawPie(red, 2.0f, 90.0f, 30.0f);
    EXPECT_EQ(Vertices(*device), forward);
    ASSERT_EQ(forward.size(), 34u);
    EXPECT_TRUE(forward[0] == (Vertex{0, 0, 0, packed}));
    EXPECT_NEAR(forward[1].x, -1.0f, 1e-5f);  // 30 degrees: (-r sin, 0, r cos)
    EXPECT_NEAR(forward[1].z, 2.0f * std::sqrt(3.0f) / 2.0f, 1e-5f);
    EXPECT_NEAR(forward[33].x, -2.0f, 1e-5f);
    EXPECT_NEAR(forward[33].z, 0.0f, 1e-5f);
    for (const Vertex& v : forward) EXPECT_EQ(v.y, 0.0f);

    // No width: still a (degenerate) triangle from the centre to the end point.
    RenderDevice::DrawPie(red, 2.0f, 45.0f, 45.0f);
    EXPECT_EQ(device->lastUpCount, 1u);
    const std::vector<Vertex> thin = Vertices(*device);
    ASSERT_EQ(thin.size(), 3u);
    EXPECT_TRUE(thin[0] == (Vertex{0, 0, 0, packed}));
    EXPECT_TRUE(thin[1] == thin[2]);

    // An arc: 33 points, the last exactly at the end angle; a backward arc is its end alone.
    RenderDevice::DrawArc(red, 1.0f, 0.0f, 180.0f);
    EXPECT_EQ(device->lastUpType, D3DPT_LINESTRIP);
    EXPECT_EQ(device->lastUpCount, 32u);
    EXPECT_NEAR(Vertices(*device).back().z, -1.0f, 1e-5f);
    device->ClearLog();
    RenderDevice::DrawArc(red, 1.0f, 90.0f, 0.0f);
    EXPECT_EQ(device->Count("DrawPrimitiveUP"), 0);

    // A box: 12 triangles over its corners, each face's two triangles on one plane; the
    // outline four strips of three.
    const Vector3 a(-1, -2, -3), b(1, 2, 3);
    RenderDevice::DrawBox(red, a, b);
    EXPECT_EQ(device->lastUpType, D3DPT_TRIANGLELIST);
    EXPECT_EQ(device->lastUpCount, 12u);
    const std::vector<Vertex> box = Vertices(*device);
    for (size_t i = 0; i < box.size(); i += 6) {
        int sharedAxes = 0;
        for (float Vertex::*axis : {&Vertex::x, &Vertex::y, &Vertex::z})
            sharedAxes += std::all_of(box.begin() + i, box.begin() + i + 6,
                                      [&](const Vertex& v) { return v.*axis == box[i].*axis; });
        EXPECT_EQ(sharedAxes, 1) << "face " << i / 6;
    }
    device->ClearLog();
    RenderDevice::DrawBoxOutline(red, a, b);
    EXPECT_EQ(device->Count("DrawPrimitiveUP"), 4);
    EXPECT_EQ(device->lastUpCount, 3u);

    // The quad outline runs a, b, d, c, a.
    RenderDevice::DrawQuad(red, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0), false);
    const std::vector<Vertex> outline = Vertices(*device);
    ASSERT_EQ(outline.size(), 5u);
    EXPECT_TRUE(outline[2] == (Vertex{1, 1, 0, packed}));
    EXPECT_TRUE(outline[4] == outline[0]);

    // The arrow switches blending off; the axes are three lists.
    RenderDevice::SetBlendMode(RenderDevice::kBlendAdd);
    device->ClearLog();
    RenderDevice::DrawArrow(red);
    EXPECT_EQ(RenderDevice::GetBlendMode(), RenderDevice::kBlendNormal);
    EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(device->Count("DrawPrimitiveUP"), 2);
    EXPECT_EQ(device->lastUpCount, 4u);
    device->ClearLog();
    RenderDevice::DrawAxes(red, Quaternion(0, 0, 0, 1), 0.5f);
    EXPECT_EQ(device->Count("DrawPrimitiveUP"), 3);
    EXPECT_EQ(device->lastUpType, D3DPT_LINELIST);
    // Blue Z, alpha trunc(0.5 x 255); the half turn about +Y sends it to -Z.
    EXPECT_EQ(Vertices(*device)[1].color, 0x7F0000FFu);
    EXPECT_NEAR(Vertices(*device)[1].z, -1.5f, 1e-5f);
}

TEST_F(DebugDrawingTest, ASphereQueuesItsLinesWhichTheSceneDrawsInOneCallAndForgets) {
    CountingDevice* device = Start();
    const float sphere[4] = {1, 2, 3, 0.5f};
    AddDebugSphere(sphere, Color(1, 1, 1, 1), 0);
    EXPECT_TRUE(GetQueuedDebugLines().empty());
    AddDebugSphere(sphere, Color(1, 1, 1, 1), 4);
    const std::vector<DebugLine> lines = GetQueuedDebugLines();
    ASSERT_EQ(lines.size(), 64u);
    for (const DebugLine& line : lines)
        for (const Vector3& p : {line.mStart, line.mEnd}) {
            const Vector3 d = p - Vector3(1, 2, 3);
            EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 0.5f, 1e-5f);
        }
    // Band 0, step 1 of 8: along the top circle (the pole), then down to 45 degrees at
    // azimuth 45.
    EXPECT_NEAR(lines[1].mStart.y, 2.5f, 1e-6f);
    EXPECT_NEAR(lines[1].mEnd.x, 1.25f, 1e-5f);
    EXPECT_NEAR(lines[1].mEnd.y, 2.0f + 0.5f * std::cos(3.14159265f / 4), 1e-5f);
    EXPECT_NEAR(lines[1].mEnd.z, 3.25f, 1e-5f);
    FlushDebugLines();

    // Queued while the scene draws, drawn once after it inside its bracket, then gone.
    Scene scene;
    scene.SetName(String("debug.scene"));
    scene.Open();
    SphereQueuer queuer(scene);
    RenderDevice::SetWorldTransform(Vector3(5, 5, 5), Quaternion(0, 0, 0, 1), 2.0f);
    device->ClearLog();
    RenderFrame();
    EXPECT_EQ(device->Count("DrawPrimitiveUP"), 1);
    EXPECT_EQ(device->lastUpType, D3DPT_LINELIST);
    EXPECT_EQ(device->lastUpCount, 64u);
    ASSERT_EQ(Vertices(*device).size(), 128u);
    EXPECT_EQ(Vertices(*device)[0].color, RenderDevice::PackColor(Color(0, 1, 0, 0.5f)));
    const auto draw = std::find(device->log.begin(), device->log.end(), "DrawPrimitiveUP");
    const auto end = std::find(device->log.begin(), device->log.end(), "EndScene");
    EXPECT_LT(draw, end);
    EXPECT_TRUE(GetQueuedDebugLines().empty());
    EXPECT_EQ(RenderDevice::GetBlendMode(), RenderDevice::kBlendAlpha);
    EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_ZENABLE), 1u);
    EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_ZWRITEENABLE), 1u);
    EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_CLIPPING), 0u);
    EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_ZFUNC), uint32_t(D3DCMP_LESSEQUAL));
    EXPECT_EQ(RenderDevice::GetVertexShaderShadow(), nullptr);
    EXPECT_EQ(RenderDevice::GetTextureShadow(0), nullptr);
    // The world identity went to the device alone: the scene's world matrix stays.
    EXPECT_EQ(RenderDevice::GetWorldMatrix()(3, 0), 5.0f);

    // An empty queue touches nothing at all.
    scene.Close();
    RenderDevice::SetBlendMode(RenderDevice::kBlendAdd);
    device->ClearLog();
    FlushDebugLines();
    EXPECT_TRUE(device->log.empty());
    EXPECT_EQ(RenderDevice::GetBlendMode(), RenderDevice::kBlendAdd);
}

} // namespace
