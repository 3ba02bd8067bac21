// Names scripts give for files, on a running engine over a game folder with an
// archive: a name that can name no file (a NUL or control byte, nothing before
// the extension, too long), a new scene's name that is taken, and a folder that
// is a link out of the game are refused with the script's report, and nothing
// on disk changes; names up to the file system's limit are written.
#include "RunningGameFixture.h"
#include "resource/VQArchive.h"
#include "scene/Scene.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

class ScriptFileNamesTest : public RunningGameFixture {
protected:
    void SetUp() override {
        RunningGameFixture::SetUp();
        // The archive holds "arch.scene"; "ro.scene" is a loose file no one may write.
        const std::filesystem::path source = mTemp.Write("source/arch.scene", "not read");
        VQArchive archive;
        archive.Create(String((mGame / "Pack/game.vqarch").string().c_str()));
        archive.AddBuildEntry(String(source.string().c_str()), 0);
        ASSERT_TRUE(archive.Build()) << archive.GetBuildError().c_str();
        const std::filesystem::path readOnly = mTemp.Write("game/Pack/ro.scene", "kept");
        std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
        mTemp.Write("outside/victim.txt", "theirs");
        std::filesystem::create_directory_symlink(mTemp.Path() / "outside", mGame / "Pack/link");
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(Run("home = ResourceGetGameDataHome()  SceneCreate('loose')  SceneOpen('loose')"), "");
        Frames(2);
        ASSERT_NE(Scene::FindOpenScene(String("loose.scene")), nullptr);
    }

    // Every file below the temporary folder (the game's and beside it) with its size.
    std::map<std::string, uintmax_t> Files() const {
        std::map<std::string, uintmax_t> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mTemp.Path()))
            if (entry.is_regular_file())
                files[std::filesystem::relative(entry.path(), mTemp.Path()).string()] = entry.file_size();
        return files;
    }
    static std::string ScriptErrors() {
        std::string all;
        for (const Report& report : Reports())
            if (report.channel == "ScriptError") all += report.text + "\n";
        return all;
    }
};

TEST_F(ScriptFileNamesTest, NamesThatCanNameNoFileOrAreTakenChangeNothing) {
    const std::string tooLong(250, 'n');  // 256 bytes with ".scene"
    struct Case {
        std::string call;
        const char* why;
        const char* channel = "ScriptError";
    } const cases[] = {
        // The archive's name followed by a NUL: the C string names the archive.
        {"SceneCreate('game.vqarch\\0.x')", "holds a NUL byte"},
        {"SceneCreate('nul\\0tail')", "holds a NUL byte"},
        {"SceneCreate('.')", "has no name before its extension"},
        {"SceneCreate('..')", "has no name before its extension"},
        {"SceneCreate('Meta/.scene')", "has no name before its extension"},
        {"SceneCreate('odd\\nname')", "holds a control byte"},
        {"SceneCreate('del\\127')", "holds a control byte"},
        {"SceneCreate('" + tooLong + "')", "more than the 255"},
        // Taken: a member of the archive, a read-only loose file, an open scene. A
        // game may make sure of a scene this way: said, the run goes on.
        {"SceneCreate('arch')", "\"arch.scene\" exists already; it is kept", "ScriptWarning"},
        {"SceneCreate(home .. 'ro.scene')", "\"ro.scene\" exists already; it is kept", "ScriptWarning"},
        {"SceneCreate('loose')", "\"loose.scene\" exists already; it is kept", "ScriptWarning"},
        {"SceneOpen('a\\0b')", "holds a NUL byte"},
        {"SceneAdd('a\\tb')", "holds a control byte"},
        {"SaveGame('s\\0x')", "holds a NUL byte"},
        {"SaveGame('.')", "has no name before its extension"},
        {"SaveGameIncremental('s\\1')", "holds a control byte"},
        {"LoadGame('game.vqarch\\0')", "holds a NUL byte"},
        {"Create(home .. 'r\\0x.prop')", "holds a NUL byte"},
        {"Create(home .. '.prop')", "has no name before its extension"},
        {"Save('r\\0x.prop')", "holds a NUL byte"},
        {"ResourceDelete('game.vqarch\\0.prop')", "holds a NUL byte"},
        {"ResourceSaveManifest('m\\0x')", "holds a NUL byte"},
        {"FileDelete('game.vqarch\\0')", "holds a NUL byte"},
        {"FileCopy('game.vqarch', 'x\\0y')", "holds a NUL byte"},
    };
    const auto before = Files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Reports().clear();
        ASSERT_EQ(Run(c.call), "");
        std::string said;
        for (const Report& report : Reports())
            if (report.channel == c.channel) said += report.text + "\n";
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        if (std::string(c.channel) != "ScriptError") EXPECT_EQ(ScriptErrors(), "");
        EXPECT_EQ(Files(), before);
    }
    // The report shows the name as the script gave it.
    Reports().clear();
    ASSERT_EQ(Run("SceneCreate('odd\\nname')"), "");
    EXPECT_NE(ScriptErrors().find("\"odd\nname\""), std::string::npos) << ScriptErrors();
}

// A file name of up to 255 bytes is written, its temporary's name cut to fit.
TEST_F(ScriptFileNamesTest, NamesUpToTheFileSystemsLimitAreWritten) {
    const std::string scene(249, 's');  // 255 bytes with ".scene"
    const std::string save(250, 'v');   // 255 bytes with ".save"
    Reports().clear();
    ASSERT_EQ(Run("SceneCreate('" + scene + "')  saved = SaveGame('" + save + "', false)"), "");
    EXPECT_EQ(ScriptErrors(), "");
    EXPECT_TRUE(std::filesystem::exists(mGame / "Pack" / (scene + ".scene")));
    EXPECT_EQ(Global("saved"), save + ".save");
    EXPECT_TRUE(std::filesystem::exists(mGame / (save + ".save")));
    ASSERT_EQ(Run("SceneAdd('" + scene + "')"), "");
    Frames(2);
    EXPECT_NE(Scene::FindOpenScene(String((scene + ".scene").c_str())), nullptr);
}

// A folder of the game that is a link to a folder outside it: nothing is written,
// copied or deleted there.
TEST_F(ScriptFileNamesTest, ALinkOutOfTheGameCarriesNoFileOut) {
    Reports().clear();
    ASSERT_EQ(Run("SceneCreate('link/escaped')  made = Create(home .. 'link/escaped.prop')\n"
                  "FileCopy('victim.txt', 'copy.txt')  FileDelete('victim.txt')\n"
                  // A runtime set under the outside file's name binds it to a record,
                  // whose delete takes the same road as FileDelete's.
                  "SaveLoadGetRuntimeProperties('link/victim.txt')  gone = ResourceDelete('link/victim.txt')"),
              "");
    EXPECT_EQ(Global("gone"), "false");
    EXPECT_NE(ScriptErrors().find("could not write"), std::string::npos) << ScriptErrors();
    EXPECT_EQ(Global("made"), "false");
    EXPECT_NE(ReportsWith("not inside a mounted folder"), "");
    EXPECT_NE(ReportsWith("is reached through a link out of the game's folders"), "");
    std::vector<std::string> outside;
    for (const auto& entry : std::filesystem::directory_iterator(mTemp.Path() / "outside"))
        outside.push_back(entry.path().filename().string());
    EXPECT_EQ(outside, std::vector<std::string>{"victim.txt"});
}

// An archive's member is only read: a copy or a delete of it changes nothing, and
// the script's mistake is said where a default run shows it, with its line (a game
// packed for its players would otherwise lose the copy unseen).
TEST_F(ScriptFileNamesTest, AnArchiveMemberIsNeitherCopiedNorDeleted) {
    const std::string archive = (mGame / "Pack/game.vqarch").string();
    const struct {
        const char* call;
        std::string says;
    } cases[] = {
        {"FileCopy('arch.scene', 'copied.scene')",
         "FileCopy: \"arch.scene\" is a member of the archive \"" + archive +
             "\", which is only read; a copy is written beside its source; nothing is copied"},
        {"FileDelete('arch.scene')",
         "FileDelete: \"arch.scene\" is a member of the archive \"" + archive + "\", which is only read; nothing is deleted"},
    };
    const auto before = Files();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        Reports().clear();
        ASSERT_EQ(Run(std::string("\n") + c.call), "");
        // The path as the console shows it, with '/'.
        std::string said = ScriptErrors();
        std::replace(said.begin(), said.end(), '\\', '/');
        EXPECT_EQ(said, "[string \"...\"]:2: " + c.says + "\n");
        EXPECT_EQ(ReportsWith("link"), "");
        EXPECT_EQ(Files(), before);
    }
    // A loose file of the same folders is copied and deleted as ever.
    Reports().clear();
    ASSERT_EQ(Run("FileCopy('loose.scene', 'copied.scene')  copied = FileExists('copied.scene')\n"
                  "FileDelete('copied.scene')  kept = FileExists('copied.scene')"),
              "");
    EXPECT_EQ(ScriptErrors(), "");
    EXPECT_EQ(Global("copied"), "true");
    EXPECT_EQ(Global("kept"), "false");
}

// A file that is a link: one of the game's data, to a file outside or inside the game
// (a script's copy onto it, its delete, a resource saved onto it), is left as it is,
// the link and what it leads to; the player's own (a save, the user's preferences) is
// written whole where the link leads, the link kept. One rule holds every row.
TEST_F(ScriptFileNamesTest, AFileLinkIsLeftAsItIsUnlessThePlayersOwn) {
    namespace fs = std::filesystem;
    mTemp.Write("game/Pack/loose_src.txt", "ours");
    const fs::path victim = mTemp.Path() / "outside/victim.txt";
    const fs::path inside = mGame / "Pack/loose_src.txt";
    fs::create_symlink(victim, mGame / "Pack/filelink.txt");
    fs::create_symlink(inside, mGame / "Pack/innerlink.txt");
    // A resource of the game whose file is a link out of it.
    ASSERT_EQ(Run("Create(home .. 'res.prop')"), "");
    fs::rename(mGame / "Pack/res.prop", mTemp.Path() / "outside/res.prop");
    fs::create_symlink(mTemp.Path() / "outside/res.prop", mGame / "Pack/reslink.prop");
    // The player's saves and preferences, kept elsewhere: a save there, one not made
    // yet (through two links, the second relative), and the preferences.
    const fs::path saves = mTemp.MakeFolder("player saves");
    mTemp.Write("player saves/slot.save", "old save");
    fs::create_symlink(saves / "slot.save", mGame / "linked.save");
    fs::create_symlink("fresh.save", saves / "hop.save");
    fs::create_symlink(saves / "hop.save", mGame / "fresh.save");
    fs::rename(mGame / "prefs.prop", saves / "prefs.prop");
    fs::create_symlink(saves / "prefs.prop", mGame / "prefs.prop");

    // A load of a save starts the script it was made under again.
    mTemp.Write("game/Pack/st_boot.lua", "");
    ASSERT_EQ(Run("ScriptManagerSetCurrentScriptName('st_boot.lua')\n"
                  "st = SaveLoadGetRuntimeProperties('st.prop')  PropertyCreate(st, 'k', 'int')  PropertySet(st, 'k', 4)"),
              "");

    const auto untouched = [&] {
        EXPECT_EQ(TempFolder::Read(victim), "theirs");
        EXPECT_EQ(TempFolder::Read(inside), "ours");
    };
    struct Case {
        std::string call;
        fs::path link;
        const char* report; // a refusal's; null: written where the link leads
        fs::path leadsTo;
    } const cases[] = {
        {"FileCopy('loose_src.txt', 'filelink.txt')", mGame / "Pack/filelink.txt", "a copy is not written through one", victim},
        {"FileCopy('loose_src.txt', 'FILELINK.TXT')", mGame / "Pack/filelink.txt", "a copy is not written through one", victim},
        {"FileDelete('filelink.txt')", mGame / "Pack/filelink.txt", "a file is not deleted through one", victim},
        {"FileDelete('innerlink.txt')", mGame / "Pack/innerlink.txt", "a file is not deleted through one", inside},
        {"saved = Save('reslink.prop')", mGame / "Pack/reslink.prop", "the file there is a link", mTemp.Path() / "outside/res.prop"},
        {"saved = SaveGame('linked', false)", mGame / "linked.save", nullptr, saves / "slot.save"},
        {"saved = SaveGame('fresh', false)", mGame / "fresh.save", nullptr, saves / "fresh.save"},
        {"SavePrefs()", mGame / "prefs.prop", nullptr, saves / "prefs.prop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // A write through the link must show: what is there is nothing the call could write
        // (the preferences could be written as they were, an empty set).
        if (!c.report && fs::exists(c.leadsTo)) std::ofstream(c.leadsTo, std::ios::binary | std::ios::trunc) << "stale";
        const std::string before = fs::exists(c.leadsTo) ? TempFolder::Read(c.leadsTo) : std::string();
        Reports().clear();
        ASSERT_EQ(Run(c.call), "");
        EXPECT_TRUE(fs::is_symlink(c.link));
        untouched();
        if (c.report) {
            EXPECT_NE(ReportsWith(c.report), "");
            EXPECT_EQ(TempFolder::Read(c.leadsTo), before);
            continue;
        }
        EXPECT_EQ(ReportsWith("is a link"), "");
        const std::string after = TempFolder::Read(c.leadsTo);
        EXPECT_NE(after, before);
        EXPECT_GT(after.size(), 8u);
    }
    // A save reads back through its links; no temporary is left anywhere.
    ASSERT_EQ(Run("PropertySet(st, 'k', 9)  LoadGame('fresh')"), "");
    Frames(3);
    ASSERT_EQ(Run("k = PropertyGet(SaveLoadGetRuntimeProperties('st.prop'), 'k')"), "");
    EXPECT_EQ(Global("k"), "4");
    for (const auto& entry : fs::recursive_directory_iterator(mTemp.Path()))
        EXPECT_EQ(entry.path().filename().string().find("vqtmp"), std::string::npos) << entry.path();
    // A link read as a copy's source is only read.
    ASSERT_EQ(Run("FileCopy('filelink.txt', 'copied.txt')"), "");
    EXPECT_EQ(TempFolder::Read(mGame / "Pack/copied.txt"), "theirs");
    EXPECT_FALSE(fs::is_symlink(mGame / "Pack/copied.txt"));
}

}  // namespace

namespace {

// A name beyond ASCII comes from a script in the game's code page (Windows-1252) and
// is stored on disk in UTF-8, as the system's tools read names; a file named the older
// way (those bytes) is still found, and a listing gives names a script passes back.
TEST_F(ScriptFileNamesTest, NamesBeyondAsciiAreUtf8OnDiskAndOlderNamesAreFound) {
    namespace fs = std::filesystem;
    // A load starts the script the save was made under again.
    mTemp.Write("game/Pack/st_boot.lua", "");
    Reports().clear();
    ASSERT_EQ(Run("ScriptManagerSetCurrentScriptName('st_boot.lua')\n"
                  "st = SaveLoadGetRuntimeProperties('st.prop')  PropertyCreate(st, 'k', 'int')  PropertySet(st, 'k', 4)\n"
                  "saved = SaveGame('slot #1 (caf\\233) [x]', false)\n"
                  "first = SaveGameIncremental('caf\\233', false)  second = SaveGameIncremental('caf\\233', false)\n"
                  "found = FileFindFirst('slot*.save', FileGetUserDirectory())  back = FileExists(found)"),
              "");
    EXPECT_EQ(ScriptErrors(), "");
    EXPECT_EQ(Global("saved"), "slot #1 (caf\xe9) [x].save");
    EXPECT_TRUE(fs::exists(mGame / "slot #1 (caf\xc3\xa9) [x].save"));
    EXPECT_FALSE(fs::exists(mGame / "slot #1 (caf\xe9) [x].save"));
    // The second incremental save counted the first, read back from its UTF-8 name.
    EXPECT_EQ(Global("second"), "caf\xe9 - 02.save");
    EXPECT_TRUE(fs::exists(mGame / "caf\xc3\xa9 - 02.save"));
    EXPECT_NE(Global("found").find("slot #1 (caf\xe9) [x].save"), std::string::npos) << Global("found");
    EXPECT_EQ(Global("back"), "true");

    // The save under the older name: found, copied to a UTF-8 name, and loaded.
    fs::rename(mGame / "slot #1 (caf\xc3\xa9) [x].save", mGame / "old\xe9.save");
    mTemp.Write("game/Pack/note\xe9.txt", "older");
    ASSERT_EQ(Run("old = FileExists('old\\233.save')  FileCopy('note\\233.txt', 'copy\\233.txt')\n"
                  "PropertySet(st, 'k', 9)  LoadGame('old\\233')"),
              "");
    EXPECT_EQ(Global("old"), "true");
    EXPECT_EQ(TempFolder::Read(mGame / "Pack/copy\xc3\xa9.txt"), "older");
    Frames(3);
    ASSERT_EQ(Run("k = PropertyGet(SaveLoadGetRuntimeProperties('st.prop'), 'k')"), "");
    EXPECT_EQ(Global("k"), "4");
    EXPECT_EQ(ReportsWith("old\xe9"), "");
    // Saved again, the file of the older name is replaced in place: one save, not two.
    ASSERT_EQ(Run("again = SaveGame('old\\233', false)"), "");
    EXPECT_EQ(Global("again"), "old\xe9.save");
    EXPECT_TRUE(fs::exists(mGame / "old\xe9.save"));
    EXPECT_FALSE(fs::exists(mGame / "old\xc3\xa9.save"));
}

}  // namespace
