// Lights made by the light module on agents of an opened scene: the keys
// reaching the light, its groups, where it is, the default module file, and
// the light-group script functions.
#include <cmath>
#include <string>

#include "agent_api/AgentFunctionsFixture.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySetFixture.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "support/ModuleFilesFolder.h"

namespace {

// Tests write keys into the runtime set of "lamp" and call PropertySet::UpdateAll, which carries
// the new values to the light. "plain" has no module and so no light, which makes it the control.
class LightTest : public AgentFunctionsFixture {
protected:
    void SetUp() override {
        AgentFunctionsFixture::SetUp();
        // Every set is made before the handles bind to their records.
        mModule = MakeSet("module_light.prop");
        PropertySet& module = Of(mModule);
        module.SetKeyValue<Color>(String("Light Color"), Color(1, 1, 1, 1), true);
        module.SetKeyValue<float>(String("Light Intensity"), 1.0f, true);
        module.SetKeyValue<float>(String("Light Bump Intensity"), 1.0f, true);
        module.SetKeyValue<float>(String("Light Max Distance"), 2.0f, true);
        module.SetKeyValue<float>(String("Light Dimmer"), 1.0f, true);
        module.SetKeyValue<LightType>(String("Light Type"), LightType(1), true);
        module.SetKeyValue<bool>(String("Light Bump Light"), true, true);
        module.SetKeyValue<Set<String>>(String("Light Groups"), Names({"default"}), true);
        module.SetKeyValue<bool>(String("Light Turned On"), true, true);
        LoadModuleHandles();

        // The scene object is made under one name, then renamed and written as "lights.scene", so
        // the tests work on a scene opened from the written data and not on the object built here.
        Scene& made = NewScene("lights.scene.made");
        made.SetName(String("lights.scene"));
        made.AddAgentInfo(String("lamp"), mModule, Vector3(1, 2, 3), Quaternion(), false);
        made.AddAgentInfo(String("plain"), Handle<PropertySet>(), Vector3(), Quaternion(), false);
        Write(made, "lights.scene");
        Scene::SetPendingOpen(String("lights.scene"), String());
        // SetPendingOpen only leaves a request; the scene opens during UpdateAll, so the lookup
        // below has to come after it. If it finds nothing, the fatal assertion in SetUp keeps the
        // test body from running on a null mScene.
        Scene::UpdateAll();
        mScene = Scene::FindOpenScene(String("lights.scene"));
        ASSERT_NE(mScene, nullptr);
    }
    void TearDown() override {
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
        // The scenes are closed by now, so no light is left using the module when its handles and
        // then the set itself are let go. The base fixture is torn down last, as it was set up
        // first.
        ReleaseModuleHandles();
        mModule.Clear();
        AgentFunctionsFixture::TearDown();
    }

    static Set<String> Names(std::initializer_list<const char*> names) {
        Set<String> set;
        for (const char* name : names) set.insert(String(name));
        return set;
    }
    // Gives null for an agent without a light, because the last argument keeps GetObjData from
    // making one. The agent itself must exist, since the result of Find is used unchecked.
    static LightInstance* LightOf(const char* agent) {
        return Find(agent)->GetNode()->GetObjData<LightInstance>(String(), false);
    }
    // This set is the nearest to the light: a key of its own hides the same key in the scene
    // properties, which in turn hides the module's.
    static PropertySet& Runtime(const char* agent) { return *PropertySet::Resolve(Find(agent)->GetProperties()); }
    // The script functions write to this set, so it shows their effect even while a runtime key
    // hides it from the light.
    static PropertySet& SceneProps(const char* agent) {
        return *PropertySet::Resolve(Find(agent)->GetSceneProperties());
    }
    // The names of the groups listing the light, one entry per listing.
    std::string GroupsListing(LightInstance* light) const {
        std::string names;
        // Names come in the order of the scene's group list, and a light entered twice in one
        // group would give "default default". The light is compared by address and must not be
        // dereferenced here, because one test asks after the light is destroyed.
        for (LightGroup* g = mScene->GetLightGroups().mpHead; g; g = LinkedList<LightGroup>::Next(g))
            for (LightInstance* listed : g->mLights)
                if (listed == light) names += (names.empty() ? "" : " ") + std::string(g->mName.c_str());
        return names;
    }
    // The local "Light Groups" of the agent's scene properties; "-" when it has none.
    static std::string LocalGroups(const char* agent) {
        PropertySet& props = SceneProps(agent);
        // The parents are left out of the search, so a value merely inherited from the module
        // gives "-", while an empty local set gives an empty string.
        if (!props.GetKeyInfo(String("Light Groups"), false, false)) return "-";
        Set<String> set;
        props.GetKeyValue<Set<String>>(String("Light Groups"), set, false);
        std::string names;
        // Names come in the set's sorted order, where "G" stands before "default". The same two
        // groups therefore read "G default" here and "default G" from GroupsListing.
        for (const String& name : set) names += (names.empty() ? "" : " ") + std::string(name.c_str());
        return names;
    }

    Handle<PropertySet> mModule;
    Scene* mScene = nullptr;
};

TEST_F(LightTest, TheModuleGivesItsAgentsOneLightThatFollowsTheKeys) {
    LightInstance* light = LightOf("lamp");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(LightOf("plain"), nullptr);
    EXPECT_EQ(light->mpAgent.Get(), Find("lamp"));
    // The scene holds two agents but one light, so "plain" added nothing to the list.
    EXPECT_EQ(mScene->GetLights().mCount, 1);
    EXPECT_EQ(mScene->GetLights().mpHead, light);
    EXPECT_EQ(GroupsListing(light), "default");
    // The module's values replace the construction ones.
    EXPECT_EQ(light->mColor, Color(1, 1, 1, 1));
    EXPECT_EQ(int32_t(light->mLightType), 1);
    EXPECT_TRUE(light->mbBumpLight);
    EXPECT_TRUE(light->mbTurnedOn);

    PropertySet& runtime = Runtime("lamp");
    // The eight values written here all differ from the module's, so a key that failed to reach
    // the light would show in the checks. The floats are exact in binary, which lets the checks
    // compare with equality.
    runtime.SetKeyValue<Color>(String("Light Color"), Color(0.5f, 0.25f, 0, 1), true);
    runtime.SetKeyValue<float>(String("Light Intensity"), 3.0f, true);
    runtime.SetKeyValue<float>(String("Light Bump Intensity"), 0.5f, true);
    runtime.SetKeyValue<float>(String("Light Max Distance"), 9.0f, true);
    runtime.SetKeyValue<float>(String("Light Dimmer"), 0.75f, true);
    runtime.SetKeyValue<LightType>(String("Light Type"), LightType(0), true);
    runtime.SetKeyValue<bool>(String("Light Bump Light"), false, true);
    runtime.SetKeyValue<bool>(String("Light Turned On"), false, true);
    PropertySet::UpdateAll();
    EXPECT_EQ(light->mColor, Color(0.5f, 0.25f, 0, 1));
    EXPECT_EQ(light->mIntensity, 3.0f);
    EXPECT_EQ(light->mBumpIntensity, 0.5f);
    EXPECT_EQ(light->mMaxDistance, 9.0f);
    EXPECT_EQ(light->mDimmer, 0.75f);
    EXPECT_EQ(int32_t(light->mLightType), 0);
    EXPECT_FALSE(light->mbBumpLight);
    // Switched off it stays listed; the light choice skips it.
    EXPECT_FALSE(light->mbTurnedOn);
    EXPECT_EQ(GroupsListing(light), "default");

    // A second attach pass makes no second light.
    AttachAgentModules(FindAgent(String("lamp")));
    // The light is the only object data on the node, so a count of 1 shows that the second pass
    // found the existing light and left it in place.
    EXPECT_EQ(Find("lamp")->GetNode()->GetObjDataCount(), 1);
    EXPECT_EQ(mScene->GetLights().mCount, 1);
    EXPECT_EQ(GroupsListing(light), "default");

    // Destroyed with its agent: out of the list and the groups, callbacks gone.
    ASSERT_EQ(Run("AgentDestroy('lamp')"), "");
    // The script call returns before the agent is gone; the scene update completes the removal,
    // after which the lookup by name gives null.
    Scene::UpdateAll();
    ASSERT_EQ(Find("lamp"), nullptr);
    EXPECT_EQ(mScene->GetLights().mCount, 0);
    // The pointer is stale by now and serves only as an address to look for in the groups.
    EXPECT_EQ(GroupsListing(light), "");
}

TEST_F(LightTest, ChangingTheGroupsMovesTheLight) {
    LightInstance* light = LightOf("lamp");
    ASSERT_NE(light, nullptr);
    PropertySet& runtime = Runtime("lamp");
    runtime.SetKeyValue<Set<String>>(String("Light Groups"), Names({"default", "G"}), true);
    PropertySet::UpdateAll();
    // "default" comes first because its group was there before "G" was made for this change.
    EXPECT_EQ(GroupsListing(light), "default G");
    runtime.SetKeyValue<Set<String>>(String("Light Groups"), Names({"G"}), true);
    PropertySet::UpdateAll();
    EXPECT_EQ(GroupsListing(light), "G");
    EXPECT_EQ(light->mGroups, Names({"G"}));
    // The group stays in the scene although its one light has left it.
    ASSERT_NE(mScene->FindLightGroup(String("default"), false), nullptr);
    // An empty set is a value in its own right, not a missing key: it hides the module's
    // {default}, so the light ends up in no group.
    runtime.SetKeyValue<Set<String>>(String("Light Groups"), Set<String>(), true);
    PropertySet::UpdateAll();
    EXPECT_EQ(GroupsListing(light), "");
}

TEST_F(LightTest, WhereTheLightIsByItsType) {
    LightInstance* light = LightOf("lamp");
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(Near(light->GetDirection(), Vector3(0, 0, 1)));
    // A quarter turn about y takes +z to +x.
    const float half = std::sqrt(0.5f);
    Find("lamp")->GetNode()->SetLocalRotation(Quaternion(0, half, 0, half));
    ASSERT_TRUE(Near(light->GetDirection(), Vector3(1, 0, 0))) << light->GetDirection().x;
    const struct {
        int type;
        Vector3 at;
    } cases[] = {{1, Vector3(1, 2, 3)}, {0, Vector3(-999, 2, 3)}, {2, Vector3(0, 0, 0)}, {-1, Vector3(0, 0, 0)}};
    // The light now faces +x. Type 1 sits at the agent, (1, 2, 3). Type 0 is put 1000 units back
    // against its direction: 1 - 1000 = -999 in x, with y and z unchanged. The types 2 and -1 give
    // the origin.
    for (const auto& c : cases) {
        Runtime("lamp").SetKeyValue<LightType>(String("Light Type"), LightType(c.type), true);
        PropertySet::UpdateAll();
        const Vector3 at = light->GetPosition();
        // A rounding error in the direction is multiplied by 1000 for type 0, so the distance is
        // held to a tolerance and not to equality.
        EXPECT_LT((at - c.at).Length(), 1e-3f) << c.type << ": " << at.x << " " << at.y << " " << at.z;
    }
}

TEST_F(LightTest, AddAndRemoveGroupWriteTheScenePropertiesOnlyOnAChange) {
    LightInstance* light = LightOf("lamp");
    ASSERT_NE(light, nullptr);
    // The scene entry inherits {default} from the module: adding it writes nothing.
    ASSERT_EQ(Run("LightAddGroup('lamp', 'default')"), "");
    EXPECT_EQ(LocalGroups("lamp"), "-");

    ASSERT_EQ(Run("LightAddGroup('lamp', 'G')"), "");
    // The whole set is written, inherited names included: {default} plus "G". Writing "G" alone
    // would hide the module's value and take the light out of "default".
    EXPECT_EQ(LocalGroups("lamp"), "G default");
    PropertySet::UpdateAll();
    EXPECT_EQ(GroupsListing(light), "default G");
    // The agent may be given as an object or by name, and removing a group that is not in the set
    // leaves it as it was.
    ASSERT_EQ(Run("LightRemoveGroup(AgentFind('lamp'), 'default')  LightRemoveGroup('lamp', 'absent')"), "");
    EXPECT_EQ(LocalGroups("lamp"), "G");
    PropertySet::UpdateAll();
    EXPECT_EQ(GroupsListing(light), "G");
    // The runtime set's own key hides the scene properties' one.
    Runtime("lamp").SetKeyValue<Set<String>>(String("Light Groups"), Names({"own"}), true);
    PropertySet::UpdateAll();
    ASSERT_EQ(Run("LightAddGroup('lamp', 'H')"), "");
    PropertySet::UpdateAll();
    // The functions start from the scene properties, {G}, and not from the runtime set, so "own"
    // is not copied in. The light still follows the runtime key.
    EXPECT_EQ(LocalGroups("lamp"), "G H");
    EXPECT_EQ(GroupsListing(light), "own");

    // No "Light Groups" anywhere: a one-name set.
    ASSERT_EQ(Run("LightAddGroup('plain', 'G')"), "");
    // "plain" has no light, yet the key is written: the functions work on properties alone.
    EXPECT_EQ(LocalGroups("plain"), "G");
    EXPECT_EQ(Errors(), 0u);

    // An agent that does not resolve changes nothing (a name of none, and nil, are
    // reported); wrong counts are refused.
    ASSERT_EQ(Run("LightAddGroup('nobody', 'G')  LightRemoveGroup(nil, 'G')"), "");
    // Bad arguments are reported without stopping the script: the second call still runs after the
    // first fails, which makes two errors. The two wrong counts below bring the running total to
    // four.
    EXPECT_EQ(Errors(), 2u);
    ASSERT_EQ(Run("LightAddGroup('plain')  LightRemoveGroup('plain', 'G', 1)"), "");
    EXPECT_EQ(Errors(), 4u);
    EXPECT_EQ(LocalGroups("plain"), "G");
}

class LightModuleFileTest : public PropertySetFixture {};

TEST_F(LightModuleFileTest, TheDefaultModuleFileHoldsTheNineKeys) {
    ModuleFilesFolder folder(true);
    // The folder has to be in place first, because the file written here is read back through it.
    LightInstance::SetupModule();
    PropertySet set;
    ASSERT_TRUE(folder.Read("module_light.prop", set));
    Set<String> names;
    set.GetKeyNames(names, false);
    EXPECT_EQ(names.size(), 9u);
    const struct {
        const char* key;
        float value;
    } floats[] = {{"Light Intensity", 1}, {"Light Bump Intensity", 1}, {"Light Max Distance", 2}, {"Light Dimmer", 1}};
    for (const auto& f : floats) {
        // Starts at a value that none of the rows expects, so a read that leaves it untouched
        // cannot pass. The type 7 and the false flag below serve the same end.
        float value = -1;
        EXPECT_TRUE(set.GetKeyValue<float>(String(f.key), value, false)) << f.key;
        EXPECT_EQ(value, f.value) << f.key;
    }
    Color color;
    EXPECT_TRUE(set.GetKeyValue<Color>(String("Light Color"), color, false));
    EXPECT_EQ(color, Color(1, 1, 1, 1));
    LightType type(7);
    EXPECT_TRUE(set.GetKeyValue<LightType>(String("Light Type"), type, false));
    EXPECT_EQ(int32_t(type), 1);
    for (const char* key : {"Light Bump Light", "Light Turned On"}) {
        bool on = false;
        EXPECT_TRUE(set.GetKeyValue<bool>(String(key), on, false)) << key;
        EXPECT_TRUE(on) << key;
    }
    Set<String> groups;
    EXPECT_TRUE(set.GetKeyValue<Set<String>>(String("Light Groups"), groups, false));
    // Size and membership together pin the set down to exactly {default}.
    EXPECT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.count(String("default")), 1u);
}

}  // namespace
