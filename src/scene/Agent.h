#pragma once
// A named object of a scene: a door, a character, a camera. It owns a root node
// that places it in the world and carries a runtime property set whose parents
// lead to its scene entry and, through it, to the class and module sets that
// decide its behaviour. Every live agent is found by name (without regard to
// ASCII case) through one global map and linked in creation order into one
// global list. Agents are not reference counted: Create and Destroy.
#include <cstdint>
#include <functional>

#include "core/LinkedList.h"
#include "core/Ptr.h"
#include "core/Set.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"
#include "resource/HandleMeta.h"
#include "resource/PropertySet.h"
#include "resource/WeakPtr.h"
#include "scene/Node.h"

struct lua_State;
class Camera;
class Scene;
class ScriptObject;
namespace Seams {
struct ScriptAgentAccess;
}

class Agent : public ListNode<Agent> {
public:
    // A new agent of `scene` with its root node (named like it), in the map and
    // at the end of the global list; no properties yet.
    static Ptr<Agent> Create(const String& name, Ptr<Scene> scene);
    // Why `name` can name no agent ("is empty", "holds a NUL byte", "holds a control
    // byte": below 0x20, or 0x7f); null when it can. Name lookups, the console and a
    // shadow's name would cut or mangle such a name. Every way to an agent's name asks
    // this: a script's, a scene file's entry, a save's.
    static const char* NameFault(const String& name);
    // Destroys the agent and clears the caller's pointer. The caller has
    // detached its root node and moved the node's children away.
    static void Destroy(Ptr<Agent>& agent);
    // Rebuilds every module object from the current property sets.
    static void ReapplyProperties(Agent* agent);

    // Renames the agent, its scene entry, its root node and its map key. An
    // agent whose scene has no entry under its current name is still renamed
    // (with a report).
    void SetName(const String& name);

    // Gives the agent its runtime set (the lock moves with it), fills in its
    // visibility key, and runs the module attach pass.
    void SetProperties(const Handle<PropertySet>& props);
    // Adds "Runtime: Visible" to `props` when no set of the chain has it: the
    // chain's "Scene: Start Visibility", else true.
    void InitVisibilityKey(const Handle<PropertySet>& props);

    void SetVisible(bool visible);
    void SetHidden(bool hidden) { SetVisible(!hidden); }
    // Shows or hides the agents attached below `start` (null: the root node),
    // through joints of this agent too; not this agent itself. A node without
    // owning agent ends the walk below it.
    void SetHiddenWithChildren(bool hidden, Node* start);

    // The first (by resource name) loaded direct parent of the runtime set: the
    // scene entry's set; empty without one.
    Handle<PropertySet> GetSceneProperties();
    // The loaded direct parents of GetSceneProperties.
    Set<Handle<PropertySet>> GetClassProperties();

    // A skeleton joint of that name, else the node of that name searched from
    // the root node; null when none.
    Ptr<Node> FindNode(const String& name);

    const Vector3& GetWorldPosition() { return mpNode->GetWorldTransform().mTrans; }
    const Transform& GetWorldTransform() { return mpNode->GetWorldTransform(); }

    // The camera its scene is seen through (the scene's view camera), or null.
    Camera* GetCamera();

    const String& GetName() const { return mName; }
    bool IsHidden() const { return mbHidden; }
    Ptr<Node> GetNode() const { return mpNode; }
    Ptr<Scene> GetScene() const { return mpScene; }
    const HandleLock<PropertySet>& GetProperties() const { return mhProps; }
    uint32_t GetWeakId() const { return mWeakPointer.GetID(); }

    // The oldest agent of the name (letter case aside) that `accept` takes; null
    // when none. It asks only the agents of the name.
    static Agent* FindNamed(const String& name, const std::function<bool(const Agent*)>& accept);

    // The global list, oldest first.
    static Agent* GetFirst();
    static Agent* GetNext(Agent* agent) { return LinkedList<Agent>::Next(agent); }
    static int GetCount();

    static void* operator new(size_t size);
    static void operator delete(void* p);

    static MetaClassDescription* RegisterMetaMembers();
    static MetaOpResult MetaOperation_ScriptLock(void*, MetaClassDescription*,
                                                 MetaMemberDescription*, void*);
    static MetaOpResult MetaOperation_GetObjectName(void*, MetaClassDescription*,
                                                    MetaMemberDescription*, void*);

    // Set by the scene when it makes the agent from a referenced scene's entry.
    bool mbFromReferencedScene = false;
    // Its place in its scene's removal queue; -1 while it is not queued.
    int mRemovalSlot = -1;

private:
    Agent();
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    // Files the agent under its name in the map, as the one the name finds.
    void FileUnderName();
    void UnfileFromName();

    WeakPtr<Agent> mWeakPointer;
    // Its place in the order agents were made (the global list's order).
    uint64_t mMadeOrder;
    String mName;
    bool mbHidden = false;
    Ptr<Node> mpNode;
    Ptr<Scene> mpScene;
    HandleLock<PropertySet> mhProps;
};

// The agent of that name, compared without regard to ASCII case; null when none.
Ptr<Agent> FindAgent(const String& name);
// The agent's script object, made on first use.
ScriptObject* GetScriptObjectForAgent(Agent* agent);
// Pushes the agent's table (its script object made on first use), or nil for no agent.
void PushAgent(lua_State* L, Agent* agent);
// What the script host uses of agents (its agents' seam).
const Seams::ScriptAgentAccess* GetScriptAgentAccess();

template <> struct MetaTypeName<Agent> : MetaNamed<"class Agent"> {};
template <> struct MetaTypeName<Ptr<Agent>> : MetaTemplateName<"class Ptr", Agent> {};
template <> struct MetaLifecycleOf<Agent> : MetaLifecycleIs<MetaLifecycle::Inert> {};
