// A packed game whose archive holds the folders FontCreate and AnimationCreate write into
// ("Fonts", "Animations") and no loose folder of the same name: the archive is only read,
// so nothing is written, and the report names the file asked for, the archive, and the
// cure; with the loose folders there as the game starts, the files are written into them.
#include "RunningGameFixture.h"

#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/VQArchive.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

class PackedGameWritesTest : public RunningGameFixture {
protected:
    // The game's archive, made from a folder that holds Fonts/ and Animations/ (as the
    // archive tool makes it, the folders recorded relative to the folder).
    void Pack() {
        const std::filesystem::path source = mTemp.MakeFolder("source");
        mTemp.Write("source/Fonts/old.font", "x");
        mTemp.Write("source/Animations/old.anm", "x");
        FileSysBase files;
        auto* home = new DirectoryWin32(String((source.string() + "\\").c_str()), true);
        files.AddRoot(home, true);
        files.SetSpecialDirectory(FileSysBase::kGameDataHome, home);
        {
            VQArchive archive;
            archive.Create(String((mGame / "Pack/light.vqarch").string().c_str()));
            for (const char* member : {"Fonts/old.font", "Animations/old.anm"})
                archive.AddBuildEntry(String((source / member).string().c_str()), 0);
            ASSERT_TRUE(archive.Build()) << archive.GetBuildError().c_str();
        }
        files.RemoveRoot(home);
        delete home;
    }
    // The "GameData" reports, '\\' shown as '/'.
    static std::string GameData() {
        std::string said = On("GameData");
        std::replace(said.begin(), said.end(), '\\', '/');
        return said;
    }
};

TEST_F(PackedGameWritesTest, AFolderOnlyInTheArchiveTakesNoFileAndTheReportSaysTheCure) {
    ASSERT_NO_FATAL_FAILURE(Pack());
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string pack = (mGame / "Pack").string();
    const struct {
        const char* call;
        const char* folder;
        const char* file;
    } rows[] = {
        {"FontCreate('DejaVu Sans', 12)", "Fonts", "DejaVu_Sans_12.font"},
        {"written = AnimationCreate('made.anm')", "Animations", "made.anm"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        Reports().clear();
        ASSERT_EQ(Run(row.call), "");
        const std::string folder = pack + "/" + row.folder + "/";
        EXPECT_EQ(GameData(), "Could not write \"" + folder + row.file + "\": the folder \"" + folder +
                                  "\" is there only in the archive \"" + pack +
                                  "/light.vqarch\", which is only read: make the folder \"" + folder +
                                  "\" in the game's data before the game starts, and the file is written there\n");
        EXPECT_FALSE(std::filesystem::exists(mGame / "Pack" / row.folder));
    }
    EXPECT_EQ(Global("written"), "false");

    // The cure: the loose folders, there as the game starts.
    GameEngine::Shutdown();
    mTemp.MakeFolder("game/Pack/Fonts");
    mTemp.MakeFolder("game/Pack/Animations");
    ASSERT_NO_FATAL_FAILURE(Start());
    Reports().clear();
    for (const auto& row : rows) ASSERT_EQ(Run(row.call), "") << row.call;
    EXPECT_EQ(GameData(), "");
    EXPECT_EQ(Global("written"), "true");
    for (const auto& row : rows) EXPECT_TRUE(std::filesystem::exists(mGame / "Pack" / row.folder / row.file)) << row.call;
}

}  // namespace
