// Hiding and showing (alone, or with everything hanging below, joints
// included), the scene's entry order, facing a point, restoring the entry's
// start values, the selectable switch and the mover switch, as scripts call them.
#include "AgentFunctionsFixture.h"
#include "movement/Mover.h"
#include "resource/ModulePropertySets.h"
#include "scene/Selectable.h"

namespace {

// Checks the results on the engine's own objects as well as through script calls, so a getter that
// shares a mistake with its setter does not hide it. The helpers look agents up by name again at
// each use.
class AgentStateTest : public AgentFunctionsFixture {
protected:
    void TearDown() override {
        // Nodes go first, then the open scenes, then the module handles, and the base class last,
        // because it undoes the set-up the other steps still rely on. The loop between them asks
        // for the first open scene again each time and ends because Close takes the scene off that
        // list.
        ReleaseNodes();
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
        ReleaseModuleHandles();
        AgentFunctionsFixture::TearDown();
    }
    // Dereferences the result of Find without a check, so the name must belong to an existing
    // agent. The same goes for Hidden.
    static Node* NodeOf(const char* agent) { return Find(agent)->GetNode().Get(); }
    static bool Hidden(const char* agent) { return Find(agent)->IsHidden(); }
    // A quaternion and its negative are the same turn, so the sign of the dot product is ignored:
    // (0, 0, 0, 1) against (0, 0, 0, -1) gives -1 and counts as equal. Both must have unit length.
    // The tolerance of 1e-5 lets through a difference of about half a degree.
    static bool NearRotation(const Quaternion& a, const Quaternion& b) {
        const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        return std::fabs(std::fabs(dot) - 1.0f) < 1e-5f;
    }

};

TEST_F(AgentStateTest, HideShowsWithOneArgumentAndReachesJointsAndTheirChildrenOnlyWhenAsked) {
    // One entry bears the scene's own name, which the end of the test uses to hide the scene
    // itself through its agent.
    Scene* scene = OpenScene("room.scene", {{"room.scene", {}}, {"p", {}}, {"c", {}}, {"j", {}}, {"g", {}}, {"other", {}}});
    ASSERT_NE(scene, nullptr);
    // Makes a joint below p's node and hangs j on it, so j is reached through a node and not
    // directly from the agent. With the attachments below, c hangs on p, and g hangs on j.
    Node* joint = MakeNode("hand", Find("p"), Find("p")->GetNode().Get());
    NodeOf("j")->AttachTo(joint, false);
    ASSERT_EQ(Run("AgentAttach('c', 'p')  AgentAttach('g', 'j')"), "");

    ASSERT_EQ(Run("AgentHide('other', true)"), "");
    EXPECT_TRUE(Hidden("other"));
    // Without the second argument the call shows the agent; it does not hide or toggle it.
    ASSERT_EQ(Run("AgentHide('other')"), "");
    EXPECT_FALSE(Hidden("other"));

    ASSERT_EQ(Run("AgentHide('p', true, false)"), "");
    EXPECT_TRUE(Hidden("p"));
    EXPECT_FALSE(Hidden("c") || Hidden("j") || Hidden("g"));
    ASSERT_EQ(Run("AgentHide('p', true, true)\n"
                  "r = tostring(AgentIsHidden('p')) .. tostring(AgentIsHidden('c')) .. tostring(AgentIsHidden('j'))"
                  " .. tostring(AgentIsHidden('g')) .. tostring(AgentIsHidden('other'))"
                  " .. tostring(AgentIsHidden('nobody'))"),
              "");
    // The five agents answer in the order of the calls, with 'other' outside the hierarchy and
    // untouched. The last part is nil and not false, since no agent has that name.
    EXPECT_EQ(Text("r"), "truetruetruetruefalsenil");
    // Each agent keeps its own flag: showing the parent alone leaves the rest hidden.
    ASSERT_EQ(Run("AgentHide('p', false)  r = tostring(AgentIsHidden('c'))"), "");
    EXPECT_EQ(Text("r"), "true");
    ASSERT_EQ(Run("AgentHide('p', false, true)"), "");
    EXPECT_FALSE(Hidden("c") || Hidden("j") || Hidden("g"));

    EXPECT_FALSE(scene->IsHidden());
    ASSERT_EQ(Run("AgentHide('room.scene', true)"), "");
    EXPECT_TRUE(scene->IsHidden());
    EXPECT_EQ(Errors(), 1u);  // the name of no agent
    // The script itself runs to its end, so Run returns an empty text; the missing argument
    // appears as one more report.
    ASSERT_EQ(Run("AgentIsHidden()"), "");
    EXPECT_EQ(Errors(), 2u);
}

TEST_F(AgentStateTest, RestorePutsBackTransformOrVisibilityByCaptureType) {
    Scene* scene = OpenScene("room.scene", {{"r", Vector3(1, 2, 3)}, {"base", Vector3(10, 0, 0)}});
    ASSERT_NE(scene, nullptr);
    const Vector3 start(1, 2, 3);
    struct Case {
        const char* argument;
        // Which halves of the start state the call should bring back. Without a type both return;
        // a type above 1 restores visibility alone, and the rest restore the transform alone,
        // including NaN and a text that is not a number.
        bool transform, visibility;
    } cases[] = {{"", true, true},      {", 0", true, false},     {", 1", true, false},
                 {", 2", false, true},  {", 7", false, true},     {", 1e30", false, true},
                 {", 0/0", true, false}, {", 'two'", true, false}, {", -1e30", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // Spoils position and visibility before each case, so the half that must not be restored
        // is tested too: it has to stay at (9, 9, 9) or hidden.
        NodeOf("r")->SetLocalPosition(Vector3(9, 9, 9));
        Find("r")->SetHidden(true);
        ASSERT_EQ(Run(std::string("AgentRestore('r'") + c.argument + ")"), "");
        EXPECT_EQ(Near(NodeOf("r")->mLocal.mTrans, start), c.transform);
        EXPECT_EQ(Hidden("r"), !c.visibility);
    }

    // A start key changed before the call is the one restored.
    ASSERT_EQ(Run("AgentSetProperty('r', 'Scene: Start Position', {x = 5, y = 6, z = 7})  AgentRestore('r', 1)"), "");
    EXPECT_TRUE(Near(NodeOf("r")->mLocal.mTrans, Vector3(5, 6, 7)));

    // Without a start visibility the agent is shown.
    scene->FindAgentInfo(String("r"))->mAgentSceneProps.EraseKey(SceneKeys::kStartVisibility);
    Find("r")->SetHidden(true);
    ASSERT_EQ(Run("AgentRestore('r', 2)"), "");
    EXPECT_FALSE(Hidden("r"));

    // An attached agent returns to its start offset from its parent.
    ASSERT_EQ(Run("AgentAttach('r', 'base', false)"), "");
    // Puts r exactly on its parent. The restored start position is still the (5, 6, 7) set above
    // and is now an offset, so with base at (10, 0, 0) the world position becomes (15, 6, 7).
    NodeOf("r")->SetLocalPosition(Vector3(0, 0, 0));
    ASSERT_EQ(Run("AgentRestore('r')  AgentRestore('nobody')"), "");
    EXPECT_TRUE(Near(Find("r")->GetWorldPosition(), Vector3(15, 6, 7)));
    EXPECT_EQ(Errors(), 2u);  // the text of no number ('two'), the name of no agent
}

TEST_F(AgentStateTest, InsertMovesTheEntryBeforeAnotherOfTheSameSceneAndTheSavedFileKeepsIt) {
    Scene* room = OpenScene("room.scene", {{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}});
    Scene* hall = OpenScene("hall.scene", {{"x", {}}});
    ASSERT_TRUE(room && hall);
    ASSERT_EQ(Run("AgentInsert('d', 'b')"), "");
    EXPECT_EQ(Names(*room), "a d b c");
    // Only the first call changes anything: c moves before a, turning a d b c into c a d b.
    // Inserting an entry before itself or before one of another scene does nothing and makes no
    // report.
    ASSERT_EQ(Run("AgentInsert('c', 'a')  AgentInsert('b', 'b')  AgentInsert('a', 'x')  AgentInsert('x', 'a')"
                  "  AgentInsert('nobody', 'a')"),
              "");
    EXPECT_EQ(Names(*room), "c a d b");
    EXPECT_EQ(Names(*hall), "x");
    EXPECT_EQ(Errors(), 1u);  // the name of no agent
    ASSERT_EQ(Run("AgentInsert('a')"), "");
    EXPECT_EQ(Errors(), 2u);

    // Writes the scene and loads it again, so the order is read from the file and not from the
    // scene in memory.
    Write(*room, "saved.scene");
    Scene* saved = Load("saved.scene");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(Names(*saved), "c a d b");
}

TEST_F(AgentStateTest, FacePosTurnsTheForwardAxisTowardTheTargetInTheParentsFrame) {
    OpenScene("room.scene", {{"f", {}}, {"turned", Vector3(10, 0, 0)}, {"child", Vector3(10, 0, 2)}});
    // Sine and cosine of 45 degrees, the half angle in the quaternion of a quarter turn. Facing +x
    // is such a turn about y, and facing +y a negative one about x.
    const float h = std::sqrt(0.5f);
    struct Case {
        const char* target;
        Quaternion expected;
    } cases[] = {{"{x = 0, y = 0, z = 5}", Quaternion(0, 0, 0, 1)},
                 {"{x = 5, y = 0, z = 0}", Quaternion(0, h, 0, h)},
                 {"{x = 0, y = 5, z = 0}", Quaternion(-h, 0, 0, h)},
                 {"{x = 0, y = 0, z = 0}", Quaternion(0, 0, 0, 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Starts from a half turn about z, so the cases that expect no rotation also prove that
        // one was written, even for a target at the agent's own position.
        NodeOf("f")->SetLocalRotation(Quaternion(0, 0, 1, 0));
        ASSERT_EQ(Run(std::string("AgentFacePos('f', ") + c.target + ")"), "");
        EXPECT_TRUE(NearRotation(NodeOf("f")->mLocal.mRot, c.expected));
        EXPECT_TRUE(Near(NodeOf("f")->mLocal.mTrans, Vector3(0, 0, 0)));
    }

    Quaternion quarter;
    quarter.SetAxisAngle(Vector3(0, 1, 0), 1.5707964f);
    NodeOf("turned")->SetLocalRotation(quarter);
    ASSERT_EQ(Run("AgentAttach('child', 'turned')  AgentFacePos('child', {x = 13, y = 4, z = 6})"), "");
    const Transform& world = NodeOf("child")->GetWorldTransform();
    // From the child at (10, 0, 2) this is (3, 4, 4), scaled to length one. The parent's quarter
    // turn must not show in the world direction.
    Vector3 toward = Vector3(13, 4, 6) - world.mTrans;
    toward = toward * (1.0f / toward.Length());
    EXPECT_TRUE(Near(world.mRot * Vector3(0, 0, 1), toward));
    EXPECT_TRUE(Near(world.mTrans, Vector3(10, 0, 2)));
}

TEST_F(AgentStateTest, SelectableSwitchGoesThroughTheKeyAndTheMoverSwitchMakesOneMover) {
    Handle<PropertySet> module = MakeSet("module_selectable.prop");
    Of(module).SetKeyValue<Vector3>(String("Extents Min"), Vector3(-1, -1, -1), true);
    Of(module).SetKeyValue<Vector3>(String("Extents Max"), Vector3(1, 1, 1), true);
    Of(module).SetKeyValue<bool>(String("Game Selectable"), true, true);
    LoadModuleHandles();
    // Built under another name, renamed and written, then opened from the file by the pending
    // request that UpdateAll carries out.
    Scene& made = NewScene("pick.scene.made");
    made.SetName(String("pick.scene"));
    Add(made, "pick")->mAgentSceneProps.AddParent(module);
    Add(made, "plain");
    Write(made, "pick.scene");
    Scene::SetPendingOpen(String("pick.scene"), String());
    Scene::UpdateAll();
    Selectable* selectable = Selectable::Of(Find("pick"));
    ASSERT_NE(selectable, nullptr);

    ASSERT_EQ(Run("AgentSetSelectable('pick', false)"), "");
    EXPECT_TRUE(selectable->mbGameSelectable);  // the module hears of it at the next dispatch
    PropertySet::UpdateAll();
    EXPECT_FALSE(selectable->mbGameSelectable);
    // Lua conditions take the number 1 as true, but this function does not: the switch stays off.
    ASSERT_EQ(Run("AgentSetSelectable('pick', 1)"), "");
    PropertySet::UpdateAll();
    EXPECT_FALSE(selectable->mbGameSelectable);
    // Starts as true, so the false below must have been read from the key.
    bool stored = true;
    PropertySet::Resolve(Find("pick")->GetProperties())->GetKeyValue<bool>(String("Game Selectable"), stored, true);
    EXPECT_FALSE(stored);
    const size_t before = Errors();
    ASSERT_EQ(Run("AgentSetSelectable('plain', false)"), "");
    EXPECT_EQ(Errors(), before + 1);
    EXPECT_FALSE(PropertySet::Resolve(Find("plain")->GetProperties())->ExistKey(String("Game Selectable"), true));

    // With false as second argument Of merely looks, so this shows that the agent has no mover
    // yet.
    ASSERT_EQ(Mover::Of(Find("plain"), false), nullptr);
    const int movers = Mover::GetCount();
    // Even switching off makes the mover, in the disabled state. The later call finds the same
    // object, which is why the count rises by one in all.
    ASSERT_EQ(Run("AgentEnableMover('plain', false)"), "");
    Mover* mover = Mover::Of(Find("plain"), false);
    ASSERT_NE(mover, nullptr);
    EXPECT_FALSE(mover->mbEnabled);
    EXPECT_EQ(mover->mpAgent.Get(), Find("plain"));
    ASSERT_EQ(Run("AgentEnableMover('plain', true)"), "");
    EXPECT_EQ(Mover::Of(Find("plain"), false), mover);
    EXPECT_TRUE(mover->mbEnabled);
    EXPECT_EQ(Mover::GetCount(), movers + 1);
    const size_t reported = Errors();
    ASSERT_EQ(Run("AgentEnableMover('nobody', true)  AgentEnableMover('plain')"), "");
    EXPECT_EQ(Errors(), reported + 2);
    EXPECT_TRUE(mover->mbEnabled);
}

}  // namespace
