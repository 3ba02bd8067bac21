// Handles and resource records: load on first dereference, the load states,
// reference and lock counting, comparison and order.
#include <cstdlib>
#include <cstring>

#include "TestResource.h"
#include "core/Set.h"
#include "resource/ReloadWhenFree.h"

using Rec = HandleObjectInfo;

TEST_F(CacheTest, DereferenceLoadsOnceAndAFailedLoadIsNotRetried) {
    Handle<TestRes> good(String("Good.tres"));
    EXPECT_EQ(good.mpHandleObjectInfo->GetState(), Rec::eLoadPending);
    EXPECT_FALSE(good.IsLoaded());
    ASSERT_NE(good.GetObject().Get(), nullptr);
    EXPECT_EQ(good->mName, "good.tres");
    EXPECT_TRUE(good.IsLoaded());
    good.GetHandleObjectPointer();
    EXPECT_EQ(World().loads["good.tres"], 1);

    Handle<TestRes> bad(String("bad.tres"));
    EXPECT_EQ(bad.GetHandleObjectPointer(), nullptr);
    EXPECT_EQ(mConsole.GetLevel(), 1);
    EXPECT_STREQ(mConsole.GetChannel(), "Cache");
    EXPECT_EQ(bad.GetHandleObjectPointer(), nullptr);
    EXPECT_FALSE(bad.mpHandleObjectInfo->EnsureLoaded(String()));
    EXPECT_EQ(World().loads["bad.tres"], 1);
    EXPECT_EQ(bad.mpHandleObjectInfo->GetState(), Rec::eLoadFailed);
    EXPECT_TRUE(Cache().Contains("bad.tres"));

    HandleBase null;
    EXPECT_EQ(null.GetHandleObjectPointer(), nullptr);
    EXPECT_EQ(null.GetObjectName(), "");
    EXPECT_FALSE(null.IsValidAnd(true));
    EXPECT_FALSE(null.Revert(String()));
}

TEST_F(CacheTest, UnloadRevertAndRequestReloadChangeTheState) {
    Handle<TestRes> h(String("a.tres"));
    TestRes* first = h.GetObject().Get();
    h.mpHandleObjectInfo->Unload();
    EXPECT_EQ(h.mpHandleObjectInfo->GetState(), Rec::eUnloaded | Rec::eLoadPending);
    EXPECT_EQ(World().destroyed, 1);
    EXPECT_FALSE(h.IsLoaded());
    EXPECT_TRUE(h.IsValidAnd(true));
    EXPECT_EQ(World().loads["a.tres"], 1);  // IsValidAnd did not load
    EXPECT_NE(h.GetObject().Get(), nullptr);
    EXPECT_EQ(World().loads["a.tres"], 2);

    // A reload request keeps the object for dereferences until a direct load.
    TestRes* second = h.GetObject().Get();
    h.mpHandleObjectInfo->RequestReload();
    EXPECT_EQ(h.GetObject().Get(), second);
    EXPECT_EQ(World().loads["a.tres"], 2);
    EXPECT_TRUE(h.mpHandleObjectInfo->EnsureLoaded(String()));
    EXPECT_EQ(World().loads["a.tres"], 3);
    EXPECT_EQ(World().destroyed, 2);
    (void)first;

    // Revert from another file: the object keeps its resource name.
    EXPECT_TRUE(h.Revert(String("other.tres")));
    EXPECT_EQ(World().loads["other.tres"], 1);
    EXPECT_EQ(h->mName, "other.tres");
    EXPECT_EQ(World().lastSetName, "a.tres");
    // Revert answers true even when the load fails.
    EXPECT_TRUE(h.Revert(String("bad.tres")));
    EXPECT_EQ(h.GetHandleObjectPointer(), nullptr);
    EXPECT_EQ(h.mpHandleObjectInfo->GetState(), Rec::eLoadFailed);

    // The shared empty record has no class: it stays failed.
    HandleBase empty = gEmptyHandle;
    EXPECT_TRUE(empty.Revert(String()));
    empty.mpHandleObjectInfo->RequestReload();
    EXPECT_EQ(empty.GetHandleObjectPointer(), nullptr);
    EXPECT_EQ(empty.mpHandleObjectInfo->GetState(), Rec::eLoadFailed);
}

TEST_F(CacheTest, CountsDecidePurgeListMembership) {
    Load("a.tres");
    Rec* a = Cache().Find("a.tres").mpHandleObjectInfo;
    EXPECT_EQ(a->mHandleCount, 1);
    EXPECT_TRUE(a->HasFlags(Rec::eOnPurgeList));
    EXPECT_EQ(PurgeList(), std::vector<std::string>{"a.tres"});
    {
        HandleBase h = Cache().Find("a.tres");
        EXPECT_EQ(a->mHandleCount, 2);
        EXPECT_TRUE(PurgeList().empty());
        // Locked while held: on release it does not join the list.
        a->ModifyLockCount(+1);
    }
    EXPECT_TRUE(PurgeList().empty());
    a->ModifyLockCount(-1);
    EXPECT_TRUE(PurgeList().empty());  // only a count change moves it
    { HandleBase h = Cache().Find("a.tres"); }
    EXPECT_EQ(PurgeList(), std::vector<std::string>{"a.tres"});
    // Locking a listed record leaves it listed.
    a->ModifyLockCount(+1);
    EXPECT_EQ(PurgeList(), std::vector<std::string>{"a.tres"});
    a->ModifyLockCount(-1);

    // Script locks are counted references.
    MetaClassDescription* recordClass = GetMetaClassDescription<HandleObjectInfo>();
    PerformMetaOperation(a, recordClass, nullptr, eMetaOpScriptLock, nullptr, nullptr);
    EXPECT_EQ(a->mHandleCount, 2);
    EXPECT_EQ(a->mScriptLockCount, 1);
    PerformMetaOperation(a, recordClass, nullptr, eMetaOpScriptUnlock, nullptr, nullptr);
    EXPECT_EQ(a->mHandleCount, 1);
    String text;
    PerformMetaOperation(a, recordClass, nullptr, eMetaOpToString, nullptr, &text);
    EXPECT_EQ(text, "a.tres");
    PerformMetaOperation(a, recordClass, nullptr, eMetaOpGetObjectName, nullptr, &text);
    EXPECT_EQ(text, "Cached Object: a.tres");
}

TEST_F(CacheTest, LockOperationsRunOnTheEdgesOnly) {
    Handle<TestRes> h(String("a.tres"));
    {
        HandleLock<TestRes> lock(h);  // taken before the object exists
        EXPECT_EQ(World().locks, 0);
        h.GetHandleObjectPointer();
        EXPECT_EQ(World().locks, 1);
        HandleLock<TestRes> copy(lock);
        HandleLock<TestRes> other;
        other = h;
        EXPECT_EQ(h.mpHandleObjectInfo->mLockCount, 3);
        other = copy;  // same record again: stays locked throughout
        EXPECT_EQ(h.mpHandleObjectInfo->mLockCount, 3);
        EXPECT_EQ(World().locks, 1);
        EXPECT_EQ(World().unlocks, 0);
    }
    EXPECT_EQ(h.mpHandleObjectInfo->mLockCount, 0);
    EXPECT_EQ(h.mpHandleObjectInfo->mHandleCount, 2);
    EXPECT_EQ(World().unlocks, 1);
}

// Holders that lock an object point into it: while they do, Unload and Revert
// leave it as it is and answer false, and a purge takes the entry out of the
// cache but leaves the object to them until their handles go.
TEST_F(CacheTest, AnObjectInUseOutlivesUnloadRevertAndPurgeUntilItsHoldersGo) {
    Load("a.tres");
    Load("b.tres");
    Rec* a = Cache().Find("a.tres").mpHandleObjectInfo;
    {
        HandleLock<TestRes> holder(Handle<TestRes>(String("a.tres")));
        TestRes* object = holder.GetObject().Get();
        EXPECT_FALSE(a->Unload());
        EXPECT_FALSE(a->Revert(String()));
        EXPECT_FALSE(holder.Revert(String("other.tres")));
        EXPECT_EQ(a->mpObject, object);
        EXPECT_EQ(a->GetState(), Rec::eLoaded);
        EXPECT_EQ(World().loads["a.tres"], 1);
        EXPECT_EQ(World().loads["other.tres"], 0);
        EXPECT_EQ(World().destroyed, 0);

        Cache().Purge("a.tres");
        EXPECT_FALSE(Cache().Contains("a.tres"));
        EXPECT_EQ(holder.GetObject().Get(), object);
        EXPECT_EQ(World().destroyed, 0);
    }
    EXPECT_EQ(World().destroyed, 1);  // with the holder's handle
    EXPECT_EQ(World().unlocks, 1);

    // Unlocked, an object goes as before.
    Rec* b = Cache().Find("b.tres").mpHandleObjectInfo;
    { HandleLock<TestRes> gone(Handle<TestRes>(String("b.tres"))); }
    EXPECT_TRUE(b->Unload());
    EXPECT_EQ(b->GetState(), Rec::eUnloaded | Rec::eLoadPending);
    EXPECT_EQ(World().destroyed, 2);
    EXPECT_TRUE(b->Unload());  // nothing left to unload is no refusal
}

// A resource whose file changed under it: unloaded at once when free. Held, it is unloaded
// as its last lock goes, and never leaves the cache meanwhile: a second holder finds the
// one the first holds, and a handle bound to it reads the file again into the cache's
// record, so that no handle ever holds a copy of its own.
TEST_F(CacheTest, AResourceToReadAgainStaysInTheCacheUntilItsLastLockGoes) {
    Load("free.tres");
    Rec* free = Cache().Find("free.tres").mpHandleObjectInfo;
    ReloadWhenFree(*free);
    EXPECT_EQ(free->GetState(), Rec::eUnloaded | Rec::eLoadPending);
    EXPECT_EQ(Cache().Find("free.tres").mpHandleObjectInfo, free);
    EXPECT_EQ(World().destroyed, 1);

    Handle<TestRes> kept(String("held.tres"));
    {
        HandleLock<TestRes> holder(kept);
        TestRes* old = holder.GetObject().Get();
        ReloadWhenFree(*kept.mpHandleObjectInfo);
        {
            // A second holder in the same frame, before the first lets go.
            HandleLock<TestRes> next(Handle<TestRes>(String("held.tres")));
            EXPECT_EQ(next.mpHandleObjectInfo, kept.mpHandleObjectInfo);
            EXPECT_EQ(next.GetObject().Get(), old);
        }
        EXPECT_EQ(holder.GetObject().Get(), old);
        EXPECT_EQ(World().destroyed, 1);
        EXPECT_EQ(World().loads["held.tres"], 1);
    }
    EXPECT_EQ(World().destroyed, 2);
    EXPECT_EQ(Cache().Find("held.tres").mpHandleObjectInfo, kept.mpHandleObjectInfo);
    EXPECT_NE(kept.GetObject().Get(), nullptr);
    EXPECT_EQ(World().loads["held.tres"], 2);
}

TEST_F(CacheTest, HandlesCompareByObjectThenRecordAndOrderByName) {
    EXPECT_TRUE(HandleBase() == HandleBase());
    Handle<TestRes> a(String("a.tres")), b(String("b.tres"));
    EXPECT_FALSE(a == HandleBase());
    EXPECT_FALSE(a == b);  // neither loaded: different records
    EXPECT_TRUE(a == Handle<TestRes>(String("A.TRES")));

    // Two records wrapping one object compare equal.
    TestRes object;
    HandleBase w1(Rec::Create("w1", GetMetaClassDescription<TestRes>(), &object));
    HandleBase w2(Rec::Create("w2", GetMetaClassDescription<TestRes>(), &object));
    EXPECT_TRUE(w1 == w2);
    a.GetHandleObjectPointer();
    EXPECT_FALSE(a == w1);

    // Re-assigning the only reference to its own record keeps the record.
    HandleBase& itself = w1;  // through a reference: clang warns on a written self-assignment
    w1 = itself;
    w1 = w1.GetHandleObjectInfo();
    EXPECT_EQ(w1.GetObjectName(), "w1");
    EXPECT_EQ(w1.mpHandleObjectInfo->mHandleCount, 1);

    Set<HandleBase> ordered;
    ordered.insert(b);
    ordered.insert(w2);
    ordered.insert(a);
    ordered.insert(HandleBase());
    std::vector<std::string> names;
    for (const HandleBase& h : ordered) names.push_back(h.GetObjectName().c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"", "a.tres", "b.tres", "w2"}));
    EXPECT_TRUE(a < String("a.tresx"));
    EXPECT_TRUE(a <= String("a.tres"));
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(b >= String("a.tres"));
}

TEST_F(CacheTest, AResourceThatNamesItselfSeesNullDuringItsOwnLoad) {
    World().deps["self.tres"] = {"self.tres"};
    Handle<TestRes> h(String("self.tres"));
    ASSERT_NE(h.GetObject().Get(), nullptr);
    EXPECT_TRUE(h->mbSawSelfNull);
    EXPECT_EQ(World().loads["self.tres"], 1);
    EXPECT_TRUE(h->mDeps[0] == h);
    // It keeps itself alive: the shutdown leaves it and reports it.
    h.Clear();
    Cache().PurgeUnreferenced();
    EXPECT_TRUE(Cache().Contains("self.tres"));
    Cache().Purge("self.tres");  // unloading drops its own handle
    EXPECT_EQ(World().destroyed, 1);
}

// The load notices the handles it bound to its own record and says so on the
// debug output.
TEST_F(CacheTest, ALoadThatBindsItsOwnRecordComposesTheCircularReferenceText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    World().deps["self.tres"] = {"self.tres"};
    // The setting is read once per process: the child that runs the load starts with it.
    setenv("VQ_DEBUG_OUTPUT", "1", 1);
    auto load = [](const char* name) {
        Handle<TestRes> h{String(name)};
        std::_Exit(h.GetObject().Get() ? 0 : 1);
    };
    EXPECT_EXIT(load("self.tres"), testing::ExitedWithCode(0), "Object \"self\\.tres\" created circular reference\\.");
    unsetenv("VQ_DEBUG_OUTPUT");
}
