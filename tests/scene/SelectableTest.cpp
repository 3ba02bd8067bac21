// Selectables and picking through the game window, on scenes of camera and
// box agents.
#include <gtest/gtest.h>

#include "SelectableFixture.h"
#include "app/GameWindow.h"
#include "scene/RenderObjectInterface.h"
#include "scene/RenderObject_Selectable.h"
#include "scene/Selectable.h"

namespace {

using SelectableTest = SelectableFixture;

TEST_F(SelectableTest, TheKeysReachTheSelectableAndItJoinsTheRenderListAtPriority1000) {
    Scene& scene = Room("room.scene", 0);
    // The extents differ on each axis, so a mix-up of axes or of the two corners would show in the
    // checks below.
    Box(scene, "crate", Vector3(0, 0, 10), Vector3(-1, -2, -3), Vector3(1, 2, 3), false);
    scene.Open();
    Selectable* crate = Selectable::Of(FindAgent(String("crate")).Get());
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->mBoundingBox.mMin.z, -3.0f);
    EXPECT_EQ(crate->mBoundingBox.mMax.y, 2.0f);
    EXPECT_FALSE(crate->mbGameSelectable);
    // Box sets no colour, so these components come from the defaults of the selectable's property
    // set.
    EXPECT_EQ(crate->mSelectionColor.g, 1.0f);
    EXPECT_EQ(crate->mSelectionColor.b, 0.0f);
    int selectables = 0;
    for (RenderObjectInterface* o = scene.GetRenderList().mpHead; o; o = LinkedList<RenderObjectInterface>::Next(o)) {
        // The render list holds objects of different classes; those that are not selectables are
        // passed over and not counted.
        auto* object = dynamic_cast<RenderObject_Selectable*>(o);
        if (!object) continue;
        ++selectables;
        EXPECT_EQ(object->GetRenderPriority(), 1000);
        EXPECT_EQ(object->GetSelectable(), crate);
        EXPECT_EQ(object->GetAgent().Get(), FindAgent(String("crate")).Get());
    }
    EXPECT_EQ(selectables, 1);
    EXPECT_EQ(Selectable::GetList().mCount, 1);
    scene.Close();
    EXPECT_EQ(Selectable::GetList().mCount, 0);
    EXPECT_EQ(scene.GetRenderList().mCount, 0);
}

TEST_F(SelectableTest, PickingPrefersPriorityThenDistanceThenAge) {
    struct Case {
        const char* what;
        // Fills the scenes through the fixture without opening them; the loop opens them
        // afterwards. A lambda without captures converts to this plain function pointer.
        void (*build)(SelectableTest&);
        const char* picked;
        const char* pickedGameOnly;
    };
    const Case cases[] = {
        {"nearest of one scene",
         [](SelectableTest& t) {
             Scene& s = t.Room("a.scene", 0);
             // The farther cube is added first, so picking by age would give the wrong one. The
             // front faces lie at z 29 and 9.
             t.Cube(s, "far", 30);
             t.Cube(s, "near", 10);
         },
         "near", "near"},
        {"a camera inside a box never picks it",
         [](SelectableTest& t) {
             Scene& s = t.Room("a.scene", 0);
             t.Box(s, "around", Vector3(), Vector3(-5, -5, -5), Vector3(5, 5, 5));
         },
         "none", "none"},
        {"a higher scene priority beats a nearer hit",
         [](SelectableTest& t) {
             // The hits are at z 9 in the scene of priority 0 and at z 29 in that of priority 5:
             // distance counts only between scenes of equal priority.
             t.Cube(t.Room("low.scene", 0), "near", 10);
             t.Cube(t.Room("high.scene", 5), "far", 30);
         },
         "far", "far"},
        {"equal t goes to the older",
         [](SelectableTest& t) {
             Scene& s = t.Room("a.scene", 0);
             // Both front faces lie at z 9, so the distances tie and the selectable made first
             // wins.
             t.Cube(s, "older", 10);
             t.Cube(s, "younger", 10);
         },
         "older", "older"},
        {"the game-only flag passes over one and picks the one behind",
         [](SelectableTest& t) {
             Scene& s = t.Room("a.scene", 0);
             t.Cube(s, "behind", 30);
             t.Cube(s, "tool", 10, false);
         },
         "tool", "behind"},
        {"the camera's own agent is never picked",
         [](SelectableTest& t) {
             Scene& s = t.Room("a.scene", 0);
             // The camera's own entry is given a box from z 2 to 3, straight ahead of the camera.
             // The ray would hit it, so only leaving out that agent explains the result of none.
             Scene::AgentInfo* cam = s.FindAgentInfo(String(t.mLastCam.c_str()));
             EXPECT_TRUE(cam->mAgentSceneProps.AddParent(t.mSelectable));
             cam->mAgentSceneProps.SetKeyValue<Vector3>(String("Extents Min"), Vector3(-1, -1, 2), true);
             cam->mAgentSceneProps.SetKeyValue<Vector3>(String("Extents Max"), Vector3(1, 1, 3), true);
         },
         "none", "none"},
        {"a scene below -10000 is never picked",
         [](SelectableTest& t) { t.Cube(t.Room("deep.scene", -10001), "lost", 10); },
         "none", "none"},
        {"a scene at -10000 is",
         [](SelectableTest& t) { t.Cube(t.Room("deep.scene", -10000), "kept", 10); },
         "kept", "kept"},
        {"an edge crossing hits",
         [](SelectableTest& t) {
             // The box runs from 0 to 1 in x and y, so the ray along the z axis touches it just
             // along the edge at x 0, y 0.
             t.Box(t.Room("a.scene", 0), "edge", Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(1, 1, 1));
         },
         "edge", "edge"},
        {"a far end inside a huge box hits",
         [](SelectableTest& t) {
             // The box spans z 9900 to 10100, so the ray enters it but ends before coming out on
             // the other side.
             t.Box(t.Room("a.scene", 0), "huge", Vector3(0, 0, 10000), Vector3(-100, -100, -100),
                 Vector3(100, 100, 100));
         },
         "huge", "huge"},
        {"missed off to the side",
         [](SelectableTest& t) { t.Box(t.Room("a.scene", 0), "aside", Vector3(5, 0, 10), Vector3(-1, -1, -1), Vector3(1, 1, 1)); },
         "none", "none"},
    };
    for (const Case& c : cases) {
        c.build(*this);
        for (Handle<Scene>& h : mHandles) LoadedScene(h)->Open();
        // The default point 400, 300 is the centre of the 800 by 600 window, where the ray runs
        // along the camera's +z axis.
        EXPECT_EQ(Picked(false), c.picked) << c.what;
        EXPECT_EQ(Picked(true), c.pickedGameOnly) << c.what;
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
        // The closed scenes' handles are dropped so that the next round opens only its own.
        // Raising mRound renames the scenes, from "0a.scene" to "1a.scene", because a name once
        // cached would bring back the old one.
        mHandles.clear();
        ++mRound;
    }
}

TEST_F(SelectableTest, HiddenAgentsAndScenesAreSkippedAndAnInactiveWindowPicksNothing) {
    Scene& scene = Room("a.scene", 0);
    Cube(scene, "near", 10);
    Cube(scene, "far", 30);
    scene.Open();
    Ptr<Agent> near = FindAgent(String("near"));
    near->SetHidden(true);
    EXPECT_EQ(Picked(), "far");
    EXPECT_TRUE(GameWindow::IsPointOverAgent(near, PlatformPoint{400, 300}));  // hit test ignores hiding
    // The point near the corner sends the ray well past the cube, which is only 2 wide at z 10.
    EXPECT_FALSE(GameWindow::IsPointOverAgent(near, PlatformPoint{10, 10}));
    near->SetHidden(false);
    EXPECT_EQ(Picked(), "near");
    scene.SetHidden(true);
    EXPECT_EQ(Picked(), "none");
    scene.SetHidden(false);

    // Picking depends on the window being active, while the test of a single agent that follows
    // does not.
    WindowSystem::Get().Deactivate(true);
    EXPECT_EQ(Picked(), "none");
    EXPECT_TRUE(GameWindow::IsPointOverAgent(near, PlatformPoint{400, 300}));
    // The camera's agent has no selectable, so there is no box to hit and the answer is false.
    EXPECT_FALSE(GameWindow::IsPointOverAgent(FindAgent(String(mLastCam.c_str())), PlatformPoint{400, 300}));
}

}  // namespace
