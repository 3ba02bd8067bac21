#pragma once
// A scene: one place of the game, a resource ("scene" files) listing its agents'
// entries. Opened, it makes their agents and keeps its camera layers, lights,
// light groups and render list; open scenes sit in one global list ordered by
// render priority. Requests from scripts (opens, adds, agent removals) wait for
// the frame's scene step (UpdateAll).
#include <cstdint>
#include <unordered_map>

#include "core/Color.h"
#include "core/DCArray.h"
#include "core/LinkedList.h"
#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"
#include "resource/HandleMeta.h"
#include "resource/PropertySet.h"
#include "resource/WeakPtr.h"

class Agent;
class BoundingBox;
class Node;
class Camera;
class CameraLayer;
class LightGroup;
class LightInstance;
class WalkBoxes;
class RenderObjectInterface;
class ScriptObject;
class HandleObjectInfo;

class Scene : public ListNode<Scene> {
public:
    // One agent's entry: its name, scene properties and, once made, the agent.
    class AgentInfo : public ListNode<AgentInfo> {
    public:
        AgentInfo() = default;
        // A copy takes everything but the links (and is in no scene's index).
        AgentInfo(const AgentInfo& other);
        AgentInfo& operator=(const AgentInfo&) = delete;
        // Leaves the name index of the scene that filed it.
        ~AgentInfo();

        Ptr<Agent> GetAgent() const { return mpAgent; }
        // A key of the scene properties, parents included; `fallback` when missing.
        bool GetBool(const char* key, bool fallback);

        Ptr<Agent> mpAgent;
        String mAgentName;
        // The name the entry had when it was read from the scene's file or added:
        // the save of an agent renamed since names it, so that a load finds the
        // agent the file makes under it.
        String mStartName;
        PropertySet mAgentSceneProps;
        Handle<PropertySet> mhAgentRuntimeProps;
        // The referenced scene the entry was taken from; empty for the scene's own.
        Handle<Scene> mhSourceScene;
        // "OnSetupAgent" has run for the agent.
        bool mbSetupDone = false;

        static MetaClassDescription* RegisterMetaMembers();
        static MetaOpResult MetaOperation_Serialize(void*, MetaClassDescription*, MetaMemberDescription*, void*);

    private:
        friend class Scene;
        // The scene whose name index holds the entry, and the key it is filed
        // under (kept: the name may have changed since).
        Scene* mpIndexScene = nullptr;
        uint64_t mIndexKey = 0;
    };

    // A queued SceneAdd: the scene file and the entry text; the place of the script that
    // asked ("x.lua:3", not stored), for the reports made when it is carried out.
    struct AddSceneInfo {
        String mSceneName;
        String mEntryText;
        String mPlace;
        static MetaClassDescription* RegisterMetaMembers();
    };

    enum : uint32_t { eExcludeFromSaveGames = 1 };
    // Capture and restore types.
    enum : uint32_t { eTransform = 1, eVisibility = 2, eAll = 0x0FFFFFFF, eToClassSet = 0xF0000000 };

    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // --- Entries ---
    // The first entry named `name`, compared without regard to ASCII case.
    AgentInfo* FindAgentInfo(const String& name);
    // The entry whose agent is `agent`; null when none.
    AgentInfo* FindAgentInfoOf(const Agent* agent);
    // The entry of a queued agent whose name a new agent took; null when none.
    AgentInfo* FindRetiredEntryOf(const Agent* agent);
    // Renames an entry of this scene; names change only through here (and
    // RenameAgent), so that lookups find the entry under its new name.
    void SetAgentInfoName(AgentInfo* info, const String& name);
    AgentInfo* AddAgentInfo(const String& name, const Handle<PropertySet>& classProps, const Vector3& position,
                            const Quaternion& rotation, bool transient);
    AgentInfo* AddAgentInfoDefault(const String& name, const Handle<PropertySet>& classProps);
    void GetAgentNames(Set<String>& names);
    // The agent of the entry named like the scene (the scene agent), or null.
    Ptr<Agent> GetSceneAgent();
    Handle<PropertySet> GetAgentSceneProps(const String& name);
    Handle<PropertySet> GetAgentRuntimeProperties(const String& name);
    // Moves the entry `name` (any case) before the entry named exactly `before`.
    void MoveAgentInfoBefore(const String& name, const String& before);
    void MoveAgentInfoToFront(Agent* agent);
    void CaptureAgentInfo(Agent* agent, uint32_t type);
    void CaptureAllAgentInfo(uint32_t type);
    // The agent that keeps an agent of this scene, made, copied or renamed now, from
    // taking `name`: the agent of this scene's entry of the name, else any agent of
    // this scene of the name (letter case aside); another scene's agent holds no name
    // here. `renamed` and `aside` (a renamed agent's shadow, stepping out of the way)
    // hold no name, nor does an agent AgentDestroy queued for removal: it goes at the
    // next scene step and leaves its name now. Null: the name is free. Every script
    // function that names an agent anew asks this.
    Agent* NameHolder(const String& name, const Agent* renamed = nullptr, const Agent* aside = nullptr);
    // Renames one of this scene's agents; an agent queued for removal that has the
    // name gives up its entry to it.
    void RenameAgent(Agent* agent, const String& name);
    void CopyAgentInfoFrom(const Handle<Scene>& other);
    void DumpAgentInfo();

    // --- Lifecycle ---
    // What a scene's entry function is called in the report of a name that holds no function.
    static constexpr const char* kEntryFunctionKind = "the scene's entry function";
    static void SetPendingOpen(const String& fileName, const String& entryText, const String& place = String());
    static void AddPendingSceneAdd(const String& fileName, const String& entryText, const String& place = String());
    // The requests waiting for the next scene step.
    static const AddSceneInfo& GetPendingOpen();
    static const DCArray<AddSceneInfo>& GetPendingAdds();
    // The last scene opened over an open one (which ended the game's script threads
    // and deactivated its input mappers), the place that asked, and the frame it
    // opened in; frame -1 when none was since the forget.
    struct OpenOver {
        String mSceneName;
        String mPlace;
        int mFrame = -1;
    };
    static const OpenOver& GetLastOpenOver();
    static void ForgetLastOpenOver();
    // The frame's scene step.
    static void UpdateAll();
    void Open();
    void Close();
    void CreateAgentFromInfo(AgentInfo* info);
    Ptr<Agent> CreateAgent(const String& name, const Handle<PropertySet>& classProps, const Vector3& position,
                           const Quaternion& rotation, bool transient);
    void MergeReferencedScenes();
    void AddReferencedScene(const Handle<Scene>& scene);
    void RemoveReferencedScene(const Handle<Scene>& scene);
    // Queues one of this scene's agents for the next scene step, once.
    void QueueAgentRemoval(Agent* agent);
    void ProcessAgentRemovals();
    // An agent destroyed before the scene step leaves the queue.
    void DropQueuedRemoval(Agent* agent);
    static void RunSetupAgentCallbacks();
    void RestoreAgent(Agent* agent, uint32_t flags);
    void RestoreAllAgents(uint32_t flags);
    void ReapplyAndRestoreAgent(Agent* agent);
    static Scene* GetBottomScene();
    static String GetBottomSceneName();
    static bool IsSceneOpen(const String& name);
    // The open scene read from the file `name` (its folder part aside, any case).
    static Scene* FindOpenScene(const String& name);
    // The open scenes, lowest priority first.
    static Scene* GetFirstOpenScene();
    static Scene* GetNextOpenScene(Scene* scene) { return LinkedList<Scene>::Next(scene); }
    static int GetOpenSceneCount();
    void SetRenderPriority(int32_t priority);
    int32_t GetRenderPriority() const { return mRenderPriority; }

    // --- Camera layers ---
    CameraLayer* AddCameraLayer(const String& name);
    void RemoveCameraLayer(const String& name);
    CameraLayer* GetCurrentCameraLayer();
    void PushCamera(Camera* camera);
    void PopCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    void SetCamera(Camera* camera);
    Camera* GetViewCamera();
    void CollectCameras(Set<Ptr<Camera>>& cameras);
    void GetCameraAgentNames(Set<String>& names);
    // Appends the scene's cameras that see the agent's mesh and face the agent
    // (its head when its skeleton has one), nearest camera first. Nothing
    // without a mesh.
    void FindCamerasFacingAgent(Agent* agent, DCArray<Ptr<Camera>>& cameras);
    const LinkedList<CameraLayer>& GetCameraLayers() const { return mCameraLayers; }

    // --- Lights ---
    void AddLight(LightInstance* light);
    void RemoveLight(LightInstance* light);
    LightGroup* FindLightGroup(const String& name, bool create);
    LightGroup* AddLightGroup(const String& name);
    void ClearLightGroups();
    const LinkedList<LightInstance>& GetLights() const { return mLights; }
    const LinkedList<LightGroup>& GetLightGroups() const { return mLightGroups; }

    // --- Render list ---
    void AddRenderObject(RenderObjectInterface* object);
    void RemoveRenderObject(RenderObjectInterface* object);
    // Both passes over the render list; nothing while the scene is hidden.
    void Render();
    const LinkedList<RenderObjectInterface>& GetRenderList() const { return mRenderList; }

    // --- The scene module's keys ---
    // Writes the default "module_scene.prop".
    static void WriteModuleProperties();
    void SetAmbientColor(const Color& color);
    // "Active Camera": "layer:agent" (or one name for both) makes the agent's
    // camera the only one of that layer, else of the base layer.
    void OnActiveCameraKey(const String& value);
    // The scene holds a lock on its walk boxes.
    void SetWalkBoxes(Handle<WalkBoxes> walkBoxes);
    Handle<WalkBoxes> GetWalkBoxes() const;
    void SetExcludeFromSaveGames(bool exclude);
    void SetTimeScale(float scale);
    const Color& GetAmbientColor() const { return mAmbientColor; }

    // --- Accessors ---
    const String& GetName() const { return mName; }
    // The name of the file the scene was read from (its cache entry's); the
    // stored name for a scene outside the cache.
    String GetFileName() const;
    // Whether the scene was read from the file `name` (its folder part aside, any case).
    bool IsReadFrom(const String& name) const;
    void SetName(const String& name) { mName = name; }
    void SetHidden(bool hidden) { mbHidden = hidden; }
    bool IsHidden() const { return mbHidden; }
    bool IsActive() const { return mbActive; }
    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags) { mFlags = flags; }
    // The scene's id in the scenes' weak table; 0 when the table was full.
    uint32_t GetWeakId() const { return mWeakPointer.GetID(); }
    HandleObjectInfo* GetCacheEntry() const { return mpCacheEntry; }
    void SetCacheEntry(HandleObjectInfo* entry) { mpCacheEntry = entry; }

    static MetaClassDescription* RegisterMetaMembers();
    static MetaOpResult MetaOperation_Serialize(void*, MetaClassDescription*, MetaMemberDescription*, void*);

    float mTimeScale = 1.0f;
    bool mbActive = false;
    bool mbHidden = false;
    // The resource name, extension included.
    String mName;
    LinkedList<AgentInfo> mAgentList;
    DCArray<HandleLock<Scene>> mReferencedScenes;
    Color mAmbientColor{0.0f, 0.0f, 0.0f, 1.0f};

private:
    void DestroyAgentOf(AgentInfo* info);
    // Takes the entry of an agent queued for removal out of the agent list,
    // and queues its shadow: the name is free for a new agent.
    void RetireEntry(AgentInfo* info);
    // RetireEntry of the entry named `name` when its agent, not `taker`, is queued.
    void RetireQueuedHolderOf(const String& name, const Agent* taker);
    // Gives a new runtime set of the entry the keys a loaded save holds for it
    // under the name the scene stores, where that is the save's name for it.
    void TakeStoredNameSet(AgentInfo* info);
    // The scene keys naming `agent` as the attach target of the agents hanging
    // below `node` (its root node when `ownNode`, else one of its joints).
    void RetargetPassengers(Agent* agent, Node* node, bool ownNode);
    void DropReferencedParents();
    // The runtime set of a removed agent's entry, emptied: it leaves the cache
    // at once when nothing else refers to it, else once its holders let go
    // (a script's hold lasting while a script value refers to its table).
    void ReleaseRuntimeSetOf(AgentInfo* info);
    // Purges the released sets nothing holds any more; drops those used again.
    // With `closing`, lets go of the rest too.
    void PurgeReleasedRuntimeSets(bool closing);

    // The name index: entries by a hash of their lower-cased names. It follows
    // every change the scene makes to its list; an entry linked from outside
    // shows as a count that differs, and the next lookup files every entry anew.
    static uint64_t NameKey(const String& name);
    void IndexEntry(AgentInfo* info);
    void UnindexEntry(AgentInfo* info);
    // Files an entry just linked at the end of the list (or leaves the index
    // to be rebuilt when it was already out of step).
    void IndexLinked(AgentInfo* info);
    void SyncIndex();
    void WriteAgentList(MetaStream& stream);
    void ReadAgentList(MetaStream& stream);

    WeakPtr<Scene> mWeakPointer;
    uint32_t mFlags = 0;
    int32_t mRenderPriority = 0;
    // Agents queued for removal, each once (its slot kept in the agent); a
    // slot whose agent was destroyed meanwhile is null.
    DCArray<Ptr<Agent>> mPendingRemovals;
    // The entries of queued agents whose name a new agent has taken: out of
    // the way of the name's lookups, they go with their agents at the removal.
    LinkedList<AgentInfo> mRetiredEntries;
    LinkedList<CameraLayer> mCameraLayers;
    LinkedList<LightInstance> mLights;
    LinkedList<LightGroup> mLightGroups;
    LinkedList<RenderObjectInterface> mRenderList;
    HandleLock<WalkBoxes> mhWalkBoxes;
    HandleObjectInfo* mpCacheEntry = nullptr;
    std::unordered_multimap<uint64_t, AgentInfo*> mAgentIndex;
    int mIndexedCount = 0;
    // Runtime sets of removed agents that something still held, by record.
    std::unordered_map<HandleObjectInfo*, Handle<PropertySet>> mReleasedRuntimeSets;
};

// Resets the running game state and closes every open scene.
void ResetSceneState();
// The scene a handle refers to, loaded on demand; null when it cannot be
// loaded or the name is no scene's.
Scene* LoadedScene(const Handle<Scene>& handle);
// The scene's script object, made on first use; null for no scene.
ScriptObject* GetScriptObjectForScene(Scene* scene);

template <> struct MetaTypeName<Scene> : MetaNamed<"class Scene"> {};
template <> struct MetaTypeName<Scene::AgentInfo> : MetaNamed<"class Scene::AgentInfo"> {};
template <> struct MetaTypeName<Scene::AddSceneInfo> : MetaNamed<"struct Scene::AddSceneInfo"> {};
template <> struct MetaTypeName<Ptr<Scene>> : MetaTemplateName<"class Ptr", Scene> {};

// Adds the world position of `node`, in the frame of `reference`, to the box;
// with `recurse`, also those of its next sibling and its first child.
void AddNodeTreeToBoundingBox(BoundingBox& box, Node* reference, Node* node, bool recurse);
