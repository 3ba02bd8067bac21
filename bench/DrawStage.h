#pragma once
// Pieces of a scene drawn by the benches that render agents: the renderer on a
// headless device with a game window of the back buffer's size, a plain
// texture, a camera and a lamp.
#include <cstring>

#include "HeadlessDevice.h"
#include "app/GameWindow.h"
#include "platform/WindowSystem.h"
#include "render/device/BuiltInResources.h"
#include "render/device/D3DShader.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/D3DMesh.h"
#include "render/texture/D3DTexture.h"
#include "resource/ObjCache.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/Scene.h"

// A 2 x 2 texture of one grey, held by `cache` under `name`.
inline Handle<D3DTexture> MakeGreyTexture(ObjCache& cache, const char* name, uint8_t grey) {
    auto* t = new D3DTexture;
    t->mName = String(name);
    t->Create(2, 2, true, false);
    int pitch = 0;
    if (auto* bits = static_cast<uint8_t*>(t->Lock(pitch, 0))) {
        for (int y = 0; y < 2; ++y) std::memset(bits + size_t(y) * pitch, grey, 8);
        t->Unlock(0);
    }
    return Handle<D3DTexture>(cache.Create(String(name), t, GetMetaClassDescription<D3DTexture>()));
}

// The agent "cam" at `at`, looking along +z with a 60-degree view, pushed on a
// new camera layer "view" of `scene`.
inline Ptr<Agent> AddViewCamera(Scene& scene, const Vector3& at, float nearClip, float farClip) {
    scene.AddCameraLayer(String("view"));
    Ptr<Agent> agent = Agent::Create(String("cam"), Ptr<Scene>(&scene));
    auto* camera = new Camera;
    camera->SetAgent(agent);
    camera->SetFieldOfView(60.0f);
    camera->SetNearClip(nearClip);
    camera->SetFarClip(farClip);
    agent->GetNode()->AddObjData(camera, String());
    agent->GetNode()->SetLocalPosition(at);
    scene.PushCamera(camera);
    return agent;
}

// The agent "lamp" at `at`, carrying `lamp` (white, reaching `reach`) in the
// default light group of `scene`.
inline Ptr<Agent> AddLamp(Scene& scene, const Vector3& at, float reach, LightInstance& lamp) {
    Ptr<Agent> agent = Agent::Create(String("lamp"), Ptr<Scene>(&scene));
    agent->GetNode()->SetLocalPosition(at);
    lamp.mpAgent = agent;
    lamp.mColor = Color(1, 1, 1, 1);
    lamp.mMaxDistance = reach;
    scene.FindLightGroup(String("default"), true)->AddLight(&lamp);
    return agent;
}

// The renderer's device, programmes and built-ins on `device`, and `window`
// opened at width x height; StopRenderer undoes it.
inline void StartRenderer(IDirect3DDevice8* device, GameWindow& window, int width, int height) {
    device->AddRef();  // the headless wrapper keeps its own reference
    RenderDevice::SetDevice(device);
    UseAsRendererDevice(device);
    CreateAllVertexShaders();
    CreateAllPixelShaders();
    CreateBuiltInResources();
    GameWindow::SetCreationClientSize(width, height);
    window.Create(0, PlatformRect{0, 0, width, height}, "Game Window");
    WindowSystem::Get().Show(window.GetHandle(), SW_SHOWNORMAL);
    GetMetaClassDescription<D3DMesh>();
}

inline void StopRenderer(IDirect3DDevice8* device, GameWindow& window) {
    window.Destroy();
    ReleaseBuiltInResources();
    DeleteAllPixelShaders();
    DeleteAllVertexShaders();
    RenderDevice::ResetState();
    device->Release();
}
