#pragma once
// Scenes of a camera and selectable boxes, the game window open and active.
#include "CameraFixture.h"
#include "app/GameWindow.h"
#include "scene/Selectable.h"

class SelectableFixture : public CameraFixture {
public:
    void SetUp() override {
        CameraFixture::SetUp();
        OpenWindow(800, 600);
    }

    // A scene of that priority whose camera "<name>.cam" sits at the origin
    // looking along +z, pushed onto its layer.
    // Names carry the round: a name once cached stays cached.
    Scene& Room(const char* name, int priority) {
        const std::string unique = std::to_string(mRound) + name;
        Scene& scene = NewScene(unique.c_str());
        const std::string cam = unique + ".cam";
        mLastCam = cam;
        Scene::AgentInfo* info = Add(scene, cam.c_str());
        EXPECT_TRUE(info->mAgentSceneProps.AddParent(mModule));
        info->mAgentSceneProps.SetKeyValue<bool>(String("Camera Push"), true, true);
        scene.SetRenderPriority(priority);
        return scene;
    }
    // A selectable agent whose box spans min..max around its origin at `at`.
    Scene::AgentInfo* Box(Scene& scene, const char* name, Vector3 at, Vector3 min, Vector3 max,
                          bool gameSelectable = true) {
        Scene::AgentInfo* info = Add(scene, name, at);
        EXPECT_TRUE(info->mAgentSceneProps.AddParent(mSelectable));
        info->mAgentSceneProps.SetKeyValue<Vector3>(String("Extents Min"), min, true);
        info->mAgentSceneProps.SetKeyValue<Vector3>(String("Extents Max"), max, true);
        info->mAgentSceneProps.SetKeyValue<bool>(String("Game Selectable"), gameSelectable, true);
        return info;
    }
    Scene::AgentInfo* Cube(Scene& scene, const char* name, float z, bool gameSelectable = true) {
        return Box(scene, name, Vector3(0, 0, z), Vector3(-1, -1, -1), Vector3(1, 1, 1), gameSelectable);
    }
    int mRound = 0;
    std::string mLastCam;

    static std::string Picked(bool gameOnly = false, int x = 400, int y = 300) {
        Ptr<Agent> agent = GameWindow::AgentAtPosition(x, y, gameOnly);
        return agent ? agent->GetName().c_str() : "none";
    }

};
