// The object cache: lookup, creation, the purge modes, the walk, shutdown, the
// memory ceiling and the loading call.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "TestResource.h"
#include "core/CRC32.h"
#include "core/Console.h"
#include "core/FrameClock.h"
#include "core/HighResClock.h"
#include "resource/HandleMeta.h"
#include "resource/PropertySet.h"

using Rec = HandleObjectInfo;

TEST_F(CacheTest, NamesAreLowerCasedAndBucketedByTheirCrc) {
    const HandleBase& entry = Cache().GetOrCreate("Dir\\MixedCase.TRES", nullptr);
    ASSERT_NE(&entry, &gEmptyHandle);
    EXPECT_EQ(entry.GetObjectName(), "dir\\mixedcase.tres");
    EXPECT_EQ(entry.GetTypeDescription(), GetMetaClassDescription<TestRes>());
    EXPECT_TRUE(entry.IsCached());
    const char* lower = "dir\\mixedcase.tres";
    int bucket = int(CRC32(0, lower, uint32_t(std::strlen(lower))) >> 24);
    EXPECT_EQ(Cache().GetBucketSize(bucket), 1);
    EXPECT_EQ(&Cache().Find("DIR\\mixedCASE.tres"), &entry);
    EXPECT_EQ(&Cache().GetOrCreate("dir\\MIXEDCASE.tres", GetMetaClassDescription<TestOther>()), &entry);
    EXPECT_EQ(&Cache().Create("DIR\\MixedCase.tres", nullptr, nullptr), &entry);
    // Only ASCII letters fold.
    Cache().GetOrCreate("\xC4x.tres", nullptr);
    EXPECT_FALSE(Cache().Contains("\xE4x.tres"));
    EXPECT_EQ(EntryCount(), 2);
    EXPECT_TRUE(Cache().IsConsistent());
}

// Finds answer through an index keyed by the name's CRC-32, kept in step with the
// buckets through creates, removals and purges, including names whose CRCs collide.
TEST_F(CacheTest, FindsStayExactThroughCrcCollisionsAndChurn) {
    // Two names of one length and one CRC-32.
    const std::string a = "xxipexojjc.tres", b = "jusynyghbq.tres";
    ASSERT_EQ(CRC32(0, a.data(), uint32_t(a.size())), CRC32(0, b.data(), uint32_t(b.size())));
    const HandleBase& ea = Cache().GetOrCreate(a.c_str(), nullptr);
    EXPECT_FALSE(Cache().Contains(b.c_str()));
    const HandleBase& eb = Cache().GetOrCreate(b.c_str(), nullptr);
    ASSERT_NE(&ea, &eb);
    EXPECT_EQ(&Cache().Find(a.c_str()), &ea);
    EXPECT_EQ(&Cache().Find(b.c_str()), &eb);
    Cache().Purge(a.c_str());
    EXPECT_FALSE(Cache().Contains(a.c_str()));
    EXPECT_EQ(&Cache().Find(b.c_str()), &eb);

    // Enough names to grow the index several times; every third one leaves again in
    // a scattered order, by each of the ways out.
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) names.push_back("churn_" + std::to_string(i * 7919 % 3000) + ".tres");
    for (const std::string& n : names) ASSERT_NE(&Cache().GetOrCreate(n.c_str(), nullptr), &gEmptyHandle);
    for (size_t i = 0; i < names.size(); i += 3) {
        const String name(names[i].c_str());
        switch (i % 9) {
        case 0: Cache().Purge(name); break;
        case 3: Cache().Remove(HandleBase(Cache().Find(name))); break;
        default: Cache().PurgeHandle(Cache().Find(name)); break;
        }
    }
    for (size_t i = 0; i < names.size(); ++i) {
        std::string upper = names[i];
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(Cache().Contains(upper.c_str()), i % 3 != 0) << names[i];
    }
    EXPECT_EQ(EntryCount(), 1 + 2000);
    EXPECT_TRUE(Cache().IsConsistent());
    EXPECT_GT(Cache().GetIndexBytes(), size_t(2001 * 16));
    // Back in: the index has room for them again.
    for (size_t i = 0; i < names.size(); i += 3) Cache().GetOrCreate(names[i].c_str(), nullptr);
    EXPECT_EQ(EntryCount(), 1 + 3000);
    for (const std::string& n : names) EXPECT_TRUE(Cache().Contains(n.c_str())) << n;
}

TEST_F(CacheTest, EmptyOrUnknownNamesCreateNothingAndAGivenClassWinsWhereTheExtensionNamesNone) {
    EXPECT_EQ(&Cache().GetOrCreate("", GetMetaClassDescription<TestRes>()), &gEmptyHandle);
    EXPECT_EQ(&Cache().GetOrCreate("x.nosuchext", nullptr), &gEmptyHandle);
    EXPECT_EQ(&Cache().GetOrCreate("noextension", nullptr), &gEmptyHandle);
    EXPECT_EQ(EntryCount(), 0);
    Handle<TestRes> unknown(String("x.nosuchext2"));  // T's class is given
    EXPECT_EQ(unknown.GetTypeDescription(), GetMetaClassDescription<TestRes>());
    // A name whose extension names a class makes an entry of that class only.
    Handle<TestOther> other(String("y.tres"));
    EXPECT_TRUE(other == gEmptyHandle);
    EXPECT_EQ(&Cache().GetOrCreate("y.tres", GetMetaClassDescription<TestOther>()), &gEmptyHandle);
    EXPECT_EQ(Handle<TestRes>(String("y.tres")).GetTypeDescription(), GetMetaClassDescription<TestRes>());
    HandleBase none;
    none.SetFromName("z.nosuchext", nullptr);
    EXPECT_TRUE(none == gEmptyHandle);
    EXPECT_EQ(EntryCount(), 2);
    // Without a cache a handle bound by name stays null.
    ObjCache* saved = gpObjCache;
    gpObjCache = nullptr;
    Handle<TestRes> orphan(String("q.tres"));
    gpObjCache = saved;
    EXPECT_EQ(orphan.mpHandleObjectInfo, nullptr);
}

TEST_F(CacheTest, RegisteringAnObjectAndRemovingItsEntry) {
    auto* object = static_cast<TestRes*>(GetMetaClassDescription<TestRes>()->New());
    HandleBase h = Cache().Create("Made.tres", object, GetMetaClassDescription<TestRes>());
    EXPECT_EQ(h.mpHandleObjectInfo->GetState(), Rec::eLoaded);
    EXPECT_TRUE(Cache().IsObjectManaged(object));
    EXPECT_TRUE(Cache().FindByObject(object) == h);
    EXPECT_EQ(World().loads.size(), 0u);
    // A second object under the same name is turned down and left to its owner.
    TestRes second;
    EXPECT_TRUE(Cache().Create("made.TRES", &second, GetMetaClassDescription<TestRes>()) == h);
    EXPECT_EQ(World().destroyed, 0);
    Cache().Remove(h);
    EXPECT_FALSE(h.IsCached());
    EXPECT_FALSE(Cache().Contains("made.tres"));
    EXPECT_EQ(World().destroyed, 0);  // removing leaves the object to its taker
    GetMetaClassDescription<TestRes>()->Delete(object);
}

// Resources holding handles to each other: a -> b -> c, and d alone.
class PurgeTest : public CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        World().deps["a.tres"] = {"b.tres"};
        World().deps["b.tres"] = {"c.tres"};
        Load("d.tres");
        Load("a.tres");
    }
};

TEST_F(PurgeTest, UnreferencedPurgesFollowReleasedHandlesAndSpareLocksAndHolders) {
    Handle<TestRes> kept(String("d.tres"));
    Rec* c = Cache().Find("c.tres").mpHandleObjectInfo;
    c->ModifyLockCount(+1);  // c is held by b, so its lock only matters once b goes
    Cache().PurgeUnreferenced();
    EXPECT_FALSE(Cache().Contains("a.tres"));
    EXPECT_FALSE(Cache().Contains("b.tres"));
    EXPECT_TRUE(Cache().Contains("c.tres"));
    EXPECT_TRUE(Cache().Contains("d.tres"));
    EXPECT_EQ(World().destroyed, 2);
    c->ModifyLockCount(-1);
    // An entry that failed to load has no object: it is purged too.
    Handle<TestRes>(String("bad.tres")).GetHandleObjectPointer();
    Cache().PurgeUnreferenced();  // c, now unlocked, goes as well
    EXPECT_FALSE(Cache().Contains("c.tres"));
    EXPECT_FALSE(Cache().Contains("bad.tres"));
    EXPECT_TRUE(Cache().Contains("d.tres"));
}

TEST_F(PurgeTest, CascadePurgesWhatTheResourceAloneHeld) {
    Cache().PurgeCascade("A.tres", false);
    EXPECT_FALSE(Cache().Contains("a.tres"));
    EXPECT_TRUE(Cache().Contains("b.tres"));
    Load("a.tres");
    Cache().PurgeCascade("a.tres", true);
    EXPECT_FALSE(Cache().Contains("a.tres"));
    EXPECT_FALSE(Cache().Contains("b.tres"));
    EXPECT_FALSE(Cache().Contains("c.tres"));
    EXPECT_TRUE(Cache().Contains("d.tres"));
    Cache().Purge("not-cached.tres");
    EXPECT_TRUE(Cache().Contains("d.tres"));
    // A resource still held elsewhere: its record outlives the entry and joins
    // the list without an entry; the cascade passes it and ends with what it
    // released, leaving the unrelated candidate d alone.
    Load("a.tres");
    Handle<TestRes> held(String("a.tres"));
    Cache().PurgeCascade("a.tres", true);
    EXPECT_FALSE(Cache().Contains("a.tres"));
    EXPECT_FALSE(Cache().Contains("b.tres"));
    EXPECT_FALSE(Cache().Contains("c.tres"));
    EXPECT_TRUE(Cache().Contains("d.tres"));
    EXPECT_NE(held.GetHandleObjectPointer(), nullptr);  // loads again through its survivor
    // Its last handle going destroys the object it loaded outside the cache.
    int destroyed = World().destroyed;
    held.Clear();
    EXPECT_EQ(World().destroyed, destroyed + 1);
}

TEST_F(PurgeTest, UnloadAllKeepsEntriesAndSkipsWhatMayNotGo) {
    Rec* a = Cache().Find("a.tres").mpHandleObjectInfo;
    Rec* b = Cache().Find("b.tres").mpHandleObjectInfo;
    Rec* c = Cache().Find("c.tres").mpHandleObjectInfo;
    Rec* d = Cache().Find("d.tres").mpHandleObjectInfo;
    b->SetFlags(Rec::eNotPurgeable);
    c->ModifyLockCount(+1);
    d->RequestReload();  // pending with its object: Unload leaves it, and the walk must still end
    Cache().UnloadAll();
    EXPECT_EQ(EntryCount(), 4);
    EXPECT_EQ(a->GetState(), Rec::eUnloaded | Rec::eLoadPending);
    EXPECT_NE(b->mpObject, nullptr);
    EXPECT_NE(c->mpObject, nullptr);
    EXPECT_NE(d->mpObject, nullptr);
    c->ModifyLockCount(-1);
    b->ClearFlags(Rec::eNotPurgeable);
    // Purging the entry whose reload was asked for destroys its object.
    int destroyed = World().destroyed;
    Cache().Purge("d.tres");
    EXPECT_EQ(World().destroyed, destroyed + 1);
}

TEST_F(PurgeTest, ShutdownPurgesWhatItCanAndWalkVisitsEveryEntry) {
    std::vector<std::string> walked;
    HandleObjectInfo* end = gEmptyHandle.mpHandleObjectInfo;
    for (Ptr<Rec> r = Cache().IterateFirst(); r.Get() != end; r = Cache().IterateNext())
        walked.push_back(r->mObjectName.c_str());
    EXPECT_EQ(walked.size(), 4u);
    std::vector<std::string> expected = walked;
    std::sort(expected.begin(), expected.end(), [](const std::string& x, const std::string& y) {
        int bx = ObjCache::BucketIndex(x), by = ObjCache::BucketIndex(y);
        return bx != by ? bx < by : x < y;
    });
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(Cache().IterateNext().Get(), end);

    Handle<TestRes> kept(String("c.tres"));
    Cache().Find("d.tres").mpHandleObjectInfo->SetFlags(Rec::eNotPurgeable);
    Cache().Shutdown();
    EXPECT_EQ(EntryCount(), 1);  // only the held one
    EXPECT_TRUE(Cache().Contains("c.tres"));
}

// Objects of 4 MB each, oldest first on the purge list: d, then c, b, a.
class CeilingTest : public CacheTest {
protected:
    static constexpr size_t kMB = 1048576;
    void SetUp() override {
        CacheTest::SetUp();
        for (const char* name : {"d.tres", "c.tres", "b.tres", "a.tres"}) World().payload[name] = 4 * kMB;
        mBaseMB = float(double(EngineHeap::Get().GetBytesInUse()) / kMB);
        for (const char* name : {"d.tres", "c.tres", "b.tres", "a.tres"}) Load(name);
    }
    float mBaseMB = 0;
};

TEST_F(CeilingTest, PurgesOldestFirstAndOneMoreAfterReachingTheCeiling) {
    Cache().PurgeToCeiling(mBaseMB + 64.0f);
    EXPECT_EQ(EntryCount(), 4);
    // 16 MB over the base, ceiling at 10: d and c bring it to 8, b is the one more.
    Cache().PurgeToCeiling(mBaseMB + 10.0f);
    EXPECT_FALSE(Cache().Contains("d.tres"));
    EXPECT_FALSE(Cache().Contains("c.tres"));
    EXPECT_FALSE(Cache().Contains("b.tres"));
    EXPECT_TRUE(Cache().Contains("a.tres"));
    EXPECT_EQ(mConsole.GetLevel(), 0);
    EXPECT_EQ(mConsole.GetChannel(), nullptr);
}

TEST_F(CeilingTest, LockedAfterListingIsStillPurgedButOthersPassItOver) {
    Rec* d = Cache().Find("d.tres").mpHandleObjectInfo;
    d->ModifyLockCount(+1);
    Cache().PurgeUnreferenced();
    Cache().UnloadAll();
    // The unlocked ones went; d was passed over.
    EXPECT_EQ(EntryCount(), 1);
    EXPECT_NE(d->mpObject, nullptr);
    Cache().PurgeToCeiling(0.0f);
    EXPECT_EQ(EntryCount(), 0);
}

TEST_F(CeilingTest, ListedRecordsWithoutTheirEntryAreSkippedAndTheLoopEnds) {
    // a survives its purge through a handle; a new record of the same name is
    // cached and held. The listed survivor must not purge the new entry.
    Handle<TestRes> survivor(String("a.tres"));
    Cache().Purge("a.tres");
    Handle<TestRes> fresh(String("a.tres"));
    EXPECT_FALSE(fresh.mpHandleObjectInfo == survivor.mpHandleObjectInfo);
    HandleBase(gEmptyHandle).Clear();  // the empty record joins the list's tail again
    Cache().PurgeToCeiling(0.0f);
    EXPECT_EQ(EntryCount(), 1);
    EXPECT_TRUE(Cache().Contains("a.tres"));
    EXPECT_EQ(gPurgeList.mCount, 0);
}

// A purge that released what its resource held did not shorten the list: the
// released record, at the tail, goes next, before the next oldest.
TEST_F(CacheTest, CeilingPurgeTakesTheTailAfterAPurgeThatReleasedRecords) {
    constexpr size_t kMB = 1048576;
    World().deps["old.tres"] = {"dep.tres"};
    World().payload = {{"old.tres", 4 * kMB}, {"dep.tres", 8 * kMB}, {"new.tres", 4 * kMB}, {"last.tres", 4 * kMB}};
    const float baseMB = float(double(EngineHeap::Get().GetBytesInUse()) / kMB);
    for (const char* name : {"old.tres", "new.tres", "last.tres"}) Load(name);
    EXPECT_EQ(PurgeList(), (std::vector<std::string>{"old.tres", "new.tres", "last.tres"}));
    // 20 MB over the base, ceiling at 10: old (to 16), then dep from the tail (to 8),
    // then new as the one more; oldest-first alone would have taken last as well.
    Cache().PurgeToCeiling(baseMB + 10.0f);
    EXPECT_EQ(EntryCount(), 1);
    EXPECT_TRUE(Cache().Contains("last.tres"));
}

TEST_F(CeilingTest, MemoryCheckUsesItsTwoSettings) {
    EXPECT_EQ(Cache().GetMemoryCeiling(), 128.0f);
    EXPECT_EQ(double(Cache().GetMemoryTarget()), 115.19999694824219);
    Cache().SetMemoryLimits(mBaseMB + 64.0f, mBaseMB);
    EXPECT_FALSE(Cache().CheckMemoryCeiling());
    EXPECT_EQ(EntryCount(), 4);
    Cache().SetMemoryLimits(mBaseMB + 12.0f, mBaseMB + 10.0f);
    EXPECT_TRUE(Cache().CheckMemoryCeiling());
    EXPECT_EQ(EntryCount(), 1);
}

TEST(ObjCacheSettings, CeilingAndTargetComeFromTheEnvironment) {
    ::setenv("VQ_CACHE_CEILING_MB", "256", 1);
    ::setenv("VQ_CACHE_TARGET_MB", "lots", 1);
    {
        ObjCache configured;
        EXPECT_EQ(configured.GetMemoryCeiling(), 256.0f);
        EXPECT_EQ(configured.GetMemoryTarget(), 128.0f - 128.0f * 0.1f);  // malformed: the default
    }
    ::unsetenv("VQ_CACHE_CEILING_MB");
    ::unsetenv("VQ_CACHE_TARGET_MB");
    EXPECT_EQ(gpObjCache, nullptr);
}

namespace {
int gRuns = 0;
void CountingRunner(const String&) {
    ++gRuns;
    // The text loads a resource itself: that load must not run it again.
    Handle<TestRes>(String("fromcall.tres")).GetHandleObjectPointer();
}
}  // namespace

TEST_F(CacheTest, LoadingCallRunsAtMostEveryTenthOfASecondAndNeverWithinItself) {
    gRuns = 0;
    ObjCache::SetLoadingCallRunner(&CountingRunner);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    Load("one.tres");  // no text yet
    EXPECT_EQ(gRuns, 0);
    ObjCache::SetLoadingCall("DoSomething()");
    Load("two.tres");
    EXPECT_EQ(gRuns, 1);
    uint64_t ranAt = gLoadingCallStamp;
    Load("three.tres");
    // (A machine too busy to get here within 0.1 s may rightly run it again.)
    if (double(ReadCycleCounter() - ranAt) * GetSecondsPerCycle() <= 0.1) {
        EXPECT_EQ(gRuns, 1);
    }
    EXPECT_TRUE(Cache().Contains("fromcall.tres"));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    Load("four.tres");
    EXPECT_EQ(gRuns, 2);
}

namespace {
// A game's loading call that raises (its error said as the script host says one) and
// prints, and the reports made on the way.
std::string gCallError = "Hook(): _boot.lua:1: the loading call fails";
void RaisingRunner(const String&) {
    ConsoleReport(0, "ScriptOutput", String("loading"));
    ConsoleReport(0, "ScriptError", String(gCallError.c_str()));
}
std::vector<std::string> gReports;
void KeepReport(int, const char* channel, const String& text) {
    if (!channel || std::string(channel).rfind("Script", 0) != 0) return;  // the cache's own lines
    gReports.push_back(std::string(channel ? channel : "") + ": " + text.c_str());
}
}  // namespace

// Run at each of a frame's loads, a loading call that raises says its error once that
// frame: the first time; another error is said, and the next frame says it again. What
// it prints is its own, and shown at every run.
TEST_F(CacheTest, ALoadingCallSaysItsMistakeOnceAFrame) {
    ObjCache::SetLoadingCallRunner(&RaisingRunner);
    ObjCache::SetLoadingCall("Hook");
    ObjCache::SetLoadingCallEveryLoad(true);
    gReports.clear();
    const ConsoleReportWatcher before = SetConsoleReportWatcher(&KeepReport);
    const int errorsBefore = GetScriptErrorReportCount();
    const std::string error = "ScriptError: " + gCallError;
    const struct {
        int frame;
        const char* load;
        const char* error;  // the call's error for this load
        std::vector<std::string> said;
    } steps[] = {
        {1, "a.tres", nullptr, {"ScriptOutput: loading", error}},
        {1, "b.tres", nullptr, {"ScriptOutput: loading"}},
        {1, "c.tres", nullptr, {"ScriptOutput: loading"}},
        {1, "d.tres", "another error", {"ScriptOutput: loading", "ScriptError: another error"}},
        {1, "e.tres", "another error", {"ScriptOutput: loading"}},
        {2, "f.tres", "another error", {"ScriptOutput: loading", "ScriptError: another error"}},
        {2, "g.tres", nullptr, {"ScriptOutput: loading", error}},
        {2, "h.tres", nullptr, {"ScriptOutput: loading"}},
        {3, "i.tres", nullptr, {"ScriptOutput: loading", error}},
    };
    const int32_t frameBefore = gFrameNumber;
    const std::string kept = gCallError;
    int said = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.load);
        gFrameNumber = frameBefore + step.frame;
        gCallError = step.error ? step.error : kept;
        gReports.clear();
        Load(step.load);
        EXPECT_EQ(gReports, step.said);
        said += int(std::count_if(step.said.begin(), step.said.end(),
                                  [](const std::string& r) { return r.rfind("ScriptError", 0) == 0; }));
    }
    // Reports not said are not counted either.
    EXPECT_EQ(GetScriptErrorReportCount() - errorsBefore, said);
    // Outside the loading call every report is said.
    gReports.clear();
    ConsoleReport(0, "ScriptError", String(kept.c_str()));
    EXPECT_EQ(gReports, std::vector<std::string>{error});
    gCallError = kept;
    gFrameNumber = frameBefore;
    SetConsoleReportWatcher(before);
    ObjCache::SetLoadingCallEveryLoad(false);
}

namespace {
void* gHeldByTheCall = nullptr;
// A game's loading screen that plays the very resource being loaded: its load, and
// what it starts on the object, come before the load that ran it goes on.
void LoadingTheSameResource(const String& text) {
    gHeldByTheCall = Handle<TestRes>(text).GetHandleObjectPointer();
}
}  // namespace

TEST_F(CacheTest, ALoadingCallThatLoadsTheResourceBeingLoadedKeepsTheObjectItGot) {
    gHeldByTheCall = nullptr;
    ObjCache::SetLoadingCallRunner(&LoadingTheSameResource);
    ObjCache::SetLoadingCall("same.tres");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    Handle<TestRes> outer(String("same.tres"));
    void* const object = outer.GetHandleObjectPointer();
    ASSERT_NE(gHeldByTheCall, nullptr);
    // Not freed and read again under it: what the call started on it still holds it.
    EXPECT_EQ(object, gHeldByTheCall);
    EXPECT_TRUE(Cache().Contains("same.tres"));
}

namespace {
Handle<TestRes>* gSetAgain = nullptr;
int gSetAgainCount = 0;
bool gSetAnotherEachTime = false;
// A game's loading call that sets a key's value again by its name (AgentSetProperty),
// run by the load of that very value from the key's callback; or, every time, by
// another name.
void SettingTheValueAgain(const String& text) {
    const std::string name = gSetAnotherEachTime ? "other" + std::to_string(++gSetAgainCount) + ".tres" : text.c_str();
    *gSetAgain = Handle<TestRes>(String(name.c_str()));
}
}  // namespace

// Each way a handle's record is loaded, the record purged so that the value alone holds
// it: the call's rebinding dropped its last reference in the middle of its load.
TEST_F(CacheTest, ALoadingCallThatRebindsTheHandleBeingLoadedLeavesTheNewBinding) {
    enum Way { kDereference, kDependants, kSave, kRevert, kResolve };
    for (Way way : {kDereference, kDependants, kSave, kRevert, kResolve}) {
        SCOPED_TRACE(int(way));
        Handle<TestRes> value(String("shade.tres"));
        gSetAgain = &value;
        gSetAnotherEachTime = false;
        ASSERT_TRUE(Cache().Purge("shade.tres"));
        ObjCache::SetLoadingCallRunner(&SettingTheValueAgain);
        ObjCache::SetLoadingCall("shade.tres");
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        if (way == kDereference) {
            auto* object = static_cast<TestRes*>(value.GetHandleObjectPointer());
            ASSERT_NE(object, nullptr);
            EXPECT_STREQ(object->mName.c_str(), "shade.tres");
        } else if (way == kDependants) {
            HandleMetaOps::LoadDependantResources(value);
        } else if (way == kSave) {
            EXPECT_FALSE(value.Save());  // a resource made without a file has none to write
        } else if (way == kRevert) {
            EXPECT_TRUE(value.Revert(String()));
        } else {
            EXPECT_EQ(PropertySet::Resolve(value), nullptr);  // loaded, and no set
        }
        EXPECT_EQ(value.GetObjectName(), String("shade.tres"));
        EXPECT_TRUE(Cache().Contains("shade.tres"));
        gSetAgain = nullptr;
    }
}

TEST_F(CacheTest, ALoadingCallThatRebindsTheHandleAtEveryLoadEnds) {
    Handle<TestRes> value(String("shade.tres"));
    gSetAgain = &value;
    gSetAnotherEachTime = true;
    gSetAgainCount = 0;
    ASSERT_TRUE(Cache().Purge("shade.tres"));
    ObjCache::SetLoadingCallRunner(&SettingTheValueAgain);
    ObjCache::SetLoadingCall("shade.tres");
    ObjCache::SetLoadingCallEveryLoad(true);
    // The handle names what the last call set; that one loads on the next use.
    value.GetHandleObjectPointer();
    EXPECT_EQ(value.GetObjectName(), String(("other" + std::to_string(gSetAgainCount) + ".tres").c_str()));
    ObjCache::SetLoadingCallEveryLoad(false);
    gSetAgain = nullptr;
    gSetAnotherEachTime = false;
}

// Entries are made without walking their ordered bucket; every walk still sees
// them in order, those made during a walk included when they sort ahead of it.
TEST_F(CacheTest, WalksSeeEntriesMadeBeforeAndDuringThem) {
    for (int i = 0; i < 600; ++i) Cache().GetOrCreate(("w_" + std::to_string(i) + ".tres").c_str(), nullptr);
    HandleObjectInfo* end = gEmptyHandle.mpHandleObjectInfo;
    Ptr<Rec> first = Cache().IterateFirst();
    const std::string current = first->mObjectName.c_str();
    const int bucket = ObjCache::BucketIndex(current);
    // One name ahead in the walk's own bucket, one in a bucket already passed.
    std::string ahead, behind;
    for (int i = 0; ahead.empty() || (behind.empty() && bucket > 0); ++i) {
        std::string n = "z_" + std::to_string(i) + ".tres";
        if (ahead.empty() && ObjCache::BucketIndex(n) == bucket) ahead = n;
        if (behind.empty() && ObjCache::BucketIndex(n) < bucket) behind = n;
    }
    const int sizeBefore = Cache().GetBucketSize(bucket);
    Cache().GetOrCreate(ahead.c_str(), nullptr);
    if (!behind.empty()) Cache().GetOrCreate(behind.c_str(), nullptr);
    EXPECT_EQ(Cache().GetBucketSize(bucket), sizeBefore + 1);

    std::vector<std::string> walked{current};
    for (Ptr<Rec> r = Cache().IterateNext(); r.Get() != end; r = Cache().IterateNext())
        walked.push_back(r->mObjectName.c_str());
    EXPECT_NE(std::find(walked.begin(), walked.end(), ahead), walked.end());
    EXPECT_EQ(std::find(walked.begin(), walked.end(), behind), walked.end());
    std::vector<std::string> expected = walked;
    std::sort(expected.begin(), expected.end(), [](const std::string& x, const std::string& y) {
        int bx = ObjCache::BucketIndex(x), by = ObjCache::BucketIndex(y);
        return bx != by ? bx < by : x < y;
    });
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(walked.size(), size_t(EntryCount()) - (behind.empty() ? 0 : 1));
    EXPECT_TRUE(Cache().IsConsistent());
}
