// The "LuaLanguage" functions from Lua over english.langdb and french.langdb
// in the mounted game folder, with the preferences over a default set that
// names english.langdb.
#include "language/LanguageFixture.h"

#include <filesystem>

#include "anim/Animation.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "support/CategoryTexts.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

// Runs script calls as text and compares their result count, first value and reports with tables
// of expected cases. SetUp writes the databases, hangs a default set under the preferences and
// then starts Lua; Call wraps one call in a chunk, and RunCases takes a table through it row by
// row. The rows of a test share one Lua state, the loaded databases and the preferences, so a
// later row or check may rest on an earlier one and their order matters. Afterwards the tests look
// at the database objects, the preferences and the disk directly, to see what the calls left
// behind.
const char* const kPreference = "Game Language Database";

class LanguageScriptTest : public LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        LanguageDatabase english;
        english.mLanguageResources[1] = Line(1, "Bob", "[calm] Hello {wave}there");
        english.mLanguageResources[3] = Line(3, "Ann", "Three");
        english.mLanguageResources[-1] = Line(-1, "", "Minus one");
        english.mLanguageResources[0] = Line(0, "", "zero");
        english.mLanguageResources[0].SetVoiceData(Handle<VoiceData>(String("zero.vox")));
        // Nothing is left of this text once the markup is stripped, so an empty result for id 7 is
        // not the same case as an unknown id.
        english.mLanguageResources[7] = Line(7, "Eve", "[only markup]");
        english.mLanguageResources[7].SetAnimation(Handle<Animation>(String("talk.anm")));
        english.mLanguageResources[7].SetVoiceData(Handle<VoiceData>(String("talk.vox")));
        english.mLanguageResources[7].SetFlags(Flags{LanguageResource::eLipsyncIgnoreText});
        WriteDatabase("english.langdb", english);
        LanguageDatabase french;
        french.mLanguageResources[1] = Line(1, "Jean", "[calme] Bonjour");
        WriteDatabase("french.langdb", french);

        mDefaults = MakeSet("prefs_language.prop");
        Of(mDefaults).SetKeyValue<String>(String(kPreference), String("english.langdb"), true);
        Of(sPrefs).AddParent(mDefaults);
        ScriptManager::Initialize();
        L = ScriptManager::GetState();
        // Capture tells no result ("0:nil") from a single nil ("1:nil"), which select('#') counts
        // and a plain variable could not show. Only the first value is kept, and a table is
        // replaced by a fixed word because its tostring holds an address that changes from run to
        // run.
        ASSERT_EQ(luaL_dostring(L, "function Capture(...)\n"
                                   "  local v = ...\n"
                                   "  if type(v) == 'table' then v = 'table' end\n"
                                   "  return select('#', ...) .. ':' .. tostring(v)\n"
                                   "end"),
                  0);
    }
    // Lua is shut down before the base fixture is taken apart. The handle is emptied by hand
    // because members are destroyed only after TearDown, so it would otherwise outlast what the
    // base class releases.
    void TearDown() override {
        ScriptManager::Shutdown();
        mDefaults = Handle<PropertySet>();
        LanguageFixture::TearDown();
    }

    // The call's result count and first value ("table" for a table), as
    // "count:value"; "?" when the chunk fails.
    std::string Call(const std::string& call) {
        // The call is the last argument of Capture, so Lua passes on all of its results and not
        // just the first.
        const std::string chunk = "result = Capture(" + call + ")";
        if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") || lua_pcall(L, 0, 0, 0)) {
            lua_settop(L, 0);
            return "?";
        }
        lua_getglobal(L, "result");
        // The text belongs to Lua and is sure to last only while the value is on the stack, so it
        // is copied before the stack is cleared.
        const std::string result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_settop(L, 0);
        return result;
    }
    struct Case {
        const char* call;
        const char* result;
        const char* error;  // held by a report of the function's; "" for none
    };
    // Reports are cleared for each row, so an earlier row's message cannot satisfy a later one.
    // The function's name is the text before the bracket; followed by a colon it marks the
    // function's own reports, and a row that expects no error still allows reports from elsewhere.
    void RunCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            Reports().clear();
            EXPECT_EQ(Call(c.call), c.result) << c.call;
            const std::string name = std::string(c.call).substr(0, std::string(c.call).find('('));
            if (*c.error)
                EXPECT_TRUE(Reported(name + ": ") && Reported(c.error)) << c.call;
            else
                EXPECT_FALSE(Reported(name + ": ")) << c.call;
        }
    }
    // Gives the object the scripts work on, so their changes show here without reading a file. The
    // name needs its extension, and the database must load, since the pointer is dereferenced at
    // once.
    static LanguageDatabase& Database(const char* name) {
        return *static_cast<LanguageDatabase*>(Handle<LanguageDatabase>(String(name)).GetHandleObjectPointer());
    }
    static std::string OwnPreference() {
        String value;
        if (!Of(sPrefs).GetKeyValue<String>(String(kPreference), value, false)) return "<none>";
        return value.c_str();
    }

    Handle<PropertySet> mDefaults;
    // Owned by ScriptManager: usable from Initialize to Shutdown and not closed here.
    lua_State* L = nullptr;
};

TEST_F(LanguageScriptTest, TheCategoryHoldsTheFifteenFunctionsWithTheirTexts) {
    // The second and third columns are help texts, compared as strings; they do not govern the
    // call. LanguageGetTextFromID, for one, lists two parameters and takes a third.
    ExpectCategoryTexts(LuaLanguageFunctions, "LuaLanguage", {
        {"LanguageSetDatabase", "nil LanguageSetDatabase(languageDatabase)", ""},
        {"LanguageGetCurLanguage", "string LanguageGetCurLanguage()", ""},
        {"LanguageCreateDatabase", "bool LanguageCreateDatabase(newDatabaseName)",
         "Creates a new language database file that is empty"},
        {"LanguageDatabaseAdd", "nil LanguageDatabaseAdd(languageDatabase,text,animation,voice_data)",
         "Add a line to the language database"},
        {"LanguageGetResource", "langRes LanguageGetResource(database,langID)",
         "Returns a language resource object with the given id from the database."},
        {"LanguageGetRecordLipSyncIgnoreText", "bool LanguageGetRecordLipSyncIgnoreText(database,langID)",
         "Returns a bool indicating whether the given language database record should ignore\ntext when processing "
         "lipsync animations."},
        {"LanguageGetTextFromID", "String LanguageGetTextFromID(database,LangID)",
         "Get the text associated with a language id\nOptional 3rd parameter is a bool that specifies whether to "
         "strip director's comments."},
        {"LanguageGetTextFromFile", "String LanguageGetTextFromFile(database,fileName)",
         "Get the text associated with a sound"},
        {"LanguageGetPrefixFromFile", "String LanguageGetPrefixFromFile(database,fileName)",
         "Get the text associated with a sound"},
        {"LanguageGetIDFromFile", "int LanguageGetIDFromFile(database,fileName)",
         "Get the language resource asset id associated with a sound"},
        {"LanguageSetAnimationFile", "nil LanguageSetAnimationFile(database,langres_id,fileName)",
         "Set the language animation associated with the language resource asset id"},
        {"LanguageSQLRefreshAll", "nil LanguageSQLRefreshAll(database)", "Refreshes all records from the sql database"},
        {"LanguageSQLLocalRecordMatchesDB", "bool LanguageSQLLocalRecordMatchesDB(database,resID)",
         "Returns a bool indicating if the language resource has the same value locally as in the sql database"},
        {"LanguageSQLUpdateAllDirtyRecordsAndRefresh", "nil LanguageSQLUpdateAllDirtyRecordsAndRefresh()", ""},
        {"LanguageSQLDeleteRecord", "nil LanguageSQLDeleteRecord(resID)",
         "Deletes a language resource locally and from SQL database"},
    });
}

TEST_F(LanguageScriptTest, TheLanguageIsChosenIntoTheUsersOwnPreferences) {
    RunCases({
        {"LanguageGetCurLanguage()", "1:", ""},
        {"LanguageSetDatabase('french')", "0:nil", ""},
        {"LanguageGetCurLanguage()", "1:french", ""},
    });
    // The preference holds the file name with its extension, while LanguageGetCurLanguage returned
    // it without one. Before the first choice that function gave an empty text, although the
    // default set already named a database.
    EXPECT_EQ(OwnPreference(), "french.langdb");
    // Going to english first makes the second call a real change: french.xyz has its extension
    // replaced and selects french.langdb.
    RunCases({{"LanguageSetDatabase('english')", "0:nil", ""}, {"LanguageSetDatabase('french.xyz')", "0:nil", ""}});
    EXPECT_EQ(LanguageDatabase::GetCurrent().GetObjectName(), String("french.langdb"));
    EXPECT_EQ(OwnPreference(), "french.langdb");
    // The default set keeps its own value.
    String defaultValue;
    Of(mDefaults).GetKeyValue<String>(String(kPreference), defaultValue, false);
    EXPECT_EQ(defaultValue, String("english.langdb"));
    // A database that does not load changes nothing; nor does a wrong count, nor the
    // empty name, which is said.
    RunCases({
        {"LanguageSetDatabase('german')", "0:nil", ""},
        {"LanguageSetDatabase('')", "0:nil",
         "\"\" is empty; a language database is named by its file name (\"english.langdb\"); the language is not "
         "changed"},
        {"LanguageSetDatabase()", "0:nil", "wrong number of arguments"},
        {"LanguageGetCurLanguage('french')", "0:nil", "wrong number of arguments"},
        {"LanguageGetCurLanguage()", "1:french", ""},
    });
    EXPECT_EQ(OwnPreference(), "french.langdb");
}

TEST_F(LanguageScriptTest, LinesAreReadByTruncatedIdAndBySoundFile) {
    RunCases({
        {"LanguageGetTextFromID('english', 1)", "1:Hello there", ""},
        {"LanguageGetTextFromID('english', 1, false)", "1:[calm] Hello {wave}there", ""},
        {"LanguageGetTextFromID('english', 1, nil)", "1:[calm] Hello {wave}there", ""},  // nil is false
        {"LanguageGetTextFromID('english', 1, true)", "1:Hello there", ""},
        {"LanguageGetTextFromID('english', 3.9)", "1:Three", ""},
        {"LanguageGetTextFromID('english', -1.5)", "1:Minus one", ""},
        {"LanguageGetTextFromID('english', 7)", "1:", ""},
        {"LanguageGetTextFromID('english', 7, false)", "1:[only markup]", ""},
        {"LanguageGetTextFromID('english', 99)", "1:", ""},
        {"LanguageGetTextFromID('nowhere', 1)", "1:", ""},
        {"LanguageGetTextFromID('french.langdb', 1)", "1:Bonjour", ""},
        // No count is checked: a missing id is said, as nil is, and reads record 0.
        {"LanguageGetTextFromID('english')", "1:zero", "argument 2 is missing; a number is taken"},
        {"LanguageGetTextFromFile('english', 'talk.vox')", "1:[only markup]", ""},
        {"LanguageGetPrefixFromFile('english', 'talk.anm')", "1:Eve", ""},
        {"LanguageGetPrefixFromFile('english', 'none.vox')", "1:", ""},
        {"LanguageGetIDFromFile('english', '3.wav')", "1:3", ""},
        {"LanguageGetIDFromFile('english', 'nothing.wav')", "1:0", ""},
        {"LanguageGetIDFromFile('english', 'zero.vox')", "1:0", ""},
        {"LanguageGetIDFromFile('english')", "0:nil", "wrong number of arguments"},
        {"LanguageGetRecordLipSyncIgnoreText('english', 7)", "1:true", ""},
        {"LanguageGetRecordLipSyncIgnoreText('english', 1)", "1:false", ""},
        {"LanguageGetRecordLipSyncIgnoreText('nowhere', 7)", "1:false", ""},
        {"LanguageGetResource('english', 3)", "1:table", ""},
        {"LanguageGetResource('english', 4)", "1:nil", ""},
        {"LanguageGetResource('english')", "0:nil", "wrong number of arguments"},
        {"LanguageSQLRefreshAll('english')", "0:nil", ""},
        {"LanguageSQLLocalRecordMatchesDB('english', 1)", "0:nil", "wrong number of results"},
        {"LanguageSQLUpdateAllDirtyRecordsAndRefresh()", "0:nil", ""},
        {"LanguageSQLDeleteRecord(1)", "0:nil", ""},
        {"LanguageSQLDeleteRecord()", "0:nil", "wrong number of arguments"},
    });
    // The preference turned off keeps the markup; absent, it strips.
    Of(sPrefs).SetKeyValue<bool>(String("Strip director's comments"), false, true);
    // Only two arguments are passed, because a third would decide about the markup itself, as the
    // rows above show.
    RunCases({{"LanguageGetTextFromID('english', 1)", "1:[calm] Hello {wave}there", ""}});
    Of(sPrefs).SetKeyValue<bool>(String("Strip director's comments"), true, true);
    RunCases({{"LanguageGetTextFromID('english', 1)", "1:Hello there", ""}});

    // A record's script object lets go when the record ends.
    const void* three = Database("english.langdb").GetResource(3).Get();
    // The object exists because LanguageGetResource('english', 3) ran in the table above; without
    // that row there would be nothing to find.
    EXPECT_NE(ScriptManager::FindScriptObject(const_cast<void*>(three)), nullptr);
    Database("english.langdb").Clear();
    // The record is gone by now, so its old address serves only as a key to look up and must not
    // be dereferenced.
    EXPECT_EQ(ScriptManager::FindScriptObject(const_cast<void*>(three)), nullptr);
}

TEST_F(LanguageScriptTest, LinesAreAddedAndGivenAnimations) {
    // Each name gets the extension of its place: talk becomes talk.anm as an animation, and
    // talk.wav becomes talk.vox as a voice. A nil leaves the handle without a name, but leaving
    // the argument out is a wrong count.
    RunCases({
        {"LanguageDatabaseAdd('english', '  New line\\r\\n', 'talk', 'talk.wav')", "0:nil", ""},
        {"LanguageDatabaseAdd('english', 'Plain', nil, nil)", "0:nil", ""},
        {"LanguageDatabaseAdd('english', 'x', 'y')", "0:nil", "wrong number of arguments"},
        {"LanguageDatabaseAdd('nowhere', 'x', nil, nil)", "0:nil", ""},
        // A mistake in its text or names adds no line.
        {"LanguageDatabaseAdd('english', {}, nil, nil)", "0:nil", "argument 2 is a table; a text is taken"},
        {"LanguageDatabaseAdd('english', 'x', '..', nil)", "0:nil", "argument 3: \"..\""},
        {"LanguageDatabaseAdd('english', 'x', nil, 'a\\0.vox')", "0:nil", "argument 4: \"a"},
        {"LanguageSetAnimationFile('english', 3.5, 'talk2')", "0:nil", ""},
        {"LanguageSetAnimationFile('english', 3)", "0:nil", "wrong number of arguments"},
    });
    LanguageDatabase& english = Database("english.langdb");
    // Five lines from SetUp and the two good calls make seven; the failed calls added none. New
    // ids follow the highest one, 7, so they are 8 and 9 and the gaps at 2 and 4 to 6 stay open.
    ASSERT_EQ(english.mLanguageResources.size(), 7u);
    const LanguageResource& added = *english.GetResource(8);
    EXPECT_EQ(added.mText, String("New line"));
    EXPECT_EQ(added.mName, String("8.langres"));
    EXPECT_EQ(added.mhAnimation.GetObjectName(), String("talk.anm"));
    EXPECT_EQ(added.mhVoiceData.GetObjectName(), String("talk.vox"));
    EXPECT_FALSE(added.mShared);
    const LanguageResource& plain = *english.GetResource(9);
    EXPECT_EQ(plain.mText, String("Plain"));
    EXPECT_EQ(plain.mhAnimation.GetObjectName(), String());
    EXPECT_EQ(plain.mhVoiceData.GetObjectName(), String());
    // The id 3.5 was cut to 3. Unlike LanguageDatabaseAdd, this function stores the name as given,
    // without adding .anm.
    EXPECT_EQ(english.GetResource(3)->mhAnimation.GetObjectName(), String("talk2"));
}

TEST_F(LanguageScriptTest, NewDatabasesAreWrittenByFileNameIntoTheDataFolder) {
    const std::filesystem::path english = mTemp.Path() / "english.langdb";
    const std::string before = TempFolder::Read(english);
    // A name is reduced to its last part, with both kinds of slash as separators, and its
    // extension becomes .langdb: the path ending in made2.txt creates made2.langdb. That also
    // makes english.xyz collide with the existing english.langdb. A new database can be used at
    // once, and its first line gets id 1.
    RunCases({
        {"LanguageCreateDatabase('english.xyz')", "1:false", "\"english.langdb\" exists already"},
        // Only the file-name part counts: no file outside the data folder.
        {"LanguageCreateDatabase('../../made')", "1:true", ""},
        {"LanguageDatabaseAdd('made', 'First', nil, nil)", "0:nil", ""},
        {"LanguageGetTextFromID('made', 1)", "1:First", ""},
        {"LanguageCreateDatabase('C:\\\\elsewhere/up\\\\..\\\\made2.txt')", "1:true", ""},
        {"LanguageCreateDatabase()", "0:nil", "wrong number of arguments"},
    });
    EXPECT_EQ(TempFolder::Read(english), before);
    // Both folders above are checked, since ../../made taken literally would land two levels up.
    EXPECT_FALSE(std::filesystem::exists(mTemp.Path().parent_path() / "made.langdb"));
    EXPECT_FALSE(std::filesystem::exists(mTemp.Path().parent_path().parent_path() / "made.langdb"));
    const std::string made = TempFolder::Read(mTemp.Path() / "made2.langdb");
    // Looks at made2 because made has been given a line since its creation; an empty database has
    // a body of just these eight bytes.
    EXPECT_NE(ReadWithPython(made).find("\"body\": \"0800000000000000\""), std::string::npos);

    // A stream that does not open is a failure, reported.
    mFiles.SetSpecialDirectory(FileSysBase::kGameDataHome, nullptr);
    // Comes last, as the data folder has just been taken away and no later call in this test could
    // create a file.
    RunCases({{"LanguageCreateDatabase('unwritten')", "1:false", "could not be written"}});
    EXPECT_FALSE(std::filesystem::exists(mTemp.Path() / "unwritten.langdb"));
}

}  // namespace
