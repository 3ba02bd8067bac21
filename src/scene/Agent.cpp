#include "scene/Agent.h"

#include <algorithm>
#include <vector>

#include "core/Console.h"
#include "core/EngineHeap.h"
#include "core/Map.h"
#include "core/Seams.h"
#include "resource/ModulePropertySets.h"
#include "resource/PtrMeta.h"
#include "scene/Scene.h"
#include "script/ScriptObject.h"

namespace {

constexpr const char* kRuntimeVisible = "Runtime: Visible";
constexpr const char* kStartVisibility = "Scene: Start Visibility";

// Map keys are names with ASCII letters lowered.
String MapKey(const String& name) {
    String key = name;
    key.ToLower();
    return key;
}

// The agents of one name (letter case aside): the one the name finds, and every
// one of them in the order they were made, so that a destroy or a rename finds
// the next without a walk over all agents (a scene of thousands closes in one
// pass).
struct NameHolders {
    Agent* found = nullptr;
    std::vector<Agent*> all;
};

Map<String, NameHolders>& AgentMap() {
    static Map<String, NameHolders> map;
    return map;
}

LinkedList<Agent>& AgentList() {
    static LinkedList<Agent> list;
    return list;
}

uint64_t gNextMadeOrder = 0;

} // namespace

void Agent::FileUnderName() {
    NameHolders& holders = AgentMap()[MapKey(mName)];
    auto at = std::upper_bound(holders.all.begin(), holders.all.end(), this,
                               [](const Agent* a, const Agent* b) { return a->mMadeOrder < b->mMadeOrder; });
    holders.all.insert(at, this);
    // The name finds the agent that took it last.
    holders.found = this;
}

void Agent::UnfileFromName() {
    // Of two agents whose names lower-case alike (a scene file may hold two entries
    // of one name, two scenes an agent each), the one still there is found by the
    // name from now on: the oldest.
    auto& map = AgentMap();
    auto it = map.find(MapKey(mName));
    if (it == map.end()) return;
    NameHolders& holders = it->second;
    std::erase(holders.all, this);
    if (holders.all.empty())
        map.erase(it);
    else if (holders.found == this)
        holders.found = holders.all.front();
}

Agent* Agent::FindNamed(const String& name, const std::function<bool(const Agent*)>& accept) {
    auto& map = AgentMap();
    auto it = map.find(MapKey(name));
    if (it == map.end()) return nullptr;
    for (Agent* agent : it->second.all)
        if (accept(agent)) return agent;
    return nullptr;
}

void* Agent::operator new(size_t size) {
    return EngineAlloc(size);
}
void Agent::operator delete(void* p) {
    EngineFree(p);
}

Agent::Agent() : mWeakPointer(this), mMadeOrder(gNextMadeOrder++) {
    if (!mWeakPointer.GetID()) ConsoleReport(0, nullptr, "Agent: the weak-reference table is full");
    AgentList().AddTail(this);
}

Agent::~Agent() {
    if (mpScene) mpScene->DropQueuedRemoval(this);
    UnfileFromName();
    if (mpNode) {
        mpNode->DeleteAll();
        // A node that outlives its agent (someone still holds it) must not
        // lead back to it.
        mpNode->SetAgent(nullptr);
    }
    AgentList().Remove(this);
    mhProps = Handle<PropertySet>();
    mpScene.Clear();
    mpNode.Clear();
    mWeakPointer.ReleaseSlot();
}

const char* Agent::NameFault(const String& name) {
    if (name.empty()) return "is empty";
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return c ? "holds a control byte" : "holds a NUL byte";
    return nullptr;
}

Ptr<Agent> Agent::Create(const String& name, Ptr<Scene> scene) {
    Agent* agent = new Agent;
    agent->mName = name;
    agent->mpScene = scene;
    agent->mpNode = Node::Create();
    agent->mpNode->SetAgent(agent);
    agent->mpNode->mName = name;
    agent->FileUnderName();
    return Ptr<Agent>(agent);
}

void Agent::Destroy(Ptr<Agent>& agent) {
    Agent* doomed = agent.Get();
    if (!doomed) return;
    Seams::TriggerRemoveAgentEverywhere(doomed);
    Seams::PhysicsForgetAgent(doomed);
    Seams::WalkAnimatorRemoveShadow(doomed);
    if (PropertySet* props = PropertySet::Resolve(doomed->mhProps))
        props->RemoveCallbacksOf(doomed);
    // A table a script keeps must name nothing from now on, not the freed agent.
    ScriptManager::ForgetObject(doomed);
    agent.Clear();
    delete doomed;
}

Ptr<Agent> FindAgent(const String& name) {
    auto& map = AgentMap();
    auto it = map.find(MapKey(name));
    return Ptr<Agent>(it != map.end() ? it->second.found : nullptr);
}

Agent* Agent::GetFirst() {
    return AgentList().mpHead;
}
int Agent::GetCount() {
    return AgentList().mCount;
}

void Agent::SetName(const String& name) {
    // Its own entry, not the first of its name: another agent's may share it.
    Scene::AgentInfo* info = mpScene ? mpScene->FindAgentInfoOf(this) : nullptr;
    if (info)
        mpScene->SetAgentInfoName(info, name);
    else
        ConsoleReportf(0, nullptr,
                       "Agent \"%s\" has no entry in its scene; renamed to \"%s\" all the same",
                       mName.c_str(), name.c_str());
    UnfileFromName();
    mName = name;
    if (mpNode) mpNode->mName = name;
    FileUnderName();
}

void Agent::SetProperties(const Handle<PropertySet>& props) {
    // The agent's callbacks leave the set it had: left there, a set it no longer
    // holds would call it after it is gone; and reapplying the same set must
    // not register them twice.
    if (PropertySet* old = PropertySet::Resolve(mhProps)) old->RemoveCallbacksOf(this);
    // The lock moves from the old set to the new one.
    mhProps = props;
    InitVisibilityKey(props);
    PropertySet* set = PropertySet::Resolve(props);
    if (set) set->AddKeyCallback<bool>(kRuntimeVisible, this, &Agent::SetVisible);
    AttachAgentModules(Ptr<Agent>(this));
    if (set) set->CallKeyCallbacksOf(this);
}

void Agent::InitVisibilityKey(const Handle<PropertySet>& props) {
    PropertySet* set = PropertySet::Resolve(props);
    if (!set || set->ExistKey(kRuntimeVisible, true)) return;
    bool visible = true;
    set->GetKeyValue<bool>(kStartVisibility, visible, true);
    set->SetKeyValue<bool>(kRuntimeVisible, visible, true);
}

void Agent::ReapplyProperties(Agent* agent) {
    if (!agent) return;
    Handle<PropertySet> props = agent->mhProps;
    if (agent->mpNode) agent->mpNode->DeleteAll();
    agent->SetProperties(props);
}

void Agent::SetVisible(bool visible) {
    if (mbHidden == !visible) return;
    mbHidden = !visible;
    if (PropertySet* set = PropertySet::Resolve(mhProps))
        set->SetKeyValue<bool>(kRuntimeVisible, visible, true);
    if (mpNode) Seams::WalkAnimatorSetHidden(mpNode.Get(), mbHidden);
    if (mpScene && mpScene->GetSceneAgent().Get() == this) mpScene->mbHidden = mbHidden;
}

void Agent::SetHiddenWithChildren(bool hidden, Node* start) {
    if (!start) start = mpNode.Get();
    if (!start) return;
    for (Node* child = start->GetFirstChild(); child; child = child->GetNextSibling()) {
        Agent* owner = child->GetAgent().Get();
        if (!owner) continue;
        if (owner != this) {
            owner->SetVisible(!hidden);
            owner->SetHiddenWithChildren(hidden, nullptr);
        } else {
            SetHiddenWithChildren(hidden, child);
        }
    }
}

Handle<PropertySet> Agent::GetSceneProperties() {
    PropertySet* set = PropertySet::Resolve(mhProps);
    if (!set) return Handle<PropertySet>();
    Set<Handle<PropertySet>> parents;
    set->GetParents(parents, false);
    return parents.empty() ? Handle<PropertySet>() : *parents.begin();
}

Set<Handle<PropertySet>> Agent::GetClassProperties() {
    Set<Handle<PropertySet>> parents;
    if (PropertySet* scene = PropertySet::Resolve(GetSceneProperties()))
        scene->GetParents(parents, false);
    return parents;
}

Camera* Agent::GetCamera() {
    return mpScene ? mpScene->GetViewCamera() : nullptr;
}

Ptr<Node> Agent::FindNode(const String& name) {
    if (!mpNode) return Ptr<Node>();
    // The skeleton's joints first; until skeletons exist the seam finds none.
    if (Node* joint = Seams::SkeletonInstanceFindNode(mpNode.Get(), name)) return Ptr<Node>(joint);
    return Ptr<Node>(mpNode->FindByName(name));
}

MetaOpResult Agent::MetaOperation_ScriptLock(void*, MetaClassDescription*, MetaMemberDescription*,
                                             void*) {
    // A script holding an agent locks nothing.
    return eMetaOpSuccess;
}

MetaOpResult Agent::MetaOperation_GetObjectName(void* object, MetaClassDescription*,
                                                MetaMemberDescription*, void* userData) {
    String name("Agent: ");
    name += static_cast<Agent*>(object)->mName;
    *static_cast<String*>(userData) = name;
    return eMetaOpSuccess;
}

MetaClassDescription* Agent::RegisterMetaMembers() {
    MetaRegistrar<Agent> r;
    r.Operation<eMetaOpScriptLock>("\"MetaOp_ScriptLockID\"", &Agent::MetaOperation_ScriptLock);
    r.Operation<eMetaOpScriptUnlock>("\"MetaOp_ScriptUnlockID\"", &Agent::MetaOperation_ScriptLock);
    r.Operation<eMetaOpGetObjectName>("\"MetaOp_GetObjectNameID\"",
                                      &Agent::MetaOperation_GetObjectName);
    r.Member<&Agent::mName>("mName");
    r.Member<&Agent::mbHidden>("mbHidden");
    r.Member<&Agent::mpNode>("mpNode");
    r.Member<&Agent::mpScene>("mpScene");
    r.Member<&Agent::mhProps>("mhProps");
    return r.Done();
}

ScriptObject* GetScriptObjectForAgent(Agent* agent) {
    return ScriptManager::GetScriptObject(agent, GetMetaClassDescription<Agent>());
}

void PushAgent(lua_State* L, Agent* agent) {
    ScriptObject* object = agent ? GetScriptObjectForAgent(agent) : nullptr;
    if (object)
        object->Push(L, false);
    else
        lua_pushnil(L);
}

namespace {
MetaClassDescription* AgentClass() {
    return GetMetaClassDescription<Agent>();
}
Agent* FindAgentByName(const String& name) {
    return FindAgent(name).Get();
}
Handle<PropertySet> AgentProperties(Agent* agent) {
    return agent ? Handle<PropertySet>(agent->GetProperties()) : Handle<PropertySet>();
}
String AgentName(Agent* agent) {
    return agent ? agent->GetName() : String();
}
} // namespace

const Seams::ScriptAgentAccess* GetScriptAgentAccess() {
    static const Seams::ScriptAgentAccess access{&AgentClass, &FindAgentByName, &AgentProperties,
                                                 &AgentName};
    return &access;
}
