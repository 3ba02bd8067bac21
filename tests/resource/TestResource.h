#pragma once
// Small resource classes for the handle and cache tests: they load without any
// file, from a table the test fills in (names that fail, handles each resource
// holds to others, bytes of payload), and count what the cache does to them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/EngineHeap.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaSerialize.h"
#include "resource/HandleBase.h"
#include "resource/ObjCache.h"

struct TestWorld {
    std::map<std::string, std::vector<std::string>> deps;  // lower-case name -> names it holds
    std::map<std::string, size_t> payload;                 // lower-case name -> bytes it allocates
    std::map<std::string, int> loads;                      // file name asked -> load count
    int destroyed = 0, locks = 0, unlocks = 0, setNames = 0;
    std::string lastSetName;

    static TestWorld& Get() {
        static TestWorld world;
        return world;
    }
};

struct TestRes {
    String mName;
    std::vector<HandleBase> mDeps;
    void* mpPayload = nullptr;
    // What its own handles to itself saw during the load.
    bool mbSawSelfNull = false;

    ~TestRes() {
        ++TestWorld::Get().destroyed;
        EngineFree(mpPayload);
    }

    static MetaOpResult Load(void*, MetaClassDescription* cls, MetaMemberDescription*, void* userData) {
        auto* request = static_cast<MetaLoadRequest*>(userData);
        TestWorld& world = TestWorld::Get();
        std::string name(request->mName.c_str());
        ++world.loads[name];
        if (name.find("bad") != std::string::npos) return eMetaOpFail;
        auto* res = static_cast<TestRes*>(cls->New());
        res->mName = request->mName;
        if (auto it = world.payload.find(name); it != world.payload.end()) {
            res->mpPayload = EngineAlloc(it->second);
            std::memset(res->mpPayload, 1, it->second);
        }
        for (const std::string& dep : world.deps[name]) {
            HandleBase h;
            h.SetFromName(String(dep.c_str()), nullptr);
            // Loads what it depends on, as resources do.
            bool loaded = h.GetHandleObjectPointer() != nullptr;
            if (dep == name) res->mbSawSelfNull = !loaded;
            res->mDeps.push_back(h);
        }
        request->mbLoaded = 1;
        request->mpObject = res;
        return eMetaOpSuccess;
    }
    static MetaOpResult Lock(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
        ++TestWorld::Get().locks;
        return eMetaOpSuccess;
    }
    static MetaOpResult Unlock(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
        ++TestWorld::Get().unlocks;
        return eMetaOpSuccess;
    }
    static MetaOpResult SetName(void*, MetaClassDescription*, MetaMemberDescription*, void* userData) {
        ++TestWorld::Get().setNames;
        TestWorld::Get().lastSetName = static_cast<String*>(userData)->c_str();
        return eMetaOpSuccess;
    }

    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<TestRes> r;
        r.Resource("tres", "Test Resource");
        r.Operation<eMetaOpLoad>("Load", &TestRes::Load);
        r.Operation<eMetaOpResourceLock>("Lock", &TestRes::Lock);
        r.Operation<eMetaOpResourceUnlock>("Unlock", &TestRes::Unlock);
        r.Operation<eMetaOpSetObjectName>("SetName", &TestRes::SetName);
        return r.Done();
    }
};
template <> struct MetaTypeName<TestRes> : MetaNamed<"class TestRes"> {};

// A second class, for names whose class is given rather than found.
struct TestOther : TestRes {
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<TestOther> r;
        r.Resource("toth", "Other Test Resource");
        r.Operation<eMetaOpLoad>("Load", &TestRes::Load);
        return r.Done();
    }
};
template <> struct MetaTypeName<TestOther> : MetaNamed<"class TestOther"> {};

class CacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestWorld::Get() = TestWorld();
        GetMetaClassDescription<TestRes>();
        GetMetaClassDescription<TestOther>();
        ConsoleBase::SetGlobal(&mConsole);
        mCache = std::make_unique<ObjCache>();
    }
    void TearDown() override {
        mCache->Shutdown();
        mCache.reset();
        ConsoleBase::SetGlobal(nullptr);
        ObjCache::SetLoadingCall("");
        ObjCache::SetLoadingCallRunner(nullptr);
    }

    TestWorld& World() { return TestWorld::Get(); }
    ObjCache& Cache() { return *mCache; }
    int EntryCount() {
        int n = 0;
        for (int b = 0; b < ObjCache::kBucketCount; ++b) n += mCache->GetBucketSize(b);
        EXPECT_EQ(n, mCache->GetEntryCount());
        return n;
    }
    // Names of the purge list from the head (oldest), the shared empty record left out.
    std::vector<std::string> PurgeList() {
        std::vector<std::string> names;
        for (HandleObjectInfo* r = gPurgeList.mpHead; r; r = LinkedList<HandleObjectInfo>::Next(r))
            if (r != gEmptyHandle.mpHandleObjectInfo) names.push_back(r->mObjectName.c_str());
        return names;
    }
    // Caches and loads a resource, leaving only the cache's reference.
    void Load(const char* name) {
        Handle<TestRes> h(name);
        ASSERT_NE(h.GetObject().Get(), nullptr) << name;
    }

    ConsoleBase mConsole;
    std::unique_ptr<ObjCache> mCache;
};
