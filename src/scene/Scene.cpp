/*
 * Keeps a scene's list of agent entries and moves it between memory, scene files and live agents,
 * along with the scene's lights and its render list. The linked list holds the entries and their
 * order; a hash index keyed by lower-cased name sits beside it for lookups and is rebuilt when its
 * count no longer matches the list's. Reading a scene links entries without indexing them, and the
 * first lookup by name then builds the index. Before a write, capturing copies live transforms and
 * visibility back into the entries' property sets. The registration functions connect all this to
 * the meta system, which calls the serialize operations.
 */
#include "scene/Scene.h"

#include "core/Ascii.h"
#include "core/Console.h"
#include "core/Seams.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PtrMeta.h"
#include "scene/Agent.h"
#include "scene/CameraLayer.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/RenderObjectInterface.h"
#include "scene/SceneKeys.h"

namespace {

// A parent a scene entry leaves out of its file (a referenced scene's entry).
constexpr uint32_t kNotWrittenParent = 1;
// A class set that stands for its own parents.
constexpr uint32_t kStandsForParents = 2;

uint32_t FlagsOf(const PropertySet& set) { return uint32_t(set.mPropertyFlags.mFlags); }

// The entry's parents become `classProps`, or its parents when it stands for them.
void SetClassProperties(Scene::AgentInfo* info, const Handle<PropertySet>& classProps) {
    // Old parents go first, so a class set that does not resolve leaves the entry with no parents
    // at all, not with the ones it had.
    PropertySet& props = info->mAgentSceneProps;
    props.ClearParents();
    PropertySet* cls = PropertySet::Resolve(classProps);
    if (!cls) return;
    // A set with flags 2 or 3 has this bit: the entry takes that set's direct parents and never
    // the set itself. With flags 0 or 1 the set itself becomes the single parent.
    if (FlagsOf(*cls) & kStandsForParents) {
        Set<Handle<PropertySet>> parents;
        cls->GetParents(parents, false);
        for (const Handle<PropertySet>& parent : parents) props.AddParent(parent);
    } else {
        props.AddParent(classProps);
    }
}

void SetStartKeys(PropertySet& props, const Vector3& position, const Quaternion& rotation, bool transient) {
    props.SetKeyValue<Vector3>(SceneKeys::kStartPosition, position, true);
    props.SetKeyValue<Quaternion>(SceneKeys::kStartRotation, rotation, true);
    props.SetKeyValue<bool>(SceneKeys::kTransient, transient, true);
}

}  // namespace

// Null for an empty handle and for a handle to another type; the type test has to come before the
// cast, which checks nothing itself.
Scene* LoadedScene(const Handle<Scene>& handle) {
    if (!handle.mpHandleObjectInfo || handle.GetTypeDescription() != GetMetaClassDescription<Scene>()) return nullptr;
    return static_cast<Scene*>(handle.GetHandleObjectPointer());
}

// ------------------------------------------------------------------ entries

Scene::AgentInfo::AgentInfo(const AgentInfo& other)
    : ListNode<AgentInfo>(),
      mpAgent(other.mpAgent),
      mAgentName(other.mAgentName),
      mStartName(other.mStartName),
      mAgentSceneProps(other.mAgentSceneProps),
      mhAgentRuntimeProps(other.mhAgentRuntimeProps),
      mhSourceScene(other.mhSourceScene),
      mbSetupDone(other.mbSetupDone) {}

// The index holds raw pointers that SyncIndex dereferences when it rebuilds, so an entry must
// leave the index before its memory goes.
Scene::AgentInfo::~AgentInfo() {
    if (mpIndexScene) mpIndexScene->UnindexEntry(this);
}

// The fallback is put in first and the result of the lookup is not looked at, so a key that yields
// no value gives the fallback back.
bool Scene::AgentInfo::GetBool(const char* key, bool fallback) {
    bool value = fallback;
    mAgentSceneProps.GetKeyValue<bool>(String(key), value, true);
    return value;
}

// ------------------------------------------------------------------ name index

uint64_t Scene::NameKey(const String& name) {
    // FNV-1a over the lower-cased bytes: names equal without regard to case share a key.
    uint64_t key = 14695981039346656037ull;
    // The cast to uint8_t stops bytes above 127 from sign-extending into the upper bits where char
    // is signed. The multiplication is meant to wrap, which unsigned arithmetic allows.
    for (char c : name) key = (key ^ uint8_t(AsciiToLower(c))) * 1099511628211ull;
    return key;
}

// Files the entry under the name it has now and stores the key in it, so that UnindexEntry finds
// it again without the name. Each call raises mIndexedCount, so an entry must be linked in
// mAgentList and not be filed yet, or the counts stop agreeing.
void Scene::IndexEntry(AgentInfo* info) {
    info->mpIndexScene = this;
    info->mIndexKey = NameKey(info->mAgentName);
    mAgentIndex.emplace(info->mIndexKey, info);
    ++mIndexedCount;
}

// Does nothing for an entry filed in another scene or in none. Entries can share a key, so the
// pointer decides which one of the range is erased.
void Scene::UnindexEntry(AgentInfo* info) {
    if (info->mpIndexScene != this) return;
    auto [first, last] = mAgentIndex.equal_range(info->mIndexKey);
    for (auto it = first; it != last; ++it)
        if (it->second == info) {
            mAgentIndex.erase(it);
            --mIndexedCount;
            break;
        }
    info->mpIndexScene = nullptr;
}

// Call it right after linking one new entry. With 5 filed and the list now at 6, 5 + 1 matches and
// only the new entry is filed. With 0 filed and 6 linked the index was behind already, so it is
// left for SyncIndex to rebuild whole.
void Scene::IndexLinked(AgentInfo* info) {
    if (mIndexedCount + 1 == mAgentList.mCount) IndexEntry(info);
}

// Equal counts are taken to mean that the index is up to date. Code that renames a filed entry
// must therefore go through SetAgentInfoName, since a name changed directly leaves the counts
// equal and the old key in place.
void Scene::SyncIndex() {
    if (mIndexedCount == mAgentList.mCount) return;
    // Unfiles each entry before the map is emptied; an entry no longer in the list would otherwise
    // keep pointing at this scene as its index.
    for (auto& filed : mAgentIndex) filed.second->mpIndexScene = nullptr;
    mAgentIndex.clear();
    mIndexedCount = 0;
    for (AgentInfo* info = mAgentList.mpHead; info; info = LinkedList<AgentInfo>::Next(info)) IndexEntry(info);
}

// ------------------------------------------------------------------ entries

Scene::AgentInfo* Scene::FindAgentInfo(const String& name) {
    // Comes before the lookup because ReadAgentList links entries without filing them.
    SyncIndex();
    AgentInfo* found = nullptr;
    auto [first, last] = mAgentIndex.equal_range(NameKey(name));
    for (auto it = first; it != last; ++it) {
        // Equal keys do not prove equal names, as different names can hash alike, so the name
        // itself is compared.
        if (!it->second->mAgentName.IsEqualNoCase(name)) continue;
        // The order within a key's range says nothing about list order, so a second match hands
        // the decision to a walk of the list. With a single match that walk is never made.
        if (found) {
            // Two entries of that name: the first in list order.
            for (AgentInfo* info = mAgentList.mpHead; info; info = LinkedList<AgentInfo>::Next(info))
                if (info->mAgentName.IsEqualNoCase(name)) return info;
        }
        found = it->second;
    }
    return found;
}

// Goes by the agent's identity, not its name: the indexed lookup is only a shortcut, and its
// result counts only when that entry holds this very agent. Otherwise the whole list is searched.
// A null agent gives null, which the callers here rely on.
Scene::AgentInfo* Scene::FindAgentInfoOf(const Agent* agent) {
    if (!agent) return nullptr;
    if (AgentInfo* info = FindAgentInfo(agent->GetName()); info && info->mpAgent.Get() == agent) return info;
    // Another entry of its name comes first, or it has none here.
    for (AgentInfo* info = mAgentList.mpHead; info; info = LinkedList<AgentInfo>::Next(info))
        if (info->mpAgent.Get() == agent) return info;
    return nullptr;
}

// Refiling has to follow the assignment, because IndexEntry computes the key from the current
// name. An entry that was not filed stays unfiled, so mIndexedCount does not rise for one that may
// not be linked. mStartName keeps its value.
void Scene::SetAgentInfoName(AgentInfo* info, const String& name) {
    const bool filed = info->mpIndexScene == this;
    if (filed) UnindexEntry(info);
    info->mAgentName = name;
    if (filed) IndexEntry(info);
}

// Three outcomes: a new name gets a new entry; an existing one asked for as transient gets the new
// placement and class but keeps its visibility and attachment keys; an existing one asked for as
// not transient is returned untouched, with position, rotation and class ignored.
Scene::AgentInfo* Scene::AddAgentInfo(const String& name, const Handle<PropertySet>& classProps,
                                      const Vector3& position, const Quaternion& rotation, bool transient) {
    AgentInfo* info = FindAgentInfo(name);
    if (!info) {
        info = new AgentInfo;
        PropertySet& props = info->mAgentSceneProps;
        SetStartKeys(props, Vector3(), Quaternion(), false);
        props.SetKeyValue<bool>(SceneKeys::kStartVisibility, true, true);
        props.SetKeyValue<bool>(SceneKeys::kAttached, false, true);
        props.SetKeyValue<String>(SceneKeys::kAttachAgent, String(), true);
        props.SetKeyValue<String>(SceneKeys::kAttachNode, String(), true);
        info->mAgentName = name;
        info->mStartName = name;
        SetStartKeys(props, position, rotation, transient);
        SetClassProperties(info, classProps);
        mAgentList.AddTail(info);
        // After AddTail, since IndexLinked compares against a list count that includes the new
        // entry.
        IndexLinked(info);
    } else if (transient) {
        SetStartKeys(info->mAgentSceneProps, position, rotation, transient);
        SetClassProperties(info, classProps);
    }
    return info;
}

Scene::AgentInfo* Scene::AddAgentInfoDefault(const String& name, const Handle<PropertySet>& classProps) {
    return AddAgentInfo(name, classProps, Vector3(), Quaternion(), false);
}

void Scene::GetAgentNames(Set<String>& names) {
    for (AgentInfo* info = mAgentList.mpHead; info; info = LinkedList<AgentInfo>::Next(info))
        names.insert(info->mAgentName);
}

// The scene's own agent is the one whose entry bears the scene's name, compared without regard to
// case. Empty when there is no such entry or its agent has not been made.
Ptr<Agent> Scene::GetSceneAgent() {
    AgentInfo* info = FindAgentInfo(mName);
    return info ? info->mpAgent : Ptr<Agent>();
}

Handle<PropertySet> Scene::GetAgentSceneProps(const String& name) {
    AgentInfo* info = FindAgentInfo(name);
    return info ? info->mAgentSceneProps.GetHandle() : Handle<PropertySet>();
}

Handle<PropertySet> Scene::GetAgentRuntimeProperties(const String& name) {
    AgentInfo* info = FindAgentInfo(name);
    return info ? info->mhAgentRuntimeProps : Handle<PropertySet>();
}

void Scene::MoveAgentInfoBefore(const String& name, const String& before) {
    AgentInfo* moved = FindAgentInfo(name);
    AgentInfo* target = mAgentList.mpHead;
    while (target && !(target->mAgentName == before)) target = LinkedList<AgentInfo>::Next(target);
    // The last test matters: an entry moved before itself would be unlinked first and then
    // inserted next to a node no longer in the list.
    if (!moved || !target || moved == target) return;
    // Taking an entry out and putting it back leaves the index valid, as it records neither order
    // nor position and the count ends up the same.
    mAgentList.Remove(moved);
    mAgentList.InsertBefore(target, moved);
}

// Beyond the order, this decides lookups: where two entries share a name, FindAgentInfo returns
// the first in the list, so the moved one now wins.
void Scene::MoveAgentInfoToFront(Agent* agent) {
    AgentInfo* info = FindAgentInfoOf(agent);
    if (!info) return;
    mAgentList.Remove(info);
    mAgentList.AddHead(info);
}

void Scene::CaptureAgentInfo(Agent* agent, uint32_t type) {
    AgentInfo* info = FindAgentInfoOf(agent);
    if (!info) return;
    PropertySet* target = &info->mAgentSceneProps;
    // With eToClassSet the values go to the first direct parent instead of the entry's own set, so
    // other entries that have this parent share the captured values. An entry without a parent
    // that resolves captures nothing.
    if (type & eToClassSet) {
        Set<Handle<PropertySet>> parents;
        target->GetParents(parents, false);
        target = parents.empty() ? nullptr : PropertySet::Resolve(*parents.begin());
        if (!target) return;
    }
    Node* node = agent->GetNode().Get();
    if ((type & eTransform) && node) {
        for (const char* key : {SceneKeys::kStartPosition, SceneKeys::kStartRotation, SceneKeys::kAttached,
                                SceneKeys::kAttachAgent, SceneKeys::kAttachNode})
            target->MakeKeyLocal(String(key));
        // These are local values, relative to the parent node, so they mean something only
        // together with the attachment keys written below.
        target->SetKeyValue<Vector3>(SceneKeys::kStartPosition, node->mLocal.mTrans, true);
        target->SetKeyValue<Quaternion>(SceneKeys::kStartRotation, node->mLocal.mRot, true);
        Node* parent = node->GetParent();
        // An agent without a parent node gets only this key; the attach agent and node names are
        // not rewritten, so readers have to test this key before using them.
        target->SetKeyValue<bool>(SceneKeys::kAttached, parent != nullptr, true);
        if (parent) {
            Agent* owner = parent->GetAgent().Get();
            target->SetKeyValue<String>(SceneKeys::kAttachAgent, owner ? owner->GetName() : String(), true);
            target->SetKeyValue<String>(SceneKeys::kAttachNode, parent->mName, true);
        }
    }
    if (type & eVisibility) {
        target->MakeKeyLocal(SceneKeys::kStartVisibility);
        target->SetKeyValue<bool>(SceneKeys::kStartVisibility, !agent->IsHidden(), true);
    }
    ConsoleReportf(1, nullptr, "Captured agent \"%s\"", agent->GetName().c_str());
}

void Scene::CaptureAllAgentInfo(uint32_t type) {
    AgentInfo* info = mAgentList.mpHead;
    while (info) {
        // Fetched before the entry is handled, because the entry may be deleted below.
        AgentInfo* next = LinkedList<AgentInfo>::Next(info);
        if (info->mpAgent) {
            CaptureAgentInfo(info->mpAgent.Get(), type);
        } else {
            // An agent the game destroyed, or a transient one it never made: no mistake.
            ConsoleReportf(1, nullptr, "Scene \"%s\": entry \"%s\" has no agent and is dropped", mName.c_str(),
                           info->mAgentName.c_str());
            // Unlinking lowers the list's count and the destructor lowers the index's, so the two
            // agree again without a rebuild.
            mAgentList.Remove(info);
            delete info;
        }
        info = next;
    }
}

Agent* Scene::NameHolder(const String& name, const Agent* renamed, const Agent* aside) {
    // A name is held within its scene: an agent of another scene keeps its own,
    // and the name finds the one that took it last.
    auto holds = [&](const Agent* agent) {
        // Passes over the agent being renamed, the one set aside, those with a removal slot and
        // those of other scenes.
        return agent && agent != renamed && agent != aside && agent->mRemovalSlot < 0 &&
               agent->GetScene().Get() == this;
    };
    // The entry of that name is tried first. The wider search also covers agents whose entry has a
    // different name, or is hidden behind another entry of the same name.
    if (AgentInfo* entry = FindAgentInfo(name); entry && holds(entry->mpAgent.Get())) return entry->mpAgent.Get();
    return Agent::FindNamed(name, holds);
}

void Scene::RenameAgent(Agent* agent, const String& name) {
    if (!agent) return;
    RetireQueuedHolderOf(name, agent);
    // Its shadow moves out of the way first: the agent may take the shadow's name.
    Seams::WalkAnimatorRenameShadow(agent, name);
    agent->SetName(name);
    // Has to follow SetName, since the passengers' keys are filled from the agent's current name.
    if (Node* node = agent->GetNode().Get()) RetargetPassengers(agent, node, true);
}

// Walks the agent's own nodes and stops at the first node of another agent, as whatever hangs
// below that one is attached to it and not to this agent. `ownNode` is true only for the agent's
// root node: an agent directly under it gets the new agent name and the root's node name, one
// under a hand joint gets only the agent name.
void Scene::RetargetPassengers(Agent* agent, Node* node, bool ownNode) {
    for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
        Agent* owner = child->GetAgent().Get();
        if (!owner) continue;
        // The agent's own nodes (its skeleton) keep their keys; agents hanging
        // from its joints follow the new name and keep their joint's name.
        if (owner == agent) {
            RetargetPassengers(agent, child, false);
            continue;
        }
        PropertySet* props = PropertySet::Resolve(GetAgentSceneProps(owner->GetName()));
        // A passenger without an entry in this scene has no keys here to correct.
        if (!props) continue;
        props->SetKeyValue<String>(SceneKeys::kAttachAgent, agent->GetName(), true);
        if (ownNode) props->SetKeyValue<String>(SceneKeys::kAttachNode, node->mName, true);
    }
}

void Scene::CopyAgentInfoFrom(const Handle<Scene>& other) {
    Scene* source = LoadedScene(other);
    if (!source || source == this) return;
    for (AgentInfo* info = source->mAgentList.mpHead; info; info = LinkedList<AgentInfo>::Next(info)) {
        // Entries copied earlier in this loop count as well, so a second source entry of the same
        // name is reported and skipped too.
        if (FindAgentInfo(info->mAgentName)) {
            ConsoleReportf(0, "ScriptError", "Scene \"%s\" has an entry \"%s\" already", mName.c_str(),
                           info->mAgentName.c_str());
            continue;
        }
        // The copy constructor takes over neither the list links nor the index fields, so the copy
        // starts outside any list and can be linked here while the source keeps its own.
        auto* copy = new AgentInfo(*info);
        // The copy's agent is made anew here; the source's stays the source's.
        copy->mpAgent.Clear();
        mAgentList.AddTail(copy);
        IndexLinked(copy);
        CreateAgentFromInfo(copy);
    }
}

void Scene::DumpAgentInfo() {
    for (AgentInfo* info = mAgentList.mpHead; info; info = LinkedList<AgentInfo>::Next(info)) {
        ConsoleReportf(1, nullptr, "%s%s", info->mAgentName.c_str(), info->mpAgent ? "" : " (no agent)");
        Set<Handle<PropertySet>> parents;
        info->mAgentSceneProps.GetParents(parents, true);
        for (const Handle<PropertySet>& parent : parents)
            ConsoleReportf(1, nullptr, "    %s", parent.GetObjectName().c_str());
    }
}

// ------------------------------------------------------------------ file

void Scene::WriteAgentList(MetaStream& stream) {
    // Attached entries go before every plain one, so their parents exist when
    // a reader attaches them; "ui_" scenes keep the order they were made in.
    if (!mName.StartsWith(String("ui_"))) {
        // Each round moves the first attached entry that follows a plain one to the head, then
        // starts over because the list has changed. With plain P, Q and attached X, Y, the order P
        // X Q Y becomes X P Q Y, then Y X P Q, and the third round moves nothing. Each move leaves
        // one attached entry fewer behind a plain one, so the loop ends. The scene's live list is
        // reordered, not a copy.
        bool moved = true;
        while (moved) {
            moved = false;
            bool passedPlain = false;
            for (AgentInfo* info = mAgentList.mpHead; info; info = LinkedList<AgentInfo>::Next(info)) {
                if (!info->GetBool(SceneKeys::kAttached, false)) {
                    passedPlain = true;
                } else if (passedPlain) {
                    mAgentList.Remove(info);
                    mAgentList.AddHead(info);
                    moved = true;
                    break;
                }
            }
        }
    }
    stream.BeginBlock();
    // The count leads the block and ReadAgentList reads exactly that many entries, so the two
    // functions must change together.
    stream.WriteU32(uint32_t(mAgentList.mCount));
    MetaClassDescription* cls = GetMetaClassDescription<AgentInfo>();
    for (AgentInfo* info = mAgentList.mpHead; info; info = LinkedList<AgentInfo>::Next(info))
        PerformSerialize(info, cls, stream);
    stream.EndBlock();
}

void Scene::ReadAgentList(MetaStream& stream) {
    stream.BeginBlock();
    const uint32_t count = stream.ReadU32();
    // An entry takes at least the length words of its name and its set.
    if (stream.CheckCount(count, 8)) {
        MetaClassDescription* cls = GetMetaClassDescription<AgentInfo>();
        // The failure test ends the loop early, so a count larger than the data does not keep
        // making entries.
        for (uint32_t i = 0; i < count && !stream.HasFailed(); ++i) {
            auto* info = new AgentInfo;
            PerformSerialize(info, cls, stream);
            if (stream.HasFailed()) {
                // Not linked yet, so nothing else would free it.
                delete info;
                break;
            }
            // Not a registered member, so it does not come from the file and is set from the name
            // just read.
            info->mStartName = info->mAgentName;
            // No IndexLinked here: the counts now differ, and the next lookup by name files all
            // entries at once.
            mAgentList.AddTail(info);
        }
    }
    stream.EndBlock();
    // The sifting waits until the block is closed, so dropping an entry cannot disturb the
    // reading. It also runs after a failed read, over the entries that were read whole.
    AgentInfo* info = mAgentList.mpHead;
    while (info) {
        AgentInfo* next = LinkedList<AgentInfo>::Next(info);
        // Transient entries do not outlast a read; they go without a report, even when their name
        // is faulty too.
        const bool transient = info->GetBool(SceneKeys::kTransient, false);
        // A name no agent can have (a damaged file, or one edited by hand) leaves
        // the scene without its entry, said once as the file is read: neither this
        // scene nor one that references it shows a name no script could type.
        const char* fault = Agent::NameFault(info->mAgentName);
        if (fault && !transient)
            ConsoleReport(0, "GameData", String("Scene file \"") + stream.GetFileName() + "\": its agent entry \"" +
                                             info->mAgentName + "\" cannot name an agent: it " + fault +
                                             "; the entry is left out, no agent is made for it");
        if (transient || fault) {
            mAgentList.Remove(info);
            delete info;
        }
        info = next;
    }
}

MetaOpResult Scene::MetaOperation_Serialize(void* object, MetaClassDescription* cls, MetaMemberDescription* member,
                                            void* userData) {
    auto* scene = static_cast<Scene*>(object);
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    // Handles the registered members; the agent list is registered as not serialized and follows
    // them as a block of its own, in both directions.
    MetaOp_SerializeDefault(object, cls, member, userData);
    if (stream.HasFailed()) return eMetaOpFail;
    if (stream.IsWriting())
        scene->WriteAgentList(stream);
    else
        scene->ReadAgentList(stream);
    return stream.HasFailed() ? eMetaOpFail : eMetaOpSuccess;
}

MetaOpResult Scene::AgentInfo::MetaOperation_Serialize(void* object, MetaClassDescription* cls,
                                                       MetaMemberDescription* member, void* userData) {
    auto* info = static_cast<AgentInfo*>(object);
    MetaStream& stream = *static_cast<MetaStream*>(userData);
    // A referenced scene's entry keeps the parents that stand for the other
    // scene out of the file; they come back when the scene merges again.
    DCArray<Handle<PropertySet>> removed;
    // Reading leaves `removed` empty, so both loops over it do nothing then.
    if (stream.IsWriting() && LoadedScene(info->mhSourceScene)) {
        Set<Handle<PropertySet>> parents;
        info->mAgentSceneProps.GetParents(parents, false);
        for (const Handle<PropertySet>& parent : parents) {
            PropertySet* set = PropertySet::Resolve(parent);
            // Only the lowest bit counts: a parent with flags 1 or 3 stays out of the file, one
            // with flags 0 or 2 is written.
            if (set && (FlagsOf(*set) & kNotWrittenParent)) removed.Push(parent);
        }
        for (const Handle<PropertySet>& parent : removed) info->mAgentSceneProps.RemoveParent(parent, 0);
    }
    MetaOp_SerializeDefault(object, cls, member, userData);
    // Runs before the result is checked, so a failed write still gives the live entry its parents
    // back.
    for (const Handle<PropertySet>& parent : removed) info->mAgentSceneProps.AddParent(parent);
    return stream.HasFailed() ? eMetaOpFail : eMetaOpSuccess;
}

// The start name, the runtime set, the source scene and the setup flag are not registered, so the
// default serialization passes them over and whoever reads or makes an entry has to fill them.
MetaClassDescription* Scene::AgentInfo::RegisterMetaMembers() {
    MetaRegistrar<AgentInfo> r;
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &AgentInfo::MetaOperation_Serialize);
    r.Member<&AgentInfo::mpAgent>("mpAgent");
    r.Member<&AgentInfo::mAgentName>("mAgentName");
    r.Member<&AgentInfo::mAgentSceneProps>("mAgentSceneProps");
    return r.Done();
}

MetaClassDescription* Scene::AddSceneInfo::RegisterMetaMembers() {
    MetaRegistrar<AddSceneInfo> r;
    r.Member<&AddSceneInfo::mSceneName>("mSceneName");
    r.Member<&AddSceneInfo::mEntryText>("mEntryText");
    return r.Done();
}

namespace {

// Null while the scene has no cache entry; the two lock operations then change nothing and still
// report success.
HandleObjectInfo* CacheEntryOf(void* object) { return static_cast<Scene*>(object)->GetCacheEntry(); }

// Each lock adds one reference and needs exactly one unlock; an unlock too many would take away a
// reference held by somebody else.
MetaOpResult ScriptLockOp(void* object, MetaClassDescription*, MetaMemberDescription*, void*) {
    if (HandleObjectInfo* entry = CacheEntryOf(object)) entry->ModifyRefCount(+1);
    return eMetaOpSuccess;
}

MetaOpResult ScriptUnlockOp(void* object, MetaClassDescription*, MetaMemberDescription*, void*) {
    if (HandleObjectInfo* entry = CacheEntryOf(object)) entry->ModifyRefCount(-1);
    return eMetaOpSuccess;
}

// Every scene reports the same fixed length, whatever it contains.
MetaOpResult GetLengthOp(void*, MetaClassDescription*, MetaMemberDescription*, void* userData) {
    if (userData) *static_cast<float*>(userData) = 1.0f;
    return eMetaOpSuccess;
}

// Changes only the scene's name, not its entries: GetSceneAgent then looks for an entry with the
// new name. Null leaves the name as it is.
MetaOpResult SetObjectNameOp(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
    if (userData) static_cast<Scene*>(object)->mName = *static_cast<const String*>(userData);
    return eMetaOpSuccess;
}

// `userData` must point to a String, which is overwritten; a scene named "adv_office" gives
// "Scene: adv_office".
MetaOpResult GetObjectNameOp(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
    *static_cast<String*>(userData) = String("Scene: ") + static_cast<Scene*>(object)->mName;
    return eMetaOpSuccess;
}

MetaOpResult AddToCacheOp(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData) {
    static_cast<Scene*>(object)->SetCacheEntry(static_cast<HandleObjectInfo*>(userData));
    return eMetaOpSuccess;
}

}  // namespace

MetaClassDescription* Scene::RegisterMetaMembers() {
    MetaRegistrar<Scene> r;
    r.Resource("scene", "Scene File");
    r.Operation<eMetaOpScriptLock>("\"MetaOp_ScriptLockID\"", &ScriptLockOp);
    r.Operation<eMetaOpScriptUnlock>("\"MetaOp_ScriptUnlockID\"", &ScriptUnlockOp);
    r.Operation<eMetaOpSerialize>("\"MetaOp_Serialize\"", &Scene::MetaOperation_Serialize);
    r.Operation<eMetaOpGetLength>("\"MetaOp_GetLengthID\"", &GetLengthOp);
    r.Operation<eMetaOpSetObjectName>("\"MetaOp_SetObjectNameID\"", &SetObjectNameOp);
    r.Operation<eMetaOpGetObjectName>("\"MetaOp_GetObjectNameID\"", &GetObjectNameOp);
    r.Operation<eMetaOpAddToCache>("\"MetaOp_AddToCache\"", &AddToCacheOp);
    r.Member<&Scene::mTimeScale>("mTimeScale", MemberFlag_NotSerialized);
    r.Member<&Scene::mbActive>("mbActive", MemberFlag_NotSerialized);
    r.Member<&Scene::mbHidden>("mbHidden");
    r.Member<&Scene::mName>("mName");
    // Kept out of the default pass because MetaOperation_Serialize writes the list itself; without
    // the flag its entries would be handled twice.
    r.Member<&Scene::mAgentList>("mAgentList", MemberFlag_NotSerialized);
    r.Member<&Scene::mReferencedScenes>("mReferencedScenes");
    return r.Done();
}

// ------------------------------------------------------------------ lights

void Scene::AddLight(LightInstance* light) {
    if (light) mLights.AddTail(light);
}

void Scene::RemoveLight(LightInstance* light) {
    if (!light) return;
    // The light is only unlinked, here and in its groups, and not deleted.
    mLights.Remove(light);
    for (const String& name : light->mGroups)
        if (LightGroup* group = FindLightGroup(name, true)) group->RemoveLight(light);
}

// Null only when the group is missing and `create` is false. With `create` true, a missing group
// is added as a side effect.
LightGroup* Scene::FindLightGroup(const String& name, bool create) {
    for (LightGroup* group = mLightGroups.mpHead; group; group = LinkedList<LightGroup>::Next(group))
        if (group->mName == name) return group;
    return create ? AddLightGroup(name) : nullptr;
}

// Does not look for an existing group of that name. A second one would stay out of reach of
// FindLightGroup, which stops at the first, so callers that may meet an existing group should use
// that function with `create`.
LightGroup* Scene::AddLightGroup(const String& name) {
    auto* group = new LightGroup;
    group->mName = name;
    mLightGroups.AddTail(group);
    return group;
}

// The groups belong to the scene, so pointers got from FindLightGroup or AddLightGroup do not
// outlive this call. The lights stay in the scene's list.
void Scene::ClearLightGroups() { mLightGroups.DeleteAll(); }

// ------------------------------------------------------------------ render list

void Scene::AddRenderObject(RenderObjectInterface* object) {
    if (!object) return;
    RenderObjectInterface* at = mRenderList.mpHead;
    // Passing equal priorities too keeps objects of one priority in the order they were added: a
    // new 3 among 1, 3, 3, 5 lands right before the 5. `at` ends up null when no object has a
    // higher priority. The priority is read only here, so an object whose priority changes has to
    // be removed and added again to move.
    while (at && at->GetRenderPriority() <= object->GetRenderPriority())
        at = LinkedList<RenderObjectInterface>::Next(at);
    mRenderList.InsertBefore(at, object);
}

void Scene::RemoveRenderObject(RenderObjectInterface* object) {
    if (object) mRenderList.Remove(object);
}

void Scene::Render() {
    if (mbHidden) return;
    // The whole list is drawn for pass 0 before any object gets pass 1, each time in priority
    // order; what a pass draws is up to the object.
    for (int pass = 0; pass < 2; ++pass)
        for (RenderObjectInterface* object = mRenderList.mpHead; object;
             object = LinkedList<RenderObjectInterface>::Next(object)) {
            Agent* agent = object->GetAgent().Get();
            // Only an agent can hide its object here; an object without an agent is drawn whenever
            // the scene is.
            if (agent && agent->IsHidden()) continue;
            object->Render(pass);
        }
}
