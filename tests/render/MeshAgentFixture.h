#pragma once
// Mesh agents without a window: meshes made in memory, read back through the
// file reader (which fills their texture lists) and entered in the cache, and
// agents whose runtime properties derive from the mesh module's set, so the
// module's attach pass gives them their RenderObject_Mesh.
#include <string>
#include <vector>

#include "MeshFixture.h"
#include "render/objects/RenderObject_Mesh.h"
#include "resource/ModulePropertySets.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

class MeshAgentFixture : public MeshOnDevice {
protected:
    void SetUp() override {
        MeshOnDevice::SetUp();
        mModule = MakeSet("module_renderable.prop");
        LoadModuleHandles();
        mScene = std::make_unique<Scene>();
    }
    void TearDown() override {
        for (Ptr<Agent>& a : mAgents) Agent::Destroy(a);
        mAgents.clear();
        mScene.reset();
        ReleaseModuleHandles();
        mModule.Clear();
        MeshOnDevice::TearDown();
    }

    // The mesh as a read leaves it, entered in the cache as `name`.
    Handle<D3DMesh> Enter(const char* name, MeshBuilder& builder) {
        std::unique_ptr<D3DMesh> loaded = Load(Save(*builder.Build()));
        EXPECT_NE(loaded, nullptr);
        if (!loaded) return Handle<D3DMesh>();
        loaded->mName = name;
        return Handle<D3DMesh>(mCache->Create(String(name), loaded.release(), GetMetaClassDescription<D3DMesh>()));
    }
    // A grid of one cell per texture, each cell a set of two triangles drawn
    // with that texture (names without ".d3dtx").
    Handle<D3DMesh> Tiles(const char* name, const std::vector<std::string>& textures) {
        MeshBuilder b = MeshBuilder::Grid(name, int(textures.size()), 1);
        for (size_t i = 0; i < textures.size(); ++i) b.Set(int(6 * i), 2).mhDiffuseMap = Texture(textures[i]);
        return Enter(name, b);
    }

    // An agent of the scene whose runtime set has `parent` (the module set when
    // none is given) as parent, and the given own keys.
    Ptr<Agent> MakeAgent(const char* name, const Handle<PropertySet>& parent = Handle<PropertySet>()) {
        const std::string runtimeName = std::string(name) + " Runtime Properties";
        Handle<PropertySet> runtime = MakeSet(runtimeName.c_str());
        EXPECT_TRUE(Of(runtime).AddParent(parent.mpHandleObjectInfo ? parent : mModule));
        mAgents.push_back(Agent::Create(String(name), Ptr<Scene>(mScene.get())));
        mAgents.back()->SetProperties(runtime);
        return mAgents.back();
    }
    static RenderObject_Mesh* MeshObjectOf(const Ptr<Agent>& agent) {
        return RenderObject_Mesh::Of(agent.Get());
    }
    static PropertySet& Props(const Ptr<Agent>& agent) { return *PropertySet::Resolve(agent->GetProperties()); }
    // Sets one of the agent's own keys and lets the change reach the callbacks.
    template <class T>
    static void Key(const Ptr<Agent>& agent, const char* key, const T& value) {
        Props(agent).SetKeyValue(String(key), value, true);
        PropertySet::UpdateAll();
    }
    static std::string TextureOf(const RenderObject_Mesh::TextureInstance& instance) {
        return instance.mhTexture.GetObjectName().c_str();
    }

    Handle<PropertySet> mModule;
    std::unique_ptr<Scene> mScene;
    std::vector<Ptr<Agent>> mAgents;
};
