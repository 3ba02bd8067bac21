#include "resource/ObjCache.h"
#include "core/Ascii.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <set>
#include <vector>

#include "core/CRC32.h"
#include "core/Console.h"
#include "core/EngineHeap.h"
#include "core/FrameClock.h"
#include "core/HighResClock.h"
#include "meta/MetaOpDefaults.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/FileSysBase.h"
#include "resource/HandleMeta.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySet.h"
#include "resource/ReloadWhenFree.h"
#include "resource/ReleaseHook.h"

ObjCache* gpObjCache = nullptr;
String gLoadingCall;
uint64_t gLoadingCallStamp = ReadCycleCounter();

namespace {
constexpr double kLoadingCallInterval = 0.1;  // seconds
constexpr float kDefaultCeilingMB = 128.0f;

ObjCache::LoadingCallRunner gpLoadingCallRunner = nullptr;
bool gbInLoadingCall = false;
// The mistakes the loading call said in the frame gLoadingCallSaidFrame.
ConsoleSaidOnce gLoadingCallSaid;
int32_t gLoadingCallSaidFrame = -1;

// What the loads of resources purged inside them read: the caller of a load reads
// the object it asked for, often through a handle it lets go of first, so the object
// stays to the next frame's start (ObjCache::ReleaseLoadsHeld), then goes with its last holder.
std::vector<HandleBase>& HeldToFrameEnd() {
    static auto* held = new std::vector<HandleBase>;
    return *held;
}

// A name lower-cased for lookup, on the stack unless it is unusually long.
class LowerName {
public:
    explicit LowerName(const String& name) {
        size_t n = name.size();
        char* out = n <= sizeof mShort ? mShort : (mLong.resize(n), mLong.data());
        const char* in = name.data();
        for (size_t i = 0; i < n; ++i) {
            out[i] = AsciiToLower(in[i]);
        }
        mView = std::string_view(out, n);
    }
    LowerName(const LowerName&) = delete;
    LowerName& operator=(const LowerName&) = delete;
    std::string_view View() const { return mView; }

private:
    char mShort[256];
    String mLong;
    std::string_view mView;
};

double MegabytesInUse() {
    return double(uint64_t(EngineHeap::Get().GetBytesInUse())) * (1.0 / 1048576.0);
}

// A positive number of megabytes from the environment, else the default.
float MegabytesSetting(const char* setting, float fallback) {
    const char* text = std::getenv(setting);
    if (!text || !*text) return fallback;
    const char* end = nullptr;
    double value = StringToDouble(text, &end);
    if (end == text || *end || !(value > 0.0) || value > 1.0e9) {
        // A mistake in the game's settings, shown by default as a malformed VQ_CIPHER_KEY is.
        ConsoleReportf(0, "GameData", "%s: \"%s\" is not a positive number of megabytes; using %g", setting, text,
                       double(fallback));
        return fallback;
    }
    return float(value);
}

bool IsUnreferenced(const HandleObjectInfo* record) {
    return record->mHandleCount == 1 &&
           (!record->mpObject || (!record->HasFlags(HandleObjectInfo::eNotPurgeable) &&
                                  record->HasFlags(HandleObjectInfo::eRegistered) && record->mLockCount == 0));
}
}  // namespace

ObjCache::ObjCache()
    : mMemoryCeilingMB(MegabytesSetting("VQ_CACHE_CEILING_MB", kDefaultCeilingMB)),
      mMemoryTargetMB(MegabytesSetting("VQ_CACHE_TARGET_MB", kDefaultCeilingMB - kDefaultCeilingMB * 0.1f)),
      mIterNode(mBuckets[0].begin()) {
    gpObjCache = this;
    HandleBase::InitEmptyObjectInfo();
}

ObjCache::Entry::Entry(HandleObjectInfo* record) : HandleBase(record), mName(record->mObjectName) {}

ObjCache::~ObjCache() {
    ReleaseLoadsHeld();
    gpObjCache = nullptr;
    HandleBase::ReleaseEmptyObjectInfo();
    // What the shutdown left is freed without destroying objects: their classes
    // may depend on systems already gone.
    for (int index = 0; index < kBucketCount; ++index)
        for (const HandleBase& entry : Ordered(index)) {
            TellRelease(*entry.mpHandleObjectInfo, entry.mpHandleObjectInfo->mpObject);
            entry.mpHandleObjectInfo->ClearFlags(HandleObjectInfo::eRegistered);
        }
    EngineFree(mpSlots);
}

namespace {
uint32_t NameCrc(std::string_view name) { return CRC32(0, name.data(), uint32_t(name.size())); }
int BucketOfCrc(uint32_t crc) { return int(crc >> 24); }
}  // namespace

int ObjCache::BucketIndex(std::string_view name) { return BucketOfCrc(NameCrc(name)); }

const ObjCache::Entry* ObjCache::IndexFind(uint32_t crc, std::string_view lower) const {
    if (!mpSlots) return nullptr;
    for (uint32_t i = crc & mSlotMask;; i = (i + 1) & mSlotMask) {
        const IndexSlot& slot = mpSlots[i];
        if (!slot.entry) return nullptr;
        if (slot.crc == crc && slot.length == lower.size() && std::memcmp(slot.name, lower.data(), lower.size()) == 0)
            return slot.entry;
    }
}

void ObjCache::IndexGrow() {
    // Power-of-two sizes kept at most 13/16 full: short probe runs, about 30 to 60
    // bytes per entry.
    const uint32_t oldCount = mpSlots ? mSlotMask + 1 : 0;
    const uint32_t newCount = oldCount ? oldCount * 2 : 256;
    auto* slots = static_cast<IndexSlot*>(EngineAlloc(size_t(newCount) * sizeof(IndexSlot)));
    if (!slots) throw std::bad_alloc();
    std::memset(static_cast<void*>(slots), 0, size_t(newCount) * sizeof(IndexSlot));
    IndexSlot* old = mpSlots;
    mpSlots = slots;
    mSlotMask = newCount - 1;
    for (uint32_t k = 0; k < oldCount; ++k) {
        if (!old[k].entry) continue;
        uint32_t i = old[k].crc & mSlotMask;
        while (mpSlots[i].entry) i = (i + 1) & mSlotMask;
        mpSlots[i] = old[k];
    }
    EngineFree(old);
}

void ObjCache::IndexInsert(uint32_t crc, const Entry* entry) {
    if (!mpSlots || (uint64_t(mIndexed) + 1) * 16 > (uint64_t(mSlotMask) + 1) * 13) IndexGrow();
    uint32_t i = crc & mSlotMask;
    while (mpSlots[i].entry) i = (i + 1) & mSlotMask;
    mpSlots[i] = IndexSlot{crc, uint32_t(entry->mName.size()), entry, entry->mName.data()};
    ++mIndexed;
}

void ObjCache::IndexErase(uint32_t crc, const HandleBase* entry) {
    if (!mpSlots) return;
    uint32_t i = crc & mSlotMask;
    while (mpSlots[i].entry != entry) {
        if (!mpSlots[i].entry) return;
        i = (i + 1) & mSlotMask;
    }
    // Backward shift: later slots of the run move up when their home allows, so no
    // probe ever stops early at the hole.
    for (uint32_t j = (i + 1) & mSlotMask; mpSlots[j].entry; j = (j + 1) & mSlotMask) {
        const uint32_t home = mpSlots[j].crc & mSlotMask;
        // Movable when its home does not lie in (i, j] going round.
        if (((j - home) & mSlotMask) >= ((j - i) & mSlotMask)) {
            mpSlots[i] = mpSlots[j];
            i = j;
        }
    }
    mpSlots[i] = IndexSlot{0, 0, nullptr, nullptr};
    --mIndexed;
}

ObjCache::Bucket::iterator ObjCache::BucketPosition(int bucketIndex, const HandleBase* entry) {
    Bucket& bucket = Ordered(bucketIndex);
    auto it = bucket.find(std::string_view(entry->GetObjectName()));
    return it != bucket.end() && &*it == entry ? it : bucket.end();
}

void ObjCache::EraseEntry(int bucketIndex, Bucket::iterator entry) {
    IndexErase(NameCrc(entry->GetObjectName()), &*entry);
    mBuckets[bucketIndex].erase(entry);
}

bool ObjCache::Contains(const String& name) const { return &Find(name) != &gEmptyHandle; }

bool ObjCache::Available(const String& name) {
    FileSysBase* files = FileSysBase::Get();
    return (gpObjCache && gpObjCache->Find(name).IsLoaded()) || (files && files->Exists(name));
}

const HandleBase& ObjCache::Find(const String& name) const {
    LowerName lower(name);
    const HandleBase* entry = IndexFind(NameCrc(lower.View()), lower.View());
    return entry ? *entry : gEmptyHandle;
}

const HandleBase& ObjCache::FindByObject(const void* object) const {
    for (int index = 0; index < kBucketCount; ++index)
        for (const HandleBase& entry : Ordered(index))
            if (entry.mpHandleObjectInfo->mpObject == object) return entry;
    return gEmptyHandle;
}

bool ObjCache::IsObjectManaged(const void* object) const { return &FindByObject(object) != &gEmptyHandle; }

const HandleBase& ObjCache::GetOrCreate(const String& name, MetaClassDescription* classDescription) {
    if (name.empty()) return gEmptyHandle;
    // One lowering, one CRC and one search serve the find and the create.
    LowerName lower(name);
    const uint32_t crc = NameCrc(lower.View());
    if (const HandleBase* found = IndexFind(crc, lower.View())) {
        // Its name taken as a handle: a new use, which keeps it.
        if (found->mpHandleObjectInfo) UseAgain(*found->mpHandleObjectInfo);
        return *found;
    }
    // A module's set the cache lost while the module held it is that name's record still.
    if (HandleObjectInfo* held = HeldModuleSetRecord(lower.View())) {
        return AddRecord(Ptr<HandleObjectInfo>(held), crc, true);
    }
    // A name whose extension names a class is a resource of that class: an entry
    // made for another asker would hold the name as that class for the rest of the
    // run, and its own readers would find nothing under it.
    MetaClassDescription* named = MetaClassDescription::FindByExtension(name.GetExtension().c_str());
    if (!classDescription) classDescription = named;
    if (!classDescription || (named && named != classDescription)) return gEmptyHandle;
    mbObjectCreated = true;
    HandleBase held(HandleObjectInfo::Create(String(lower.View()), classDescription, nullptr));
    return AddRecord(held.GetHandleObjectInfo(), crc, true);
}

const HandleBase& ObjCache::Create(const String& name, void* object, MetaClassDescription* classDescription) {
    mbObjectCreated = true;
    LowerName lower(name);
    // Held while it is registered: a record the cache turns down (its name is
    // already cached) is freed again when this handle goes.
    HandleBase held(HandleObjectInfo::Create(String(lower.View()), classDescription, object));
    return AddRecord(held.GetHandleObjectInfo(), NameCrc(lower.View()));
}

const HandleBase& ObjCache::Add(const Ptr<HandleObjectInfo>& record) {
    if (!record) return gEmptyHandle;
    return AddRecord(record, NameCrc(record->mObjectName));
}

const HandleBase& ObjCache::AddRecord(const Ptr<HandleObjectInfo>& record, uint32_t crc, bool known) {
    if (!record) return gEmptyHandle;
    std::string_view name = record->mObjectName;
    // A name already cached keeps its entry; the record offered stays as it was
    // (unregistered, its object its creator's). Looking first also keeps a
    // handle made and dropped here from freeing a record its creator holds by
    // pointer only.
    if (!known)
        if (const HandleBase* found = IndexFind(crc, name)) return *found;
    record->SetFlags(HandleObjectInfo::eRegistered);
    if (record->mpObject) {
        record->SetFlags(HandleObjectInfo::eLoaded);
        PerformMetaOperation(record->mpObject, record->mpClassDescription, nullptr, eMetaOpAddToCache,
                             MetaOp_AddToCacheDefault, record.Get());
    } else {
        record->SetFlags(HandleObjectInfo::eLoadPending);
    }
    Bucket::node_type node = mStaging.extract(mStaging.emplace(record.Get()).first);
    const Entry& entry = node.value();
    IndexInsert(crc, &entry);
    mPending.push_back(PendingNode{std::move(node), BucketOfCrc(crc)});
    return entry;
}

void ObjCache::Remove(const HandleBase& handle) {
    if (!handle.mpHandleObjectInfo) return;
    std::string_view name = handle.GetObjectName();
    const uint32_t crc = NameCrc(name);
    const HandleBase* entry = IndexFind(crc, name);
    if (!entry) return;
    const int index = BucketOfCrc(crc);
    TellRelease(*entry->mpHandleObjectInfo, entry->mpHandleObjectInfo->mpObject);
    entry->mpHandleObjectInfo->ClearFlags(HandleObjectInfo::eRegistered);
    EraseEntry(index, BucketPosition(index, entry));
}

ObjCache::Bucket& ObjCache::Ordered(int bucketIndex) const {
    if (!mPending.empty()) {
        // Names are unique (the index turns a second one away), so every node goes in.
        for (PendingNode& pending : mPending) mBuckets[pending.bucket].insert(std::move(pending.node));
        if (mPending.capacity() > 4096)
            std::vector<PendingNode>().swap(mPending);
        else
            mPending.clear();
    }
    return mBuckets[bucketIndex];
}

void ObjCache::CollectNames(Set<String>& names) const {
    for (int index = 0; index < kBucketCount; ++index)
        for (const HandleBase& entry : Ordered(index)) names.insert(entry.GetObjectName());
}

namespace {
void SelectGameDataHome() {
    if (FileSysBase* fileSys = FileSysBase::Get()) fileSys->SelectSpecialDirectory(FileSysBase::kGameDataHome);
}
}  // namespace

bool ObjCache::SaveManifest(const String& fileName) {
    Set<String> names;
    CollectNames(names);
    SelectGameDataHome();
    MetaStream stream;
    if (!stream.Open(fileName, MetaStream::eMode_Write, 0, 1)) return false;
    PerformSerialize(&names, GetMetaClassDescription<Set<String>>(), stream);
    return stream.Close();
}

bool ObjCache::LoadManifest(const String& fileName) {
    Set<String> names;
    SelectGameDataHome();
    {
        MetaStream stream;
        if (!stream.Open(fileName, MetaStream::eMode_Read, 0, 1)) return false;
        PerformSerialize(&names, GetMetaClassDescription<Set<String>>(), stream);
        stream.Close();
    }
    for (const String& name : names) {
        HandleBase handle = GetOrCreate(name, nullptr);
        // Through the handle's operation, which locks the object while what it names
        // loads (the game's loading call runs at each of those loads).
        if (handle.GetHandleObjectPointer()) HandleMetaOps::LoadDependantResources(handle);
    }
    return true;
}

Ptr<HandleObjectInfo> ObjCache::IterateFirst() {
    mIterBucket = 0;
    mIterNode = Ordered(0).begin();
    return IterateFrom();
}

Ptr<HandleObjectInfo> ObjCache::IterateNext() {
    if (mIterBucket >= kBucketCount) return gEmptyHandle.GetHandleObjectInfo();
    Ordered(mIterBucket);
    ++mIterNode;
    return IterateFrom();
}

Ptr<HandleObjectInfo> ObjCache::IterateFrom() {
    while (mIterBucket < kBucketCount) {
        if (mIterNode != Ordered(mIterBucket).end()) return mIterNode->GetHandleObjectInfo();
        if (++mIterBucket < kBucketCount) mIterNode = Ordered(mIterBucket).begin();
    }
    return gEmptyHandle.GetHandleObjectInfo();
}

bool ObjCache::PurgeEntry(int bucketIndex, Bucket::iterator entry, bool byOwner, bool loadEnded) {
    HandleObjectInfo* record = entry->mpHandleObjectInfo;
    // A resource in its own load is held by that load: its purge waits for the load's end.
    if (!loadEnded && HandleObjectInfo::IsInItsLoad(record)) {
        record->SetFlags(kPurgeAfterLoad);
        return false;
    }
    if (record->HasFlags(HandleObjectInfo::eMemoryOnly) && record->mpObject) {
        if (!byOwner) return false;
        record->ClearFlags(HandleObjectInfo::eMemoryOnly);
    }
    String name = record->mObjectName;
    // A record whose reload was asked for still holds its object, which Unload
    // leaves alone; the entry's going would lose it, so it is unloaded as loaded.
    if (record->mpObject && record->GetState() == HandleObjectInfo::eLoadPending) {
        record->ClearFlags(HandleObjectInfo::eStateMask);
        record->SetFlags(HandleObjectInfo::eLoaded);
    }
    // An object in use stays with its holders: the record leaves the cache and
    // takes the object along when their handles go. So does what a load has just
    // read, its caller being one of them.
    if (loadEnded && record->mpObject)
        HeldToFrameEnd().push_back(HandleBase(record));
    else if (!record->IsInUse())
        record->Unload();
    EraseEntry(bucketIndex, entry);
    ConsoleReport(2, "Cache", name);
    return true;
}

bool ObjCache::Purge(const String& name) {
    LowerName lower(name);
    int index = BucketIndex(lower.View());
    Bucket& bucket = Ordered(index);
    auto it = bucket.find(lower.View());
    return it != bucket.end() && PurgeEntry(index, it);
}

Ptr<HandleObjectInfo> ObjCache::PurgeHandle(const HandleBase& handle) {
    Ptr<HandleObjectInfo> record = handle.GetHandleObjectInfo();
    if (record) {
        std::string_view name = record->mObjectName;
        int index = BucketIndex(name);
        Bucket& bucket = Ordered(index);
        auto it = bucket.find(name);
        if (it != bucket.end()) PurgeEntry(index, it, true);
    }
    return record;
}

void ObjCache::PurgeAfterLoad(HandleObjectInfo& record) {
    std::string_view name = record.mObjectName;
    int index = BucketIndex(name);
    Bucket& bucket = Ordered(index);
    auto it = bucket.find(name);
    if (it != bucket.end() && it->mpHandleObjectInfo == &record) PurgeEntry(index, it, false, true);
}

void ObjCache::ReleaseLoadsHeld() {
    // Taken out first: an object going may purge or load more.
    std::vector<HandleBase> held;
    held.swap(HeldToFrameEnd());
}

void ObjCache::PurgeCandidate(HandleObjectInfo* record) {
    std::string_view name = record->mObjectName;
    int index = BucketIndex(name);
    Bucket& bucket = Ordered(index);
    auto it = bucket.find(name);
    if (it == bucket.end() || it->mpHandleObjectInfo != record || !PurgeEntry(index, it)) record->LeavePurgeList();
}

void ObjCache::PurgeCascade(const String& name, bool cascade) {
    // Only the records that join the list because of this purge go after it. When
    // the named resource is held elsewhere its purge shortens nothing, and running
    // until the list is shorter than at the start would take an unrelated candidate.
    int keep = gPurgeList.mCount;
    const HandleBase& entry = Find(name);
    if (&entry != &gEmptyHandle && entry.mpHandleObjectInfo->HasFlags(HandleObjectInfo::eOnPurgeList)) --keep;
    // An entry that stays released nothing.
    if (!Purge(name) || !cascade) return;
    while (gPurgeList.mCount > 0 && gPurgeList.mCount > keep) PurgeCandidate(gPurgeList.mpTail);
}

namespace {
// Visits every entry, buckets in index order and names in order; the next entry
// is taken before the visit, which may erase the current one. `ordered` gives a
// bucket in order, entries made by earlier visits included. Returns how many
// visits answered true.
template <class Ordered, class Visit>
int WalkEntries(Ordered ordered, Visit visit) {
    int hits = 0;
    for (int index = 0; index < ObjCache::kBucketCount; ++index) {
        ObjCache::Bucket& bucket = ordered(index);
        for (auto it = bucket.begin(); it != bucket.end();) {
            ordered(index);
            auto next = std::next(it);
            if (visit(index, it)) ++hits;
            it = next;
        }
    }
    return hits;
}
}  // namespace

void ObjCache::PurgeUnreferenced() {
    auto purgeUnreferenced = [this](int index, Bucket::iterator it) {
        return IsUnreferenced(it->mpHandleObjectInfo) && PurgeEntry(index, it);
    };
    auto ordered = [this](int index) -> Bucket& { return Ordered(index); };
    while (WalkEntries(ordered, purgeUnreferenced) > 0) {
    }
}

void ObjCache::UnloadAll() {
    // Counts only objects actually unloaded: an entry whose reload was requested
    // keeps its object through Unload and must not make the walk repeat.
    auto unload = [](int, Bucket::iterator it) {
        HandleObjectInfo* record = it->mpHandleObjectInfo;
        if (record->HasFlags(HandleObjectInfo::eNotPurgeable) || !record->HasFlags(HandleObjectInfo::eRegistered) ||
            !record->mpObject || record->mLockCount != 0)
            return false;
        record->Unload();
        return record->mpObject == nullptr;
    };
    auto ordered = [this](int index) -> Bucket& { return Ordered(index); };
    while (WalkEntries(ordered, unload) > 0) {
    }
}

void ObjCache::PurgeToCeiling(float megabytes) {
    if (MegabytesInUse() > megabytes) {
        int expected = gPurgeList.mCount;
        while (gPurgeList.mCount > 0) {
            HandleObjectInfo* candidate;
            if (gPurgeList.mCount > expected) {
                candidate = gPurgeList.mpTail;
            } else {
                candidate = gPurgeList.mpHead;
                expected = gPurgeList.mCount - 1;
            }
            double before = MegabytesInUse();
            PurgeCandidate(candidate);
            if (before <= megabytes) break;
        }
    }
    if (ConsoleBase* console = ConsoleBase::GetGlobal()) {
        console->SetChannel(nullptr);
        console->SetLevel(0);
    }
}

bool ObjCache::CheckMemoryCeiling() {
    if (double(uint64_t(EngineHeap::Get().GetBytesInUse())) <= double(mMemoryCeilingMB) * 1048576.0) return false;
    PurgeToCeiling(mMemoryTargetMB);
    return true;
}

void ObjCache::SetMemoryLimits(float ceilingMB, float targetMB) {
    mMemoryCeilingMB = ceilingMB;
    mMemoryTargetMB = targetMB;
}

void ObjCache::Shutdown() {
    ReleaseLoadsHeld();
    PurgeUnreferenced();
    auto purgeFree = [this](int index, Bucket::iterator it) {
        HandleObjectInfo* record = it->mpHandleObjectInfo;
        if (record->mHandleCount != 1 || record->mLockCount != 0) return false;
        // The cache goes: what only it held goes with it, sets made in memory too.
        return PurgeEntry(index, it, true);
    };
    auto ordered = [this](int index) -> Bucket& { return Ordered(index); };
    while (WalkEntries(ordered, purgeFree) > 0) {
    }
    // Sets that hold only one another (a key of a set holding a handle on that set, two
    // sets each holding the other) keep each other's records counted; let go, they
    // go like the rest.
    if (ReleaseSetsHeldOnlyByEachOther())
        while (WalkEntries(ordered, purgeFree) > 0) {
        }
    // Records, not handles: taking a handle would move the entry on the purge list.
    HandleObjectInfo* end = gEmptyHandle.mpHandleObjectInfo;
    for (Ptr<HandleObjectInfo> record = IterateFirst(); record.Get() != end; record = IterateNext())
        ConsoleReport(0, "Cache", record->mObjectName);
}

namespace {
// The records a set holds handles on: its own keys whose values are handles (every
// handle and lock spells its class "class Handle..."), and its parents.
void CollectHeldRecords(const PropertySet& set, std::vector<HandleObjectInfo*>& out) {
    for (const auto& entry : set.mKeyMap) {
        const KeyValueHolder& value = entry.second->mValue;
        const MetaClassDescription* type = value.mpType;
        if (value.mpValue && type && type->mpTypeName && std::strncmp(type->mpTypeName, "class Handle", 12) == 0)
            if (HandleObjectInfo* record = static_cast<const HandleBase*>(value.mpValue)->mpHandleObjectInfo)
                out.push_back(record);
    }
    for (const Handle<PropertySet>& parent : set.mParentList)
        if (parent.mpHandleObjectInfo) out.push_back(parent.mpHandleObjectInfo);
}
}  // namespace

bool ObjCache::ReleaseSetsHeldOnlyByEachOther() {
    MetaClassDescription* setClass = GetMetaClassDescription<PropertySet>();
    // Every loaded set left, and the records each holds handles on.
    std::map<HandleObjectInfo*, std::vector<HandleObjectInfo*>> holds;
    for (int index = 0; index < kBucketCount; ++index)
        for (const Entry& entry : Ordered(index)) {
            HandleObjectInfo* record = entry.mpHandleObjectInfo;
            if (record->mpObject && record->mpClassDescription == setClass)
                CollectHeldRecords(*static_cast<PropertySet*>(record->mpObject), holds[record]);
        }
    // The handles on each set that come from the sets still thought held only by each
    // other; a set with any other holder (beyond the cache's entry) is held, and so is
    // everything it holds. Until nothing changes.
    std::map<HandleObjectInfo*, int> inner;
    for (const auto& [record, held] : holds)
        for (HandleObjectInfo* target : held)
            if (holds.count(target)) ++inner[target];
    std::set<HandleObjectInfo*> alone;
    for (const auto& entry : holds) alone.insert(entry.first);
    for (bool changed = true; changed;) {
        changed = false;
        for (auto it = alone.begin(); it != alone.end();) {
            HandleObjectInfo* record = *it;
            if (record->mHandleCount - 1 <= inner[record]) {
                ++it;
                continue;
            }
            for (HandleObjectInfo* target : holds[record])
                if (holds.count(target)) --inner[target];
            it = alone.erase(it);
            changed = true;
        }
    }
    // Keys and parents go: the sets go next, as their records are free. A set that
    // holds nothing is no link of a cycle: it stays as it is (it goes, if it can, once
    // its holders let go of it).
    bool released = false;
    for (HandleObjectInfo* record : alone) {
        if (holds[record].empty()) continue;
        auto* set = static_cast<PropertySet*>(record->mpObject);
        set->ClearParents();
        set->ClearKeys();
        released = true;
    }
    return released;
}

void ObjCache::DumpPurgeList() const {
    for (HandleObjectInfo* record = gPurgeList.mpHead; record; record = LinkedList<HandleObjectInfo>::Next(record))
        ConsoleReport(0, nullptr, record->mObjectName);
}

bool ObjCache::IsConsistent() const {
    Set<String> names;
    Set<void*> objects;
    for (int index = 0; index < kBucketCount; ++index) {
        for (const HandleBase& entry : Ordered(index)) {
            if (!names.insert(entry.GetObjectName()).second) return false;
            void* object = entry.mpHandleObjectInfo->mpObject;
            if (object && !objects.insert(object).second) return false;
        }
    }
    return true;
}

void ObjCache::DumpByClass() {
    std::map<String, Set<String>> byClass;
    HandleObjectInfo* end = gEmptyHandle.mpHandleObjectInfo;
    for (Ptr<HandleObjectInfo> record = IterateFirst(); record.Get() != end; record = IterateNext()) {
        MetaClassDescription* cls = record->mpClassDescription;
        byClass[String(cls && cls->mpTypeName ? cls->mpTypeName : "")].insert(record->mObjectName);
    }
    for (const auto& [className, names] : byClass) {
        ConsoleReport(0, nullptr, className);
        for (const String& name : names) ConsoleReport(0, nullptr, "    " + name);
    }
}

void ObjCache::SetLoadingCall(const String& text) {
    gLoadingCall = text;
    // Serialising objects runs the call too; until a call is first set there is nothing to run.
    SetSerializeProgressHook(&ObjCache::RunLoadingCall);
}

void ObjCache::SetLoadingCallRunner(LoadingCallRunner runner) { gpLoadingCallRunner = runner; }

bool ObjCache::HoldLoadingCall(bool held) {
    const bool previous = gbInLoadingCall;
    gbInLoadingCall = held;
    return previous;
}

namespace {
// -1 until the setting is read or set.
int gLoadingCallEveryLoad = -1;

bool LoadingCallEveryLoad() {
    if (gLoadingCallEveryLoad < 0) {
        const char* text = std::getenv(ObjCache::kLoadingCallEveryLoadSetting);
        gLoadingCallEveryLoad = text && *text && std::strcmp(text, "0") != 0 ? 1 : 0;
    }
    return gLoadingCallEveryLoad == 1;
}

// The text may itself load resources; those loads must not run it again.
void RunLoadingCallText(bool due) {
    if (gLoadingCall.empty() || gbInLoadingCall) return;
    double elapsed = double(ReadCycleCounter() - gLoadingCallStamp) * GetSecondsPerCycle();
    if (!due && elapsed <= kLoadingCallInterval) return;
    if (gpLoadingCallRunner) {
        // Its mistakes are said once a frame: run at each of a scene's loads, a call that
        // raises would say the same error at every one.
        if (gLoadingCallSaidFrame != gFrameNumber) {
            gLoadingCallSaid.Forget();
            gLoadingCallSaidFrame = gFrameNumber;
        }
        ConsoleSaidOnce::Scope once(gLoadingCallSaid);
        gbInLoadingCall = true;
        String text = gLoadingCall;
        gpLoadingCallRunner(text);
        gbInLoadingCall = false;
    }
    gLoadingCallStamp = ReadCycleCounter();
}
}  // namespace

void ObjCache::SetLoadingCallEveryLoad(bool on) { gLoadingCallEveryLoad = on ? 1 : 0; }

void ObjCache::RunLoadingCall(const String&) {
    if (!LoadingCallEveryLoad()) RunLoadingCallText(false);
}

void ObjCache::RunLoadingCallAtLoad(const String&) { RunLoadingCallText(LoadingCallEveryLoad()); }
