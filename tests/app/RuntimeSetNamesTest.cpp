// The names a script gives where a runtime set's, the game's or the script's name must
// be given: nil there (an undefined global, most often a typo) or a value of another kind
// is said at the call, with its line, and nothing is made or set; so is the empty name of
// a runtime set, which no later call and no loaded save would find again. A runtime set a name
// gave is the same set by that name before and after a save and a load.
#include "HeroGame.h"

#include "app/GameEngine.h"
#include "meta/MetaClassDescription.h"
#include "resource/ObjCache.h"
#include "script/ScriptManager.h"

#include <cctype>
#include <string>

namespace {

class RuntimeSetNamesTest : public HeroGameFixture {};

TEST_F(RuntimeSetNamesTest, ANameGivenAsNilOrAnotherKindIsSaidWhereGivenAndNothingIsMadeOrSet) {
    const struct {
        const char* call;  // on the script's second line
        const char* said;  // after "<place>: "
        const char* gave;  // what the call gives, as `describe` says it
    } rows[] = {
        {"SaveLoadGetRuntimeProperties(UNDEFINED)",
         "SaveLoadGetRuntimeProperties: argument 1 is nil; a name is taken", "1 nil"},
        {"SaveLoadGetRuntimeProperties({})",
         "SaveLoadGetRuntimeProperties: argument 1 is a table; a text is taken", "1 nil"},
        {"SaveLoadGetRuntimeProperties('')", "SaveLoadGetRuntimeProperties: \"\" is empty", "1 nil"},
        {"GameSetName(UNDEFINED)", "GameSetName: argument 1 is nil; a name is taken", "0"},
        {"ScriptManagerSetCurrentScriptName(UNDEFINED)",
         "ScriptManagerSetCurrentScriptName: argument 1 is nil; a name is taken", "0"},
        {"ScriptEnumSetValues(UNDEFINED, 'calm')", "ScriptEnumSetValues: argument 1 is nil; a name is taken", "0"},
        {"ScriptEnumSetValues('NamesTestMoods', 'calm', {})",
         "ScriptEnumSetValues: argument 3 is a table; a text is taken", "0"},
        {"ScriptEnumSetValues('NamesTestMoods', true, 'calm')",
         "ScriptEnumSetValues: argument 2 is a boolean; a text is taken", "0"},
        {"ScriptEnumSetValues('NamesTestMoods', 'calm', print)",
         "ScriptEnumSetValues: argument 3 is a function; a text is taken", "0"},
    };
    GameEngine::SetCompanyName("Ferry Games");
    ScriptManager::SetCurrentScriptName(String("intro.lua"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        Reports().clear();
        ASSERT_EQ(Run(std::string("local function describe(...) local t = {select('#', ...)} for i = 1, t[1] do "
                                  "t[i + 1] = tostring((select(i, ...))) end return table.concat(t, ' ') end\n"
                                  "gave = describe(") +
                      row.call + ")"),
                  "");
        EXPECT_EQ(Global("gave"), row.gave);
        const std::string errors = On("ScriptError");
        // One report, with the call's line.
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
        EXPECT_NE(errors.find(std::string("]:2: ") + row.said + "\n"), std::string::npos) << errors;
        // Nothing made or set: no set named "", the names as they were, no enumeration.
        EXPECT_FALSE(gpObjCache->Contains(String("")));
        EXPECT_STREQ(GameEngine::GetCompanyName(), "Ferry Games");
        EXPECT_EQ(std::string(ScriptManager::GetCurrentScriptName().c_str()), "intro.lua");
        EXPECT_EQ(MetaClassDescription::FindByName("ScriptEnum:NamesTestMoods"), nullptr);
    }
}

// The set a name gives is the set that name gives after a save and a load: the keys the
// game wrote are read back through the name, in any letter case.
TEST_F(RuntimeSetNamesTest, ARuntimeSetIsTheSameSetByItsNameAcrossASaveAndALoad) {
    // A load starts the script it was made under again: that one opens the scene.
    mTemp.Write("game/Pack/names_boot.lua", "function play() end SceneOpen('play')");
    ASSERT_EQ(Run("ScriptManagerSetCurrentScriptName('names_boot.lua')"), "");
    const char* names[] = {"keep.prop", "Chapter State", "ledger"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string set = std::string("SaveLoadGetRuntimeProperties('") + name + "')";
        ASSERT_EQ(Run("local s = " + set + " PropertyCreate(s, 'Gold', 'int') PropertySet(s, 'Gold', 42)"), "");
    }
    // A nil name gives no set, before the save as after the load.
    ASSERT_EQ(Run("before = SaveLoadGetRuntimeProperties(UNDEFINED)"), "");
    EXPECT_EQ(Global("before"), "nil");
    Reports().clear();
    ASSERT_EQ(Run("saved = SaveGame('names', false)"), "");
    ASSERT_EQ(Global("saved"), "names.save");
    for (const char* name : names)
        ASSERT_EQ(Run(std::string("PropertySet(SaveLoadGetRuntimeProperties('") + name + "'), 'Gold', 9)"), "");
    ASSERT_EQ(Run("LoadGame('names')"), "");
    Frames(5);
    ASSERT_EQ(Run("assert(AgentExists('hero'))"), "");
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string upper = name;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_EQ(Run(std::string("gold = PropertyGet(SaveLoadGetRuntimeProperties('") + upper + "'), 'Gold')"), "");
        EXPECT_EQ(Global("gold"), "42");
    }
    EXPECT_EQ(On("ScriptError"), "");
    ASSERT_EQ(Run("after = SaveLoadGetRuntimeProperties(UNDEFINED)"), "");
    EXPECT_EQ(Global("after"), "nil");
}

}  // namespace
