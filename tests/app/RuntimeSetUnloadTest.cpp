// A script's Unload (or purge) of a property set the game made in memory: the game
// logic set, an agent's runtime set, a set SaveLoadGetRuntimeProperties gave. No file
// holds such a set, so an unload would lose it for good: it stays loaded with its
// keys, a save and load round trip still carries them, and the game's own clear
// still empties it. A set read from a file is unloaded as ever, and read back.
#include "HeroGame.h"

#include <string>

namespace {

struct SetRow {
    const char* what;
    const char* set;     // an expression giving the set, asked anew each time
    const char* unload;  // the script's unload of it
};

const SetRow kRows[] = {
    {"the game logic set", "GameLogicGet()", "Unload('runtime_game_logic.prop')"},
    {"the game logic set, by its value", "GameLogicGet()", "Unload(GameLogicGet())"},
    {"an agent's runtime set", "AgentGetProperties('hero')", "Unload(AgentGetProperties('hero'))"},
    {"a script's runtime set", "SaveLoadGetRuntimeProperties('st.prop')", "Unload('st.prop')"},
    {"a script's runtime set, by another case", "SaveLoadGetRuntimeProperties('st.prop')", "Unload('ST.PROP')"},
    {"the game logic set, purged", "GameLogicGet()",
     "ResourcePurge('runtime_game_logic.prop') ResourcePurgeUnreferencedObjects() UnloadAll()"},
    {"a script's runtime set, purged when nothing else holds it", "SaveLoadGetRuntimeProperties('st.prop')",
     "ResourceSetNonPurgable('st.prop', false) collectgarbage('collect') ResourcePurge('st.prop') "
     "ResourcePurgeUnreferencedObjects() ResourcePurgeToCeiling(0) UnloadAll()"},
};

class RuntimeSetUnloadTest : public HeroGameFixture, public testing::WithParamInterface<SetRow> {
protected:
    // The key "Kept" of the set, as text; "nil" when the set or the key is missing.
    std::string Kept() {
        const std::string set = GetParam().set;
        EXPECT_EQ(Run("local set = " + set + "\nkept = set and PropertyGet(set, 'Kept')"), "");
        return Global("kept");
    }
    void SetKept(int value) {
        const std::string set = GetParam().set;
        ASSERT_EQ(Run("local set = " + set + "\nif not PropertyExists(set, 'Kept') then PropertyCreate(set, 'Kept', "
                      "'int') end\nPropertySet(set, 'Kept', " + std::to_string(value) + ")"),
                  "");
    }
};

TEST_P(RuntimeSetUnloadTest, ItStaysWithItsKeysThroughFramesAndASaveAndLoad) {
    // A load starts the script it was made under again: that one opens the scene.
    mTemp.Write("game/Pack/st_boot.lua", "SceneOpen('play')");
    ASSERT_EQ(Run("ScriptManagerSetCurrentScriptName('st_boot.lua')"), "");
    ASSERT_NO_FATAL_FAILURE(SetKept(7));
    Reports().clear();
    ASSERT_EQ(Run(GetParam().unload), "");
    Frames(5);
    EXPECT_EQ(Kept(), "7");
    EXPECT_EQ(On("ScriptError"), "");
    EXPECT_EQ(On("MissingFile"), "");

    ASSERT_EQ(Run("saved = SaveGame('slot', false)"), "");
    ASSERT_EQ(Global("saved"), "slot.save");
    ASSERT_NO_FATAL_FAILURE(SetKept(9));
    ASSERT_EQ(Run("LoadGame('slot')"), "");
    Frames(5);
    ASSERT_EQ(Run("assert(AgentExists('hero'))"), "");
    EXPECT_EQ(Kept(), "7");

    // Unloaded again after the load, and then the game's own clear: that one empties it.
    Reports().clear();
    ASSERT_EQ(Run(GetParam().unload), "");
    Frames(2);
    EXPECT_EQ(Kept(), "7");
    ASSERT_EQ(Run("SaveLoadClearRuntimeProperties()"), "");
    EXPECT_EQ(Kept(), "nil");
    EXPECT_EQ(On("ScriptError"), "");
}

INSTANTIATE_TEST_SUITE_P(Sets, RuntimeSetUnloadTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<SetRow>& info) {
                             return "Row" + std::to_string(info.index);
                         });

// A set read from a file is still unloaded: a change not saved is gone, the file's value
// is read back.
class FileSetUnloadTest : public HeroGameFixture {};

TEST_F(FileSetUnloadTest, APropertySetFromAFileIsUnloadedAndReadBack) {
    ASSERT_EQ(Run("Create(home .. 'plain.prop')  PropertyCreate('plain.prop', 'Glow', 'float')\n"
                  "PropertySet('plain.prop', 'Glow', 0)  Save('plain.prop')\n"
                  "PropertySet('plain.prop', 'Glow', 5)  before = PropertyGet('plain.prop', 'Glow')"),
              "");
    EXPECT_EQ(Global("before"), "5");
    ASSERT_EQ(Run("Unload('plain.prop')"), "");
    Frames(2);
    ASSERT_EQ(Run("after = PropertyGet('plain.prop', 'Glow')"), "");
    EXPECT_EQ(Global("after"), "0");
}

}  // namespace
