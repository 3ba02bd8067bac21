#pragma once
// What the script benchmarks that play in a scene share: the process's resident memory,
// and a stage of an object cache, the script host with the engine's functions, the class
// set "box.prop" and the open scene "room.scene".
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "scene/Scene.h"
#include "script/ScriptManager.h"

extern "C" {
#include <lauxlib.h>
}

// The process's resident memory, in bytes.
inline double ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

struct SceneStage {
    ObjCache cache;
    Handle<PropertySet> box;
    Handle<Scene> room;

    SceneStage() {
        ScriptManager::Initialize();
        box = Handle<PropertySet>(cache.Create(String("box.prop"), GetMetaClassDescription<PropertySet>()->New(),
                                               GetMetaClassDescription<PropertySet>()));
        auto* scene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        scene->SetName(String("room.scene"));
        room = Handle<Scene>(cache.Create(String("room.scene"), scene, GetMetaClassDescription<Scene>()));
        scene->Open();
    }
    ~SceneStage() {
        ResetSceneState();
        box.Clear();
        room.Clear();
        ScriptManager::Shutdown();
        cache.Shutdown();
        PropertySet::UpdateAll();
    }
    SceneStage(const SceneStage&) = delete;
    SceneStage& operator=(const SceneStage&) = delete;

    static void Run(const char* text) {
        lua_State* L = ScriptManager::GetState();
        if (luaL_loadbuffer(L, text, std::strlen(text), "=bench") || lua_pcall(L, 0, 0, 0))
            std::fprintf(stderr, "script: %s\n", lua_tostring(L, -1));
        lua_settop(L, 0);
    }
    // The frame's scene step and the dispatch of property changes.
    static void Step() {
        Scene::UpdateAll();
        PropertySet::UpdateAll();
    }
};
