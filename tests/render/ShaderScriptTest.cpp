// The "LuaShader" functions from Lua on a mesh agent "crate" whose mesh
// crate.d3dmesh has two cells, drawn with wood.d3dtx and stone.d3dtx (texture
// instances 1 and 0: the mesh lists its textures by name); moss.d3dtx and bark.d3dtx are other textures of the game folder,
// "plain" an agent without a mesh object. TextureConvert on images of the folder.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ScriptOnDevice.h"
#include "platform/d3dx/D3DX8.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/MeshBuilder.h"
#include "render/objects/RenderObject_Mesh.h"
#include "resource/ModulePropertySets.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"

namespace {

using Instance = RenderObject_Mesh::TextureInstance;
constexpr int kStone = 0;
constexpr int kWood = 1;

class ShaderScriptTest : public ScriptOnDevice {
protected:
    void SetUp() override {
        mTemp.MakeFolder("Pack/Textures");
        ScriptOnDevice::SetUp();
        GetMetaClassDescription<D3DMesh>();
        WriteTextures({"wood.d3dtx", "stone.d3dtx", "moss.d3dtx", "bark.d3dtx"});
        MeshBuilder crate = MeshBuilder::Grid("crate.d3dmesh", 2, 1);
        crate.Set(0, 2).mhDiffuseMap = Handle<D3DTexture>(String("wood.d3dtx"));
        crate.Set(6, 2).mhDiffuseMap = Handle<D3DTexture>(String("stone.d3dtx"));
        WriteResource("crate.d3dmesh", *crate.Build());

        mModule = MakeSet("module_renderable.prop");
        LoadModuleHandles();
        mScene = std::make_unique<Scene>();
        mCrate = MakeAgent("crate", mModule);
        MakeAgent("plain", Handle<PropertySet>());
        Props(mCrate).SetKeyValue(String("D3D Mesh"), Handle<D3DMesh>(String("crate.d3dmesh")), true);
        PropertySet::UpdateAll();
        ASSERT_NE(Object(), nullptr);
        ASSERT_EQ(Object()->mTextureInstances.GetSize(), 2);
        ASSERT_EQ(Shown(kWood), "wood.d3dtx");
        Reports().clear();
    }
    void TearDown() override {
        mCrate = Ptr<Agent>();
        for (Ptr<Agent>& agent : mAgents) Agent::Destroy(agent);
        mAgents.clear();
        mScene.reset();
        ReleaseModuleHandles();
        mModule.Clear();
        ScriptOnDevice::TearDown();
    }

    Ptr<Agent> MakeAgent(const char* name, const Handle<PropertySet>& parent) {
        Handle<PropertySet> runtime = MakeSet((std::string(name) + " Runtime Properties").c_str());
        if (parent.mpHandleObjectInfo) {
            EXPECT_TRUE(Of(runtime).AddParent(parent));
        }
        mAgents.push_back(Agent::Create(String(name), Ptr<Scene>(mScene.get())));
        mAgents.back()->SetProperties(runtime);
        return mAgents.back();
    }
    static PropertySet& Props(const Ptr<Agent>& agent) { return *PropertySet::Resolve(agent->GetProperties()); }
    RenderObject_Mesh* Object() { return RenderObject_Mesh::Of(mCrate.Get()); }
    Instance& At(int index) { return Object()->mTextureInstances[index]; }
    std::string Shown(int index) { return At(index).mhTexture.GetObjectName().c_str(); }
    D3DMesh& Mesh() { return *Object()->GetMesh(); }
    float AlphaAt(int vertex) {
        D3DVertexBuffer* buffer = Object()->GetAlphaBuffer();
        float value = -1.0f;
        if (buffer && buffer->Lock(true)) {
            std::memcpy(&value, buffer->mpData + size_t(vertex) * 4, 4);
            buffer->Unlock();
        }
        return value;
    }

    Handle<PropertySet> mModule;
    std::unique_ptr<Scene> mScene;
    Ptr<Agent> mCrate;
    std::vector<Ptr<Agent>> mAgents;
    // The real agents, found by name, in place of the script fixture's stand-ins.
    ScopedSeamFill<decltype(Seams::ScriptAgents)> mRealAgents{Seams::ScriptAgents, &GetScriptAgentAccess};
};

TEST_F(ShaderScriptTest, TheCategoryHoldsItsRecordsInOrderWithTheirTexts) {
    // The light-group functions at places 2 to 4 are the lights'.
    std::vector<std::vector<std::string>> records;
    for (LuaFunctionRegObject* r = LuaShaderFunctions.mpHead; r; r = LuaFunctionList::Next(r)) {
        const std::string name = r->mName;
        if (r->GetPosition() >= 2 && r->GetPosition() <= 4) continue;
        records.push_back({std::to_string(r->GetPosition()), name, r->mPrototype, r->mCategory, r->mHelp});
    }
    const std::vector<std::vector<std::string>> expected = {
        {"1", "TextureConvert", "nil TextureConvert(textureName)", "LuaShader",
         "Convert textureName to a d3d texture.\nOptional 2nd parameter is output file name."},
        {"5", "ShaderSetMoveU", "nil ShaderSetMoveU(agent,texture,u_move_value)", "LuaShader",
         "Set the move (translate) value for the U direction in the given texutre"},
        {"6", "ShaderSetMoveV", "nil ShaderSetMoveV(agent,texture,v_move_value)", "LuaShader",
         "Set the move (translate) value for the V direction in the given texutre"},
        {"7", "ShaderSetScaleU", "nil ShaderSetScaleU(agent,texture,u_scale_value)", "LuaShader",
         "Set the scale value for the U direction in the given texutre"},
        {"8", "ShaderSetScaleV", "nil ShaderSetScaleV(agent,texture,v_scale_value)", "LuaShader",
         "Set the scale value for the V direction in the given texutre"},
        {"9", "ShaderSetRotate", "nil ShaderSetRotate(agent,texture,degrees)", "LuaShader",
         "Set the degress of rotation for the given texutre"},
        {"10", "ShaderHideTexture", "nil ShaderHideTexture(agent,texture,onOff)", "LuaShader",
         "Hide or show the given texture"},
        {"11", "ShaderSwapTexture", "nil ShaderSwapTexture(agent,cur_texture,new_texture)", "LuaShader",
         "Swap the given texture with the new texture"},
        {"12", "ShaderOverrideTexture", "nil ShaderOverrideTexture(agent,orig_texture,new_texture)", "LuaShader",
         "Override the original texture (or whatever texture is currently overriding it) with the new texture"},
        {"13", "ShaderSetAlphaBuffer", "nil ShaderSetAlphaBuffer(agent,value)", "LuaShader", ""},
        {"14", "ShaderGetAverageAlphaBuffer", "float ShaderGetAverageAlphaBuffer(agent)", "LuaShader", ""},
        {"15", "ShaderAdjustAlphaBuffer", "nil ShaderAdjustAlphaBuffer(agent,world_pos,radius,amount)", "LuaShader",
         ""},
    };
    EXPECT_EQ(records, expected);
}

TEST_F(ShaderScriptTest, CoordinateSettersStoreTheirValueInTheInstanceShowingTheTexture) {
    struct Case {
        const char* function;
        float Instance::*field;
    } const cases[] = {
        {"ShaderSetMoveU", &Instance::mXlateU}, {"ShaderSetMoveV", &Instance::mXlateV},
        {"ShaderSetScaleU", &Instance::mScaleU}, {"ShaderSetScaleV", &Instance::mScaleV},
        {"ShaderSetRotate", &Instance::mRotate},
    };
    for (const Case& c : cases) {
        const std::string f = c.function;
        const float before = At(kWood).*c.field;
        Ok("n = select('#', " + f + "('crate', 'stone', 90))");
        EXPECT_EQ(Number("n"), 0) << f;
        EXPECT_EQ(At(kStone).*c.field, 90.0f) << f;
        EXPECT_EQ(At(kWood).*c.field, before) << f;
        // Stored as it is; a non-number is reported and 0; an agent's table serves as its name.
        Ok(f + "(AgentFind('crate'), 'stone', -2.5)");
        EXPECT_EQ(At(kStone).*c.field, -2.5f) << f;
        Ok(f + "('crate', 'stone', 'much')");
        EXPECT_EQ(At(kStone).*c.field, 0.0f) << f;
        // No agent, no mesh object, a texture nothing shows or none at all.
        Ok(f + "('nobody', 'stone', 7) " + f + "('plain', 'stone', 7) " + f + "('crate', 'moss', 7) " + f +
           "('crate', 'ghost', 7) " + f + "('crate', nil, 7)");
        EXPECT_EQ(At(kStone).*c.field, 0.0f) << f;
        EXPECT_EQ(At(kWood).*c.field, before) << f;
    }
    // Each setter's text of no number, name of no agent and nil for the texture's name.
    EXPECT_EQ(CountOn("ScriptError"), 3 * std::size(cases));
}

TEST_F(ShaderScriptTest, HideTakesLuasTruth) {
    Ok("ShaderHideTexture('crate', 'wood', true)");
    EXPECT_TRUE(At(kWood).mbHidden);
    EXPECT_FALSE(At(kStone).mbHidden);
    Ok("ShaderHideTexture('crate', 'wood', nil)");
    EXPECT_FALSE(At(kWood).mbHidden);
    Ok("ShaderHideTexture('crate', 'wood', 0)");  // any number is true
    EXPECT_TRUE(At(kWood).mbHidden);
    Ok("ShaderHideTexture('crate', 'wood', false)");
    EXPECT_FALSE(At(kWood).mbHidden);
}

TEST_F(ShaderScriptTest, SwapFollowsWhatIsShownAndOverrideTheMeshsOwnTexture) {
    Ok("ShaderSwapTexture('crate', 'wood', 'moss')");
    EXPECT_EQ(Shown(kWood), "moss.d3dtx");
    // wood is no longer shown: a second swap from it does nothing ...
    Ok("ShaderSwapTexture('crate', 'wood', 'bark')");
    EXPECT_EQ(Shown(kWood), "moss.d3dtx");
    // ... while an override addresses the mesh's wood, whatever replaced it.
    Ok("ShaderOverrideTexture('crate', 'wood', 'bark')");
    EXPECT_EQ(Shown(kWood), "bark.d3dtx");
    EXPECT_EQ(Shown(kStone), "stone.d3dtx");
    // An override from a texture the mesh does not have, a new texture that
    // does not load, and a mesh-less agent change nothing.
    Ok("ShaderOverrideTexture('crate', 'moss', 'wood') ShaderOverrideTexture('crate', 'stone', 'ghost') "
       "ShaderSwapTexture('crate', 'stone', 'ghost') ShaderOverrideTexture('plain', 'wood', 'moss')");
    EXPECT_EQ(Shown(kWood), "bark.d3dtx");
    EXPECT_EQ(Shown(kStone), "stone.d3dtx");
    // Both instances may show one texture; a swap takes the first.
    Ok("ShaderSwapTexture('crate', 'stone', 'bark')  ShaderSwapTexture('crate', 'bark', 'wood')");
    EXPECT_EQ(Shown(kStone), "wood.d3dtx");
    EXPECT_EQ(Shown(kWood), "bark.d3dtx");
    // The mesh itself is not touched.
    EXPECT_EQ(std::string(Mesh().mTriangleSets[0].mhDiffuseMap.GetObjectName().c_str()), "wood.d3dtx");
    EXPECT_EQ(CountOn("ScriptError"), 0u);
}

TEST_F(ShaderScriptTest, TheAverageAlphaMakesTheBufferAndSwitchesTheMeshToAlphaBlending) {
    Ok("a = ShaderGetAverageAlphaBuffer('crate') u = ShaderGetAverageAlphaBuffer('nobody') "
       "p = ShaderGetAverageAlphaBuffer('plain')");
    EXPECT_EQ(Number("a"), 1.0);
    EXPECT_EQ(Number("u"), 0.9f);
    EXPECT_EQ(Number("p"), 0.9f);
    ASSERT_NE(Object()->GetAlphaBuffer(), nullptr);
    EXPECT_EQ(Object()->GetAlphaBuffer()->mNumVerts, 6);
    for (const D3DMesh::TriangleSet& set : Mesh().mTriangleSets) EXPECT_EQ(set.mAlphaMode, RenderDevice::kBlendAlpha);

    // The constant goes through the agent's own key and its callback.
    Ok("ShaderSetAlphaBuffer('crate', 0.25)");
    float stored = 0.0f;
    EXPECT_TRUE(Props(mCrate).GetKeyInfo(String("Render Constant Alpha"), false, false));
    Props(mCrate).GetKeyValue<float>(String("Render Constant Alpha"), stored, false);
    EXPECT_EQ(stored, 0.25f);
    PropertySet::UpdateAll();
    Ok("a = ShaderGetAverageAlphaBuffer('crate')");
    EXPECT_EQ(Number("a"), 0.25);
    // A negative constant is stored but fills nothing.
    Ok("ShaderSetAlphaBuffer('crate', -1) ShaderSetAlphaBuffer('plain', 0.5)");
    PropertySet::UpdateAll();
    Ok("a = ShaderGetAverageAlphaBuffer('crate')");
    EXPECT_EQ(Number("a"), 0.25);
    EXPECT_FALSE(Props(mAgents[1]).GetKeyInfo(String("Render Constant Alpha"), false, false));
    EXPECT_EQ(CountOn("ScriptError"), 1u);  // the name of no agent
}

TEST_F(ShaderScriptTest, AdjustingTakesTheWorldPointIntoTheAgentsFrame) {
    // Out of reach: the buffer is made, nothing changes.
    Ok("ShaderAdjustAlphaBuffer('crate', {x = 12, y = 0, z = 0}, 5, -1)");
    ASSERT_NE(Object()->GetAlphaBuffer(), nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(AlphaAt(i), 1.0f) << i;

    // A quarter turn about z at (10, 0, 0): the local vertex (2, 0, 0) is at (10, 2, 0).
    Node* node = mCrate->GetNode().Get();
    node->SetLocalPosition(Vector3(10, 0, 0));
    node->SetLocalRotation(Quaternion(0.0f, 0.0f, 0.70710677f, 0.70710677f));
    Ok("ShaderAdjustAlphaBuffer('crate', {x = 10, y = 2, z = 0}, 0.5, -1)");
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(AlphaAt(i), i == 2 ? 0.0f : 1.0f, 1e-5f) << i;
    Ok("ShaderAdjustAlphaBuffer('nobody', {x = 10, y = 2, z = 0}, 1, 1) "
       "ShaderAdjustAlphaBuffer('plain', {x = 0, y = 0, z = 0}, 1, 1)");
    EXPECT_EQ(CountOn("ScriptError"), 1u);  // the name of no agent
}

TEST_F(ShaderScriptTest, TextureConvertWritesIntoTheHomesTexturesOrWhereTheSecondArgumentSays) {
    D3DTexture source;
    source.Create(16, 8, false, false);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(source.mpD3DTexture->GetSurfaceLevel(0, &level), D3D_OK);
    Write("Sub/button.bmp", "");
    ASSERT_EQ(D3DXSaveSurfaceToFileA((Home() + "Sub\\button.bmp").c_str(), D3DXIFF_BMP, level, nullptr, nullptr),
              D3D_OK);
    level->Release();

    Ok("n = select('#', TextureConvert(sub .. 'button.bmp'))");
    EXPECT_EQ(Number("n"), 0);
    ASSERT_TRUE(std::filesystem::exists(Native("Textures/button.d3dtx")));
    EXPECT_FALSE(std::filesystem::exists(Native("Sub/button.d3dtx")));
    ASSERT_EQ(CountOn("FileSystem"), 1u);
    EXPECT_NE(On("FileSystem")[0].text.find("button.d3dtx"), std::string::npos) << On("FileSystem")[0].text;
    // What was written reads as the image, mip-mapped.
    D3DTexture read;
    MetaStream in;
    ASSERT_TRUE(in.OpenPath(S(Home() + "Textures\\button.d3dtx")));
    PerformSerialize(&read, GetMetaClassDescription<D3DTexture>(), in);
    EXPECT_FALSE(in.HasFailed());
    EXPECT_EQ(read.mWidth, 16u);
    EXPECT_EQ(read.mHeight, 8u);
    EXPECT_GT(read.mNumMipLevels, 1u);

    // A second argument is the output, its extension replaced.
    Ok("TextureConvert(sub .. 'button.bmp', sub .. 'wall.png')");
    EXPECT_TRUE(std::filesystem::exists(Native("Sub/wall.d3dtx")));
    EXPECT_FALSE(std::filesystem::exists(Native("Sub/wall.png")));
    // Outside the home (here the project folder) the output goes beside the input.
    std::filesystem::copy_file(Native("Sub/button.bmp"), mTemp.Path() / "knob.bmp");
    SetGlobalText("project", mTemp.EnginePath());
    Ok("TextureConvert(project .. 'knob.bmp')");
    EXPECT_TRUE(std::filesystem::exists(mTemp.Path() / "knob.d3dtx"));
    EXPECT_EQ(CountOn("FileSystem"), 3u);
    EXPECT_EQ(CountOn("ScriptError"), 0u);
    // Nothing to convert: nothing written, nothing reported as written.
    Ok("TextureConvert()");
    EXPECT_EQ(CountOn("FileSystem"), 3u);
    // An image that does not import writes no texture with no picture: the script is
    // told which image and why.
    Write("Sub/words.png", "not a picture\n");
    Write("Sub/empty.png", "");
    for (const char* image : {"words.png", "empty.png", "gone.png"}) {
        SCOPED_TRACE(image);
        const size_t errors = CountOn("ScriptError");
        Ok(std::string("TextureConvert(sub .. '") + image + "')");
        ASSERT_EQ(CountOn("ScriptError"), errors + 1);
        const std::string said = On("ScriptError").back().text;
        EXPECT_NE(said.find(std::string(image) + "\" could not be imported: "), std::string::npos) << said;
        EXPECT_NE(said.find("; nothing is written"), std::string::npos) << said;
    }
    EXPECT_FALSE(std::filesystem::exists(Native("Textures/words.d3dtx")));
    EXPECT_FALSE(std::filesystem::exists(Native("Textures/empty.d3dtx")));
    EXPECT_FALSE(std::filesystem::exists(Native("Textures/gone.d3dtx")));
    EXPECT_EQ(CountOn("FileSystem"), 3u);
}

TEST_F(ShaderScriptTest, WrongArgumentCountsReportAndReturnNothing) {
    const char* calls[] = {"ShaderSetMoveU('crate', 'wood')",      "ShaderSetRotate('crate', 'wood', 90, 1)",
                           "ShaderHideTexture('crate', 'wood')",   "ShaderSwapTexture('crate', 'wood')",
                           "ShaderOverrideTexture('crate')",       "ShaderSetAlphaBuffer('crate')",
                           "ShaderGetAverageAlphaBuffer()",        "ShaderGetAverageAlphaBuffer('crate', 1)",
                           "ShaderAdjustAlphaBuffer('crate', {x = 0, y = 0, z = 0}, 1)"};
    size_t reports = 0;
    for (const char* call : calls) {
        Ok(std::string("n = select('#', ") + call + ")");
        EXPECT_EQ(Number("n"), 0) << call;
        EXPECT_EQ(CountOn("ScriptError"), ++reports) << call;
    }
    EXPECT_EQ(At(kWood).mRotate, 0.0f);
    EXPECT_FALSE(At(kWood).mbHidden);
    EXPECT_EQ(Shown(kWood), "wood.d3dtx");
    EXPECT_EQ(Object()->GetAlphaBuffer(), nullptr);
}

}  // namespace
