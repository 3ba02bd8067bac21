// Cameras through real agents in a scene, a headless game window giving the
// client area.
#include <gtest/gtest.h>

#include <cmath>

#include "CameraFixture.h"
#include "app/GameWindow.h"
#include "platform/WindowSystem.h"
#include "resource/ModulePropertySets.h"
#include "scene/Camera.h"
#include "scene/CameraLayer.h"
#include "scene/Node.h"
#include "support/HeadlessPlatform.h"

namespace {

using CameraTest = CameraFixture;

TEST_F(CameraTest, ConversionsAndVisibility) {
    OpenWindow(800, 600);
    Camera* camera = OpenCameraScene();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetAgent().Get(), FindAgent(String("cam")).Get());
    EXPECT_FLOAT_EQ(camera->mHFOV, 60.0f);
    EXPECT_FLOAT_EQ(camera->mFarClip, 200.0f);

    float h = 0.0f, v = 0.0f;
    // The horizontal angle follows from the vertical one and the client area: 45 degrees times
    // 800/600 is 60, which here equals the camera's own mHFOV.
    camera->GetFieldOfView(h, v);
    EXPECT_EQ(v, 0.7853982f);
    EXPECT_NEAR(h, 60.0f * 0.017453292f, 1e-6f);

    // Straight ahead, and the camera's own position.
    Vector3 s = camera->WorldToScreen(Vector3(0, 0, 5));
    // Screen x and y are fractions of the client area, while z is the depth in world units.
    EXPECT_FLOAT_EQ(s.x, 0.5f);
    EXPECT_FLOAT_EQ(s.y, 0.5f);
    EXPECT_FLOAT_EQ(s.z, 5.0f);
    // At the camera itself there is no depth to divide by, so the answer carries this fixed,
    // slightly negative z. The exact comparison pins the constant.
    EXPECT_EQ(camera->WorldToScreen(Vector3()).z, -0.000001f);
    // +x is the screen's left, +y its top.
    s = camera->WorldToScreen(Vector3(1, 1, 5));
    EXPECT_LT(s.x, 0.5f);
    EXPECT_LT(s.y, 0.5f);

    // Whole pixels there and back.
    const Vector3 w = camera->ScreenToWorldAtDepth(600, 150, 10.0f);
    // Depth counts along the view axis, not along the ray: a pixel well off the centre still lands
    // on z = 10.
    EXPECT_FLOAT_EQ(w.z, 10.0f);
    s = camera->WorldToScreen(w);
    // The fractions are 0.75 and 0.25, which times 800 and 600 give the pixel that went in.
    EXPECT_NEAR(s.x * 800.0f, 600.0f, 1e-3f);
    EXPECT_NEAR(s.y * 600.0f, 150.0f, 1e-3f);
    // The rounding matters because the call takes whole pixels: a product of 599.9999 would
    // otherwise be cut to 599 and miss the starting point.
    const Vector3 back = camera->ScreenToWorldAtDepth(int(std::lround(s.x * 800.0f)), int(std::lround(s.y * 600.0f)), w.z);
    EXPECT_NEAR(back.x, w.x, 1e-4f);
    EXPECT_NEAR(back.y, w.y, 1e-4f);
    EXPECT_NEAR(back.z, w.z, 1e-4f);
    EXPECT_NEAR(camera->ScreenToWorldAtNearClip(400, 300).z, 0.01f, 1e-6f);

    // Visibility: ahead, behind, touching the far plane, just inside it.
    struct Case { const char* what; BoundingBox box; bool inView; bool fully; };
    // With the far plane at 200, a box that begins exactly there is outside, while one from 199 to
    // 201 is in view but not fully. At depth 10 the view reaches 10 * tan(30 degrees), about 5.77,
    // to each side, so x = 20 is well out.
    const Case cases[] = {
        {"ahead", Cube(Vector3(0, 0, 10), 1.0f), true, true},
        {"behind", Cube(Vector3(0, 0, -10), 1.0f), false, false},
        {"touches the far plane", BoundingBox(Vector3(-1, -1, 200), Vector3(1, 1, 201)), false, false},
        {"crosses the far plane", BoundingBox(Vector3(-1, -1, 199), Vector3(1, 1, 201)), true, false},
        {"off to the left", Cube(Vector3(20, 0, 10), 1.0f), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(camera->IsInView(c.box, kIdentity, kUnit), c.inView) << c.what;
        EXPECT_EQ(camera->IsFullyInView(c.box, kIdentity, kUnit), c.fully) << c.what;
    }
    // The object's placement and scale move the box.
    EXPECT_TRUE(camera->IsInView(Cube(Vector3(), 1.0f), Transform(Quaternion(), Vector3(0, 0, 10)), kUnit));
    // Unscaled, this cube would sit at z = 1 in front of the camera. The z scale of -10 moves its
    // centre to -10, so the answer is false only if the scale is applied.
    EXPECT_FALSE(camera->IsInView(Cube(Vector3(0, 0, 1), 0.1f), Transform(Quaternion(), Vector3()), Vector3(1, 1, -10)));
    EXPECT_TRUE(camera->IsViewPointInFrustum(Vector3(0, 0, 10)));
    // The point is closer than the near distance of 0.01; the next one lies past the far clip of
    // 200.
    EXPECT_FALSE(camera->IsViewPointInFrustum(Vector3(0, 0, 0.001f)));
    EXPECT_FALSE(camera->IsViewPointInFrustum(Vector3(0, 0, 201)));
    EXPECT_FALSE(camera->IsViewPointInFrustum(Vector3(20, 0, 10)));

    // "Cull Objects" false keeps everything in view, the full test still culls.
    SetKey("cam", "Cull Objects", false);
    EXPECT_TRUE(camera->IsInView(Cube(Vector3(0, 0, -10), 1.0f), kIdentity, kUnit));
    EXPECT_FALSE(camera->IsFullyInView(Cube(Vector3(0, 0, -10), 1.0f), kIdentity, kUnit));
    SetKey("cam", "Cull Objects", true);

    // Pixel measures.
    EXPECT_NEAR(camera->GetPixelScale(Vector3(0, 0, 10)), std::tan(h / 2.0f) * 10.0f * 0.2f, 1e-5f);
    // At distance d half the view is d * tan(30 degrees) wide. It equals one unit at about 1.732,
    // where that unit covers half of the 800 pixels, the 400 asked for.
    EXPECT_NEAR(camera->GetDistanceForPixels(400), 1.0f / std::tan(h / 2.0f), 1e-5f);
}

// The expected values come from the same quaternion the camera gets, so the test does not depend
// on which way a positive angle turns.
TEST_F(CameraTest, ATurnedCameraLooksAlongItsForwardAxis) {
    OpenWindow(800, 600);
    Quaternion turn;
    turn.SetAxisAngle(Vector3(0, 1, 0), 1.5707964f);
    Camera* camera = OpenCameraScene(Vector3(1, 2, 3), turn);
    ASSERT_NE(camera, nullptr);
    const Vector3 forward = turn * Vector3(0, 0, 1);
    const Vector3 ray = camera->ScreenToWorld(400, 300);
    // ScreenToWorld gives a direction. The camera stands at (1, 2, 3), so adding its position to
    // the result would fail here.
    EXPECT_NEAR(ray.x, forward.x, 1e-5f);
    EXPECT_NEAR(ray.y, forward.y, 1e-5f);
    EXPECT_NEAR(ray.z, forward.z, 1e-5f);
    // Seven units along the turned axis from the camera's place must come out at the screen's
    // centre with depth 7, which needs both rotation and position undone.
    const Vector3 ahead = Vector3(1, 2, 3) + forward * 7.0f;
    const Vector3 s = camera->WorldToScreen(ahead);
    EXPECT_NEAR(s.x, 0.5f, 1e-5f);
    EXPECT_NEAR(s.y, 0.5f, 1e-5f);
    EXPECT_NEAR(s.z, 7.0f, 1e-4f);
    EXPECT_TRUE(camera->IsInView(Cube(ahead, 0.5f), kIdentity, kUnit));
    EXPECT_FALSE(camera->IsInView(Cube(Vector3(1, 2, 3) - forward * 7.0f, 0.5f), kIdentity, kUnit));
}

TEST_F(CameraTest, AWiderClientAreaWidensTheViewAndTheSidePlanesFollowIt) {
    OpenWindow(800, 600);
    Camera* camera = OpenCameraScene();
    ASSERT_NE(camera, nullptr);
    // 35 degrees to the left: outside 4:3's 30, inside 16:9's 40.
    const BoundingBox edge = Cube(Vector3(10.0f * std::tan(35.0f * 0.017453292f), 0, 10), 0.05f);
    // The box sits at x = 10 * tan(35 degrees), about 7.0. At depth 10 the 4:3 view ends at about
    // 5.8 and the 16:9 view at about 8.4.
    EXPECT_FALSE(camera->IsInView(edge, kIdentity, kUnit));

    ASSERT_TRUE(mWindow.SetClientSize(1600, 900, false));
    float h = 0.0f, v = 0.0f;
    camera->GetFieldOfView(h, v);
    // The vertical angle stays at 45 degrees whatever the window's height; only the horizontal one
    // follows the shape, 45 * 16/9 = 80 degrees.
    EXPECT_EQ(v, 0.7853982f);
    EXPECT_NEAR(h, 0.7853982f * 16.0f / 9.0f, 1e-6f);
    EXPECT_TRUE(camera->IsInView(edge, kIdentity, kUnit));
    EXPECT_TRUE(camera->IsViewPointInFrustum(edge.GetCenter()));
}

TEST_F(CameraTest, AnEmptyClientAreaGivesNoNaNAndNoWindowGivesTheFixedAnswers) {
    OpenWindow(800, 600);
    Camera* camera = OpenCameraScene();
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(mWindow.SetClientSize(0, 0, false));
    // Makes sure the client area really is empty, since the answers below rest on it.
    PlatformRect client;
    WindowSystem::Get().GetClientRect(mWindow.GetHandle(), client);
    ASSERT_EQ(client.Width(), 0);

    // The outputs are left untouched when there is no area to measure, so a caller must set them
    // beforehand. The 7s make that visible.
    float h = 7.0f, v = 7.0f;
    camera->GetFieldOfView(h, v);
    EXPECT_EQ(h, 7.0f);
    EXPECT_EQ(v, 7.0f);
    const Vector3 zero = camera->WorldToScreen(Vector3(0, 0, 5));
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    EXPECT_EQ(camera->ScreenToWorld(1, 1).z, 1.0f);
    // With an empty client area the depth of 5 is ignored and the result has z = 1. Once the
    // window is gone, the same call below gives z = 0.
    EXPECT_EQ(camera->ScreenToWorldAtDepth(1, 1, 5.0f).z, 1.0f);
    EXPECT_EQ(camera->GetDistanceForPixels(10), 0.0f);
    EXPECT_EQ(camera->GetPixelScale(Vector3(0, 0, 5)), 0.0f);
    EXPECT_TRUE(Finite(camera->ScreenToWorldAtNearClip(3, 3)));
    EXPECT_TRUE(camera->IsInView(Cube(Vector3(0, 0, 10), 1.0f), kIdentity, kUnit));  // planes kept

    mWindow.Destroy();
    EXPECT_EQ(camera->ScreenToWorld(1, 1).z, 1.0f);
    EXPECT_EQ(camera->ScreenToWorldAtDepth(1, 1, 5.0f).z, 0.0f);
    EXPECT_EQ(camera->GetPixelScale(Vector3(0, 0, 5)), 0.0f);
}

TEST_F(CameraTest, WithoutAWindowTheSidePlanesStayZeroAndNothingIsInView) {
    Camera* camera = OpenCameraScene();
    ASSERT_NE(camera, nullptr);
    // The side planes are derived from the client area. Without one their normals stay zero and
    // the culling test rejects even a box straight ahead, until culling is switched off.
    EXPECT_EQ(camera->GetSidePlane(0).mNormal.x, 0.0f);
    EXPECT_FALSE(camera->IsInView(Cube(Vector3(0, 0, 10), 1.0f), kIdentity, kUnit));
    SetKey("cam", "Cull Objects", false);
    EXPECT_TRUE(camera->IsInView(Cube(Vector3(0, 0, 10), 1.0f), kIdentity, kUnit));
    // A camera without agent is never in view.
    Camera loose;
    EXPECT_FALSE(loose.IsInView(Cube(Vector3(0, 0, 10), 1.0f), kIdentity, kUnit));
}

TEST_F(CameraTest, CameraPushPushesOncePopsOnceAndDestructionPops) {
    OpenWindow(800, 600);
    Camera* camera = OpenCameraScene();
    ASSERT_NE(camera, nullptr);
    Scene& scene = *FindAgent(String("cam"))->GetScene();
    CameraLayer* layer = scene.GetCurrentCameraLayer();
    ASSERT_NE(layer, nullptr);
    // Depths are compared with this starting value, so the test does not depend on what the layer
    // already holds.
    const int base = layer->GetStackSize();

    // The second identical write must not push again, or the single pop below would leave the
    // camera on the stack.
    SetKey("cam", "Camera Push", true);
    SetKey("cam", "Camera Push", true);
    EXPECT_EQ(layer->GetStackSize(), base + 1);
    EXPECT_EQ(scene.GetViewCamera(), camera);
    SetKey("cam", "Camera Push", false);
    EXPECT_EQ(layer->GetStackSize(), base);
    SetKey("cam", "Camera Push", true);
    EXPECT_EQ(layer->GetStackSize(), base + 1);

    // The id is taken while the camera exists. After the removal the pointer dangles, and only a
    // lookup by id can show that the camera is gone.
    const uint32_t id = camera->GetWeakId();
    // The removal is only queued here; the next call carries it out. The camera is still pushed at
    // this point, so its destruction has an entry to pop.
    scene.QueueAgentRemoval(FindAgent(String("cam")).Get());
    scene.ProcessAgentRemovals();
    ASSERT_EQ(FindAgent(String("cam")).Get(), nullptr);
    EXPECT_EQ(layer->GetStackSize(), base);
    EXPECT_EQ(Camera::FromWeakId(id), nullptr);
}

}  // namespace
