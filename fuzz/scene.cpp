// Scene files (".scene") read from arbitrary bytes, then opened and closed as the
// frame's scene step opens them: entries may carry any keys and parents, attach
// to any agent and node (themselves included), be transient or named like the
// scene, and referenced scenes may name anything, this very file included.
//
// The folder holds "ref.scene", which the seeds reference. The seeds in
// corpus/scene are files the engine's writer made: attached and transient
// entries, referenced scenes, a "ui_" scene, entries named what no agent can be
// named (no agent has such a name). Run with SCENE_WRITE_SEEDS=<folder>
// to write them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "meta/MetaOpIntrinsics.h"
#include "resource/ObjCache.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/SceneKeys.h"
#include "support/FuzzDataFolder.h"

namespace {

Scene::AgentInfo* Add(Scene& scene, const char* name, const Vector3& at = Vector3(), bool transient = false) {
    return scene.AddAgentInfo(String(name), Handle<PropertySet>(), at, Quaternion(), transient);
}

void Attach(Scene::AgentInfo* info, const char* agent, const char* node) {
    info->mAgentSceneProps.SetKeyValue<bool>(SceneKeys::kAttached, true, true);
    info->mAgentSceneProps.SetKeyValue<String>(SceneKeys::kAttachAgent, String(agent), true);
    info->mAgentSceneProps.SetKeyValue<String>(SceneKeys::kAttachNode, String(node), true);
}

void MakeReferencedScene(Scene& ref) {
    ref.SetName(String("ref.scene"));
    Add(ref, "lamp", Vector3(1, 2, 3));
    Add(ref, "chair");
}

// The referenced scene every run can load, in the data folder.
void WriteReferencedScene() {
    Scene ref;
    MakeReferencedScene(ref);
    FuzzDataFolder::WriteObject("ref.scene", ref);
}

void WriteSeeds(const std::string& folder) {
    Scene ref;
    MakeReferencedScene(ref);
    FuzzDataFolder::WriteSeed("ref.scene", ref, folder);

    Scene empty;
    empty.SetName(String("empty.scene"));
    FuzzDataFolder::WriteSeed("empty.scene", empty, folder);

    Scene room;
    room.SetName(String("room.scene"));
    Add(room, "room.scene");
    Add(room, "table", Vector3(1, 0, 0));
    Attach(Add(room, "cup", Vector3(0, 1, 0)), "table", "table");
    Add(room, "ghost", Vector3(), true);
    Attach(Add(room, "self", Vector3()), "self", "self");
    Add(room, "lamp");
    room.mReferencedScenes.Push(HandleLock<Scene>(Handle<Scene>(String("ref.scene"))));
    FuzzDataFolder::WriteSeed("room.scene", room, folder);

    Scene ui;
    ui.SetName(String("ui_menu.scene"));
    Attach(Add(ui, "button"), "panel", "panel");
    Add(ui, "panel");
    ui.SetHidden(true);
    FuzzDataFolder::WriteSeed("ui_menu.scene", ui, folder);

    // Entries named what no agent can be named, between two that open.
    Scene named;
    named.SetName(String("named.scene"));
    Add(named, "door");
    for (const char* name : {"a\nb", "", "\x7f", "\x01"}) Add(named, name);
    Attach(Add(named, "lamp"), "a\nb", "a\nb");
    FuzzDataFolder::WriteSeed("named.scene", named, folder);
}

// No agent is named what AgentCreate would refuse, whatever the file held.
void CheckAgentNames() {
    for (Agent* agent = Agent::GetFirst(); agent; agent = Agent::GetNext(agent))
        if (Agent::NameFault(agent->GetName())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDataFolder::Mount();
    RegisterIntrinsicSerialize();
    RegisterIntrinsicConvertFrom();
    RegisterIntrinsicEquivalence();
    GetMetaClassDescription<Scene>();
    if (const char* seeds = std::getenv("SCENE_WRITE_SEEDS")) {
        ObjCache cache;
        WriteSeeds(seeds);
        cache.Shutdown();
        std::exit(0);
    }
    {
        ObjCache cache;
        WriteReferencedScene();
        cache.Shutdown();
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    String input = FuzzDataFolder::WriteInput(data, size);
    {
        ObjCache cache;
        {
            Scene scene;
            MetaStream s;
            if (s.Open(input, MetaStream::eMode_Read)) {
                PerformSerialize(&scene, GetMetaClassDescription<Scene>(), s);
                scene.Open();
                CheckAgentNames();
                scene.CaptureAllAgentInfo(Scene::eAll);
                scene.Close();
                scene.Open();
                CheckAgentNames();
            }
        }
        cache.Shutdown();
    }
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}
