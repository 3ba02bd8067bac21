// Rules and logic groups over the game-logic set and agents' runtime sets;
// the game-logic set itself; "rules" files.
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "scene/GameLogic.h"
#include "scene/Rule.h"
#include "scene/GameStateFixture.h"

namespace {

// Builds rules and logic groups in memory, tests or performs them against live property sets, and
// reads the sets back to see what changed. Conditions and actions share one form: an item names
// its target, "Game Logic" or an agent, and holds the keys to compare or write. Want fills such
// items, and mLogic keeps the game-logic set reachable throughout. The file tests write a rule or
// rule set into the test folder, then read it into a fresh object, which is when state sets are
// bound. The last tests exercise replacing and clearing the game-logic set itself.
class RulesTest : public GameStateFixture {
protected:
    void SetUp() override {
        GameStateFixture::SetUp();
        GetGameLogicPropertiesHandle() = GetRuntimeProperties(String("runtime_game_logic.prop"));
        mLogic = GetGameLogicPropertiesHandle();
    }
    void TearDown() override {
        // The fixture's own handle goes first, so it no longer refers to the set when the
        // game-logic properties are released.
        mLogic = Handle<PropertySet>();
        ReleaseGameLogicProperties();
        GameStateFixture::TearDown();
    }
    // Goes through mLogic and not the global handle, so it keeps naming the original set after
    // GameLogicSetAgent has moved the global one.
    PropertySet& Logic() { return Of(mLogic); }

    // A "Game Logic" item of `group` holding `key` = value.
    template <class T>
    static void Want(LogicGroup& group, const char* key, const T& value, const char* target = "Game Logic") {
        // Passing true creates the item if it is not there. A second call for the same target
        // refills that item: NegationAndMissingKeys changes a from 1 to 7 this way and the
        // negation stays.
        LogicGroup::LogicItem* item = group.GetItem(String(target), true);
        item->mName = target;
        item->SetKeyValue(String(key), value, true);
    }

    Handle<PropertySet> mLogic;
};

TEST_F(RulesTest, OperatorsCombineAnItemsKeysInNameOrder) {
    Logic().SetKeyValue(String("a"), 1, true);
    Logic().SetKeyValue(String("b"), 2, true);
    // Key a always matches, so b decides. With b wanted as 5 against a stored 2, eAll fails and
    // eAny passes on a alone; operator 3 gives the same results as eAll in both of its rows.
    struct Case {
        int32_t op;
        int b;
        bool expected;
    } cases[] = {
        {LogicGroup::eAll, 5, false}, {LogicGroup::eAny, 5, true}, {3, 5, false}, {3, 2, true}, {LogicGroup::eAll, 2, true},
    };
    for (const Case& c : cases) {
        LogicGroup group(c.op, LogicGroup::eConditions);
        Want(group, "a", 1);
        Want(group, "b", c.b);
        EXPECT_EQ(group.Test(mLogic), c.expected) << "operator " << c.op << ", b " << c.b;
    }
}

TEST_F(RulesTest, EmptyAndUnresolvableConditions) {
    Rule rule;
    EXPECT_TRUE(rule.TestConditions()) << "an empty condition group holds";

    // An empty nested group inside a tree that is not empty evaluates to false.
    LogicGroup tree;
    // The first nested group stays empty and counts as false, while the second matches a = 1. The
    // default operator therefore fails the tree, and eAny lets the second group carry it.
    tree.mLogicGroups.AddElement();
    Want(*tree.mLogicGroups.AddElement(), "a", 1);
    Logic().SetKeyValue(String("a"), 1, true);
    EXPECT_FALSE(tree.Test(mLogic));
    tree.mGroupOperator = LogicGroup::eAny;
    EXPECT_TRUE(tree.Test(mLogic));
    EXPECT_FALSE(tree.Test(Handle<PropertySet>())) << "no logic set, no verdict";

    // An item naming an absent agent passes nothing.
    Want(rule.mConditions, "Open", true, "Nobody");
    EXPECT_FALSE(rule.TestConditions());
}

TEST_F(RulesTest, NegationAndMissingKeys) {
    Logic().SetKeyValue(String("a"), 1, true);
    LogicGroup group;
    Want(group, "a", 1);
    // Negation is stored per key beside the value. GetItem gets false here and its result is used
    // unchecked, so Want must have made the item first.
    group.GetItem(String(), false)->mKeyNegateList.Insert(String("a"), true);
    EXPECT_FALSE(group.Test(mLogic)) << "a negated match";
    Want(group, "a", 7);
    EXPECT_TRUE(group.Test(mLogic)) << "a negated mismatch";

    // An absent key is not treated as a mismatch, which negation would turn into a pass; it fails
    // outright.
    LogicGroup missing;
    Want(missing, "absent", 1);
    missing.GetItem(String(), false)->mKeyNegateList.Insert(String("absent"), true);
    EXPECT_FALSE(missing.Test(mLogic)) << "a key the target lacks fails, negated or not";
}

TEST_F(RulesTest, AgentItemsTargetTheAgentsRuntimeSet) {
    Agent& door = MakeAgent("Door");
    // The value sits in the entry set, and the agent's runtime set sees it by inheritance until
    // something writes a local one.
    EntryOf(door).SetKeyValue(String("Open"), false, true);
    Rule rule;
    // The targets "DOOR" and "door" both reach the agent "Door", so agent names are matched
    // without regard to case.
    Want(rule.mConditions, "Open", false, "DOOR");
    Want(rule.mActions, "Open", true, "door");
    EXPECT_TRUE(rule.TestConditions());
    rule.Execute();
    // Written locally; the entry set keeps its value.
    bool open = false;
    EXPECT_TRUE(PropsOf(door).GetKeyValue<bool>(String("Open"), open, false) && open);
    EXPECT_TRUE(EntryOf(door).GetKeyValue<bool>(String("Open"), open, false) && !open);
    // The local true now hides the inherited false, so the condition Open = false no longer holds
    // and the rule would not run again.
    EXPECT_FALSE(rule.TestConditions());
}

TEST_F(RulesTest, ValuesOfAnotherTypeAreNeverEqualAndAreWrittenByConversion) {
    Logic().SetKeyValue(String("count"), 2, true);
    Logic().SetKeyValue(String("ratio"), 2.0f, true);
    // Holds the same number as count, so a comparison by value alone would pass; the differing
    // type makes it fail.
    Flags two;
    two.mFlags = 2;
    LogicGroup conditions;
    Want(conditions, "count", two);
    EXPECT_FALSE(conditions.Test(mLogic)) << "Flags are no int, whatever their value";

    // Flags convert into an int: the key keeps its type and takes the value.
    LogicGroup actions(LogicGroup::eAll, LogicGroup::eActions);
    Flags five;
    five.mFlags = 5;
    Want(actions, "count", five);
    EXPECT_TRUE(actions.PerformActions(mLogic));
    int count = 0;
    EXPECT_TRUE(Logic().GetKeyValue<int>(String("count"), count, false));
    EXPECT_EQ(count, 5);

    // An int does not convert into a float: refused, nothing changes.
    LogicGroup refused(LogicGroup::eAll, LogicGroup::eActions);
    // PerformActions reports the refused conversion by returning false, and ratio stays 2.0
    // instead of becoming 7.
    Want(refused, "ratio", 7);
    EXPECT_FALSE(refused.PerformActions(mLogic));
    float ratio = 0;
    EXPECT_TRUE(Logic().GetKeyValue<float>(String("ratio"), ratio, false));
    EXPECT_EQ(ratio, 2.0f);
}

TEST_F(RulesTest, DeactivationFollowsOnlyARealChange) {
    // The name is put together from the file's name without its extension, a colon with two
    // spaces, and the rule's name: "test.rule" and "once" give "test:  once". The key Inactive in
    // this set holds whether the rule is active.
    Handle<PropertySet> state = GetRuntimeProperties(String("test:  once"));
    Of(state).SetKeyValue(String("Inactive"), false, true);
    Logic().SetKeyValue(String("a"), 1, true);
    Logic().SetKeyValue(String("b"), 1, true);

    // Read from a file so it has its state set.
    {
        MetaStream out;
        Rule rule;
        rule.mName = "once";
        // The setting is written with the rule, so the copy read back below deactivates itself
        // after performing.
        rule.ToggleDeactivateAfterPerform();
        // Equals the value already stored, so performing this action changes nothing.
        Want(rule.mActions, "a", 1);
        ASSERT_TRUE(out.Open(String((mFolder + "test.rule").c_str()), MetaStream::eMode_Write));
        PerformSerialize(&rule, GetMetaClassDescription<Rule>(), out);
        ASSERT_TRUE(out.Close());
    }
    Rule rule;
    MetaStream in;
    ASSERT_TRUE(in.Open(String("test.rule"), MetaStream::eMode_Read));
    PerformSerialize(&rule, GetMetaClassDescription<Rule>(), in);
    ASSERT_FALSE(in.HasFailed());
    // Reading found the set made above under the same name and bound the rule to it, so both
    // handles share one state.
    EXPECT_TRUE(rule.GetStateProperties() == state);

    rule.PerformActions();
    EXPECT_TRUE(rule.IsActive()) << "nothing changed";
    Want(rule.mActions, "b", 2, "Game Logic");
    LogicGroup::LogicItem& item = *rule.mActions.GetItem(String(), false);
    // The stored b is 1, so writing 2 is a real change, and that is what triggers the
    // deactivation.
    item.SetKeyValue(String("b"), 2, true);
    rule.PerformActions();
    EXPECT_FALSE(rule.IsActive());
    EXPECT_FALSE(rule.TestConditions()) << "an inactive rule fails its conditions";
    // Put back to 1 so that a second run of the action would show up as 2.
    Logic().SetKeyValue(String("b"), 1, true);
    rule.PerformActions();
    int b = 0;
    EXPECT_TRUE(Logic().GetKeyValue<int>(String("b"), b, false) && b == 1) << "an inactive rule does nothing";
}

TEST_F(RulesTest, ARulesFileNamesEachRulesStateSetAndBindsTheGameLogic) {
    {
        Rules rules;
        // The rule keeps this name in full, but its state set's name drops the dot and the slash:
        // "a.b/c" in "house.rules" becomes "house:  abc".
        Rule* rule = rules.AddRule(String("a.b/c"));
        Want(rule->mConditions, "Chapter", 2);
        rules.AddRule(String("z"));
        MetaStream out;
        ASSERT_TRUE(out.Open(String((mFolder + "house.rules").c_str()), MetaStream::eMode_Write));
        PerformSerialize(&rules, GetMetaClassDescription<Rules>(), out);
        ASSERT_TRUE(out.Close());
        EXPECT_FALSE(rules.IsActive());
    }
    Rules rules;
    MetaStream in;
    ASSERT_TRUE(in.Open(String("house.rules"), MetaStream::eMode_Read));
    PerformSerialize(&rules, GetMetaClassDescription<Rules>(), in);
    ASSERT_FALSE(in.HasFailed());
    ASSERT_EQ(rules.mRuleMap.size(), 2u);
    Rule* rule = rules.FindRule(String("a.b/c"));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->mName, String("a.b/c"));
    ASSERT_TRUE(gpObjCache->Contains(String("house:  abc")));
    EXPECT_TRUE(rule->GetStateProperties() == gpObjCache->Find(String("house:  abc")));
    // Starts as true so that the false expected below must have been read from the state set.
    bool inactive = true;
    EXPECT_TRUE(Of(rule->GetStateProperties()).GetKeyValue<bool>(String("Inactive"), inactive, false));
    EXPECT_FALSE(inactive);
    // No logic set was assigned to this rule set; reading the file bound its rules to the current
    // one.
    EXPECT_TRUE(rule->GetLogicProperties() == mLogic);
    // The "Game Logic" item shows the logic set's keys through inheritance again.
    Logic().SetKeyValue(String("Chapter"), 2, true);
    LogicGroup::LogicItem* item = rule->mConditions.GetItem(String(), false);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->mParentList.size(), 1u);
    // Chapter was stored as 2 after the file was read, so the condition works on the live value
    // and not on one captured at load.
    EXPECT_TRUE(rule->TestConditions());
}

TEST_F(RulesTest, ExecuteRunsRulesInNameOrder) {
    Logic().SetKeyValue(String("step"), 0, true);
    Rules rules;
    rules.SetLogicProperties(mLogic);
    // Added first although it depends on the other rule. In name order, a takes step from 0 to 1
    // and b from 1 to 2; in order of adding, b would fail on 0 and step would end at 1.
    Rule* second = rules.AddRule(String("b"));
    Want(second->mConditions, "step", 1);
    Want(second->mActions, "step", 2);
    Rule* first = rules.AddRule(String("a"));
    Want(first->mConditions, "step", 0);
    Want(first->mActions, "step", 1);
    // Execute ignores the set's active state, so the rules below still run.
    rules.SetActive(false);
    rules.Execute();
    int step = 0;
    EXPECT_TRUE(Logic().GetKeyValue<int>(String("step"), step, false));
    EXPECT_EQ(step, 2);
}

TEST_F(RulesTest, RulesAreAddedRemovedAndRenamedWithoutLosingOne) {
    Rules rules;
    Rule* a = rules.AddRule(String("a"));
    // A taken name makes no second rule: the existing one is returned and the clash is reported.
    EXPECT_EQ(rules.AddRule(String("a")), a);
    EXPECT_TRUE(Reported("exists already"));
    Rule* b = rules.AddRule(String("b"));
    // Renaming onto a taken name lets the renamed rule win. The rule that held the name is
    // destroyed, so the pointer b must not be used after this.
    rules.RenameRule(String("a"), String("b"));
    ASSERT_EQ(rules.mRuleMap.size(), 1u);
    EXPECT_EQ(rules.FindRule(String("b")), a);
    EXPECT_EQ(a->mName, String("b"));
    EXPECT_TRUE(Reported("replaces"));
    (void)b; // destroyed by the rename: ASan reports it otherwise as a leak
    // Drops the earlier reports so that the next check sees only what RemoveRule says about the
    // unknown name.
    Reports().clear();
    rules.RemoveRule(String("zz"));
    EXPECT_TRUE(Reported("no rule"));
    rules.RemoveRule(String("b"));
    EXPECT_TRUE(rules.mRuleMap.empty());
}

TEST_F(RulesTest, AssignmentCopiesTheHandleFlagsNameAndGroups) {
    Rule source;
    source.mName = "source";
    source.mFlags.mFlags = 0x23;
    Want(source.mConditions, "a", 4);
    Rule copy;
    copy = source;
    EXPECT_EQ(copy.mName, String("source"));
    EXPECT_EQ(copy.mFlags.mFlags, 0x23);
    // Neither rule was given a logic set explicitly, yet the copy refers to the current game-logic
    // set.
    EXPECT_TRUE(copy.GetLogicProperties() == mLogic);
    LogicGroup::LogicItem* item = copy.mConditions.GetItem(String(), false);
    ASSERT_NE(item, nullptr);
    int a = 0;
    EXPECT_TRUE(item->GetKeyValue<int>(String("a"), a, false) && a == 4);
    // Tested as a bit, because the copied item may carry other flags beside eLogicItem.
    EXPECT_TRUE(uint32_t(item->mPropertyFlags.mFlags) & PropertySet::eLogicItem);
}

TEST_F(RulesTest, GameLogicSetKeepsOwnKeysOnlyForItsCurrentParent) {
    Handle<PropertySet> defaults = MakeSet("defaults.prop");
    Of(defaults).SetKeyValue(String("Chapter"), 1, true);
    GameLogicSet(defaults);
    Logic().SetKeyValue(String("Mine"), 1, true);
    // The parent is unchanged, so this call is not a reset and the own key Mine survives.
    GameLogicSet(defaults);
    EXPECT_TRUE(Logic().ExistKey(String("Mine"), false));
    GameLogicSet(mLogic);
    EXPECT_TRUE(Logic().ExistKey(String("Mine"), false)) << "the set itself";

    Handle<PropertySet> other = MakeSet("other.prop");
    // A different parent replaces the old one instead of joining it: own keys go, and Chapter can
    // no longer be found even through inheritance.
    GameLogicSet(other);
    EXPECT_FALSE(Logic().ExistKey(String("Mine"), false));
    EXPECT_FALSE(Logic().ExistKey(String("Chapter"), true));
    ASSERT_EQ(Logic().mParentList.size(), 1u);
    EXPECT_TRUE(Logic().mParentList.front() == other);

    Logic().SetKeyValue(String("Mine"), 1, true);
    // The old keys and parent are cleared although there is nothing to put in their place, so a
    // wrong name leaves the set empty.
    GameLogicSet(Handle<PropertySet>(String("missing.prop")));
    EXPECT_TRUE(Logic().mKeyMap.empty());
    EXPECT_TRUE(Logic().mParentList.empty()) << "an unloadable set still clears";
}

TEST_F(RulesTest, GameLogicCanBeAnAgentsRuntimeSet) {
    Agent& hero = MakeAgent("Hero");
    // Gives the agent's set an own key, so that the clear below has something to remove.
    PropsOf(hero).SetKeyValue(String("Mood"), 1, true);
    GameLogicSetAgent(&hero);
    EXPECT_TRUE(GetGameLogicPropertiesHandle() == hero.GetProperties());
    // Clears the set the global handle names now, which is the agent's; its parents go along with
    // its keys.
    GameLogicClear();
    EXPECT_TRUE(PropsOf(hero).mKeyMap.empty());
    EXPECT_TRUE(PropsOf(hero).mParentList.empty());
    EXPECT_TRUE(mLogic->mKeyMap.empty());
}

}  // namespace
