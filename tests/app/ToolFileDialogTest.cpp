/*
 * Drives the tool file dialogs (open, save, open several, browse for a folder) without a screen
 * and checks what comes back. A test queues the paths the user would pick, calls one of the dialog
 * functions, then inspects the returned path, the request the dialog received, the current
 * directory and the folder stored in the preference set. The fixture mounts a temporary game data
 * folder and routes preference lookups, cursor calls and console reports to static functions.
 * Those share one event list, which lets a test check the order in which things happened.
 */
#include "app/ToolFileDialog.h"

#include "core/Console.h"
#include "core/Seams.h"
#include "platform/ZenityFileDialogs.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySetFixture.h"
#include "support/HeadlessPlatform.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

std::string S(const String& text) { return text.c_str(); }
// Copies into a std::set so that comparisons depend on the contents alone, not on the order
// Set<String> keeps.
std::set<std::string> Texts(const Set<String>& set) {
    std::set<std::string> texts;
    for (const String& each : set) texts.insert(each.c_str());
    return texts;
}

// Mounted game data with scenes and chores in folders of their own, and the
// preference set; the dialogs answered from a script of answers.
class ToolFileDialogTest : public PropertySetFixture {
protected:
    void SetUp() override {
        PropertySetFixture::SetUp();
        HeadlessPlatform::ResetAll();
        // The event list and the preference handle are function statics that outlive a single
        // test, so what an earlier test left must be dropped here.
        Events().clear();
        mOldWatcher = SetConsoleReportWatcher(&Record);
        // Two scenes share one folder, chores have another and there is no .anm file at all: this
        // gives the tests a first match, a different first match per extension, and no match.
        mFolder.Write("data/scenes/one.scene", "1");
        mFolder.Write("data/scenes/two.scene", "2");
        mFolder.Write("data/chores/walk.chore", "3");
        // Stays empty on disk, so a search for a first matching file can't lead here. When a
        // dialog starts in this folder, it was remembered from an earlier choice; the files the
        // tests "choose" in it don't exist.
        mFolder.MakeFolder("data/new");
        mData = new DirectoryWin32(String(mFolder.EnginePath().c_str()) + "data\\", true);
        mFiles.AddRoot(mData, true);
        mFiles.SetSpecialDirectory(FileSysBase::kGameDataHome, mData);
        Prefs() = MakeSet("prefs.prop");
        Events().clear(); // the mount's own report
    }
    void TearDown() override {
        // The handle is static, so it is released by hand before the base fixture is torn down;
        // otherwise it would still refer to this test's set afterwards.
        Prefs() = Handle<PropertySet>();
        // The fixture owns the directory while mFiles only has it as a root, so it is unmounted
        // before it is deleted.
        mFiles.RemoveRoot(mData);
        delete mData;
        SetConsoleReportWatcher(mOldWatcher);
        HeadlessPlatform::ResetAll();
        ClearPlatformBackendOverride();
        PropertySetFixture::TearDown();
    }

    // What happened, in order: "cursor 1" for a shown cursor, "dialog" for each
    // dialog run, "report: ..." for each console report.
    static std::vector<std::string>& Events() {
        // Static because ShowCursor and Record are installed as plain function pointers and have
        // no fixture object to reach.
        static std::vector<std::string> events;
        return events;
    }
    static Handle<PropertySet>& Prefs() {
        static Handle<PropertySet> prefs;
        return prefs;
    }
    static Handle<PropertySet> GetPrefs() { return Prefs(); }
    static bool ShowCursor(bool show) {
        Events().push_back(show ? "cursor 1" : "cursor 0");
        return show;
    }
    // Builds the text from pointer and size, so a report containing a null character is kept
    // whole.
    static void Record(int, const char*, const String& text) { Events().push_back(std::string("report: ") + std::string(text.c_str(), text.size())); }

    // A recording stand-in in front of the headless dialogs.
    struct Recorder : FileDialogs {
        // Logs first and then forwards to the headless dialogs, so queued answers and the GetShown
        // list work as they do without the recorder.
        FileDialogAnswer Run(const FileDialogRequest& request) override {
            Events().push_back("dialog");
            return HeadlessFileDialogs::Instance().Run(request);
        }
    };

    static HeadlessFileDialogs& Dialogs() { return HeadlessFileDialogs::Instance(); }
    // One call queues the answer to one dialog; several paths in it stand for a multiple
    // selection. A dialog with nothing queued is cancelled.
    static void Answer(std::vector<std::string> paths) { Dialogs().QueueAnswer(FileDialogAnswer::Chosen(std::move(paths))); }
    // The path as a native dialog returns it, with forward slashes. Mounted gives the same place
    // in the engine's form, to which tests append backslashed parts.
    std::string Native(const std::string& relative) const { return (mFolder.Path() / relative).string(); }
    std::string Mounted(const std::string& relative) const { return mFolder.EnginePath() + relative; }
    std::string Remembered(const char* extension) {
        String value;
        if (!Of(Prefs()).GetKeyValue<String>(FolderKeyForExtension(extension), value, false)) return "<none>";
        return value.c_str();
    }
    // Valid only once a dialog has been shown, since back() on an empty list is undefined.
    const FileDialogRequest& LastRequest() { return Dialogs().GetShown().back().request; }

    TempFolder mFolder;
    FileSysBase mFiles;
    DirectoryWin32* mData = nullptr;
    ConsoleReportWatcher mOldWatcher = nullptr;
    // As members, these two fills are in place before SetUp runs and last until after TearDown.
    ScopedSeamFill<decltype(Seams::GetPrefs)> mPrefs{Seams::GetPrefs, &GetPrefs};
    ScopedSeamFill<decltype(Seams::GameEngineShowCursor)> mCursor{Seams::GameEngineShowCursor, &ShowCursor};
};

TEST_F(ToolFileDialogTest, FiltersProposedNamesAndStartingFolders) {
    String path;
    EXPECT_FALSE(OpenFileDialog(path, "scene", "Scenes", true)); // cancelled by default
    EXPECT_EQ(S(path), "");
    // Copied, because the later dialogs in this test change what LastRequest returns.
    const FileDialogRequest open = LastRequest();
    EXPECT_EQ(open.kind, FileDialogKind::Open);
    EXPECT_EQ(open.filterName, "Scenes(*.scene)");
    EXPECT_EQ(open.filterPattern, "*.scene");
    EXPECT_EQ(open.name, "*.scene");
    EXPECT_EQ(open.defaultExtension, "scene");
    EXPECT_EQ(open.folder, Mounted("data\\scenes\\")); // the folder of the first scene

    // No description; a proposed name; no scene file anywhere: the game data.
    path = "start.anm";
    EXPECT_FALSE(OpenFileDialog(path, "anm", nullptr, false));
    EXPECT_EQ(S(path), "start.anm");
    EXPECT_EQ(LastRequest().filterName, "(*.anm)");
    EXPECT_EQ(LastRequest().name, "start.anm");
    EXPECT_EQ(LastRequest().folder, Mounted("data\\"));

    // Without an extension: every file, the folder unchanged, nothing remembered.
    ASSERT_TRUE(mFiles.SetCurrentDirectoryByPath(String(Mounted("data\\chores\\").c_str())));
    path = "";
    Answer({Native("data/new/any.txt")});
    EXPECT_TRUE(OpenFileDialog(path, nullptr, "ignored", true));
    EXPECT_EQ(LastRequest().filterName, "All Files (*.*)");
    EXPECT_EQ(LastRequest().filterPattern, "*.*");
    EXPECT_EQ(LastRequest().name, "*.*");
    EXPECT_EQ(LastRequest().folder, Mounted("data\\chores\\"));
    EXPECT_EQ(S(path), Native("data/new/any.txt"));
    EXPECT_EQ(Remembered(""), "<none>");
    Set<String> names;
    // Looks at the whole set, which also catches a folder stored under some key other than the one
    // for an empty extension.
    Of(Prefs()).GetKeyNames(names, false);
    EXPECT_TRUE(names.empty());
}

TEST_F(ToolFileDialogTest, TheFolderIsRememberedPerExtension) {
    String path;
    Answer({Native("data/new/three.scene")});
    ASSERT_TRUE(OpenFileDialog(path, "scene", "Scenes", false));
    EXPECT_EQ(S(path), "three.scene"); // the file-name part
    EXPECT_EQ(S(mFiles.GetCurrentDirectoryPath()), Mounted("data\\new\\"));
    EXPECT_EQ(Remembered("scene"), Mounted("data\\new\\"));

    // The current directory is now data\new\, yet chores start at walk.chore's folder: neither the
    // current directory nor the folder remembered for scenes carries over to another extension.
    EXPECT_FALSE(OpenFileDialog(path, "chore", "Chores", true));
    EXPECT_EQ(LastRequest().folder, Mounted("data\\chores\\"));
    EXPECT_EQ(Remembered("chore"), "<none>");

    EXPECT_FALSE(OpenFileDialog(path, "scene", "Scenes", true));
    EXPECT_EQ(LastRequest().folder, Mounted("data\\new\\"));

    // A choice outside the mounted folders keeps the current folder, which is remembered.
    TempFolder elsewhere;
    Answer({(elsewhere.Path() / "far.scene").string()});
    ASSERT_TRUE(OpenFileDialog(path, "scene", "Scenes", true));
    EXPECT_EQ(S(path), (elsewhere.Path() / "far.scene").string());
    EXPECT_EQ(Remembered("scene"), Mounted("data\\new\\"));
}

TEST_F(ToolFileDialogTest, AFolderNoLongerMountedGivesWayToTheFirstMatchingFile) {
    // Written straight into the preferences, as no dialog here could choose a folder outside the
    // mounts and have it remembered.
    Of(Prefs()).SetKeyValue<String>(FolderKeyForExtension("scene"), String("/no/such/folder\\"), true);
    String path;
    EXPECT_FALSE(OpenFileDialog(path, "scene", "Scenes", true));
    EXPECT_EQ(LastRequest().folder, Mounted("data\\scenes\\"));
    EXPECT_EQ(Remembered("scene"), "/no/such/folder\\"); // a cancel remembers nothing
}

TEST_F(ToolFileDialogTest, CancelsAndEmptyNamesLeaveThePathAndGiveFalse) {
    struct Case {
        const char* what;
        FileDialogAnswer answer;
    } cases[] = {
        {"cancel", FileDialogAnswer::Cancel()},
        {"empty name", FileDialogAnswer::Chosen({""})},
        {"folder only", FileDialogAnswer::Chosen({Native("data/new") + "/"})},
        {"nothing", FileDialogAnswer::Chosen({})},
    };
    for (const Case& c : cases) {
        String path("keep.scene");
        // Queued again before each of the three calls because one dialog uses up one answer; four
        // cases make twelve dialogs, and none may store a folder.
        Dialogs().QueueAnswer(c.answer);
        EXPECT_FALSE(SaveFileDialog(path, "scene", "Scenes")) << c.what;
        EXPECT_EQ(S(path), "keep.scene") << c.what;
        Dialogs().QueueAnswer(c.answer);
        EXPECT_FALSE(OpenFileDialog(path, "scene", "Scenes", true)) << c.what;
        EXPECT_EQ(S(path), "keep.scene") << c.what;
        Set<String> names;
        Dialogs().QueueAnswer(c.answer);
        EXPECT_FALSE(OpenFilesDialog(names, "scene", "Scenes", true)) << c.what;
        EXPECT_TRUE(names.empty()) << c.what;
    }
    EXPECT_EQ(Remembered("scene"), "<none>");
}

TEST_F(ToolFileDialogTest, SaveProposesThePathAsItIsAndGivesTheFullPath) {
    String path("draft.scene");
    Answer({Native("data/new/final.scene")});
    ToolFileType type{0, 0, "scene", "Scenes"};
    ASSERT_TRUE(SaveFileDialog(path, type));
    EXPECT_EQ(LastRequest().kind, FileDialogKind::Save);
    EXPECT_EQ(LastRequest().name, "draft.scene");
    EXPECT_EQ(LastRequest().filterName, "Scenes(*.scene)");
    EXPECT_EQ(S(path), Native("data/new/final.scene"));
    EXPECT_EQ(Remembered("scene"), Mounted("data\\new\\"));

    // An empty path stays empty in a save dialog, whereas an open dialog proposes the pattern,
    // such as "*.scene".
    path = "";
    EXPECT_FALSE(SaveFileDialog(path, type));
    EXPECT_EQ(LastRequest().name, "");
}

TEST_F(ToolFileDialogTest, SeveralFilesGiveFolderAndNameEach) {
    Set<String> names;
    Answer({Native("data/scenes/one.scene"), Native("data/scenes/two.scene")});
    ASSERT_TRUE(OpenFilesDialog(names, "scene", "Scenes", true));
    EXPECT_EQ(LastRequest().kind, FileDialogKind::OpenSeveral);
    // The folder keeps its native slashes and only the joint is a backslash, so a result ends in
    // data/scenes\one.scene.
    const std::string folder = Native("data/scenes");
    EXPECT_EQ(Texts(names), (std::set<std::string>{folder + "\\one.scene", folder + "\\two.scene"}));
    EXPECT_EQ(Remembered("scene"), Mounted("data\\scenes\\"));

    names.clear();
    Answer({Native("data/scenes/one.scene"), Native("data/scenes/two.scene")});
    ASSERT_TRUE(OpenFilesDialog(names, "scene", "Scenes", false));
    EXPECT_EQ(Texts(names), (std::set<std::string>{"one.scene", "two.scene"}));

    // One file: its full path as the dialog gives it, added to what the set holds.
    Answer({Native("data/chores/walk.chore")});
    // The set isn't cleared first: the two bare scene names plus this full path make the three
    // entries expected below.
    ASSERT_TRUE(OpenFilesDialog(names, "chore", nullptr, true));
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(Texts(names).count(Native("data/chores/walk.chore")), 1u);
}

TEST_F(ToolFileDialogTest, BrowseForFolderAppendsABackslash) {
    String path("/start/here\\");
    EXPECT_FALSE(BrowseForFolder(path));
    EXPECT_EQ(S(path), "/start/here\\");
    EXPECT_EQ(LastRequest().kind, FileDialogKind::Folder);
    EXPECT_EQ(LastRequest().title, "Select a folder");
    EXPECT_EQ(LastRequest().folder, "/start/here\\");
    // The answer has no trailing separator, so the backslash in the result comes from
    // BrowseForFolder itself.
    Answer({Native("data/new")});
    ASSERT_TRUE(BrowseForFolder(path));
    EXPECT_EQ(S(path), Native("data/new") + "\\");
    EXPECT_EQ(Remembered(""), "<none>");
}

TEST_F(ToolFileDialogTest, TheCursorIsShownBeforeEveryDialog) {
    Recorder recorder;
    FileDialogs::Set(&recorder);
    String path;
    Set<String> names;
    // The return values don't matter here. With no answers queued all four dialogs cancel, and the
    // log must still hold four cursor and dialog pairs.
    OpenFileDialog(path, "scene", nullptr, true);
    SaveFileDialog(path, nullptr, nullptr);
    OpenFilesDialog(names, "scene", nullptr, true);
    BrowseForFolder(path);
    EXPECT_EQ(Events(), (std::vector<std::string>{"cursor 1", "dialog", "cursor 1", "dialog", "cursor 1", "dialog",
                                                  "cursor 1", "dialog"}));
    EXPECT_EQ(Dialogs().GetShown().size(), 4u);
}

TEST_F(ToolFileDialogTest, WithoutPreferencesNothingIsRememberedOrChosen) {
    // Hides the fixture's fill for this test, while Prefs() still holds a real set that can be
    // checked for stray keys at the end.
    ScopedSeamFill<decltype(Seams::GetPrefs)> none{Seams::GetPrefs, [] { return Handle<PropertySet>(); }};
    ASSERT_TRUE(mFiles.SetCurrentDirectoryByPath(String(Mounted("data\\chores\\").c_str())));
    String path;
    Answer({Native("data/new/three.scene")});
    ASSERT_TRUE(OpenFileDialog(path, "scene", "Scenes", true));
    EXPECT_EQ(Dialogs().GetShown().back().request.folder, Mounted("data\\chores\\"));
    EXPECT_EQ(S(mFiles.GetCurrentDirectoryPath()), Mounted("data\\new\\"));
    Set<String> names;
    Of(Prefs()).GetKeyNames(names, false);
    EXPECT_TRUE(names.empty());
}

TEST_F(ToolFileDialogTest, WithoutAPickerTheDialogIsReportedOnceAndCancelled) {
    TempFolder emptyBin;
    const char* old = std::getenv("PATH");
    // Copied before setenv, which may invalidate the string getenv returned.
    const std::string saved = old ? old : "";
    setenv("PATH", emptyBin.Path().c_str(), 1);
    FileDialogs::Set(&ZenityFileDialogs::Instance());
    String path("keep");
    // The result is kept and checked only after PATH is restored, so the empty path covers nothing
    // but the dialog call.
    const bool chosen = OpenFileDialog(path, "scene", "Scenes", true);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(chosen);
    EXPECT_EQ(S(path), "keep");
    // An ASSERT, since the lines below index both events and would read past the end of a shorter
    // list.
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_EQ(Events()[0], "cursor 1");
    EXPECT_NE(Events()[1].find("report: No file chooser: \"zenity\" is not on the path"), std::string::npos)
        << Events()[1];
    EXPECT_TRUE(Dialogs().GetShown().empty());
}

}  // namespace
