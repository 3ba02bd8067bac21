/*
 * Opens scenes whose agents bind to navigation cameras, and gives tests short ways to write keys
 * and read the solved pose. Module sets are made first, OpenNavScene then attaches them as parents
 * and opens the scene, and Key writes to an agent's runtime set and delivers the change before it
 * returns. Delivering a key is not a solve: a test still calls NavCam::UpdateAll or Settle.
 * Animations built here stay alive through mResources, which is emptied only after the scenes that
 * use them are closed.
 */
#pragma once
// A headless scene for navigation cameras: "cam" and "cam2" have the camera and
// navigation-camera modules, "camonly" the camera module alone, "navonly" the
// navigation-camera module alone; "target", "cam_nav" and "plain" are plain
// agents. "cam" is the view camera; the frame time averages 0.02 s.
#include <cmath>
#include <vector>

#include "CameraFixture.h"
#include "anim/AnimationManager.h"
#include "anim/KeyframedValue.h"
#include "core/FrameClock.h"
#include "scene/NavCam.h"
#include "scene/NavCamKeys.h"

class NavCamFixture : public CameraFixture {
public:
    void SetUp() override {
        CameraFixture::SetUp();
        // The easing step is this time multiplied by the dampening: 0.02 * 5 = 0.1 of the way per
        // solve. It is a global, so TearDown puts it back to zero.
        gAverageFrameTime = 0.02f;
        OpenWindow(800, 600);
    }
    void MakeMoreModuleSets() override {
        mNav = MakeSet("module_nav_cam.prop");
        NavCam::AddModuleKeys(Of(mNav));
    }
    void TearDown() override {
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
        gAverageFrameTime = 0.0f;
        mResources.clear();
        mNav = Handle<PropertySet>();
        CameraFixture::TearDown();
    }

    Scene& OpenNavScene(const char* name = "nav.scene") {
        Scene& scene = NewScene(name);
        // "cam" sees "target" off to one side, while "cam2" shares its x of 3 and sees it centred.
        // "cam_nav" stands 4 beyond "target" along z, which puts the conversation midpoint at z =
        // 12.
        WithModules(scene, "cam", Vector3(1, 0, 0), {mModule, mNav});
        WithModules(scene, "cam2", Vector3(3, 0, -1), {mModule, mNav});
        WithModules(scene, "camonly", Vector3(), {mModule});
        WithModules(scene, "navonly", Vector3(), {mNav});
        Add(scene, "target", Vector3(3, 0, 10));
        Add(scene, "cam_nav", Vector3(3, 0, 14));
        Add(scene, "plain");
        scene.Open();
        // Comes after Open, because the camera is looked up through the agent that opening
        // creates.
        scene.SetCamera(CameraOfAgent("cam"));
        return scene;
    }
    static Scene::AgentInfo* WithModules(Scene& scene, const char* name, Vector3 at,
                                         std::initializer_list<Handle<PropertySet>> modules) {
        Scene::AgentInfo* info = scene.AddAgentInfo(String(name), Handle<PropertySet>(), at, Quaternion(), false);
        // AddAgentInfo takes a single module, so the entry is made without one and the modules are
        // added as parents of its scene properties. This has to happen before the scene opens.
        for (const Handle<PropertySet>& module : modules) EXPECT_TRUE(info->mAgentSceneProps.AddParent(module));
        return info;
    }

    // Gives null unless the agent has both modules.
    static NavCam* Nav(const char* agent) { return NavCam::Of(FindAgent(String(agent)).Get()); }
    static Node* NodeOf(const char* agent) { return FindAgent(String(agent))->GetNode().Get(); }
    template <class T>
    static void Key(const char* agent, const char* key, const T& value) {
        Runtime(agent).SetKeyValue<T>(String(key), value, true);
        PropertySet::UpdateAll();
    }
    static void Mode(const char* agent, NavCam::Mode mode) {
        Key(agent, NavCamKeys::kMode, NavCam::EnumMode{{}, mode});
    }
    static void Animation(const char* agent, const char* name) {
        AnimOrChore animation;
        animation.SetName(String(name));
        Key(agent, NavCamKeys::kAnimation, animation);
    }

    // A camera animation in the cache: the camera slides along x from
    // (-5, 0, 0) to (5, 0, 0) over `length` seconds facing +z, its field of
    // view held at `fov`; a value of each kind only when asked for.
    HandleObjectInfo* CameraAnimation(const char* name, float length, float fov, bool position = true,
                                      bool rotation = true) {
        auto* animation = new ::Animation;
        animation->mName = String(name);
        if (position) {
            // The slide covers 10 units in `length` seconds. With a length of 10 this makes x =
            // time - 5, so time 6.2345 puts the camera at x = 1.2345.
            auto* slide = new KeyframedValue<Vector3>;
            slide->mName = String("absoluteNode");
            slide->mFlags = eValueFlag_RootMotion;
            slide->AddKey(0.0f, Vector3(-5, 0, 0), KeyframedValueInterface::eTangentKnot);
            slide->AddKey(length, Vector3(5, 0, 0), KeyframedValueInterface::eTangentKnot);
            animation->AddValue(slide);
        }
        if (rotation) {
            auto* facing = new KeyframedValue<Quaternion>;
            facing->mName = String("absoluteNode");
            facing->mFlags = eValueFlag_RootMotion;
            facing->AddKey(0.0f, Quaternion(), KeyframedValueInterface::eTangentKnot);
            facing->AddKey(length, Quaternion(), KeyframedValueInterface::eTangentKnot);
            animation->AddValue(facing);
        }
        auto* field = animation->AddKeyframedFloat(String("Field of View"));
        field->mFlags = eValueFlag_Property;
        field->AddKey(0.0f, fov, KeyframedValueInterface::eTangentKnot);
        field->AddKey(length, fov, KeyframedValueInterface::eTangentKnot);
        animation->mLength = length;
        // The handle kept here holds the animation for the rest of the test, and with it the
        // pointer returned below.
        mResources.emplace_back(mCache->Create(String(name), animation, GetMetaClassDescription<::Animation>()));
        return mResources.back().mpHandleObjectInfo;
    }

    // The rotation that looks from `from` toward `to`.
    static Quaternion Facing(const Vector3& from, const Vector3& to) {
        // The two points must differ, as a zero vector has no direction to normalize.
        Quaternion q;
        q.SetLookDirection((to - from).Normalize());
        return q;
    }
    // Comparing where rotations look, and not their components, treats q and -q as equal; roll
    // about the line of sight goes unseen.
    static Vector3 Forward(const Quaternion& q) { return q * Vector3(0, 0, 1); }
    static void ExpectNear(const Vector3& got, const Vector3& want, float tolerance = 1e-4f) {
        EXPECT_NEAR(got.x, want.x, tolerance);
        EXPECT_NEAR(got.y, want.y, tolerance);
        EXPECT_NEAR(got.z, want.z, tolerance);
    }

    bool Bool(const char* global) {
        lua_getglobal(L, global);
        // A missing global or one that is not a boolean reads as false. The pop below balances the
        // value pushed above.
        const bool value = lua_isboolean(L, -1) && lua_toboolean(L, -1);
        lua_pop(L, 1);
        return value;
    }
    // Console reports holding `text`.
    static int ReportsNaming(const char* text) {
        int count = 0;
        for (const Report& report : Reports())
            if (report.text.find(text) != std::string::npos) ++count;
        return count;
    }

    Handle<PropertySet> mNav;
    std::vector<HandleBase> mResources;
};
