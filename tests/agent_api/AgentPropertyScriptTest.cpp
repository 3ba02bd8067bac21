// The property functions as scripts call them, on agents whose entries derive
// from class sets (one of them below a module set): reads through every layer,
// writes as local keys of the runtime set, parentage, and key groups imported
// and removed again. Then AgentDuplicate, which copies an agent from its
// first class set.
#include "AgentFunctionsFixture.h"
#include "anim/Skeleton.h"

namespace {

// Shared by every test in the process, so SetUp sets it back to zero. A plain function counts into
// it because the callback passed to AddKeyCallback has no test object to write to.
int gSizeChanges = 0;
void CountSizeChange(float) { ++gSizeChanges; }

// Each test gets a freshly opened scene of four agents over three class sets. Agent a derives from
// box, and through box from module_heavy; two derives from zeta and box; base and bare have no
// class set. So a reads Size 2 from box and Weight 5 one level deeper, while its own runtime set
// starts without either as a local key. Run drives the script side, and the helpers below look at
// the same sets from C++.
class AgentPropertyTest : public AgentFunctionsFixture {
protected:
    void SetUp() override {
        // The base must be set up first, as mBox and MakeSet are used right after it.
        AgentFunctionsFixture::SetUp();
        // Every set is made before the entries' handles bind to their records.
        mModule = MakeSet("module_heavy.prop");
        Of(mModule).SetKeyValue<int>(String("Weight"), 5, true);
        Of(mBox).SetKeyValue<float>(String("Size"), 2.0f, true);
        EXPECT_TRUE(Of(mBox).AddParent(mModule));
        mZeta = MakeSet("zeta.prop");
        Of(mZeta).SetKeyValue<bool>(String("Zeta"), true, true);

        Scene& made = NewScene("props.scene.made");
        made.SetName(String("props.scene"));
        made.AddAgentInfo(String("a"), mBox, Vector3(), Quaternion(), false);
        // The set passed to AddAgentInfo gives the first parent, zeta; box is added by hand to the
        // agent's scene properties, which makes two an agent of two class sets.
        made.AddAgentInfo(String("two"), mZeta, Vector3(), Quaternion(), false)->mAgentSceneProps.AddParent(mBox);
        made.AddAgentInfo(String("base"), Handle<PropertySet>(), Vector3(10, 0, 0), Quaternion(), false);
        made.AddAgentInfo(String("bare"), Handle<PropertySet>(), Vector3(), Quaternion(), false);
        Write(made, "props.scene");
        // SetPendingOpen only queues the written scene. UpdateAll opens it, so the lookup of
        // mScene and any Find of an agent must come after that.
        Scene::SetPendingOpen(String("props.scene"), String());
        Scene::UpdateAll();
        mScene = Scene::FindOpenScene(String("props.scene"));
        ASSERT_NE(mScene, nullptr);
        gSizeChanges = 0;
    }
    void TearDown() override {
        mModule.Clear();
        mZeta.Clear();
        AgentFunctionsFixture::TearDown();
    }
    // Both the agent and its runtime set must exist, since the result is dereferenced unchecked.
    // An agent such as propless in the last test can't be passed here.
    static PropertySet& Runtime(const char* agent) { return *PropertySet::Resolve(Find(agent)->GetProperties()); }
    // True only if the runtime set holds the key itself. A key that is merely inherited gives
    // false here, though ExistKey with true as its second argument still finds it.
    static bool Local(const char* agent, const char* key) {
        return Runtime(agent).GetKeyInfo(String(key), false, false) != nullptr;
    }
    // Lua turns nil into false here, so a global the script never set reads the same as one set to
    // false. The pop leaves the stack as it was.
    bool Bool(const char* global) {
        lua_getglobal(L, global);
        const bool value = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return value;
    }
    // The property set of the table in global `name`.
    Handle<PropertySet> SetIn(const char* name) {
        lua_getglobal(L, name);
        Handle<PropertySet> set = ScriptManager::PropertySetOfTable(L, -1);
        lua_pop(L, 1);
        return set;
    }

    Handle<PropertySet> mModule, mZeta;
    Scene* mScene = nullptr;
};

TEST_F(AgentPropertyTest, ReadsSeeEveryLayerAndWritesMakeLocalKeysOfTheRuntimeSet) {
    Runtime("a").AddKeyCallback<float>(String("Size"), &CountSizeChange);
    ASSERT_EQ(Run("before = AgentGetProperty('a', 'Size')  weight = AgentGetProperty('a', 'Weight')\n"
                  "AgentSetProperty('a', 'Size', 7)  after = AgentGetProperty('a', 'Size')\n"
                  "AgentSetProperty('a', 'Size', nil)  still = AgentGetProperty('a', 'Size')"),
              "");
    EXPECT_EQ(Number("before"), 2.0);
    EXPECT_EQ(Number("weight"), 5.0);
    EXPECT_EQ(Number("after"), 7.0);
    EXPECT_EQ(Number("still"), 7.0);
    EXPECT_TRUE(Local("a", "Size"));
    float classValue = 0;
    // The write of 7 went to the runtime set of a, so box must still hold 2 for other agents that
    // derive from it.
    ASSERT_TRUE(Of(mBox).GetKeyValue<float>(String("Size"), classValue, false));
    EXPECT_EQ(classValue, 2.0f);
    // The key's callbacks run once, at the next dispatch.
    EXPECT_EQ(gSizeChanges, 0);
    PropertySet::UpdateAll();
    // The second dispatch shows that the change was used up by the first: the count stays at 1.
    PropertySet::UpdateAll();
    EXPECT_EQ(gSizeChanges, 1);
    // Nil sets nothing (most often an undefined global): said as a warning, the key kept.
    EXPECT_EQ(Errors(), 0u);
    ASSERT_EQ(On("ScriptWarning").size(), 1u);
    EXPECT_NE(On("ScriptWarning")[0].text.find("AgentSetProperty: the key \"Size\" of the "),
              std::string::npos)
        << On("ScriptWarning")[0].text;

    // A key that no layer has is reported and not created, even in the runtime set. Run still
    // returns an empty text, because the report doesn't stop the script.
    ASSERT_EQ(Run("AgentSetProperty('a', 'Nope', 1)  has = AgentHasProperty('a', 'Nope')"), "");
    EXPECT_EQ(Errors(), 1u);
    EXPECT_FALSE(Bool("has"));
    EXPECT_FALSE(Runtime("a").ExistKey(String("Nope"), true));

    ASSERT_EQ(Run("r = tostring(AgentHasProperty('a', 'Weight')) .. tostring(AgentHasProperty('a', 'Zeta'))"
                  " .. tostring(AgentHasProperty('nobody', 'Size')) .. tostring(AgentGetProperty('nobody', 'Size'))"
                  " .. tostring(AgentGetProperties('nobody'))"),
              "");
    EXPECT_EQ(Text("r"), "truefalsefalsenilnil");
    EXPECT_EQ(Errors(), 4u);  // the three names of no agent
    // An argument left out counts as an error, unlike the explicit nil above, which gave only a
    // warning. The two calls take the count from 4 to 6.
    ASSERT_EQ(Run("AgentGetProperty('a')  AgentSetProperty('a', 'Size')"), "");
    EXPECT_EQ(Errors(), 6u);
}

// A handle key takes the table of a resource of its class, as set fields do.
TEST_F(AgentPropertyTest, AHandleKeyTakesTheTableOfAResourceOfItsClass) {
    Of(mBox).SetKeyValue(String("Skeleton"), Handle<Skeleton>(), true);
    Handle<Skeleton> body(mCache->Create(String("body.skl"), new Skeleton, GetMetaClassDescription<Skeleton>()));
    ASSERT_GT(ScriptManager::PushHandle(L, body), 0);
    lua_setglobal(L, "body");
    // The read must give back a value that Lua finds equal to the table written, not just some
    // table for the same skeleton.
    ASSERT_EQ(Run("AgentSetProperty('a', 'Skeleton', body)  same = AgentGetProperty('a', 'Skeleton') == body"), "");
    EXPECT_TRUE(Bool("same"));
    EXPECT_TRUE(Local("a", "Skeleton"));
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(AgentPropertyTest, ParentageCoversEveryLayerAndClassSetsComeGreatestNameFirst) {
    // The agent's own runtime set counts as a parent too, and sets can be named with or without
    // the .prop ending. An agent with no class set returns no values at all, so select gives 0,
    // but an unknown agent returns one nil: tostring would raise an error if it got no argument.
    ASSERT_EQ(Run("own = AgentIsParentProperty('a', AgentGetProperties('a'))\n"
                  "scene = AgentIsParentProperty('a', AgentGetSceneProperties('a'))\n"
                  "module = AgentIsParentProperty('a', 'module_heavy')\n"
                  "other = AgentIsParentProperty('a', 'zeta.prop')\n"
                  "lost = tostring(AgentIsParentProperty('nobody', 'box'))\n"
                  "first, second, third = AgentGetClassProperties('two')\n"
                  "count = select('#', AgentGetClassProperties('two'))\n"
                  "none = select('#', AgentGetClassProperties('bare'))\n"
                  "missing = tostring(AgentGetClassProperties('nobody'))"),
              "");
    EXPECT_TRUE(Bool("own"));
    EXPECT_TRUE(Bool("scene"));
    EXPECT_TRUE(Bool("module"));
    EXPECT_FALSE(Bool("other"));
    EXPECT_EQ(Text("lost"), "false");
    EXPECT_EQ(Number("count"), 2.0);
    EXPECT_TRUE(SetIn("first") == mZeta);
    EXPECT_TRUE(SetIn("second") == mBox);
    EXPECT_EQ(Number("none"), 0.0);
    EXPECT_EQ(Text("missing"), "nil");
    EXPECT_EQ(Errors(), 2u);  // the two names of no agent
}

// One result per class set, past the slots Lua grants a function as it is called: each set's
// table made as the results pile up, then given again.
TEST_F(AgentPropertyTest, AnAgentOfManyClassSetsGetsThemAll) {
    PropertySet* scene = PropertySet::Resolve(Find("a")->GetSceneProperties());
    ASSERT_NE(scene, nullptr);
    std::vector<Handle<PropertySet>> sets;
    // Two-digit numbers keep name order and number order the same. The 24 new sets and box make 25
    // results, more than the 20 free stack slots Lua guarantees a C function. With the greatest
    // name first, class33 leads and box comes last.
    for (int i = 10; i < 34; ++i) {
        sets.push_back(MakeSet(("class" + std::to_string(i) + ".prop").c_str()));
        ASSERT_TRUE(scene->AddParent(sets.back()));
    }
    ASSERT_EQ(Run("local first = {AgentGetClassProperties('a')}\n"
                  "local again = {AgentGetClassProperties('a')}\n"
                  "count, same = #first, #again == #first\n"
                  "for i = 1, #first do same = same and first[i] == again[i] end\n"
                  "last = first[count]"),
              "");
    EXPECT_EQ(Number("count"), 25.0);
    EXPECT_TRUE(Bool("same"));
    EXPECT_TRUE(SetIn("last") == mBox);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(AgentPropertyTest, ImportCopiesInheritedKeysAsLocalOnesAndRemoveMakesThemInheritedAgain) {
    // With no key list, the source's inherited keys are copied as well: Size is box's own, Weight
    // comes to box from module_heavy.
    ASSERT_EQ(Run("AgentImportPropertyKeyValues('a', 'box')"), "");
    EXPECT_TRUE(Local("a", "Size") && Local("a", "Weight"));
    EXPECT_EQ(Errors(), 0u);
    ASSERT_EQ(Run("AgentRemovePropertyKeyValues('a', 'box')"), "");
    PropertySet::UpdateAll();
    EXPECT_FALSE(Local("a", "Size") || Local("a", "Weight"));
    // Removal drops just the local copies, so Size is found again through box.
    EXPECT_TRUE(Runtime("a").ExistKey(String("Size"), true));

    // A key list the source does not derive from: reported, and the listed
    // keys the source has are copied all the same.
    ASSERT_EQ(Run("AgentImportPropertyKeyValues('a', 'module_heavy', 'box')"), "");
    // The list box names Size and Weight, but module_heavy has only Weight, so that is the one key
    // copied.
    EXPECT_EQ(Errors(), 1u);
    EXPECT_TRUE(Local("a", "Weight"));
    EXPECT_FALSE(Local("a", "Size"));

    // The agent's own runtime set as the source: reported, nothing copied.
    ASSERT_EQ(Run("AgentImportPropertyKeyValues('two', AgentGetProperties('two'))"
                  "  AgentRemovePropertyKeyValues('two', AgentGetProperties('two'))"),
              "");
    // Import and remove each report the runtime set as source, which takes the count from 1 to 3.
    EXPECT_EQ(Errors(), 3u);
    EXPECT_FALSE(Local("two", "Size") || Local("two", "Zeta"));

    // A fourth argument is not read: the source's own keys serve.
    ASSERT_EQ(Run("AgentImportPropertyKeyValues('two', 'zeta', 'box', 'x')  AgentImportPropertyKeyValues('nobody', 'box')"),
              "");
    // Had box been taken as the key list, Zeta would not have been copied, since box lacks it.
    EXPECT_TRUE(Local("two", "Zeta"));
    EXPECT_FALSE(Local("two", "Size"));

    // From agent to agent, only the listed keys the source has.
    ASSERT_EQ(Run("AgentImportAgentPropertyKeyValues('bare', 'a', 'zeta')  AgentImportAgentPropertyKeyValues('bare', 'a', 'box')"),
              "");
    EXPECT_FALSE(Local("bare", "Zeta"));
    EXPECT_TRUE(Local("bare", "Size") && Local("bare", "Weight"));
    // An agent may be its own source. Size was only inherited by a until now, and this call makes
    // it local without a report; the fourth error is from nobody above.
    ASSERT_EQ(Run("AgentImportAgentPropertyKeyValues('a', 'a')"), "");
    EXPECT_TRUE(Local("a", "Size"));
    EXPECT_EQ(Errors(), 4u);
}

TEST_F(AgentPropertyTest, DuplicateStandsWhereTheSourceStandsFromItsFirstClassSetAndIsNotSaved) {
    ASSERT_EQ(Run("AgentAttach('two', 'base')  AgentSetProperty('two', 'Size', 9)"), "");
    Quaternion quarter;
    quarter.SetAxisAngle(Vector3(0, 1, 0), 1.5707964f);
    Find("base")->GetNode()->SetLocalRotation(quarter);
    Find("base")->GetNode()->SetLocalPosition(Vector3(20, 1, 0));
    // Taken as a copy once base has been turned and moved, so it holds the place that two gets
    // through its parent at the time of the duplicate.
    const Transform source = Find("two")->GetWorldTransform();

    ASSERT_EQ(Run("copy = AgentDuplicate('copy', 'two')  size = AgentGetProperty('copy', 'Size')"), "");
    Agent* copy = Find("copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Run("r = show(copy)"), "");
    EXPECT_EQ(Text("r"), "agent:copy");
    const Transform& world = copy->GetWorldTransform();
    EXPECT_TRUE(Near(world.mTrans, source.mTrans));
    EXPECT_TRUE(Near(world.mRot * Vector3(0, 0, 1), source.mRot * Vector3(0, 0, 1)));
    EXPECT_EQ(copy->GetNode()->GetParent(), nullptr);
    // The copy reads 2 from box, not the 9 set on two, so local runtime values are not carried
    // over.
    EXPECT_EQ(Number("size"), 2.0);
    const Set<Handle<PropertySet>> sets = copy->GetClassProperties();
    ASSERT_EQ(sets.size(), 1u);
    // The set's order is the reverse of what scripts get: box is its first entry but the last
    // result of AgentGetClassProperties. That is why zeta and its key are missing from the copy.
    EXPECT_TRUE(*sets.begin() == mBox);
    EXPECT_FALSE(Runtime("copy").ExistKey(String("Zeta"), true));
    EXPECT_EQ(Errors(), 0u);

    const int agents = Agent::GetCount();
    // Four calls, four reports, no new agent: too few arguments, too many, a source without a
    // class set to build from, and a source that doesn't exist.
    ASSERT_EQ(Run("one = AgentDuplicate('x')  three = AgentDuplicate('y', 'a', 1)  bare = AgentDuplicate('z', 'bare')"
                  "  lost = AgentDuplicate('w', 'nobody')"),
              "");
    EXPECT_EQ(Errors(), 4u);
    EXPECT_EQ(Agent::GetCount(), agents);
    EXPECT_EQ(Run("r = tostring(bare) .. tostring(lost)"), "");
    EXPECT_EQ(Text("r"), "nilnil");

    // Finding two in the reloaded scene shows that the save worked, so the missing copy means it
    // was left out.
    Write(*mScene, "saved.scene");
    Scene* saved = Load("saved.scene");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->FindAgentInfo(String("copy")), nullptr);
    EXPECT_NE(saved->FindAgentInfo(String("two")), nullptr);
}

}  // namespace

namespace {

// Such an agent exists but has no property sets to resolve. The calls give the same nil or false
// as for an unknown name, yet report nothing, whether it is the target or the source of an import.
TEST_F(AgentPropertyTest, AnAgentWithoutRuntimeSetCountsAsUnresolved) {
    Ptr<Agent> bare = Agent::Create(String("propless"), Ptr<Scene>(mScene));
    ASSERT_EQ(Run("r = tostring(AgentGetProperties('propless')) .. tostring(AgentGetSceneProperties('propless'))"
                  " .. tostring(AgentGetClassProperties('propless')) .. tostring(AgentGetProperty('propless', 'Size'))"
                  " .. tostring(AgentHasProperty('propless', 'Size')) .. tostring(AgentIsParentProperty('propless', 'box'))\n"
                  "AgentSetProperty('propless', 'Size', 3)  AgentImportPropertyKeyValues('propless', 'box')\n"
                  "AgentRemovePropertyKeyValues('propless', 'box')  AgentImportAgentPropertyKeyValues('propless', 'a')\n"
                  "AgentImportAgentPropertyKeyValues('a', 'propless', 'box')"),
              "");
    EXPECT_EQ(Text("r"), "nilnilnilnilfalsefalse");
    EXPECT_EQ(Errors(), 0u);
    EXPECT_FALSE(Local("a", "Size"));
    Agent::Destroy(bare);
}

}  // namespace
