#include "scene/SaveGame.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/Console.h"
#include "core/FileInterface.h"
#include "core/Seams.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"
#include "platform/DebugOutput.h"
#include "platform/PlatformFolder.h"
#include "resource/FileSysBase.h"
#include "resource/FileWin32.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/RuntimeProperties.h"
#include "scene/Scene.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"

namespace {

constexpr const char* kSaveExtension = "save";
constexpr int kPaddingBytes = 255;

String gPendingLoad;
// The script place that asked for the pending load, for its reports.
String gPendingLoadPlace;

MetaClassDescription* SetClass() { return GetMetaClassDescription<PropertySet>(); }

uint32_t SetFlags(const PropertySet& set) { return uint32_t(set.mPropertyFlags.mFlags); }

// Told to the console on a channel a headless run shows: "GameData" for a save the run
// goes on past (the player's or game maker's data), "MissingFile" for one that cannot be
// read, "ScriptError" for one that cannot be written (the script's save failed). Since the
// player loses a game over it, a run that shows no reports still writes it on standard error.
void ReportSaveProblem(const String& text, const char* channel = "GameData") {
    ConsoleReport(0, channel, text);
    if (!IsConsoleReportShown(channel)) {
        const String line = String(channel).append(": ").append(text);
        DebugOutputShownLine(std::string_view(line.c_str(), line.size()));
    }
}

// "place: " for a report about what the script at `place` asked for; "" without a place.
String AtPlace(const String& place) { return place.empty() ? String() : String(place).append(": "); }

// Marks a heading that names its scene by the file the scene was opened from;
// followed by kStoredNameMark and a name, it holds the scene's stored name too.
constexpr const char* kHeadingByFile = "file name";
constexpr const char* kStoredNameMark = "; stored name ";
// The attach node of a renaming entry.
constexpr const char* kRenamedMark = "renamed";

// ---- the loaded save's entries and the agents they go to ----

// Whether the game has a file of that name (a scene's).
bool GameHasFile(const String& name) { return ObjCache::Available(name); }

// Whether `scene` holds as its stored name the name a heading gives: `name`, or
// the stored name it gives besides (`storedName`, when not empty).
bool StoredAs(const Scene& scene, const String& name, const String& storedName) {
    return scene.GetName().IsEqualNoCase(name) || (!storedName.empty() && scene.GetName().IsEqualNoCase(storedName));
}

// Whether `scene` is the one `entry` was saved from: by its stored name where
// SavedUnderStoredName says so, else by its file.
bool IsSavedScene(const Scene* scene, const SaveGame::AgentInfo& entry, bool byStoredName) {
    return scene && (byStoredName ? StoredAs(*scene, entry.mSceneName, entry.mSceneStoredName)
                                  : scene->IsReadFrom(entry.mSceneName));
}

// The agent `name` of the scene `entry` was saved from (agents of two scenes
// may share a name); for an entry without a scene, the first agent of the
// name in any scene. A heading names the scene by the file it was read from;
// an older heading holds the name stored inside it, which a copy of the file
// shares: that name is taken for a file name first, and only where no open
// scene was read from such a file, for the stored name. A heading naming a
// file the game no longer has goes the same way to the scene renamed from it.
Agent* SavedAgent(const SaveGame::AgentInfo& entry, const String& name) {
    if (entry.mSceneName.empty()) return FindAgent(name).Get();
    const bool byStoredName = SavedUnderStoredName(entry.mSceneName, entry.mbSceneByFile);
    return Agent::FindNamed(name, [&](const Agent* agent) {
        return IsSavedScene(agent ? agent->GetScene().Get() : nullptr, entry, byStoredName);
    });
}

// The open scene `entry` was saved from (SavedAgent's rule), or null.
Scene* SavedScene(const SaveGame::AgentInfo& entry) {
    if (entry.mSceneName.empty()) return nullptr;
    const bool byStoredName = SavedUnderStoredName(entry.mSceneName, entry.mbSceneByFile);
    for (Scene* scene = Scene::GetFirstOpenScene(); scene; scene = Scene::GetNextOpenScene(scene))
        if (IsSavedScene(scene, entry, byStoredName)) return scene;
    return nullptr;
}

// The agent `entry` hangs on: of its own scene, else (an agent may have been
// attached to one of another scene) the first of the name.
Agent* SavedOwner(const SaveGame::AgentInfo& entry) {
    if (Agent* owner = SavedAgent(entry, entry.mAttachedToAgent)) return owner;
    return FindAgent(entry.mAttachedToAgent).Get();
}

// Whether `entry` hangs on an agent that does not exist (yet).
bool WaitsForOwner(const SaveGame::AgentInfo& entry) {
    return entry.mbAttached && !entry.mAttachedToAgent.empty() && !SavedOwner(entry);
}

// The loaded save's entries that still wait, which a save made now carries:
// those whose agents exist, each in place of its agent's own entry, and those
// of agents not made, in the save's order. An entry whose agent exists and
// hangs on nothing missing is the live agent's to give: it would have been
// applied had a scene opened since.
struct WaitingEntries {
    std::unordered_map<const Agent*, const SaveGame::AgentInfo*> ofAgent;
    std::vector<const SaveGame::AgentInfo*> ofNoAgent;

    WaitingEntries() {
        for (const SaveGame::AgentInfo& entry : GetLoadedSaveGame().mAgentInfo) {
            if (entry.mbApplied || entry.IsHeading()) continue;
            if (Agent* agent = SavedAgent(entry, entry.mAgentName)) {
                if (WaitsForOwner(entry)) ofAgent.emplace(agent, &entry);
            } else {
                ofNoAgent.push_back(&entry);
            }
        }
    }
};

// ---- writing ----

bool SavedFromItsScene(Agent& agent) {
    Scene* scene = agent.GetScene().Get();
    if (!scene) return true;
    // An agent whose removal is queued (destroyed this frame) is saved as a save a
    // frame later saves it: not at all. So is one whose name went to a new one.
    if (agent.mRemovalSlot >= 0 || !scene->FindAgentInfoOf(&agent)) return false;
    bool transient = false;
    if (PropertySet* props = PropertySet::Resolve(agent.GetProperties()))
        props->GetKeyValue<bool>(String("Scene: Transient"), transient, true);
    if (transient) return false;
    return (scene->GetFlags() & Scene::eExcludeFromSaveGames) == 0;
}

SaveGame::AgentInfo EntryOf(Agent& agent) {
    SaveGame::AgentInfo info;
    info.mAgentName = agent.GetName();
    Scene* scene = agent.GetScene().Get();
    if (Scene::AgentInfo* own = scene ? scene->FindAgentInfoOf(&agent) : nullptr;
        own && !own->mStartName.empty() && !(own->mStartName == info.mAgentName))
        info.mNameInScene = own->mStartName;
    Node* node = agent.GetNode().Get();
    if (!node) return info;
    info.mPosition = node->mLocal.mTrans;
    info.mQuaternion = node->mLocal.mRot;
    if (Node* parent = node->GetParent()) {
        info.mbAttached = true;
        // A skeleton's joints carry their agent as its root node does; a bare
        // node belongs to the agent of the nearest node above it that has one.
        // Any node but the agent's root is saved by name.
        Node* owned = parent;
        while (owned && !owned->GetAgent()) owned = owned->GetParent();
        if (owned) {
            Agent* owner = owned->GetAgent().Get();
            info.mAttachedToAgent = owner->GetName();
            if (parent != owner->GetNode().Get()) info.mAttachedToNode = parent->mName;
        }
    }
    return info;
}

// The live agent's entry, or the waiting entry of the loaded save that goes to it.
SaveGame::AgentInfo EntryToSave(Agent& agent, const WaitingEntries& waiting) {
    auto found = waiting.ofAgent.find(&agent);
    return found != waiting.ofAgent.end() ? *found->second : EntryOf(agent);
}

// Appends `entry`, below its renaming entry when its agent was renamed.
void AddEntry(DCArray<SaveGame::AgentInfo>& entries, const SaveGame::AgentInfo& entry) {
    if (!entry.mNameInScene.empty()) *entries.AddElement() = SaveGame::AgentInfo::Renaming(entry.mNameInScene);
    *entries.AddElement() = entry;
}

// The saved agents' entries, grouped by scene (SaveGame.h): the agents without
// a scene first, then each scene's agents under its heading; scenes in the
// order their first saved agent was made, agents in the order they were made.
// The waiting entries of agents not made follow under the headings they were
// loaded with (those without a scene among the first).
void CollectAgentEntries(DCArray<SaveGame::AgentInfo>& entries) {
    const WaitingEntries waiting;
    std::vector<Scene*> scenes;
    for (Agent* agent = Agent::GetFirst(); agent; agent = Agent::GetNext(agent)) {
        Scene* scene = agent->GetScene().Get();
        if (!scene)
            AddEntry(entries, EntryToSave(*agent, waiting));
        else if (std::find(scenes.begin(), scenes.end(), scene) == scenes.end() && SavedFromItsScene(*agent))
            scenes.push_back(scene);
    }
    for (const SaveGame::AgentInfo* entry : waiting.ofNoAgent)
        if (entry->mSceneName.empty()) AddEntry(entries, *entry);
    for (Scene* scene : scenes) {
        *entries.AddElement() = SaveGame::AgentInfo::Heading(scene->GetFileName().GetFileName(), true, scene->GetName());
        for (Agent* agent = Agent::GetFirst(); agent; agent = Agent::GetNext(agent))
            if (agent->GetScene().Get() == scene && SavedFromItsScene(*agent))
                AddEntry(entries, EntryToSave(*agent, waiting));
    }
    const SaveGame::AgentInfo* previous = nullptr;
    for (const SaveGame::AgentInfo* entry : waiting.ofNoAgent) {
        if (entry->mSceneName.empty()) continue;
        // The loaded save's entries come grouped: a heading where the scene changes.
        if (!previous || previous->mbSceneByFile != entry->mbSceneByFile ||
            !previous->mSceneName.IsEqualNoCase(entry->mSceneName) ||
            !previous->mSceneStoredName.IsEqualNoCase(entry->mSceneStoredName))
            *entries.AddElement() =
                SaveGame::AgentInfo::Heading(entry->mSceneName, entry->mbSceneByFile, entry->mSceneStoredName);
        AddEntry(entries, *entry);
        previous = entry;
    }
}

// Whether the set's one own key is its visibility, as the scene started it.
bool OnlyStartVisibility(PropertySet& set) {
    if (set.mKeyMap.size() != 1) return false;
    bool visible = false, start = false;
    return set.GetKeyValue<bool>(String("Runtime: Visible"), visible, true) &&
           set.GetKeyValue<bool>(String("Scene: Start Visibility"), start, true) && visible == start;
}

// The cache names of the runtime sets a save holds; keys equal to their
// parents' values are dropped from the sets on the way.
void CollectRuntimeSets(Set<String>& names) {
    if (!gpObjCache) return;
    // The sets of agents whose removal is queued: the removal empties them, so a save
    // made before it holds them no more than one made after.
    std::set<const HandleObjectInfo*> going;
    for (Agent* agent = Agent::GetFirst(); agent; agent = Agent::GetNext(agent))
        if (Scene* scene = agent->GetScene().Get(); scene && agent->mRemovalSlot >= 0)
            // Its entry, or the one it keeps after a new agent took its name.
            if (const Scene::AgentInfo* info =
                    scene->FindAgentInfoOf(agent) ? scene->FindAgentInfoOf(agent) : scene->FindRetiredEntryOf(agent))
                going.insert(info->mhAgentRuntimeProps.mpHandleObjectInfo);
    std::vector<Handle<PropertySet>> sets;
    HandleObjectInfo* end = gEmptyHandle.mpHandleObjectInfo;
    for (Ptr<HandleObjectInfo> record = gpObjCache->IterateFirst(); record.Get() != end;
         record = gpObjCache->IterateNext()) {
        if (record->mpClassDescription != SetClass() || record->GetState() != HandleObjectInfo::eLoaded ||
            !record->mpObject || going.count(record.Get()))
            continue;
        const uint32_t flags = SetFlags(*static_cast<PropertySet*>(record->mpObject));
        if ((flags & PropertySet::eRuntimeProperties) && !(flags & PropertySet::eDontSaveInSaveGames))
            sets.push_back(Handle<PropertySet>(record.Get()));
    }
    for (const Handle<PropertySet>& handle : sets) {
        PropertySet* set = PropertySet::Resolve(handle);
        if (!set) continue;
        set->RemoveKeysEqualToParents();
        if (set->mKeyMap.empty() || OnlyStartVisibility(*set)) continue;
        names.insert(handle.mpHandleObjectInfo->GetName());
    }
}

// Writes the named set as it is, but with an empty parent list.
void WriteSetWithoutParents(const String& name, MetaStream& stream) {
    Handle<PropertySet> handle(name);
    PropertySet* set = PropertySet::Resolve(handle);
    PropertySet empty;
    if (!set) set = &empty;
    PropertySet::ParentList parents;
    parents.swap(set->mParentList);
    PerformSerialize(set, SetClass(), stream);
    parents.swap(set->mParentList);
}

void WriteU32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(value >> (8 * i));
}

uint32_t ReadU32(const uint8_t* in) {
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// The cached picture's bytes, when there is one.
bool CachedPicture(std::vector<uint8_t>& bytes) {
    const Seams::SaveGamePictureAccess* access = Seams::SaveGamePicture();
    return access && access->cachedBytes && access->cachedBytes(bytes) && !bytes.empty();
}

// ---- reading ----

// The set a saved set of `name` is read into: a runtime set of the name, made
// when the name is free. Null when the name belongs to anything else.
PropertySet* RuntimeTargetFor(const String& name) {
    if (!gpObjCache) return nullptr;
    // A name another resource class owns by its extension is no set's.
    MetaClassDescription* owner = MetaClassDescription::FindByExtension(name.GetExtension().c_str());
    if (owner && owner != SetClass()) return nullptr;
    FileSysBase* files = FileSysBase::Get();
    if (gpObjCache->Contains(name)) {
        HandleObjectInfo* record = gpObjCache->Find(name).mpHandleObjectInfo;
        if (record->mpClassDescription != SetClass()) return nullptr;
        if (record->mpObject)
            return (SetFlags(*static_cast<PropertySet*>(record->mpObject)) & PropertySet::eRuntimeProperties)
                       ? static_cast<PropertySet*>(record->mpObject)
                       : nullptr;
        // A record nothing was loaded into: free unless a file would load into it.
        if (files && files->Exists(name)) return nullptr;
    } else if (files && files->Exists(name)) {
        return nullptr;
    }
    return PropertySet::Resolve(GetRuntimeProperties(name));
}

// What keeps `object`, just read from `in`, from being what was saved; empty
// when nothing does. `passedBefore` is what `in` had passed over before the
// read. A class the object's write lists must be in the file's class list, in
// a version with a stored layout: otherwise it read nothing. And when every
// such class is in its running version, the read took every byte the file
// stores for the object: a reader that passed data by (a key of an unknown
// type, say) left the rest of its block unread. What the read made of the
// bytes it took is no measure: a text stored with a zero byte inside (as saves
// were once written) reads shorter than it is stored, and is whole.
String CheckRead(MetaStream& in, int64_t passedBefore, void* object, MetaClassDescription* classDescription) {
    bool runningVersions = true;
    {
        std::vector<uint8_t> written;
        MetaStream out;
        if (!out.OpenMemoryWrite(in.GetFileName(), &written)) return String();
        PerformSerialize(object, classDescription, out);
        for (const MetaStream::MetaVersionInfo& wanted : out.GetVersionInfo()) {
            const MetaStream::MetaVersionInfo* stored = in.FindVersionInfo(wanted.mTypeName.c_str());
            if (!stored) return "it lacks the class \"" + wanted.mTypeName + "\"";
            if (stored->mVersionCrc == wanted.mVersionCrc) continue;
            runningVersions = false;
            // A layout looked for in vain stays in the cache empty: either way the
            // class reads nothing.
            const SerializedVersionInfo* layout = SerializedVersionInfo::Find(stored->mTypeName, stored->mVersionCrc);
            if (!layout || layout->mMembers.GetSize() == 0)
                return "it holds the class \"" + wanted.mTypeName + "\" in a version this game cannot read";
        }
        out.Close();
    }
    // Older versions pass over the members the running class dropped, as they should.
    if (runningVersions && in.GetBytesPassedOver() != passedBefore)
        return String("a part of it was passed over unread");
    return String();
}

// Reads the next saved set into `set`; what keeps it from being read whole,
// empty when nothing does. Parents the set had before are no part of it.
String ReadSet(MetaStream& stream, PropertySet& set) {
    const int64_t passedBefore = stream.GetBytesPassedOver();
    const size_t parentsBefore = set.mParentList.size();
    PerformSerialize(&set, SetClass(), stream);
    if (stream.HasFailed()) return String("it ends early or is malformed");
    PropertySet::ParentList own;
    const size_t kept = std::min(parentsBefore, set.mParentList.size());
    own.splice(own.end(), set.mParentList, set.mParentList.begin(),
               std::next(set.mParentList.begin(), std::ptrdiff_t(kept)));
    const String problem = CheckRead(stream, passedBefore, &set, SetClass());
    set.mParentList.splice(set.mParentList.begin(), own);
    return problem;
}

String ReadIntoThrowaway(MetaStream& stream) {
    PropertySet throwaway;
    const String problem = ReadSet(stream, throwaway);
    // The sets a crafted file names as parents stay as they were.
    throwaway.ClearParents();
    return problem;
}

// Each entry's scene, from the heading above it.
void AssignScenes(SaveGame& save) {
    String scene, storedName, nameInScene;
    bool byFile = false;
    for (SaveGame::AgentInfo& info : save.mAgentInfo) {
        if (info.IsHeading()) {
            scene = info.mAttachedToAgent;
            byFile = info.IsHeadingByFile();
            storedName = info.HeadingStoredName();
            nameInScene = String();
            info.mbApplied = true;
        } else if (info.IsRenaming()) {
            // It names the entry below it.
            nameInScene = info.mAttachedToAgent;
            info.mbApplied = true;
        } else {
            info.mSceneName = scene;
            info.mbSceneByFile = byFile;
            info.mSceneStoredName = storedName;
            info.mNameInScene = nameInScene;
            nameInScene = String();
            // A name no agent can have (a save edited by hand) goes to no agent,
            // nor into a save made after the load (GameCanContinue says so).
            if (Agent::NameFault(info.mAgentName)) info.mbApplied = true;
        }
    }
}

// The SaveGame object, then every set it names: into their runtime sets with
// `intoRuntimeSets`, else into throwaway sets. What keeps the save from being
// read whole, empty when nothing does: a file without a save game, an object
// of which a part was passed over unread (CheckRead), a stream that fails, or
// bytes after the save's end other than the padding of a save with a picture.
String ReadSave(MetaStream& stream, SaveGame& save, bool intoRuntimeSets) {
    save = SaveGame();
    MetaClassDescription* saveClass = GetMetaClassDescription<SaveGame>();
    // Any stream file reads as an empty save without this: nothing of it is read.
    if (!stream.FindVersionInfo(saveClass)) return String("it holds no save game");
    const int64_t passedBefore = stream.GetBytesPassedOver();
    PerformSerialize(&save, saveClass, stream);
    if (stream.HasFailed()) return String("it ends early or is malformed");
    const String problem = CheckRead(stream, passedBefore, &save, saveClass);
    if (!problem.empty()) return problem;
    AssignScenes(save);
    if (intoRuntimeSets) ClearRuntimeProperties();
    for (const String& name : save.mRuntimePropNames) {
        PropertySet* target = intoRuntimeSets ? RuntimeTargetFor(name) : nullptr;
        String problem;
        if (!target) {
            if (intoRuntimeSets)
                ConsoleReportf(0, "FileSystem", "Save game \"%s\": \"%s\" is no runtime property set; not loaded",
                               stream.GetFileName().c_str(), name.c_str());
            problem = ReadIntoThrowaway(stream);
        } else {
            problem = ReadSet(stream, *target);
            target->mPropertyFlags.mFlags = int(SetFlags(*target) | PropertySet::eRuntimeProperties);
        }
        if (!problem.empty()) return problem;
    }
    // Sets of other kinds are not taken from a save: read past them.
    for (size_t i = 0; i < save.mAdditionalPropNames.size(); ++i) {
        const String problem = ReadIntoThrowaway(stream);
        if (!problem.empty()) return problem;
    }
    const int64_t left = stream.GetBytesLeft();
    if (left != 0 && left != kPaddingBytes) {
        char text[64];
        std::snprintf(text, sizeof text, "%lld bytes follow its end", static_cast<long long>(left));
        return String(text);
    }
    return String();
}

// The file at `path`, whole: false when there is none or it cannot be read.
bool ReadSaveFile(const String& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (!PlatformFolder::IsFile(path.c_str())) return false;
    FileWin32* file = FileWin32::OpenFile(path, FileWin32::kModeRead);
    if (!file) return false;
    bool ok = file->Seek(0, 2);
    const int size = file->Tell();
    ok = ok && size >= 0 && file->Seek(0, 0);
    if (ok) {
        bytes.resize(size_t(size));
        ok = file->Read(bytes.data(), size) == size;
    }
    file->Close();
    return ok;
}

// Where the save of `name` lives: the project folder, by its file-name part.
String SavePath(const String& name) {
    FileSysBase* files = FileSysBase::Get();
    String fileName = name.GetFileName();
    if (!files || fileName.empty()) return String();
    fileName.SetExtension(kSaveExtension);
    return files->GetSpecialDirectoryPath(FileSysBase::kProjectFolder) + fileName;
}

// The scene of that file name the game has (open, cached or a file), loaded;
// else the first of its scenes that holds the name, or `storedName` a heading
// gives besides, as its stored name (a scene renamed since the save, or an
// older save's name): an open one first, then one of its files. Null when it
// has none. `hold` keeps it loaded.
Scene* GameScene(const String& name, const String& storedName, Handle<Scene>& hold) {
    if (!name.GetExtension().IsEqualNoCase(String("scene"))) return nullptr;
    if (GameHasFile(name)) {
        hold = Handle<Scene>(name);
        if (Scene* scene = LoadedScene(hold)) return scene;
    }
    for (Scene* scene = Scene::GetFirstOpenScene(); scene; scene = Scene::GetNextOpenScene(scene))
        if (StoredAs(*scene, name, storedName)) return scene;
    FileSysBase* files = FileSysBase::Get();
    if (!files) return nullptr;
    // Every scene file is read, for each heading whose file the game lacks: rare.
    Set<String> sceneFiles;
    files->ListFilesByExtension(sceneFiles, GetMetaClassDescription<Scene>());
    for (const String& file : sceneFiles) {
        hold = Handle<Scene>(file);
        Scene* scene = LoadedScene(hold);
        if (scene && StoredAs(*scene, name, storedName)) return scene;
    }
    hold = Handle<Scene>();
    return nullptr;
}

// Reports what the save names that this game lacks (a save of another game, or
// of an older build of this one), each with the place of the load. Without the
// saved script, or a scene the save holds agents of, this game cannot rebuild
// the world it saved: false, before anything is torn down. An agent one of its
// scenes lacks loses only its saved place.
bool GameCanContinue(const String& path, const SaveGame& save, const String& place) {
    if (save.mLuaDoFile.empty() || !ScriptManager::ScriptFileExists(save.mLuaDoFile)) {
        ReportSaveProblem(place + "Save game: \"" + path + "\" continues with the script \"" + save.mLuaDoFile +
                          "\", which this game does not have; nothing was loaded, the game goes on.");
        return false;
    }
    Handle<Scene> hold;
    Scene* scene = nullptr;
    const String* lackedScene = nullptr;
    bool lacksScenes = false;
    for (const SaveGame::AgentInfo& info : save.mAgentInfo) {
        if (info.IsRenaming()) continue;
        if (info.IsHeading()) {
            scene = GameScene(info.mAttachedToAgent, info.HeadingStoredName(), hold);
            lackedScene = scene ? nullptr : &info.mAttachedToAgent;
            lacksScenes |= !scene;
            if (!scene)
                ReportSaveProblem(place + "Save game: \"" + path + "\" holds agents of the scene \"" +
                                  info.mAttachedToAgent + "\", which this game does not have.");
        } else if (const char* fault = Agent::NameFault(info.mAgentName)) {
            ReportSaveProblem(place + "Save game: \"" + path + "\" holds the agent entry \"" + info.mAgentName +
                              "\", which cannot name an agent: it " + fault + "; the entry is passed by.");
        } else if (lackedScene) {
            // Each name: the agents of a scene this game lacks are lacked too.
            ReportSaveProblem(place + "Save game: \"" + path + "\" holds the agent \"" + info.mAgentName +
                              "\" of the scene \"" + *lackedScene + "\", which this game does not have.");
        } else if (scene && !scene->FindAgentInfo(info.mAgentName) &&
                   !(!info.mNameInScene.empty() && scene->FindAgentInfo(info.mNameInScene))) {
            ReportSaveProblem(place + "Save game: \"" + path + "\" holds the agent \"" + info.mAgentName +
                              "\" of the scene \"" + scene->GetName() + "\", which that scene does not have.");
        }
    }
    if (lacksScenes) {
        ReportSaveProblem(place + "Save game: \"" + path +
                          "\" holds scenes this game does not have: this game cannot continue it; nothing was "
                          "loaded, the game goes on.");
        return false;
    }
    return true;
}

} // namespace

// ---- SaveGame ----

MetaClassDescription* SaveGame::AgentInfo::RegisterMetaMembers() {
    MetaRegistrar<AgentInfo> r;
    r.Member<&AgentInfo::mAgentName>("mAgentName");
    r.Member<&AgentInfo::mPosition>("mPosition");
    r.Member<&AgentInfo::mQuaternion>("mQuaternion");
    r.Member<&AgentInfo::mbAttached>("mbAttached");
    r.Member<&AgentInfo::mAttachedToAgent>("mAttachedToAgent");
    r.Member<&AgentInfo::mAttachedToNode>("mAttachedToNode");
    return r.Done();
}

SaveGame::AgentInfo SaveGame::AgentInfo::Heading(const String& scene, bool byFile, const String& storedName) {
    AgentInfo heading;
    heading.mAttachedToAgent = scene;
    if (byFile) {
        heading.mAttachedToNode = kHeadingByFile;
        if (!storedName.empty() && !storedName.IsEqualNoCase(scene))
            heading.mAttachedToNode.append(kStoredNameMark).append(storedName);
    }
    return heading;
}

SaveGame::AgentInfo SaveGame::AgentInfo::Renaming(const String& nameInScene) {
    AgentInfo renaming;
    renaming.mbAttached = true;
    renaming.mAttachedToAgent = nameInScene;
    renaming.mAttachedToNode = kRenamedMark;
    return renaming;
}

bool SaveGame::AgentInfo::IsRenaming() const {
    return mAgentName.empty() && mbAttached && !mAttachedToAgent.empty() && mAttachedToNode == kRenamedMark;
}

bool SaveGame::AgentInfo::IsHeading() const {
    return mAgentName.empty() && !mbAttached && !mAttachedToAgent.empty();
}

bool SaveGame::AgentInfo::IsHeadingByFile() const {
    if (!IsHeading()) return false;
    const std::string_view node(mAttachedToNode.c_str(), mAttachedToNode.size());
    const std::string_view mark(kHeadingByFile);
    return node == mark || node.starts_with(std::string(mark) + kStoredNameMark);
}

String SaveGame::AgentInfo::HeadingStoredName() const {
    if (!IsHeadingByFile()) return String();
    const size_t prefix = std::strlen(kHeadingByFile) + std::strlen(kStoredNameMark);
    return mAttachedToNode.size() > prefix ? String(mAttachedToNode.c_str() + prefix, mAttachedToNode.size() - prefix)
                                           : String();
}

MetaClassDescription* SaveGame::RegisterMetaMembers() {
    MetaRegistrar<SaveGame> r;
    r.Resource(kSaveExtension, "Save Game");
    r.Member<&SaveGame::mLuaDoFile>("mLuaDoFile");
    r.Member<&SaveGame::mAgentInfo>("mAgentInfo");
    r.Member<&SaveGame::mRuntimePropNames>("mRuntimePropNames");
    r.Member<&SaveGame::mAdditionalPropNames>("mAdditionalPropNames");
    return r.Done();
}

SaveGame& GetLoadedSaveGame() {
    static SaveGame loaded;
    return loaded;
}

void ForgetLoadedSaveGame() { GetLoadedSaveGame() = SaveGame(); }

bool SavedUnderStoredName(const String& name, bool byFile) {
    if (Scene::FindOpenScene(name)) return false;
    return !byFile || !GameHasFile(name);
}

bool LoadedSaveNamesScenesByStoredName() {
    bool headings = false;
    for (const SaveGame::AgentInfo& entry : GetLoadedSaveGame().mAgentInfo) {
        if (entry.IsHeadingByFile()) return false;
        headings |= entry.IsHeading();
    }
    return headings;
}

std::vector<String> LoadedSaveFilesStoredAs(const String& storedName) {
    std::vector<String> files;
    for (const SaveGame::AgentInfo& entry : GetLoadedSaveGame().mAgentInfo)
        if (entry.IsHeadingByFile() && entry.HeadingStoredName().IsEqualNoCase(storedName) &&
            SavedUnderStoredName(entry.mAttachedToAgent, true))
            files.push_back(entry.mAttachedToAgent);
    return files;
}

// ---- writing ----

void SaveGameWrite(const String& name, bool hasImage) {
    const String path = SavePath(name);
    if (path.empty()) return;

    SaveGame save;
    save.mLuaDoFile = ScriptManager::GetCurrentScriptName();
    CollectAgentEntries(save.mAgentInfo);
    CollectRuntimeSets(save.mRuntimePropNames);

    const String place = AtPlace(ScriptManager::GetRunningScriptLocation());
    // Whether a save of the name is there before this one: a write that fails keeps it.
    const bool hadSave = PlatformFolder::IsFile(PlatformFolder::Resolve(std::string_view(path.c_str(), path.size())));
    MetaStream stream;
    // A save is the player's own: one the player keeps as a link is written where it leads.
    if (!stream.OpenPlayersFile(path)) {
        ReportSaveProblem(place + "Save game: could not write \"" + path + "\"; nothing was saved." +
                              (hadSave ? " The earlier save of the name is kept." : ""),
                          "ScriptError");
        return;
    }
    PerformSerialize(&save, GetMetaClassDescription<SaveGame>(), stream);
    for (const String& setName : save.mRuntimePropNames) WriteSetWithoutParents(setName, stream);
    for (const String& setName : save.mAdditionalPropNames) WriteSetWithoutParents(setName, stream);

    std::vector<uint8_t> picture;
    if (hasImage) {
        uint8_t padding[kPaddingBytes] = {};
        stream.WriteBytes(padding, kPaddingBytes);
        if (CachedPicture(picture)) {
            // The picture, its offset and the tag go into the file before it
            // replaces the old save.
            stream.SetTrailerWriter([&picture](FileInterface& file, int32_t containerLength) {
                uint8_t tail[8];
                WriteU32(tail, uint32_t(containerLength));
                WriteU32(tail + 4, kSaveGamePictureTag);
                const int size = int(picture.size());
                return file.Write(picture.data(), size) == size && file.Write(tail, 8) == 8;
            });
        }
    }
    const bool failed = stream.HasFailed();
    if (!stream.Close() || failed) {
        ReportSaveProblem(place + "Save game: could not write \"" + path + "\"; nothing was saved." +
                              (hadSave ? " The earlier save of the name is kept." : ""),
                          "ScriptError");
        return;
    }
    ConsoleReportf(0, "FileSystem", "Save game written: \"%s\"", stream.GetPathName().c_str());
}

// ---- loading ----

void LoadGameRequest(const String& name) {
    gPendingLoad = name;
    gPendingLoadPlace = ScriptManager::GetRunningScriptLocation();
}

const String& GetPendingLoadGame() { return gPendingLoad; }

bool SceneRequestPending(String* what) {
    String name = gPendingLoad;
    if (name.empty()) name = Scene::GetPendingOpen().mSceneName;
    if (name.empty() && Scene::GetPendingAdds().GetSize() > 0) name = Scene::GetPendingAdds()[0].mSceneName;
    if (name.empty()) return false;
    if (what) *what = String("\"").append(name).append("\" waits to be loaded");
    return true;
}

bool OpenSaveGame(MetaStream& stream, const std::vector<uint8_t>& bytes, const String& name) {
    size_t size = bytes.size();
    // A picture and its tail follow the container: the tail says where the container ends.
    if (size >= 16 && ReadU32(&bytes[size - 4]) == kSaveGamePictureTag) {
        const uint32_t offset = ReadU32(&bytes[size - 8]);
        if (offset >= 8 && offset < size - 8) size = offset;
    }
    return size <= size_t(INT_MAX) && stream.OpenMemory(bytes.data(), int(size), name);
}

bool ReadSaveGame(MetaStream& stream, SaveGame& save) {
    const String problem = ReadSave(stream, save, true);
    if (problem.empty()) return true;
    ConsoleReportf(0, "FileSystem", "Save game \"%s\" could not be read: %s", stream.GetFileName().c_str(),
                   problem.c_str());
    return false;
}

String CheckSaveGame(MetaStream& stream, SaveGame& save) { return ReadSave(stream, save, false); }

void ProcessPendingLoadGame() {
    if (gPendingLoad.empty()) return;
    const String name = gPendingLoad;
    const String place = AtPlace(gPendingLoadPlace);
    gPendingLoad.clear();
    gPendingLoadPlace.clear();

    // The save is read whole before anything is torn down: one that cannot be
    // read, or that this game cannot continue, leaves the game as it is.
    const String path = SavePath(name);
    std::vector<uint8_t> bytes;
    if (path.empty() || !ReadSaveFile(path, bytes)) {
        ReportSaveProblem(place + "Save game: could not open \"" + (path.empty() ? name : path) +
                              "\"; nothing was loaded, the game goes on.",
                          "MissingFile");
        return;
    }
    const String fileName = path.GetFileName();
    {
        MetaStream check;
        SaveGame saved;
        const String problem =
            OpenSaveGame(check, bytes, fileName) ? CheckSaveGame(check, saved) : String("it is no stream file");
        if (!problem.empty()) {
            ReportSaveProblem(place + "Save game: \"" + path + "\" is damaged (" + problem +
                              "); nothing was loaded, the game goes on.");
            return;
        }
        if (!GameCanContinue(path, saved, place)) return;
    }

    ResetSceneState();
    ScriptManager::ClearAll();
    ScriptManager::Shutdown();
    Seams::PlaybackControllerStopAll();
    Seams::PlaybackControllerCollectUnreferenced();
    if (gpObjCache) gpObjCache->PurgeUnreferenced();

    MetaStream stream;
    SaveGame& save = GetLoadedSaveGame();
    if (!OpenSaveGame(stream, bytes, fileName) || !ReadSaveGame(stream, save)) {
        // The same bytes read to their end a moment ago; should they not now,
        // half a save is no game.
        ReportSaveProblem("Save game: \"" + path + "\" is damaged; nothing was loaded.");
        ClearRuntimeProperties();
        save = SaveGame();
        return;
    }
    ScriptManager::SetPendingScript(save.mLuaDoFile, false);
    stream.Close();
}

namespace {

// The loaded save's entries not yet applied whose agents exist now; with
// `owner`, only those that hang on an agent of its name.
void ApplySavedEntries(const Agent* owner) {
    DCArray<SaveGame::AgentInfo>& entries = GetLoadedSaveGame().mAgentInfo;
    for (int i = 0; i < entries.GetSize(); ++i) {
        SaveGame::AgentInfo& info = entries[i];
        if (info.mbApplied) continue;
        if (owner && !(info.mbAttached && owner->GetName().IsEqualNoCase(info.mAttachedToAgent))) continue;
        Agent* agent = SavedAgent(info, info.mAgentName);
        if (!agent) continue;
        Ptr<Node> node = agent->GetNode();
        if (!node) {
            info.mbApplied = true;
            continue;
        }
        // The node to attach to.
        Node* parent = nullptr;
        if (info.mbAttached && !info.mAttachedToAgent.empty()) {
            Agent* attachAgent = SavedOwner(info);
            if (!attachAgent) {
                // The saved place is relative to an agent not made yet (one a
                // script makes at run time, say); taken in the world it would
                // put the agent elsewhere. The entry waits for that agent.
                if (!info.mbOwnerReported)
                    ConsoleReportf(0, nullptr,
                                   "Save game: \"%s\" hangs on \"%s\", which does not exist yet; it stays where its "
                                   "scene put it until \"%s\" is made",
                                   info.mAgentName.c_str(), info.mAttachedToAgent.c_str(),
                                   info.mAttachedToAgent.c_str());
                info.mbOwnerReported = true;
                continue;
            }
            // A joint by its name first: a search of the tree could meet a
            // node of that name in an agent hung on this one.
            parent = info.mAttachedToNode.empty() ? attachAgent->GetNode().Get()
                                                  : attachAgent->FindNode(info.mAttachedToNode).Get();
            if (!parent) {
                // The saved place is relative to a node that is gone: the agent stays
                // where its scene put it.
                info.mbApplied = true;
                ConsoleReportf(0, nullptr, "Save game: \"%s\" has no node \"%s\" to attach \"%s\" to",
                               info.mAttachedToAgent.c_str(), info.mAttachedToNode.c_str(), info.mAgentName.c_str());
                continue;
            }
        }
        info.mbApplied = true;
        node->SetLocalPosition(info.mPosition);
        node->SetLocalRotation(info.mQuaternion);
        if (parent) {
            node->Detach(false);
            node->AttachTo(parent, false);
        } else if (!info.mbAttached) {
            // Saved unattached: whatever its scene attached it to, the saved place is in the world.
            node->Detach(false);
        }
    }
}

}  // namespace

// Gives each agent the game had renamed before the save, made again by its open
// scene under the name the scene's file gives it, its saved name; once a load.
void ApplySavedRenames() {
    struct Rename {
        Scene* scene;
        Agent* agent;
        String name;
    };
    std::vector<Rename> renames;
    for (SaveGame::AgentInfo& info : GetLoadedSaveGame().mAgentInfo) {
        if (info.mbApplied || info.mbRenamed || info.mNameInScene.empty()) continue;
        Scene* scene = SavedScene(info);
        if (!scene) continue;
        info.mbRenamed = true;
        // None when the scene stayed loaded with the agent renamed in it.
        Scene::AgentInfo* made = scene->FindAgentInfo(info.mNameInScene);
        if (made && made->mpAgent && !(made->mpAgent->GetName() == info.mAgentName))
            renames.push_back({scene, made->mpAgent.Get(), info.mAgentName});
    }
    // A name another of them still has waits for it to move on; two or more that
    // swapped their names take them in turn, one stepping aside first.
    while (!renames.empty()) {
        bool moved = false;
        for (auto it = renames.begin(); it != renames.end();) {
            Agent* holder = it->scene->NameHolder(it->name, it->agent);
            const bool waits = holder && std::any_of(renames.begin(), renames.end(),
                                                     [&](const Rename& other) { return other.agent == holder; });
            if (waits) {
                ++it;
                continue;
            }
            if (holder)
                ConsoleReportf(0, nullptr, "Save game: \"%s\" of the scene \"%s\" cannot take its saved name \"%s\", "
                               "which another agent of the scene has",
                               it->agent->GetName().c_str(), it->scene->GetName().c_str(), it->name.c_str());
            else
                it->scene->RenameAgent(it->agent, it->name);
            it = renames.erase(it);
            moved = true;
        }
        if (moved) continue;
        Rename& first = renames.front();
        String aside;
        for (int n = 2; aside.empty() || first.scene->NameHolder(aside, first.agent); ++n) {
            char number[16];
            std::snprintf(number, sizeof number, " %d", n);
            aside = first.name + number;
        }
        first.scene->RenameAgent(first.agent, aside);
    }
}

void RestoreSavedAgentTransforms() {
    ApplySavedRenames();
    ApplySavedEntries(nullptr);
}

void RestoreSavedAttachmentsTo(const Agent& owner) { ApplySavedEntries(&owner); }

// ---- the picture ----

void CacheSaveGameImage() {
    const Seams::SaveGamePictureAccess* access = Seams::SaveGamePicture();
    if (access && access->capture) access->capture();
}

bool ReadSaveGamePicture(const String& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    int64_t size = 0, headerEnd = 0;
    {
        // Where the container's header ends: the picture can only follow it.
        MetaStream container;
        if (!container.OpenPath(path)) return false;
        FileInterface* file = container.mpFile;
        file->Seek(0, 2);
        size = file->Tell();
        headerEnd = size - container.GetBytesLeft();
        container.Close();
    }
    if (size < 8) return false;
    FileWin32* file = FileWin32::OpenFile(path, FileWin32::kModeRead);
    if (!file) return false;
    uint8_t tail[8];
    bool ok = file->Seek(int(size - 8), 0) && file->Read(tail, 8) == 8 && ReadU32(tail + 4) == kSaveGamePictureTag;
    const int64_t offset = ok ? int64_t(ReadU32(tail)) : 0;
    ok = ok && offset > headerEnd && offset < size - 8;
    if (ok) {
        bytes.resize(size_t(size - 8 - offset));
        ok = file->Seek(int(offset), 0) && file->Read(bytes.data(), int(bytes.size())) == int(bytes.size());
    }
    file->Close();
    if (!ok) bytes.clear();
    return ok;
}

HandleBase GetSaveGameImage(const String& saveName) {
    // The save of the name the game wrote, not a file of the game data.
    const String path = SavePath(saveName);
    if (path.empty() || !PlatformFolder::IsFile(path.c_str())) return HandleBase(gEmptyHandle);
    const String fileName = path.GetFileName();
    std::vector<uint8_t> picture;
    if (!ReadSaveGamePicture(path, picture)) return HandleBase(gEmptyHandle);
    const Seams::SaveGamePictureAccess* access = Seams::SaveGamePicture();
    if (!access || !access->textureFromBytes) return HandleBase(gEmptyHandle);
    // '|' is in no file name, so the picture never takes a game texture's place.
    return access->textureFromBytes(fileName + "|picture.d3dtx", picture);
}
