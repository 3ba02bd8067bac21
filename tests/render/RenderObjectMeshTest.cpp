// The mesh module's object: keys reaching it through the agent's properties,
// texture instances, overrides, lighting groups, the render layer, the module
// file and the mesh box other subsystems ask for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "MeshAgentFixture.h"
#include "core/Seams.h"
#include "platform/d3dx/D3DXMath.h"
#include "render/device/RenderDevice.h"
#include "resource/FileSystemReport.h"
#include "support/ModuleFilesFolder.h"

namespace {

using MeshObject = MeshAgentFixture;
using Groups = Map<String, String>;

TEST_F(MeshObject, TheMeshKeyIsAppliedFirstAndGivesOneInstancePerTexture) {
    const Handle<D3DMesh> mesh = Tiles("ab.d3dmesh", {"a", "b"});
    // Keys of the module set and of the agent's own set, the mesh given last.
    Of(mModule).SetKeyValue(String("Render Lighting Groups"), Groups{{"a.d3dtx", "hall"}}, true);
    Of(mModule).SetKeyValue(String("Render Layer"), 3, true);
    Of(mModule).SetKeyValue(String("Render Global Scale"), 2.0f, true);
    Of(mModule).SetKeyValue(String("D3D Mesh"), mesh, true);
    Ptr<Agent> agent = MakeAgent("crate");
    RenderObject_Mesh* object = MeshObjectOf(agent);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetAgent().Get(), agent.Get());
    EXPECT_TRUE(object->GetMeshHandle() == mesh);
    ASSERT_EQ(object->mTextureInstances.GetSize(), 2);
    EXPECT_EQ(TextureOf(object->mTextureInstances[0]), "a.d3dtx");
    EXPECT_EQ(TextureOf(object->mTextureInstances[1]), "b.d3dtx");
    EXPECT_EQ(std::string(object->mTextureInstances[0].mLightingGroup.c_str()), "hall");
    EXPECT_EQ(std::string(object->mTextureInstances[1].mLightingGroup.c_str()), "default");
    EXPECT_EQ(object->GetRenderPriority(), 3);
    EXPECT_EQ(object->mObjectScale, 2.0f);
    EXPECT_TRUE(object->FindTextureInstance(Texture("b")) == &object->mTextureInstances[1]);
    EXPECT_EQ(object->FindTextureInstance(Texture("c")), nullptr);

    // Own keys override the module's and reach the object at the update.
    Key(agent, "Render Axis Scale", Vector3(1, 2, 3));
    Key(agent, "Render Depth Test", false);
    Key(agent, "Camera Facing", true);
    EXPECT_EQ(object->mAxisScale.y, 2.0f);
    EXPECT_FALSE(object->mbDepthTest);
    EXPECT_TRUE(object->mbDepthWrite);
    EXPECT_TRUE(object->mbCameraFacing);

    // A new mesh that also has a: its instance keeps hall; c starts at default.
    const Handle<D3DMesh> other = Tiles("ca.d3dmesh", {"c", "a"});
    Key(agent, "D3D Mesh", other);
    ASSERT_EQ(object->mTextureInstances.GetSize(), 2);
    EXPECT_EQ(TextureOf(object->mTextureInstances[0]), "a.d3dtx");
    EXPECT_EQ(std::string(object->mTextureInstances[0].mLightingGroup.c_str()), "hall");
    EXPECT_EQ(std::string(object->mTextureInstances[1].mLightingGroup.c_str()), "default");
    // An empty map puts every instance back to default.
    Key(agent, "Render Lighting Groups", Groups{});
    EXPECT_EQ(std::string(object->mTextureInstances[0].mLightingGroup.c_str()), "default");
    // Lighting groups match names exactly.
    Key(agent, "Render Lighting Groups", Groups{{"A.d3dtx", "hall"}});
    EXPECT_EQ(std::string(object->mTextureInstances[0].mLightingGroup.c_str()), "default");
}

TEST_F(MeshObject, OverridesFollowWhatEachInstanceShowsNowIgnoringCase) {
    Texture("c");
    Texture("d");
    const Handle<D3DMesh> mesh = Tiles("ab.d3dmesh", {"a", "b"});
    Of(mModule).SetKeyValue(String("D3D Mesh"), mesh, true);
    Ptr<Agent> agent = MakeAgent("crate");
    RenderObject_Mesh* object = MeshObjectOf(agent);
    ASSERT_NE(object, nullptr);

    Key(agent, "Render Texture Overrides", Groups{{"A.D3DTX", "c.d3dtx"}});
    EXPECT_EQ(TextureOf(object->mTextureInstances[0]), "c.d3dtx");
    // Matched against the current names: a no longer names an instance.
    Key(agent, "Render Texture Overrides", Groups{{"a.d3dtx", "b.d3dtx"}, {"C.d3dtx", "d.d3dtx"}});
    EXPECT_EQ(TextureOf(object->mTextureInstances[0]), "d.d3dtx");
    EXPECT_EQ(TextureOf(object->mTextureInstances[1]), "b.d3dtx");
    // A replacement that does not load changes nothing; an empty one hides
    // exactly the instance it names.
    Key(agent, "Render Texture Overrides", Groups{{"d.d3dtx", "missing.d3dtx"}, {"b.d3dtx", ""}});
    EXPECT_EQ(TextureOf(object->mTextureInstances[0]), "d.d3dtx");
    EXPECT_FALSE(object->mTextureInstances[0].mbHidden);
    EXPECT_TRUE(object->mTextureInstances[1].mbHidden);
    // Losing entries undoes nothing.
    Key(agent, "Render Texture Overrides", Groups{});
    EXPECT_EQ(TextureOf(object->mTextureInstances[0]), "d.d3dtx");
    EXPECT_TRUE(object->mTextureInstances[1].mbHidden);

    // The same mesh again keeps the instances; another mesh starts them afresh.
    Key(agent, "D3D Mesh", Handle<D3DMesh>(String("ab.d3dmesh")));
    EXPECT_EQ(TextureOf(object->mTextureInstances[0]), "d.d3dtx");
    Key(agent, "D3D Mesh", Tiles("b.d3dmesh", {"b"}));
    ASSERT_EQ(object->mTextureInstances.GetSize(), 1);
    EXPECT_EQ(TextureOf(object->mTextureInstances[0]), "b.d3dtx");
    EXPECT_FALSE(object->mTextureInstances[0].mbHidden);
    // A mesh that does not load leaves no instances.
    Key(agent, "D3D Mesh", Handle<D3DMesh>(String("nowhere.d3dmesh")));
    EXPECT_EQ(object->mTextureInstances.GetSize(), 0);
    EXPECT_EQ(object->GetMesh(), nullptr);
}

TEST_F(MeshObject, TheRenderLayerOrdersTheSceneAndOnlyModuleAgentsGetAnObject) {
    const Handle<D3DMesh> mesh = Tiles("a.d3dmesh", {"a"});
    Of(mModule).SetKeyValue(String("D3D Mesh"), mesh, true);
    Ptr<Agent> first = MakeAgent("first");
    Ptr<Agent> low = MakeAgent("low");
    Key(low, "Render Layer", -2);
    const LinkedList<RenderObjectInterface>& list = mScene->GetRenderList();
    ASSERT_EQ(list.mCount, 2);
    EXPECT_EQ(list.mpHead, MeshObjectOf(low));
    EXPECT_EQ(list.mpTail, MeshObjectOf(first));

    // A set outside the module: no object, and no box for the cameras.
    Ptr<Agent> plain = MakeAgent("plain", MakeSet("other.prop"));
    EXPECT_EQ(MeshObjectOf(plain), nullptr);
    BoundingBox box;
    EXPECT_FALSE(Seams::AgentMeshBoundingBox(plain.Get(), box));
    // The module agent's box is its mesh's.
    ASSERT_TRUE(Seams::AgentMeshBoundingBox(first.Get(), box));
    EXPECT_EQ(box.mMax.x, 1.0f);
    EXPECT_EQ(box.mMax.y, 1.0f);
    // A second attach pass makes no second object.
    AttachAgentModules(first);
    EXPECT_EQ(first->GetNode()->GetObjDataCount(), 1);

    // Destroying the agent takes its object out of the render list and off
    // the property set.
    Handle<PropertySet> props = first->GetProperties();
    Agent::Destroy(mAgents[0]);
    EXPECT_EQ(list.mCount, 1);
    Of(props).SetKeyValue(String("Render Layer"), 7, true);
    PropertySet::UpdateAll();
}

// A mesh or texture read outside any other load names the file that named it: the
// key "D3D Mesh" and the properties file holding it, the mesh drawing a texture.
TEST_F(MeshObject, AFileThatDoesNotLoadNamesTheFileThatNamedIt) {
    Handle<PropertySet> crate = MakeSet("crate.prop");
    ASSERT_TRUE(Of(crate).AddParent(mModule));
    Of(crate).SetKeyValue(String("D3D Mesh"), Handle<D3DMesh>(String("gone.d3dmesh")), true);
    Reports().clear();
    Ptr<Agent> agent = MakeAgent("crate", crate);
    ASSERT_NE(MeshObjectOf(agent), nullptr);
    EXPECT_EQ(MeshObjectOf(agent)->GetMesh(), nullptr);
    ASSERT_EQ(CountOn("MissingFile"), 1u);
    for (const TextureReport& r : Reports())
        if (r.channel == "MissingFile")
            EXPECT_NE(r.text.find("\"gone.d3dmesh\" was not found in the game's folders (the key \"D3D Mesh\" of "
                                  "\"crate.prop\")"),
                      std::string::npos)
                << r.text;

    // A texture stored without a picture, whose image is gone: said by default.
    D3DTexture blank;
    blank.mName = "grey.d3dtx";
    blank.mImportName = dir->Path("gone.png");
    Write(blank, dir->Path("grey.d3dtx"));
    Reports().clear();
    {
        const String mesh("crate.d3dmesh");
        const NamedByScope namedBy(mesh);
        EXPECT_NE(Handle<D3DTexture>(String("grey.d3dtx")).GetObject().Get(), nullptr);
    }
    ASSERT_EQ(CountOn("GameData"), 1u);
    for (const TextureReport& r : Reports())
        if (r.channel == "GameData")
            EXPECT_EQ(r.text, "Texture \"grey.d3dtx\" holds no image, and its image \"" +
                                  std::string(dir->Path("gone.png").c_str()) +
                                  "\" could not be imported: it was not found (named by \"crate.d3dmesh\")");
}

TEST_F(MeshObject, AVertexShaderNameGoesToEverySetOfTheSharedMesh) {
    const Handle<D3DMesh> mesh = Tiles("ab.d3dmesh", {"a", "b"});
    Of(mModule).SetKeyValue(String("D3D Mesh"), mesh, true);
    Ptr<Agent> agent = MakeAgent("crate");
    Key(agent, "Render Vertex Shader", String("QXFEvidence"));
    for (const D3DMesh::TriangleSet& set : mesh.GetObject()->mTriangleSets)
        EXPECT_EQ(std::string(set.mVertexShaderName.c_str()), "QXFEvidence");
    // An empty name leaves them.
    Key(agent, "Render Vertex Shader", String());
    EXPECT_EQ(std::string(mesh.GetObject()->mTriangleSets[0].mVertexShaderName.c_str()), "QXFEvidence");
}

// The module file: the twelve keys with their defaults.
TEST_F(MeshObject, TheModuleFileHoldsTheTwelveKeysWithTheirDefaults) {
    ModuleFilesFolder folder;
    BuildRenderableModule();
    PropertySet read;
    ASSERT_TRUE(folder.Read("module_renderable.prop", read));
    Set<String> names;
    read.GetKeyNames(names, false);
    std::vector<std::string> got;
    for (const String& key : names) got.push_back(key.c_str());
    EXPECT_EQ(got, (std::vector<std::string>{"Camera Facing", "D3D Mesh", "Render Axis Scale",
                                             "Render Constant Alpha", "Render Depth Test", "Render Depth Write",
                                             "Render Global Scale", "Render Layer", "Render Lighting Groups",
                                             "Render Pixel Shader", "Render Texture Overrides",
                                             "Render Vertex Shader"}));
    float alpha = 0.0f;
    EXPECT_TRUE(read.GetKeyValue(String("Render Constant Alpha"), alpha, false));
    EXPECT_EQ(alpha, -1.0f);
    bool depth = false;
    EXPECT_TRUE(read.GetKeyValue(String("Render Depth Write"), depth, false));
    EXPECT_TRUE(depth);
    Vector3 axis;
    EXPECT_TRUE(read.GetKeyValue(String("Render Axis Scale"), axis, false));
    EXPECT_EQ(axis.z, 1.0f);
}

// Per-vertex alpha: the constant key, the average, the fall-off around a point.
TEST_F(MeshObject, ConstantAlphaFillsABufferAndMakesEverySetOfTheSharedMeshBlend) {
    // 10 x 10 vertices one unit apart, two sets.
    MeshBuilder b = MeshBuilder::Grid("field.d3dmesh", 9, 9);
    b.Set(0, 2).mhDiffuseMap = Texture("a");
    b.Set(6, 2).mhDiffuseMap = Texture("b");
    b.Mesh().mTriangleSets[1].mAlphaMode = RenderDevice::kBlendAdd;
    const Handle<D3DMesh> mesh = Enter("field.d3dmesh", b);
    Of(mModule).SetKeyValue(String("D3D Mesh"), mesh, true);
    Ptr<Agent> agent = MakeAgent("field");
    RenderObject_Mesh* object = MeshObjectOf(agent);
    ASSERT_NE(object, nullptr);
    // The module's -1 leaves the object without a buffer.
    Key(agent, "Render Constant Alpha", -1.0f);
    EXPECT_EQ(object->GetAlphaBuffer(), nullptr);
    EXPECT_EQ(mesh.GetObject()->mTriangleSets[1].mAlphaMode, RenderDevice::kBlendAdd);

    Key(agent, "Render Constant Alpha", 0.25f);
    D3DVertexBuffer* buffer = object->GetAlphaBuffer();
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->mNumVerts, 100);
    ASSERT_TRUE(buffer->Lock(true));
    for (int i = 0; i < 100; ++i) {
        float v = 0.0f;
        std::memcpy(&v, buffer->mpData + 4 * i, 4);
        EXPECT_EQ(v, 0.25f) << i;
    }
    buffer->Unlock();
    EXPECT_FLOAT_EQ(object->GetAverageAlpha(), 0.25f);
    for (const D3DMesh::TriangleSet& set : mesh.GetObject()->mTriangleSets)
        EXPECT_EQ(set.mAlphaMode, RenderDevice::kBlendAlpha);
    // Negative again: the buffer stays as it is.
    Key(agent, "Render Constant Alpha", -0.5f);
    EXPECT_EQ(object->GetAlphaBuffer(), buffer);
    EXPECT_FLOAT_EQ(object->GetAverageAlpha(), 0.25f);
    // The seam the evidence programme reads gives the buffer's device stream.
    EXPECT_EQ(Seams::MeshVertexAlphaBuffer(agent.Get()), buffer->mpD3DBuffer);

    // A change of mesh frees it; the new mesh keeps its own blend modes.
    MeshBuilder other = MeshBuilder::Grid("other.d3dmesh", 1, 1);
    other.Set(0, 2).mhDiffuseMap = Texture("a");
    const Handle<D3DMesh> second = Enter("other.d3dmesh", other);
    Key(agent, "D3D Mesh", second);
    EXPECT_EQ(object->GetAlphaBuffer(), nullptr);
    EXPECT_EQ(second.GetObject()->mTriangleSets[0].mAlphaMode, 3);
    // Asking for the stream makes the buffer.
    EXPECT_NE(Seams::MeshVertexAlphaBuffer(agent.Get()), nullptr);
    EXPECT_NE(object->GetAlphaBuffer(), nullptr);
}

TEST_F(MeshObject, AdjustingAlphaFallsOffWithTheSquareOfTheDistance) {
    MeshBuilder b = MeshBuilder::Grid("field.d3dmesh", 4, 4);
    b.Set(0, 2).mhDiffuseMap = Texture("a");
    Of(mModule).SetKeyValue(String("D3D Mesh"), Enter("field.d3dmesh", b), true);
    Ptr<Agent> agent = MakeAgent("field");
    RenderObject_Mesh* object = MeshObjectOf(agent);
    ASSERT_NE(object, nullptr);
    // Without a buffer the mesh's own alpha is read: all 1.0.
    EXPECT_EQ(object->GetAverageAlpha(), 1.0f);
    object->CreateAlphaBuffer();
    auto alphaAt = [&](int x, int y) {
        float v = -1.0f;
        D3DVertexBuffer* buffer = object->GetAlphaBuffer();
        if (buffer->Lock(true)) {
            std::memcpy(&v, buffer->mpData + 4 * (y * 5 + x), 4);
            buffer->Unlock();
        }
        return v;
    };
    object->AdjustAlpha(Vector3(0, 0, 0), 2.0f, -1.0f);
    struct Case {
        int x, y;
        float alpha;
    } cases[] = {
        {0, 0, 0.0f}, {1, 0, 0.75f}, {0, 1, 0.75f}, {2, 0, 1.0f}, {1, 1, 1.0f - std::pow(1.0f - std::sqrt(2.0f) / 2, 2.0f)},
        {3, 3, 1.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(alphaAt(c.x, c.y), c.alpha, 1e-6f) << c.x << "," << c.y;
    // A positive amount never takes a value above 1.
    object->AdjustAlpha(Vector3(0, 0, 0), 2.0f, 2.0f);
    EXPECT_EQ(alphaAt(0, 0), 1.0f);
    EXPECT_EQ(alphaAt(1, 0), 1.0f);
    // A point far away changes nothing.
    object->AdjustAlpha(Vector3(10, 0, 0), 5.0f, -1.0f);
    EXPECT_EQ(alphaAt(4, 4), 1.0f);
}

// A bone's palette matrix: the bone relative to the agent times the inverse of
// its rest pose, as the transposed rows of the transformation matrix.
TEST(BoneRegisters, AreTheBoneRelativeToTheAgentTimesItsInverseRest) {
    Quaternion a, b, r;
    a.SetEuler(0.3f, -1.1f, 0.4f);
    b.SetEuler(-0.7f, 0.2f, 1.3f);
    r.SetEuler(0.5f, 0.9f, -0.2f);
    const Transform agent(a, Vector3(1, -2, 3)), bone(b, Vector3(0.5f, 4, -1)), rest(r, Vector3(0, 1.5f, 0.25f));
    float registers[16];
    MakeBoneRegisters(agent, bone, rest, registers);
    const Transform inverseRest(r.Conjugate(), r.Conjugate() * -rest.mTrans);
    const Transform combined = bone.RelativeTo(agent) * inverseRest;
    const D3DXMATRIX m = RenderDevice::MakeWorldMatrix(combined.mTrans, combined.mRot, 1.0f);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(registers[4 * row + column], m.m[column][row], 1e-5f) << row << "," << column;
    // A vertex at the rest place of a point follows the bone: rows times (p, 1).
    const Vector3 p(0.3f, 1.2f, -0.4f);
    const Vector3 moved = combined.ToWorld(p);
    const float got[3] = {
        registers[0] * p.x + registers[1] * p.y + registers[2] * p.z + registers[3],
        registers[4] * p.x + registers[5] * p.y + registers[6] * p.z + registers[7],
        registers[8] * p.x + registers[9] * p.y + registers[10] * p.z + registers[11],
    };
    EXPECT_NEAR(got[0], moved.x, 1e-5f);
    EXPECT_NEAR(got[1], moved.y, 1e-5f);
    EXPECT_NEAR(got[2], moved.z, 1e-5f);
}

}  // namespace
