// Scenes coming to life: the list of open scenes, the requests scripts leave
// for the frame's scene step, opening (agents, referenced scenes, attachments),
// closing, agent removal and the scripts' "OnSetupAgent".
#include <cstdio>
#include <vector>

#include "core/Console.h"
#include "core/FrameClock.h"
#include "core/Seams.h"
#include "resource/FileSystemReport.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCache.h"
#include "scene/Agent.h"
#include "scene/CameraLayer.h"
#include "scene/LightGroup.h"
#include "scene/RuntimeProperties.h"
#include "scene/SaveGame.h"
#include "scene/Scene.h"
#include "scene/SceneKeys.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

namespace {

LinkedList<Scene>& OpenScenes() {
    static LinkedList<Scene> list;
    return list;
}

struct PendingRequests {
    Scene::AddSceneInfo mOpen;
    DCArray<Scene::AddSceneInfo> mAdds;
};

PendingRequests& Pending() {
    static PendingRequests pending;
    return pending;
}

Scene::OpenOver& LastOpenOver() {
    static Scene::OpenOver last;
    return last;
}

// The scene a script asked for, loaded; null when its file is missing or cannot be read.
// The reports name the place of the request; a game that cannot open its scene cannot
// go on as made, so it fails like a script that ended in an error. `held` locks it: the
// open, the entry text and the scripts they run (a loading call, OnSetupAgent) may purge
// or unload it, and it must outlive the step that opens it.
Scene* LoadRequestedScene(const Scene::AddSceneInfo& request, const char* function, HandleLock<Scene>& held) {
    Handle<Scene> handle(request.mSceneName);
    Scene* scene;
    {
        ScriptPlaceScope place(request.mPlace);
        scene = LoadedScene(handle);
    }
    if (scene) {
        held = handle;
        return scene;
    }
    String where = request.mPlace.empty() ? String() : String(request.mPlace).append(": ");
    ConsoleReport(0, "ScriptError", String(where).append(function).append(": the scene \"")
                                        .append(request.mSceneName).append("\" could not be opened"));
    String what(function);
    if (!request.mPlace.empty()) what.append(" at ").append(request.mPlace);
    ScriptManager::ReportScriptFailure(what);
    return nullptr;
}

// What the open meets (an agent's shadow whose name is taken, a name two referenced
// scenes give) is said at the place of the request.
void OpenAsAsked(Scene& scene, const Scene::AddSceneInfo& request) {
    ScriptPlaceScope place(request.mPlace);
    scene.Open();
}

// Behind every open scene of the same or a lower priority.
void InsertByPriority(Scene* scene) {
    Scene* at = OpenScenes().mpHead;
    while (at && at->GetRenderPriority() <= scene->GetRenderPriority()) at = LinkedList<Scene>::Next(at);
    OpenScenes().InsertBefore(at, scene);
}

String RuntimeSetName(const String& agent, const String& scene) {
    return String("\"") + agent + ":" + scene + "\" Runtime Properties";
}

// Whether an entry of `entries` other than `info` holds the cached set `name`:
// an agent renamed from `info`'s name keeps the set it was made with, and so
// does a queued agent whose name a new one took.
bool HeldByAnotherEntry(const LinkedList<Scene::AgentInfo>& entries, const Scene::AgentInfo* info,
                        const String& name) {
    if (!gpObjCache) return false;
    const HandleBase& found = gpObjCache->Find(name);
    if (&found == &gEmptyHandle) return false;
    for (Scene::AgentInfo* other = entries.mpHead; other; other = LinkedList<Scene::AgentInfo>::Next(other))
        if (other != info && other->mhAgentRuntimeProps.mpHandleObjectInfo == found.mpHandleObjectInfo) return true;
    return false;
}

bool HasNoKeys(PropertySet& set) {
    Set<String> names;
    set.GetKeyNames(names, false);
    return names.empty();
}

// A scene's entry text, run once the scene is open. One that names a function that is not
// there is said as every callback is, with the SceneOpen or SceneAdd that named it.
void RunEntryText(const Scene::AddSceneInfo& request) {
    const String origin = String("the entry text \"")
                              .append(request.mEntryText)
                              .append("\" of the scene \"")
                              .append(request.mSceneName)
                              .append("\"");
    ScriptManager::RunCallbackText(Scene::kEntryFunctionKind, request.mEntryText, origin);
}

}  // namespace

Scene::Scene() : mWeakPointer(this) {
    if (!mWeakPointer.GetID()) ConsoleReport(0, nullptr, "Scene: the weak-reference table is full");
    AddLightGroup(String("default"));
}

Scene::~Scene() {
    // A table a script keeps must name nothing from now on, not the freed scene.
    ScriptManager::ForgetObject(this);
    Close();
    // A scene that never opened can still have been given agents (CreateAgent);
    // they go with it, so no agent is left pointing at a freed scene.
    for (LinkedList<AgentInfo>* entries : {&mAgentList, &mRetiredEntries})
        for (AgentInfo* info = entries->mpHead; info; info = LinkedList<AgentInfo>::Next(info))
            if (info->mpAgent) DestroyAgentOf(info);
    ClearLightGroups();
    mCameraLayers.DeleteAll();
    mAgentList.DeleteAll();
    mRetiredEntries.DeleteAll();
    mpCacheEntry = nullptr;
    // Agents queued here without an entry outlive the scene; they leave its queue.
    for (Ptr<Agent>& queued : mPendingRemovals)
        if (queued) queued->mRemovalSlot = -1;
    mPendingRemovals.Clear();
    mReferencedScenes.Clear();
    mWeakPointer.ReleaseSlot();
}

// ------------------------------------------------------------------ scene list

Scene* Scene::GetFirstOpenScene() { return OpenScenes().mpHead; }
int Scene::GetOpenSceneCount() { return OpenScenes().mCount; }

Scene* Scene::GetBottomScene() {
    for (Scene* scene = OpenScenes().mpHead; scene; scene = GetNextOpenScene(scene))
        if (!scene->mbHidden) return scene;
    return nullptr;
}

String Scene::GetBottomSceneName() {
    Scene* scene = GetBottomScene();
    return scene ? scene->mName : String();
}

String Scene::GetFileName() const {
    // The cache entry keeps the file's name also once a purge took it out.
    return mpCacheEntry ? mpCacheEntry->mObjectName : mName;
}

bool Scene::IsReadFrom(const String& name) const {
    // As the file lookups do, a folder part leads nowhere else.
    return GetFileName().GetFileName().IsEqualNoCase(name.GetFileName());
}

Scene* Scene::FindOpenScene(const String& name) {
    // By the file each was opened from, not by the name stored inside it: a
    // copy of a scene's file under another name keeps the original's name.
    for (Scene* scene = OpenScenes().mpHead; scene; scene = GetNextOpenScene(scene))
        if (scene->IsReadFrom(name)) return scene;
    return nullptr;
}

bool Scene::IsSceneOpen(const String& name) { return FindOpenScene(name) != nullptr; }

void Scene::SetRenderPriority(int32_t priority) {
    mRenderPriority = priority;
    if (!mbActive) return;
    OpenScenes().Remove(this);
    InsertByPriority(this);
}

// ------------------------------------------------------------------ requests

void Scene::SetPendingOpen(const String& fileName, const String& entryText, const String& place) {
    Pending().mOpen.mSceneName = fileName;
    Pending().mOpen.mEntryText = entryText;
    Pending().mOpen.mPlace = place;
}

void Scene::AddPendingSceneAdd(const String& fileName, const String& entryText, const String& place) {
    for (const AddSceneInfo& queued : Pending().mAdds)
        if (queued.mSceneName == fileName) return;
    AddSceneInfo* add = Pending().mAdds.AddElement();
    add->mSceneName = fileName;
    add->mEntryText = entryText;
    add->mPlace = place;
}

const Scene::AddSceneInfo& Scene::GetPendingOpen() { return Pending().mOpen; }
const Scene::OpenOver& Scene::GetLastOpenOver() { return LastOpenOver(); }
void Scene::ForgetLastOpenOver() { LastOpenOver() = OpenOver(); }
const DCArray<Scene::AddSceneInfo>& Scene::GetPendingAdds() { return Pending().mAdds; }

void Scene::UpdateAll() {
    RunSetupAgentCallbacks();
    for (Scene* scene = OpenScenes().mpHead; scene; scene = GetNextOpenScene(scene)) scene->ProcessAgentRemovals();

    PendingRequests& pending = Pending();
    if (!pending.mOpen.mSceneName.empty()) {
        // Taken before anything runs: a request the entry text makes waits for
        // the next frame instead of being dropped here.
        const AddSceneInfo open = pending.mOpen;
        pending.mOpen = AddSceneInfo();
        HandleLock<Scene> held;
        if (Scene* scene = LoadRequestedScene(open, "SceneOpen", held)) {
            const String& entry = open.mEntryText;
            if (OpenScenes().mCount > 0) LastOpenOver() = OpenOver{open.mSceneName, open.mPlace, gFrameNumber};
            ResetSceneState();
            OpenAsAsked(*scene, open);
            ScriptManager::DoSystemFile();
            if (!entry.empty()) RunEntryText(open);
            Seams::SubtitleClearActiveSequences();
        }
    }

    DCArray<AddSceneInfo> adds = pending.mAdds;
    pending.mAdds.Clear();
    for (const AddSceneInfo& add : adds) {
        // An open scene is the one its file names, also once a purge took it out of
        // the cache: the file read afresh would open a second copy beside it, each
        // of its agents twice under one name.
        HandleLock<Scene> held;
        Scene* scene = FindOpenScene(add.mSceneName);
        if (!scene) scene = LoadRequestedScene(add, "SceneAdd", held);
        if (!scene) continue;
        if (scene->IsActive()) {
            // Adding a scene that is open is how a script makes sure of it.
            String where = add.mPlace.empty() ? String() : String(add.mPlace).append(": ");
            ConsoleReport(0, "ScriptWarning", where.append("SceneAdd: the scene \"").append(scene->GetName())
                                                  .append("\" is open already; it is not opened again"));
        }
        OpenAsAsked(*scene, add);
        if (!add.mEntryText.empty()) RunEntryText(add);
    }
}

void ResetSceneState() {
    Seams::DialogManagerClearAll();
    Seams::TriggerClearAllOccupancy();
    Seams::PhysicsStopAllMovingAgents(false);
    Seams::RolloverClearCallbacks();
    Seams::SubtitleClearCallbacks();
    if (OpenScenes().mCount > 0) {
        ScriptManager::DoString(String("InputMapperDeactivateAll()"));
        // The game's scripts go on: a finalizer collected here may call the engine.
        ScriptManager::ClearAll(false);
    }
    while (Scene* scene = OpenScenes().mpHead) {
        scene->Close();
        // Only an open scene is listed; this keeps the loop finite all the same.
        if (OpenScenes().mpHead == scene) OpenScenes().Remove(scene);
    }
}

// ------------------------------------------------------------------ open and close

void Scene::Open() {
    if (mbActive) return;
    if (mpCacheEntry) {
        mpCacheEntry->ModifyRefCount(+1);
        mpCacheEntry->ModifyLockCount(+1);
    }
    AddCameraLayer(mName);
    // The scene agent exists before every other agent.
    if (AgentInfo* own = FindAgentInfo(mName); own && !own->mpAgent) CreateAgentFromInfo(own);
    MergeReferencedScenes();
    for (AgentInfo* info = mAgentList.mpHead; info; info = LinkedList<AgentInfo>::Next(info)) {
        if (info->GetBool(SceneKeys::kTransient, false)) continue;
        if (LoadedScene(info->mhSourceScene)) continue;
        if (!info->mpAgent) CreateAgentFromInfo(info);
    }
    for (AgentInfo* info = mAgentList.mpHead; info; info = LinkedList<AgentInfo>::Next(info)) {
        if (info->GetBool(SceneKeys::kTransient, false) || !info->GetBool(SceneKeys::kAttached, false)) continue;
        String agentName;
        String nodeName;
        info->mAgentSceneProps.GetKeyValue<String>(SceneKeys::kAttachAgent, agentName, true);
        info->mAgentSceneProps.GetKeyValue<String>(SceneKeys::kAttachNode, nodeName, true);
        AgentInfo* parentInfo = FindAgentInfo(agentName);
        if (!parentInfo || !parentInfo->mpAgent || !info->mpAgent) continue;
        Node* parentRoot = parentInfo->mpAgent->GetNode().Get();
        Node* node = info->mpAgent->GetNode().Get();
        Node* target = parentRoot ? parentRoot->FindByName(nodeName) : nullptr;
        if (target && node) node->AttachTo(target, false);
    }
    mbActive = true;
    OpenScenes().AddTail(this);
    SetRenderPriority(mRenderPriority);
    Seams::RestoreSavedAgentTransforms(this);
}

void Scene::TakeStoredNameSet(AgentInfo* info) {
    // Sets were named after the scene's stored name once, and a save holds
    // them so; the file's name is the same for all but copied or renamed files.
    // A save names them after the file, which a copy renamed since no longer
    // has: its heading gives the stored name, which leads here.
    if (!gpObjCache) return;
    PropertySet* own = PropertySet::Resolve(info->mhAgentRuntimeProps);
    if (!own) return;
    std::vector<String> savedUnder;
    if (!IsReadFrom(mName) && SavedUnderStoredName(mName, !LoadedSaveNamesScenesByStoredName()))
        savedUnder.push_back(mName);
    for (const String& file : LoadedSaveFilesStoredAs(mName))
        if (!IsReadFrom(file)) savedUnder.push_back(file);
    for (const String& scene : savedUnder) {
        const HandleBase& older = gpObjCache->Find(RuntimeSetName(info->mAgentName, scene));
        HandleObjectInfo* record = older.mpHandleObjectInfo;
        // Only a set no agent holds (read from the save): one in use is another scene's state.
        if (&older == &gEmptyHandle || !record || record->mHandleCount != 1 || !record->mpObject ||
            record->mpClassDescription != GetMetaClassDescription<PropertySet>())
            continue;
        auto* set = static_cast<PropertySet*>(record->mpObject);
        if (uint32_t(set->mPropertyFlags.mFlags) & PropertySet::eRuntimeProperties) {
            own->ImportKeyValues(*set, false, false, Handle<PropertySet>());
            return;
        }
    }
}

void Scene::CreateAgentFromInfo(AgentInfo* info) {
    if (!info || info->mpAgent) return;
    // Every agent is made here: an entry given a name no agent can have (by code;
    // a scene file's such entry is left out as the file is read) makes none.
    if (const char* fault = Agent::NameFault(info->mAgentName)) {
        ConsoleReport(0, "GameData", String("Scene \"") + mName + "\": the agent entry \"" + info->mAgentName +
                                         "\" cannot name an agent: it " + fault + "; no agent is made for it");
        return;
    }
    info->mbSetupDone = false;
    info->mpAgent = Agent::Create(info->mAgentName, Ptr<Scene>(this));
    if (!PropertySet::Resolve(info->mhAgentRuntimeProps)) {
        // Named after the file the scene was read from: a byte copy of the
        // file holds the same stored name, and keeps a state of its own. A new
        // agent under the old name of a renamed one gets a set of its own, not
        // the renamed agent's: the first free numbered name.
        const String base = RuntimeSetName(info->mAgentName, GetFileName().GetFileName());
        String name = base;
        for (int n = 2; HeldByAnotherEntry(mAgentList, info, name) || HeldByAnotherEntry(mRetiredEntries, info, name);
             ++n) {
            char number[16];
            std::snprintf(number, sizeof number, " %d", n);
            name = base + number;
        }
        const HandleBase* existing = gpObjCache ? &gpObjCache->Find(name) : nullptr;
        const bool fresh = !existing || existing == &gEmptyHandle || !existing->mpHandleObjectInfo->mpObject;
        info->mhAgentRuntimeProps = GetRuntimeProperties(name);
        if (fresh) TakeStoredNameSet(info);
    }
    PropertySet* runtime = PropertySet::Resolve(info->mhAgentRuntimeProps);
    if (runtime) {
        runtime->ClearParents();
        runtime->AddParent(info->mAgentSceneProps.GetHandle());
    }
    if (Scene* source = LoadedScene(info->mhSourceScene)) {
        AgentInfo* from = source->FindAgentInfo(info->mAgentName);
        if (from && from != info) info->mAgentSceneProps.AddParent(from->mAgentSceneProps.GetHandle());
        info->mpAgent->mbFromReferencedScene = true;
    }
    info->mpAgent->SetProperties(info->mhAgentRuntimeProps);
    // Tested after the modules attached: the scene agent's own module is what
    // sets the scene's exclusion from its keys.
    if (runtime && ((mFlags & eExcludeFromSaveGames) || info->GetBool(SceneKeys::kTransient, false)))
        runtime->mPropertyFlags.mFlags =
            int(uint32_t(runtime->mPropertyFlags.mFlags) | PropertySet::eDontSaveInSaveGames);
    // Placed after the modules attached, which therefore saw the node at the origin.
    Vector3 position;
    Quaternion rotation;
    if (runtime) {
        runtime->GetKeyValue<Vector3>(SceneKeys::kStartPosition, position, true);
        runtime->GetKeyValue<Quaternion>(SceneKeys::kStartRotation, rotation, true);
    }
    if (Node* node = info->mpAgent->GetNode().Get()) {
        node->SetLocalPosition(position);
        node->SetLocalRotation(rotation);
    }
}

Ptr<Agent> Scene::CreateAgent(const String& name, const Handle<PropertySet>& classProps, const Vector3& position,
                              const Quaternion& rotation, bool transient) {
    RetireQueuedHolderOf(name, nullptr);
    AgentInfo* info = AddAgentInfo(name, classProps, position, rotation, transient);
    // An agent of that name that exists is returned; the callers say what that means.
    if (info->mpAgent) return info->mpAgent;
    CreateAgentFromInfo(info);
    // A loaded save's agents that hang on this one, waiting since their scene
    // opened. An opening scene applies the save itself once it is open.
    if (mbActive && info->mpAgent) RestoreSavedAttachmentsTo(*info->mpAgent);
    return info->mpAgent;
}

void Scene::MergeReferencedScenes() {
    for (int i = 0; i < mReferencedScenes.GetSize(); ++i) {
        const Handle<Scene> referenced = mReferencedScenes[i];
        Scene* other = LoadedScene(referenced);
        // A scene naming itself has nothing to take over.
        if (!other || other == this) continue;
        for (AgentInfo* entry = other->mAgentList.mpHead; entry; entry = LinkedList<AgentInfo>::Next(entry)) {
            AgentInfo* own = FindAgentInfo(entry->mAgentName);
            if (!own) {
                own = new AgentInfo;
                own->mAgentName = entry->mAgentName;
                own->mStartName = entry->mAgentName;
                own->mhSourceScene = referenced;
                mAgentList.AddTail(own);
                IndexLinked(own);
            }
            if (own->mpAgent) {
                // Merging again (a later AddReferencedScene) meets every agent merged
                // before; only a name another source took first is worth a word, and
                // even that is how scenes are meant to share agents: the first wins.
                if (!(own->mhSourceScene == referenced))
                    ReportAtScriptPlace("ScriptWarning", String("Agent \"") + own->mAgentName + "\" of scene \"" +
                                                             other->mName +
                                                             "\" exists already; the one made first is kept");
                continue;
            }
            if (!LoadedScene(own->mhSourceScene)) own->mhSourceScene = referenced;
            CreateAgentFromInfo(own);
        }
    }
}

void Scene::AddReferencedScene(const Handle<Scene>& scene) {
    if (!LoadedScene(scene)) return;
    for (const HandleLock<Scene>& held : mReferencedScenes)
        if (held == scene) return;
    mReferencedScenes.Push(HandleLock<Scene>(scene));
    MergeReferencedScenes();
}

void Scene::RemoveReferencedScene(const Handle<Scene>& scene) {
    for (int i = 0; i < mReferencedScenes.GetSize(); ++i)
        if (mReferencedScenes[i] == scene) {
            mReferencedScenes.Remove(i);
            return;
        }
}

void Scene::DropReferencedParents() {
    for (AgentInfo* info = mAgentList.mpHead; info; info = LinkedList<AgentInfo>::Next(info)) {
        if (!LoadedScene(info->mhSourceScene)) continue;
        Set<Handle<PropertySet>> parents;
        info->mAgentSceneProps.GetParents(parents, false);
        for (const Handle<PropertySet>& parent : parents) {
            PropertySet* set = PropertySet::Resolve(parent);
            if (set && (uint32_t(set->mPropertyFlags.mFlags) & 1)) info->mAgentSceneProps.RemoveParent(parent, 0);
        }
    }
}

void Scene::DestroyAgentOf(AgentInfo* info) {
    Agent::Destroy(info->mpAgent);
    PropertySet* runtime = PropertySet::Resolve(info->mhAgentRuntimeProps);
    if (!runtime) return;
    runtime->ClearParents();
    const bool transient = info->GetBool(SceneKeys::kTransient, false);
    if (transient) runtime->ClearKeys();
    HandleObjectInfo* record = info->mhAgentRuntimeProps.mpHandleObjectInfo;
    // Only the cache's handle and the entry's: nothing else will ask for it.
    if (HasNoKeys(*runtime) && record && record->mHandleCount == 2 && gpObjCache) {
        Handle<PropertySet> doomed = info->mhAgentRuntimeProps;
        info->mhAgentRuntimeProps.Clear();
        gpObjCache->PurgeHandle(doomed);
    }
}

void Scene::ReleaseRuntimeSetOf(AgentInfo* info) {
    Handle<PropertySet> set = info->mhAgentRuntimeProps;
    info->mhAgentRuntimeProps.Clear();
    HandleObjectInfo* record = set.mpHandleObjectInfo;
    if (!gpObjCache || !record || !PropertySet::Resolve(set)) return;
    // Its script object belonged to the agent's table ("mProps"); handed to
    // Lua's collector, it holds the set only while a script value refers to it.
    if (ScriptObject* object = ScriptManager::FindScriptObject(record)) ScriptManager::ReleaseToCollector(object);
    mReleasedRuntimeSets.emplace(record, set);
}

void Scene::PurgeReleasedRuntimeSets(bool closing) {
    for (auto it = mReleasedRuntimeSets.begin(); it != mReleasedRuntimeSets.end();) {
        HandleObjectInfo* record = it->first;
        PropertySet* runtime = PropertySet::Resolve(it->second);
        // Taken up again by a new agent of its name, or given keys by a script:
        // it is in use, not ours to purge.
        const bool unused = runtime && runtime->mParentList.empty() && runtime->mKeyMap.empty();
        if (unused && !closing && record->mHandleCount > 2) {
            ++it;
            continue;
        }
        // Only the cache's handle and this one are left, unless another purge
        // took it out of the cache already.
        Handle<PropertySet> set = it->second;
        it = mReleasedRuntimeSets.erase(it);
        if (unused && record->mHandleCount == 2 && gpObjCache &&
            gpObjCache->Find(record->mObjectName).mpHandleObjectInfo == record)
            gpObjCache->PurgeHandle(set);
    }
}

void Scene::Close() {
    if (!mbActive) return;
    Seams::PlaybackControllerCollectUnreferenced();
    ClearLightGroups();
    for (AgentInfo* info = mAgentList.mpHead; info; info = LinkedList<AgentInfo>::Next(info)) {
        if (!info->mpAgent) continue;
        PropertySet* runtime = PropertySet::Resolve(info->mhAgentRuntimeProps);
        if (!runtime) continue;
        runtime->RemoveKeysEqualToParents();
        bool start = false;
        if (!info->mAgentSceneProps.GetKeyValue<bool>(SceneKeys::kStartVisibility, start, true))
            ConsoleReportf(0, "GameData", "Scene \"%s\": agent \"%s\" has no start visibility", mName.c_str(),
                           info->mAgentName.c_str());
        if (start == !info->mpAgent->IsHidden()) runtime->RemoveKey(SceneKeys::kRuntimeVisible);
    }
    DropReferencedParents();
    ProcessAgentRemovals();
    // An entry that gave up its name goes with the close even if its agent
    // left the queue meanwhile.
    while (AgentInfo* retired = mRetiredEntries.mpHead) {
        mRetiredEntries.Remove(retired);
        if (retired->mpAgent) DestroyAgentOf(retired);
        delete retired;
    }
    AgentInfo* info = mAgentList.mpHead;
    while (info) {
        AgentInfo* next = LinkedList<AgentInfo>::Next(info);
        if (info->mpAgent) {
            DestroyAgentOf(info);
            if (info->GetBool(SceneKeys::kTransient, false)) {
                mAgentList.Remove(info);
                delete info;
            }
        }
        info = next;
    }
    PurgeReleasedRuntimeSets(true);
    OpenScenes().Remove(this);
    mCameraLayers.DeleteAll();
    mbActive = false;
    // The open's hold on the cache entry goes last: a scene purged from the
    // cache while open has only this reference left, and letting go of it
    // destroys the scene (as may the unlock, when a reload waits for it).
    // Nothing of the scene is touched after it.
    if (HandleObjectInfo* entry = mpCacheEntry) {
        entry->ModifyLockCount(-1);
        entry->ModifyRefCount(-1);
    }
}

// ------------------------------------------------------------------ removals

void Scene::QueueAgentRemoval(Agent* agent) {
    // Another scene's agent has no entry here to remove.
    if (!agent || agent->GetScene().Get() != this || agent->mRemovalSlot >= 0) return;
    agent->mRemovalSlot = mPendingRemovals.GetSize();
    mPendingRemovals.Push(Ptr<Agent>(agent));
    // Its shadow goes with it, at the same step: the shadow's name is as free as its own.
    Seams::WalkAnimatorRemoveShadow(agent);
}

void Scene::RetireQueuedHolderOf(const String& name, const Agent* taker) {
    // The name of an agent on its way out is free: that agent goes as asked, and
    // the new one, or the one renamed, takes the name now.
    if (AgentInfo* taken = FindAgentInfo(name);
        taken && taken->mpAgent && taken->mpAgent.Get() != taker && taken->mpAgent->mRemovalSlot >= 0)
        RetireEntry(taken);
}

void Scene::RetireEntry(AgentInfo* info) {
    UnindexEntry(info);
    mAgentList.Remove(info);
    mRetiredEntries.AddTail(info);
    // Its shadow goes with it and leaves its name to the new agent's shadow.
    Seams::WalkAnimatorRemoveShadow(info->mpAgent.Get());
}

Scene::AgentInfo* Scene::FindRetiredEntryOf(const Agent* agent) {
    for (AgentInfo* info = mRetiredEntries.mpHead; info; info = LinkedList<AgentInfo>::Next(info))
        if (info->mpAgent.Get() == agent) return info;
    return nullptr;
}

void Scene::DropQueuedRemoval(Agent* agent) {
    const int slot = agent ? agent->mRemovalSlot : -1;
    if (slot < 0) return;
    if (slot < mPendingRemovals.GetSize() && mPendingRemovals[slot].Get() == agent) mPendingRemovals[slot].Clear();
    agent->mRemovalSlot = -1;
}

void Scene::ProcessAgentRemovals() {
    // Slot by slot in the queue itself: an agent destroyed meanwhile has
    // emptied its slot, and one queued meanwhile goes in this pass too.
    for (int i = 0; i < mPendingRemovals.GetSize(); ++i) {
        Agent* agent = mPendingRemovals[i].Get();
        if (!agent) continue;
        mPendingRemovals[i].Clear();
        agent->mRemovalSlot = -1;
        LinkedList<AgentInfo>* entries = &mAgentList;
        AgentInfo* info = FindAgentInfoOf(agent);
        if (!info && (info = FindRetiredEntryOf(agent))) entries = &mRetiredEntries;
        if (!info) continue;
        entries->Remove(info);
        if (Node* node = agent->GetNode().Get()) {
            // Its children stay where they are in the world, under its parent.
            Node* parent = node->GetParent();
            while (Node* child = node->GetFirstChild()) {
                if (parent)
                    child->AttachTo(parent, true);
                else
                    child->Detach(true);
            }
            node->Detach(true);
        }
        if (PropertySet* runtime = PropertySet::Resolve(info->mhAgentRuntimeProps)) runtime->Clear();
        Agent::Destroy(info->mpAgent);
        ReleaseRuntimeSetOf(info);
        delete info;
    }
    mPendingRemovals.Clear();
    PurgeReleasedRuntimeSets(false);
}

// ------------------------------------------------------------------ set-up and restore

void Scene::RunSetupAgentCallbacks() {
    static const String kFunction("OnSetupAgent");
    if (!ScriptManager::FunctionExists(kFunction)) return;
    // The agents waiting now, by weak id: what the calls do (make agents, queue
    // removals, ask for scenes) cannot pull an entry from under the walk.
    DCArray<uint32_t> waiting;
    for (Scene* scene = OpenScenes().mpHead; scene; scene = GetNextOpenScene(scene))
        for (AgentInfo* info = scene->mAgentList.mpHead; info; info = LinkedList<AgentInfo>::Next(info))
            if (info->mpAgent && !info->mbSetupDone) waiting.Push(info->mpAgent->GetWeakId());
    lua_State* L = ScriptManager::GetState();
    if (!L) return;
    const int top = lua_gettop(L);
    int function = 0;
    if (ScriptManager::GetFunction(L, kFunction, &function) == false) return;
    for (uint32_t id : waiting) {
        WeakPtr<Agent> weak;
        weak.SetID(id);
        Agent* agent = weak.Get();
        Scene* scene = agent ? agent->GetScene().Get() : nullptr;
        AgentInfo* info = scene ? scene->FindAgentInfoOf(agent) : nullptr;
        if (!info || info->mbSetupDone) continue;
        info->mbSetupDone = true;
        ScriptObject* object = GetScriptObjectForAgent(agent);
        if (!object) continue;
        lua_pushvalue(L, function);
        const int call = lua_gettop(L);
        object->Push(L, false);
        ScriptManager::SetCallbacksAsThreads(false);
        if (ScriptManager::CallFunctionOnStack(L, call) != 0)
            ConsoleReportScriptText(0, "ScriptError", String("OnSetupAgent(")
                                                          .append(agent->GetName())
                                                          .append("): ")
                                                          .append(ScriptManager::ErrorText(L, -1)));
        ScriptManager::SetCallbacksAsThreads(true);
        lua_settop(L, function);
    }
    lua_settop(L, top);
}

void Scene::RestoreAgent(Agent* agent, uint32_t flags) {
    AgentInfo* info = FindAgentInfoOf(agent);
    if (!info) return;
    PropertySet* runtime = PropertySet::Resolve(info->mhAgentRuntimeProps);
    if (!runtime) return;
    if (flags & eTransform) {
        Vector3 position;
        Quaternion rotation;
        runtime->GetKeyValue<Vector3>(SceneKeys::kStartPosition, position, true);
        runtime->GetKeyValue<Quaternion>(SceneKeys::kStartRotation, rotation, true);
        if (Node* node = agent->GetNode().Get()) {
            node->SetLocalRotation(rotation);
            node->SetLocalPosition(position);
        }
    }
    if (flags & eVisibility) {
        bool visible = true;
        runtime->GetKeyValue<bool>(SceneKeys::kStartVisibility, visible, true);
        agent->SetHidden(!visible);
    }
}

void Scene::RestoreAllAgents(uint32_t flags) {
    for (AgentInfo* info = mAgentList.mpHead; info; info = LinkedList<AgentInfo>::Next(info))
        if (info->mpAgent) RestoreAgent(info->mpAgent.Get(), flags);
}

void Scene::ReapplyAndRestoreAgent(Agent* agent) {
    if (!agent) return;
    Agent::ReapplyProperties(agent);
    RestoreAgent(agent, eAll);
}
