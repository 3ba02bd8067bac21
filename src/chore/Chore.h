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
#include "core/Set.h"
#include "core/String.h"
#include "core/TRange.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/PropertySet.h"
#include "resource/PtrMeta.h"

class ActingPalette;
class Agent;
class ChoreAgent;
class ChoreAgentInst;
class ChoreInst;
class ChoreLineBlock;
class ChoreResource;
class HandleObjectInfo;
class MetaStream;
class PlaybackController;
class StyleGuideRef;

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

    // ---- look-ups; names of tracks and agents match without regard to case ----
    // The first track whose mResName is `name`, -1 when none.
    int FindResourceIndex(const String& name) const;
    // The first agent named `name`, -1 when none.
    int FindAgentIndex(const String& name) const;
    // The index of that very track, -1 when the chore does not hold it.
    int IndexOfResource(const ChoreResource* track) const;
    // Appends every agent's name, in agent order.
    void CollectAgentNames(DCArray<String>& names) const;
    // "Chore Styleguide Refs" of the editor keys (found in a parent too, made
    // locally when missing), each reference passed through the project's
    // mapper first.
    Map<String, StyleGuideRef>& GetStyleGuideRefs();
    // The agents the references name, in the names' order.
    void GetStyleGuidedAgents(DCArray<Ptr<ChoreAgent>>& out);
    // The agents that play `track`, in agent order.
    void GetAgentsOfResource(const ChoreResource* track, DCArray<Ptr<ChoreAgent>>& out) const;
    // The line track whose block starts nearest at or after `time` (a later
    // track wins a tie); `time` moves on to that start. Null when none.
    ChoreResource* FindNextLineResource(float& time);
    // Of the agents that pass `agentFilter` (empty passes all), each name once,
    // the blocks of their enabled tracks whose extension is `extensionFilter`
    // (empty passes all), sorted by start.
    void CollectResourceBlocks(DCArray<ChoreLineBlock>& out, const String& agentFilter,
                               const String& extensionFilter);

    // ---- changes: the counts follow the lists, and every agent's indices keep
    // naming the same tracks ----
    // Flags of AddResource.
    enum : int {
        eAddSubChoreAgents = 0x1,   // a chore's agents that this one lacks join it
        eSubChoreAgentsPlayIt = 0x2, // the chore's agents found here play the track
        eReuseResource = 0x8,        // a track of the name already here is the answer
    };
    // The agent of that name, made when missing; its index.
    int AddAgent(const String& name);
    // A new track bound to `name` (or an existing one, with eReuseResource); its index.
    int AddResource(const String& name, int flags);
    // Every removal of a track ends here: the agents let go of its index and
    // lower the ones above it.
    void RemoveResourceAt(int index);
    // Removes every track no agent plays.
    void RemoveUnreferencedResources();
    // Every removal of an agent ends here; the tracks only it played go too.
    void RemoveAgentAt(int index);
    // Every track, every agent, and the auto-direction settings.
    void Clear();
    // Removes the tracks auto-acting made: all of them for an empty name or one
    // no agent has, else those that agent plays and no agent of another name does.
    void RemoveAutoActedResources(const String& agentName);
    // Loads every track's resource and runs each agent's load operation.
    void LoadDependentResources();
    // Keys `text` (stepped) at `time` on the agent's property curve `key`,
    // replacing a key at that time; an empty text only removes it. The curve,
    // and the agent's property track, are made when missing.
    void SetAgentPropertyKey(ChoreAgent& agent, const String& key, const String& text, float time, int valueFlags);

    // ---- auto-acting: look-ats, gestures and camera cuts made from the
    // chore's lines and the acting commands in them ----
    // The commands of the lines (ChoreActingCommandSequence.h).
    class ActingCommandSequence;
    // One look of one agent.
    struct LookAtRecord {
        Ptr<ChoreAgent> mpLooker;
        String mTargetAgent;
        String mTargetNode;
        Vector3 mTargetOffset;
        float mStartTime = 0.0f;
        float mEndTime = 0.0f;
    };
    // Rebuilds what auto-acting made, for every style-guided agent (empty
    // name; camera cuts too) or the one of exactly that name (nothing happens
    // when none has it). Reports never stop a run.
    void AutoAct(const String& agentName);
    // The commands of every line block, in block order (`out` emptied first);
    // nothing without a current language database.
    void ParseEmbeddedActingCommands(const DCArray<ChoreLineBlock>& lineBlocks, ActingCommandSequence& out);
    // Automatic look-ats of the style-guided agents at the speakers, then the
    // look commands of the sequence.
    void GenerateLookAts(const ActingCommandSequence& sequence, const String& agentName);
    void CollectLookCommands(const ActingCommandSequence& looks, const String& agentName);
    // Looker agent name -> its looks in time order.
    void BuildCommandLookAts(Map<String, DCArray<LookAtRecord>>& records, int basePriority, int increment,
                             float fade);
    // The target's look node and offset: "LookHere" and 0 unless the agent
    // lacks that node or its properties name others.
    void ResolveLookTarget(LookAtRecord& record);
    // Keys of the scene agent's "Active Camera" at each stretch of speech.
    void GenerateCameraCuts();
    // One block per stretch of one agent's lines no more than `gap` apart.
    static void MergeLineBlocks(const DCArray<ChoreLineBlock>& source, DCArray<ChoreLineBlock>& out, float gap);
    // Gestures and style keys of every style-guided agent (or the one named).
    void AutoActAgents(const ActingCommandSequence& sequence, const String& agentName);
    void AutoActPaletteClass(ChoreAgent& agent, StyleGuideRef& ref, const DCArray<ChoreLineBlock>& agentLines,
                             const DCArray<TRange<float>>& ranges);
    void PlacePaletteActions(ChoreAgent& agent, ActingPalette& palette, const DCArray<TRange<float>>& ranges,
                             float fade, float preDelay, float postDelay);
    void SetStyleIdleKey(ChoreAgent& agent, const String& value, float time);
    void SetStyleGuideKey(ChoreAgent& agent, const String& value, float time);

    // ---- editor operations: an editing front end's (the engine itself calls
    // none); "selected" means the blocks marked mbSelected ----
    // The track edits of the same name on every track; the number of tracks.
    int MoveSelectedStarts(float delta);
    int MoveSelectedEnds(float delta);
    // The track clamps of the same name, one after the other.
    float ClampSelectedStartMove(float delta);
    float ClampSelectedEndMove(float delta);
    // Moves the selected blocks of every track, with their keys, by `delta`,
    // first shrunk so that every track allows it (ClampSelectedBlockMove);
    // `delta` is what was moved. The tracks that shrank it go to `limited`.
    void MoveSelectedBlocks(float& delta, DCArray<int>* limited);
    // Every block unselected, and every control key.
    void DeselectAll();
    // Only the blocks starting at or after `time` selected, with their keys.
    void SelectFromTime(float time);
    // Every track named exactly `oldName` is bound to `newName`; true when any was.
    bool RenameResources(const String& oldName, const String& newName);
    void RemoveResourcesWithoutBlocks();
    bool HasStyleGuideRefs();
    // The "Chore Auto Direction" settings, made empty on first use.
    PropertySet* GetAutoDirection();
    // A draw from `range` that fits `timeLeft` once scaled by `factor` (cut
    // to just under it when it would not); -1 when even the range's minimum
    // does not fit.
    static float RandomDelay(const TRange<float>& range, float factor, float timeLeft);

    // ---- editor options, kept in the editor keys (set locally, read through
    // parents) ----
    // True when missing, and then written so.
    bool GetRespectBlocks();
    void SetRespectBlocks(bool respect);
    // 1 when missing.
    int GetSelectionMode();
    void SetSelectionMode(int mode);
    bool GetGuidesEnabled();
    void SetGuidesEnabled(bool enabled);
    bool GetSnapToGuides();
    void SetSnapToGuides(bool snap);
    // Guide times in seconds, in the order they were added.
    void GetGuides(DCArray<float>& out);
    void AddGuide(float time);
    // An index outside the list is reported: the getter gives 0, the setter
    // changes nothing.
    float GetGuide(int index);
    void SetGuide(int index, float time);
    void RemoveNegativeGuides();
    void ClearGuides();
    // ---- playback ----
    // Plays the chore on `controller` (not started: the caller plays or fades
    // it in), at `priority` among the agents' animations, with chore agents
    // renamed by `remap` (may be null). The controller takes the chore's
    // length, name and end pause, and owns the new instance.
    ChoreInst* Play(int priority, const Map<String, String>* remap, PlaybackController* controller);
    // The instance of one chore agent played by `agent`: a controller per
    // enabled track (a child of `controller` when given) under which the
    // track's resource and control curves hand their values over.
    // `owner` is known to the tracks' operations (a line reads its chore through it).
    ChoreAgentInst* CreateAgentInstances(ChoreAgent* choreAgent, Agent* agent, PlaybackController* controller,
                                         ChoreInst* owner = nullptr);
    // While the chore is in use (mUses) its tracks, agents and curves are read:
    // operations that would delete them ask here first. True (with a report naming
    // `operation`) while in use.
    bool RefuseRemovalWhileInUse(const char* operation) const;
    // This chore as the resource of a track of another chore: played on the
    // enclosing track's controller, its agent named like the enclosing chore
    // agent (else "default") acting the enclosing instance's agent. A chore
    // already playing up that clock chain is skipped with a report.
    void AddToChoreAgentInst(ChoreAgentInst& enclosing);
    int GetUseCount() const { return mUses; }

    // A positive length is taken as it is; otherwise the chore ends with the
    // latest last block of its tracks (0 when no track has a block).
    void SetLength(float length);
    // Every track's keys and blocks move by `offset`, and the chore grows by it.
    void InsertTime(float offset);
    // The overlaps of two sorted lists of ranges, in order, appended to `out`.
    static void IntersectRanges(DCArray<TRange<float>>& out, const DCArray<TRange<float>>& a,
                                const DCArray<TRange<float>>& b);

    // ---- lines re-recorded ----
    // Once per loaded chore: each enabled line (with a voice) or nested chore
    // whose length changed stretches its block and moves everything later;
    // the chore grows by the total change. True when anything was re-timed.
    bool SynchronizeLanguageResources();
    // Its lines changed (another language): the next SynchronizeLanguageResources
    // re-times it again, in place, keeping whatever was edited since. A chore that
    // plays keeps the timing its plays began with: it is re-timed once none is left.
    void LanguageChanged();
    // Whether a play of it is under way (a ChoreInst of it is listed).
    bool IsPlaying() const;
    // Synchronised, the editor keys dropped and the control curves packed.
    void PrepareToArchive();
    // Every chore of the mounted files with a track (of that extension, when
    // given) whose resource does not load: its name, with the track's in
    // parentheses when `withNames`.
    static void FindChoresWithMissingResources(Set<String>& out, const String& extensionFilter, bool withNames);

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
    static MetaOperationFn MetaOperation_LoadDependentResources;
    static MetaOperationFn MetaOperation_AddToChoreAgentInst;
    static MetaOperationFn MetaOperation_PrepareToArchive;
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
    // LanguageChanged while it played: the mark goes once no play of it is left.
    bool mbResyncAfterPlay = false;
    // The end margin a re-timing put in mLength: re-timed again (another language),
    // the chore takes the margin out before it puts one back, so that switches do
    // not add up.
    float mSyncEndMargin = 0.0f;
    // What reads its tracks and agents now: each agent instance bound to a play of it
    // (ChoreAgentInst::HoldChore, every frame), and each TrackLoad. The chore is in use
    // while any is (see the holds named in resource/ObjCache.h).
    int mUses = 0;

    // A use of the chore by a script function while a track of it loads its resource:
    // the load may run a game's script (the loading call, a thread its end wakes),
    // whose removal of tracks or agents is refused as while the chore plays.
    class TrackLoad {
    public:
        explicit TrackLoad(Chore* chore) : mpChore(chore) { if (mpChore) ++mpChore->mUses; }
        ~TrackLoad() { if (mpChore) --mpChore->mUses; }
        TrackLoad(const TrackLoad&) = delete;
        TrackLoad& operator=(const TrackLoad&) = delete;

    private:
        Chore* mpChore;
    };

private:
    // Removes, through RemoveResourceAt, every track whose index `remove` picks,
    // asking at the same index again after a removal.
    template <class Pick> void RemoveResourcesIf(Pick remove) {
        // Asked once here: a refused removal would leave the loop on one index.
        if (RefuseRemovalWhileInUse("removing tracks")) return;
        for (int i = 0; i < mResources.GetSize();) {
            if (remove(i))
                RemoveResourceAt(i);
            else
                ++i;
        }
    }
    void DeleteRecords();
    void ReadRecords(MetaStream& stream);
    void WriteRecords(MetaStream& stream);
};

template <> struct MetaTypeName<Chore> : MetaNamed<"class Chore"> {};
template <> struct MetaTypeName<Chore::LookAtRecord> : MetaNamed<"struct Chore::LookAtRecord"> {};
template <> struct MetaTypeName<Ptr<Chore>> : MetaTemplateName<"class Ptr", Chore> {};
