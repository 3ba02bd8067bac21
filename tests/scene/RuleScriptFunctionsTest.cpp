// The "LuaRules" and "LuaGameLogic" script functions on rule sets in the
// object cache and on the game-logic set.
#include "core/Seams.h"
#include "scene/Agent.h"
#include "scene/GameLogic.h"
#include "scene/Rule.h"
#include "scene/RuntimeProperties.h"
#include "scene/Scene.h"
#include "script/ScriptObjectFixture.h"

namespace {

// Runs short Lua snippets through Run, where an empty result string means no script error, then
// checks the C++ objects they touched. SetUp binds the game-logic handle to a runtime set and
// caches "house.rules" with one rule, whose action writes step = 1. Because step starts at 0,
// reading 1 shows that the rule's actions ran. TearDown destroys the agent and drops the handles
// before the base fixture shuts down, since gtest destroys members only after TearDown.
class RuleScriptFunctionsTest : public ScriptObjectFixture {
protected:
    void SetUp() override {
        ScriptObjectFixture::SetUp();
        GetGameLogicPropertiesHandle() = GetRuntimeProperties(String("runtime_game_logic.prop"));
        mRules = new Rules;
        mHandle = Handle<Rules>(mCache->Create(String("house.rules"), mRules, GetMetaClassDescription<Rules>()));
        mRules->SetLogicProperties(GetGameLogicPropertiesHandle());
        Logic().SetKeyValue(String("step"), 0, true);
        Rule* rule = mRules->AddRule(String("advance"));
        LogicGroup::LogicItem* item = rule->mActions.GetItem(String(), true);
        item->mName = "Game Logic";
        item->SetKeyValue(String("step"), 1, true);
    }
    void TearDown() override {
        if (mAgent) Agent::Destroy(mAgent);
        mHandle = Handle<Rules>();
        ReleaseGameLogicProperties();
        ScriptObjectFixture::TearDown();
    }
    // Resolves the global handle on each call, so after GameLogicSetAgent it returns the agent's
    // set and no longer the one bound in SetUp.
    static PropertySet& Logic() { return *PropertySet::Resolve(GetGameLogicPropertiesHandle()); }
    int Step() {
        int step = -1;
        Logic().GetKeyValue<int>(String("step"), step, false);
        return step;
    }

    ScopedSeamFill<decltype(Seams::ScriptAgents)> mRealAgents{Seams::ScriptAgents, &GetScriptAgentAccess};
    Rules* mRules = nullptr;
    Handle<Rules> mHandle;
    // Declared before mAgent, so the agent pointer is destroyed first and the scene second.
    Scene mScene;
    Ptr<Agent> mAgent;
};

TEST_F(RuleScriptFunctionsTest, RuleSetsByNameRunWhetherActiveOrNot) {
    EXPECT_EQ(Run("RulesSetActive('house', true)"), "");
    EXPECT_TRUE(mRules->IsActive());
    // A nil argument counts as false and deactivates the set. RulesExecute below still moves step
    // from 0 to 1.
    EXPECT_EQ(Run("RulesSetActive('house', nil)"), "");
    EXPECT_FALSE(mRules->IsActive());
    EXPECT_EQ(Run("RulesExecute('HOUSE.rules')"), "");
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(Run("RulesExecute('nothing')  RulesExecute(5)"), "");
}

TEST_F(RuleScriptFunctionsTest, SingleRulesThroughTheirTables) {
    Rule* rule = mRules->FindRule(String("advance"));
    SetGlobalTable("rule", ScriptManager::GetScriptObject(rule, GetMetaClassDescription<Rule>()));
    EXPECT_EQ(rule->mScriptLockCount, 1);
    // The rule has no conditions, so it passes, and a nil rule gives true as well.
    EXPECT_EQ(Run("a = RuleTestCondition(rule)  b = RuleTestCondition(nil)"), "");
    lua_getglobal(L, "a");
    lua_getglobal(L, "b");
    EXPECT_TRUE(lua_toboolean(L, -2));
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_settop(L, 0);
    EXPECT_EQ(Run("RulePerformActions(rule)"), "");
    EXPECT_EQ(Step(), 1);
    // Back to 0, so the final 1 can come only from RuleExecute(rule); the nil and empty-table
    // calls raise no error.
    Logic().SetKeyValue(String("step"), 0, true);
    EXPECT_EQ(Run("RuleExecute(rule)  RuleExecute(nil)  RulePerformActions({})"), "");
    EXPECT_EQ(Step(), 1);
}

TEST_F(RuleScriptFunctionsTest, GameLogicFunctions) {
    Handle<PropertySet> defaults = MakeSet("defaults.prop");
    Of(defaults).SetKeyValue(String("Chapter"), 3, true);
    EXPECT_EQ(Run("GameLogicSet('defaults')  GameLogicSetChangedCallback(print)  gl = GameLogicGet()"), "");
    EXPECT_TRUE(Logic().HasParent(defaults, false));
    // SetUp stored step as an own key; taking a new parent dropped it.
    EXPECT_FALSE(Logic().ExistKey(String("step"), false));
    EXPECT_EQ(Run("chapter = gl['Chapter']"), "");
    lua_getglobal(L, "chapter");
    EXPECT_EQ(lua_tonumber(L, -1), 3);
    lua_settop(L, 0);

    mAgent = Agent::Create(String("Hero"), Ptr<Scene>(&mScene));
    mAgent->SetProperties(GetRuntimeProperties(String("Hero Runtime Properties")));
    // 'hero' matches "Hero" despite its case, and the unknown 'nobody' leaves the handle on Hero's
    // set.
    EXPECT_EQ(Run("GameLogicSetAgent('hero')  GameLogicSetAgent('nobody')"), "");
    EXPECT_TRUE(GetGameLogicPropertiesHandle() == mAgent->GetProperties());
    EXPECT_EQ(Run("GameLogicClear()  GameLogicClear(1)"), "");
    EXPECT_TRUE(Logic().mKeyMap.empty());
}

}  // namespace
