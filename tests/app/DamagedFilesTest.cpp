// Damaged game data, form by form: for every resource form the object cache
// reads, a file of that form made by the engine's own writer loads, and an
// empty file, an 8-byte stream holding no class, the same file cut short and a
// file of another form under its extension are each refused (no object) with a
// report naming the file read.
#include "RunningGameFixture.h"

#include "meta/MetaStream.h"
#include "resource/FileSysBase.h"
#include "resource/ModulePropertySets.h"
#include "resource/VQArchive.h"
#include "scene/Scene.h"

#include <functional>


namespace {

// An 8-byte file: a plain stream's tag and a class count of 0, so no object.
const std::string kHeaderOnly = [] {
    std::string bytes(8, '\0');
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char((MetaStream::kTagPlain >> (8 * i)) & 0xFF);
    return bytes;
}();

class DamagedFilesTest : public RunningGameFixture {
protected:
    std::string Bytes(const std::string& name) const { return FileBytes(Native(name)); }
    void Put(const std::string& name, const std::string& bytes) const { mTemp.Write("game/Pack/" + name, bytes); }

    // "valid.<extension>", as the engine writes that form.
    void MakeValid(const std::string& extension) {
        const std::string name = "valid." + extension;
        if (extension == "aud") {
            Put(name, ToneAud(name, 0.2));
        } else if (extension == "vox") {
            Put(name, SilentVox(name, 0.5f));
        } else {
            ASSERT_EQ(Run("made = Create(ResourceGetGameDataHome() .. '" + name + "')"), "");
            ASSERT_EQ(Global("made"), "true") << name;
        }
    }
};

TEST_F(DamagedFilesTest, EveryFormRefusesAnEmptyACutAndAForeignFileNamingTheFile) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const char* const forms[] = {"prop", "scene", "anm",  "vox", "langdb", "style", "chore", "dlg",     "wbox",
                                 "imap", "rules", "aam",  "skl", "font",   "aud",   "sgm",   "d3dmesh", "d3dtx"};
    for (const char* form : forms) ASSERT_NO_FATAL_FAILURE(MakeValid(form));
    for (const std::string form : forms) {
        SCOPED_TRACE(form);
        const std::string valid = Bytes("valid." + form);
        ASSERT_FALSE(valid.empty());
        ASSERT_EQ(Run("ok = Load('valid." + form + "') ~= nil"), "");
        EXPECT_EQ(Global("ok"), "true") << ReportsWith("valid." + form);
        const struct {
            const char* what;
            std::string bytes;
        } cases[] = {
            {"empty", ""},
            {"header", kHeaderOnly},
            {"cut", valid.substr(0, valid.size() / 2)},
            {"foreign", Bytes(form == "prop" ? "valid.scene" : "valid.prop")},
        };
        for (const auto& c : cases) {
            const std::string name = std::string(c.what) + "." + form;
            SCOPED_TRACE(name);
            Put(name, c.bytes);
            Reports().clear();
            ASSERT_EQ(Run("ok = Load('" + name + "') ~= nil"), "");
            EXPECT_EQ(Global("ok"), "false");
            // The place read: the loose file in the game data home.
            EXPECT_NE(ReportsWith("Pack\\" + name), "") << ReportsWith(name);
        }
    }
}

// The file read is the loose one in the game data home, though the current
// folder (here a sub-folder) holds a good file of the same name: the report
// names the place read.
TEST_F(DamagedFilesTest, AStreamErrorNamesTheFileReadNotTheCurrentFolder) {
    mTemp.MakeFolder("game/Pack/Sub");
    ASSERT_NO_FATAL_FAILURE(Start());
    for (const char* form : {"chore", "langdb"}) {
        SCOPED_TRACE(form);
        const std::string twin = std::string("twin.") + form;
        ASSERT_EQ(Run("made = Create(ResourceGetGameDataHome() .. 'Sub\\\\" + twin + "')"), "");
        ASSERT_EQ(Global("made"), "true");
        const std::string good = Bytes("Sub/" + twin);
        Put(twin, good.substr(0, good.size() / 2));
        const std::string marker = std::string("marker_") + form + ".prop";
        ASSERT_EQ(Run("made = Create(ResourceGetGameDataHome() .. 'Sub\\\\" + marker + "')"), "");
        // A file only the sub-folder holds makes it the current folder.
        ASSERT_EQ(Run("ok = Load('" + marker + "') ~= nil"), "");
        ASSERT_EQ(Global("ok"), "true");
        Reports().clear();
        ASSERT_EQ(Run("ok = Load('" + twin + "') ~= nil"), "");
        EXPECT_EQ(Global("ok"), "false");
        EXPECT_NE(ReportsWith("Pack\\" + twin), "") << ReportsWith(twin);
        EXPECT_EQ(ReportsWith("Sub\\" + twin), "");
    }
}

// A set file naming a property set as its walk boxes (data a script cannot write:
// the name's bytes changed in the file) binds nothing there and is reported, and
// leaves the name to its own class: a walking figure read after it still has its
// shadow, whose properties are that set.
TEST_F(DamagedFilesTest, ASetFileNamingAResourceAsAnotherClassLeavesTheNameToItsOwn) {
    const char* const maker = R"(
        local home = ResourceGetGameDataHome()
        Create(home .. "shade.prop") Save("shade.prop")
        Create(home .. "figure.prop") PropertyAddGlobal("figure.prop", "module_walk_animator.prop")
        PropertySet("figure.prop", "Shadow Properties", "shade.prop") Save("figure.prop")
        Create(home .. "crossed.prop") PropertyAddGlobal("crossed.prop", "module_walk_animator.prop")
        PropertyAddGlobal("crossed.prop", "module_path_to.prop")
        PropertySet("crossed.prop", "Walk Animator - Walk Boxes", "shade.wbox") Save("crossed.prop")
        SceneCreate(home .. "room.scene") Save("room.scene")
    )";
    mTemp.MakeFolder("game/Pack/Properties");
    mTemp.MakeFolder("game/Pack/Properties/Modules");
    ASSERT_NO_FATAL_FAILURE(Start());
    BuildModulePropertySets();  // the walk animator's keys
    ASSERT_EQ(Run(maker), "");
    GameEngine::Shutdown();
    // The stream stores a text as it is or with its bits flipped.
    std::string bytes = Bytes("crossed.prop");
    const auto flipped = [](std::string text) {
        for (char& c : text) c = char(~static_cast<unsigned char>(c));
        return text;
    };
    const bool plain = bytes.find("shade.wbox") != std::string::npos;
    const size_t at = bytes.find(plain ? std::string("shade.wbox") : flipped("shade.wbox"));
    ASSERT_NE(at, std::string::npos) << ReportsWith("crossed.prop");
    bytes.replace(at, 10, plain ? std::string("shade.prop") : flipped("shade.prop"));
    Put("crossed.prop", bytes);

    // A new run, where no one has named "shade.prop" before the set file does.
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Run("SceneOpen('room')"), "");
    Frames(2);
    Reports().clear();
    ASSERT_EQ(Run("AgentCreate('crossed', 'crossed.prop')"), "");
    Frames(1);
    EXPECT_NE(On("GameData").find("\"shade.prop\" is a resource of the class \"class PropertySet\", not \"class "
                                  "WalkBoxes\"; nothing is bound to it (named by \"crossed.prop\")"),
              std::string::npos)
        << ReportsWith("shade.prop");
    ASSERT_EQ(Run("AgentCreate('fig', 'figure.prop')"), "");
    Frames(2);
    ASSERT_EQ(Run("shadow = AgentExists('fig_shadow')"), "");
    EXPECT_EQ(Global("shadow"), "true") << ReportsWith("shade.prop");
}

// A scene file whose agent entry holds a line end (its bytes changed in the file: no
// script can write it) opens without that agent, said on GameData with the file each
// time the file is read; its other agents, a figure of a 300-byte name with its shadow
// among them, open as ever, through a save, its load and a language switch.
TEST_F(DamagedFilesTest, AnAgentEntryNamedWithALineEndIsLeftOutThroughASaveALoadAndALanguage) {
    const std::string longName(300, 'f');
    const std::string maker = R"(
        local home = ResourceGetGameDataHome()
        Create(home .. "door.prop") Save("door.prop")
        Create(home .. "shade.prop") Save("shade.prop")
        Create(home .. "fig.prop") PropertyAddGlobal("fig.prop", "module_walk_animator.prop")
        PropertySet("fig.prop", "Shadow Properties", "shade.prop") Save("fig.prop")
        Create(home .. "french.langdb") Save("french.langdb")
        SceneCreate(home .. "room.scene")
        SceneAddAgent("room", "door", "door.prop")
        SceneAddAgent("room", "aXb", "door.prop")
        SceneAddAgent("room", ")" + longName + R"(", "fig.prop")
        Save("room.scene")
    )";
    mTemp.MakeFolder("game/Pack/Properties");
    mTemp.MakeFolder("game/Pack/Properties/Modules");
    Put("resume.lua", "function room() end SceneOpen('room')");
    ASSERT_NO_FATAL_FAILURE(Start());
    BuildModulePropertySets();
    ASSERT_EQ(Run(maker), "");
    GameEngine::Shutdown();
    std::string bytes = Bytes("room.scene");
    const auto flipped = [](std::string text) {
        for (char& c : text) c = char(~static_cast<unsigned char>(c));
        return text;
    };
    const bool plain = bytes.find("aXb") != std::string::npos;
    const size_t at = bytes.find(plain ? std::string("aXb") : flipped("aXb"));
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 3, plain ? std::string("a\nb") : flipped("a\nb"));
    Put("room.scene", bytes);

    const std::string told = "Scene file \"room.scene\": its agent entry \"a\nb\" cannot name an agent: it holds a "
                             "control byte; the entry is left out, no agent is made for it\n";
    const auto opened = [&](const char* when) {
        ASSERT_EQ(Run("door = AgentExists('door') fig = AgentExists('" + longName + "') shadow = AgentExists('" +
                      longName + "_shadow') names = table.getn(SceneGetAgentNames('room'))"),
                  "")
            << when;
        EXPECT_EQ(Global("door") + Global("fig") + Global("shadow") + Global("names"), "truetruetrue4") << when;
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Run("function room() end ScriptManagerSetCurrentScriptName('resume.lua')"), "");
    Reports().clear();
    ASSERT_EQ(Run("SceneOpen('room')"), "");
    SetScriptReportsShown(true);  // as in a headless run
    testing::internal::CaptureStderr();
    Frames(2);
    const std::string shown = testing::internal::GetCapturedStderr();
    SetScriptReportsShown(false);
    opened("opened");
    EXPECT_EQ(On("GameData"), told);
    // Shown on one line, the line end escaped.
    EXPECT_NE(shown.find("GameData: Scene file \"room.scene\": its agent entry \"a\\x0ab\" cannot name an agent"),
              std::string::npos)
        << shown;
    EXPECT_EQ(On("ScriptError"), "");

    Reports().clear();
    ASSERT_EQ(Run("AgentSetPos('door', {x = 3, y = 0, z = 0}) SaveGame('slot')"), "");
    Frames(1);
    ASSERT_EQ(Run("AgentSetPos('door', {x = 5, y = 0, z = 0})"), "");
    ASSERT_EQ(Run("LoadGame('slot')"), "");
    Frames(3);
    opened("loaded");
    ASSERT_EQ(Run("x = AgentGetPos('door').x"), "");
    EXPECT_EQ(Global("x"), "3");
    EXPECT_EQ(On("GameData"), told) << "the file read anew";
    EXPECT_EQ(On("ScriptError"), "");

    Reports().clear();
    ASSERT_EQ(Run("LanguageSetDatabase('french.langdb') SceneOpen('room')"), "");
    Frames(2);
    opened("in french");
    EXPECT_EQ(On("ScriptError"), "");
}

// The game's scene file written over by a script (a property set copied onto it) does
// not open, and is reported once; once it is put right, it opens: the wrong copy
// deleted, so that the archive's scene answers again; a good copy written over it;
// mended by another program, then a new game that opens it. One left as it is stays
// refused, and is not read again.
TEST_F(DamagedFilesTest, ASceneFileWrittenOverOpensOnceItIsPutRight) {
    struct Case {
        const char* what;
        const char* putRight;  // the script's mend, if any
        bool mendedOutside;    // the good bytes written by another program
        bool newGame;          // opened by a new game's script, not by SceneOpen
        bool opens;
    };
    const Case cases[] = {
        {"the wrong copy deleted", "FileDelete('room_0.scene')", false, false, true},
        {"a good copy written over it", "FileCopy('spare_1.scene', 'room_1.scene')", false, false, true},
        {"mended by another program, then a new game", "", true, true, true},
        {"left as it is", "", false, false, false},
    };
    const int count = int(std::size(cases));
    ASSERT_NO_FATAL_FAILURE(Start());
    std::string maker = "local home = ResourceGetGameDataHome() Create(home .. 'box.prop') Save('box.prop')";
    for (int i = 0; i < count; ++i) {
        const std::string room = "room_" + std::to_string(i);
        maker += " SceneCreate(home .. '" + room + ".scene')";
        maker += " SceneAddAgent('" + room + "', 'crate', 'box.prop') Save('" + room + ".scene')";
    }
    ASSERT_EQ(Run(maker), "");
    GameEngine::Shutdown();
    // The scenes in the game's archive, with a byte copy of each beside it.
    VQArchive archive;
    archive.Create(String(Native("game.vqarch").string().c_str()));
    for (int i = 0; i < count; ++i) {
        const std::string room = "room_" + std::to_string(i) + ".scene";
        const std::string good = Bytes(room);
        ASSERT_FALSE(good.empty()) << room;
        Put("spare_" + std::to_string(i) + ".scene", good);
        mTemp.Write("archived/" + room, good);
        archive.AddBuildEntry(String((mTemp.Path() / "archived" / room).string().c_str()), 0);
        std::filesystem::remove(Native(room));
        Put("open_" + std::to_string(i) + ".lua", "SceneOpen('room_" + std::to_string(i) + "')\n");
    }
    ASSERT_TRUE(archive.Build()) << archive.GetBuildError().c_str();

    ASSERT_NO_FATAL_FAILURE(Start());
    for (int i = 0; i < count; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string room = "room_" + std::to_string(i);
        const std::string file = room + ".scene";
        const std::string unread = "\"" + file + "\" could not be read";
        while (Scene* open = Scene::GetFirstOpenScene()) open->Close();
        ASSERT_EQ(Run("FileCopy('box.prop', '" + file + "')"), "");
        Reports().clear();
        ASSERT_EQ(Run("SceneOpen('" + room + "')"), "");
        Frames(2);
        EXPECT_EQ(Scene::FindOpenScene(String(file.c_str())), nullptr);
        EXPECT_NE(ReportsWith(unread), "") << ReportsWith(file);

        if (*c.putRight) ASSERT_EQ(Run(c.putRight), "");
        if (c.mendedOutside) mTemp.Write("game/Pack/" + file, Bytes("spare_" + std::to_string(i) + ".scene"));
        Reports().clear();
        ASSERT_EQ(Run(c.newGame ? "NewGame('open_" + std::to_string(i) + ".lua')" : "SceneOpen('" + room + "')"), "");
        Frames(3);
        ASSERT_EQ(Run("crate = AgentExists('crate')"), "");
        if (c.opens) {
            EXPECT_NE(Scene::FindOpenScene(String(file.c_str())), nullptr) << ReportsWith(file);
            EXPECT_EQ(Global("crate"), "true");
        } else {
            EXPECT_EQ(Scene::FindOpenScene(String(file.c_str())), nullptr);
            EXPECT_EQ(Global("crate"), "false");
            EXPECT_NE(ReportsWith("could not be opened"), "");
            EXPECT_EQ(ReportsWith(unread), "");
        }
    }
}

// A script that puts right a file whose load failed, by a copy onto it or by deleting a
// wrong copy that hid the game's own, has it load on its very next line, in the same
// frame; a file mended by another program loads from the next frame on.
TEST_F(DamagedFilesTest, AFilePutRightLoadsOnTheScriptsNextLineOrFromTheNextFrame) {
    mTemp.MakeFolder("game/Pack/Sub");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Run("local home = ResourceGetGameDataHome() Create(home .. 'good.prop') Save('good.prop') "
                  "Create(home .. 'Sub\\\\hid.prop') Save('hid.prop')"),
              "");
    GameEngine::Shutdown();
    const std::string good = Bytes("good.prop");
    ASSERT_FALSE(good.empty());
    ASSERT_FALSE(Bytes("Sub/hid.prop").empty());
    struct Case {
        const char* name;
        bool missing;       // else a wrong file at first
        const char* mend;   // the script's, run in the same chunk as the load after it
    };
    const Case cases[] = {
        {"copied.prop", false, "FileCopy('good.prop', 'copied.prop')"},
        {"late.prop", true, "FileCopy('good.prop', 'late.prop')"},
        {"hid.prop", false, "FileDelete('hid.prop')"},
        {"outside.prop", false, ""},  // mended by another program
        {"outside_late.prop", true, ""},
    };
    for (const Case& c : cases)
        if (!c.missing) Put(c.name, "not a set");
    ASSERT_NO_FATAL_FAILURE(Start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string load = std::string(" ok = Load('") + c.name + "') ~= nil";
        ASSERT_EQ(Run(load), "");
        EXPECT_EQ(Global("ok"), "false");
        if (*c.mend) {
            ASSERT_EQ(Run(c.mend + load), "");
        } else {
            Put(c.name, good);
            Frames(1);
            ASSERT_EQ(Run(load), "");
        }
        EXPECT_EQ(Global("ok"), "true") << ReportsWith(c.name);
    }
}

// A file put in a folder made after the start (by the game's script through Lua's `os`
// and `io`, or by another program; at any depth; a link to a folder elsewhere) loads
// from the next frame on, as one put in a folder that was there does. A new language's
// folder answers nothing, and a link back up makes no endless tree.
TEST_F(DamagedFilesTest, AFileInAFolderMadeAfterTheStartLoadsFromTheNextFrame) {
    mTemp.MakeFolder("game/Pack/Localized");
    mTemp.MakeFolder("game/Pack/Localized/english");
    mTemp.MakeFolder("elsewhere");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Run("Create(ResourceGetGameDataHome() .. 'good.prop') Save('good.prop')"), "");
    const std::string good = Bytes("good.prop");
    ASSERT_FALSE(good.empty());
    const std::filesystem::path pack = mGame / "Pack";
    struct Case {
        const char* name;
        std::function<void()> make;  // makes the folder and puts the file there
        bool loads;
    };
    const Case cases[] = {
        {"script.prop",
         [&] {
             ASSERT_EQ(Run("local good = io.open('good.prop', 'rb'):read('*a') os.execute('mkdir Script') "
                           "local f = io.open('Script/script.prop', 'wb') f:write(good) f:close()"),
                       "");
         },
         true},
        {"other.prop", [&] { Put("Other/other.prop", good); }, true},
        {"deep.prop", [&] { Put("Deep/Er/deep.prop", good); }, true},
        // A folder made empty, and one in it a frame later.
        {"later.prop",
         [&] {
             std::filesystem::create_directory(pack / "Later");
             Frames(1);
             Put("Later/On/later.prop", good);
         },
         true},
        {"linked.prop",
         [&] {
             mTemp.Write("elsewhere/linked.prop", good);
             std::filesystem::create_directory_symlink(mTemp.Path() / "elsewhere", pack / "Linked");
         },
         true},
        {"french.prop", [&] { Put("Localized/french/french.prop", good); }, false},
        {"loop.prop", [&] { std::filesystem::create_directory_symlink(pack, pack / "Loop"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string load = std::string("ok = Load('") + c.name + "') ~= nil";
        Reports().clear();
        ASSERT_EQ(Run(load), "");
        EXPECT_EQ(Global("ok"), "false");
        EXPECT_NE(On("MissingFile").find(c.name), std::string::npos) << On("MissingFile");
        c.make();
        Frames(1);
        ASSERT_EQ(Run(load), "");
        EXPECT_EQ(Global("ok"), c.loads ? "true" : "false") << ReportsWith(c.name);
        Frames(3);
        ASSERT_EQ(Run(load), "");
        EXPECT_EQ(Global("ok"), c.loads ? "true" : "false") << ReportsWith(c.name);
    }
    FileSysBase* files = FileSysBase::Get();
    const String home = files->GetSpecialDirectoryPath(FileSysBase::kGameDataHome);
    EXPECT_NE(files->FindDirectory(home + "Loop\\"), nullptr);
    EXPECT_EQ(files->FindDirectory(home + "Loop\\Loop\\"), nullptr) << "a link back up is taken once";
}

}  // namespace
