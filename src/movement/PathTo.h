#pragma once
// The path-to module: an agent whose properties derive from
// "module_path_to.prop" carries how far one walk of it goes, its radius and
// the direction (in its own frame) on which another agent stands to use it.
// Kept as the agent node's object data under the empty name; the members
// follow their keys through key callbacks.
#include "core/Ptr.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"

class Agent;
class PropertySet;

class PathTo {
public:
    Ptr<Agent> mpAgent;
    float mRadius = 0.0f;
    // The module's default, until the first callback brings the agent's own.
    float mMaxPathLength = 1000.0f;
    Vector3 mUseDir;

    PathTo() = default;
    PathTo(const PathTo&) = delete;
    PathTo& operator=(const PathTo&) = delete;
    // Takes its callbacks off the agent's properties.
    ~PathTo();

    // The module's attach step: an agent deriving from `module` gets its PathTo.
    static void AttachToAgent(Ptr<Agent> agent, const Handle<PropertySet>& module);
    // Follows the agent's three keys, their current values applied at once.
    void Bind(Ptr<Agent> agent);
    void SetMaxPathLength(const float& length) { mMaxPathLength = length; }
    void SetRadius(const float& radius) { mRadius = radius; }
    void SetUseDir(const Vector3& direction) { mUseDir = direction; }

    // The agent's PathTo; null when it does not have the module (never made here).
    static PathTo* Of(Agent* agent);

    static void WriteModuleProperties();
    // Gives the module registry the module's attach pass and file builder.
    static void RegisterModule();
    static MetaClassDescription* RegisterMetaMembers();
};

template <> struct MetaTypeName<PathTo> : MetaNamed<"class PathTo"> {};
template <> struct MetaLifecycleOf<PathTo> : MetaLifecycleIs<MetaLifecycle::NotCopyable> {};
