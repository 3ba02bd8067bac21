// A maker program's writes: only inside the folder InGameData mounts, only to names
// that stay in it, and refused (reported, nothing written) otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "PropertySetFixture.h"
#include "resource/GameDataMaker.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Adds to the property set fixture a helper that pairs the answer of a write with its report, and
// a listing that shows what really reached the disk.
class GameDataMakerTest : public PropertySetFixture {
protected:
    // Write of an empty property set as `name` into `folder`: what it answers, and what
    // it reported.
    bool Write(const fs::path& folder, const std::string& name, std::string& report) {
        PropertySet set;
        // Standard error is captured around this single call, so the report holds nothing from
        // earlier writes. GoogleTest allows one such capture at a time, so callers must not have
        // one open.
        testing::internal::CaptureStderr();
        const bool written = GameDataMaker::Write(set, folder, name);
        report = testing::internal::GetCapturedStderr();
        return written;
    }
    // The files below `parent`, by path relative to it.
    static std::vector<std::string> Files(const fs::path& parent) {
        // Folders are skipped, so the empty "other" folder does not appear in the result.
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(parent))
            if (entry.is_regular_file()) out.push_back(fs::relative(entry.path(), parent).string());
        return out;
    }

    TempFolder mTemp;
};

TEST_F(GameDataMakerTest, WriteOutsideTheMountedFolderOrToANameLeavingItIsRefusedAndWritesNothing) {
    const fs::path game = mTemp.Path() / "game", other = mTemp.Path() / "other";
    fs::create_directories(game / "Textures");
    fs::create_directories(other);
    std::string report;
    // No mount is running yet, so even a plain name in an existing folder is refused.
    EXPECT_FALSE(Write(game, "early.prop", report));
    EXPECT_NE(report.find("game/early.prop: not written: GameDataMaker::Write is taken only inside "
                          "GameDataMaker::InGameData"),
              std::string::npos)
        << report;

    // The text in the last field also decides the expected answer: a refusal reports something, a
    // success has "".
    struct Case {
        const char* what;
        fs::path folder;
        std::string name;
        const char* reported;  // "" when written
    };
    // "Textures/../../f.prop" goes one folder down and two up, so it would end beside "game". The
    // row with a NUL gives the length 7, counting "i", the NUL and ".prop", because a plain
    // literal would end after the first letter.
    const Case cases[] = {
        {"a plain name", game, "a.prop", ""},
        {"a name in a sub-folder", game, "Textures/b.prop", ""},
        {"the folder with a trailing slash", game / "", "c.prop", ""},
        {"another folder", other, "d.prop", "the folder mounted by GameDataMaker::InGameData is "},
        {"a name climbing out", game, "../e.prop", "the name is not a file's path inside the folder"},
        {"a name climbing out further down", game, "Textures/../../f.prop", "the name is not"},
        {"an absolute name", game, (mTemp.Path() / "g.prop").string(), "the name is not"},
        {"an empty name", game, "", "the name is not"},
        {"a folder's name", game, "Textures/", "the name is not"},
        {"a control byte", game, std::string("h\x01.prop"), "the name is not"},
        {"a NUL byte", game, std::string("i\0.prop", 7), "the name is not"},
    };
    // The writes run inside the callback, since the mount lasts just as long as that call.
    const bool made = GameDataMaker::InGameData(game, [&](ObjCache&) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // An empty expected text turns into true, a written file. The search after it then
            // finds the empty text at once, so it checks refusals only.
            EXPECT_EQ(Write(c.folder, c.name, report), !*c.reported);
            EXPECT_NE(report.find(c.reported), std::string::npos) << report;
        }
        return true;
    });
    EXPECT_TRUE(made);
    // Nothing left the folder, nor stayed behind when the mount ended.
    std::vector<std::string> files = Files(mTemp.Path());
    // A directory walk has no fixed order. Sorted by bytes, the capital T puts "Textures" before
    // the small letters.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"game/Textures/b.prop", "game/a.prop", "game/c.prop"}));
    // The callback has returned, so the same folder is refused again.
    EXPECT_FALSE(Write(game, "late.prop", report));
    EXPECT_NE(report.find("taken only inside"), std::string::npos) << report;
}

// The inner mount must fail without running its callback, and the outer one must still take a
// write afterwards.
TEST_F(GameDataMakerTest, AMountInsideAMountIsRefusedAndTheOuterOneStays) {
    const fs::path outer = mTemp.Path() / "outer", inner = mTemp.Path() / "inner";
    fs::create_directories(outer);
    fs::create_directories(inner);
    std::string refusal, report;
    bool innerRan = false;
    EXPECT_TRUE(GameDataMaker::InGameData(outer, [&](ObjCache&) {
        testing::internal::CaptureStderr();
        // The callback sets the flag and answers with it, so a mount that ran by mistake would
        // show both in the result and in innerRan.
        EXPECT_FALSE(GameDataMaker::InGameData(inner, [&](ObjCache&) { return innerRan = true; }));
        // This capture has to end before the write below, which starts one of its own.
        refusal = testing::internal::GetCapturedStderr();
        return Write(outer, "out.prop", report);
    }));
    EXPECT_FALSE(innerRan);
    EXPECT_NE(refusal.find("inner: not mounted: GameDataMaker::InGameData is running for"), std::string::npos)
        << refusal;
    // Looks at the disk as well as the answer, to show that the outer folder is still the mounted
    // one.
    EXPECT_TRUE(fs::is_regular_file(outer / "out.prop"));
}

} // namespace
