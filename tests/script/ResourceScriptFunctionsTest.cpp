// The "LuaResource" script functions over a mounted game folder: property sets
// created, loaded, reverted, saved, deleted and purged by scripts.
#include <filesystem>
#include <string>

#include "ScriptFilesFixture.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/VQArchive.h"

namespace {

class ResourceScriptTest : public ScriptFilesFixture {
protected:
    void SetUp() override {
        ScriptFilesFixture::SetUp();
        Mount();
    }
    void TearDown() override {
        ScriptFilesFixture::TearDown();
        ObjCache::SetLoadingCall(String());
    }

    // Writes a set holding one float key "k" as the file `name` of the game data home.
    void WriteSet(const std::string& name, float value) {
        PropertySet set;
        set.SetKeyValue(String("k"), value, true);
        MetaStream stream;
        ASSERT_TRUE(stream.Open(S(Home() + name), MetaStream::eMode_Write));
        PerformSerialize(&set, GetMetaClassDescription<PropertySet>(), stream);
        ASSERT_TRUE(stream.Close());
    }
    // "Volume" of the user's preference file in the project folder; -1 when unreadable.
    float UserPrefsVolume() {
        PropertySet set;
        float volume = -1.0f;
        {
            MetaStream stream;
            if (stream.Open(String("prefs.prop"), MetaStream::eMode_Read)) {
                PerformSerialize(&set, GetMetaClassDescription<PropertySet>(), stream);
                if (!stream.HasFailed()) set.GetKeyValue(String("Volume"), volume, false);
            }
        }
        return volume;
    }
    const HandleBase& Entry(const char* name) { return mCache->Find(String(name)); }
    bool Cached(const char* name) { return mCache->Contains(String(name)); }
};

TEST_F(ResourceScriptTest, CreateWritesANewFileIntoAMountedFolderOnly) {
    Ok("made = Create(home .. 'Fresh.prop')");
    EXPECT_TRUE(Bool("made"));
    EXPECT_TRUE(std::filesystem::is_regular_file(Native("Fresh.prop")));
    EXPECT_FALSE(Cached("fresh.prop"));  // the cache is left alone
    EXPECT_EQ(CountOn("ScriptError"), 0u);

    // The file name exists now (in any folder, any case): kept, and said as no mistake
    // (a game may make sure of a file this way).
    Ok("again = Create(sub .. 'FRESH.prop')");
    EXPECT_FALSE(Bool("again"));
    EXPECT_EQ(CountOn("ScriptError"), 0u);
    ASSERT_EQ(CountOn("ScriptWarning"), 1u);
    EXPECT_NE(On("ScriptWarning")[0].text.find("Create: \""), std::string::npos);
    EXPECT_NE(On("ScriptWarning")[0].text.find("FRESH.prop\" exists already"), std::string::npos);

    // '/' separators work as '\\'; the folder written to becomes current.
    std::string slashed = Home() + "Sub\\slashed.prop";
    for (char& c : slashed)
        if (c == '\\') c = '/';
    SetGlobalText("slashed", slashed);
    Ok("slash = Create(slashed); wd = FileGetWorkingDirectory()");
    EXPECT_TRUE(Bool("slash"));
    EXPECT_TRUE(std::filesystem::is_regular_file(Native("Sub/slashed.prop")));
    EXPECT_EQ(Text("wd"), Home() + "Sub\\");

    // A bare name has no mounted folder; an extension without a class makes nothing.
    Ok("bare = Create('bare.prop'); odd = Create(home .. 'odd.zzz')");
    EXPECT_FALSE(Bool("bare"));
    EXPECT_FALSE(Bool("odd"));
    EXPECT_FALSE(std::filesystem::exists(Native("odd.zzz")));
    EXPECT_FALSE(Cached("bare.prop"));

    // What Create wrote loads.
    Ok("t = Load('fresh.prop')");
    EXPECT_EQ(Type("t"), LUA_TTABLE);
}

// The stream's close puts the file in place; when it cannot, Create answers false.
TEST_F(ResourceScriptTest, CreateAnswersFalseWhenTheFileCannotBePutInPlace) {
    std::filesystem::create_directories(Native("taken.prop/inside"));
    Ok("made = Create(home .. 'taken.prop')");
    EXPECT_FALSE(Bool("made"));
    EXPECT_TRUE(std::filesystem::is_directory(Native("taken.prop/inside")));
    // No file of that name: the write itself failed, and the script is told.
    const auto errors = On("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(std::string(errors[0].text).find("taken.prop\" could not be written; nothing is made"), std::string::npos);
}

TEST_F(ResourceScriptTest, LoadGivesOneTablePerRecordAndNilForWhatDoesNotLoad) {
    WriteSet("Sets.prop", 2.5f);
    Ok("a = Load('SETS.PROP'); b = Load('sets.prop'); same = a == b; name = ResourceGetName(a);"
       "back = Load(a) == a; k = a.k");
    EXPECT_TRUE(Bool("same"));
    EXPECT_TRUE(Bool("back"));
    EXPECT_EQ(Text("name"), "sets.prop");
    EXPECT_EQ(Number("k"), 2.5);

    // A table that is no script object is reported and comes back as it is.
    Reports().clear();
    Ok("t = {}; plain = Load(t) == t");
    EXPECT_TRUE(Bool("plain"));
    EXPECT_EQ(CountOn("ScriptError"), 1u);

    Ok("r1, r2, r3, r4 = Load('x.zzz'), Load(''), Load(5), Load(nil)");
    for (const char* r : {"r1", "r2", "r3", "r4"}) EXPECT_EQ(Type(r), LUA_TNIL) << r;

    // A missing file fails once; the failed record is not tried again.
    Ok("m1 = Load('missing.prop')");
    const size_t tries = CountOn("FileSystem");
    EXPECT_GT(tries, 0u);
    Ok("m2 = Load('missing.prop')");
    EXPECT_EQ(Type("m1"), LUA_TNIL);
    EXPECT_EQ(Type("m2"), LUA_TNIL);
    EXPECT_EQ(CountOn("FileSystem"), tries);
    EXPECT_TRUE(Entry("missing.prop").mpHandleObjectInfo->HasFlags(HandleObjectInfo::eLoadFailed));

    // ResourceGetName takes resource values only.
    Reports().clear();
    Ok("n1, n2 = ResourceGetName('sets.prop'), ResourceGetName(nil)");
    EXPECT_EQ(Text("n1"), "");
    EXPECT_EQ(Text("n2"), "");
    EXPECT_EQ(CountOn("ScriptError"), 1u);  // the text
}

TEST_F(ResourceScriptTest, UnloadAndRevertReadTheFileAgain) {
    WriteSet("u.prop", 1.0f);
    Ok("t = Load('u.prop')");
    WriteSet("u.prop", 2.0f);
    Ok("before = t.k; Unload(t); unloaded = true");
    EXPECT_EQ(Number("before"), 1.0);
    EXPECT_FALSE(Entry("u.prop").IsLoaded());
    Ok("after = Load('U.prop').k; same = Load('u.prop') == t");
    EXPECT_EQ(Number("after"), 2.0);
    EXPECT_TRUE(Bool("same"));

    // Revert with a second argument reads that file in its place.
    WriteSet("other.prop", 3.0f);
    Ok("Revert(t, 'other.prop'); reverted = t.k; Revert(t, 'missing.prop', 'ignored'); third = t.k");
    EXPECT_EQ(Number("reverted"), 3.0);
    EXPECT_EQ(Number("third"), 2.0);  // three arguments: the record's own file

    // A file that no longer reads leaves the record failed.
    Write("u.prop", "not a stream file");
    Ok("Revert('u.prop'); gone = Load('u.prop')");
    EXPECT_EQ(Type("gone"), LUA_TNIL);
    EXPECT_TRUE(Entry("u.prop").mpHandleObjectInfo->HasFlags(HandleObjectInfo::eLoadFailed));
}

TEST_F(ResourceScriptTest, RevertTracesBeforeItReadsItsArguments) {
    ScriptManager::SetTrace("Revert", true);
    ScriptManager::SetTrace("Load", true);
    Reports().clear();
    Ok("Revert(); Load()");
    ScriptManager::SetTrace("Revert", false);
    ScriptManager::SetTrace("Load", false);
    // Revert: its trace line, then the conversion's report of the missing
    // argument. Load: the count check's report and no trace line.
    ASSERT_EQ(Reports().size(), 3u);
    EXPECT_EQ(Reports()[0].channel, "ScriptOutput");
    EXPECT_EQ(Reports()[1].channel, "ScriptError");
    EXPECT_EQ(Reports()[2].channel, "ScriptError");
    EXPECT_NE(Reports()[2].text.find("Load"), std::string::npos);
}

TEST_F(ResourceScriptTest, SaveWritesTheResourceOrThePreferences) {
    WriteSet("s.prop", 1.0f);
    Ok("t = Load('s.prop'); t.k = 4; saved = Save('S.PROP')");
    EXPECT_TRUE(Bool("saved"));
    Ok("Unload(t); k = Load('s.prop').k");
    EXPECT_EQ(Number("k"), 4.0);

    Ok("none = Save(nil); odd = Save('x.zzz'); missing = Save('missing.prop')");
    EXPECT_FALSE(Bool("none"));
    EXPECT_FALSE(Bool("odd"));
    EXPECT_FALSE(Bool("missing"));
    EXPECT_FALSE(std::filesystem::exists(Native("missing.prop")));

    // "prefs.prop" in any case, and SavePrefs, write the user's preferences into
    // the project folder's file.
    mTemp.Write("prefs.prop", "old");
    Handle<PropertySet> user = MakeSet("game_prefs.prop");
    Of(user).SetKeyValue(String("Volume"), 0.5f, true);
    Ok("p = Save('Prefs.PROP')");
    EXPECT_TRUE(Bool("p"));
    EXPECT_EQ(UserPrefsVolume(), 0.5f);
    Of(user).SetKeyValue(String("Volume"), 0.25f, true);
    Ok("SavePrefs()");
    EXPECT_EQ(UserPrefsVolume(), 0.25f);
}

TEST_F(ResourceScriptTest, NonPurgableTakesAnyLuaTruth) {
    struct Case {
        const char* value;
        bool set;
    };
    for (const Case& c : {Case{"0", true}, Case{"nil", false}, Case{"'no'", true}, Case{"false", false}}) {
        Ok(std::string("ResourceSetNonPurgable('np.prop', ") + c.value + ")");
        ASSERT_TRUE(Cached("np.prop"));  // the name made the entry
        EXPECT_EQ(Entry("np.prop").mpHandleObjectInfo->HasFlags(HandleObjectInfo::eNotPurgeable), c.set) << c.value;
    }
}

TEST_F(ResourceScriptTest, ManifestsLoadTheListedResourcesAgain) {
    WriteSet("one.prop", 1.0f);
    WriteSet("two.prop", 2.0f);
    Ok("Load('one.prop'); Load('two.prop'); ResourceSaveManifest(home .. 'list.manifest'); UnloadAll()");
    EXPECT_TRUE(std::filesystem::is_regular_file(Native("list.manifest")));
    EXPECT_FALSE(Entry("one.prop").IsLoaded());
    EXPECT_FALSE(Entry("two.prop").IsLoaded());
    // Named from any current folder: the game data home is selected first.
    Ok("FileFindFirst('*.prop', sub); ResourceLoadManifest('list.manifest')");
    EXPECT_TRUE(Entry("one.prop").IsLoaded());
    EXPECT_TRUE(Entry("two.prop").IsLoaded());
}

TEST_F(ResourceScriptTest, PurgesByNameUnreferencedAndToACeiling) {
    WriteSet("p1.prop", 1.0f);
    WriteSet("p2.prop", 2.0f);
    Ok("Load('p1.prop'); Load('p2.prop'); ResourcePurge(Load('p1.prop'))");
    EXPECT_TRUE(Cached("p1.prop"));  // a resource value is no name
    Ok("ResourcePurge('P1.prop')");
    EXPECT_FALSE(Cached("p1.prop"));

    // Held by a script value: no purge candidate until the state lets it go.
    Ok("held = Load('p2.prop'); ResourcePurgeUnreferencedObjects(); ResourcePurgeToCeiling('0')");
    EXPECT_TRUE(Cached("p2.prop"));
    ScriptManager::ClearAll();
    L = ScriptManager::GetState();
    Ok("ResourcePurgeToCeiling('0')");  // a numeric text counts: 0 MB purges every candidate
    EXPECT_FALSE(Cached("p2.prop"));
}

TEST_F(ResourceScriptTest, TheLoadingCallIsTheScriptsText) {
    Ok("ResourceSetLoadingCall('loading = 1')");
    EXPECT_EQ(std::string(gLoadingCall.c_str()), "loading = 1");
    Ok("ResourceSetLoadingCall(nil)");
    EXPECT_TRUE(gLoadingCall.empty());
}

TEST_F(ResourceScriptTest, ResourceDeleteUnbindsPurgesAndDeletes) {
    WriteSet("d.prop", 1.0f);
    Ok("t = Load('d.prop'); deleted = ResourceDelete(t); name = ResourceGetName(t)");
    EXPECT_TRUE(Bool("deleted"));
    EXPECT_EQ(Text("name"), "");
    EXPECT_FALSE(Cached("d.prop"));
    EXPECT_FALSE(std::filesystem::exists(Native("d.prop")));

    // The unbound script object is Lua's now: freed once the script lets the value go.
    const int held = ScriptObjectPool::GetPool().GetUsedBytes();
    Ok("t = nil; collectgarbage()");
    EXPECT_LT(ScriptObjectPool::GetPool().GetUsedBytes(), held);

    // No file is no failure; an argument naming no record is.
    Ok("missing = ResourceDelete('missing.prop'); none = ResourceDelete(nil); odd = ResourceDelete('x.zzz')");
    EXPECT_TRUE(Bool("missing"));
    EXPECT_FALSE(Bool("none"));
    EXPECT_TRUE(Bool("odd"));
}

// A file found in a location that cannot delete it (an archive) is not deleted:
// ResourceDelete says so, and the loaded object stays as it was.
TEST_F(ResourceScriptTest, ResourceDeleteAnswersFalseForAFileThatStays) {
    WriteSet("packed.prop", 1.0f);
    VQArchive writer;
    writer.Create(S(Home() + "packed.vqarch"));
    writer.AddBuildEntry(S(Home() + "packed.prop"), 0);
    ASSERT_TRUE(writer.Build());
    std::filesystem::remove(Native("packed.prop"));
    VQArchive archive;
    ASSERT_TRUE(archive.Load(S(Home() + "packed.vqarch")));
    mFileSys.AddRoot(&archive, false);

    Ok("t = Load('packed.prop')");
    HandleObjectInfo* record = Entry("packed.prop").mpHandleObjectInfo;
    ASSERT_NE(record, nullptr);
    void* loaded = record->mpObject;
    ASSERT_NE(loaded, nullptr);
    Ok("deleted = ResourceDelete('packed.prop'); still = FileExists('packed.prop')");
    EXPECT_FALSE(Bool("deleted"));
    EXPECT_TRUE(Bool("still"));
    EXPECT_TRUE(Cached("packed.prop"));
    EXPECT_EQ(Entry("packed.prop").mpHandleObjectInfo, record);
    EXPECT_EQ(record->mpObject, loaded);
    mFileSys.RemoveRoot(&archive);
}

}  // namespace
