// The light-group functions of "LuaShader" in their category, and
// ShaderSetLightGroup on a mesh agent over a game folder holding crate.d3dmesh
// (one set on wood.d3dtx, one on stone.d3dtx): the chosen property set gets
// every diffuse texture of the mesh mapped to the group, and the mesh object
// follows once the change is dispatched.
#include <string>
#include <vector>

#include "ScriptOnDevice.h"
#include "render/mesh/MeshBuilder.h"
#include "render/objects/RenderObject_Mesh.h"
#include "resource/ModulePropertySets.h"
#include "scene/Agent.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"

namespace {

using Groups = Map<String, String>;

class ShaderLightGroupTest : public ScriptOnDevice {
protected:
    void SetUp() override {
        ScriptOnDevice::SetUp();
        GetMetaClassDescription<D3DMesh>();
        for (const char* name : {"wood.d3dtx", "stone.d3dtx"}) {
            D3DTexture texture;
            texture.Create(8, 8, false, false);
            texture.mName = name;
            WriteResource(name, texture);
        }
        MeshBuilder crate = MeshBuilder::Grid("crate.d3dmesh", 2, 1);
        crate.Set(0, 2).mhDiffuseMap = Handle<D3DTexture>(String("wood.d3dtx"));
        crate.Set(6, 2).mhDiffuseMap = Handle<D3DTexture>(String("stone.d3dtx"));
        WriteResource("crate.d3dmesh", *crate.Build());

        // Every set is made before the handles bind to their records.
        mModule = MakeSet("module_renderable.prop");
        Of(mModule).SetKeyValue<Groups>(String("Render Lighting Groups"), Groups(), true);
        LoadModuleHandles();
        mCrate = MakeAgent("crate", "crate.d3dmesh");
        mLost = MakeAgent("lost", "missing.d3dmesh");
        mPlain = MakeAgent("plain", nullptr);
        Reports().clear();
    }
    void TearDown() override {
        for (Ptr<Agent>* agent : {&mCrate, &mLost, &mPlain}) Agent::Destroy(*agent);
        ReleaseModuleHandles();
        mModule.Clear();
        ScriptOnDevice::TearDown();
    }

    // An agent whose runtime set derives from its scene set, which holds
    // {other.d3dtx: x} and, given a mesh, derives from the mesh module.
    Ptr<Agent> MakeAgent(const char* name, const char* mesh) {
        Handle<PropertySet> sceneSet = MakeSet((std::string(name) + " scene").c_str());
        Groups other;
        other[String("other.d3dtx")] = String("x");
        Of(sceneSet).SetKeyValue<Groups>(String("Render Lighting Groups"), other, true);
        if (mesh) {
            EXPECT_TRUE(Of(sceneSet).AddParent(mModule));
            Of(sceneSet).SetKeyValue<Handle<D3DMesh>>(String("D3D Mesh"), Handle<D3DMesh>(String(mesh)), true);
        }
        Handle<PropertySet> runtime = MakeSet((std::string(name) + " Runtime Properties").c_str());
        EXPECT_TRUE(Of(runtime).AddParent(sceneSet));
        Ptr<Agent> agent = Agent::Create(String(name), Ptr<Scene>());
        agent->SetProperties(runtime);
        return agent;
    }
    // "texture:group ..." of the set's own "Render Lighting Groups"; "-" when it has none.
    static std::string Local(const Handle<PropertySet>& handle) {
        PropertySet& set = *PropertySet::Resolve(handle);
        if (!set.GetKeyInfo(String("Render Lighting Groups"), false, false)) return "-";
        Groups groups;
        set.GetKeyValue<Groups>(String("Render Lighting Groups"), groups, false);
        std::string text;
        for (const auto& [texture, group] : groups)
            text += (text.empty() ? "" : " ") + std::string(texture.c_str()) + ":" + group.c_str();
        return text;
    }
    static std::string Runtime(const Ptr<Agent>& agent) { return Local(agent->GetProperties()); }
    static std::string SceneSet(const Ptr<Agent>& agent) { return Local(agent->GetSceneProperties()); }
    static std::string DrawnGroups(const Ptr<Agent>& agent) {
        std::string text;
        RenderObject_Mesh* object = RenderObject_Mesh::Of(agent.Get());
        if (!object) return "no object";
        for (const RenderObject_Mesh::TextureInstance& instance : object->mTextureInstances)
            text += (text.empty() ? "" : " ") + std::string(instance.mLightingGroup.c_str());
        return text;
    }

    Handle<PropertySet> mModule;
    Ptr<Agent> mCrate, mLost, mPlain;
    // The real agents in place of the script fixture's stand-ins.
    ScopedSeamFill<decltype(Seams::ScriptAgents)> mRealAgents{Seams::ScriptAgents, &GetScriptAgentAccess};
};

TEST_F(ShaderLightGroupTest, TheLightFunctionsTakePlacesTwoToFourWithTheirTexts) {
    std::vector<std::vector<std::string>> records;
    for (LuaFunctionRegObject* r = LuaShaderFunctions.mpHead; r; r = LuaFunctionList::Next(r))
        if (r->GetPosition() >= 2 && r->GetPosition() <= 4)
            records.push_back({std::to_string(r->GetPosition()), r->mName, r->mPrototype, r->mCategory, r->mHelp});
    const std::vector<std::vector<std::string>> expected = {
        {"2", "LightAddGroup", "nil LightAddGroup(agent,lightGroup)", "LuaShader", "Add light agent to light group."},
        {"3", "LightRemoveGroup", "nil LightRemoveGroup(agent,lightGroup)", "LuaShader",
         "Revmove light agent from light group."},
        {"4", "ShaderSetLightGroup", "nil ShaderSetLightGroup(agent,lightGroup,_bSetInSceneProps)", "LuaShader",
         "Add light group to agent"},
    };
    EXPECT_EQ(records, expected);
}

TEST_F(ShaderLightGroupTest, EveryTextureOfTheMeshGetsTheGroupInTheChosenSet) {
    ASSERT_EQ(DrawnGroups(mCrate), "default default");
    // false: the runtime set, which takes the scene set's map as its start.
    ASSERT_EQ(Run("ShaderSetLightGroup('crate', 'g', false)"), "");
    EXPECT_EQ(Runtime(mCrate), "other.d3dtx:x stone.d3dtx:g wood.d3dtx:g");
    EXPECT_EQ(SceneSet(mCrate), "other.d3dtx:x");
    PropertySet::UpdateAll();
    EXPECT_EQ(DrawnGroups(mCrate), "g g");

    // Two arguments, true, or any count but three: the scene set.
    ASSERT_EQ(Run("ShaderSetLightGroup('crate', 'h')"), "");
    EXPECT_EQ(SceneSet(mCrate), "other.d3dtx:x stone.d3dtx:h wood.d3dtx:h");
    ASSERT_EQ(Run("ShaderSetLightGroup(AgentFind('crate'), 'i', true)"), "");
    EXPECT_EQ(SceneSet(mCrate), "other.d3dtx:x stone.d3dtx:i wood.d3dtx:i");
    ASSERT_EQ(Run("ShaderSetLightGroup('crate', 'j', false, 1)"), "");
    EXPECT_EQ(SceneSet(mCrate), "other.d3dtx:x stone.d3dtx:j wood.d3dtx:j");
    // The flag not read is said.
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].channel, "ScriptWarning");
    EXPECT_TRUE(Reports()[0].text.ends_with(
        "ShaderSetLightGroup: 4 arguments given; the arguments past the agent and the light group are not read"))
        << Reports()[0].text;
    Reports().clear();
    // The runtime set's own map still wins.
    EXPECT_EQ(Runtime(mCrate), "other.d3dtx:x stone.d3dtx:g wood.d3dtx:g");
    PropertySet::UpdateAll();
    EXPECT_EQ(DrawnGroups(mCrate), "g g");
    // Given, nil is false, as false is: the runtime set.
    ASSERT_EQ(Run("ShaderSetLightGroup('crate', 'k', nil)"), "");
    EXPECT_EQ(SceneSet(mCrate), "other.d3dtx:x stone.d3dtx:j wood.d3dtx:j");
    EXPECT_EQ(Runtime(mCrate), "other.d3dtx:x stone.d3dtx:k wood.d3dtx:k");
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ShaderLightGroupTest, WithoutALoadableMeshNothingIsWritten) {
    ASSERT_EQ(DrawnGroups(mPlain), "no object");
    ASSERT_EQ(Run("ShaderSetLightGroup('plain', 'g')  ShaderSetLightGroup('plain', 'g', false)\n"
                  "ShaderSetLightGroup('lost', 'g')  ShaderSetLightGroup('lost', 'g', false)\n"
                  "ShaderSetLightGroup('nobody', 'g')"),
              "");
    for (const Ptr<Agent>* agent : {&mPlain, &mLost}) {
        EXPECT_EQ(Runtime(*agent), "-");
        EXPECT_EQ(SceneSet(*agent), "other.d3dtx:x");
    }
    EXPECT_EQ(On("ScriptError").size(), 1u);  // only the name of no agent
}

}  // namespace
