/*
 * Builds a small game tree in a temporary folder, mounts parts of it as roots of one file system
 * object, and asks which file answers a name. The same file name lies in several folders with
 * different text, so the text read back tells which folder won. The tests share the fixture's
 * pointers to the mounted folders and steer lookups by disabling folders or changing the current
 * one; the tree is built anew for each test. Requests use engine paths with backslashes, while
 * results on disk are checked through std::filesystem, so a mistake in the engine's own path
 * handling cannot hide itself.
 */
#include "core/FileInterface.h"
#include "platform/FileChangeCount.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Reads the file to its end in pieces and closes it, so a caller passes an open file and must not
// use the pointer afterwards.
std::string ReadAll(FileInterface* file) {
    std::string out;
    char buf[256];
    // The count is signed: zero at the end or a negative value on failure stops the loop before
    // the cast to size_t could turn it into a huge length.
    for (int n; (n = file->Read(buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    file->Close();
    return out;
}

std::string WorkingFolder() { return fs::current_path().string(); }

// Makes the engine's String from a standard one by way of c_str(), so text after an embedded NUL
// would be lost.
String S(const std::string& text) { return String(text.c_str()); }

} // namespace

// The mounted tree as start-up builds it: the project folder, "Pack\\" with its
// sub-folders, and "Localized\\" mounted again in front with one language enabled.
class MountedTree : public ::testing::Test {
protected:
    // The folder "outside" sits beside "project" and is never mounted. Its files are there to show
    // up if a lookup or a write escapes the mounted tree.
    void SetUp() override {
        t.Write("project/readme.txt", "project readme");
        t.Write("project/shared.txt", "project shared");
        t.Write("project/Pack/prefs.prop", "pack prefs");
        t.Write("project/Pack/shared.txt", "pack shared");
        t.Write("project/Pack/Models/Hero.d3dmesh", "hero");
        t.Write("project/Pack/Models/Deep/deep.txt", "deep");
        t.Write("project/Pack/Localized/english/shared.txt", "english shared");
        t.Write("project/Pack/Localized/french/shared.txt", "french shared");
        t.Write("project/Pack/Localized/french/only_french.txt", "fr");
        t.Write("outside/secret.txt", "secret");
        // Shares its file name with mounted copies, so a path that really climbed out would read
        // "outside shared" where a mounted text is expected.
        t.Write("outside/shared.txt", "outside shared");

        projectPath = t.EnginePath() + "project\\";
        project = new DirectoryWin32(S(projectPath), false);
        // The roots are added from the weakest to the strongest: project, then Pack, then
        // Localized. Another order of these calls changes which copy of shared.txt answers.
        files.AddRoot(project, true);
        files.SetSpecialDirectory(FileSysBase::kProjectFolder, project);
        pack = new DirectoryWin32(S(projectPath + "Pack\\"), true);
        files.SetSpecialDirectory(FileSysBase::kGameDataHome, pack);
        files.AddRoot(pack, true);
        ASSERT_TRUE(files.SetCurrentDirectory(pack));
        pack->MountArchives();
        // Spelled in lower case although the folder on disk is "Pack\\Localized", so the set-up
        // itself already depends on lookups that ignore case.
        localized = files.FindDirectory(S(projectPath + "pack\\localized\\"));
        ASSERT_NE(localized, nullptr);
        files.AddRoot(localized, true);
        // The first call disables the folder together with its sub-folders, the second enables the
        // folder alone. Both languages are off after this pair, and one is then switched on by
        // itself.
        localized->SetDisabled(true, true);
        localized->SetDisabled(false, false);
        english = files.FindDirectory(S(projectPath + "Pack\\Localized\\english\\"));
        ASSERT_NE(english, nullptr);
        english->SetDisabled(false, false);
    }
    // The roots are taken out before the folders are deleted, so the file system keeps no pointer
    // to a freed folder. Removing one changes what GetFirstRoot answers, hence the fresh call on
    // each pass.
    void TearDown() override {
        while (files.GetFirstRoot()) files.RemoveRoot(files.GetFirstRoot());
        delete pack; // owns "Localized\\"
        delete project;
    }

    std::string Open(const char* name) {
        FileInterface* f = files.Open(name, 2);
        return f ? ReadAll(f) : "<none>";
    }

    // Members are destroyed in reverse order, so the file system object goes before the folder its
    // files live in.
    TempFolder t;
    FileSysBase files;
    std::string projectPath;
    DirectoryWin32* project = nullptr;
    DirectoryWin32* pack = nullptr;
    // This pointer and the next are borrowed from FindDirectory. They must not be deleted here,
    // and they are of no use once pack is gone.
    FileSys_Directory* localized = nullptr;
    FileSys_Directory* english = nullptr;
};

// Walks the mounting order from the front: english hides the Pack and project copies of
// shared.txt, while a name that the front roots lack falls through to a later one.
TEST_F(MountedTree, LookupOrderFollowsMountingAndDisabledFolders) {
    EXPECT_EQ(FileSysBase::Get(), &files);
    EXPECT_EQ(files.GetRootCount(), 3);
    EXPECT_EQ(files.GetFirstRoot(), localized); // the last mounted at the front
    EXPECT_EQ(Open("shared.txt"), "english shared");
    // The file exists on disk, but french is disabled, so the name has no owner at all.
    EXPECT_EQ(files.FindOwner("only_french.txt"), nullptr);
    EXPECT_EQ(Open("readme.txt"), "project readme");
    EXPECT_EQ(Open("prefs.prop"), "pack prefs");

    // Switching the language switches the copy.
    english->SetDisabled(true, false);
    // Enables this one folder; Localized above it has been enabled since the set-up, so both lie
    // open to the lookup.
    files.FindDirectory(S(projectPath + "Pack\\Localized\\french\\"))
        ->SetDisabled(false, false);
    EXPECT_EQ(Open("shared.txt"), "french shared");
    EXPECT_EQ(Open("only_french.txt"), "fr");

    // A disabled root hides its own files too.
    pack->SetDisabled(true, false);
    EXPECT_EQ(files.FindOwner("prefs.prop"), nullptr);
    // Disabling takes a folder out of the lookups but leaves its path as it was.
    EXPECT_EQ(pack->GetPath(), S(projectPath + "Pack\\"));
}

// Asks for the same folders with slashes, backslashes and mixtures of both, and expects the very
// same folder objects, not equal copies.
TEST_F(MountedTree, FoldersAreFoundWhateverTheSeparatorsAndLetterCase) {
    std::string slashes = projectPath;
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    EXPECT_EQ(files.FindDirectory(S(slashes + "Pack/Localized/")), localized);
    EXPECT_EQ(files.FindDirectory(S(slashes + "PACK\\localized/English/")), english);
    EXPECT_EQ(files.FindDirectory(S(slashes + "Pack/")), pack);
    // "Local" is the beginning of "Localized". A folder's name has to match whole, so this finds
    // nothing.
    EXPECT_EQ(files.FindDirectory(S(slashes + "Pack/Local/")), nullptr);
    EXPECT_TRUE(files.SetCurrentDirectoryByPath(S(slashes + "pack/models/")));
    // The path answered has the spelling of the folders on disk, not that of the request:
    // "pack/models" comes back as "Pack\\Models".
    EXPECT_EQ(files.GetCurrentDirectoryPath(), S(projectPath + "Pack\\Models\\"));
}

// shared.txt lies in english, Pack and project but is listed once, because the names go into a set
// without their folders. The disabled french folder adds nothing, and the upper-case pattern still
// matches lower-case names.
TEST_F(MountedTree, ListFilesNamesEachFileOnce) {
    Set<String> names;
    files.ListFiles(names, "*.TXT");
    EXPECT_EQ(std::vector<String>(names.begin(), names.end()),
              (std::vector<String>{"deep.txt", "readme.txt", "shared.txt"}));
    // Emptied first, since names left from the listing above would make the next check fail. No
    // file in the tree lacks an extension, so the set has to stay empty.
    names.clear();
    files.ListFilesByExtension(names, nullptr); // no class: names without an extension
    EXPECT_TRUE(names.empty());
}

// The current folder is the file system's own: a lookup moves it, never the process's
// working folder (shared by every thread, and where a game's scripts open their files).
TEST_F(MountedTree, HitBelowARootBecomesTheCurrentFolder) {
    // Taken before any lookup, so that a change of the process's folder by any later step would
    // show.
    const std::string working = WorkingFolder();
    ASSERT_TRUE(files.SelectSpecialDirectory(FileSysBase::kProjectFolder));
    EXPECT_TRUE(files.Exists("readme.txt")); // a root's own file: no move
    EXPECT_EQ(files.GetCurrentDirectory(), project);

    // The file lies two folders below the Pack root, so the hit moves the current folder to
    // "Pack\\Models\\Deep\\", the place where the relative write below has to land.
    EXPECT_TRUE(files.Exists("DEEP.TXT"));
    const String deep = files.GetCurrentDirectoryPath();
    EXPECT_EQ(deep, S(projectPath + "Pack\\Models\\Deep\\"));
    EXPECT_EQ(WorkingFolder(), working);

    // New files written with "wb" by a relative name land in the current folder.
    FileInterface* out = files.FOpen("new.bin", "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Write("abc", 3), 3);
    out->Close();
    EXPECT_EQ(TempFolder::Read(t.Path() / "project/Pack/Models/Deep/new.bin"), "abc");
    // A relative name handed to the operating system as it stands would have made the file here.
    EXPECT_FALSE(fs::exists(fs::path(working) / "new.bin"));

    // Nor does making a folder current.
    ASSERT_TRUE(files.SetCurrentDirectoryByPath(S(projectPath + "Pack\\Models\\")));
    EXPECT_EQ(WorkingFolder(), working);
}

// Which file answers a name and in which state, asked at every use of a handle whose
// file would not load: found below a root without moving the current folder; another
// answer once the file is written or another file answers the name, by the engine at
// once, by another program once a frame begins.
TEST_F(MountedTree, FileVersionFollowsTheFileAndMovesNoCurrentFolder) {
    // A folder that does not hold deep.txt is made current, so that a move caused by asking for
    // the version could be noticed.
    ASSERT_TRUE(files.SelectSpecialDirectory(FileSysBase::kProjectFolder));
    const uint64_t deep = files.FileVersion("DEEP.TXT");
    EXPECT_NE(deep, 0u);
    EXPECT_EQ(files.GetCurrentDirectory(), project);
    // The same file gives the same version whatever the letter case, as long as nothing has
    // changed it.
    EXPECT_EQ(files.FileVersion("deep.txt"), deep);
    // Zero is the answer for a name no file has, so a version of an existing file has to differ
    // from it.
    EXPECT_EQ(files.FileVersion("none.txt"), 0u);

    // Twelve bytes replace the four of "deep", so the size of the file changes and not just its
    // time.
    FileInterface* out = files.Open("deep.txt", 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Write("written over", 12), 12);
    out->Close();
    const uint64_t written = files.FileVersion("deep.txt");
    EXPECT_NE(written, deep);
    files.Copy("prefs.prop", "deep.txt");  // a copy in "Pack\\" answers first
    const uint64_t copied = files.FileVersion("deep.txt");
    EXPECT_NE(copied, written);
    EXPECT_NE(copied, 0u);
    // Removed behind the file system's back. Once the change is counted, the file in Deep answers
    // again, and as nobody touched it since, its version equals the earlier value.
    fs::remove(t.Path() / "project/Pack/deep.txt");  // by another program
    CountFileChange();                               // a frame begins
    EXPECT_EQ(files.FileVersion("deep.txt"), written);
}

TEST_F(MountedTree, MixedCaseAndBackslashesFindTheFile) {
    EXPECT_EQ(Open("HERO.D3DMESH"), "hero");
    EXPECT_EQ(Open("models\\hero.D3Dmesh"), "hero");
    // No folder "some/where" exists. The file-name part alone finds the file.
    EXPECT_EQ(Open("some/where/Hero.d3dmesh"), "hero");
    EXPECT_EQ(files.FindOwner("hero.d3dmesh")->GetPath(),
              S(projectPath + "Pack\\Models\\"));
}

TEST_F(MountedTree, NamesClimbingOutOpenNothingOutside) {
    // No mounted folder has a file called secret.txt, so dropping the folder part leaves nothing
    // to find.
    EXPECT_EQ(Open("..\\..\\outside\\secret.txt"), "<none>");
    EXPECT_EQ(Open("../../outside/secret.txt"), "<none>");
    EXPECT_EQ(files.FOpen("..\\..\\outside\\secret.txt", "rb"), nullptr);
    // The file-name part names the mounted copy; the folder part leads nowhere else.
    // (From "english\\" four levels up is where "outside\\" lives.)
    EXPECT_EQ(Open("..\\..\\..\\..\\outside\\shared.txt"), "english shared");

    // Deleting follows the same rule as opening: the climbing path is cut to its file name, and
    // the mounted english copy goes while the one outside stays.
    files.Delete("..\\..\\..\\..\\outside\\shared.txt");
    EXPECT_TRUE(fs::exists(t.Path() / "outside/shared.txt"));
    EXPECT_FALSE(fs::exists(t.Path() / "project/Pack/Localized/english/shared.txt"));

    // Counted from Pack, this target would be "project/escaped.prop". The next call names no file
    // at all, just the parent folder.
    files.Copy("prefs.prop", "..\\escaped.prop");
    files.Copy("prefs.prop", "..");
    EXPECT_FALSE(fs::exists(t.Path() / "project/escaped.prop"));
    // The source is found by its file name in any letter case, although the folder "x" does not
    // exist.
    files.Copy("..\\x\\PREFS.PROP", "prefs_copy.prop");
    EXPECT_EQ(TempFolder::Read(t.Path() / "project/Pack/prefs_copy.prop"), "pack prefs");

    // Pack becomes the current folder, from which two levels up and into "outside" is exactly the
    // unmounted folder of this tree.
    ASSERT_TRUE(files.SelectSpecialDirectory(FileSysBase::kGameDataHome));
    EXPECT_EQ(files.FOpen("..\\..\\outside\\made.bin", "wb"), nullptr);
    // Refused although the path would end inside the current folder: a step upwards is enough.
    EXPECT_EQ(files.FOpen("sub/../made.bin", "wb"), nullptr);
    EXPECT_FALSE(fs::exists(t.Path() / "outside/made.bin"));

    String climbing("a;..\\..\\prefs.prop");
    ASSERT_TRUE(files.CompleteName(climbing));
    EXPECT_EQ(climbing, S(projectPath + "Pack\\prefs.prop"));
}

TEST_F(MountedTree, CompleteNameCases) {
    // Names with a folder part or a drive and absolute ones come back unchanged with true, even
    // when no such file exists, as with "folder\\file.prop". A bare name gets the path of its
    // folder but keeps the caller's spelling, so "hero.d3dmesh" does not become "Hero.d3dmesh". A
    // failed lookup leaves the text alone.
    struct Case {
        std::string in;
        bool result;
        std::string out;
    } cases[] = {
        {"", false, ""},
        {"folder\\file.prop", true, "folder\\file.prop"},
        {"x:y", true, "x:y"},
        {"/abs/prefs.prop", true, "/abs/prefs.prop"},
        {"prefs.prop", true, projectPath + "Pack\\prefs.prop"},
        {"hero.d3dmesh", true, projectPath + "Pack\\Models\\hero.d3dmesh"},
        {"a;b\\prefs.prop", true, projectPath + "Pack\\prefs.prop"},
        {"missing.prop", false, "missing.prop"},
    };
    for (const Case& c : cases) {
        // CompleteName writes its result into its argument, so each case needs a String of its
        // own.
        String name(c.in.c_str());
        EXPECT_EQ(files.CompleteName(name), c.result) << c.in;
        EXPECT_EQ(std::string(std::string_view(name)), c.out) << c.in;
    }
    // A drive with nothing behind it counts as absolute, while a colon with no letter before it
    // does not.
    for (const char* absolute : {"c:\\x", "/x", "q:"}) EXPECT_TRUE(FileSysBase::IsAbsolutePath(absolute));
    for (const char* relative : {"", "x", "Pack\\x", ":x"}) EXPECT_FALSE(FileSysBase::IsAbsolutePath(relative));
}

TEST_F(MountedTree, OpenAndFOpenModes) {
    // Mode 1 rewrites a file that exists and does not create a missing one, unlike "wb" in FOpen.
    EXPECT_EQ(files.Open("missing.txt", 1), nullptr);
    FileInterface* rewrite = files.Open("prefs.prop", 1);
    ASSERT_NE(rewrite, nullptr);
    rewrite->Write("new", 3);
    rewrite->Close();
    // The old text "pack prefs" was longer than "new", so leftover bytes would show here.
    EXPECT_EQ(TempFolder::Read(t.Path() / "project/Pack/prefs.prop"), "new");

    FileInterface* read = files.FOpen("Prefs.Prop", "rb");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ReadAll(read), "new");
    FileInterface* plainR = files.FOpen("prefs.prop", "r");
    ASSERT_NE(plainR, nullptr);
    plainR->Close();
    // The file exists and opens with "rb" and "r", so a null here comes from the mode and not from
    // the name.
    for (const char* mode : {"w", "wt", "a", "ab", "", "+"})
        EXPECT_EQ(files.FOpen("prefs.prop", mode), nullptr) << mode;
    EXPECT_EQ(files.FOpen(nullptr, "rb"), nullptr);

    // An absolute path outside the mounted folders: FileFOpen creates the file right there.
    const std::string made = (t.Path() / "made.bin").string();
    FileInterface* created = FileFOpen(made.c_str(), "wb");
    ASSERT_NE(created, nullptr);
    created->Close();
    EXPECT_TRUE(fs::exists(made));
}

TEST_F(MountedTree, AccessSpecialFoldersAndDirectoryLookup) {
    // The value falls from 3 to 2 when writing is forbidden, so 1 stands for writing and 2 is what
    // remains; a missing file has 0.
    EXPECT_EQ(files.GetAccess("prefs.prop"), 3);
    EXPECT_TRUE(files.SetWritable("prefs.prop", false));
    EXPECT_EQ(files.GetAccess("PREFS.PROP"), 2);
    EXPECT_EQ(files.GetAccess("missing.prop"), 0);
    EXPECT_FALSE(files.SetWritable("missing.prop", true));

    // No folder was set for this number, so its path is empty and selecting it fails, as it does
    // for number 1.
    EXPECT_EQ(files.GetSpecialDirectoryPath(3), String());
    EXPECT_FALSE(files.SelectSpecialDirectory(1));
    EXPECT_FALSE(files.SelectSpecialDirectory(3));
    EXPECT_EQ(files.GetSpecialDirectoryPath(FileSysBase::kGameDataHome),
              S(projectPath + "Pack\\"));

    EXPECT_TRUE(files.SetCurrentDirectoryByPath(S(projectPath + "PACK\\MODELS\\")));
    // A failed change leaves the earlier current folder in place, which the next check confirms.
    EXPECT_FALSE(files.SetCurrentDirectoryByPath(S(projectPath + "Nope\\")));
    EXPECT_EQ(files.GetCurrentDirectoryPath(), S(projectPath + "Pack\\Models\\"));

    // Enumerations run on the current folder.
    EXPECT_EQ(files.FindFirstFile("*.d3dmesh"), S(projectPath + "Pack\\Models\\Hero.d3dmesh"));
    // The pattern is given again to go on from the first hit. Models holds one mesh, so the empty
    // string marks the end.
    EXPECT_EQ(files.FindNextFile("*.d3dmesh"), String());
    EXPECT_EQ(files.FindFirstDirectory("*"), S(projectPath + "Pack\\Models\\Deep\\"));
}
