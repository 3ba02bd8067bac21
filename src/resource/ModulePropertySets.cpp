#include "resource/ModulePropertySets.h"

#include "core/Seams.h"
#include "meta/MetaSerialize.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"

namespace {

const char* const kModuleFiles[kAgentModuleCount] = {
    "module_scene.prop",      "module_light.prop",     "module_camera.prop",         "module_selectable.prop",
    "module_skeleton.prop",   "module_renderable.prop", "module_path_to.prop",       "module_nav_cam.prop",
    "module_text.prop",       "module_rollover.prop",  "module_trigger.prop",        "module_dialog.prop",
    "module_footsteps.prop",  "module_walk_animator.prop", "module_style.prop",      "module_cursor.prop",
};

Handle<PropertySet> gModuleHandles[kAgentModuleCount];
// Empty until the first use of the registry fills them (EnsureRows).
ModuleAttachPass gAttachPasses[kAgentModuleCount] = {};
ModuleBuilderFunction gBuilders[kModuleBuilderCount] = {};
bool gRowsRegistered = false;

static_assert(int(AgentModule::Scene) == 0 && int(ModuleBuilder::Scene) == 0);
static_assert(int(AgentModule::Skeleton) == 4 && int(ModuleBuilder::Skeleton) == 4);
static_assert(int(AgentModule::Renderable) == 5 && int(ModuleBuilder::Renderable) == 5);
static_assert(int(AgentModule::Text) == 8 && int(ModuleBuilder::Text) == 6);
static_assert(int(AgentModule::Light) == 1 && int(ModuleBuilder::Light) == 1);
static_assert(int(AgentModule::Camera) == 2 && int(ModuleBuilder::Camera) == 2);
static_assert(int(AgentModule::Selectable) == 3 && int(ModuleBuilder::Selectable) == 3);
static_assert(int(AgentModule::Trigger) == 10 && int(ModuleBuilder::Trigger) == 8);
static_assert(int(AgentModule::Rollover) == 9 && int(ModuleBuilder::Rollover) == 7);
static_assert(int(ModuleBuilder::Style) == kModuleBuilderCount - 1);
static_assert(int(AgentModule::NavCam) == 7 && int(ModuleBuilder::NavCam) == 13);

int IndexOf(AgentModule module) { return int(module); }
bool IsModule(AgentModule module) { return IndexOf(module) >= 0 && IndexOf(module) < kAgentModuleCount; }

// The modules register their rows on the registry's first use, whoever uses it
// first (start-up, a tool, a test attaching agents), so that no program has to
// remember to; a row set afterwards replaces the module's own.
void EnsureRows() {
    if (gRowsRegistered) return;
    gRowsRegistered = true;
    Seams::RegisterAgentModules();
}

}  // namespace

const String& GetModuleFileName(AgentModule module) {
    EnsureRows();
    static const String* const names = [] {
        static String made[kAgentModuleCount];
        for (int i = 0; i < kAgentModuleCount; ++i) made[i] = kModuleFiles[i];
        return made;
    }();
    static const String none;
    return IsModule(module) ? names[IndexOf(module)] : none;
}

HandleObjectInfo* HeldModuleSetRecord(std::string_view lowerName) {
    for (int i = 0; i < kAgentModuleCount; ++i) {
        HandleObjectInfo* record = gModuleHandles[i].mpHandleObjectInfo;
        if (record && std::string_view(record->mObjectName) == lowerName) return record;
    }
    return nullptr;
}

// The module's set as the cache names it now. A script's ResourcePurge takes the
// record out of the cache while agents still hold it; the cache gives the held
// record back when the name is asked for again, so it stays the module's. Only a
// set cached anew under the name (made by the game, not bound by name) replaces it:
// the agents made then are matched against that one.
const Handle<PropertySet>& Current(int index) {
    Handle<PropertySet>& handle = gModuleHandles[index];
    const String& name = GetModuleFileName(AgentModule(index));
    if (handle.mpHandleObjectInfo && gpObjCache &&
        gpObjCache->GetOrCreate(name, GetMetaClassDescription<PropertySet>()).mpHandleObjectInfo !=
            handle.mpHandleObjectInfo)
        handle.SetFromName(name, GetMetaClassDescription<PropertySet>());
    return handle;
}

const Handle<PropertySet>& GetModuleHandle(AgentModule module) {
    EnsureRows();
    static const Handle<PropertySet> none;
    return IsModule(module) ? Current(IndexOf(module)) : none;
}

void SetModuleAttachPass(AgentModule module, ModuleAttachPass pass) {
    EnsureRows();
    if (IsModule(module) && module != AgentModule::Cursor) gAttachPasses[IndexOf(module)] = pass;
}

void SetModuleBuilder(ModuleBuilder builder, ModuleBuilderFunction function) {
    EnsureRows();
    const int index = int(builder);
    if (index >= 0 && index < kModuleBuilderCount) gBuilders[index] = function;
}

void LoadModuleHandles() {
    EnsureRows();
    for (int i = 0; i < kAgentModuleCount; ++i)
        gModuleHandles[i].SetFromName(GetModuleFileName(AgentModule(i)), GetMetaClassDescription<PropertySet>());
}

Ptr<Agent> AttachAgentModules(Ptr<Agent> agent) {
    EnsureRows();
    for (int i = 0; i < kAgentModuleCount; ++i)
        if (gAttachPasses[i]) gAttachPasses[i](agent, Current(i));
    return agent;
}

void ReleaseModuleHandles() {
    EnsureRows();
    for (Handle<PropertySet>& handle : gModuleHandles) handle.Clear();
}

bool WriteModulePropertySet(const String& fileName, PropertySet& set) {
    EnsureRows();
    FileSysBase* files = FileSysBase::Get();
    if (!files) return false;
    files->SetWritable(fileName, true);
    const bool written =
        set.WriteFile(files->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) + "Properties\\Modules\\" + fileName);
    files->SetWritable(fileName, false);
    return written;
}

void BuildModulePropertySets() {
    EnsureRows();
    for (ModuleBuilderFunction builder : gBuilders)
        if (builder) builder();
}
