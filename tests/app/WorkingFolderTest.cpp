// Where a game's script opens its own files: Lua's io takes a relative name in Pack/,
// whatever the engine found, spoke, saved or loaded before. The engine's lookups move
// only the file system's current folder, never the process's working folder.
#include "HeroGame.h"

#include <filesystem>
#include <string>

namespace {

class WorkingFolderTest : public RunningGameFixture {
protected:
    void SetUp() override {
        RunningGameFixture::SetUp();
        mTemp.MakeFolder("game/Pack/Animations");  // where AnimationCreate writes
        // The voice lies in a folder of its own: the line's lookup finds it below Pack/.
        mTemp.MakeFolder("game/Pack/Voices");
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(Run(kHeroGameScript), "");
        mTemp.Write("game/Pack/Voices/hello.vox", SilentVox("hello.vox", 1.0f));
        // A load starts the script the save was made under again.
        mTemp.Write("game/Pack/wf_boot.lua", "");
        ASSERT_EQ(Run("ScriptManagerSetCurrentScriptName('wf_boot.lua') function play() end"), "");
    }
};

TEST_F(WorkingFolderTest, AScriptsRelativeFileIsInPackAfterASceneALineASaveAndALoad) {
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        const char* call;
        int frames;
    } steps[] = {
        {"scene", "SceneOpen('play')", 2},
        {"line", "ChorePlay('talk')", 4},
        {"save", "saved = SaveGame('slot', false)", 0},
        {"load", "LoadGame('slot')", 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        Reports().clear();
        ASSERT_EQ(Run(step.call), "");
        Frames(step.frames);
        EXPECT_EQ(On("ScriptError"), "");
        const std::string file = std::string("after_") + step.what + ".txt";
        ASSERT_EQ(Run("local f = assert(io.open('" + file + "', 'w')) f:write('" + step.what +
                      "') f:close()\n"
                      "local g = io.open('" + file + "') back = g and g:read('*a') if g then g:close() end"),
                  "");
        EXPECT_EQ(TempFolder::Read(mGame / "Pack" / file), step.what);
        EXPECT_EQ(Global("back"), step.what);
        EXPECT_TRUE(fs::equivalent(fs::current_path(), mGame / "Pack"));
    }
    EXPECT_TRUE(fs::exists(mGame / "slot.save"));
    // Nothing of the game's own landed elsewhere.
    for (const char* folder : {".", "Pack/Voices", "Pack/Animations"})
        for (const char* what : {"scene", "line", "save", "load"})
            EXPECT_FALSE(fs::exists(mGame / folder / (std::string("after_") + what + ".txt")));
}

}  // namespace
