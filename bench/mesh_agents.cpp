// Mesh agents on screen.
//
// mesh_agents/{engine,peer}/N: a scene of N mesh agents (one triangle set each,
// a 4 x 4 grid of 32 triangles, lit by one point light) drawn in both passes of
// the scene's render list on a 64 x 64 back buffer, so the CPU side shows; the
// peer sends the same draws straight to the device: programme, streams and
// texture bound once, then per agent its constants computed beforehand and one
// indexed draw (no state cache, culling or light choice).
// "heap_allocations_after_warmup" counts the blocks the engine heap handed out
// during the timed frames (every allocation of the program goes through that
// heap; 0 when drawing allocates nothing), "heap_bytes_after_warmup" its growth.
//
// frame_800x600/engine: 100 agents at 800 x 600 on single-thread llvmpipe, with
// "ms_per_frame" against the 20 ms frame budget.
//
// bone_palette/{engine,peer}: an 18-bone palette from posed bone transforms
// (relative to the agent, times the inverse rest pose, as matrices) in the
// engine's quaternion maths and in Eigen's. skinned_frame/engine: one agent of
// a 5,000-vertex skinned mesh drawn with its 18-bone palette.
#include <Eigen/Geometry>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "DrawStage.h"
#include "HeadlessDevice.h"
#include "RatioReporter.h"
#include "anim/Skeleton.h"
#include "anim/SkeletonInstance.h"
#include "app/GameWindow.h"
#include "core/EngineHeap.h"
#include "platform/WindowSystem.h"
#include "platform/d3dx/D3DXMath.h"
#include "render/device/BuiltInResources.h"
#include "render/device/D3DShader.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/MeshBuilder.h"
#include "render/objects/RenderObject_Mesh.h"
#include "resource/ObjCache.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/CameraLayer.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

constexpr int kBones = RenderObject_Mesh::kMaxPaletteBones;

// One llvmpipe thread for every device of the run (read when the first one is
// made): the slowest machine the frame budget is for.
const bool kSingleThread = setenv("LP_NUM_THREADS", "0", 1) == 0;

// The device, the renderer's programmes and built-ins, a game window of the
// back buffer's size, a camera and one lamp; agents are added by the cases.
struct Stage {
    HeadlessDevice headless;
    GameWindow window;
    ObjCache cache;
    Scene scene;
    Ptr<Agent> cameraAgent;
    Ptr<Agent> lampAgent;
    LightInstance lamp;
    std::vector<Ptr<Agent>> agents;
    Handle<D3DTexture> texture;

    Stage(int width, int height) : headless(uint32_t(width), uint32_t(height)) {
        if (!headless.device) return;
        StartRenderer(headless.device, window, width, height);

        cameraAgent = AddViewCamera(scene, Vector3(0, 0, -20), 0.1f, 100.0f);
        lampAgent = AddLamp(scene, Vector3(2, 3, -6), 40.0f, lamp);
        scene.SetAmbientColor(Color(0.2f, 0.2f, 0.2f, 1));

        texture = MakeGreyTexture(cache, "bench.d3dtx", 0xC0);
    }
    ~Stage() {
        scene.ClearLightGroups();
        for (Ptr<Agent>& a : agents) Agent::Destroy(a);
        Agent::Destroy(lampAgent);
        Agent::Destroy(cameraAgent);
        if (headless.device) StopRenderer(headless.device, window);
    }

    // The builder's mesh with its one set drawn with the stage's texture.
    Handle<D3DMesh> Enter(const char* name, MeshBuilder& b) {
        D3DMesh& mesh = b.Mesh();
        mesh.mDiffuseTextureNames.Push(texture.GetObjectName());
        for (D3DMesh::TriangleSet& set : mesh.mTriangleSets) {
            set.mhDiffuseMap = texture;
            set.mDiffuseIndex = 0;
        }
        return Handle<D3DMesh>(cache.Create(String(name), b.Build().release(), GetMetaClassDescription<D3DMesh>()));
    }
    // An agent drawing `mesh` at `at`, its object made as the module's attach makes it.
    RenderObject_Mesh* AddAgent(const Handle<D3DMesh>& mesh, const Vector3& at) {
        agents.push_back(Agent::Create(String::FromInt(int(agents.size())), Ptr<Scene>(&scene)));
        Ptr<Agent> agent = agents.back();
        agent->GetNode()->SetLocalPosition(at);
        auto* object = new RenderObject_Mesh(Ptr<Scene>(&scene));
        object->SetAgent(agent);
        object->SetMesh(mesh);
        agent->GetNode()->AddObjData(object, String());
        return object;
    }
    // Both sides clear and present, so the device finishes each frame's pixels.
    void Clear() { headless.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0); }
    void Present() { headless.device->Present(nullptr, nullptr, nullptr, nullptr); }
    void Frame() {
        Clear();
        RenderDevice::BeginScene();
        scene.Render();
        RenderDevice::EndScene();
        Present();
    }
};

// N agents on a square in view, each a 4 x 4 grid of one set.
Handle<D3DMesh> AddGridAgents(Stage& s, int n) {
    MeshBuilder b = MeshBuilder::Grid("grid.d3dmesh", 4, 4);
    b.Set(0, 32);
    const Handle<D3DMesh> mesh = s.Enter("grid.d3dmesh", b);
    const int side = int(std::ceil(std::sqrt(double(n))));
    for (int i = 0; i < n; ++i)
        s.AddAgent(mesh, Vector3(-8.0f + 16.0f * float(i % side) / float(side),
                                 -8.0f + 16.0f * float(i / side) / float(side), 0.0f));
    return mesh;
}

// Frames of the scene, after three to warm up.
void TimeFrames(benchmark::State& state, Stage& s) {
    for (int warm = 0; warm < 3; ++warm) s.Frame();
    const size_t before = EngineHeap::Get().GetBytesInUse();
    const uint64_t allocationsBefore = EngineHeap::Get().GetAllocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) s.Frame();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    // Both read before the first counter is stored: storing one allocates.
    const uint64_t allocations = EngineHeap::Get().GetAllocationCount() - allocationsBefore;
    const double grown = double(EngineHeap::Get().GetBytesInUse()) - double(before);
    state.counters["heap_allocations_after_warmup"] = double(allocations);
    state.counters["heap_bytes_after_warmup"] = grown;
    state.counters["ms_per_frame"] = state.iterations() ? spent.count() / double(state.iterations()) : 0.0;
}

void MeshAgentsEngine(benchmark::State& state) {
    Stage s(64, 64);
    if (!s.headless.device) return state.SkipWithError("no device");
    AddGridAgents(s, int(state.range(0)));
    TimeFrames(state, s);
}

void MeshAgentsPeer(benchmark::State& state) {
    Stage s(64, 64);
    if (!s.headless.device) return state.SkipWithError("no device");
    const int n = int(state.range(0));
    const Handle<D3DMesh> handle = AddGridAgents(s, n);
    D3DMesh* mesh = handle.GetObject().Get();
    const D3DMesh::TriangleSet& set = mesh->mTriangleSets[0];
    // Each agent's constants c0-c23 as the engine's draw leaves them.
    std::vector<float> constants(size_t(n) * 24 * 4);
    RenderDevice::BeginScene();
    for (int i = 0; i < n; ++i) {
        s.agents[size_t(i)]->GetNode()->GetObjData<RenderObject_Mesh>(String(), false)->Render(0);
        for (int r = 0; r < 24; ++r)
            std::memcpy(&constants[(size_t(i) * 24 + size_t(r)) * 4], RenderDevice::GetConstantShadow(r), 16);
    }
    RenderDevice::EndScene();
    IDirect3DDevice8* device = s.headless.device;
    D3DTexture* texture = s.texture.GetObject().Get();
    auto bind = [&](int stream, int slot) {
        const D3DVertexBuffer* b = mesh->mpVertexBuffers[slot];
        device->SetStreamSource(uint32_t(stream), b->mpD3DBuffer, uint32_t(b->mVertSize));
    };
    const uint32_t vertices = uint32_t(set.mMaxVertIndex - set.mMinVertIndex + 1);
    auto frame = [&] {
        s.Clear();
        device->BeginScene();
        device->SetVertexShader(set.mpVertexShader->GetHandle());
        device->SetIndices(mesh->mpIndexBuffer->mpD3DBuffer, 0);
        bind(0, D3DMesh::eStreamPosition);
        bind(1, D3DMesh::eStreamTexCoord);
        bind(2, D3DMesh::eStreamNormal);
        bind(5, D3DMesh::eStreamTexCoord);
        device->SetStreamSource(6, GetConstantOneStream().mpD3DBuffer, 4);
        device->SetTexture(0, texture->mpD3DTexture);
        for (int i = 0; i < n; ++i) {
            device->SetVertexShaderConstant(0, &constants[size_t(i) * 24 * 4], 24);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, uint32_t(set.mMinVertIndex), vertices,
                                         uint32_t(set.mStartIndex), uint32_t(set.mNumPrimitives));
        }
        device->EndScene();
        s.Present();
    };
    for (int warm = 0; warm < 3; ++warm) frame();
    for (auto _ : state) frame();
}

void Frame800x600(benchmark::State& state) {
    Stage s(800, 600);
    if (!s.headless.device) return state.SkipWithError("no device");
    AddGridAgents(s, 100);
    TimeFrames(state, s);
    state.counters["budget_ms"] = 20.0;
}

// ---- skinning ----

struct Pose {
    Transform agent;
    std::vector<Transform> bones, rests;
};

Pose MakePose() {
    Pose p;
    p.agent = Transform(Quaternion(0.0f, 0.38268343f, 0.0f, 0.9238795f), Vector3(1, 0, 2));
    for (int j = 0; j < kBones; ++j) {
        Quaternion a, b;
        a.SetEuler(0.1f * float(j), 0.05f * float(j), -0.07f * float(j));
        b.SetEuler(0.03f * float(j), -0.2f, 0.01f * float(j));
        p.bones.emplace_back(a, Vector3(0.1f * float(j), 1.0f + 0.2f * float(j), 0.3f));
        p.rests.emplace_back(b, Vector3(0.0f, 0.2f * float(j), 0.0f));
    }
    return p;
}

void BonePaletteEngine(benchmark::State& state) {
    const Pose pose = MakePose();
    float registers[kBones][16];
    for (auto _ : state) {
        for (int j = 0; j < kBones; ++j)
            MakeBoneRegisters(pose.agent, pose.bones[size_t(j)], pose.rests[size_t(j)], registers[j]);
        benchmark::DoNotOptimize(registers);
    }
}

void BonePalettePeer(benchmark::State& state) {
    const Pose pose = MakePose();
    auto q = [](const Quaternion& r) { return Eigen::Quaternionf(r.w, r.x, r.y, r.z); };
    auto v = [](const Vector3& t) { return Eigen::Vector3f(t.x, t.y, t.z); };
    std::vector<Eigen::Quaternionf> boneRot, restRot;
    std::vector<Eigen::Vector3f> bonePos, restPos;
    for (int j = 0; j < kBones; ++j) {
        boneRot.push_back(q(pose.bones[size_t(j)].mRot));
        bonePos.push_back(v(pose.bones[size_t(j)].mTrans));
        restRot.push_back(q(pose.rests[size_t(j)].mRot));
        restPos.push_back(v(pose.rests[size_t(j)].mTrans));
    }
    const Eigen::Quaternionf agentRot = q(pose.agent.mRot);
    const Eigen::Vector3f agentPos = v(pose.agent.mTrans);
    float registers[kBones][16];
    for (auto _ : state) {
        const Eigen::Quaternionf toAgent = agentRot.conjugate();
        for (int j = 0; j < kBones; ++j) {
            const Eigen::Quaternionf rel = toAgent * boneRot[size_t(j)];
            const Eigen::Vector3f relPos = toAgent * (bonePos[size_t(j)] - agentPos);
            const Eigen::Quaternionf inv = restRot[size_t(j)].conjugate();
            const Eigen::Quaternionf rot = rel * inv;
            const Eigen::Vector3f pos = relPos + rel * (inv * -restPos[size_t(j)]);
            // Row-major 3 x 4, then (0 0 0 1): the transposed matrix as registers.
            Eigen::Map<Eigen::Matrix<float, 4, 4, Eigen::RowMajor>> out(registers[j]);
            out.setIdentity();
            out.topLeftCorner<3, 3>() = rot.toRotationMatrix();
            out.topRightCorner<3, 1>() = pos;
        }
        benchmark::DoNotOptimize(registers);
    }
}

// A grid of 5,041 vertices skinned over 18 bones in bands, one set.
void SkinnedFrame(benchmark::State& state) {
    Stage s(64, 64);
    if (!s.headless.device) return state.SkipWithError("no device");
    constexpr int kCells = 70;
    MeshBuilder b = MeshBuilder::Grid("skin.d3dmesh", kCells, kCells);
    std::vector<Vector3> weights;
    std::vector<uint32_t> indices;
    for (int y = 0; y <= kCells; ++y)
        for (int x = 0; x <= kCells; ++x) {
            const int bone = y * kBones / (kCells + 1);
            weights.emplace_back(1.0f, 0.0f, 0.0f);
            indices.push_back(uint32_t(4 * bone));
        }
    b.Weights(weights).BoneIndices(indices);
    std::vector<std::string> names;
    for (int j = 0; j < kBones; ++j) {
        char name[8];
        std::snprintf(name, sizeof name, "b%d", j);
        names.emplace_back(name);
    }
    std::vector<const char*> palette;
    for (const std::string& n : names) palette.push_back(n.c_str());
    b.Palette(palette);
    b.Set(0, 2 * kCells * kCells).mBonePaletteIndex = 0;
    const Handle<D3DMesh> mesh = s.Enter("skin.d3dmesh", b);

    auto* skeleton = new Skeleton;
    for (int j = 0; j < kBones; ++j)
        skeleton->AddEntry(String(names[size_t(j)].c_str()), j ? String(names[size_t(j) - 1].c_str()) : String(),
                           Vector3(0, 1, 0), Quaternion());
    skeleton->Prepare();
    Handle<Skeleton> bones(s.cache.Create(String("skin.skl"), skeleton, GetMetaClassDescription<Skeleton>()));
    s.agents.push_back(Agent::Create(String("skinned"), Ptr<Scene>(&s.scene)));
    Ptr<Agent> agent = s.agents.back();
    agent->GetNode()->SetLocalPosition(Vector3(-35, -35, 40));
    SkeletonInstance::Create(*skeleton, agent->GetNode())->mhSkeleton = bones;
    auto* object = new RenderObject_Mesh(Ptr<Scene>(&s.scene));
    object->SetAgent(agent);
    object->SetMesh(mesh);
    agent->GetNode()->AddObjData(object, String());
    TimeFrames(state, s);
}

}  // namespace

BENCHMARK(MeshAgentsEngine)->Name("mesh_agents/engine")->Arg(1)->Arg(100)->Arg(1000);
BENCHMARK(MeshAgentsPeer)->Name("mesh_agents/peer")->Arg(1)->Arg(100)->Arg(1000);
BENCHMARK(Frame800x600)->Name("frame_800x600/engine")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BonePaletteEngine)->Name("bone_palette/engine");
BENCHMARK(BonePalettePeer)->Name("bone_palette/peer");
BENCHMARK(SkinnedFrame)->Name("skinned_frame/engine")->Unit(benchmark::kMicrosecond);
RATIO_BENCHMARK_MAIN();
