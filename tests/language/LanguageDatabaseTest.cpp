// Language databases: the file form, line handles resolving in the current
// database, lookups by file, new records, and the switch of the language
// folders under "Localized".
#include "language/LanguageFixture.h"

#include "anim/Animation.h"
#include "language/SQLTextDatabase.h"
#include "resource/ObjCache.h"

namespace {

// Builds small language databases in memory and checks how the engine saves them, finds records in
// them and switches between them. Tests of the switch first call MakeLanguages, which writes two
// databases and their folders and mounts the game folder again; SetLanguageDatabase then decides
// which records line handles reach and which folders are enabled. The other tests work mostly on a
// local LanguageDatabase that is never made current. The current database is state shared beyond
// one test, so the fixture's TearDown releases it.
class LanguageDatabaseTest : public LanguageFixture {
protected:
    // english.langdb and french.langdb, each with line 1042 in its language,
    // and their folders mounted, disabled as start-up leaves them.
    void MakeLanguages() {
        for (const char* language : {"english", "french"}) {
            LanguageDatabase database;
            database.mLanguageResources[1042] = Line(1042, "Bob", language);
            WriteDatabase(std::string(language) + ".langdb", database);
            // Both folders hold a voices/both.txt, so its owner shows which language is enabled;
            // the file named after the language exists in one folder and shows that a disabled
            // folder is not searched.
            mTemp.Write("Localized/" + std::string(language) + "/voices/both.txt", language);
            mTemp.Write("Localized/" + std::string(language) + "/" + language + ".txt", language);
        }
        // Mounted afresh to see the new folders.
        mFiles.RemoveRoot(mLocation.get());
        // This assignment lets go of the earlier directory object, which mFiles knew by raw
        // pointer, so the root had to be removed first.
        mLocation = std::make_unique<DirectoryWin32>(String(mFolder.c_str()), true);
        mFiles.AddRoot(mLocation.get(), true);
        mFiles.SetSpecialDirectory(FileSysBase::kGameDataHome, mLocation.get());
        mFiles.SetSpecialDirectory(FileSysBase::kProjectFolder, mLocation.get());
        // The second argument carries the change down to subfolders. The first call disables
        // Localized with everything below it, the next enables Localized alone, so both language
        // folders stay disabled until a switch enables one.
        Folder("")->SetDisabled(true, true);
        Folder("")->SetDisabled(false, false);
    }
    // An empty name gives Localized itself, and "english\\voices" gives a subfolder. Nothing is
    // put between mFolder and "Localized", so mFolder must end in a separator. Callers use the
    // result unchecked, so MakeLanguages has to run first.
    FileSys_Directory* Folder(const std::string& language) {
        const std::string path = mFolder + "Localized\\" + (language.empty() ? "" : language + "\\");
        return mLocation->FindDirectory(String(path.c_str()));
    }
    bool Enabled(const std::string& language) { return !Folder(language)->IsDisabled(); }
    // Gives the path of the directory that holds the file, or an empty String when no owner is
    // found, which is how a file in a disabled folder shows.
    String Owner(const char* name) {
        FileSys_Directory* owner = mFiles.FindOwner(String(name));
        return owner ? owner->GetPath() : String();
    }
    static String TextOf(const Handle<LanguageResource>& line) {
        return line->GetText();
    }
};

TEST_F(LanguageDatabaseTest, TheFileFormIsTheMapOfRecordsByKey) {
    LanguageDatabase empty;
    const std::string python = ReadWithPython(Written(empty, "empty.langdb"));
    EXPECT_NE(python.find("\"classes\": [\"class LanguageDatabase\"]"), std::string::npos) << python;
    EXPECT_NE(python.find("\"body\": \"0800000000000000\""), std::string::npos) << python;

    LanguageDatabase three;
    // The keys go in as 7, 3, 9, but the output is expected to open with record 3 and close with
    // record 9: records are written in key order, not in order of insertion.
    three.mLanguageResources[7] = Line(7, "Bob", "Hello [wave]{loud}there");
    three.mLanguageResources[3] = Line(3, "Ann", "Hi");
    three.mLanguageResources[3].SetAnimation(Handle<Animation>(String("wave.anm")));
    three.mLanguageResources[3].SetVoiceData(Handle<VoiceData>(String("hi.vox")));
    three.mLanguageResources[9] = Line(9, "", "");
    three.mLanguageResources[9].SetFlags(Flags{LanguageResource::eLipsyncIgnoreText});
    const std::string file = Written(three, "three.langdb");
    const std::string read = ReadWithPython(file);
    EXPECT_NE(read.find("\"records\": [[3, {\"id\": 3, \"prefix\": \"Ann\", \"text\": \"Hi\", \"animation\": "
                        "\"wave.anm\", \"voice\": \"hi.vox\""),
              std::string::npos)
        << read;
    EXPECT_NE(read.find("[9, {\"id\": 9, \"prefix\": \"\", \"text\": \"\", \"animation\": \"\", \"voice\": \"\", "
                        "\"shared\": false, \"allow_sharing\": true, \"no_anim\": false, \"flags\": 2}]]"),
              std::string::npos)
        << read;

    // Read back and written again, byte for byte; every record named.
    LanguageDatabase back;
    MetaStream in;
    ASSERT_TRUE(in.OpenMemory(file.data(), int(file.size()), String("three.langdb")));
    PerformSerialize(&back, GetMetaClassDescription<LanguageDatabase>(), in);
    ASSERT_FALSE(in.HasFailed());
    EXPECT_EQ(SectionOf(Written(back, "three.langdb")), SectionOf(file));
    // Line sets no name, so "7.langres" comes from the key. Key 8 was never added, and looking it
    // up gives null.
    EXPECT_EQ(back.GetResource(7)->GetName(), String("7.langres"));
    EXPECT_EQ(back.GetResource(8).Get(), nullptr);
}

TEST_F(LanguageDatabaseTest, LineHandlesResolveInTheCurrentDatabase) {
    MakeLanguages();
    const Handle<LanguageResource> line(String("1042.langres"));
    const Handle<LanguageResource> absent(String("5.langres"));
    // No database current: the load fails, and is tried again once one is.
    EXPECT_EQ(line.GetHandleObjectPointer(), nullptr);
    SetLanguageDatabase(String("english.langdb"));
    ASSERT_NE(line.GetHandleObjectPointer(), nullptr);
    EXPECT_EQ(line->GetText(), String("english"));
    EXPECT_EQ(line->GetId(), 1042);
    EXPECT_EQ(absent.GetHandleObjectPointer(), nullptr);
    // The load itself succeeds with no record.
    MetaLoadRequest request;
    // Callers must look at mpObject and not just the result: a line with no record counts as
    // loaded, with a null object.
    request.mName = String("5.langres");
    EXPECT_EQ(LanguageResource::MetaOperation_Load(nullptr, nullptr, nullptr, &request), eMetaOpSuccess);
    EXPECT_EQ(request.mbLoaded, 1);
    EXPECT_EQ(request.mpObject, nullptr);
}

TEST_F(LanguageDatabaseTest, SwitchingDisablesTheOldLanguageFolderAndEnablesTheNew) {
    MakeLanguages();
    const Handle<LanguageResource> line(String("1042.langres"));
    // The lock is taken before a database is current and held through each switch below, so it
    // must not tie the line to one language's record.
    const HandleLock<LanguageResource> locked(line);
    SetLanguageDatabase(String("english.langdb"));
    EXPECT_TRUE(Enabled("english") && Enabled("english\\voices"));
    EXPECT_FALSE(Enabled("french"));
    EXPECT_EQ(TextOf(line), String("english"));
    EXPECT_NE(Owner("both.txt").find("english"), String::npos);
    EXPECT_TRUE(LanguageDatabase::GetCurrent().mpHandleObjectInfo->HasFlags(HandleObjectInfo::eNotPurgeable));

    // The english database goes once it is not current; the locked line reads the french record.
    SetLanguageDatabase(String("french.langdb"));
    EXPECT_FALSE(Enabled("english") || Enabled("english\\voices"));
    EXPECT_TRUE(Enabled("french") && Enabled("french\\voices"));
    EXPECT_NE(Owner("both.txt").find("french"), String::npos);
    EXPECT_EQ(Owner("english.txt"), String());
    mCache->Purge(String("english.langdb"));
    // Passes if the entry has left the cache or remains without a loaded object. Contains is asked
    // first, so the handle is built just for a name still cached.
    EXPECT_FALSE(mCache->Contains(String("english.langdb")) && Handle<LanguageDatabase>(String("english.langdb")).IsLoaded());
    EXPECT_EQ(TextOf(line), String("french"));

    // The current name again touches nothing.
    Folder("french\\voices")->SetDisabled(true, false);
    // The voices folder was disabled by hand as a marker: a real switch to french would enable it
    // again, so finding it still disabled proves that nothing was done.
    SetLanguageDatabase(String("french.langdb"));
    EXPECT_FALSE(Enabled("french\\voices"));
    Folder("french\\voices")->SetDisabled(false, false);

    // A missing database releases the old and enables nothing; an empty name leaves none current.
    SetLanguageDatabase(String("german.langdb"));
    EXPECT_FALSE(Enabled("english") || Enabled("french"));
    // The missing database still becomes current by name, and the line resolves to null instead of
    // falling back to the french record.
    EXPECT_EQ(LanguageDatabase::GetCurrent().GetObjectName(), String("german.langdb"));
    EXPECT_EQ(line.GetHandleObjectPointer(), nullptr);
    // French is made current again so that the empty name has a database to release; otherwise the
    // folder would be disabled already and the check would prove nothing.
    SetLanguageDatabase(String("french.langdb"));
    SetLanguageDatabase(String());
    EXPECT_FALSE(Enabled("french"));
    EXPECT_EQ(LanguageDatabase::GetCurrent().mpHandleObjectInfo, nullptr);
    EXPECT_FALSE(Handle<LanguageDatabase>(String("french.langdb")).mpHandleObjectInfo->HasFlags(
        HandleObjectInfo::eNotPurgeable));
}

TEST_F(LanguageDatabaseTest, FindResourceByFileTakesTheFirstRecordInKeyOrder) {
    LanguageDatabase database;
    database.mLanguageResources[5] = Line(5, "", "");
    database.mLanguageResources[5].SetAnimation(Handle<Animation>(String("5.anm")));
    database.mLanguageResources[5].SetVoiceData(Handle<VoiceData>(String("5.vox")));
    database.mLanguageResources[40] = Line(40, "", "");
    database.mLanguageResources[40].SetVoiceData(Handle<VoiceData>(String("77.vox")));
    database.mLanguageResources[60] = Line(60, "", "");
    database.mLanguageResources[60].SetAnimation(Handle<Animation>(String("60.anm")));
    database.mLanguageResources[77] = Line(77, "", "");
    struct Case {
        const char* file;
        int id;  // 0: none
    } const cases[] = {{"", 40}, {"77", 77}, {"77.anm", 77}, {"77.vox", 40}, {"5.vox", 5},
                       {"60.anm", 60}, {"0.vox", 0}, {"x.vox", 0}, {"78.vox", 0}};
    // Record 5 has both files, so "" finds 40, the first without an animation. "77.vox" also finds
    // 40, which names that voice, ahead of 77. Record 77 names no file, yet "77" and "77.anm"
    // reach it by its number.
    for (const Case& c : cases) {
        const Ptr<LanguageResource> found = database.FindResourceByFile(String(c.file));
        // No record here has id 0, so 0 can stand for a null result.
        EXPECT_EQ(found ? found->GetId() : 0, c.id) << '"' << c.file << '"';
    }
}

TEST_F(LanguageDatabaseTest, CreateResourceMakesANamedRecordUnderAFreeId) {
    LanguageDatabase database;
    EXPECT_EQ(database.CreateResource(-1)->GetName(), String("1.langres"));
    EXPECT_EQ(database.CreateResource(30)->GetId(), 30);
    // An id already in use is refused with null; the existing record is not handed out again.
    EXPECT_EQ(database.CreateResource(30).Get(), nullptr);
    // With 1 and 30 taken, -1 gives 31, one past the highest key, and not the gap at 2. The
    // refused request added nothing, so three records remain.
    EXPECT_EQ(database.CreateResource(-1)->GetId(), 31);
    EXPECT_EQ(database.mLanguageResources.size(), 3u);
    database.Clear();
    EXPECT_TRUE(database.mLanguageResources.empty());
}

TEST_F(LanguageDatabaseTest, TheLinkAnswersFromTheSwitch) {
    LanguageDatabase database;
    // Line is not used because it calls SetText, which makes a record count as changed, as shown
    // further down; this one has to start unchanged.
    database.mLanguageResources[4] = LanguageResource();
    database.mLanguageResources[4].mId = 4;
    const LanguageResource before = database.mLanguageResources[4];
    EXPECT_FALSE(SQLUseOnlyLocalDatabase());
    // With the switch off, a record that exists needs a refresh even when unchanged, while the
    // absent id 5 does not. RefreshRecord then reports success but leaves the record as it was.
    EXPECT_TRUE(database.NeedsRefresh(4));
    EXPECT_FALSE(database.NeedsRefresh(5));
    EXPECT_TRUE(database.RefreshRecord(4));
    EXPECT_TRUE(database.mLanguageResources[4] == before);
    EXPECT_FALSE(database.ConnectTextDatabase());
    EXPECT_FALSE(database.SaveTextDatabaseRecords());

    // The fixture hands sPrefs to the engine as its preferences, so this turns the switch on for
    // the calls below: NeedsRefresh now follows whether the record has changed, and connecting and
    // saving report success.
    Of(sPrefs).SetKeyValue<bool>(String("SQL Use Only Local Database"), true, true);
    EXPECT_FALSE(database.NeedsRefresh(4)) << "clean";
    database.mLanguageResources[4].SetText(String("changed"));
    EXPECT_TRUE(database.NeedsRefresh(4));
    EXPECT_TRUE(database.ConnectTextDatabase());
    EXPECT_TRUE(database.SaveTextDatabaseRecords());
}

TEST_F(LanguageDatabaseTest, ThePreferenceNamesTheDatabaseAndOthersAreFound) {
    // Has to come before MakeLanguages, while the game folder holds no database of another
    // language.
    EXPECT_FALSE(OtherLanguageDatabaseExists());
    EXPECT_EQ(GetGameLanguageDatabaseName(), String("english.langdb"));
    MakeLanguages();
    EXPECT_TRUE(OtherLanguageDatabaseExists()) << "french.langdb";
    // The name is looked up at each call, so the new preference replaces the english default at
    // once.
    Of(sPrefs).SetKeyValue<String>(String("Game Language Database"), String("french.langdb"), true);
    EXPECT_EQ(GetGameLanguageDatabaseName(), String("french.langdb"));
}

}  // namespace
