// Screen, picking, collision and camera functions as scripts call them, in a
// headless 800 x 600 game window whose view camera sits at the origin looking
// along +z: projection and picking, world points under screen points and the
// cursor, oriented selection boxes, and scenes without a view camera.
#include <cmath>
#include <string>

#include "AgentLuaValues.h"
#include "platform/WindowSystem.h"
#include "scene/SelectableFixture.h"

namespace {

class AgentScreenTest : public AgentLuaValues<SelectableFixture> {
protected:
    Camera* ViewCamera() { return CameraOfAgent(mLastCam.c_str()); }
    // A vector as v() writes it.
    std::string Shown(const Vector3& value) {
        lua_pushnumber(L, value.x);
        lua_setglobal(L, "vx");
        lua_pushnumber(L, value.y);
        lua_setglobal(L, "vy");
        lua_pushnumber(L, value.z);
        lua_setglobal(L, "vz");
        return Eval("v(V(vx, vy, vz))");
    }
    static size_t Errors() { return On("ScriptError").size(); }
    // A selectable agent at `at` whose box spans min..max (no game-selectable test here).
    void Boxed(Scene& scene, const char* name, Vector3 at, Vector3 min, Vector3 max) {
        Box(scene, name, at, min, max);
    }
};

TEST_F(AgentScreenTest, AgentsProjectAndArePickedAtScreenPositionsAndUnderTheCursor) {
    Scene& scene = Room("room.scene", 0);
    Cube(scene, "front", 10);
    Cube(scene, "behind", 20);
    Add(scene, "corner", Vector3(0, 0, 30));
    Boxed(scene, "tall", Vector3(5, 0, 10), Vector3(0, 0, 0), Vector3(0, 2, 0));
    scene.Open();
    Camera* camera = ViewCamera();
    ASSERT_NE(camera, nullptr);

    EXPECT_EQ(Eval("v(AgentGetScreenPos('front'))"), "0.5 0.5 10");
    EXPECT_EQ(Eval("v(AgentGetSelectionScreenPos('front'))"), "0.5 0.5 10");
    // The box's centre one unit above the agent, in the agent's own frame.
    EXPECT_EQ(Eval("v(AgentGetSelectionScreenPos('tall'))"),
              Shown(camera->WorldToScreen(Vector3(5, 1, 10))));
    ASSERT_EQ(Run("AgentSetRot('tall', V(90, 0, 0))"), "");
    EXPECT_EQ(Eval("v(AgentGetSelectionScreenPos('tall'))"),
              Shown(camera->WorldToScreen(Vector3(5, 0, 11))));
    // Without a selectable, the agent's own position.
    EXPECT_EQ(Eval("v(AgentGetSelectionScreenPos('corner'))"), "0.5 0.5 30");

    EXPECT_EQ(Eval("AgentGetName(AgentAtScreenPos({x = 0.5, y = 0.5}))"), "front");
    EXPECT_EQ(Eval("AgentAtScreenPos({x = 0.01, y = 0.01})"), "nil");
    // A string reports and picks at the top-left: put a box there first.
    ASSERT_EQ(Run("AgentSetWorldPos('behind', AgentGetWorldPosFromScreenPos('behind', {x = 0, y = "
                  "0}, 20))"),
              "");
    EXPECT_EQ(Errors(), 0u);
    EXPECT_EQ(Eval("AgentGetName(AgentAtScreenPos('middle'))"), "behind");
    EXPECT_EQ(Errors(), 1u);
    ASSERT_EQ(Run("AgentSetPos('behind', V(0, 0, 20))"), "");

    // The cursor over both: the front one is picked, both are under it.
    GameWindow::SetCursorPosition(PlatformPoint{400, 300});
    EXPECT_EQ(Eval("AgentGetName(AgentAtCursorPos())"), "front");
    EXPECT_EQ(Eval("AgentIsUnderCursor('behind')"), "true");
    EXPECT_EQ(Eval("AgentIsUnderCursor('corner')"), "false");
    EXPECT_EQ(Eval("AgentIsUnderCursor('nobody')"), "false");

    // Inactive: no picks, but the hit test still answers.
    WindowSystem::Get().Deactivate(true);
    EXPECT_EQ(Eval("AgentAtCursorPos()"), "nil");
    EXPECT_EQ(Eval("AgentAtScreenPos({x = 0.5, y = 0.5})"), "nil");
    EXPECT_EQ(Eval("AgentIsUnderCursor('behind')"), "true");

    // Counts and wild numbers.
    Reports().clear();
    EXPECT_EQ(Eval("select('#', AgentAtCursorPos(1))"), "0");
    EXPECT_EQ(Errors(), 1u);
    Reports().clear();
    WindowSystem::Get().Activate(mWindow.GetHandle());
    EXPECT_EQ(Eval("AgentAtScreenPos({x = 1e30, y = 0/0})"), "nil");
    EXPECT_EQ(Eval("AgentAtScreenPos({x = -1e30, y = 1/0})"), "nil");
    EXPECT_EQ(Eval("v(AgentGetScreenPos('nobody'))"), "nil");
    EXPECT_EQ(Errors(), 3u);  // the two positions of no finite number, the name of no agent
}

TEST_F(AgentScreenTest, WorldPointsUnderScreenPointsAndTheCursorAreClampedToTheClientArea) {
    Scene& scene = Room("room.scene", 0);
    Cube(scene, "a", 10);
    Add(scene, "b", Vector3(0, 0, 15));
    Add(scene, "p", Vector3(3, 0, 0));
    scene.Open();
    Camera* camera = ViewCamera();
    ASSERT_NE(camera, nullptr);
    // Two arguments: the camera's near clip is the depth.
    EXPECT_EQ(Eval("v(AgentGetWorldPosFromScreenPos('a', {x = 0.5, y = 0.5}))"),
              Shown(camera->ScreenToWorldAtDepth(400, 300, camera->mNearClip)));
    EXPECT_EQ(Eval("v(AgentGetWorldPosFromScreenPos('a', {x = 0.5, y = 0.5}, 10))"), "0 0 10");
    EXPECT_EQ(Eval("v(AgentGetWorldPosFromScreenPos('a', {x = 2, y = 2}, 10))"),
              Shown(camera->ScreenToWorldAtDepth(800, 600, 10)));
    EXPECT_EQ(Eval("v(AgentGetWorldPosFromScreenPos('a', {x = -1, y = 0.25}, 10))"),
              Shown(camera->ScreenToWorldAtDepth(0, 150, 10)));
    EXPECT_EQ(Eval("v(AgentGetWorldPosFromScreenPos('nobody', {x = 0.5, y = 0.5}, 10))"), "nil");

    // Set through an attached agent: the world point is reached all the same.
    ASSERT_EQ(Run("AgentAttach('b', 'p')  AgentSetRot('p', V(0, 90, 0))"
                  "  AgentSetWorldPosFromScreenPos('b', {x = 0.25, y = 0.75}, 12)"),
              "");
    EXPECT_EQ(Eval("v(AgentGetWorldPos('b'))"), Shown(camera->ScreenToWorldAtDepth(200, 450, 12)));

    // The cursor: the agent moves under it and keeps its world z.
    ASSERT_EQ(Run("AgentSetWorldPos('b', V(1, 1, 15))"), "");
    GameWindow::SetCursorPosition(PlatformPoint{600, 150});
    const std::string under = Shown(camera->ScreenToWorldAtDepth(600, 150, 15));
    EXPECT_EQ(Eval("v(AgentGetWorldPosFromCursorPos('b'))"), under);
    EXPECT_EQ(Eval("v(AgentGetWorldPos('b'))"), "1 1 15");
    ASSERT_EQ(Run("AgentSetWorldPosFromCursorPos('b')"), "");
    EXPECT_EQ(Eval("v(AgentGetWorldPos('b'))"), under);
    EXPECT_EQ(Eval("r(AgentGetWorldPos('b').z)"), "15");
    // A cursor beyond the client area is clamped.
    GameWindow::SetCursorPosition(PlatformPoint{5000, -40});
    EXPECT_EQ(Eval("v(AgentGetWorldPosFromCursorPos('b'))"),
              Shown(camera->ScreenToWorldAtDepth(800, 0, 15)));
    EXPECT_EQ(Eval("v(AgentGetWorldPosFromCursorPos('nobody'))"), "nil");
    EXPECT_EQ(Errors(), 2u);  // the names of no agent
}

TEST_F(AgentScreenTest, WithoutAViewCameraNothingIsProjectedAndNothingMoves) {
    Scene& scene = NewScene("dark.scene");
    Cube(scene, "a", 10);
    scene.Open();
    ASSERT_EQ(scene.GetViewCamera(), nullptr);
    GameWindow::SetCursorPosition(PlatformPoint{400, 300});
    for (const char* call : {"v(AgentGetScreenPos('a'))", "v(AgentGetSelectionScreenPos('a'))",
                             "v(AgentGetWorldPosFromScreenPos('a', {x = 0.5, y = 0.5}))",
                             "v(AgentGetWorldPosFromScreenPos('a', {x = 0.5, y = 0.5}, 3))",
                             "v(AgentGetWorldPosFromCursorPos('a'))", "AgentGetCamera('a')"})
        EXPECT_EQ(Eval(call), "nil") << call;
    ASSERT_EQ(Run("AgentSetWorldPosFromScreenPos('a', {x = 0.1, y = 0.1}, 3)  "
                  "AgentSetWorldPosFromCursorPos('a')"),
              "");
    EXPECT_EQ(Eval("v(AgentGetWorldPos('a'))"), "0 0 10");
    EXPECT_EQ(Eval("r(AgentGetPixelScale('a'))"), "1");
    EXPECT_EQ(Eval("AgentIsOnScreen('a')"), "false");
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(AgentScreenTest, OrientedSelectionBoxesCollideAndContain) {
    Scene& scene = NewScene("boxes.scene");
    // A rod along X, a small cube, a container, a box flush with its +X face.
    Boxed(scene, "rod", Vector3(), Vector3(-2, -0.2f, -0.2f), Vector3(2, 0.2f, 0.2f));
    Boxed(scene, "cube", Vector3(0, 0, 1.5f), Vector3(-0.2f, -0.2f, -0.2f),
          Vector3(0.2f, 0.2f, 0.2f));
    Boxed(scene, "bin", Vector3(), Vector3(-1, -1, -0.3f), Vector3(1, 1, 0.3f));
    Boxed(scene, "flush", Vector3(), Vector3(0, -0.3f, -0.3f), Vector3(1, 0.3f, 0.3f));
    Boxed(scene, "stick", Vector3(), Vector3(-0.9f, -0.1f, -0.1f), Vector3(0.9f, 0.1f, 0.1f));
    Boxed(scene, "slab", Vector3(), Vector3(-0.5f, -0.05f, -0.25f), Vector3(0.5f, 0.05f, 0.25f));
    Add(scene, "plain", Vector3());
    scene.Open();
    struct Case {
        const char* setup;
        const char* test;
        const char* result;
    };
    const Case cases[] = {
        {"", "AgentCollide('rod', 'cube')", "false"},
        {"AgentSetRot('rod', V(0, 90, 0))", "AgentCollide('rod', 'cube')", "true"},
        {"", "AgentCollide('cube', 'rod')", "true"},
        {"AgentSetRot('rod', V(0, 0, 0))  AgentSetPos('cube', V(1.5, 0, 0))",
         "AgentCollide('rod', 'cube')", "true"},
        {"AgentSetRot('rod', V(0, 90, 0))", "AgentCollide('rod', 'cube')", "false"},
        {"", "AgentContaining('bin', 'flush')", "true"},
        {"", "AgentContaining('flush', 'bin')", "false"},
        {"", "AgentContaining('bin', 'bin')", "true"},
        {"AgentSetPos('flush', V(0.001, 0, 0))", "AgentContaining('bin', 'flush')", "false"},
        {"", "AgentContaining('bin', 'stick')", "true"},
        {"AgentSetRot('stick', V(0, 90, 0))", "AgentContaining('bin', 'stick')", "false"},
        {"AgentSetRot('bin', V(0, 90, 0))", "AgentContaining('bin', 'stick')", "true"},
        {"AgentSetRot('bin', V(0, 0, 0))", "AgentContaining('bin', 'slab')", "true"},
        // Turned 45 degrees its min and max corners stay inside; two others stick out.
        {"AgentSetRot('slab', V(0, 45, 0))", "AgentContaining('bin', 'slab')", "false"},
        {"AgentSetRot('slab', V(20, 45, 10))", "AgentContaining('slab', 'slab')", "true"},
        {"AgentSetPos('slab', V(3.3, -1.7, 0.9))  AgentSetRot('slab', V(37, -71, 123))",
         "AgentContaining('slab', 'slab')", "true"},
        {"", "AgentCollide('plain', 'bin')", "false"},
        {"", "AgentContaining('bin', 'plain')", "false"},
        {"", "AgentCollide('bin', 'nobody')", "false"},
        {"", "AgentContaining('nobody', 'bin')", "false"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(c.setup), "") << c.setup;
        EXPECT_EQ(Eval(c.test), c.result) << c.setup << " / " << c.test;
    }
    EXPECT_EQ(Errors(), 2u);  // the names of no agent
}

TEST_F(AgentScreenTest, CameraSceneScaleSelectionCentreAndVisibility) {
    Scene& scene = Room("room.scene", 0);
    Cube(scene, "near", 10);
    Cube(scene, "far", 20);
    Cube(scene, "back", -10);
    Add(scene, "plain", Vector3(0, 0, 10));
    Boxed(scene, "tall", Vector3(1, 2, 3), Vector3(0, 0, 0), Vector3(0, 2, 0));
    scene.Open();

    EXPECT_EQ(Eval("AgentGetName(AgentGetCamera('near'))"), mLastCam);
    EXPECT_EQ(Eval("AgentGetCamera('nobody')"), "nil");
    EXPECT_EQ(Eval("type(AgentGetScene('near'))"), "table");
    EXPECT_EQ(Eval("AgentGetScene('near') == AgentGetScene('far')"), "true");
    EXPECT_EQ(Eval("AgentGetScene('nobody')"), "nil");

    ASSERT_EQ(Run("s1 = AgentGetPixelScale('near')  s2 = AgentGetPixelScale('far')"), "");
    EXPECT_GT(Number("s1"), 0.0);
    EXPECT_NEAR(Number("s2"), 2 * Number("s1"), 1e-5);
    // tan of half the horizontal angle (the vertical 45 degrees widened by 800 / 600), times depth,
    // times 0.2.
    EXPECT_NEAR(Number("s1"),
                std::tan(0.5 * 45.0 * 3.14159265 / 180.0 * 800.0 / 600.0) * 10.0 * 0.2, 1e-3);
    EXPECT_EQ(Eval("r(AgentGetPixelScale('nobody'))"), "1");

    ASSERT_EQ(Run("AgentSetRot('tall', V(90, 0, 0))"), "");
    EXPECT_EQ(Eval("v(AgentGetSelectionCenter('tall'))"), "0 1 0");
    EXPECT_EQ(Eval("v(AgentGetSelectionCenter('tall', true))"), "1 2 4");
    EXPECT_EQ(Eval("v(AgentGetSelectionCenter('tall', true, 1))"), "0 1 0");
    EXPECT_EQ(Eval("v(AgentGetSelectionCenter('plain', true))"), "nil");
    EXPECT_EQ(Eval("v(AgentGetSelectionCenter('nobody'))"), "nil");

    EXPECT_EQ(Eval("AgentIsOnScreen('near')"), "true");
    EXPECT_EQ(Eval("AgentIsOnScreen('back')"), "false");
    EXPECT_EQ(Eval("AgentIsOnScreen('plain')"), "false");
    EXPECT_EQ(Eval("AgentIsOnScreen('nobody')"), "false");
    // Culling off on the camera: everything counts as in view.
    SetKey(mLastCam.c_str(), "Cull Objects", false);
    EXPECT_EQ(Eval("AgentIsOnScreen('back')"), "true");
    EXPECT_EQ(Errors(), 5u);  // the names of no agent
}

} // namespace
