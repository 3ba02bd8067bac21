#pragma once
// Scenes in a mounted game folder with a started script host, an object cache
// and the real agents: scenes are written as files and opened through the
// frame's scene step. Every scene is closed again and every cached one goes
// with the cache.
#include <string>
#include <vector>

#include "core/Seams.h"
#include "meta/MetaStream.h"
#include "meta/StreamTestSupport.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/SceneKeys.h"
#include "script/ScriptObjectFixture.h"

class SceneFixture : public ScriptObjectFixture {
protected:
    void SetUp() override {
        ScriptObjectFixture::SetUp();
        GetMetaClassDescription<Scene>();
    }
    void TearDown() override {
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
        mHandles.clear();
        ScriptObjectFixture::TearDown();
        EXPECT_EQ(Agent::GetCount(), 0);
    }

    // A scene held by the cache under `name`.
    Scene& NewScene(const char* name) {
        auto* scene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        scene->SetName(String(name));
        mHandles.emplace_back(mCache->Create(String(name), scene, GetMetaClassDescription<Scene>()));
        return *scene;
    }
    // The scene of that file name, read through the cache.
    Scene* Load(const char* name) {
        mHandles.emplace_back(String(name));
        return LoadedScene(mHandles.back());
    }
    void Write(Scene& scene, const char* fileName) {
        MetaStream out;
        ASSERT_TRUE(out.Open(mDir.Path(fileName), MetaStream::eMode_Write));
        PerformSerialize(&scene, GetMetaClassDescription<Scene>(), out);
        ASSERT_TRUE(out.Close());
    }
    static std::string Names(Scene& scene) {
        std::string names;
        for (Scene::AgentInfo* info = scene.mAgentList.mpHead; info; info = LinkedList<Scene::AgentInfo>::Next(info))
            names += (names.empty() ? "" : " ") + std::string(info->mAgentName.c_str());
        return names;
    }
    static void Attach(Scene::AgentInfo* info, const char* agent, const char* node) {
        info->mAgentSceneProps.SetKeyValue<bool>(SceneKeys::kAttached, true, true);
        info->mAgentSceneProps.SetKeyValue<String>(SceneKeys::kAttachAgent, String(agent), true);
        info->mAgentSceneProps.SetKeyValue<String>(SceneKeys::kAttachNode, String(node), true);
    }
    static Scene::AgentInfo* Add(Scene& scene, const char* name, Vector3 at = Vector3()) {
        return scene.AddAgentInfo(String(name), Handle<PropertySet>(), at, Quaternion(), false);
    }
    // The names of all live agents, oldest first.
    static std::string AgentNames() {
        std::string names;
        for (Agent* a = Agent::GetFirst(); a; a = Agent::GetNext(a))
            names += (names.empty() ? "" : " ") + std::string(a->GetName().c_str());
        return names;
    }

    MountedFolder mDir;
    std::vector<Handle<Scene>> mHandles;
    // The real agents in place of the fixture's stand-ins.
    ScopedSeamFill<decltype(Seams::ScriptAgents)> mRealAgents{Seams::ScriptAgents, &GetScriptAgentAccess};
};
