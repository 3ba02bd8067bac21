#pragma once
// The scene module's object on a scene agent's node: binds the scene agent's
// six scene keys ("Ambient Color", "Active Camera", "Walk Boxes", "Scene
// Render Priority", "Exclude From Save Games", "Scene Time Scale") to its
// scene, for as long as the agent lives.
#include "core/Ptr.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"

class Agent;
class PropertySet;
class Scene;

class SceneInstData {
public:
    SceneInstData() = default;
    // Binds the keys and gives the scene their current values.
    explicit SceneInstData(Ptr<Agent> agent);
    ~SceneInstData();
    SceneInstData(const SceneInstData&) = delete;
    SceneInstData& operator=(const SceneInstData&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* p);

    static MetaClassDescription* RegisterMetaMembers();

    Ptr<Agent> mpAgent;
    Ptr<Scene> mpScene;
};

// The scene module's attach pass: a scene agent (not one taken over from a
// referenced scene) whose properties derive from "module_scene.prop" gets a
// SceneInstData.
void AttachSceneModule(Ptr<Agent> agent, const Handle<PropertySet>& module);
// Gives the module registry the module's attach pass and file builder.
void RegisterSceneModule();

template <> struct MetaTypeName<SceneInstData> : MetaNamed<"class SceneInstData"> {};
template <> struct MetaLifecycleOf<SceneInstData> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};
