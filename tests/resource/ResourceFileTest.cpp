// Resources read and written through the serialiser: the default load, Save and
// manifests, in a mounted temporary game folder.
#include "TestResource.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/StreamTestSupport.h"

namespace {
// A resource read by the default loader: no Load operation of its own.
struct TestDoc {
    String mText;
    int mValue = 0;
    static MetaClassDescription* RegisterMetaMembers() {
        MetaRegistrar<TestDoc> r;
        r.Resource("tdoc", "Test Document");
        r.Member<&TestDoc::mText>("mText");
        r.Member<&TestDoc::mValue>("mValue");
        return r.Done();
    }
};
}  // namespace
template <> struct MetaTypeName<TestDoc> : MetaNamed<"class TestDoc"> {};

class ResourceFileTest : public CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        RegisterIntrinsicSerialize();
        mClass = GetMetaClassDescription<TestDoc>();
    }
    // Writes a document: a placeholder file gives the name its place, then Save.
    void Write(const char* name, const char* text, int value) {
        mDir.WriteFile(name, "placeholder");
        auto* doc = static_cast<TestDoc*>(mClass->New());
        doc->mText = text;
        doc->mValue = value;
        HandleBase h = Cache().Create(name, doc, mClass);
        ASSERT_TRUE(h.Save()) << name;
    }
    MountedFolder mDir;
    MetaClassDescription* mClass = nullptr;
};

TEST_F(ResourceFileTest, SavedResourcesLoadBackThroughTheDefaultReader) {
    Write("note.tdoc", "hello", 42);
    Cache().Purge("note.tdoc");
    Handle<TestDoc> h(String("Note.tdoc"));
    ASSERT_NE(h.GetObject().Get(), nullptr);
    EXPECT_EQ(h->mText, "hello");
    EXPECT_EQ(h->mValue, 42);

    // No place for the name: nothing written.
    auto* lost = static_cast<TestDoc*>(mClass->New());
    HandleBase nowhere = Cache().Create("nowhere.tdoc", lost, mClass);
    EXPECT_FALSE(nowhere.Save());
    EXPECT_STREQ(mConsole.GetChannel(), "GameData");
}

TEST_F(ResourceFileTest, SavingAResourceThatDoesNotLoadKeepsItsFile) {
    mDir.WriteFile("broken.tdoc", "not a stream file");
    Handle<TestDoc> h(String("broken.tdoc"));
    EXPECT_FALSE(h.Save());
    EXPECT_EQ(h.mpHandleObjectInfo->GetState(), HandleObjectInfo::eLoadFailed);
    EXPECT_EQ(mDir.ReadFile("broken.tdoc"), "not a stream file");
    EXPECT_FALSE(HandleBase().Save());
}
TEST_F(ResourceFileTest, ManifestsListTheCacheAndLoadItBack) {
    Write("a.tdoc", "first", 1);
    Write("b.tdoc", "second", 2);
    Cache().Create("odd.zzz", nullptr, mClass);  // no class has its extension
    // Written into a mounted folder, found again by its file name.
    ASSERT_TRUE(Cache().SaveManifest(mDir.Path("list.manifest")));
    Cache().Shutdown();
    ASSERT_EQ(EntryCount(), 0);

    ASSERT_TRUE(Cache().LoadManifest("list.manifest"));
    EXPECT_TRUE(Cache().Find("a.tdoc").IsLoaded());
    EXPECT_TRUE(Cache().Find("b.tdoc").IsLoaded());
    EXPECT_FALSE(Cache().Contains("odd.zzz"));
    EXPECT_EQ(Handle<TestDoc>(String("b.tdoc"))->mValue, 2);
    // Held only by the cache: purge candidates.
    Cache().PurgeUnreferenced();
    EXPECT_EQ(EntryCount(), 0);
    EXPECT_FALSE(Cache().LoadManifest("missing.manifest"));
}
