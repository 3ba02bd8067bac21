#include <gtest/gtest.h>

#include <memory>

#include "app/Console.h"
#include "resource/HandleMeta.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"

namespace {

int gDependantRuns = 0;

// Two resource classes: the first loads from nothing (its names with "bad" fail)
// and counts its LoadDependantResources calls; the second never loads.
struct MetaTestSkl {
    static MetaOpResult Load(void*, MetaClassDescription* cls, MetaMemberDescription*, void* userData) {
        auto* request = static_cast<MetaLoadRequest*>(userData);
        if (request->mName.find("bad") != String::npos) return eMetaOpFail;
        request->mbLoaded = 1;
        request->mpObject = cls->New();
        return eMetaOpSuccess;
    }
    static MetaOpResult Dependants(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
        ++gDependantRuns;
        return eMetaOpSuccess;
    }
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<MetaTestSkl> r;
        r.Resource("mtskl", "Test Skeleton");
        r.Operation<eMetaOpLoad>("Load", &MetaTestSkl::Load);
        r.Operation<eMetaOpLoadDependantResources>("Dependants", &MetaTestSkl::Dependants);
        return r.Done();
    }
    int mValue = 0;
};
struct MetaTestAnm {
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<MetaTestAnm> r;
        r.Resource("mtanm", "Test Animation");
        return r.Done();
    }
    int mValue = 0;
};

}  // namespace

template <> struct MetaTypeName<MetaTestSkl> : MetaNamed<"class MetaTestSkl"> {};
template <> struct MetaTypeName<MetaTestAnm> : MetaNamed<"class MetaTestAnm"> {};

namespace {

using SklHandle = Handle<MetaTestSkl>;
using SklLock = HandleLock<MetaTestSkl>;

class HandleMetaTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetMetaClassDescription<MetaTestSkl>();
        GetMetaClassDescription<MetaTestAnm>();
        ConsoleBase::SetGlobal(&mConsole);
        mCache = std::make_unique<ObjCache>();
        gDependantRuns = 0;
    }
    void TearDown() override {
        mCache->Shutdown();
        mCache.reset();
        ConsoleBase::SetGlobal(nullptr);
    }

    template <class H>
    static void Op(H& handle, int32_t id, void* userData) {
        PerformMetaOperation(&handle, GetMetaClassDescription<H>(), nullptr, id, nullptr, userData);
    }
    template <class H, class S>
    static void ConvertFrom(H& handle, S& source) {
        MetaConvertFromInfo info{&source, GetMetaClassDescription<S>()};
        PerformMetaOperation(&handle, GetMetaClassDescription<H>(), nullptr, eMetaOpConvertFrom,
                             MetaOp_ConvertFromDefault, &info);
    }
    static HandleObjectInfo* Record(const char* name) {
        return gpObjCache->Find(String(name)).mpHandleObjectInfo;
    }

    ConsoleBase mConsole;
    std::unique_ptr<ObjCache> mCache;
};

TEST_F(HandleMetaTest, HandleTypesAreDescribedClasses) {
    MetaClassDescription* handle = GetMetaClassDescription<Handle<PropertySet>>();
    EXPECT_STREQ(handle->mpTypeName, "class Handle<class PropertySet>");
    EXPECT_EQ(handle->mFlags & 0x20004u, 0x20004u);
    EXPECT_EQ(handle->mClassSize, int32_t(sizeof(void*)));
    ASSERT_NE(handle->mpFirstMember, nullptr);
    EXPECT_STREQ(handle->mpFirstMember->mpName, "mpHandleObjectInfo");
    EXPECT_STREQ(handle->mpFirstMember->mpDeclaredType->name(), "class Ptr<class HandleObjectInfo>");
    EXPECT_EQ(handle->mpFirstMember->mpNextMember, nullptr);

    MetaClassDescription* lock = GetMetaClassDescription<HandleLock<PropertySet>>();
    EXPECT_STREQ(lock->mpTypeName, "class HandleLock<class PropertySet>");
    EXPECT_EQ(lock->mFlags & 0x20004u, 0x4u);
    EXPECT_EQ(lock->mpFirstMember, nullptr);
    EXPECT_STREQ(GetMetaClassDescription<HandleBase>()->mpTypeName, "class HandleBase");
}

TEST_F(HandleMetaTest, FromStringBindsWithTheHandlesClassAndToStringGivesTheName) {
    SklHandle handle;
    String name("walk.mtanm");
    Op(handle, eMetaOpFromString, &name);
    ASSERT_NE(handle.mpHandleObjectInfo, nullptr);
    EXPECT_EQ(handle.GetTypeDescription(), GetMetaClassDescription<MetaTestSkl>());
    EXPECT_FALSE(handle.IsLoaded());
    HandleObjectInfo* first = handle.mpHandleObjectInfo;
    EXPECT_EQ(first->mHandleCount, 2);  // the cache's and the handle's

    String other("other.mtskl");
    Op(handle, eMetaOpFromString, &other);
    EXPECT_EQ(first->mHandleCount, 1);
    EXPECT_EQ(handle.mpHandleObjectInfo->mHandleCount, 2);
    String text;
    Op(handle, eMetaOpToString, &text);
    EXPECT_STREQ(text.c_str(), "other.mtskl");

    // The empty text binds the shared empty record.
    String empty;
    Op(handle, eMetaOpFromString, &empty);
    EXPECT_EQ(handle.mpHandleObjectInfo, gEmptyHandle.mpHandleObjectInfo);
    SklHandle null;
    Op(null, eMetaOpToString, &text);
    EXPECT_TRUE(text.empty());
}

TEST_F(HandleMetaTest, ConversionsTakeTextsAndHandlesAndReportTheRest) {
    SklHandle handle;
    String name("a.mtskl");
    ConvertFrom(handle, name);
    EXPECT_EQ(handle.mpHandleObjectInfo, Record("a.mtskl"));

    Handle<MetaTestAnm> anim(String("b.mtanm"));
    ConvertFrom(handle, anim);  // another handle type: reported, unchanged
    EXPECT_EQ(handle.mpHandleObjectInfo, Record("a.mtskl"));
    SklHandle same(String("c.mtskl"));
    ConvertFrom(handle, same);
    EXPECT_EQ(handle.mpHandleObjectInfo, Record("a.mtskl"));

    HandleBase untyped;
    ConvertFrom(untyped, anim);
    EXPECT_EQ(untyped.mpHandleObjectInfo, anim.mpHandleObjectInfo);
    int number = 3;
    ConvertFrom(untyped, number);
    EXPECT_EQ(untyped.mpHandleObjectInfo, anim.mpHandleObjectInfo);
}

TEST_F(HandleMetaTest, LockCountsFollowTheLockedHandle) {
    String a("a.mtskl"), b("b.mtskl");
    {
        SklLock lock;
        Op(lock, eMetaOpFromString, &a);
        EXPECT_EQ(Record("a.mtskl")->mLockCount, 1);
        Op(lock, eMetaOpFromString, &b);
        EXPECT_EQ(Record("a.mtskl")->mLockCount, 0);
        EXPECT_EQ(Record("b.mtskl")->mLockCount, 1);
        // The same name again keeps the one lock.
        Op(lock, eMetaOpFromString, &b);
        EXPECT_EQ(Record("b.mtskl")->mLockCount, 1);

        SklHandle plain(a);
        ConvertFrom(lock, plain);
        EXPECT_EQ(Record("a.mtskl")->mLockCount, 1);
        EXPECT_EQ(Record("b.mtskl")->mLockCount, 0);
        ConvertFrom(lock, b);
        EXPECT_EQ(Record("b.mtskl")->mLockCount, 1);
        int number = 1;
        ConvertFrom(lock, number);
        EXPECT_EQ(lock.mpHandleObjectInfo, Record("b.mtskl"));
        EXPECT_EQ(Record("a.mtskl")->mLockCount, 0);
    }
    EXPECT_EQ(Record("b.mtskl")->mLockCount, 0);
}

TEST_F(HandleMetaTest, ObjectStateAndEquivalenceGoByNameAndRecord) {
    SklHandle cached(String("x.mtskl"));
    SklHandle loose(HandleObjectInfo::Create(String("x.mtskl"), GetMetaClassDescription<MetaTestSkl>(), nullptr).Get());
    MetaObjectStateInfo s1{7, false}, s2{7, false}, s3{7, false};
    Op(cached, eMetaOpObjectState, &s1);
    Op(loose, eMetaOpObjectState, &s2);
    EXPECT_EQ(s1.mChecksum, s2.mChecksum);
    EXPECT_NE(s1.mChecksum, 7u);
    SklHandle null;
    Op(null, eMetaOpObjectState, &s3);
    EXPECT_EQ(s3.mChecksum, 7u);

    MetaEquivalenceInfo eq{false, &loose};
    Op(cached, eMetaOpEquivalence, &eq);
    EXPECT_FALSE(eq.mbEqual);
    SklHandle again(String("x.mtskl"));
    eq = {false, &again};
    Op(cached, eMetaOpEquivalence, &eq);
    EXPECT_TRUE(eq.mbEqual);
}

TEST_F(HandleMetaTest, LoadDependantResourcesLoadsAndRunsTheClassOperation) {
    SklHandle good(String("good.mtskl")), bad(String("bad.mtskl"));
    Op(good, eMetaOpLoadDependantResources, nullptr);
    EXPECT_TRUE(good.IsLoaded());
    EXPECT_EQ(gDependantRuns, 1);
    Op(bad, eMetaOpLoadDependantResources, nullptr);
    Op(bad, eMetaOpLoadDependantResources, nullptr);
    EXPECT_EQ(gDependantRuns, 1);
    EXPECT_TRUE(bad.mpHandleObjectInfo->HasFlags(HandleObjectInfo::eLoadFailed));
}

}  // namespace
