#pragma once
// The object cache: the one place that knows every resource by name. It finds
// or creates the record of a name (the class chosen by the file extension),
// holds one reference on every record it keeps so that loaded resources outlive
// their handles, and gives resources back: unloading, purging what only the
// cache references, purging down to a memory ceiling, and at shutdown. It also
// runs the loading call, a script text run now and then during long loads.
//
// What the engine holds while a game's script runs inside its work (a loading call,
// a callback, a thread woken there) and may purge, unload or edit what the work uses:
// - Counted handles (HandleBase): a record lives while a handle names it, and the
//   cache's own handle keeps its object loaded.
// - The in-use lock (HandleLock, HandleObjectInfo::ModifyLockCount, IsInUse): the one
//   rule for an object something reads across a game's script. Unload, Revert and a
//   reload are refused ("refused: it is in use"); a purge takes the entry out of the
//   cache and leaves the object to its holders; a script's Unload waits for the last
//   lock (ReloadWhenFree.h). Plays, mixers and drawables lock what they read, and so
//   does each piece of work that runs a game's script while it reads a resource: the
//   scene step the scene it opens, a chore function its chore, a play the animation
//   it starts, a line added to a play the language database it lives in, a handle
//   the object whose dependants load (HandleMetaOps).
// - A load holds what it loads (HandleObjectInfo::EnsureLoaded): a purge asked inside
//   it is carried out as the load ends, and what the load read stays to the next frame
//   (ReleaseLoadsHeld), its caller being one of its holders.
// - A chore in use (Chore::mUses, Chore::RefuseRemovalWhileInUse): a play's agent
//   instances and a chore function loading a track's resource (Chore::TrackLoad) read
//   its tracks and agents, so their removal is refused meanwhile. Not the record's
//   lock: every chore function locks its chore, those that remove tracks too.
// - Property sets (PropertySet::SetWatch, PropertySet::RecordWatch): a key callback
//   may destroy the set, its children or the key record a dispatch is inside; the
//   watches answer null for what went, and the dispatch goes on over what is there.
// - The key callbacks' value copy (InvokeWithCopy, PropertySetCallbacks.cpp): a key
//   callback is handed a copy of the key's value, not the key's own, so what it was
//   handed lives to its end whatever the script it runs removes (the key, its set).
// - The current language database's lock (LanguageDatabase.cpp's Current): the current
//   database is in use while it is current, by every line looked up and read in it; an
//   unload of it waits until another is current, a purge takes it out of the cache and
//   leaves its object to the language, and a revert or a delete of it is refused.
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "core/Set.h"
#include "core/StdAllocator.h"
#include "core/String.h"
#include "resource/HandleBase.h"

class ObjCache {
public:
    static constexpr int kBucketCount = 256;

    // A bucket element: the cache's handle on a record, with the record's name
    // beside it, so that ordering compares names without going through the record.
    struct Entry : HandleBase {
        explicit Entry(HandleObjectInfo* record);
        std::string_view mName; // the record's own name, fixed while it is cached
    };
    // Orders entries by name; also finds an entry by the bytes of a name.
    struct NameOrder {
        using is_transparent = void;
        bool operator()(const Entry& a, const Entry& b) const { return a.mName < b.mName; }
        bool operator()(const Entry& a, std::string_view b) const { return a.mName < b; }
        bool operator()(std::string_view a, const Entry& b) const { return a < b.mName; }
    };
    using Bucket = std::set<Entry, NameOrder, StdAllocator<Entry>>;

    ObjCache();
    ~ObjCache();
    ObjCache(const ObjCache&) = delete;
    ObjCache& operator=(const ObjCache&) = delete;

    // The bucket of a name, taken as it is: the top 8 bits of its CRC-32.
    static int BucketIndex(std::string_view name);
    int GetEntryCount() const { return int(mIndexed); }
    int GetBucketSize(int bucketIndex) const {
        return int(Ordered(bucketIndex).size());
    }
    // Bytes of the side index that answers finds by the name's CRC-32 (engine heap,
    // so the memory check counts them).
    size_t GetIndexBytes() const { return mpSlots ? (size_t(mSlotMask) + 1) * sizeof(IndexSlot) : 0; }

    // Lookups lower-case the name. The handles returned are the cache's own
    // entries or gEmptyHandle: copy them, never assign to them.
    bool Contains(const String& name) const;
    // Whether a resource of that name is loaded here or is a file of the mounted roots: an
    // optional file is looked up so, without a failed open on the console.
    static bool Available(const String& name);
    const HandleBase& Find(const String& name) const;
    const HandleBase& FindByObject(const void* object) const;
    bool IsObjectManaged(const void* object) const;
    // The class given wins; without one the name's extension chooses it. An empty
    // name or an extension no class has gives gEmptyHandle and creates nothing.
    const HandleBase& GetOrCreate(const String& name, MetaClassDescription* classDescription);
    const HandleBase& Create(const String& name, void* object, MetaClassDescription* classDescription);
    // Registers a record; a name already cached keeps its entry, which is returned.
    const HandleBase& Add(const Ptr<HandleObjectInfo>& record);
    // Takes the entry of the handle's name out of the cache without unloading it.
    void Remove(const HandleBase& handle);
    void CollectNames(Set<String>& names) const;

    // Manifests: a stream file whose body is the set of the cache's names. Saving
    // writes every entry's name; loading loads every listed resource (and what it
    // depends on) into the cache. Both make the game data home current first.
    bool SaveManifest(const String& fileName);
    bool LoadManifest(const String& fileName);

    // One walk at a time over every entry, by bucket and then by name; the shared
    // empty record at the end. Finish a walk before purging.
    Ptr<HandleObjectInfo> IterateFirst();
    Ptr<HandleObjectInfo> IterateNext();

    // Purges leave an entry whose object is only in memory (HandleObjectInfo::
    // eMemoryOnly): nothing could read it back. PurgeHandle is its owner's (the one
    // that made it and knows nothing holds it any more), and takes it too, as does
    // the cache's shutdown. Purge answers whether the entry went.
    bool Purge(const String& name);
    Ptr<HandleObjectInfo> PurgeHandle(const HandleBase& handle);
    // Carries out a purge asked while `record` was in its own load, now over
    // (HandleObjectInfo::EnsureLoaded). No cascade: what it read stays held.
    void PurgeAfterLoad(HandleObjectInfo& record);
    // Lets go of what the loads of such purged resources read; the frame loop calls it
    // at each frame's start, the shutdown before anything else.
    void ReleaseLoadsHeld();
    // With `cascade`, also purges what the resource alone kept referenced.
    void PurgeCascade(const String& name, bool cascade);
    void PurgeUnreferenced();
    // Purges the oldest candidates while the engine heap is over `megabytes`.
    void PurgeToCeiling(float megabytes);
    void UnloadAll();
    void Shutdown();
    void ClearCreatedFlag() { mbObjectCreated = false; }

    // The frame loop's memory check: when the engine heap holds more than the
    // ceiling, purge down to the target. Both are settings (megabytes):
    // VQ_CACHE_CEILING_MB (128) and VQ_CACHE_TARGET_MB (115.2).
    bool CheckMemoryCeiling();
    float GetMemoryCeiling() const { return mMemoryCeilingMB; }
    float GetMemoryTarget() const { return mMemoryTargetMB; }
    void SetMemoryLimits(float ceilingMB, float targetMB);

    void DumpPurgeList() const;
    bool IsConsistent() const;
    void DumpByClass();

    // The loading call: a script text run at most every 0.1 s of wall time while
    // resources load or objects are serialised; the empty text switches it off.
    // RunLoadingCallAtLoad is a resource's load starting, RunLoadingCall any other
    // progress. With the setting VQ_LOADING_CALL_EVERY_LOAD (or
    // SetLoadingCallEveryLoad) it runs at the start of every load instead, and only
    // there: the same runs at the same moments, whatever the machine's speed.
    static void SetLoadingCall(const String& text);
    static void RunLoadingCall(const String& name);
    static void RunLoadingCallAtLoad(const String& name);
    static constexpr const char* kLoadingCallEveryLoadSetting = "VQ_LOADING_CALL_EVERY_LOAD";
    // Overrides the setting, which is otherwise read at the first progress.
    static void SetLoadingCallEveryLoad(bool on);
    // Runs the loading call's text; the script host installs it (and keeps its
    // callbacks from starting script threads while it runs).
    using LoadingCallRunner = void (*)(const String& text);
    static void SetLoadingCallRunner(LoadingCallRunner runner);
    // Holds the loading call off (true) or lets it run again (false), as it is held
    // while it runs; gives what was in force. For what a loading call asked for and
    // is carried out later: the loads it makes must not run the call again.
    static bool HoldLoadingCall(bool held);

    bool mbObjectCreated = false;

private:
    // At shutdown: lets go of what the sets left hold when they are held by nothing
    // but one another (and the cache); true when any was.
    bool ReleaseSetsHeldOnlyByEachOther();
    // One slot of the side index: open addressing over the full CRC-32 of the
    // lower-cased name, linear probing; an empty slot has no entry. The name's bytes
    // are reached from the slot itself, so a find waits for two misses (the slot,
    // the name), not three (the slot, the entry, the name).
    struct IndexSlot {
        uint32_t crc;
        uint32_t length;
        const Entry* entry;
        const char* name; // the entry's mName
    };

    // The entry of a lower-cased name whose CRC-32 is `crc`; null when none.
    const Entry* IndexFind(uint32_t crc, std::string_view lower) const;
    void IndexInsert(uint32_t crc, const Entry* entry);
    void IndexErase(uint32_t crc, const HandleBase* entry);
    void IndexGrow();
    // Enters a new record under its (lower-cased) name, whose CRC-32 is `crc`; a
    // name already cached keeps its entry, which is returned. `known` when the
    // caller has just looked the name up and not found it.
    const HandleBase& AddRecord(const Ptr<HandleObjectInfo>& record, uint32_t crc, bool known = false);
    // The bucket in name order, with the entries made since it was last read.
    Bucket& Ordered(int bucketIndex) const;
    // Takes the entry out of its bucket and the index.
    void EraseEntry(int bucketIndex, Bucket::iterator entry);
    // False, leaving the entry, for an object only in memory unless `byOwner`, and for
    // a resource in its own load (carried out as the load ends, `loadEnded`).
    bool PurgeEntry(int bucketIndex, Bucket::iterator entry, bool byOwner = false, bool loadEnded = false);
    // The bucket position of an indexed entry.
    Bucket::iterator BucketPosition(int bucketIndex, const HandleBase* entry);
    // Purges a purge-list candidate; one that has no entry of its own is taken
    // off the list instead, so the loops over the list always end.
    void PurgeCandidate(HandleObjectInfo* record);
    // The walk's entry from mIterBucket on (the current position included).
    Ptr<HandleObjectInfo> IterateFrom();

    float mMemoryCeilingMB;
    float mMemoryTargetMB;

    // Walks and purges go through the ordered buckets; finds go through the index,
    // which every change of a bucket keeps in step, so only this class changes them.
    // Every read of a bucket goes through Ordered, which first links in the
    // entries made since (into every bucket, in one go): set nodes made apart
    // (their elements never move), so that making an entry costs no walk down
    // its bucket. One list for all buckets: one growing block, not 256.
    mutable Bucket mBuckets[kBucketCount];
    struct PendingNode {
        Bucket::node_type node;
        int bucket;
    };
    mutable std::vector<PendingNode> mPending;
    Bucket mStaging; // where a new entry's node is made, then taken out at once
    int32_t mIterBucket = 0;
    Bucket::iterator mIterNode;
    IndexSlot* mpSlots = nullptr;
    uint32_t mSlotMask = 0;
    uint32_t mIndexed = 0;
};

extern ObjCache* gpObjCache;
extern String gLoadingCall;
extern uint64_t gLoadingCallStamp;
