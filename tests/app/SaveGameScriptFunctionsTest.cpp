/*
 * Runs Lua calls that save, load, start scripts and reach runtime property sets, and checks what
 * they hand back, report and ask of the engine. The engine side is four seams filled with
 * recorders, so a SaveGame call writes no save here: it ends in a record of the name, the picture
 * flag and the folder current at that moment. The records, the picture handle and the camera
 * counter are static or global, so they outlive a test and are reset around each one. A test
 * mounts its folders where it needs files, runs Lua, then reads the records and the console
 * reports.
 */
#include "core/FrameClock.h"
#include "core/Seams.h"
#include "script/ScriptManager.h"

#include "script/ScriptFilesFixture.h"

#include <string>
#include <vector>

namespace {

// One request as the save seam received it, sampled while the script's call was still running.
struct SaveCall {
    std::string name;
    bool hasImage;
    bool inProjectFolder;
};

class SaveGameScriptTest : public ScriptFilesFixture {
protected:
    void SetUp() override {
        // The base goes first, then the records are emptied, since they are static and still hold
        // what an earlier test left.
        ScriptFilesFixture::SetUp();
        Saves().clear();
        SavedScripts().clear();
        Loads().clear();
        sClears = 0;
        sImage = HandleBase();
        gCameraChangedLevel = 0;
    }
    void TearDown() override {
        // The static handle is let go before the base fixture is taken down, so it doesn't keep a
        // picture set into the next test.
        sImage = HandleBase();
        gCameraChangedLevel = 0;
        // The pending and current script names belong to ScriptManager, not to the fixture; left
        // set, a later test would start with them.
        ScriptManager::SetPendingScript(String(), false);
        ScriptManager::SetCurrentScriptName(String());
        ScriptFilesFixture::TearDown();
    }

    // Save files in the project folder, then the folders mounted.
    void MountWithSaves(std::initializer_list<const char*> names) {
        for (const char* name : names) mTemp.Write(name, "save");
        Mount();
    }
    // The single result of `call`, as text ("<nil>" for nil).
    std::string Call(const std::string& call) {
        // The pack function puts the number of results before the results, so a call that gives
        // nothing (n is 0) is told from one that gives nil (n is 1). The call stands on the
        // chunk's first line unless its own text starts with a line break.
        EXPECT_EQ(Run("local function pack(...) return select('#', ...), ... end n, r = pack(" + call + ")"), "")
            << call;
        EXPECT_EQ(Number("n"), 1) << call;
        return Text("r");
    }

    static std::vector<SaveCall>& Saves() {
        static std::vector<SaveCall> saves;
        return saves;
    }
    // The script a load of each save would run, in the order of Saves().
    static std::vector<std::string>& SavedScripts() {
        static std::vector<std::string> scripts;
        return scripts;
    }
    static std::vector<std::string>& Loads() {
        static std::vector<std::string> loads;
        return loads;
    }
    // Runs inside the script's save call, so the directory and the script name are those in force
    // during the save. Both lists grow together, which keeps their indexes matched.
    static void RecordSave(const String& name, bool hasImage) {
        FileSysBase* files = FileSysBase::Get();
        Saves().push_back({name.c_str(), hasImage,
                           files->GetCurrentDirectory() == files->GetSpecialDirectory(FileSysBase::kProjectFolder)});
        SavedScripts().push_back(ScriptManager::GetCurrentScriptName().c_str());
    }
    static void RecordLoad(const String& name) { Loads().push_back(name.c_str()); }
    static void CountClear() { ++sClears; }
    // The name is ignored: every save has the picture in sImage, and an empty handle means there
    // is none.
    static HandleBase Image(const String&) { return sImage; }

    // The seams take plain function pointers, which carry no fixture object, so what the recorders
    // touch must be static too.
    static inline int sClears = 0;
    static inline HandleBase sImage;
    // As members, the fills are built before SetUp and destroyed after TearDown, so a test that
    // calls those two by hand keeps them.
    ScopedSeamFill<decltype(Seams::SaveGameWrite)> mSave{Seams::SaveGameWrite, &RecordSave};
    ScopedSeamFill<decltype(Seams::LoadGameRequest)> mLoad{Seams::LoadGameRequest, &RecordLoad};
    ScopedSeamFill<decltype(Seams::ClearRuntimeProperties)> mClear{Seams::ClearRuntimeProperties, &CountClear};
    ScopedSeamFill<decltype(Seams::GetSaveGameImage)> mImage{Seams::GetSaveGameImage, &Image};
};

TEST_F(SaveGameScriptTest, SaveGameWritesABareNameInTheProjectFolder) {
    MountWithSaves({});
    // After C++ and Lua escaping the name is Saves\Slot1; the folder part is dropped and .save
    // added. In the next call the .sav ending is replaced.
    EXPECT_EQ(Call("SaveGame('Saves\\\\Slot1')"), "Slot1.save");
    EXPECT_EQ(Call("SaveGame('Saves/Slot2.sav')"), "Slot2.save");
    // hasImage is read only when exactly two arguments are given.
    EXPECT_EQ(Call("SaveGame('Slot3', false)"), "Slot3.save");
    Reports().clear();
    // The leading line break puts the call on the chunk's second line, which is the 2 looked for
    // in the warning.
    EXPECT_EQ(Call("\nSaveGame('Slot4', false, 1)"), "Slot4.save");
    // One argument too many: said with the script's line, and saved with a picture.
    ASSERT_EQ(CountOn("ScriptWarning"), 1u);
    EXPECT_NE(On("ScriptWarning")[0].text.find(":2: SaveGame: 3 arguments given; the arguments past the name are not read"),
              std::string::npos)
        << On("ScriptWarning")[0].text;
    // A written nil counts as an argument, so this call has exactly two and the nil is read as
    // false: no picture.
    EXPECT_EQ(Call("SaveGame('Slot5', nil)"), "Slot5.save");
    // Slot4 has a picture although its second argument is false, because three arguments were
    // given.
    const std::vector<SaveCall> expected{{"Slot1.save", true, true},
                                         {"Slot2.save", true, true},
                                         {"Slot3.save", false, true},
                                         {"Slot4.save", true, true},
                                         {"Slot5.save", false, true}};
    ASSERT_EQ(Saves().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Saves()[i].name, expected[i].name);
        EXPECT_EQ(Saves()[i].hasImage, expected[i].hasImage) << expected[i].name;
        EXPECT_TRUE(Saves()[i].inProjectFolder) << expected[i].name;
    }
    // No name: nothing written, the empty text, and said once: nil (a misspelt variable) as
    // nil, the empty text as every name of no file is.
    Saves().clear();
    struct NoName {
        const char* call;
        const char* said;
    } const noNames[] = {{"SaveGame()", "SaveGame: argument 1 is missing; a name is taken"},
                         {"SaveGame(nil)", "SaveGame: argument 1 is nil; a name is taken"},
                         {"SaveGame(undefinedSlot, true)", "SaveGame: argument 1 is nil; a name is taken"},
                         {"SaveGameIncremental(nil)", "SaveGameIncremental: argument 1 is nil; a name is taken"},
                         {"SaveGame('')", "SaveGame: \"\" is empty"},
                         {"SaveGameIncremental('')", "SaveGameIncremental: \"\" is empty"}};
    for (const NoName& noName : noNames) {
        Reports().clear();
        // The result must be an empty text; a nil would come back from Call as "<nil>" and fail.
        EXPECT_EQ(Call(noName.call), "");
        ASSERT_EQ(CountOn("ScriptError"), 1u) << noName.call;
        EXPECT_NE(On("ScriptError")[0].text.find(noName.said), std::string::npos) << On("ScriptError")[0].text;
    }
    EXPECT_TRUE(Saves().empty());
}

TEST_F(SaveGameScriptTest, SaveGameIncrementalCountsPastTheHighestNumber) {
    // One row: the files present beforehand, the call, and the name it must give back and pass to
    // the save seam.
    struct Case {
        std::vector<const char*> present;
        const char* call;
        const char* expected;
    };
    // The number is one past the highest found, not the first gap: 01 and 07 give 08. It has at
    // least two digits, so 99 grows to 100. A number already in the given name is taken off first.
    // "Old - Chapter - 05" counts for Chapter, while "Chapter - x", other bases and other
    // extensions don't. The row with 2147483647 checks that counting goes on past a signed 32-bit
    // range.
    const Case cases[] = {
        {{}, "SaveGameIncremental('Chapter')", "Chapter - 01.save"},
        {{"Chapter - 01.save", "Chapter - 07.save"}, "SaveGameIncremental('Chapter')", "Chapter - 08.save"},
        {{"Chapter - 01.save", "Chapter - 07.save"}, "SaveGameIncremental('Saves\\\\Chapter - 07.save')",
         "Chapter - 08.save"},
        {{"Chapter - 99.save"}, "SaveGameIncremental('Chapter')", "Chapter - 100.save"},
        {{"Old - Chapter - 05.save"}, "SaveGameIncremental('Chapter')", "Chapter - 06.save"},
        {{"MyChapterNotes.save", "Chapter - x.save"}, "SaveGameIncremental('Chapter')", "Chapter - 01.save"},
        {{"Chapter - 2147483647.save"}, "SaveGameIncremental('Chapter')", "Chapter - 2147483648.save"},
        {{"Other - 40.save", "Chapter - 03.txt"}, "SaveGameIncremental('Chapter', false)", "Chapter - 01.save"},
    };
    for (const Case& c : cases) {
        // The framework has already called SetUp, so each row closes that round and opens a new
        // one with empty records; the last SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        for (const char* name : c.present) mTemp.Write(name, "save");
        Mount();
        EXPECT_EQ(Call(c.call), c.expected) << c.call;
        ASSERT_EQ(Saves().size(), 1u);
        EXPECT_EQ(Saves()[0].name, c.expected);
        EXPECT_TRUE(Saves()[0].inProjectFolder);
        // Files left behind would be counted by later rows: with "Chapter - 99.save" still there,
        // the row expecting 06 would get 100.
        for (const char* name : c.present) std::filesystem::remove(mTemp.Path() / name);
    }
    EXPECT_FALSE(Saves()[0].hasImage) << "the last case passes false";

    // A base far beyond any fixed buffer is composed whole; the save is asked for only
    // when its file name fits in the file system's 255 bytes.
    const std::string fits(245, 'b');
    // 245 letters and the 10 characters of " - 01.save" make exactly 255, the longest name
    // accepted.
    EXPECT_EQ(Call("SaveGameIncremental('" + fits + "')"), fits + " - 01.save");
    EXPECT_EQ(Saves().back().name, fits + " - 01.save");
    // The count is kept so that the refused name, 2010 characters when composed, can be seen to
    // add no request.
    const size_t saves = Saves().size();
    Reports().clear();
    EXPECT_EQ(Call("SaveGameIncremental('" + std::string(2000, 'b') + "')"), "");
    EXPECT_EQ(Saves().size(), saves);
    ASSERT_EQ(CountOn("ScriptError"), 1u);
    EXPECT_NE(On("ScriptError")[0].text.find("more than the 255"), std::string::npos);
}

TEST_F(SaveGameScriptTest, LoadGameRequestsALoadAndHoldsRendersBack) {
    MountWithSaves({});
    Reports().clear();
    ASSERT_EQ(Run("LoadGame('')"), "");
    EXPECT_TRUE(Loads().empty());
    // A refused load must not hold renders back either, so the level stays at the 0 from SetUp.
    EXPECT_EQ(gCameraChangedLevel, 0);
    ASSERT_EQ(CountOn("ScriptError"), 1u);
    EXPECT_NE(On("ScriptError")[0].text.find("LoadGame: \"\" is empty"), std::string::npos) << On("ScriptError")[0].text;
    // No name: said once, nil (a misspelt variable) as nil, as the saves say it.
    for (const auto& [call, said] : {std::pair{"LoadGame(nil)", "LoadGame: argument 1 is nil; a name is taken"},
                                     std::pair{"LoadGame(undefinedSlot)", "LoadGame: argument 1 is nil; a name is taken"},
                                     std::pair{"LoadGame()", "LoadGame: argument 1 is missing; a name is taken"}}) {
        Reports().clear();
        ASSERT_EQ(Run(call), "");
        EXPECT_TRUE(Loads().empty()) << call;
        ASSERT_EQ(CountOn("ScriptError"), 1u) << call;
        EXPECT_NE(On("ScriptError")[0].text.find(said), std::string::npos) << On("ScriptError")[0].text;
    }

    // A load raises the level to at least 3: 1 becomes 3, while the 5 set further down is left
    // alone.
    gCameraChangedLevel = 1;
    ASSERT_EQ(Run("n = select('#', LoadGame('Slot1'))"), "");
    EXPECT_EQ(Number("n"), 0);
    EXPECT_EQ(gCameraChangedLevel, 3);
    gCameraChangedLevel = 5;
    ASSERT_EQ(Run("LoadGame('Slot1.save')"), "");
    EXPECT_EQ(gCameraChangedLevel, 5) << "a longer delay stays";
    // Unlike the saves, the load request carries the name just as the script wrote it, with or
    // without the extension.
    EXPECT_EQ(Loads(), (std::vector<std::string>{"Slot1", "Slot1.save"}));
}

TEST_F(SaveGameScriptTest, NewGameAndLoadScriptSetThePendingScript) {
    ASSERT_EQ(Run("NewGame('start.lua')"), "");
    EXPECT_EQ(std::string(ScriptManager::GetPendingScript().c_str()), "start.lua");
    ASSERT_EQ(Run("LoadScript('other.lua')"), "");
    EXPECT_EQ(std::string(ScriptManager::GetPendingScript().c_str()), "other.lua");
    // The update takes the request left by LoadScript, which came after NewGame and replaced both
    // its name and its flag, so nothing is cleared.
    ScriptManager::Update();
    EXPECT_EQ(sClears, 0) << "a later request replaces the restart flag too";

    ASSERT_EQ(Run("NewGame('start.lua')"), "");
    ScriptManager::Update();
    EXPECT_EQ(sClears, 1) << "a new game clears the runtime properties";
    EXPECT_TRUE(ScriptManager::GetPendingScript().empty());

    // The script's own clear goes through the same seam as a new game's, taking the count from 1
    // to 2.
    ASSERT_EQ(Run("SaveLoadClearRuntimeProperties()"), "");
    EXPECT_EQ(sClears, 2);
}

TEST_F(SaveGameScriptTest, CurrentScriptNameSetThenRead) {
    // Wrapping both statements in a function called on the spot makes them one expression, which
    // is what Call needs.
    EXPECT_EQ(Call("(function() ScriptManagerSetCurrentScriptName('intro.lua')"
                   " return ScriptManagerGetCurrentScriptName() end)()"),
              "intro.lua");
    EXPECT_EQ(std::string(ScriptManager::GetCurrentScriptName().c_str()), "intro.lua");
    // One argument exactly: another count changes nothing.
    ASSERT_EQ(Run("ScriptManagerSetCurrentScriptName('a', 'b')"), "");
    EXPECT_EQ(std::string(ScriptManager::GetCurrentScriptName().c_str()), "intro.lua");
    EXPECT_EQ(On("ScriptError").size(), 1u);
}

TEST_F(SaveGameScriptTest, ASaveMadeWhileTheStartedScriptLoadsRecordsThatScript) {
    // The save stands at the script's top level, so it runs while the script is still being
    // started.
    Write("boot.lua", "SaveGame('early')");
    Write("broken.lua", "SaveGame('before_the_error') error('broken on purpose')");
    Mount();
    ScriptManager::SetPendingScript(String("boot.lua"), false);
    ScriptManager::Update();
    ScriptManager::SetPendingScript(String("broken.lua"), false);
    ScriptManager::Update();
    // Taken again from the manager after both starts, so that L is the state in force now.
    L = ScriptManager::GetState();
    // broken.lua is recorded although it fails: its name is already current while it runs, and
    // goes back to boot.lua after the error.
    EXPECT_EQ(SavedScripts(), (std::vector<std::string>{"boot.lua", "broken.lua"}));
    EXPECT_EQ(std::string(ScriptManager::GetCurrentScriptName().c_str()), "boot.lua")
        << "a script that fails leaves the name it found";
}

TEST_F(SaveGameScriptTest, GetSaveGameImagePushesThePictureOrNil) {
    MountWithSaves({});
    EXPECT_EQ(Call("GetSaveGameImage('Slot1')"), "<nil>");
    sImage = MakeSet("picture.prop");
    ASSERT_EQ(Run("picture = GetSaveGameImage('Slot1')"), "");
    EXPECT_EQ(Type("picture"), LUA_TTABLE);
    // Asking twice must give values that compare equal in Lua, not a new picture for each call.
    ASSERT_EQ(Run("same = GetSaveGameImage('Slot1') == picture"), "");
    EXPECT_TRUE(Bool("same"));
}

TEST_F(SaveGameScriptTest, SaveLoadGetRuntimePropertiesGivesOneSetPerName) {
    // Names differing in letter case lead to one set; another name leads to another.
    ASSERT_EQ(Run("a = SaveLoadGetRuntimeProperties('chapter_state.prop')"
                  " a2 = SaveLoadGetRuntimeProperties('CHAPTER_STATE.prop')"
                  " b = SaveLoadGetRuntimeProperties('other_state.prop')"
                  " same = a == a2 different = a ~= b"),
              "");
    EXPECT_EQ(Type("a"), LUA_TTABLE);
    EXPECT_TRUE(Bool("same"));
    EXPECT_TRUE(Bool("different"));
    // The set takes keys like any other the property functions reach.
    ASSERT_EQ(Run("PropertyCreate(a, 'Visited', 'bool') PropertySet(a, 'Visited', true)"
                  " visited = PropertyGet(SaveLoadGetRuntimeProperties('chapter_state.prop'), 'Visited')"
                  " fresh = PropertyExists(b, 'Visited')"),
              "");
    EXPECT_TRUE(Bool("visited"));
    // The key made in the first set must not show up in the second.
    EXPECT_FALSE(Bool("fresh"));
}

}  // namespace
