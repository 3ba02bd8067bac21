/*
 * Exercises the operations that handles offer through their class descriptions: binding from text,
 * conversion, comparison, loading and streaming. Two small resource classes and a holder with
 * handle members stand in for game types. The fixture puts a fresh object cache and console in
 * place for each test, and most checks compare record pointers and counts in that cache. Stream
 * tests write handles to a file, replace the cache, and read them back, so that a binding must
 * come from the stored name. The last test runs many ways of binding a name that belongs to
 * another class and watches the console for the reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Console.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"
#include "meta/StreamTestSupport.h"
#include "resource/FileSystemReport.h"
#include "resource/HandleMeta.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"

namespace {

// Global because the operations that count in it are static functions with no place for state.
// SetUp sets it back to zero for each test.
int gDependantRuns = 0;

// Two resource classes: the first loads from nothing (its names with "bad" fail)
// and counts its LoadDependantResources calls; the second never loads.
struct MetaTestSkl {
    // The request arrives as the untyped user data. On success the new object is handed over in
    // the request; a failed name leaves the request untouched, so no object is made that nobody
    // would own.
    static MetaOpResult Load(void*, MetaClassDescription* cls, MetaMemberDescription*, void* userData) {
        auto* request = static_cast<MetaLoadRequest*>(userData);
        if (request->mName.find("bad") != String::npos) return eMetaOpFail;
        request->mbLoaded = 1;
        request->mpObject = cls->New();
        // A skeleton whose file names another: it binds it while it is read.
        if (request->mName.find("naming") != String::npos) static_cast<MetaTestSkl*>(request->mpObject)->Name();
        return eMetaOpSuccess;
    }
    // Defined further down, because it uses a handle of this class, which needs the class's type
    // name to be specialised first.
    void Name();
    // Counts its runs, so a test can tell whether the operation reached the class or stopped at
    // the handle.
    static MetaOpResult Dependants(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
        ++gDependantRuns;
        return eMetaOpSuccess;
    }
    // The first text given to Resource is the file extension, which is how a name such as
    // "a.mtskl" leads to this class when the handle itself does not say.
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<MetaTestSkl> r;
        r.Resource("mtskl", "Test Skeleton");
        r.Operation<eMetaOpLoad>("Load", &MetaTestSkl::Load);
        r.Operation<eMetaOpLoadDependantResources>("Dependants", &MetaTestSkl::Dependants);
        return r.Done();
    }
    int mValue = 0;
};
// Registers no load operation, as the tests use it just to have a second class that names can
// belong to.
struct MetaTestAnm {
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<MetaTestAnm> r;
        r.Resource("mtanm", "Test Animation");
        return r.Done();
    }
    int mValue = 0;
};

// A class whose members the default serialiser writes.
struct MetaTestHolder {
    // The registration below lists this member before the locked one, and the stream holds them in
    // that order.
    Handle<MetaTestSkl> mSkeleton;
    HandleLock<MetaTestSkl> mLocked;
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<MetaTestHolder> r;
        r.Member<&MetaTestHolder::mSkeleton>("mSkeleton");
        r.Member<&MetaTestHolder::mLocked>("mLocked");
        return r.Done();
    }
};

}  // namespace

// The specialisations have to stand outside the unnamed namespace, which is why it is closed here
// and opened again below. They must also come before the first use of the types' descriptions.
// These names appear word for word in the reports checked at the end.
template <> struct MetaTypeName<MetaTestHolder> : MetaNamed<"class MetaTestHolder"> {};
template <> struct MetaTypeName<MetaTestSkl> : MetaNamed<"class MetaTestSkl"> {};
template <> struct MetaTypeName<MetaTestAnm> : MetaNamed<"class MetaTestAnm"> {};

namespace {

using SklHandle = Handle<MetaTestSkl>;
using SklLock = HandleLock<MetaTestSkl>;

// Binds an animation's name as a skeleton, a mismatch on purpose. The handle is gone at the end of
// the line; what counts is the report made while the skeleton is being loaded.
void MetaTestSkl::Name() { SklHandle named(String("other.mtanm")); }

class HandleMetaTest : public ::testing::Test {
protected:
    // Asking for the descriptions registers both classes before any name is bound, so their
    // extensions are known to the cache.
    void SetUp() override {
        GetMetaClassDescription<MetaTestSkl>();
        GetMetaClassDescription<MetaTestAnm>();
        ConsoleBase::SetGlobal(&mConsole);
        mCache = std::make_unique<ObjCache>();
        gDependantRuns = 0;
    }
    // The cache is shut down and destroyed while the console is still in place, the reverse of the
    // order in SetUp.
    void TearDown() override {
        mCache->Shutdown();
        mCache.reset();
        ConsoleBase::SetGlobal(nullptr);
    }

    // Runs an operation through the description of the handle's own static type, so a lock goes
    // through the lock's operations and not those of a plain handle. No default handler is passed.
    template <class H>
    static void Op(H& handle, int32_t id, void* userData) {
        PerformMetaOperation(&handle, GetMetaClassDescription<H>(), nullptr, id, nullptr, userData);
    }
    // Passes the source together with the description of its class, by which the operation can
    // tell a text, a handle and a number apart. The default conversion is given as the fallback.
    template <class H, class S>
    static void ConvertFrom(H& handle, S& source) {
        MetaConvertFromInfo info{&source, GetMetaClassDescription<S>()};
        PerformMetaOperation(&handle, GetMetaClassDescription<H>(), nullptr, eMetaOpConvertFrom,
                             MetaOp_ConvertFromDefault, &info);
    }
    // The pointer is borrowed: it takes no count that a test would have to give back, so a test
    // can compare counts exactly.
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
    // A handle is as large as one pointer, so it can hold nothing besides the pointer to its
    // record.
    EXPECT_EQ(handle->mClassSize, int32_t(sizeof(void*)));
    ASSERT_NE(handle->mpFirstMember, nullptr);
    EXPECT_STREQ(handle->mpFirstMember->mpName, "mpHandleObjectInfo");
    EXPECT_STREQ(handle->mpFirstMember->mpDeclaredType->name(), "class Ptr<class HandleObjectInfo>");
    EXPECT_EQ(handle->mpFirstMember->mpNextMember, nullptr);

    MetaClassDescription* lock = GetMetaClassDescription<HandleLock<PropertySet>>();
    EXPECT_STREQ(lock->mpTypeName, "class HandleLock<class PropertySet>");
    // Two bits are looked at: the plain handle has both of them, the lock has 0x4 without 0x20000.
    // The lock also lists no member of its own.
    EXPECT_EQ(lock->mFlags & 0x20004u, 0x4u);
    EXPECT_EQ(lock->mpFirstMember, nullptr);
    EXPECT_STREQ(GetMetaClassDescription<HandleBase>()->mpTypeName, "class HandleBase");
}

// The record pointer is never stored: its type carries the not-serialised flag, so a
// handle's version information lists no member; stored operation names keep their quotes.
TEST_F(HandleMetaTest, RecordPointerTypeIsNotSerialisedAndOperationNamesAreQuoted) {
    MetaClassDescription* ptr = GetMetaClassDescription<Ptr<HandleObjectInfo>>();
    // Compared whole and not by a mask, so any further flag on this type would fail the test.
    EXPECT_EQ(ptr->mFlags, 0x1u);
    EXPECT_EQ(ptr->mClassSize, int32_t(sizeof(Ptr<HandleObjectInfo>)));
    ASSERT_NE(ptr->mOperations[eMetaOpAddToPanel], nullptr);
    EXPECT_STREQ(ptr->mOperations[eMetaOpAddToPanel]->mpName, "\"MetaOp_AddToPanel\"");

    MetaClassDescription* handle = GetMetaClassDescription<Handle<PropertySet>>();
    SerializedVersionInfo* info = handle->GetSerializedVersionInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mMembers.GetSize(), 0);

    // The names are compared whole, with the quotes as part of the text. Some end in "ID" and some
    // do not, so an entry here cannot be worked out from the operation's constant.
    struct Named { MetaClassDescription* cls; int32_t id; const char* name; };
    for (const Named& n : {Named{handle, eMetaOpSerialize, "\"MetaOp_Serialize\""},
                           Named{handle, eMetaOpLoadDependantResources, "\"MetaOp_LoadDependantResourcesID\""},
                           Named{GetMetaClassDescription<HandleBase>(), eMetaOpConvertFrom, "\"MetaOp_ConvertFrom\""},
                           Named{GetMetaClassDescription<HandleObjectInfo>(), eMetaOpToString, "\"MetaOp_ToStringID\""},
                           Named{GetMetaClassDescription<PropertySet>(), eMetaOpSerialize, "\"MetaOp_Serialize\""}}) {
        ASSERT_NE(n.cls->mOperations[n.id], nullptr) << n.name;
        EXPECT_STREQ(n.cls->mOperations[n.id]->mpName, n.name);
    }
}

TEST_F(HandleMetaTest, FromStringBindsWithTheHandlesClassAndToStringGivesTheName) {
    SklHandle handle;
    String name("walk.mtx");  // an extension no class has: the handle's class decides
    Op(handle, eMetaOpFromString, &name);
    ASSERT_NE(handle.mpHandleObjectInfo, nullptr);
    EXPECT_EQ(handle.GetTypeDescription(), GetMetaClassDescription<MetaTestSkl>());
    EXPECT_FALSE(handle.IsLoaded());
    HandleObjectInfo* first = handle.mpHandleObjectInfo;
    EXPECT_EQ(first->mHandleCount, 2);  // the cache's and the handle's

    String other("other.mtskl");
    Op(handle, eMetaOpFromString, &other);
    // Binding another name gives back the handle's count, so the old record falls from 2 to 1, the
    // cache's own.
    EXPECT_EQ(first->mHandleCount, 1);
    EXPECT_EQ(handle.mpHandleObjectInfo->mHandleCount, 2);
    String text;
    Op(handle, eMetaOpToString, &text);
    EXPECT_STREQ(text.c_str(), "other.mtskl");

    // The empty text binds the shared empty record.
    String empty;
    Op(handle, eMetaOpFromString, &empty);
    // This is a real record shared by empty handles, which is not the same as a null pointer.
    EXPECT_EQ(handle.mpHandleObjectInfo, gEmptyHandle.mpHandleObjectInfo);
    SklHandle null;
    Op(null, eMetaOpToString, &text);
    // The text still held "other.mtskl" from the call above, so its being empty proves that the
    // operation wrote to it.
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
    // Even a handle of the same class is not taken by a typed handle's conversion, so it stays on
    // "a.mtskl".
    SklHandle same(String("c.mtskl"));
    ConvertFrom(handle, same);
    EXPECT_EQ(handle.mpHandleObjectInfo, Record("a.mtskl"));

    // The untyped handle has no class to insist on, so it takes over the record of a typed one.
    HandleBase untyped;
    ConvertFrom(untyped, anim);
    EXPECT_EQ(untyped.mpHandleObjectInfo, anim.mpHandleObjectInfo);
    // A number is neither a text nor a handle, and the binding made before stays.
    int number = 3;
    ConvertFrom(untyped, number);
    EXPECT_EQ(untyped.mpHandleObjectInfo, anim.mpHandleObjectInfo);
    // A record is not a handle: the untyped handle binds that record itself.
    ConvertFrom(untyped, *Record("a.mtskl"));
    EXPECT_EQ(untyped.mpHandleObjectInfo, Record("a.mtskl"));
}

// Follows one lock from name to name: the record left behind must fall back to 0 and the new one
// rise to 1, whichever operation moved it.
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

        // The plain handle takes no lock itself. Converting from it moves the lock from b to a.
        SklHandle plain(a);
        ConvertFrom(lock, plain);
        EXPECT_EQ(Record("a.mtskl")->mLockCount, 1);
        EXPECT_EQ(Record("b.mtskl")->mLockCount, 0);
        // Converting from a text moves the lock in the same way, here back to b.
        ConvertFrom(lock, b);
        EXPECT_EQ(Record("b.mtskl")->mLockCount, 1);
        int number = 1;
        // A failed conversion must not disturb the lock: it still names b, and a gains nothing.
        ConvertFrom(lock, number);
        EXPECT_EQ(lock.mpHandleObjectInfo, Record("b.mtskl"));
        EXPECT_EQ(Record("a.mtskl")->mLockCount, 0);
    }
    // The lock's destructor gave back its count at the end of the block.
    EXPECT_EQ(Record("b.mtskl")->mLockCount, 0);
}

TEST_F(HandleMetaTest, ObjectStateAndEquivalenceGoByNameAndRecord) {
    SklHandle cached(String("x.mtskl"));
    // Create makes a record that the cache does not know, so this handle has the same name as the
    // cached one but another record.
    SklHandle loose(HandleObjectInfo::Create(String("x.mtskl"), GetMetaClassDescription<MetaTestSkl>(), nullptr).Get());
    // The checksum starts at 7 rather than 0, so an operation that leaves it alone can be told
    // from one that writes zero.
    MetaObjectStateInfo s1{7, false}, s2{7, false}, s3{7, false};
    Op(cached, eMetaOpObjectState, &s1);
    Op(loose, eMetaOpObjectState, &s2);
    // The two records differ but the names agree, so the state depends on the name. Equivalence
    // below goes by the record and calls the same pair different.
    EXPECT_EQ(s1.mChecksum, s2.mChecksum);
    EXPECT_NE(s1.mChecksum, 7u);
    SklHandle null;
    Op(null, eMetaOpObjectState, &s3);
    // A null handle adds nothing, and the starting value comes back.
    EXPECT_EQ(s3.mChecksum, 7u);

    MetaEquivalenceInfo eq{false, &loose};
    Op(cached, eMetaOpEquivalence, &eq);
    EXPECT_FALSE(eq.mbEqual);
    // Binding the name through the cache again reaches the same record, which makes the handles
    // equivalent.
    SklHandle again(String("x.mtskl"));
    eq = {false, &again};
    Op(cached, eMetaOpEquivalence, &eq);
    EXPECT_TRUE(eq.mbEqual);
}

// The operation on a handle first loads the resource and then runs the operation of its class, so
// a failed load must leave the counter where it was.
TEST_F(HandleMetaTest, LoadDependantResourcesLoadsAndRunsTheClassOperation) {
    SklHandle good(String("good.mtskl")), bad(String("bad.mtskl"));
    Op(good, eMetaOpLoadDependantResources, nullptr);
    EXPECT_TRUE(good.IsLoaded());
    EXPECT_EQ(gDependantRuns, 1);
    Op(bad, eMetaOpLoadDependantResources, nullptr);
    // The direct function follows the same path as the operation, so the failed resource still
    // adds no run.
    HandleMetaOps::LoadDependantResources(bad);
    EXPECT_EQ(gDependantRuns, 1);
    // Already loaded, yet the class's operation runs again: the count goes from 1 to 2.
    HandleMetaOps::LoadDependantResources(good);
    EXPECT_EQ(gDependantRuns, 2);
    EXPECT_TRUE(bad.mpHandleObjectInfo->HasFlags(HandleObjectInfo::eLoadFailed));
}

// Handles written to and read from a stream file, one operation per value.
class HandleStreamTest : public HandleMetaTest {
protected:
    // The fold runs from left to right, so the values lie in the file in the order of the
    // arguments, with no count or type beside them. Each call replaces h.bin.
    template <class... H>
    void Write(H&... handles) {
        MetaStream s;
        ASSERT_TRUE(s.Open(mDir.Path("h.bin"), MetaStream::eMode_Write));
        (PerformSerialize(&handles, GetMetaClassDescription<H>(), s), ...);
        ASSERT_TRUE(s.Close());
    }
    // Must be called with kinds of handles that fit what was written, in the same order. The same
    // serialise call reads here because of the stream's mode, and the check for no bytes left
    // catches a value that was read too short.
    template <class... H>
    void Read(H&... handles) {
        MetaStream s;
        ASSERT_TRUE(s.Open(mDir.Path("h.bin"), MetaStream::eMode_Read));
        (PerformSerialize(&handles, GetMetaClassDescription<H>(), s), ...);
        EXPECT_FALSE(s.HasFailed());
        EXPECT_EQ(s.GetBytesLeft(), 0);
    }
    // Replaces the cache, so that nothing bound before is found again by name. Callers let their
    // own handles go out of scope first, as those refer to records of the old one.
    void NewCache() {
        mCache->Shutdown();
        mCache.reset();  // before the next: the cache going clears the global one
        mCache = std::make_unique<ObjCache>();
    }
    MountedFolder mDir;
};

TEST_F(HandleStreamTest, AHandleIsStoredAsItsNameAndBindsWithItsOwnClass) {
    {
        // The second handle stays null on purpose, to see what is stored for it.
        SklHandle named(String("walk.mtx")), null;
        Write(named, null);
    }
    {
        MetaStream s;
        ASSERT_TRUE(s.Open(mDir.Path("h.bin"), MetaStream::eMode_Read));
        // A 32-bit length comes first, then the characters without a closing zero. The file is 4 +
        // 8 + 4 = 16 bytes long: the length, "walk.mtx", and the zero length of the null handle.
        EXPECT_EQ(s.ReadU32(), 8u);
        char name[8];
        EXPECT_EQ(s.ReadBytes(name, 8), 8);
        EXPECT_EQ(std::string(name, 8), "walk.mtx");
        EXPECT_EQ(s.ReadU32(), 0u);  // the null handle: a zero length only
        EXPECT_EQ(s.GetBytesLeft(), 0);
    }
    NewCache();
    SklHandle named, null;
    // Reads the place where the null handle was written, to see that an empty name does not clear
    // an existing binding.
    SklHandle kept(String("kept.mtskl"));
    Read(named, kept);
    EXPECT_EQ(named.GetTypeDescription(), GetMetaClassDescription<MetaTestSkl>());
    EXPECT_STREQ(named.GetObjectName().c_str(), "walk.mtx");
    EXPECT_FALSE(named.IsLoaded());
    // An empty name leaves the handle as it was.
    EXPECT_STREQ(kept.GetObjectName().c_str(), "kept.mtskl");
    // With the same empty name a null handle stays null and is not given the shared empty record,
    // unlike an empty text through FromString.
    Read(named, null);
    EXPECT_EQ(null.mpHandleObjectInfo, nullptr);
}

TEST_F(HandleStreamTest, HandleMembersRoundTripThroughTheDefaultSerialiser) {
    {
        // The extension "mtx" belongs to neither class, so after reading it can only be the
        // member's type that gives the record its class.
        MetaTestHolder holder;
        holder.mSkeleton = SklHandle(String("idle.mtx"));
        holder.mLocked = SklHandle(String("held.mtskl"));
        Write(holder);
    }
    {
        // Each member sits in a length block whose length counts its own word.
        MetaStream s;
        ASSERT_TRUE(s.Open(mDir.Path("h.bin"), MetaStream::eMode_Read));
        // For "idle.mtx" the block's length is 4 + 4 + 8 = 16, for "held.mtskl" it is 4 + 4 + 10 =
        // 18. No member name is stored, so the order of registration is what pairs the bytes with
        // the members.
        for (const std::string name : {"idle.mtx", "held.mtskl"}) {
            EXPECT_EQ(s.ReadU32(), 4u + 4u + name.size());
            EXPECT_EQ(s.ReadU32(), name.size());
            std::string bytes(name.size(), '\0');
            EXPECT_EQ(s.ReadBytes(bytes.data(), int(bytes.size())), int(bytes.size()));
            EXPECT_EQ(bytes, name);
        }
        EXPECT_EQ(s.GetBytesLeft(), 0);
    }
    NewCache();
    MetaTestHolder holder;
    Read(holder);
    EXPECT_STREQ(holder.mSkeleton.GetObjectName().c_str(), "idle.mtx");
    EXPECT_EQ(holder.mSkeleton.GetTypeDescription(), GetMetaClassDescription<MetaTestSkl>());
    EXPECT_STREQ(holder.mLocked.GetObjectName().c_str(), "held.mtskl");
    // The lock is not part of the stored bytes. Reading the name into a locking member takes it
    // anew.
    EXPECT_EQ(holder.mLocked.mpHandleObjectInfo->mLockCount, 1);
}

TEST_F(HandleStreamTest, UntypedHandlesWriteOnlyCachedRecordsAndBindByExtension) {
    {
        // A record made outside the cache. The typed handle stores its name all the same; the
        // untyped one stores an empty name for it.
        SklHandle loose(HandleObjectInfo::Create(String("loose.mtskl"), GetMetaClassDescription<MetaTestSkl>(), nullptr)
                            .Get());
        HandleBase looseBase(loose), cached(Handle<MetaTestAnm>(String("run.mtanm")));
        Write(loose, looseBase, cached);
    }
    NewCache();
    SklHandle loose;
    // Untyped handles have no class to offer, so the extension "mtanm" has to lead the second one
    // to the animation class.
    HandleBase looseBase, cached;
    Read(loose, looseBase, cached);
    EXPECT_STREQ(loose.GetObjectName().c_str(), "loose.mtskl");
    // The empty name that was stored leaves this handle null.
    EXPECT_EQ(looseBase.mpHandleObjectInfo, nullptr);
    EXPECT_EQ(cached.GetTypeDescription(), GetMetaClassDescription<MetaTestAnm>());
}

TEST_F(HandleStreamTest, AReadLockMovesWithItsNameAndNeverDoubles) {
    {
        SklHandle a(String("a.mtskl"));
        Write(a);
    }
    // Lives through all the reads that follow, so its lock has to be moved or kept, not just
    // taken.
    SklLock lock;
    Read(lock);
    HandleObjectInfo* a = Record("a.mtskl");
    ASSERT_EQ(lock.mpHandleObjectInfo, a);
    EXPECT_EQ(a->mLockCount, 1);
    // Taking the new lock without giving back the old one would show here as 2.
    Read(lock);  // the same name again
    EXPECT_EQ(a->mLockCount, 1);
    // Writing only looks at the name and leaves the count alone.
    Write(lock);
    EXPECT_EQ(a->mLockCount, 1);

    {
        // Replaces the file's contents, so the next read gives the lock another name than the one
        // it holds.
        SklHandle b(String("b.mtskl"));
        Write(b);
    }
    Read(lock);
    EXPECT_EQ(a->mLockCount, 0);
    EXPECT_EQ(Record("b.mtskl")->mLockCount, 1);
}

// A name the cache holds as a resource of another class binds nothing, whichever
// way it becomes a handle, and is reported once: the held record is neither bound
// nor locked, so one object is never read as another.
TEST_F(HandleStreamTest, ANameOfAnotherClassBindsNothingOnEveryPath) {
    struct Said {
        std::string channel, text;
    };
    // Static, so that the watcher can reach it without capturing anything. It is cleared at once
    // because a static list would survive a repeated run of the test.
    static std::vector<Said> said;
    said.clear();
    // The channel may be null, so it is tested before it becomes a string. Messages of the "Cache"
    // channel are left out, as they would upset the counting of reports. The former watcher is put
    // back at the end.
    ConsoleReportWatcher old = SetConsoleReportWatcher([](int, const char* channel, const String& text) {
        if (channel && std::string(channel) != "Cache") said.push_back({channel, std::string(text.c_str(), text.size())});
    });
    const String name("other.mtanm");
    {
        // Written while the cache held the name as a skeleton's (a lock writes a
        // cached name only); binding by name would no longer make such a record.
        SklHandle named(HandleBase(mCache->Create(name, nullptr, GetMetaClassDescription<MetaTestSkl>())));
        MetaTestHolder holder;
        holder.mSkeleton = named;
        holder.mLocked = named;
        // The second copy is for the lock that reads it later: a handle and a lock are stored
        // alike, so the three values fit the stream path below.
        Write(named, named, holder);
    }
    NewCache();
    Handle<MetaTestAnm> held(name);  // the reading game's entry of the name: an animation
    HandleObjectInfo* other = held.mpHandleObjectInfo;
    // A refused name leaves a handle on this shared record, and the paths compare with it rather
    // than with null.
    HandleObjectInfo* empty = gEmptyHandle.mpHandleObjectInfo;
    ASSERT_NE(other, nullptr);
    // The beginning of the expected report. The text after it varies with who is told, so the
    // checks compare this part at position 0.
    const std::string says = "\"other.mtanm\" is a resource of the class \"class MetaTestAnm\", not \"class MetaTestSkl\"";

    // The records are returned as bare pointers after the handles have gone, so they may be
    // compared but not followed.
    struct Path {
        const char* what;
        std::function<std::vector<HandleObjectInfo*>()> bind;  // what each handle it made binds
    };
    const Path paths[] = {
        {"by name (Handle<T>(name))", [&] { return std::vector{SklHandle(name).mpHandleObjectInfo}; }},
        {"SetFromName",
         [&] {
             // Starts out bound to a valid name, so the test also shows that a refusal drops the
             // old binding instead of keeping it.
             SklHandle h(String("kept.mtskl"));
             h.SetFromName(name, GetMetaClassDescription<MetaTestSkl>());
             return std::vector{h.mpHandleObjectInfo};
         }},
        {"a key's text (FromString)",
         [&] {
             SklHandle h(String("kept.mtskl"));
             String text = name;
             Op(h, eMetaOpFromString, &text);
             return std::vector{h.mpHandleObjectInfo};
         }},
        {"ConvertFrom a text",
         [&] {
             SklHandle h;
             String text = name;
             ConvertFrom(h, text);
             return std::vector{h.mpHandleObjectInfo};
         }},
        {"a lock's text (FromString)",
         [&] {
             SklLock lock;
             String text = name;
             Op(lock, eMetaOpFromString, &text);
             return std::vector{lock.mpHandleObjectInfo};
         }},
        {"a lock's ConvertFrom a text",
         [&] {
             SklLock lock;
             String text = name;
             ConvertFrom(lock, text);
             return std::vector{lock.mpHandleObjectInfo};
         }},
        {"read from a stream: a handle, a lock, and both as members",
         [&] {
             SklHandle h;
             SklLock lock;
             MetaTestHolder holder;
             // One call makes four bindings, the handle, the lock and the two members, so four
             // records come back and four reports are expected.
             Read(h, lock, holder);
             return std::vector{h.mpHandleObjectInfo, lock.mpHandleObjectInfo, holder.mSkeleton.mpHandleObjectInfo,
                                holder.mLocked.mpHandleObjectInfo};
         }},
    };
    // Requires as many reports as handles. A path that reported twice or kept silent would fail
    // even if it bound the right record.
    const auto bindsNothing = [&](const Path& path) {
        said.clear();
        const std::vector<HandleObjectInfo*> bound = path.bind();
        for (HandleObjectInfo* record : bound) EXPECT_EQ(record, empty);
        // An assertion in a lambda leaves just the lambda, so the remaining paths still run after
        // a failure.
        ASSERT_EQ(said.size(), bound.size());
        for (const Said& one : said) {
            EXPECT_EQ(one.channel, "GameData");
            EXPECT_EQ(one.text.find(says), 0u) << one.text;
        }
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.what);
        bindsNothing(path);
        // The cached record of the other class must come through untouched: no lock on it, and its
        // own handle still bound.
        EXPECT_EQ(other->mLockCount, 0);
        EXPECT_EQ(held.mpHandleObjectInfo, other);
    }
    // Not cached yet, the name is of the class its extension names: the first
    // binder of another class makes no entry that would keep the name from its
    // own class for the rest of the run (a set file naming a property set as walk
    // boxes, and every figure made after it without its shadow).
    held.Clear();
    // Follows the release of the handle above, so that the test no longer holds the record when
    // the name leaves the cache.
    mCache->Purge(name);
    for (const Path& path : paths) {
        SCOPED_TRACE(std::string("not cached: ") + path.what);
        bindsNothing(path);
        // Checked after each path, because an entry left by one would turn the next into the
        // cached case that was tested before.
        EXPECT_FALSE(mCache->Contains(name));
    }
    // After all the refusals the name still binds to its own class, so they left nothing behind
    // that stands in the way.
    held = Handle<MetaTestAnm>(name);
    ASSERT_NE(held.mpHandleObjectInfo, nullptr);
    EXPECT_EQ(held.GetTypeDescription(), GetMetaClassDescription<MetaTestAnm>());
    // The pointer from before the purge is out of date; the last check needs the new record.
    other = held.mpHandleObjectInfo;

    // Who is told: the file being read, or one that named the resource, is the
    // data's mistake; otherwise the asking script's, at its place.
    const struct Teller {
        const char* what;
        std::function<void()> bind;
        const char* channel;
        std::string begins, ends;
    } tellers[] = {
        {"no script, no file", [&] { SklHandle h(name); }, "GameData", says, "nothing is bound to it"},
        {"a script's place", [&] {
             const ScriptPlaceScope place(String("s.lua:3"));
             SklHandle h(name);
         },
         "ScriptError", "s.lua:3: " + says, "nothing is bound to it"},
        {"the running script's place", [&] {
             SetScriptPlaceSource([] { return String("boot.lua:7"); });
             SklHandle h(name);
             // Cleared within the row, otherwise the rows that follow would also find a running
             // script.
             SetScriptPlaceSource(nullptr);
         },
         "ScriptError", "boot.lua:7: " + says, "nothing is bound to it"},
        {"a file naming it, which a script asked for", [&] {
             const ScriptPlaceScope place(String("s.lua:3"));
             // Names the file while the script's place is still set. The expected channel
             // "GameData" shows that the file goes before the script.
             const NamedByScope namedBy(String("hero.prop"));
             SklHandle h(name);
         },
         "GameData", says, "(named by \"hero.prop\")"},
        {"a file being read, which a script asked for", [&] {
             const ScriptPlaceScope place(String("s.lua:3"));
             // Asking for the object loads it, and its load operation binds the wrong name on the
             // way. The skeleton itself still loads, so the pointer is not null; the report has to
             // name the file being read.
             SklHandle naming(String("naming.mtskl"));
             EXPECT_NE(naming.GetHandleObjectPointer(), nullptr);
         },
         "GameData", says, "(named by \"naming.mtskl\")"},
    };
    for (const Teller& teller : tellers) {
        SCOPED_TRACE(teller.what);
        said.clear();
        teller.bind();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].channel, teller.channel);
        EXPECT_EQ(said[0].text.find(teller.begins), 0u) << said[0].text;
        // Cuts the report to the length of the expected ending. The minimum keeps the unsigned
        // subtraction from wrapping round when the report is shorter than that.
        EXPECT_EQ(said[0].text.substr(said[0].text.size() - std::min(said[0].text.size(), teller.ends.size())),
                  teller.ends) << said[0].text;
    }

    // The name of the class asked for binds its record, without a word.
    said.clear();
    // The counterpart of all the refusals: with the right class the same name gives the cached
    // record, and the list of reports stays empty.
    EXPECT_EQ(Handle<MetaTestAnm>(name).mpHandleObjectInfo, other);
    EXPECT_TRUE(said.empty());
    // The watcher is global, so the former one has to return before other tests report anything.
    SetConsoleReportWatcher(old);
}

}  // namespace
