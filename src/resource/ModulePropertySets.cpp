#include "resource/ModulePropertySets.h"

#include "anim/SkeletonInstance.h"
#include "app/Cursor.h"
#include "app/GameEngine.h"
#include "meta/MetaSerialize.h"
#include "scene/LightInstance.h"
#include "render/objects/RenderObject_Mesh.h"
#include "language/RenderObject_Text.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySet.h"
#include "scene/Camera.h"
#include "scene/Rollover.h"
#include "scene/NavCam.h"
#include "scene/Scene.h"
#include "scene/SceneInstData.h"
#include "scene/Selectable.h"
#include "scene/Trigger.h"

namespace {

const char* const kModuleFiles[kAgentModuleCount] = {
    "module_scene.prop",      "module_light.prop",     "module_camera.prop",         "module_selectable.prop",
    "module_skeleton.prop",   "module_renderable.prop", "module_path_to.prop",       "module_nav_cam.prop",
    "module_text.prop",       "module_rollover.prop",  "module_trigger.prop",        "module_dialog.prop",
    "module_footsteps.prop",  "module_walk_animator.prop", "module_style.prop",      "module_cursor.prop",
};

Handle<PropertySet> gModuleHandles[kAgentModuleCount];
// The modules built so far start in their rows.
ModuleAttachPass gAttachPasses[kAgentModuleCount] = {
    &AttachSceneModule, &LightInstance::AttachToAgent, &Camera::AttachToAgent, &Selectable::AttachToAgent,
    &AttachSkeletonModule, &AttachMeshModule, nullptr, &NavCam::AttachToAgent, &AttachTextModule,
    &Rollover::AttachToAgent, &Trigger::AttachToAgent,
};
ModuleBuilderFunction gBuilders[kModuleBuilderCount] = {
    &Scene::WriteModuleProperties, &LightInstance::SetupModule, &Camera::WriteModuleProperties,
    &Selectable::WriteModuleProperties, &CreateSkeletonModuleProperties, &BuildRenderableModule, &BuildTextModule,
    &Rollover::WriteModuleProperties,
    &Trigger::WriteModuleProperties, nullptr, nullptr, nullptr, nullptr, &NavCam::WriteModuleProperties, nullptr,
    &RegisterCursorModuleProperties,
};
static_assert(int(AgentModule::Scene) == 0 && int(ModuleBuilder::Scene) == 0);
static_assert(int(AgentModule::Skeleton) == 4 && int(ModuleBuilder::Skeleton) == 4);
static_assert(int(AgentModule::Renderable) == 5 && int(ModuleBuilder::Renderable) == 5);
static_assert(int(AgentModule::Text) == 8 && int(ModuleBuilder::Text) == 6);
static_assert(int(AgentModule::Light) == 1 && int(ModuleBuilder::Light) == 1);
static_assert(int(AgentModule::Camera) == 2 && int(ModuleBuilder::Camera) == 2);
static_assert(int(AgentModule::Selectable) == 3 && int(ModuleBuilder::Selectable) == 3);
static_assert(int(AgentModule::Trigger) == 10 && int(ModuleBuilder::Trigger) == 8);
static_assert(int(AgentModule::Rollover) == 9 && int(ModuleBuilder::Rollover) == 7);
static_assert(int(ModuleBuilder::Cursor) == kModuleBuilderCount - 1);
static_assert(int(AgentModule::NavCam) == 7 && int(ModuleBuilder::NavCam) == 13);

int IndexOf(AgentModule module) { return int(module); }
bool IsModule(AgentModule module) { return IndexOf(module) >= 0 && IndexOf(module) < kAgentModuleCount; }

}  // namespace

const String& GetModuleFileName(AgentModule module) {
    static const String* const names = [] {
        static String made[kAgentModuleCount];
        for (int i = 0; i < kAgentModuleCount; ++i) made[i] = kModuleFiles[i];
        return made;
    }();
    static const String none;
    return IsModule(module) ? names[IndexOf(module)] : none;
}

const Handle<PropertySet>& GetModuleHandle(AgentModule module) {
    static const Handle<PropertySet> none;
    return IsModule(module) ? gModuleHandles[IndexOf(module)] : none;
}

void SetModuleAttachPass(AgentModule module, ModuleAttachPass pass) {
    if (IsModule(module) && module != AgentModule::Cursor) gAttachPasses[IndexOf(module)] = pass;
}

void SetModuleBuilder(ModuleBuilder builder, ModuleBuilderFunction function) {
    const int index = int(builder);
    if (index >= 0 && index < kModuleBuilderCount) gBuilders[index] = function;
}

void LoadModuleHandles() {
    for (int i = 0; i < kAgentModuleCount; ++i)
        gModuleHandles[i].SetFromName(GetModuleFileName(AgentModule(i)), GetMetaClassDescription<PropertySet>());
}

Ptr<Agent> AttachAgentModules(Ptr<Agent> agent) {
    for (int i = 0; i < kAgentModuleCount; ++i)
        if (gAttachPasses[i]) gAttachPasses[i](agent, gModuleHandles[i]);
    return agent;
}

void ReleaseModuleHandles() {
    for (Handle<PropertySet>& handle : gModuleHandles) handle.Clear();
}

bool WriteModulePropertySet(const String& fileName, PropertySet& set) {
    FileSysBase* files = FileSysBase::Get();
    if (!files) return false;
    files->SetWritable(fileName, true);
    const bool written = GameEngine::WritePropertySetFile(
        set, files->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) + "Properties\\Modules\\" + fileName);
    files->SetWritable(fileName, false);
    return written;
}

void BuildModulePropertySets() {
    for (ModuleBuilderFunction builder : gBuilders)
        if (builder) builder();

    PropertySet style;
    style.SetKeyValue<bool>(String("Style Idles On"), false, true);
    style.SetKeyValue<String>(String("Actor Name"), String(), true);
    style.SetKeyValue<String>(String("Style Idle"), String(), true);
    style.SetKeyValue<String>(String("Style Guide"), String(), true);
    WriteModulePropertySet(GetModuleFileName(AgentModule::Style), style);
}
