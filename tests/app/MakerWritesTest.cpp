// A maker program's writers, each into a game data folder that lacks the folder it
// writes into: none writes, each says on "GameData" which file and why (shown by
// InGameData on standard error), none answers success, and the maker's exit code is 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "anim/IntrinsicCreators.h"
#include "app/StartupTypes.h"
#include "dialog/DialogResource.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "movement/WalkBoxes.h"
#include "platform/d3d8/HeadlessDevice.h"
#include "render/device/D3DShader.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/D3DMesh.h"
#include "render/mesh/MeshBuilder.h"
#include "resource/GameDataMaker.h"
#include "resource/PropertySet.h"
#include "scene/Scene.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// A 2 x 2 picture as a 24-bit BMP file.
std::string Bmp() {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const std::string rows = std::string("\x40\x80\xC0\x40\x80\xC0\0\0", 8) + std::string("\x10\x20\x30\x10\x20\x30\0\0", 8);
    return "BM" + u32(54 + uint32_t(rows.size())) + u32(0) + u32(54) + u32(40) + u32(2) + u32(2) + u16(1) + u16(24) +
           u32(0) + u32(uint32_t(rows.size())) + u32(2835) + u32(2835) + u32(0) + u32(0) + rows;
}

class MakerWritesTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterIntrinsicSerialize();
        RegisterIntrinsicConvertFrom();
        RegisterIntrinsicEquivalence();
        DescribeStartupTypes();
        RegisterIntrinsicCreateKeyFramedValue();
        RegisterDialogElementClasses();
        RenderDevice::SetDevice(HeadlessDevice::Make());
        CreateAllVertexShaders();
        CreateAllPixelShaders();
        mGame = mTemp.Path() / "game";
        fs::create_directories(mGame);
        mImage = mTemp.Write("crate.bmp", Bmp());
    }
    void TearDown() override {
        DeleteAllPixelShaders();
        DeleteAllVertexShaders();
        RenderDevice::SetDevice(nullptr);
    }

    struct Writer {
        const char* what;
        const char* folder;  // below the game data folder
        const char* file;
        std::function<bool(const fs::path& game, const fs::path& image)> write;  // true: written
    };
    // Every writer a maker uses, each writing one file into its folder.
    static const std::vector<Writer>& Writers() {
        static const std::vector<Writer> writers = {
            {"a texture imported from an image", "Textures", "crate.d3dtx",
             [](const fs::path&, const fs::path& image) {
                 Set<String> imported;
                 return ImportMeshTexture(imported, String(image.string().c_str()), true, false, false)
                            .GetHandleObjectPointer() != nullptr;
             }},
            {"a mesh", "Meshes", "crate.d3dmesh",
             [](const fs::path& game, const fs::path&) {
                 std::unique_ptr<D3DMesh> mesh = MeshBuilder::Cube("crate.d3dmesh", 1.0f).Build();
                 return GameDataMaker::Write(*mesh, game, "Meshes/crate.d3dmesh");
             }},
            {"walk boxes", "Floors", "floor.wbox",
             [](const fs::path& game, const fs::path&) {
                 WalkBoxes floor;
                 floor.AddTriangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), false);
                 return GameDataMaker::Write(floor, game, "Floors/floor.wbox");
             }},
            {"a dialog", "Dialogs", "talk.dlg",
             [](const fs::path& game, const fs::path&) {
                 DialogResource dialogs;
                 dialogs.CreateDialog()->mName = "talk";
                 dialogs.AssignUIDs();
                 return GameDataMaker::Write(dialogs, game, "Dialogs/talk.dlg");
             }},
            {"the chore of a dialog's exchange", "Chores/Dialog", "talk_ask.chore",
             [](const fs::path& game, const fs::path&) {
                 DialogResource dialogs;
                 DialogDialog* talk = dialogs.CreateDialog();
                 DialogExchange* exchange = talk->GetStartBranch()->AddEnterItem()->AddExchange();
                 exchange->CreateChore(String("talk_ask"));
                 return fs::is_regular_file(game / "Chores/Dialog/talk_ask.chore");
             }},
            {"a scene", "Scenes", "room.scene",
             [](const fs::path& game, const fs::path&) {
                 Scene scene;
                 scene.SetName(String("room.scene"));
                 return GameDataMaker::Write(scene, game, "Scenes/room.scene");
             }},
            {"a property set", "Properties/Preferences", "prefs_game.prop",
             [](const fs::path& game, const fs::path&) {
                 PropertySet prefs;
                 return GameDataMaker::Write(prefs, game, "Properties/Preferences/prefs_game.prop");
             }},
        };
        return writers;
    }
    // Runs `writer` inside InGameData: whether it answered written, and what the maker
    // printed on standard error.
    bool Run(const Writer& writer, std::string& said) {
        bool written = false;
        testing::internal::CaptureStderr();
        GameDataMaker::InGameData(mGame, [&](ObjCache&) { return written = writer.write(mGame, mImage); });
        said = testing::internal::GetCapturedStderr();
        return written;
    }

    TempFolder mTemp;
    fs::path mGame, mImage;
};

TEST_F(MakerWritesTest, AWriterWhoseFolderIsMissingWritesNothingAndSaysWhichFileAndWhy) {
    GameDataMaker::gProgram = "maker";
    for (const Writer& writer : Writers()) {
        SCOPED_TRACE(writer.what);
        std::string said;
        EXPECT_FALSE(Run(writer, said));
        EXPECT_FALSE(fs::exists(mGame / writer.folder));
        EXPECT_TRUE(fs::is_empty(mGame)) << "a file was left in the game data folder";
        const std::string file = (fs::absolute(mGame) / writer.folder / writer.file).string();
        const std::string folder = (fs::absolute(mGame) / writer.folder).string() + "/";
        EXPECT_NE(said.find("maker: Could not write \"" + file + "\": there is no folder \"" + folder + "\""),
                  std::string::npos)
            << said;

        // Made, the folder takes the file, and nothing is said.
        fs::create_directories(mGame / writer.folder);
        EXPECT_TRUE(Run(writer, said));
        EXPECT_TRUE(fs::is_regular_file(mGame / writer.folder / writer.file));
        EXPECT_EQ(said.find("Could not write"), std::string::npos) << said;
        fs::remove_all(mGame / fs::path(writer.folder).begin()->string());
    }
}

// The maker's exit code: 1 after any writer failed on the way, though the maker's own
// steps all answered true; 0 when every file was written. Each in a process of its own,
// whose count starts at nothing.
TEST_F(MakerWritesTest, AMakerEndsWithExitCodeOneOnceAWriteFailed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto make = [this](bool withFolders) {
        GameDataMaker::gProgram = "maker";
        if (withFolders)
            for (const Writer& writer : Writers()) fs::create_directories(mGame / writer.folder);
        // The maker goes on past each failure, as one that ignores what its steps answer.
        GameDataMaker::InGameData(mGame, [&](ObjCache&) {
            for (const Writer& writer : Writers()) writer.write(mGame, mImage);
            return true;
        });
        std::fflush(stderr);
        std::_Exit(GameDataMaker::ExitCode(true));
    };
    EXPECT_EXIT(make(false), testing::ExitedWithCode(1),
                "maker: [0-9]+ reports on ScriptError or GameData: ends with exit code 1");
    EXPECT_EXIT(make(true), testing::ExitedWithCode(0), "");
}

}  // namespace
