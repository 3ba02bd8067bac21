// The per-draw cost of the shader side: a vertex programme's SetConstants (with the
// light choice among a scene's lights) followed by its texture-stage set-up's Apply,
// for a "Simple" and a "Bump" draw with nothing changed since the last one. The engine
// goes through the wrapper's state cache, which drops every unchanged register and
// state; the peer is the same work with the cache emptied before each draw, so every
// value reaches the device again.
#include "render/device/BuiltInResources.h"
#include "render/device/D3DShader.h"
#include "render/device/RenderDevice.h"
#include "render/shader/ShaderParams.h"
#include "scene/Agent.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include "HeadlessDevice.h"
#include "RatioReporter.h"

#include <memory>
#include <vector>

namespace {

class Material : public ShaderParams {
public:
    Color GetSpecularColor() const override { return Color(1, 1, 1, 1); }
    Color GetAmbientColor() const override { return Color(0.1f, 0.1f, 0.1f, 0); }
    float GetEccentricity() const override { return 0.4f; }
    const String& GetLightingGroup() const override { return mGroup; }
    String mGroup{"lamps"};
};

// One device with the shaders and built-ins, and an agent among six lights.
struct Stage {
    HeadlessDevice headless{64, 64};
    Scene scene;
    Ptr<Agent> agent;
    std::vector<Ptr<Agent>> lampAgents;
    std::vector<std::unique_ptr<LightInstance>> lamps;
    Material material;

    Stage() {
        if (!headless.device) return;
        headless.device->AddRef();  // the wrapper takes one reference
        RenderDevice::SetDevice(headless.device);
        CreateAllVertexShaders();
        CreateAllPixelShaders();
        CreateBuiltInResources();
        RenderDevice::SetCameraView(Vector3(0, 1, -5), Quaternion(), 1.0f, 0.1f, 100.0f);
        agent = Agent::Create(String("object"), Ptr<Scene>(&scene));
        for (int i = 0; i < 6; ++i) {
            const char name[] = {'l', 'a', 'm', 'p', char('0' + i), '\0'};
            lampAgents.push_back(Agent::Create(String(name), Ptr<Scene>(&scene)));
            lampAgents.back()->GetNode()->SetLocalPosition(Vector3(float(i) - 2.5f, 1.0f, -1.0f - float(i)));
            lamps.push_back(std::make_unique<LightInstance>());
            LightInstance& l = *lamps.back();
            l.mpAgent = lampAgents.back();
            l.mLightType = i == 5 ? 0 : 1;
            l.mbBumpLight = i == 2;
            l.mColor = Color(0.8f, 0.7f, 0.6f, 1);
            l.mMaxDistance = 8.0f;
            scene.FindLightGroup(String("lamps"), true)->AddLight(&l);
        }
    }
    ~Stage() {
        scene.ClearLightGroups();
        lamps.clear();
        for (Ptr<Agent>& a : lampAgents) Agent::Destroy(a);
        Agent::Destroy(agent);
        ReleaseBuiltInResources();
        DeleteAllPixelShaders();
        DeleteAllVertexShaders();
        RenderDevice::ResetState();
        headless.device->Release();
    }
};

Stage& Shared() {
    static Stage stage;
    return stage;
}

void Draw(benchmark::State& state, const char* vertexShader, const char* setUp, bool bypassCache) {
    Stage& s = Shared();
    if (!s.headless.device) {
        state.SkipWithError("no device");
        return;
    }
    D3DShader* shader = FindVertexShader(String(vertexShader));
    D3DPixelShader* stages = FindPixelShader(String(setUp));
    RenderDevice::SetVertexShader(shader);
    for (auto _ : state) {
        if (bypassCache) {
            RenderDevice::InvalidateStateCache();
            RenderDevice::SetVertexShader(shader);
        }
        shader->SetConstants(s.agent, &s.material, false);
        stages->Apply(&s.material);
    }
}

void SimpleEngine(benchmark::State& state) { Draw(state, "Simple", "Simple", false); }
void SimplePeer(benchmark::State& state) { Draw(state, "Simple", "Simple", true); }
void BumpEngine(benchmark::State& state) { Draw(state, "Bump", "Bump", false); }
void BumpPeer(benchmark::State& state) { Draw(state, "Bump", "Bump", true); }

} // namespace

BENCHMARK(SimpleEngine)->Name("simple_draw_constants/engine");
BENCHMARK(SimplePeer)->Name("simple_draw_constants/peer");
BENCHMARK(BumpEngine)->Name("bump_draw_constants/engine");
BENCHMARK(BumpPeer)->Name("bump_draw_constants/peer");
RATIO_BENCHMARK_MAIN();
