/*
 * Gives scene tests a full set of module property sets, a headless window and small helpers for
 * making and finding cameras. SetUp resets the platform, fills the sets and only then binds the
 * module handles; a derived fixture adds its sets through MakeMoreModuleSets on the way. A test
 * next calls OpenWindow if it needs a client area, and OpenCameraScene or its own scene code for
 * agents. TearDown unwinds in the order scenes, window, handles, platform, base fixture, so
 * nothing global carries over into the next test.
 */
#pragma once
// Scenes with camera agents and a headless game window giving the client area.
#include <gtest/gtest.h>

#include <cmath>

#include "SceneFixture.h"
#include "app/GameWindow.h"
#include "platform/WindowSystem.h"
#include "resource/ModulePropertySets.h"
#include "scene/Camera.h"
#include "scene/CameraLayer.h"
#include "scene/Node.h"
#include "support/HeadlessPlatform.h"

class CameraFixture : public SceneFixture {
public:
    void SetUp() override {
        SceneFixture::SetUp();
        HeadlessPlatform::ResetAll();
        mModule = MakeSet("module_camera.prop");
        PropertySet& module = Of(mModule);
        module.SetKeyValue<float>(String("Field of View"), 60.0f, true);
        module.SetKeyValue<float>(String("Clip Plane - Near"), 0.01f, true);
        module.SetKeyValue<float>(String("Clip Plane - Far"), 200.0f, true);
        module.SetKeyValue<bool>(String("Camera Push"), false, true);
        module.SetKeyValue<bool>(String("Cull Objects"), true, true);
        // Every module set is made before the handles bind to their records.
        mSelectable = MakeSet("module_selectable.prop");
        PropertySet& selectable = Of(mSelectable);
        selectable.SetKeyValue<Vector3>(String("Extents Min"), Vector3(-0.5f, -0.5f, -0.5f), true);
        selectable.SetKeyValue<Vector3>(String("Extents Max"), Vector3(0.5f, 0.5f, 0.5f), true);
        selectable.SetKeyValue<Color>(String("Selection Color"), Color(1, 1, 0, 1), true);
        selectable.SetKeyValue<bool>(String("Game Selectable"), true, true);
        mTrigger = MakeSet("module_trigger.prop");
        PropertySet& trigger = Of(mTrigger);
        // The trigger takes the selectable set as parent and then sets some of the same keys
        // itself: Game Selectable goes from true to false, and the extents in y from -0.5..0.5 to
        // 0..1, so the box stands on its origin. Selection Color is left to the parent.
        EXPECT_TRUE(trigger.AddParent(mSelectable));
        trigger.SetKeyValue<String>(String("Trigger Entered Callback"), String(), true);
        trigger.SetKeyValue<String>(String("Trigger Exited Callback"), String(), true);
        trigger.SetKeyValue<String>(String("Trigger Target Name"), String(), true);
        trigger.SetKeyValue<bool>(String("Trigger Enabled"), true, true);
        trigger.SetKeyValue<bool>(String("Game Selectable"), false, true);
        trigger.SetKeyValue<Vector3>(String("Extents Min"), Vector3(-0.5f, 0.0f, -0.5f), true);
        trigger.SetKeyValue<Vector3>(String("Extents Max"), Vector3(0.5f, 1.0f, 0.5f), true);
        mRolloverModule = MakeSet("module_rollover.prop");
        PropertySet& rollover = Of(mRolloverModule);
        rollover.SetKeyValue<Handle<PropertySet>>(String("Rollover Cursor Props"), Handle<PropertySet>(), true);
        rollover.SetKeyValue<String>(String("Rollover Text"), String(), true);
        rollover.SetKeyValue<Color>(String("Rollover Text Color"), Color(0, 0, 0, 1), true);
        rollover.SetKeyValue<Color>(String("Rollover Text Background Color"), Color(0, 0, 0, 1), true);
        mCursorModule = MakeSet("module_cursor.prop");
        PropertySet& cursor = Of(mCursorModule);
        cursor.SetKeyValue<float>(String("Cursor Size"), 32.0f, true);
        cursor.SetKeyValue<float>(String("Cursor Offset X"), 0.0f, true);
        cursor.SetKeyValue<float>(String("Cursor Offset Y"), 0.0f, true);
        cursor.SetKeyValue<Color>(String("Cursor Color"), Color(1, 1, 1, 1), true);
        MakeMoreModuleSets();
        LoadModuleHandles();
    }
    // Fixtures of other modules make their sets here, before the handles bind.
    virtual void MakeMoreModuleSets() {}
    void TearDown() override {
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
        // Runs whether or not the test called OpenWindow.
        mWindow.Destroy();
        // The creation size is set on the class, not on mWindow, so the size from OpenWindow would
        // otherwise outlive this test.
        GameWindow::SetCreationClientSize(-1, -1);
        // The bound handles let go before the fixture drops its own handles to the same sets
        // below.
        ReleaseModuleHandles();
        mModule = Handle<PropertySet>();
        mSelectable = Handle<PropertySet>();
        mTrigger = Handle<PropertySet>();
        mRolloverModule = Handle<PropertySet>();
        mCursorModule = Handle<PropertySet>();
        HeadlessPlatform::ResetAll();
        SceneFixture::TearDown();
    }

    // Opens and shows the window, then checks that the client area is exactly the size asked for,
    // since view shapes depend on it. A failed ASSERT returns from this method only; the calling
    // test carries on.
    void OpenWindow(int width, int height) {
        GameWindow::SetCreationClientSize(width, height);
        ASSERT_TRUE(mWindow.Create(0, PlatformRect{0, 0, width, height}, "Game"));
        WindowSystem::Get().Show(mWindow.GetHandle(), SW_SHOWNORMAL);
        PlatformRect client;
        ASSERT_TRUE(WindowSystem::Get().GetClientRect(mWindow.GetHandle(), client));
        ASSERT_EQ(client.Width(), width);
        ASSERT_EQ(client.Height(), height);
    }
    // A scene with a camera agent "cam" at `at` turned by `rot`, opened.
    Camera* OpenCameraScene(Vector3 at = Vector3(), Quaternion rot = Quaternion()) {
        Scene& scene = NewScene("view.scene");
        Scene::AgentInfo* info = scene.AddAgentInfo(String("cam"), Handle<PropertySet>(), at, rot, false);
        // The parent has to be in place before Open, which makes the agents from their entries.
        EXPECT_TRUE(info->mAgentSceneProps.AddParent(mModule));
        scene.Open();
        return CameraOfAgent("cam");
    }
    // Gives null when no agent has that name. The result is a bare pointer from the agent's node,
    // so use it only while the agent's scene is open.
    static Camera* CameraOfAgent(const char* name) {
        Ptr<Agent> agent = FindAgent(String(name));
        return agent ? agent->GetNode()->GetObjData<Camera>(String(), false) : nullptr;
    }
    // The agent must already be made, because both lookups are dereferenced directly.
    static PropertySet& Runtime(const char* name) { return *PropertySet::Resolve(FindAgent(String(name))->GetProperties()); }
    static void SetKey(const char* agent, const char* key, bool value) {
        Runtime(agent).SetKeyValue<bool>(String(key), value, true);
        PropertySet::UpdateAll();
    }
    // The second argument is half an edge: centre (0, 0, 5) with half 0.5 spans z from 4.5 to 5.5.
    static BoundingBox Cube(Vector3 centre, float half) {
        return BoundingBox(centre - Vector3(half, half, half), centre + Vector3(half, half, half));
    }
    static bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

    // These handles give tests access to the sets; they are filled in SetUp and emptied in
    // TearDown.
    Handle<PropertySet> mModule;
    Handle<PropertySet> mSelectable;
    Handle<PropertySet> mTrigger;
    Handle<PropertySet> mRolloverModule;
    Handle<PropertySet> mCursorModule;
    GameWindow mWindow;
    const Transform kIdentity{Quaternion(), Vector3()};
    const Vector3 kUnit{1.0f, 1.0f, 1.0f};
};
