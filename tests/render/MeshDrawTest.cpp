// Mesh agents drawn through the frame render: a lit textured cube (goldens),
// its move by script, camera facing, depth testing switched off, strips, passes
// and alpha, hidden textures, sets without a shader, a skinned quad posed by
// its skeleton instance, a mesh past 65,535 vertices and meshes lacking streams
// their programmes read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/KeyedValues.h"
#include "anim/PlaybackController.h"
#include "anim/Skeleton.h"
#include "anim/SkeletonInstance.h"
#include "render/RenderFixture.h"
#include "render/ShaderTestSupport.h"
#include "render/objects/RenderObject_Mesh.h"
#include "resource/ModulePropertySets.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/CameraLayer.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "script/ScriptManager.h"

extern "C" {
#include <lauxlib.h>
}
#include "render/mesh/MeshBuilder.h"

namespace {

using PC = PlaybackController;

// A quad of 2 x 2 at z from (-1, -1) to (1, 1), its front facing -z (the
// camera's side) or, for `frontPlusZ`, +z (the agent's forward axis).
MeshBuilder Quad(const char* name, float z = 0.0f, bool frontPlusZ = false) {
    MeshBuilder b(name);
    const float nz = frontPlusZ ? 1.0f : -1.0f;
    b.Positions({{-1, -1, z}, {-1, 1, z}, {1, 1, z}, {1, -1, z}})
        .Normals({{0, 0, nz}, {0, 0, nz}, {0, 0, nz}, {0, 0, nz}})
        .TexCoords({{0, 1}, {0, 0}, {1, 0}, {1, 1}});
    if (frontPlusZ)
        b.Indices({0, 3, 2, 0, 2, 1});
    else
        b.Indices({0, 1, 2, 0, 2, 3});
    return b;
}

// The indexed draws the device received since the log was cleared: type,
// start index and primitive count of each.
std::vector<std::vector<int>> IndexedDraws(CountingDevice* device) {
    std::vector<std::vector<int>> out;
    for (const std::string& line : device->log) {
        int type = 0, min = 0, vertices = 0, start = 0, count = 0;
        if (std::sscanf(line.c_str(), "DrawIndexedPrimitive %d %d %d %d %d", &type, &min, &vertices, &start,
                        &count) == 5)
            out.push_back({type, start, count});
    }
    return out;
}
using Draws = std::vector<std::vector<int>>;

class MeshDrawTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        GetMetaClassDescription<D3DMesh>();
        mModule = MakeSet("module_renderable.prop");
        mLightModule = MakeSet("module_light.prop");
        LoadModuleHandles();
        StartGoldenFrame();
        RenderDevice::SetBackgroundColor(Color(0, 0, 0, 1));
        mScene = std::make_unique<Scene>();
        mScene->SetName(String("meshes.scene"));
        mScene->Open();
        mScene->AddCameraLayer(String("view"));
        mCameraAgent = MakeAgent("cam", Handle<PropertySet>());
        mCamera = new Camera;
        mCamera->SetAgent(mCameraAgent);
        // As the camera module's keys would: the planes the culling tests.
        mCamera->SetFieldOfView(60.0f);
        mCamera->SetNearClip(0.1f);
        mCamera->SetFarClip(50.0f);
        mCameraAgent->GetNode()->AddObjData(mCamera, String());
        mCameraAgent->GetNode()->SetLocalPosition(Vector3(0, 0, -3.5f));
        mScene->PushCamera(mCamera);
        // Unlit by default: the full ambient light shows each texel as it is.
        mScene->SetAmbientColor(Color(1, 1, 1, 1));
    }
    void TearDown() override {
        mScene->ClearLightGroups();
        mLights.clear();
        mClocks.clear();
        for (Ptr<Agent>& a : mAgents) Agent::Destroy(a);
        mAgents.clear();
        PC::CollectUnreferenced();
        mCurves.clear();
        mScene->Close();
        mScene.reset();
        mSkeleton.Clear();
        mCellTextures.clear();
        ReleaseModuleHandles();
        mModule.Clear();
        mLightModule.Clear();
        RenderFixture::TearDown();
    }

    Ptr<Agent> MakeAgent(const char* name, const Handle<PropertySet>& parent) {
        const std::string props = std::string(name) + " Runtime Properties";
        Handle<PropertySet> runtime = MakeSet(props.c_str());
        if (parent.mpHandleObjectInfo) {
            EXPECT_TRUE(Of(runtime).AddParent(parent));
        }
        mAgents.push_back(Agent::Create(String(name), Ptr<Scene>(mScene.get())));
        mAgents.back()->SetProperties(runtime);
        return mAgents.back();
    }
    // A mesh agent showing `mesh` at `at`.
    Ptr<Agent> MeshAgent(const char* name, const Handle<D3DMesh>& mesh, const Vector3& at = Vector3()) {
        Ptr<Agent> agent = MakeAgent(name, mModule);
        Key(agent, "D3D Mesh", mesh);
        agent->GetNode()->SetLocalPosition(at);
        return agent;
    }
    template <class T>
    static void Key(const Ptr<Agent>& agent, const char* key, const T& value) {
        PropertySet::Resolve(agent->GetProperties())->SetKeyValue(String(key), value, true);
        PropertySet::UpdateAll();
    }
    static RenderObject_Mesh* ObjectOf(const Ptr<Agent>& agent) {
        return RenderObject_Mesh::Of(agent.Get());
    }
    // What the object draws in pass 0 and in pass 1 of one scene.
    static std::pair<Draws, Draws> PassDraws(RenderObject_Mesh* object) {
        std::pair<Draws, Draws> out;
        RenderDevice::BeginScene();
        Device()->ClearLog();
        object->Render(0);
        out.first = IndexedDraws(Device());
        Device()->ClearLog();
        object->Render(1);
        out.second = IndexedDraws(Device());
        RenderDevice::EndScene();
        return out;
    }

    // A texture of 2 x 2 texels (0xAARRGGBB, rows from the top) in the cache.
    Handle<D3DTexture> Texture(const char* name, const std::vector<uint32_t>& argb) {
        auto* t = new D3DTexture;
        t->mName = String(name);
        t->Create(2, 2, true, false);
        int pitch = 0;
        if (auto* bits = static_cast<uint8_t*>(t->Lock(pitch, 0))) {
            for (int y = 0; y < 2; ++y) std::memcpy(bits + size_t(y) * pitch, &argb[size_t(y) * 2], 8);
            t->Unlock(0);
        }
        return Handle<D3DTexture>(mCache->Create(String(name), t, GetMetaClassDescription<D3DTexture>()));
    }
    // The builder's mesh, its sets drawn with `texture`, entered in the cache.
    Handle<D3DMesh> Enter(const char* name, MeshBuilder& b, const Handle<D3DTexture>& texture) {
        return Enter(name, b, std::vector<Handle<D3DTexture>>{texture});
    }
    // Set i drawn with textures[i % n].
    Handle<D3DMesh> Enter(const char* name, MeshBuilder& b, const std::vector<Handle<D3DTexture>>& textures) {
        D3DMesh& mesh = b.Mesh();
        for (const Handle<D3DTexture>& texture : textures) mesh.mDiffuseTextureNames.Push(texture.GetObjectName());
        for (int i = 0; i < mesh.mTriangleSets.GetSize(); ++i) {
            D3DMesh::TriangleSet& set = mesh.mTriangleSets[i];
            set.mDiffuseIndex = i % int(textures.size());
            set.mhDiffuseMap = textures[size_t(set.mDiffuseIndex)];
        }
        return Handle<D3DMesh>(mCache->Create(String(name), b.Build().release(), GetMetaClassDescription<D3DMesh>()));
    }
    Handle<D3DMesh> TexturedCube() {
        MeshBuilder b = MeshBuilder::Cube("cube.d3dmesh", 1.0f);
        b.Set(0, 12);
        return Enter("cube.d3dmesh", b,
                     Texture("quarters.d3dtx", {0xFFC04020, 0xFF20A040, 0xFF3060C0, 0xFFE0E0E0}));
    }
    // A row of three cells, one set each: sets 0 and 2 drawn with texture a,
    // set 1 (additive) with b.
    Handle<D3DMesh> ThreeCells(const char* name) {
        if (mCellTextures.empty())
            for (const char* texture : {"a.d3dtx", "b.d3dtx"})
                mCellTextures.push_back(Texture(texture, std::vector<uint32_t>(4, ~0u)));
        MeshBuilder b = MeshBuilder::Grid(name, 3, 1);
        b.Set(0, 2);
        b.Set(6, 2).mAlphaMode = RenderDevice::kBlendAdd;
        b.Set(12, 2);
        return Enter(name, b, mCellTextures);
    }
    Handle<D3DMesh> SolidQuad(const char* name, uint32_t argb, float z = 0.0f, bool frontPlusZ = false) {
        MeshBuilder b = Quad(name, z, frontPlusZ);
        b.Set(0, 2);
        return Enter(name, b, Texture((std::string(name) + ".d3dtx").c_str(), std::vector<uint32_t>(4, argb)));
    }

    LightInstance& Lamp(const Vector3& at, const Color& color, float range, const char* group = "default") {
        Ptr<Agent> lamp = MakeAgent((std::string("lamp") + std::to_string(mLights.size())).c_str(),
                                    Handle<PropertySet>());
        lamp->GetNode()->SetLocalPosition(at);
        mLights.push_back(std::make_unique<LightInstance>());
        LightInstance& l = *mLights.back();
        l.mpAgent = lamp;
        l.mLightType = 1;
        l.mbBumpLight = false;
        l.mColor = color;
        l.mMaxDistance = range;
        mScene->FindLightGroup(String(group), true)->AddLight(&l);
        return l;
    }

    // Runs a line of script with the host up and the agents reachable by name.
    static void RunScript(const char* line) {
        ScriptManager::Initialize();
        {
            ScopedSeamFill<decltype(Seams::ScriptAgents)> agents{Seams::ScriptAgents, &GetScriptAgentAccess};
            EXPECT_EQ(luaL_dostring(ScriptManager::GetState(), line), 0) << line;
        }
        ScriptManager::Shutdown();
    }

    std::vector<uint32_t> Frame(const std::string& name) {
        std::vector<uint32_t> argb;
        int w = 0, h = 0;
        EXPECT_TRUE(PresentedPicture(name, [] { RenderFrame(); }, argb, w, h));
        EXPECT_EQ(w, 160);
        EXPECT_EQ(h, 120);
        argb.resize(160 * 120);
        return argb;
    }
    static uint32_t At(const std::vector<uint32_t>& f, int x, int y) { return f[size_t(y) * 160 + x] & 0xFFFFFF; }

    Handle<PropertySet> mModule;
    Handle<PropertySet> mLightModule;
    std::unique_ptr<Scene> mScene;
    Ptr<Agent> mCameraAgent;
    Camera* mCamera = nullptr;
    std::vector<Ptr<Agent>> mAgents;
    std::vector<std::unique_ptr<LightInstance>> mLights;
    Handle<Skeleton> mSkeleton;
    std::vector<Handle<D3DTexture>> mCellTextures;
    std::vector<Ptr<PC>> mClocks;
    std::vector<std::unique_ptr<AnimationValueInterfaceBase>> mCurves;
};

TEST_F(MeshDrawTest, GoldenTheTexturedCubeLitByAPointLightAndMoved) {
    // A light agent of the light module: a white point light in the default group.
    PropertySet& light = Of(mLightModule);
    light.SetKeyValue(String("Light Color"), Color(1, 1, 1, 1), true);
    light.SetKeyValue(String("Light Max Distance"), 20.0f, true);
    light.SetKeyValue(String("Light Type"), LightType(1), true);
    light.SetKeyValue(String("Light Groups"), Set<String>{String("default")}, true);
    Ptr<Agent> lamp = MakeAgent("lamp", mLightModule);
    lamp->GetNode()->SetLocalPosition(Vector3(1.2f, 1.5f, -2.5f));
    ASSERT_NE(lamp->GetNode()->GetObjData<LightInstance>(String(), false), nullptr);
    mScene->SetAmbientColor(Color(0.2f, 0.2f, 0.2f, 1));
    Ptr<Agent> cube = MeshAgent("cube", TexturedCube());
    Quaternion turn;
    turn.SetEuler(0.5f, 0.7f, 0.0f);
    cube->GetNode()->SetLocalRotation(turn);
    const std::vector<uint32_t> lit = Frame("mesh_lit_cube");
    EXPECT_NE(At(lit, 80, 60), 0u);
    EXPECT_EQ(At(lit, 2, 2), 0u);
    EXPECT_TRUE(PictureMatchesGolden("mesh_lit_cube", lit, 160, 120));

    // The place a script gives the agent is drawn at the next frame.
    RunScript("AgentSetPos('cube', {x = -1, y = 0.3, z = 0})");
    EXPECT_EQ(cube->GetNode()->mLocal.mTrans, Vector3(-1.0f, 0.3f, 0.0f));
    const std::vector<uint32_t> moved = Frame("mesh_lit_cube_moved");
    EXPECT_NE(moved, lit);
    EXPECT_TRUE(PictureMatchesGolden("mesh_lit_cube_moved", moved, 160, 120));
}

}  // namespace

namespace {

TEST_F(MeshDrawTest, SetsDrawInThePassOfTheirBlendModeAndStripsAfterTheList) {
    MeshBuilder b = MeshBuilder::Grid("sets.d3dmesh", 4, 1);
    b.Set(0, 2).mAlphaMode = RenderDevice::kBlendAlpha;
    b.Set(6, 2).mAlphaMode = RenderDevice::kBlendAdd;
    D3DMesh::TriangleSet& strips = b.Set(12, 2);
    strips.mNumPrimitives = 0;
    strips.mTriStrips.Push(0);
    strips.mTriStrips.Push(5);
    strips.mTriStrips.Push(12);
    D3DMesh::TriangleSet& single = b.Set(18, 2);
    single.mNumPrimitives = 0;
    single.mTriStrips.Push(18);
    Ptr<Agent> agent = MeshAgent("sets", Enter("sets.d3dmesh", b, Texture("white.d3dtx", {~0u, ~0u, ~0u, ~0u})));
    RenderObject_Mesh* object = ObjectOf(agent);
    ASSERT_NE(object, nullptr);

    const auto [pass0, pass1] = PassDraws(object);
    // Pass 0: the additive set as a list, the strips {0, 5, 12} as 3 and 5
    // triangles; a single strip entry draws nothing.
    EXPECT_EQ(pass0, (Draws{{D3DPT_TRIANGLELIST, 6, 2}, {D3DPT_TRIANGLESTRIP, 0, 3}, {D3DPT_TRIANGLESTRIP, 5, 5}}));
    // Pass 1: the alpha-blended set only.
    EXPECT_EQ(pass1, (Draws{{D3DPT_TRIANGLELIST, 0, 2}}));

    // With an alpha buffer every set draws in pass 1, the buffer on stream 6.
    object->CreateAlphaBuffer();
    RenderDevice::BeginScene();
    Device()->ClearLog();
    object->Render(0);
    EXPECT_TRUE(IndexedDraws(Device()).empty());
    object->Render(1);
    EXPECT_EQ(IndexedDraws(Device()).size(), 4u);
    EXPECT_EQ(RenderDevice::GetStreamRecord(6), object->GetAlphaBuffer()->mpD3DBuffer);
    RenderDevice::EndScene();
}

// The sets of ThreeCells as drawn.
const std::vector<int> kCell0{D3DPT_TRIANGLELIST, 0, 2}, kCell1{D3DPT_TRIANGLELIST, 6, 2},
    kCell2{D3DPT_TRIANGLELIST, 12, 2};

// What one agent does to its mesh, and what that does to the sets it draws in
// each pass and to those of a second agent showing the same mesh.
TEST_F(MeshDrawTest, HidingATextureLosingAShaderAndConstantAlphaDecideWhichSetsDrawInWhichPass) {
    struct Case {
        const char* what;
        void (*act)(const Ptr<Agent>& agent, D3DMesh& mesh);
        Draws pass0, pass1;            // of the agent
        Draws otherPass0, otherPass1;  // of the agent sharing the mesh
    };
    const Case cases[] = {
        {"nothing", [](const Ptr<Agent>&, D3DMesh&) {}, {kCell0, kCell1, kCell2}, {}, {kCell0, kCell1, kCell2}, {}},
        // Exactly the sets of a, and only for this agent.
        {"an empty override of a",
         [](const Ptr<Agent>& agent, D3DMesh&) {
             Key(agent, "Render Texture Overrides", Map<String, String>{{"A.D3DTX", ""}});
         },
         {kCell1}, {}, {kCell0, kCell1, kCell2}, {}},
        // A shader name that names none leaves set 1 of the shared mesh without one.
        {"set 1 without a vertex shader",
         [](const Ptr<Agent>&, D3DMesh& mesh) { mesh.mTriangleSets[1].SetVertexShaderName(String("Nowhere")); },
         {kCell0, kCell2}, {}, {kCell0, kCell2}, {}},
        // The key, not a call: every set of the shared mesh blends, the
        // additive one too, so the other agent, without a buffer, draws in
        // pass 1 as well.
        {"constant alpha 0.25", [](const Ptr<Agent>& agent, D3DMesh&) { Key(agent, "Render Constant Alpha", 0.25f); },
         {}, {kCell0, kCell1, kCell2}, {}, {kCell0, kCell1, kCell2}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = std::to_string(n++);
        const Handle<D3DMesh> mesh = ThreeCells(("cells" + id + ".d3dmesh").c_str());
        Ptr<Agent> agent = MeshAgent(("agent" + id).c_str(), mesh);
        Ptr<Agent> other = MeshAgent(("other" + id).c_str(), mesh);
        ASSERT_NE(ObjectOf(agent), nullptr);
        ASSERT_NE(ObjectOf(other), nullptr);
        c.act(agent, *mesh.GetObject());
        const auto [pass0, pass1] = PassDraws(ObjectOf(agent));
        EXPECT_EQ(pass0, c.pass0);
        EXPECT_EQ(pass1, c.pass1);
        const auto [otherPass0, otherPass1] = PassDraws(ObjectOf(other));
        EXPECT_EQ(otherPass0, c.otherPass0);
        EXPECT_EQ(otherPass1, c.otherPass1);
        EXPECT_EQ(ObjectOf(other)->GetAlphaBuffer(), nullptr);
    }
}

// A mesh's diffuse texture swapped by script shows at the next frame on every
// agent drawing the shared mesh; an agent showing an override of its own keeps it.
TEST_F(MeshDrawTest, ADiffuseTextureSwappedByScriptShowsOnEveryAgentDrawingTheMesh) {
    const uint32_t red = 0xC02020, blue = 0x2040C0, green = 0x20C040;
    MeshBuilder b = MeshBuilder::Cube("cube.d3dmesh", 1.0f);
    b.Set(0, 12);
    const Handle<D3DMesh> cube = Enter("cube.d3dmesh", b, Texture("red.d3dtx", std::vector<uint32_t>(4, 0xFF000000 | red)));
    Texture("blue.d3dtx", std::vector<uint32_t>(4, 0xFF000000 | blue));
    Texture("green.d3dtx", std::vector<uint32_t>(4, 0xFF000000 | green));
    MeshAgent("left", cube, Vector3(-1.6f, 0, 0));
    MeshAgent("right", cube, Vector3(1.6f, 0, 0));
    Ptr<Agent> own = MeshAgent("own", cube);
    Key(own, "Render Texture Overrides", Map<String, String>{{"red.d3dtx", "green.d3dtx"}});
    // The three cubes' middles: the two plain ones either side of the overridden one.
    auto middles = [](const std::vector<uint32_t>& f) {
        return std::vector<uint32_t>{At(f, 25, 60), At(f, 80, 60), At(f, 135, 60)};
    };
    const std::vector<uint32_t> before = Frame("mesh_diffuse_before");
    EXPECT_EQ(middles(before), (std::vector<uint32_t>{red, green, red}));

    RunScript("MeshSetDiffuseTexture('cube', 'blue')");
    const std::vector<uint32_t> after = Frame("mesh_diffuse_after");
    EXPECT_NE(after, before);
    EXPECT_EQ(middles(after), (std::vector<uint32_t>{blue, green, blue}));
    RunScript("MeshSetDiffuseTexture('cube', 'red')");
    EXPECT_EQ(Frame("mesh_diffuse_back"), before);
}

// Each face of a builder's cube, turned toward the camera with its up upward on the
// screen, shows the picture upright and unmirrored: each quarter of the face seen shows
// the texel of that quarter of the picture.
TEST_F(MeshDrawTest, EachFaceOfTheBuildersCubeShowsThePictureUprightAsSeenFromOutside) {
    const uint32_t topLeft = 0xC04020, topRight = 0x20A040, bottomLeft = 0x3060C0, bottomRight = 0xE0E0E0;
    const Handle<D3DMesh> cube = TexturedCube();
    Ptr<Agent> agent = MeshAgent("cube", cube);
    constexpr float kQuarter = 1.5707964f;
    struct Case {
        const char* face;
        Vector3 normal, up;  // the face's outward normal and the picture's up on it
        Vector3 axis;        // the turn that brings it to the camera
        float angle;
    } const cases[] = {
        {"front (-z)", {0, 0, -1}, {0, 1, 0}, {0, 1, 0}, 0.0f},
        {"back (+z)", {0, 0, 1}, {0, 1, 0}, {0, 1, 0}, 2 * kQuarter},
        {"right (+x)", {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, kQuarter},
        {"left (-x)", {-1, 0, 0}, {0, 1, 0}, {0, 1, 0}, -kQuarter},
        {"top (+y), its up toward +z", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, -kQuarter},
        {"bottom (-y), its up toward -z", {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, kQuarter},
    };
    // Of the four colours, the one nearest to the pixel's.
    auto nearest = [&](uint32_t rgb) {
        uint32_t best = 0;
        int bestDistance = 1 << 30;
        for (uint32_t c : {topLeft, topRight, bottomLeft, bottomRight}) {
            int d = 0;
            for (int shift : {0, 8, 16}) d += std::abs(int((rgb >> shift) & 0xFF) - int((c >> shift) & 0xFF));
            if (d < bestDistance) bestDistance = d, best = c;
        }
        return best;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        Quaternion turn;
        turn.SetAxisAngle(c.axis, c.angle);
        const Vector3 seen = turn * c.normal, up = turn * c.up;
        ASSERT_LT((seen - Vector3(0, 0, -1)).Length(), 1e-4f);
        ASSERT_LT((up - Vector3(0, 1, 0)).Length(), 1e-4f);
        agent->GetNode()->SetLocalRotation(turn);
        const std::vector<uint32_t> f = Frame("mesh_cube_face");
        // The face spans about 34 pixels around the middle; its quarters' middles.
        EXPECT_EQ(nearest(At(f, 72, 52)), topLeft);
        EXPECT_EQ(nearest(At(f, 88, 52)), topRight);
        EXPECT_EQ(nearest(At(f, 72, 68)), bottomLeft);
        EXPECT_EQ(nearest(At(f, 88, 68)), bottomRight);
    }
}

// Overrides are not undone when the map loses them: the hidden sets come back
// when a script shows their texture again.
TEST_F(MeshDrawTest, AnEmptyOverrideHidesItsSetsUntilAScriptShowsTheTextureAgain) {
    Ptr<Agent> agent = MeshAgent("cells", ThreeCells("cells.d3dmesh"));
    RenderObject_Mesh* object = ObjectOf(agent);
    ASSERT_NE(object, nullptr);
    Key(agent, "Render Texture Overrides", Map<String, String>{{"a.d3dtx", ""}});
    EXPECT_EQ(PassDraws(object).first, (Draws{kCell1}));
    Key(agent, "Render Texture Overrides", Map<String, String>{});
    EXPECT_EQ(PassDraws(object).first, (Draws{kCell1}));
    RunScript("ShaderHideTexture('cells', 'a', false)");
    EXPECT_EQ(PassDraws(object).first, (Draws{kCell0, kCell1, kCell2}));
}

// Two ribbons in one set, drawn only through its strip list {0, 5, 12}: the
// upper one of 5 indices (3 triangles), the lower one of 7 (5 triangles). Each
// ends in a half cell, a triangle short of a full one; the bands stay apart.
TEST_F(MeshDrawTest, GoldenStripsDrawThreeAndFiveTriangles) {
    // Zigzags along x, even vertices on a band's lower edge, odd on its upper,
    // so every triangle faces the camera in the strip's alternating order.
    auto zigzag = [](int count, float bottom, float v, std::vector<Vector3>& p, std::vector<Vector2>& t) {
        for (int i = 0; i < count; ++i) {
            p.emplace_back(-1.5f + float(i / 2), i % 2 ? bottom + 1.0f : bottom, 0.0f);
            t.emplace_back(0.25f, v);
        }
    };
    std::vector<Vector3> positions;
    std::vector<Vector2> coords;
    zigzag(5, 0.4f, 0.25f, positions, coords);
    zigzag(7, -1.4f, 0.75f, positions, coords);
    MeshBuilder b("strips.d3dmesh");
    b.Positions(positions)
        .Normals(std::vector<Vector3>(positions.size(), Vector3(0, 0, -1)))
        .TexCoords(coords)
        .Indices({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    D3DMesh::TriangleSet& set = b.Set(0, 0);
    set.mNumTotalIndices = 12;
    set.mMinVertIndex = 0;
    set.mMaxVertIndex = 11;
    for (int start : {0, 5, 12}) set.mTriStrips.Push(start);
    // The upper texel row for the upper ribbon, the lower row for the lower.
    MeshAgent("strips", Enter("strips.d3dmesh", b, Texture("rows.d3dtx", {0xFFE0A020, 0xFFE0A020, 0xFF30B0E0, 0xFF30B0E0})));

    const std::vector<uint32_t> strips = Frame("mesh_strips");
    // Points on screen (the camera sees +x on its left): the third
    // triangle of the upper ribbon and where a fourth would be; the fifth of
    // the lower one and where a sixth would be; the gap between the bands.
    EXPECT_EQ(At(strips, 87, 31), 0xE0A020u);
    EXPECT_EQ(At(strips, 73, 18), 0u);
    EXPECT_EQ(At(strips, 47, 102), 0x30B0E0u);
    EXPECT_EQ(At(strips, 34, 89), 0u);
    EXPECT_EQ(At(strips, 80, 60), 0u);
    EXPECT_TRUE(PictureMatchesGolden("mesh_strips", strips, 160, 120));
}

TEST_F(MeshDrawTest, GoldenCameraFacingTurnsTheMeshToTheCamera) {
    Ptr<Agent> card = MeshAgent("card", SolidQuad("card.d3dmesh", 0xFF40A0E0, 0.0f, true));
    // Edge-on to the camera by its own rotation.
    card->GetNode()->SetLocalRotation(Quaternion(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    EXPECT_EQ(At(Frame("mesh_edge_on"), 80, 60), 0u);
    Key(card, "Camera Facing", true);
    const std::vector<uint32_t> facing = Frame("mesh_camera_facing");
    EXPECT_EQ(At(facing, 80, 60), 0x40A0E0u);
    EXPECT_TRUE(PictureMatchesGolden("mesh_camera_facing", facing, 160, 120));
    // The camera's own turn is followed: the front still faces it.
    mCameraAgent->GetNode()->SetLocalRotation(Quaternion(0.0f, 0.0f, 0.38268343f, 0.9238795f));
    EXPECT_EQ(At(Frame("mesh_camera_facing_turned"), 80, 60), 0x40A0E0u);
}

TEST_F(MeshDrawTest, GoldenWithoutDepthTestAFartherMeshDrawsOverANearerOne) {
    MeshAgent("near", SolidQuad("near.d3dmesh", 0xFFE03020), Vector3(0, 0, -1));
    Ptr<Agent> far = MeshAgent("far", SolidQuad("far.d3dmesh", 0xFF20C040), Vector3(0.5f, 0.5f, 1));
    Key(far, "Render Layer", 1);
    EXPECT_EQ(At(Frame("mesh_depth_on"), 80, 60), 0xE03020u);
    Key(far, "Render Depth Test", false);
    const std::vector<uint32_t> over = Frame("mesh_depth_off");
    EXPECT_EQ(At(over, 80, 60), 0x20C040u);
    EXPECT_TRUE(PictureMatchesGolden("mesh_depth_off", over, 160, 120));
    EXPECT_EQ(RenderDevice::GetRenderStateShadow(D3DRS_ZFUNC), uint32_t(D3DCMP_LESSEQUAL));
}

TEST_F(MeshDrawTest, GoldenASkinnedQuadFollowsItsPosedSkeletonAndKeepsItsShapeWithoutOne) {
    // Left edge on bone 0 (root), right edge on bone 1 (arm): index bytes 0 and 4.
    MeshBuilder b = Quad("skin.d3dmesh");
    b.Weights({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}).BoneIndices({0, 0, 4, 4}).Palette({"root", "arm"});
    b.Set(0, 2).mBonePaletteIndex = 0;
    const Handle<D3DMesh> mesh = Enter("skin.d3dmesh", b, Texture("skin.d3dtx", std::vector<uint32_t>(4, 0xFFD0B040)));

    // Without a skeleton instance: the stored shape, identities in c24-c95.
    Ptr<Agent> plain = MeshAgent("plain", mesh);
    const std::vector<uint32_t> unposed = Frame("mesh_skinned_unposed");
    EXPECT_EQ(At(unposed, 80, 60), 0xD0B040u);
    EXPECT_EQ(At(unposed, 48, 9), 0u);
    EXPECT_TRUE(PictureMatchesGolden("mesh_skinned_unposed", unposed, 160, 120));
    for (int reg = 24; reg < 96; reg += 4) {
        const float* row = RenderDevice::GetConstantShadow(reg);
        EXPECT_EQ(row[0], 1.0f) << reg;
        EXPECT_EQ(row[3], 0.0f) << reg;
    }
    Agent::Destroy(mAgents.back());
    mAgents.pop_back();

    // An agent with an instance of root <- arm, the arm raised by its mixer.
    auto* skeleton = new Skeleton;
    skeleton->AddEntry(String("root"), String(), Vector3(), Quaternion());
    skeleton->AddEntry(String("arm"), String("root"), Vector3(), Quaternion());
    skeleton->Prepare();
    mSkeleton = Handle<Skeleton>(mCache->Create(String("arm.skl"), skeleton, GetMetaClassDescription<Skeleton>()));
    Ptr<Agent> posed = MakeAgent("posed", mModule);
    SkeletonInstance* instance = SkeletonInstance::Create(*skeleton, posed->GetNode());
    instance->mhSkeleton = mSkeleton;
    ASSERT_EQ(SkeletonInstanceOf(posed.Get()), instance);
    Key(posed, "D3D Mesh", mesh);
    EXPECT_EQ(mesh.GetObject()->mBonePalettes[0][1].mSkeletonIndex, 1);
    mClocks.emplace_back(new PC);
    mClocks.back()->Play();
    auto* curve = new KeyframedValue<Vector3>(Keyed<Vector3>({{0.0f, Vector3(0, 0.8f, 0)}}));
    curve->mName = "arm";
    mCurves.emplace_back(curve);
    instance->AddValue(mClocks.back(), curve);
    instance->Update();
    const std::vector<uint32_t> raised = Frame("mesh_skinned_posed");
    EXPECT_EQ(At(raised, 48, 9), 0xD0B040u);
    EXPECT_EQ(At(raised, 80, 60), 0xD0B040u);
    EXPECT_TRUE(PictureMatchesGolden("mesh_skinned_posed", raised, 160, 120));
}

// 32-bit indices reach past the 65,535 values the constant-one stream starts
// with: a mesh without vertex alpha of its own still draws its last quad.
TEST_F(MeshDrawTest, AMeshPastSixtyFiveThousandVerticesDrawsItsLastQuad) {
    constexpr int kVertices = 70000, kLast = kVertices - 4;
    // Every vertex before the last quad sits on its first corner, unused.
    std::vector<Vector3> p(kVertices, Vector3(-1, -1, 0));
    std::vector<Vector2> t(kVertices, Vector2(0, 1));
    const Vector3 corners[] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    for (int i = 0; i < 4; ++i) p[size_t(kLast + i)] = corners[i];
    MeshBuilder b("wide.d3dmesh");
    b.Positions(p)
        .Normals(std::vector<Vector3>(kVertices, Vector3(0, 0, -1)))
        .TexCoords(t)
        .Indices({kLast, kLast + 1, kLast + 2, kLast, kLast + 2, kLast + 3}, 102);
    b.Set(0, 2);
    MeshAgent("wide", Enter("wide.d3dmesh", b, Texture("wide.d3dtx", std::vector<uint32_t>(4, 0xFF40C080))));
    RenderReports reports;
    EXPECT_EQ(At(Frame("mesh_wide"), 80, 60), 0x40C080u);
    EXPECT_TRUE(RenderReports::Lines().empty()) << RenderReports::Lines()[0];
}

// A stream a mesh lacks but its vertex programme reads is a constant, never the
// buffer the draw before left bound: three cells of 8 vertices draw the same
// after a textured quad of 4 vertices (drawn first, above them) as alone.
TEST_F(MeshDrawTest, AMeshLackingAStreamDrawsTheSameAfterASmallerMeshAsAlone) {
    struct Case {
        const char* what;
        bool normals, texCoords;
        const char* shader;  // for both meshes; the quad then has tangents too
    };
    const Case cases[] = {
        {"no texture coordinates", true, false, ""},
        {"no normals", false, true, ""},
        {"neither", false, false, ""},
        {"no tangents", true, true, "BumpDiffuse"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cellsName = "cells" + std::to_string(n), quadName = "quad" + std::to_string(n);
        ++n;
        // Cells from x -1.5 to 1.5 and y -1.6 to -0.6: the lower half of the screen.
        std::vector<Vector3> p;
        std::vector<Vector2> uv;
        for (int x = 0; x <= 3; ++x)
            for (int y = 0; y <= 1; ++y) {
                p.emplace_back(-1.5f + float(x), -1.6f + float(y), 0.0f);
                uv.emplace_back(float(x) / 3.0f, float(y));
            }
        MeshBuilder cells((cellsName + ".d3dmesh").c_str());
        cells.Positions(p);
        if (c.normals) cells.Normals(std::vector<Vector3>(p.size(), Vector3(0, 0, -1)));
        if (c.texCoords) cells.TexCoords(uv);
        std::vector<int> idx;
        for (int k = 0; k < 3; ++k) idx.insert(idx.end(), {2 * k, 2 * k + 1, 2 * k + 3, 2 * k, 2 * k + 3, 2 * k + 2});
        cells.Indices(idx);
        cells.Set(0, 6).mbDoubleSided = true;
        Ptr<Agent> below = MeshAgent(
            cellsName.c_str(),
            Enter((cellsName + ".d3dmesh").c_str(), cells,
                  Texture((cellsName + ".d3dtx").c_str(), {0xFFE04020, 0xFF20A0E0, 0xFF40E040, 0xFFE0E0E0})));
        if (*c.shader) Key(below, "Render Vertex Shader", String(c.shader));
        RenderReports reports;
        const std::vector<uint32_t> alone = Frame("mesh_cells_alone");
        EXPECT_NE(At(alone, 80, 92), 0u);

        MeshBuilder quad = Quad((quadName + ".d3dmesh").c_str());
        const Vector3 tangent(1, 0, 0);
        const Vector3 tangents[] = {tangent, tangent, tangent, tangent};
        if (*c.shader) quad.Stream(D3DMesh::eStreamTangent, D3DVertexBuffer::eTypeNormal, 12, tangents, 4);
        quad.Set(0, 2);
        Ptr<Agent> above =
            MeshAgent(quadName.c_str(),
                      Enter((quadName + ".d3dmesh").c_str(), quad,
                            Texture((quadName + ".d3dtx").c_str(), std::vector<uint32_t>(4, 0xFFC0C040))),
                      Vector3(0, 1.2f, 0));
        Key(above, "Render Layer", -1);
        if (*c.shader) Key(above, "Render Vertex Shader", String(c.shader));
        const std::vector<uint32_t> after = Frame("mesh_cells_after");
        EXPECT_EQ(At(after, 80, 20), 0xC0C040u);
        // The lower half, where the cells are.
        EXPECT_TRUE(std::equal(alone.begin() + 60 * 160, alone.end(), after.begin() + 60 * 160));
        EXPECT_TRUE(RenderReports::Lines().empty()) << RenderReports::Lines()[0];

        Agent::Destroy(mAgents.back());
        mAgents.pop_back();
        Agent::Destroy(mAgents.back());
        mAgents.pop_back();
    }
}

// The palette registers end at c95: a palette of more than 18 bones is cut
// there, with one report, instead of writing past them.
TEST_F(MeshDrawTest, APaletteLongerThanTheRegistersIsCutWithOneReport) {
    auto* skeleton = new Skeleton;
    std::vector<std::string> names;
    for (int j = 0; j < 20; ++j) {
        names.push_back("bone" + std::to_string(j));
        skeleton->AddEntry(String(names.back().c_str()), j ? String(names[size_t(j) - 1].c_str()) : String(),
                           Vector3(0, 0.1f, 0), Quaternion());
    }
    skeleton->Prepare();
    mSkeleton = Handle<Skeleton>(mCache->Create(String("long.skl"), skeleton, GetMetaClassDescription<Skeleton>()));
    MeshBuilder b = Quad("long.d3dmesh");
    b.Weights({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}).BoneIndices({0, 0, 0, 0});
    std::vector<const char*> palette;
    for (const std::string& name : names) palette.push_back(name.c_str());
    b.Palette(palette);
    b.Set(0, 2).mBonePaletteIndex = 0;
    const Handle<D3DMesh> mesh = Enter("long.d3dmesh", b, Texture("long.d3dtx", std::vector<uint32_t>(4, ~0u)));
    Ptr<Agent> agent = MakeAgent("long", mModule);
    SkeletonInstance::Create(*skeleton, agent->GetNode())->mhSkeleton = mSkeleton;
    Key(agent, "D3D Mesh", mesh);
    RenderReports reports;
    Frame("mesh_long_palette");
    EXPECT_EQ(At(Frame("mesh_long_palette"), 80, 60), 0xFFFFFFu);
    ASSERT_EQ(RenderReports::Lines().size(), 1u);
    EXPECT_NE(RenderReports::Lines()[0].find("20 bones"), std::string::npos) << RenderReports::Lines()[0];
    // Bone 17, the last one uploaded, is at rest: its matrix (c92-c95) moves nothing.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(RenderDevice::GetConstantShadow(92 + row)[column], row == column ? 1.0f : 0.0f);
}

}  // namespace

namespace {

// Texture-coordinate transforms on screen: a quad showing four unfiltered
// texels, moved by a texture animation the agent's animation manager plays,
// and turned by the shader script function.
class MeshTextureDrawTest : public MeshDrawTest {
protected:
    void TearDown() override {
        MeshDrawTest::TearDown();
        mAnimation.reset();
    }
    Ptr<Agent> QuarteredCard() {
        MeshBuilder b = Quad("card.d3dmesh");
        b.Set(0, 2);
        const Handle<D3DTexture> texture =
            Texture("quarters.d3dtx", {0xFFE02020, 0xFF20C020, 0xFF2040E0, 0xFFF0F0F0});
        texture.GetObject()->mbIsFiltered = false;
        return MeshAgent("card", Enter("card.d3dmesh", b, texture));
    }
    // The middles of the quad's quarters: top left, top right, bottom left, bottom right.
    static std::vector<uint32_t> Quarters(const std::vector<uint32_t>& f) {
        return {At(f, 68, 48), At(f, 92, 48), At(f, 68, 72), At(f, 92, 72)};
    }
    static constexpr uint32_t kRed = 0xE02020, kGreen = 0x20C020, kBlue = 0x2040E0, kWhite = 0xF0F0F0;

    std::unique_ptr<Animation> mAnimation;
};

TEST_F(MeshTextureDrawTest, GoldenATextureAnimationPlayedThroughTheManagerMovesTheDrawnTexture) {
    Ptr<Agent> card = QuarteredCard();
    // As the camera sees the quad, u runs from right to left.
    EXPECT_EQ(Quarters(Frame("mesh_texture_still")), (std::vector<uint32_t>{kGreen, kRed, kWhite, kBlue}));

    mAnimation = std::make_unique<Animation>();
    mAnimation->mName = "slide.anm";
    KeyframedValue<float>* slide = mAnimation->AddKeyframedFloat(String("quarters.d3dtx:Move U"));
    slide->mFlags |= eValueFlag_Texture;
    slide->AddKey(0.0f, 0.5f, KeyframedValueInterface::eTangentKnot);
    mClocks.emplace_back(new PC);
    mClocks.back()->mLength = 1.0f;
    mClocks.back()->Play();
    AnimationManager::Of(card.Get(), true)->AddAnimation(mClocks.back().Get(), mAnimation.get(), -1);
    // The frame's first manager pass, before the frame is drawn.
    AnimationManager::UpdateAll(-2);
    const std::vector<uint32_t> moved = Frame("mesh_texture_moved");
    // Half a texture along u: the columns change places.
    EXPECT_EQ(Quarters(moved), (std::vector<uint32_t>{kRed, kGreen, kBlue, kWhite}));
    EXPECT_TRUE(PictureMatchesGolden("mesh_texture_moved", moved, 160, 120));
}

TEST_F(MeshTextureDrawTest, GoldenShaderSetRotateTurnsTheDrawnTextureAQuarter) {
    Ptr<Agent> card = QuarteredCard();
    RunScript("ShaderSetRotate('card', 'quarters', 90)");
    EXPECT_EQ(ObjectOf(card)->mTextureInstances[0].mRotate, 90.0f);
    const std::vector<uint32_t> turned = Frame("mesh_texture_turned");
    // Unturned the quarters are green, red, white, blue: a quarter turn.
    EXPECT_EQ(Quarters(turned), (std::vector<uint32_t>{kWhite, kGreen, kBlue, kRed}));
    EXPECT_TRUE(PictureMatchesGolden("mesh_texture_turned", turned, 160, 120));
}

}  // namespace
