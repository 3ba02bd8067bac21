#pragma once
// Agent module property sets. Each agent module (camera, light, mesh, text ...)
// has a file "module_<name>.prop" under "Properties\\Modules\\"; an agent whose
// properties have a module's set among their ancestors has that module and
// inherits its keys with their defaults.
//
// This file keeps the process-wide handles of the sixteen module sets, runs the
// modules' attach passes for an agent, and writes the default module files. The
// passes and the file builders belong to the modules' own subsystems: each
// module registers its row (SetModuleAttachPass, SetModuleBuilder), all of them
// on the registry's first use, through the shell's list of modules.
#include "core/Ptr.h"
#include "core/String.h"
#include "resource/HandleBase.h"

#include <string_view>

class Agent;
class PropertySet;

// The module sets with a handle, in the order of their attach passes.
enum class AgentModule : int {
    Scene,
    Light,
    Camera,
    Selectable,
    Skeleton,
    Renderable,
    PathTo,
    NavCam,
    Text,
    Rollover,
    Trigger,
    Dialog,  // its attach step does nothing
    FootSteps,
    WalkAnimator,
    Style,
    Cursor,  // no attach pass: the handle is only bound and released
};
constexpr int kAgentModuleCount = 16;

// "module_scene.prop" ...
const String& GetModuleFileName(AgentModule module);
// The record a module's handle holds under `lowerName`, for the cache to give back
// when that name is not cached (a script's ResourcePurge took the entry while the
// module was held); null for any other name. One module, one record: every set and
// agent then derives from what GetModuleHandle answers.
HandleObjectInfo* HeldModuleSetRecord(std::string_view lowerName);
// Empty until LoadModuleHandles and after ReleaseModuleHandles.
const Handle<PropertySet>& GetModuleHandle(AgentModule module);

// A module's attach pass: decides by itself, from the agent's properties
// (HasParent(module, true)), whether the agent has the module, and when it has,
// gives the agent's node the module's object.
using ModuleAttachPass = void (*)(Ptr<Agent> agent, const Handle<PropertySet>& module);
// Null removes the pass. The cursor module has none and takes none.
void SetModuleAttachPass(AgentModule module, ModuleAttachPass pass);

// The writers of the default module files, in the order BuildModulePropertySets
// runs them (which is not the attach order).
enum class ModuleBuilder : int {
    Scene,
    Light,
    Camera,
    Selectable,
    Skeleton,
    Renderable,
    Text,
    Rollover,
    Trigger,
    DialogChoice,
    Dialog,
    WalkAnimator,
    PathTo,
    NavCam,
    FootSteps,
    Cursor,
    Style,
};
constexpr int kModuleBuilderCount = 17;
using ModuleBuilderFunction = void (*)();
void SetModuleBuilder(ModuleBuilder builder, ModuleBuilderFunction function);

// Binds every handle, in module order, to its file's cache record (found or made;
// the set loads on first use). Start-up calls it once the data is mounted.
void LoadModuleHandles();
// Runs every module's attach pass, in module order, with the agent and the
// module's handle; returns the agent.
Ptr<Agent> AttachAgentModules(Ptr<Agent> agent);
// Empties the sixteen handles; shutdown calls it before the object cache goes.
void ReleaseModuleHandles();

// Writes `set` as the module file `fileName` in "Properties\\Modules\\" of the
// game data home, the file made writable for the write and read-only again after.
// False when the file could not be written.
bool WriteModulePropertySet(const String& fileName, PropertySet& set);
// Runs the module builders in their order (the style module's, which writes
// "module_style.prop", last).
// A tool-side routine: nothing in the game calls it.
void BuildModulePropertySets();
