#pragma once
// One track of a chore. It names one resource (an animation, a chore, a sound,
// a line, a look-at) through mhObject, or, for an agent's own tracks, nothing;
// its control animation's "time" curve gives how far into the resource the
// track is at each chore time (a fraction of mResLength) and its
// "contribution" curve how strongly it acts; its blocks are the spans of chore
// time in which it plays, sorted by start and at least 1/60 s apart.
//
// The track owns its control animation, its blocks and its properties. It
// shares its resource object with the object cache, except an embedded one
// (stored in the chore file), which only the track holds and deletes.
#include <cstdint>

#include "anim/Animation.h"
#include "core/DCArray.h"
#include "core/Flags.h"
#include "core/Map.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/TRange.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/HandleBase.h"
#include "resource/PropertySet.h"
#include "resource/PtrMeta.h"

class AnimationValueInterfaceBase;
class Chore;
template <class T> class KeyframedValue;

class ChoreResource {
public:
    // Bits of mFlags.
    enum : int {
        eNoRootMotion = 0x1,   // values carrying mover data (value flag 0x10) are not applied
        eNoLipSync = 0x2,      // read by the resources that carry lip-sync animation
        eMusicChannel = 0x4,   // the track's controller plays on the music channel
        eAgentTrack = 0x8,     // the track named like its agent: the agent's keyed properties
        eBlockingTrack = 0x10, // the track named like its agent + " blocking"
    };
    enum AAStatus : int32_t {
        eNotAutoActed = 0,
        eAutoActed = 1, // made by auto-acting, which removes and rebuilds it
    };
    // Agent and blocking tracks play above everything else.
    static constexpr int32_t kAgentTrackPriority = 100000;
    // The least gap between two blocks, and the shortest resized block (seconds).
    static constexpr float kBlockGap = 1.0f / 60.0f;
    static constexpr float kShortestBlock = 0.05f;

    class Block {
    public:
        // Chore time, seconds.
        float mStartTime = 0.0f;
        float mEndTime = 0.0f;
        // Looping lives in the "time" curve; blocks the chore makes never loop.
        bool mbLoopingBlock = false;
        float mScale = 1.0f;
        // The editor's selection; never stored.
        bool mbSelected = false;

        // Equal in every field, the selection included.
        bool operator==(const Block& other) const = default;
        static bool StartsBefore(const Block& a, const Block& b) { return a.mStartTime < b.mStartTime; }

        static MetaClassDescription* RegisterMetaMembers();
    };

    ChoreResource();
    // Every member, with copies of the control curves, the blocks, the
    // properties and the group amounts. An embedded object is copied too (through
    // its file form), so each track holds its own; any other is shared.
    ChoreResource(const ChoreResource& other);
    ChoreResource& operator=(const ChoreResource&) = delete;
    // The resource object goes first, while the properties a look-at reads
    // still exist.
    ~ChoreResource();

    // The resource object, loaded on first use; null without one.
    void* GetResourceObject() const { return mhObject.GetHandleObjectPointer(); }
    // Whether the track holds the only reference to its object: embedded, and
    // bound to a record the cache does not list.
    bool OwnsResourceObject() const;
    // Unbinds a look-at bound to this track's properties, deletes an object the
    // track owns, and clears mhObject.
    void ReleaseResourceObject();

    // ---- settings ----
    // The track's index in its chore, -1 without one.
    int GetIndex() const;
    void SetChore(Chore* chore) { mpChore = chore; }
    void SetPriority(int priority) { mPriority = priority; }
    void SetEnabled(bool enabled) { mbEnabled = enabled; }
    void SetNoPose(bool noPose) { mbNoPose = noPose; }
    void SetIsAgentResource(bool agentResource) { mbIsAgentResource = agentResource; }
    void SetFilterMoverData(bool on) { SetFlag(eNoRootMotion, on); }
    void SetFilterLipSyncAnimation(bool on) { SetFlag(eNoLipSync, on); }
    void SetPlayAsMusic(bool on) { SetFlag(eMusicChannel, on); }
    // An amount under 0.01 takes the group out.
    void SetResourceGroupAmount(const String& group, float amount);
    // Binds the track to the resource `name` (an embedded object takes the
    // name instead). A resource that loads gives the track its length and the
    // control curves its type plays with; one that does not changes neither.
    // An agent or blocking track only takes the name: it plays no object.
    void SetResourceName(const String& name);
    // The track keeps its object in the chore from now on, under `name`: a
    // copy of its own (through the object's file form) of the cached object,
    // which stays in the cache for whoever else holds or names it. An object
    // that does not load leaves the track without one.
    void SetEmbedded(const String& name);
    // The same for an object made for this very track and held by nobody
    // else (a new look-at): it is taken out of the cache rather than copied.
    void EmbedMadeObject(const String& name);
    // Everything but the control curves and the blocks. An object `other`
    // embeds is copied, so each track holds its own.
    void CopySettings(const ChoreResource& other);
    // Loads the resource unless it is loaded or has failed before.
    void EnsureObjectLoaded();

    // ---- control curves ----
    // The control animation's value named exactly `name`, or null.
    AnimationValueInterfaceBase* FindControlValue(const String& name);
    AnimationValueInterfaceBase* FindAnimatedValue(const String& name) { return FindControlValue(name); }
    // The float curve named `name` of the control animation, or null.
    KeyframedValue<float>* FindControlFloat(const String& name);
    // A new empty float curve of the control animation; callers look for an
    // existing one of that name first.
    KeyframedValue<float>* AddKeyframedFloat(const String& name);
    // A blocking track's curves: "absoluteNode" position and orientation
    // (flags 0x110) and a "contribution" held at 1 from -1 s, each when missing.
    void AddBlockingValues();

    // ---- blocks ----
    // A block at `start`, `length` long when positive (explicit), else as long
    // as the resource; pre- and post-delays lengthen it. A negative fade takes
    // the default fade of the resource's class (0.25 s without one). The block
    // is clipped to end before the next one, or refused (-1) when explicit,
    // when it would start inside a block or less than 1/60 s after one, or
    // when it is too short for two fades before another block. Answers the new
    // block's index and writes its keys.
    int AddBlock(float start, float fade, int tangentMode, float preDelay, float postDelay, float length);
    // The "time" ramp (with holds for the delays) and the "contribution" fades
    // of one block, on the curves that exist.
    void WriteBlockKeys(float start, float end, float fade, int tangentMode, float preDelay, float postDelay);
    // Whether `time` is a block's first instant (less than kBlockStartStep into
    // it); `start` is then that block's start.
    static constexpr float kBlockStartStep = 0.0001f;
    bool BlockStartingAt(float time, float& start) const;
    // The first block holding `time` goes, with every control key inside it.
    bool RemoveBlockAt(float time);
    // Each selected block restarts the resource every mResLength seconds.
    void LoopSelectedBlocks();
    // Selects or deselects block `index` and the control keys inside it.
    void SetBlockSelected(int index, bool selected);
    // Control keys between -1 and 999999 s, and every block, move by `offset`.
    void ShiftTime(float offset);
    // The span [start, end] of chore time now lasts `duration` seconds: keys and
    // block edges inside scale, later ones move by the difference.
    void RemapTimeRange(float start, float end, float duration);
    // How far the selected blocks' ends may move by `delta`: no block under
    // 0.05 s, no end closer than 1/60 s to the next block (or past the chore);
    // a grow never turns into a shrink.
    float ClampSelectedEndMove(float delta);
    // Moves every selected block's end by `delta`, stretching its second half's keys.
    void MoveSelectedEnds(float delta);
    // Gives the selected block the length `length`, as far as the limits
    // allow; false when they cut it short.
    bool ResizeSelectedBlocks(float length);

    // ---- editor operations: an editing front end's (the engine itself calls
    // none); "selected" means the blocks marked mbSelected ----
    // Moves each selected block's start by `delta`, stretching its first half's keys.
    void MoveSelectedStarts(float delta);
    // How far the selected blocks' starts may move by `delta`: no block under
    // 0.05 s, no start closer than 1/60 s to the previous block (or before 0);
    // a grow never turns into a shrink.
    float ClampSelectedStartMove(float delta);
    // How far the selected blocks may move whole by `delta`: each stays 1/60 s
    // from its neighbours and within [0, the chore's end - 0.000001]; the
    // delta never changes sign. `limited` is set when it had to shrink.
    float ClampSelectedBlockMove(float delta, bool& limited) const;
    // Moves every selected block by `delta`, with the keys of its span.
    void ShiftSelectedBlocks(float delta);
    // Appends the gaps between consecutive blocks (those not shorter than
    // -0.000001 s) and the one from the last block to the chore's end.
    void CollectGaps(DCArray<TRange<float>>& out) const;
    // The first block whose span holds `time` (ends included), -1 when none.
    int FindBlockAt(float time) const;
    // Whether every key of every keyed control value lies in some block
    // (within 0.00001 s).
    bool AreKeysInsideBlocks();
    // Writes every block's keys again; a negative fade is the resource's default.
    void RewriteBlockKeys(float fade, int tangentMode, float preDelay, float postDelay);
    // Every "Active Camera" key not yet of the form "<prefix>:<camera>" (the
    // prefix being the track's name without its extension) gets that form,
    // keeping what followed its first ':'. True when a key changed.
    bool QualifyActiveCameraKeys();

    // The serialise operation: the declared members, then the embedded object
    // after its two class names.
    static MetaOperationFn MetaOperation_Serialize;
    static MetaClassDescription* RegisterMetaMembers();

    // Declared members, in file order (mpChore is never written).
    Ptr<Chore> mpChore;
    String mResName;
    // Seconds.
    float mResLength = 2.0f;
    int32_t mPriority = 1;
    Flags mFlags;
    String mResourceGroup;
    HandleBase mhObject;
    Animation mControlAnimation;
    DCArray<Block> mBlocks;
    bool mbNoPose = false;
    bool mbEmbedded = false;
    bool mbEnabled = true;
    bool mbIsAgentResource = false;
    bool mbViewGraphs = false;
    bool mbViewProperties = false;
    bool mbViewResourceGroups = false;
    PropertySet mResourceProperties;
    Map<String, float> mResourceGroupInclude;
    AAStatus mAAStatus = eNotAutoActed;

    // Run time only: the length the track had before a re-timing to its line's
    // voice first changed it, so that the chore can tell whether its timing still
    // differs from the one it was loaded with.
    bool mbResLengthRetimed = false;
    float mResLengthAsLoaded = 0.0f;

private:
    friend class ChoreAgent;
    void SetFlag(int bit, bool on) { mFlags.mFlags = on ? (mFlags.mFlags | bit) : (mFlags.mFlags & ~bit); }
    // The one place a track's control values are deleted.
    void ClearControlValues();
    // Holds a copy of the object `other` owns (embedded), made through its class.
    void CopyOwnedObject(const ChoreResource& other);
    // Binds a copy of `record`'s loaded object, under `name`, as the track's own.
    void HoldCopyOf(HandleObjectInfo* record, const String& name);
    // A cached object: the track lets it go and holds a copy instead.
    void EmbedCopyOfSharedObject(const String& name);
    void WriteEmbedded(MetaStream& stream);
    void ReadEmbedded(MetaStream& stream);
    // Binds mhObject to a record of its own holding `object` of class `cls`.
    void BindOwnObject(void* object, MetaClassDescription* cls, const String& name);
    // The default fade of a new block of this track's resource.
    float DefaultFadeTime() const;
    // Inserts `block` at `index` (growing by max(count, 4)).
    void InsertBlock(int index, const Block& block);
};

// Copies `from`'s flags, own keys and parents into the empty set `to`, sets
// held under keys with their keys (a set's own copy is empty).
void CopyPropertySetDeep(PropertySet& to, PropertySet& from);

template <> struct MetaTypeName<ChoreResource> : MetaNamed<"class ChoreResource"> {};
template <> struct MetaTypeName<ChoreResource::Block> : MetaNamed<"class ChoreResource::Block"> {};
template <> struct MetaTypeName<ChoreResource::AAStatus> : MetaNamed<"enum ChoreResource::AAStatus"> {};
template <> struct MetaTypeName<Ptr<ChoreResource>> : MetaTemplateName<"class Ptr", ChoreResource> {};
