#pragma once
// A chore (".chore"): the time line of what a set of named agents do together.
// Each track (ChoreResource) plays one resource, or for an agent's own tracks
// only its control curves, in blocks of chore time; each agent (ChoreAgent)
// names the tracks it plays by their index in the chore's track list. The
// chore owns both lists: their records are made and deleted only by it, and
// each points back at it.
//
// File form: the declared members, then mNumResources track records, then
// mNumAgents agent records (Chore::Serialize).
#include <cstdint>

#include "core/DCArray.h"
#include "core/Map.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/TRange.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/PropertySet.h"
#include "resource/PtrMeta.h"

class Agent;
class ChoreAgent;
class ChoreAgentInst;
class ChoreInst;
class ChoreResource;
class HandleObjectInfo;
class MetaStream;
class PlaybackController;

class Chore {
public:
    Chore() = default;
    // A chore of its own: copies of every track (curves, blocks, properties) and
    // agent, and of the editor keys. The copy is in no cache.
    Chore(const Chore& other);
    Chore& operator=(const Chore&) = delete;
    // Tracks last first, then agents last first.
    ~Chore();

    int GetNumResources() const { return mResources.GetSize(); }
    int GetNumAgents() const { return mAgents.GetSize(); }
    // Null outside the lists.
    ChoreResource* GetResource(int index) const;
    ChoreAgent* GetAgent(int index) const;

    // Takes over a track or an agent made with new, appended; the counts follow.
    // Answers its index.
    int AdoptResource(ChoreResource* resource);
    int AdoptAgent(ChoreAgent* agent);

    // The first agent named `name` (without regard to case); -1 when none.
    int FindAgentIndex(const String& name) const;
    // Every track's resource loaded (those that failed before are not tried
    // again), then every agent's dependent resources.
    void LoadDependentResources();

    // ---- playback ----
    // Plays the chore on `controller` (not started: the caller plays or fades
    // it in), at `priority` among the agents' animations, with chore agents
    // renamed by `remap` (may be null). The controller takes the chore's
    // length, name and end pause, and owns the new instance.
    ChoreInst* Play(int priority, const Map<String, String>* remap, PlaybackController* controller);
    // The instance of one chore agent played by `agent`: a controller per
    // enabled track (a child of `controller` when given) under which the
    // track's resource and control curves hand their values over.
    ChoreAgentInst* CreateAgentInstances(ChoreAgent* choreAgent, Agent* agent, PlaybackController* controller);
    // While agent instances are bound to controllers they read this chore's
    // tracks, agents and curves every frame: operations that would delete them
    // ask here first. True (with a report naming `operation`) while bound.
    bool RefuseRemovalWhileBound(const char* operation) const;
    int GetBoundAgentInstanceCount() const { return mBoundAgentInstances; }

    // A positive length is taken as it is; otherwise the chore ends with the
    // latest last block of its tracks (0 when no track has a block).
    void SetLength(float length);
    // Every track's keys and blocks move by `offset`, and the chore grows by it.
    void InsertTime(float offset);
    // The overlaps of two sorted lists of ranges, in order, appended to `out`.
    static void IntersectRanges(DCArray<TRange<float>>& out, const DCArray<TRange<float>>& a,
                                const DCArray<TRange<float>>& b);

    // Writing, an empty mChoreSceneFile becomes the bottom visible scene's name
    // first. Reading trusts no count: a negative one fails the stream, records
    // stop where the stream fails, and an agent's track index outside the
    // track list is dropped with a report.
    void Serialize(MetaStream& stream);

    static MetaOperationFn MetaOperation_Serialize;
    static MetaOperationFn MetaOperation_GetLength;
    static MetaOperationFn MetaOperation_SetObjectName;
    static MetaOperationFn MetaOperation_OpenEditor;
    static MetaOperationFn MetaOperation_ObjectState;
    static MetaOperationFn MetaOperation_AddToCache;
    static MetaOperationFn MetaOperation_CollectTyped;
    static MetaClassDescription* RegisterMetaMembers();

    // Declared members, in file order.
    String mName;
    bool mbResetNavCamsOnExit = false;
    // Seconds.
    float mLength = 0.0f;
    int32_t mNumResources = 0;
    int32_t mNumAgents = 0;
    PropertySet mEditorProps;
    bool mbChoreBackgroundFade = false;
    bool mbChoreBackgroundLoop = true;
    String mChoreSceneFile;
    bool mbEndPause = false;
    // Frames.
    int32_t mRenderDelay = 0;

    // Run time only. A track's index here is its id everywhere.
    DCArray<Ptr<ChoreResource>> mResources;
    DCArray<Ptr<ChoreAgent>> mAgents;
    // The cache's record of this chore (not counted: the record outlives its
    // object, and a count would keep the chore from ever being purged).
    HandleObjectInfo* mCacheInfo = nullptr;
    bool mbLanguageSynchronized = false;
    // Agent instances made from this chore and bound to a controller.
    int mBoundAgentInstances = 0;

private:
    void DeleteRecords();
    void ReadRecords(MetaStream& stream);
    void WriteRecords(MetaStream& stream);
};

template <> struct MetaTypeName<Chore> : MetaNamed<"class Chore"> {};
template <> struct MetaTypeName<Ptr<Chore>> : MetaTemplateName<"class Ptr", Chore> {};
