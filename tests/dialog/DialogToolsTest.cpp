// The dialog tools: "tool_dialog.prop", free names and pastes, language-id
// bookkeeping, the numbered line export, asset files and the project copy.
#include <filesystem>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "dialog/DialogProjectRoots.h"
#include "dialog/DialogTestSwitches.h"
#include "dialog/DialogToolPrefs.h"
#include "resource/ObjCache.h"
#include "platform/PlatformFolder.h"

namespace {

// Runs the dialog tools on resources built in memory and on files in a temporary folder, then
// checks the names, ids, reports or files they leave. Used builds a resource whose proxies name
// the ids 1 to 3, and Lines writes and selects a database that holds exactly those records, so the
// two are meant to be used together. The current database is global state: a tool that needs
// records works only after Lines or another SetLanguageDatabase call, and some tests check the
// failure before it. Project roots and the tool folder are set by single tests and cleared in
// TearDown.
class DialogTools : public DialogFixture {
protected:
    // Undoes what single tests set, whether or not this one did, so that no root or tool folder
    // reaches the next test. The fixture's own teardown comes last, once the file system has let
    // go of the mapped location.
    void TearDown() override {
        DialogProjectRoots::Reset();
        mFiles.SetSpecialDirectory(FileSysBase::kToolDataHome, nullptr);
        DialogFixture::TearDown();
    }
    // Lines 1 to 3 in the current database.
    void Lines() {
        // The file has to exist before SetLanguageDatabase names it. The speakers and texts differ
        // enough for the project copy test to tell the records apart in its report.
        LanguageDatabase database;
        database.mLanguageResources[1] = Line(1, "BOB", "Hello there");
        database.mLanguageResources[2] = Line(2, "ANN", "Shown text");
        database.mLanguageResources[3] = Line(3, "BOB", "Fine words");
        WriteDatabase("english.langdb", database);
        SetLanguageDatabase(String("english.langdb"));
    }
    // Gives null when the current handle has no object, as after a database that could not be
    // loaded. Tests that use the result directly have to call Lines first.
    static LanguageDatabase* Current() {
        return static_cast<LanguageDatabase*>(LanguageDatabase::GetCurrent().GetHandleObjectPointer());
    }
    // Copies the ids into a std::vector, which EXPECT_EQ can compare as a whole, order included.
    static std::vector<int> Ids(const DCArray<int>& ids) {
        std::vector<int> out;
        for (int i = 0; i < ids.GetSize(); ++i) out.push_back(ids[i]);
        return out;
    }
    // Tree's resource with line 1 spoken, item and exchange display texts 2,
    // a second line 3 and the text 1: every kind of proxy.
    static DialogDialog* Used(DialogResource& r) {
        // Afterwards id 1 is used by a line and the text, 2 by the item and its exchange, and 3 by
        // the second line alone. The expected orders and counts of several tests rest on this.
        DialogDialog* dialog = Tree(r);
        DialogItem* item = dialog->GetBranch(0)->GetItemAt(dialog->GetBranch(0)->mItems, 0);
        item->mDispTextProxy.mLangID = 2;
        DialogExchange* exchange = item->GetExchange(0);
        exchange->mDispTextProxy.mLangID = 2;
        exchange->AddLine()->mLangResProxy.mLangID = 3;
        return dialog;
    }
};

TEST_F(DialogTools, ToolPrefsFileHoldsTheFiveDefaultsReadOnlyAndTheKeysReachNewElements) {
    mTemp.MakeFolder("Preferences");
    // From here the tool home is the temporary folder, so the defaults are written there and not
    // into a real installation.
    mFiles.SetSpecialDirectory(FileSysBase::kToolDataHome, mLocation.get());
    WriteDefaultDialogToolPrefs();
    const std::filesystem::path file = mTemp.Path() / "Preferences" / "tool_dialog.prop";
    // The owner's write bit has to be off: the file is written once and left read-only.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
    const std::string bytes = TempFolder::Read(file);
    PropertySet read;
    MetaStream in;
    ASSERT_TRUE(in.OpenMemory(bytes.data(), int(bytes.size()), String("tool_dialog.prop")));
    PerformSerialize(&read, GetMetaClassDescription<PropertySet>(), in);
    ASSERT_FALSE(in.HasFailed());
    EXPECT_EQ(read.mKeyMap.size(), 5u);
    DialogItem::EnumPlaybackMode mode;
    // Starts from a mode other than the expected one, so that the check after the read proves the
    // value came from the file.
    mode.mVal = DialogItem::eShuffleDieOff;
    EXPECT_TRUE(read.GetKeyValue(String(DialogToolKeys::kItemPlaybackMode), mode, false));
    EXPECT_EQ(mode.mVal, DialogItem::eSequentialLooping);
    for (const char* key : {DialogToolKeys::kBranchChorePersists, DialogToolKeys::kPostfixSoloItems,
                            DialogToolKeys::kPostfixTextItems, DialogToolKeys::kCutPasteWarning}) {
        // Starts as false, so a key that is found but not read would show up in the second check.
        bool on = false;
        EXPECT_TRUE(read.GetKeyValue<bool>(String(key), on, false)) << key;
        EXPECT_TRUE(on) << key;
    }

    // Missing keys keep their defaults; set ones reach new elements.
    DialogResource r;
    // The elements are temporaries made just for this check: their constructors read the
    // preferences, so each new one shows the values of that moment.
    EXPECT_TRUE(DialogBranch(&r).mPersistBGChore);
    EXPECT_EQ(DialogItem(&r).mPlaybackMode.mVal, DialogItem::eSequentialLooping);
    mode.mVal = DialogItem::eShuffleRepeatAll;
    // These keys go into the loaded preferences, not into the file just written; elements built
    // after this take them up.
    Of(Prefs()).SetKeyValue(String(DialogToolKeys::kItemPlaybackMode), mode, true);
    Of(Prefs()).SetKeyValue<bool>(String(DialogToolKeys::kBranchChorePersists), false, true);
    EXPECT_FALSE(DialogBranch(&r).mPersistBGChore);
    EXPECT_EQ(DialogItem(&r).mPlaybackMode.mVal, DialogItem::eShuffleRepeatAll);
}

TEST_F(DialogTools, NewAndPastedElementsTakeFreeNames) {
    DialogResource r;
    DialogDialog* first = nullptr;
    r.mDialogs.Push(r.AddResDialog(&first));
    // "dialog 1" and "Dialog 3" are taken, letter case aside, so the first new dialog fills the
    // gap at 2 and the next one goes on to 4.
    first->mName = "dialog 1";
    DialogDialog* third = nullptr;
    r.mDialogs.Push(r.AddResDialog(&third));
    third->mName = "Dialog 3";
    EXPECT_EQ(Str(r.CreateDialog()->mName), "dialog 2");
    EXPECT_EQ(Str(r.CreateDialog()->mName), "dialog 4");
    // Two dialogs were pushed by hand and two by CreateDialog, which lists what it makes, unlike
    // AddResDialog.
    EXPECT_EQ(r.mDialogs.GetSize(), 4);
    EXPECT_EQ(Str(r.CreateSoloItem()->mName), "item 1");
    EXPECT_EQ(Str(r.CreateText()->mName), "text 1");

    // Pasting from another resource: the whole tree under new ids.
    Lines();
    DialogResource other;
    DialogDialog* source = Used(other);
    source->mName = "talk";
    DialogDialog* talk = nullptr;
    r.mDialogs.Push(r.AddResDialog(&talk));
    // "TALK" blocks the pasted name "talk" because case is ignored, and "talk1" blocks the first
    // numbered try, so the paste ends up as "talk2".
    talk->mName = "TALK";
    DialogDialog* talk1 = nullptr;
    r.mDialogs.Push(r.AddResDialog(&talk1));
    talk1->mName = "talk1";
    const size_t before = Elements(r);
    DialogDialog* pasted = r.PasteDialog(source);
    EXPECT_EQ(Str(pasted->mName), "talk2");
    // A pasted dialog is listed at the end of mDialogs.
    EXPECT_EQ(r.mDialogs[r.mDialogs.GetSize() - 1], r.GetResDialogID(pasted));
    EXPECT_EQ(Elements(r) - before, 7u);  // dialog, branch, two items, exchange, two lines
    DCArray<int> ids;
    // The pasted tree has new element ids but still names the same language records.
    r.CollectLanguageResourceIDs(ids, false);
    EXPECT_EQ(Ids(ids), (std::vector<int>{2, 1, 3}));  // kind order: items before lines

    // Texts and items keep their names while their postfix key is off.
    DialogText* text = r.GetText(0);
    // The number is put straight after the whole name, without a blank: "text 1" is taken, so
    // "text 1" and "1" give "text 11".
    EXPECT_EQ(Str(r.PasteText(text)->mName), "text 11");
    Of(Prefs()).SetKeyValue<bool>(String(DialogToolKeys::kPostfixTextItems), false, true);
    // With the key off the name is not checked against the others, so two texts are now called
    // "text 1".
    EXPECT_EQ(Str(r.PasteText(text)->mName), "text 1");
    DialogItem* item = r.GetSoloItem(0);
    EXPECT_EQ(Str(r.PasteSoloItem(item)->mName), "item 11");
    Of(Prefs()).SetKeyValue<bool>(String(DialogToolKeys::kPostfixSoloItems), false, true);
    EXPECT_EQ(Str(r.PasteSoloItem(item)->mName), "item 1");
}

TEST_F(DialogTools, LanguageIdsAreCollectedCountedMarkedDetachedAndRemapped) {
    DialogResource r;
    Used(r);
    // No database is current yet, so there is nothing to mark and the call says so.
    EXPECT_FALSE(r.MarkLanguageResourcesShared());
    Lines();
    DCArray<int> ids;
    r.CollectLanguageResourceIDs(ids, false);
    // The second call adds to the same array and must leave it unchanged: an id already present is
    // not added again.
    r.CollectLanguageResourceIDs(ids, false);
    // Kind order: the item's and exchange's display text 2 comes before the lines.
    EXPECT_EQ(Ids(ids), (std::vector<int>{2, 1, 3}));
    DCArray<int> spoken;
    // With true only the lines' ids are taken; 2, which stands in display texts alone, drops out.
    r.CollectLanguageResourceIDs(spoken, true);
    EXPECT_EQ(Ids(spoken), (std::vector<int>{1, 3}));

    Map<int, int> counts;
    r.CountLanguageResourceRefs(counts);
    // The total, the sum over the six element kinds and the map filled in one pass have to agree.
    // Id 99 is used nowhere, and the map may have no entry for it, which counts as 0.
    for (int id : {1, 2, 3, 99}) {
        const int sum = r.CountLangResUsesInDialogs(id) + r.CountLangResUsesInBranches(id) +
                        r.CountLangResUsesInItems(id) + r.CountLangResUsesInExchanges(id) +
                        r.CountLangResUsesInLines(id) + r.CountLangResUsesInTexts(id);
        EXPECT_EQ(r.CountLanguageResourceUses(id), sum) << id;
        const int* counted = counts.Find(id);
        EXPECT_EQ(counted ? *counted : 0, sum) << id;
    }
    EXPECT_EQ(r.CountLanguageResourceUses(1), 2);  // the line and the text
    EXPECT_EQ(r.CountLangResUsesInTexts(1), 1);
    EXPECT_EQ(r.CountLanguageResourceUses(99), 0);

    ASSERT_TRUE(r.MarkLanguageResourcesShared());
    for (int id : {1, 2, 3}) EXPECT_TRUE(Current()->GetResource(id)->IsShared()) << id;

    // An id that nothing uses is remapped without effect.
    r.RemapLanguageResourceID(99, 7);
    DCArray<int> same;
    r.CollectLanguageResourceIDs(same, false);
    EXPECT_EQ(Ids(same), (std::vector<int>{2, 1, 3}));
    // Counts in the line table itself, because the collecting call leaves out ids the database
    // lacks and could not show the 7.
    auto linesWith = [&r](int id) {
        int n = 0;
        for (const auto& [lineId, line] : r.mResLines) n += line->mLangResProxy.mLangID == id;
        return n;
    };
    // Only the line that held 3 changes; the line with 1 stays as it is.
    r.RemapLanguageResourceID(3, 7);
    EXPECT_EQ(linesWith(3), 0);
    EXPECT_EQ(linesWith(7), 1);
    EXPECT_EQ(linesWith(1), 1);
    // The database has no 7, so collecting passes it over.
    DCArray<int> remapped;
    r.CollectLanguageResourceIDs(remapped, false);
    EXPECT_EQ(Ids(remapped), (std::vector<int>{2, 1}));

    // Back to 3, an id with a record, so that detaching can find a text for every line.
    r.RemapLanguageResourceID(7, 3);
    // Detaching sets the id to -1 and keeps the text in the proxy, so the words can still be read
    // without the database.
    r.DetachLanguageResources();
    for (const auto& [id, line] : r.mResLines) {
        EXPECT_EQ(line->mLangResProxy.mLangID, -1);
        EXPECT_FALSE(line->mLangResProxy.CachedText().empty());
    }
    EXPECT_EQ(Str(r.GetText(0)->mLangResProxy.GetText()), "Hello there");
    EXPECT_EQ(r.GetText(0)->mLangResProxy.mLangID, -1);
}

TEST_F(DialogTools, ExportRowsAreNumberedByBranchListsThenSoloItems) {
    LanguageDatabase database;
    for (int id = 1; id <= 4; ++id) database.mLanguageResources[id] = Line(id, "BOB", ("line " + std::to_string(id)).c_str());
    WriteDatabase("english.langdb", database);
    SetLanguageDatabase(String("english.langdb"));
    DialogResource r;
    DialogDialog* dialog = nullptr;
    r.mDialogs.Push(r.AddResDialog(&dialog));
    DialogBranch* branch = dialog->GetBranch(0);
    // The items are added in the order exit, main, enter, while their language ids run 1 for
    // enter, 2 for main, 3 for exit and 4 for solo. Rows in the order of adding would therefore
    // not match the ids.
    branch->AddExitItem()->AddExchange()->AddLine()->mLangResProxy.mLangID = 3;
    branch->AddItem()->AddExchange()->AddLine()->mLangResProxy.mLangID = 2;
    branch->AddEnterItem()->AddExchange()->AddLine()->mLangResProxy.mLangID = 1;
    DialogItem* solo = r.CreateSoloItem();
    solo->AddExchange()->AddLine()->mLangResProxy.mLangID = 4;
    DCArray<String> rows;
    r.ExportLineRows(rows, LineExportOptions());
    ASSERT_EQ(rows.GetSize(), 4);
    // Row i starts with i + 1 and a tab and holds ten times that number in six digits: the third
    // row starts with "3" and contains "000030".
    for (int i = 0; i < 4; ++i) {
        const std::string row = Str(rows[i]);
        EXPECT_EQ(row.substr(0, 2), std::to_string(i + 1) + "\t") << row;
        EXPECT_NE(row.find("\t0000" + std::to_string((i + 1) * 10) + "\t"), std::string::npos) << row;
    }
    // No speaker is an actor without a cast: every row is empty and skipped.
    LineExportOptions actors;
    actors.mbActorLinesOnly = true;
    DCArray<String> none;
    r.ExportLineRows(none, actors);
    EXPECT_EQ(none.GetSize(), 0);
}

TEST_F(DialogTools, FoldersAreMadeAndAssetsCopiedWithoutReplacing) {
    const std::string root = mTemp.Path().string();
    // The closing separator makes "c" a folder to create; without one the last part would be taken
    // for a file name.
    ASSERT_TRUE(CreateFoldersForPath(String((root + "\\a\\b\\c\\").c_str())));
    EXPECT_TRUE(std::filesystem::is_directory(mTemp.Path() / "a" / "b" / "c"));
    // Relative, without a closing separator: the levels above the last.
    std::filesystem::current_path(mTemp.Path());
    ASSERT_TRUE(CreateFoldersForPath(String("x\\y\\z\\file.txt")));
    EXPECT_TRUE(std::filesystem::is_directory(mTemp.Path() / "x" / "y" / "z"));
    EXPECT_FALSE(std::filesystem::exists(mTemp.Path() / "x" / "y" / "z" / "file.txt"));

    const String source((root + "\\src").c_str()), target((root + "\\dst").c_str());
    mTemp.Write("src/Chores/deep/X.chore", "source bytes");
    // Found in any letter case; the copy is named as asked, like a full path
    // completed from that name.
    CopyDialogAssetFile(String("x.CHORE"), String("\\Chores"), source, target);
    // The file was found in the subfolder "deep", and the copy keeps that subfolder below the
    // target's Chores.
    EXPECT_EQ(TempFolder::Read(mTemp.Path() / "dst" / "Chores" / "deep" / "x.CHORE"), "source bytes");
    // The source gets other bytes, so that a copy replaced by the next call would be noticed.
    mTemp.Write("src/Chores/deep/X.chore", "changed");
    // Asked for in another letter case, the earlier copy still counts as present: it keeps its
    // bytes and no second file appears beside it.
    CopyDialogAssetFile(String("X.chore"), String("\\Chores"), source, target);
    EXPECT_EQ(TempFolder::Read(mTemp.Path() / "dst" / "Chores" / "deep" / "x.CHORE"), "source bytes");
    EXPECT_FALSE(std::filesystem::exists(mTemp.Path() / "dst" / "Chores" / "deep" / "X.chore"));
    // A name the source does not have leaves the target without a file.
    CopyDialogAssetFile(String("missing.chore"), String("\\Chores"), source, target);
    EXPECT_FALSE(std::filesystem::exists(mTemp.Path() / "dst" / "Chores" / "missing.chore"));
    EXPECT_TRUE(RunDialogSanityCheck());
}

TEST_F(DialogTools, ProjectReportsWalkTheMountedDialogFilesInNameOrder) {
    // Only ids the current database holds are collected.
    LanguageDatabase database;
    for (int id : {1, 4, 5}) database.mLanguageResources[id] = Line(id, "BOB", "words");
    WriteDatabase("english.langdb", database);
    SetLanguageDatabase(String("english.langdb"));
    DialogResource a, b;
    Tree(a);  // 1
    // The files are set up to overlap: a.dlg has 5 in its line and 1 in its text, b.DLG has 4 in
    // its line and 5 in its text.
    a.GetResLine(1)->mLangResProxy.mLangID = 5;
    a.GetText(0)->mLangResProxy.mLangID = 1;
    Tree(b);
    b.GetResLine(1)->mLangResProxy.mLangID = 4;
    b.GetText(0)->mLangResProxy.mLangID = 5;
    const Bytes first = Write(a, "a.dlg"), second = Write(b, "b.dlg");
    mTemp.Write("a.dlg", std::string(first.begin(), first.end()));
    mTemp.Write("b.DLG", std::string(second.begin(), second.end()));
    // A file with the right extension and the wrong content must be passed over without stopping
    // the walk.
    mTemp.Write("c.dlg", "not a dialog file");
    DCArray<int> ids;
    CollectProjectLanguageResourceIDs(ids, false);
    // a.dlg gives 5 and then 1, as lines come before texts; b.DLG adds only 4, since its 5 is
    // already there.
    EXPECT_EQ(Ids(ids), (std::vector<int>{5, 1, 4}));
    Map<int, int> counts;
    CountProjectLanguageResourceRefs(counts);
    const int* five = counts.Find(5);
    ASSERT_NE(five, nullptr);
    // Counting, unlike collecting, takes both uses: the line in a.dlg and the text in b.DLG.
    EXPECT_EQ(*five, 2);
    Map<String, DCArray<int>> byFile;
    // With true only lines count, so the texts' ids are missing and each file is left with one id.
    // The unreadable c.dlg gets no entry.
    CollectLanguageResourceIDsByDialogFile(byFile, true);
    EXPECT_EQ(byFile.size(), 2u);
    EXPECT_EQ(Ids(byFile[String("a.dlg")]), (std::vector<int>{5}));
    EXPECT_EQ(Ids(byFile[String("b.DLG")]), (std::vector<int>{4}));
}

TEST_F(DialogTools, ProjectCopyKeepsTheRecordsAndReportsEveryLine) {
    DialogResource r;
    Used(r);
    DCArray<String> report;
    Lines();
    EXPECT_FALSE(r.CopyToCurrentProject(report));  // the switch off: no connection
    EXPECT_EQ(report.GetSize(), 0);

    Of(Prefs()).SetKeyValue<bool>(String("SQL Use Only Local Database"), true, true);
    ASSERT_TRUE(r.CopyToCurrentProject(report));
    // In the order the ids are collected: kind order, display texts before lines.
    ASSERT_EQ(report.GetSize(), 3);
    EXPECT_EQ(Str(report[0]), "2:\tANN:\tShown text");
    EXPECT_EQ(Str(report[1]), "1:\tBOB:\tHello there");
    EXPECT_EQ(Str(report[2]), "3:\tBOB:\tFine words");
    // The copy neither adds nor drops records: the database still holds three, and the resource
    // still names the same ids.
    EXPECT_EQ(Current()->mLanguageResources.size(), 3u);
    DCArray<int> ids;
    r.CollectLanguageResourceIDs(ids, false);
    EXPECT_EQ(Ids(ids), (std::vector<int>{2, 1, 3}));
}

TEST_F(DialogTools, ProjectCopyFailsWhenTheDatabaseCannotBeLoadedForTheTargetProject) {
    DialogResource r;
    Used(r);
    Lines();
    Of(Prefs()).SetKeyValue<bool>(String("SQL Use Only Local Database"), true, true);
    // The function set here is run during CopyToCurrentProject, which lets the test take the
    // database away in the middle of the copy.
    DialogTestSwitches::SetTargetSelected([this] {
        // The current database is in use until let go: its file goes, and it is chosen again
        // out of the cache, bound to a name that no longer loads.
        std::filesystem::remove(mTemp.Path() / "english.langdb");
        // The name is taken first, because after the release there is no current handle to ask for
        // it.
        const String name = LanguageDatabase::GetCurrent().GetObjectName();
        ReleaseCurrentLanguageDatabase();
        // The purge has to succeed, or the cached object would be found again under the same name.
        // A failed ASSERT_TRUE leaves only this lambda, not the test.
        ASSERT_TRUE(gpObjCache->Purge(name));
        SetLanguageDatabase(name);
    });
    DCArray<String> report;
    EXPECT_FALSE(r.CopyToCurrentProject(report));
    // A failed copy leaves the report empty and names no line as copied.
    EXPECT_EQ(report.GetSize(), 0);
    EXPECT_EQ(Current(), nullptr);
}

TEST_F(DialogTools, ProjectCopyCopiesEachChoreOnceBelowTheTargetRoot) {
    const std::string root = mTemp.Path().string();
    // Two roots, "base" to read from and "next" to write to. Target project 13 leads to "next",
    // and a resource whose mProjectID is 7 leads to "base".
    DialogProjectRoots::SetRoot(0, String((root + "\\base").c_str()));
    DialogProjectRoots::SetRoot(5, String((root + "\\next").c_str()));
    DialogTestSwitches::SetTargetProject(13);
    mTemp.Write("base/Chores/Dialog/talk.chore", "talk");
    // The target has its own other.chore with different bytes, which must survive the copy.
    mTemp.Write("next/Chores/Dialog/other.chore", "kept");
    mTemp.Write("base/Chores/Dialog/other.chore", "new");
    Lines();
    Of(Prefs()).SetKeyValue<bool>(String("SQL Use Only Local Database"), true, true);
    DialogResource r;
    DialogDialog* dialog = Used(r);
    auto chore = [](const char* name) {
        Handle<Chore> handle;
        handle.SetFromName(String(name), GetMetaClassDescription<Chore>());
        return handle;
    };
    // talk.chore is named by both the dialog and the solo item, other.chore by the text, so the
    // same file comes up twice in one copy.
    dialog->mhBackgroundChore = chore("talk.chore");
    r.GetSoloItem(0)->mhBackgroundChore = chore("talk.chore");
    r.GetText(0)->mhBackgroundChore = chore("other.chore");
    DCArray<String> report;
    // Without a source root the copy still succeeds; just the chore files stay behind.
    r.mProjectID = 8;  // no source root
    ASSERT_TRUE(r.CopyToCurrentProject(report));
    EXPECT_FALSE(std::filesystem::exists(mTemp.Path() / "next" / "Chores" / "Dialog" / "talk.chore"));
    r.mProjectID = 7;
    ASSERT_TRUE(r.CopyToCurrentProject(report));
    EXPECT_EQ(TempFolder::Read(mTemp.Path() / "next" / "Chores" / "Dialog" / "talk.chore"), "talk");
    EXPECT_EQ(TempFolder::Read(mTemp.Path() / "next" / "Chores" / "Dialog" / "other.chore"), "kept");
}

TEST_F(DialogTools, VoiceAndLipSyncFilesAreFoundByTheirFallbackNames) {
    const std::string root = mTemp.Path().string();
    // The record has id 42 and speaker "BOB", while the file lies in "bob" and ends in ".VOX": the
    // search has to get past the differences in letter case.
    mTemp.Write("base/Voice/bob/42.VOX", "voice");
    mTemp.Write("base/Animations/LipSync/42.anm", "lips");
    CopyLanguageResourceFiles(Line(42, "BOB", "Hi"), String((root + "\\base").c_str()),
                              String((root + "\\next").c_str()));
    // Copied under the name looked for.
    EXPECT_EQ(TempFolder::Read(mTemp.Path() / "next" / "Voice" / "bob" / "42.vox"), "voice");
    EXPECT_EQ(TempFolder::Read(mTemp.Path() / "next" / "Animations" / "LipSync" / "42.anm"), "lips");
}

TEST_F(DialogTools, RefreshStyleGuidesLetsAnItemsOwnGuideWin) {
    DialogResource r;
    DialogDialog* dialog = Tree(r);
    StyleGuideRef guide;
    guide.mhStyleGuide = Handle<StyleGuide>(String("Bob.style"));
    guide.mPaletteClassIndex = 3;
    *dialog->MakeStyleGuides().AddElement() = guide;
    DialogBranch* branch = dialog->GetBranch(0);
    DialogItem* item = branch->GetItemAt(branch->mItems, 0);
    DialogItem* enter = branch->GetItemAt(branch->mEnterItems, 0);
    // Tree gives the enter item no exchange, and the resolved guides are read from exchanges, so
    // it needs one.
    enter->AddExchange();
    // The same variable is filled again for the item; the dialog's element was assigned by value
    // and keeps its index 3.
    guide.mhStyleGuide = Handle<StyleGuide>(String("BOB.style"));
    guide.mPaletteClassIndex = 7;
    *item->MakeStyleGuides().AddElement() = guide;
    // Resolves the guides anew for the exchanges; the checks below read that result and not the
    // lists filled above.
    r.RefreshStyleGuides(0, 0);
    // Looks a guide up by bare name in lower case, though the files are "Bob.style" and
    // "BOB.style". -1 stands for no entry and cannot be confused with 3 or 7.
    auto index = [](DialogExchange* exchange) {
        const StyleGuideRef* ref = exchange->ResolvedStyleGuides().Find(String("bob"));
        return ref ? ref->mPaletteClassIndex : -1;
    };
    // The item's own guide replaces the dialog's for the same name; the enter item has none of its
    // own and falls back to the dialog's 3.
    EXPECT_EQ(index(item->GetExchange(0)), 7);
    EXPECT_EQ(index(enter->GetExchange(0)), 3);
}

}  // namespace
