// Agents: the name map and global list, renaming and destruction, the runtime
// set with its visibility key and module attach pass, and the walks over
// attached agents.
#include <memory>
#include <string>
#include <vector>

#include "core/EngineHeap.h"
#include "core/Seams.h"
#include "meta/MetaOperation.h"
#include "resource/ModulePropertySets.h"
#include "resource/PropertySetFixture.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

namespace {

// Fixture with one scene and the agents a test makes in it. Make puts an agent both in the scene's
// list and in mAgents, and TearDown destroys whatever mAgents still holds; a test that destroys an
// agent itself must first clear its slot there. Console reports are captured so that tests can
// check for their presence or absence.
class AgentTest : public PropertySetFixture {
protected:
    void SetUp() override {
        PropertySetFixture::SetUp();
        Reports().clear();
        mOldWatcher = SetConsoleReportWatcher(&Record);
        mScene.SetName(String("forest.scene"));
    }
    void TearDown() override {
        // Slots that a test has cleared are empty and skipped. Nodes are detached before their
        // agent is destroyed, so no agent goes while its own node still hangs under another.
        for (Ptr<Agent>& agent : mAgents)
            if (agent) {
                if (Ptr<Node> node = agent->GetNode()) node->Detach(false);
                Agent::Destroy(agent);
            }
        // Frees the entries that Make allocated with new. They hold references to the agents, so
        // they go after the agents have been destroyed.
        mScene.mAgentList.DeleteAll();
        SetConsoleReportWatcher(mOldWatcher);
        PropertySetFixture::TearDown();
    }
    static void Record(int, const char*, const String& text) { Reports().emplace_back(text.c_str(), text.size()); }
    // One vector shared by all tests in the process, because Record is static and has no fixture
    // to write to; SetUp empties it.
    static std::vector<std::string>& Reports() {
        static std::vector<std::string> reports;
        return reports;
    }

    // An agent of mScene with an entry there; destroyed by the fixture.
    Agent& Make(const char* name) {
        // The entry is listed under the agent's name before the agent is created, and gets its
        // agent pointer right after.
        auto* info = new Scene::AgentInfo;
        info->mAgentName = name;
        mScene.mAgentList.AddTail(info);
        info->mpAgent = Agent::Create(String(name), Ptr<Scene>(&mScene));
        mAgents.push_back(info->mpAgent);
        // The reference is to the agent and not to the slot in the vector, so it stays good when
        // later calls make mAgents grow.
        return *mAgents.back();
    }
    // A runtime set whose one parent is a scene-entry set holding `entryKeys`.
    Handle<PropertySet> RuntimeSet(const char* name, PropertySet** entry = nullptr) {
        // For "cam" this builds "cam Runtime Properties" with the parent "cam_entry.prop". The
        // pointer handed out through entry is borrowed from the scene-entry set.
        Handle<PropertySet> scene = MakeSet((std::string(name) + "_entry.prop").c_str());
        Handle<PropertySet> runtime = MakeSet((std::string(name) + " Runtime Properties").c_str());
        EXPECT_TRUE(Of(runtime).AddParent(scene));
        if (entry) *entry = &Of(scene);
        return runtime;
    }
    // The last argument false limits the lookup to the set's own keys, so a value inherited from
    // the scene entry does not count.
    static bool LocalVisible(const Handle<PropertySet>& set, bool& value) {
        return Of(set).GetKeyValue<bool>(String("Runtime: Visible"), value, false);
    }

    Scene mScene;
    std::vector<Ptr<Agent>> mAgents;
    ConsoleReportWatcher mOldWatcher = nullptr;
};

TEST_F(AgentTest, AnAgentIsFoundByItsNameInAnyCase) {
    Agent& door = Make("Door");
    for (const char* name : {"Door", "door", "DOOR", "dOoR"})
        EXPECT_EQ(FindAgent(String(name)).Get(), &door) << name;
    // A name that merely starts with an agent's name is no match.
    EXPECT_EQ(FindAgent(String("Doors")).Get(), nullptr);
    EXPECT_EQ(door.GetName(), String("Door"));
    EXPECT_EQ(door.GetNode()->mName, String("Door"));
    EXPECT_EQ(door.GetNode()->GetAgent().Get(), &door);
    EXPECT_EQ(door.GetNode()->GetRefCount(), 2); // the agent's and the temporary's
    EXPECT_NE(door.GetWeakId(), 0u);
    EXPECT_EQ(WeakPtr<Agent>().GetID(), 0u);

    String objectName;
    PerformMetaOperation(&door, GetMetaClassDescription<Agent>(), nullptr, eMetaOpGetObjectName,
                         nullptr, &objectName);
    EXPECT_EQ(objectName, String("Agent: Door"));

    // The script host's view of agents.
    const Seams::ScriptAgentAccess* access = Seams::ScriptAgents();
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->findAgent(String("DOOR")), &door);
    EXPECT_EQ(access->agentName(&door), String("Door"));
    EXPECT_EQ(access->agentClass(), GetMetaClassDescription<Agent>());
}

TEST_F(AgentTest, TheGlobalListKeepsCreationOrder) {
    // Counts are compared with the number at the start, so agents that already exist do not
    // matter.
    int before = Agent::GetCount();
    Agent& a = Make("a");
    Agent& b = Make("b");
    EXPECT_EQ(Agent::GetCount(), before + 2);
    Agent* last = nullptr;
    for (Agent* agent = Agent::GetFirst(); agent; agent = Agent::GetNext(agent))
        last = agent;
    EXPECT_EQ(last, &b);
    EXPECT_EQ(LinkedList<Agent>::Prev(&b), &a);
}

TEST_F(AgentTest, RenamingMovesTheMapKeyTheEntryAndTheNodeName) {
    Agent& door = Make("Door");
    door.SetName(String("Gate"));
    EXPECT_EQ(FindAgent(String("door")).Get(), nullptr);
    EXPECT_EQ(FindAgent(String("GATE")).Get(), &door);
    EXPECT_EQ(door.GetNode()->mName, String("Gate"));
    // The scene's entry follows the rename, so it is found under the new name only.
    EXPECT_EQ(mScene.FindAgentInfo(String("door")), nullptr);
    ASSERT_NE(mScene.FindAgentInfo(String("gate")), nullptr);
    EXPECT_TRUE(Reports().empty());

    // Without a scene entry the agent is renamed all the same, with a report.
    mScene.mAgentList.DeleteAll();
    door.SetName(String("Portal"));
    EXPECT_EQ(FindAgent(String("portal")).Get(), &door);
    EXPECT_EQ(FindAgent(String("gate")).Get(), nullptr);
    EXPECT_EQ(Reports().size(), 1u);

    // The agent is taken out of mAgents before it is destroyed, or TearDown would destroy it a
    // second time. Destroy also empties the pointer it is given, as the check below shows.
    Ptr<Agent> held = mAgents.back();
    mAgents.clear();
    Agent::Destroy(held);
    EXPECT_FALSE(held);
    EXPECT_EQ(FindAgent(String("portal")).Get(), nullptr);
}

TEST_F(AgentTest, OfTwoNamesThatLowerCaseAlikeTheSurvivorStaysFindable) {
    // Both names share the key "door", and the later agent takes it over. Destroying the older one
    // must remove the key only if it still leads to that agent, or the newer one could no longer
    // be found.
    Agent& older = Make("door");
    Agent& newer = Make("Door");
    EXPECT_EQ(FindAgent(String("DOOR")).Get(), &newer);
    Ptr<Agent> first = mAgents[0];
    mAgents[0].Clear();
    Agent::Destroy(first);
    EXPECT_EQ(FindAgent(String("door")).Get(), &newer);
    (void)older;

    // Renaming an agent whose key another agent took leaves that agent's entry.
    Agent& other = Make("Gate");
    // This agent takes the key "gate" from other, so renaming other to Wall must add "wall"
    // without erasing "gate".
    Make("gate");
    other.SetName(String("Wall"));
    EXPECT_NE(FindAgent(String("gate")).Get(), nullptr);
    EXPECT_EQ(FindAgent(String("wall")).Get(), &other);
}

// Object data that counts its living instances, so a test can tell whether a node's data was
// freed, kept or built again.
struct Counted {
    static inline int sAlive = 0;
    Counted() { ++sAlive; }
    ~Counted() { --sAlive; }
    int mTag = 0;
};

} // namespace

// The specialisation has to stand in the global namespace, beside the template, and before the
// first GetObjData<Counted>; hence the break in the unnamed namespace.
template <> struct MetaTypeName<Counted> : MetaNamed<"struct AgentTestCounted"> {};

namespace {

void* gRemovedFromTriggers = nullptr;
// Keeps the address only for comparison; the agent is gone by the time the test looks at it.
void RecordTriggerRemoval(Agent* agent) {
    gRemovedFromTriggers = agent;
}

TEST_F(AgentTest, DestroyingFreesTheNodeObjectDataWeakIdAndMemory) {
    ScopedSeamFill triggers(Seams::TriggerRemoveAgentEverywhere, &RecordTriggerRemoval);
    Handle<PropertySet> runtime = RuntimeSet("warmup");
    {
        // First uses (map, pools, tables) out of the measurement.
        Ptr<Agent> warm = Agent::Create(String("Warm"), Ptr<Scene>(&mScene));
        warm->SetProperties(runtime);
        warm->GetNode()->GetObjData<Counted>(String(), true);
        Agent::Destroy(warm);
    }
    // Delivers pending set changes first, so that work left over from the warm-up does not shift
    // the baselines taken next.
    PropertySet::UpdateAll();
    size_t heapBefore = EngineHeap::Get().GetBytesInUse();
    int poolBefore = Node::Pool::GetPool().GetUsedBytes();

    Ptr<Agent> agent = Agent::Create(String("Chest"), Ptr<Scene>(&mScene));
    agent->SetProperties(runtime);
    agent->GetNode()->GetObjData<Counted>(String(), true);
    WeakPtr<Agent> weak;
    // Only the id is copied, so this reference does not keep the agent alive and must turn null
    // once the agent releases its slot.
    weak.SetID(agent->GetWeakId());
    ASSERT_EQ(weak.Get(), agent.Get());
    EXPECT_EQ(Counted::sAlive, 1);
    EXPECT_GT(Node::Pool::GetPool().GetUsedBytes(), poolBefore);
    // Destroy empties agent, so the address is saved for comparison with what the trigger seam
    // received. It is not dereferenced.
    Agent* address = agent.Get();

    Agent::Destroy(agent);
    EXPECT_FALSE(agent);
    EXPECT_EQ(gRemovedFromTriggers, address);
    EXPECT_EQ(Counted::sAlive, 0);
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_EQ(FindAgent(String("chest")).Get(), nullptr);
    EXPECT_EQ(Node::Pool::GetPool().GetUsedBytes(), poolBefore);
    // The visibility callback went with it: a change reaches nobody.
    Of(runtime).SetKeyValue<bool>(String("Runtime: Visible"), false, true);
    PropertySet::UpdateAll();
    EXPECT_EQ(EngineHeap::Get().GetBytesInUse(), heapBefore);
    // An agent holds one lock on its runtime set; zero shows that destruction gave it back.
    EXPECT_EQ(runtime.mpHandleObjectInfo->mLockCount, 0);
}

// A scene of 10,000 agents: each takes a weak reference of its own, which
// resolves to it, and none is reported as having none.
TEST_F(AgentTest, TenThousandAgentsEachGetAWeakReference) {
    // These agents bypass Make, so they have no scene entries and TearDown does not know them; the
    // loop at the end destroys them.
    std::vector<Ptr<Agent>> agents;
    for (int i = 0; i < 10000; ++i)
        agents.push_back(Agent::Create(String(("crowd" + std::to_string(i)).c_str()), Ptr<Scene>(&mScene)));
    EXPECT_TRUE(Reports().empty()) << Reports().front();
    // Besides the first and last agents, 4095 and 4096 are checked, the positions at which the
    // slot table's own test probes its growth.
    for (int i : {0, 4095, 4096, 9999}) {
        WeakPtr<Agent> weak;
        weak.SetID(agents[size_t(i)]->GetWeakId());
        EXPECT_EQ(weak.Get(), agents[size_t(i)].Get()) << i;
    }
    for (Ptr<Agent>& agent : agents) Agent::Destroy(agent);
}

TEST_F(AgentTest, StartVisibilityDecidesTheRuntimeVisibleKey) {
    // Each case gives the scene entry a start visibility, or none for -1, and expects
    // SetProperties to write the matching local "Runtime: Visible". Without the key an agent
    // starts visible.
    struct Case {
        const char* name;
        int startVisibility; // -1: no key
        bool visible;
    };
    for (const Case& c :
         {Case{"Hidden", 0, false}, Case{"Shown", 1, true}, Case{"Plain", -1, true}}) {
        SCOPED_TRACE(c.name);
        PropertySet* entry = nullptr;
        Handle<PropertySet> runtime = RuntimeSet(c.name, &entry);
        if (c.startVisibility >= 0)
            entry->SetKeyValue<bool>(String("Scene: Start Visibility"), c.startVisibility == 1,
                                     true);
        Agent& agent = Make(c.name);
        agent.SetProperties(runtime);
        EXPECT_EQ(agent.IsHidden(), !c.visible);
        // Starts as the opposite of the expected value, so a lookup that left it untouched would
        // fail the comparison.
        bool local = !c.visible;
        ASSERT_TRUE(LocalVisible(runtime, local));
        EXPECT_EQ(local, c.visible);
        EXPECT_EQ(runtime.mpHandleObjectInfo->mLockCount, 1);
    }
    // A chain that has the key already gets no local one.
    PropertySet* entry = nullptr;
    Handle<PropertySet> runtime = RuntimeSet("Inherits", &entry);
    // The scene entry itself holds the key as false, so the runtime set inherits it.
    // InitVisibilityKey must then add no local key, and SetProperties hides the agent from the
    // inherited value.
    entry->SetKeyValue<bool>(String("Runtime: Visible"), false, true);
    Agent& agent = Make("Inherits");
    agent.InitVisibilityKey(runtime);
    bool local = true;
    EXPECT_FALSE(LocalVisible(runtime, local));
    agent.SetProperties(runtime);
    EXPECT_TRUE(agent.IsHidden());
}

TEST_F(AgentTest, ASetTheAgentLeftNoLongerCallsIt) {
    Handle<PropertySet> first = RuntimeSet("first");
    Handle<PropertySet> second = RuntimeSet("second");
    Ptr<Agent> agent = Agent::Create(String("Mover"), Ptr<Scene>(&mScene));
    agent->SetProperties(first);
    // Reapplying on the first set must not leave a second callback behind, which would survive the
    // move to the other set.
    Agent::ReapplyProperties(agent.Get());
    agent->SetProperties(second);
    // The agent now follows second, where it is visible; hiding it through first must have no
    // effect.
    Of(first).SetKeyValue<bool>(String("Runtime: Visible"), false, true);
    PropertySet::UpdateAll();
    EXPECT_FALSE(agent->IsHidden());
    Agent::Destroy(agent);
    // A destroyed agent is reached through neither set (ASan watches).
    Of(first).SetKeyValue<bool>(String("Runtime: Visible"), true, true);
    Of(second).SetKeyValue<bool>(String("Runtime: Visible"), false, true);
    PropertySet::UpdateAll();
}

Node* gWalkNode = nullptr;
int gWalkCalls = 0;
bool gWalkHidden = false;
// Stands in for the walk animator and records the last call and the number of calls, so a test can
// tell a repeated state from a real change.
void RecordWalkAnimator(Node* node, bool hidden) {
    gWalkNode = node;
    gWalkHidden = hidden;
    ++gWalkCalls;
}

TEST_F(AgentTest, VisibilityChangesReachTheSetTheWalkAnimatorAndTheScene) {
    ScopedSeamFill walk(Seams::WalkAnimatorSetHidden, &RecordWalkAnimator);
    // The counter is a global that outlives a test, so it starts from zero here.
    gWalkCalls = 0;
    // The name matches the fixture's "forest.scene" except for case, which makes this the scene's
    // own agent: its visibility carries over to the scene.
    Agent& sceneAgent = Make("Forest.scene"); // named like the scene, any case
    Handle<PropertySet> runtime = RuntimeSet("forest");
    sceneAgent.SetProperties(runtime);
    EXPECT_EQ(gWalkCalls, 0); // visible already: nothing to change
    EXPECT_EQ(mScene.GetSceneAgent().Get(), &sceneAgent);

    sceneAgent.SetVisible(false);
    EXPECT_TRUE(mScene.IsHidden());
    EXPECT_EQ(gWalkCalls, 1);
    EXPECT_EQ(gWalkNode, sceneAgent.GetNode().Get());
    EXPECT_TRUE(gWalkHidden);
    bool local = true;
    ASSERT_TRUE(LocalVisible(runtime, local));
    EXPECT_FALSE(local);

    // The same state again changes nothing; the key's own callback is quiet too.
    sceneAgent.SetHidden(true);
    // SetVisible(false) also changed the key in the set; delivering that change must find the
    // agent already hidden and not call the walk animator again.
    PropertySet::UpdateAll();
    EXPECT_EQ(gWalkCalls, 1);

    // Setting the key shows the agent and the scene through the callback.
    Of(runtime).SetKeyValue<bool>(String("Runtime: Visible"), true, true);
    PropertySet::UpdateAll();
    EXPECT_FALSE(sceneAgent.IsHidden());
    EXPECT_FALSE(mScene.IsHidden());
    EXPECT_EQ(gWalkCalls, 2);

    // Another agent of the scene leaves the scene alone.
    Agent& tree = Make("Tree");
    // Tree has no runtime set at all, and hiding it must still work.
    tree.SetVisible(false);
    EXPECT_FALSE(mScene.IsHidden());
}

TEST_F(AgentTest, HidingWithChildrenReachesAgentsOnJointsButStopsAtNodesWithoutAgent) {
    Agent& hero = Make("Hero");
    Agent& sword = Make("Sword");
    Agent& gem = Make("Gem");
    Agent& hat = Make("Hat");
    Agent& lost = Make("Lost");
    // hero's root > hand (a joint of hero) > sword > gem; hero's root > hat;
    // hero's root > prop (no agent) > lost.
    Ptr<Node> hand = Node::Create();
    hand->mName = "hand";
    // The joint names hero as its agent, so the walk passes through it to the sword. prop gets no
    // agent, and the walk ends there.
    hand->SetAgent(&hero);
    Ptr<Node> prop = Node::Create();
    hand->AttachTo(hero.GetNode().Get(), false);
    prop->AttachTo(hero.GetNode().Get(), false);
    sword.GetNode()->AttachTo(hand.Get(), false);
    gem.GetNode()->AttachTo(sword.GetNode().Get(), false);
    hat.GetNode()->AttachTo(hero.GetNode().Get(), false);
    lost.GetNode()->AttachTo(prop.Get(), false);

    hero.SetHiddenWithChildren(true, nullptr);
    // Only agents attached below are changed; the agent on which the call is made keeps its own
    // state.
    EXPECT_FALSE(hero.IsHidden());
    EXPECT_TRUE(sword.IsHidden());
    EXPECT_TRUE(gem.IsHidden());
    EXPECT_TRUE(hat.IsHidden());
    EXPECT_FALSE(lost.IsHidden());
    hero.SetHiddenWithChildren(false, nullptr);
    EXPECT_FALSE(sword.IsHidden());
    EXPECT_FALSE(gem.IsHidden());

    EXPECT_EQ(hero.FindNode(String("hand")).Get(), hand.Get());
    // The root node carries the agent's name, so asking for that name gives the root.
    EXPECT_EQ(hero.FindNode(String("Hero")).Get(), hero.GetNode().Get());
    EXPECT_EQ(hero.FindNode(String("nothing")).Get(), nullptr);

    // hand and prop are held by local pointers that end with the test body, before TearDown runs,
    // so their links to hero's root and to lost are undone here.
    lost.GetNode()->Detach(false);
    hand->Detach(false);
    prop->Detach(false);
}

Node* gJoint = nullptr;
// Answers for "Hero" only, which is also the name of the agent's root node. Getting the joint back
// therefore shows that the skeleton's answer wins over the node tree.
Node* FindJoint(Node*, const String& name) {
    return name == "Hero" ? gJoint : nullptr;
}

TEST_F(AgentTest, FindNodeAsksTheSkeletonFirst) {
    Agent& hero = Make("Hero");
    Ptr<Node> joint = Node::Create();
    gJoint = joint.Get();
    ScopedSeamFill skeleton(Seams::SkeletonInstanceFindNode, &FindJoint);
    Ptr<Node> found = hero.FindNode(String("Hero"));
    EXPECT_EQ(found.Get(), joint.Get());
    EXPECT_EQ(joint->GetRefCount(), 2); // counted
    EXPECT_EQ(hero.FindNode(String("elsewhere")).Get(), nullptr);
}

std::vector<Agent*> gAttached;
// A module pass as the test needs it: it skips agents without a set or without the module among
// their ancestors, then records the agent and gives its node one Counted. The agent cam has the
// module three levels up, through its scene entry and class_camera.prop.
void RecordCameraPass(Ptr<Agent> agent, const Handle<PropertySet>& module) {
    PropertySet* props = PropertySet::Resolve(agent->GetProperties());
    if (!props || !props->HasParent(module, true)) return;
    gAttached.push_back(agent.Get());
    agent->GetNode()->GetObjData<Counted>(String(), true);
}

TEST_F(AgentTest, PropertiesRunTheAttachPassAndReapplyRebuildsTheModuleObjects) {
    // The module set is made before LoadModuleHandles, so that the camera handle has a loaded set
    // to refer to.
    Handle<PropertySet> camera = MakeSet("module_camera.prop");
    LoadModuleHandles();
    SetModuleAttachPass(AgentModule::Camera, &RecordCameraPass);
    gAttached.clear();

    PropertySet* entry = nullptr;
    Handle<PropertySet> runtime = RuntimeSet("cam", &entry);
    Handle<PropertySet> cameraClass = MakeSet("class_camera.prop");
    ASSERT_TRUE(Of(cameraClass).AddParent(camera));
    ASSERT_TRUE(entry->AddParent(cameraClass));
    Agent& cam = Make("Cam");
    Agent& plain = Make("Plain");
    cam.SetProperties(runtime);
    plain.SetProperties(RuntimeSet("plain"));
    // Plain went through the same pass, but its chain lacks the camera module, so it was left out.
    EXPECT_EQ(gAttached, std::vector<Agent*>{&cam});
    EXPECT_EQ(Counted::sAlive, 1);

    // The pass runs a second time, yet one Counted remains: the old object was removed before the
    // new one was made. The call with null must do nothing.
    Agent::ReapplyProperties(&cam);
    Agent::ReapplyProperties(nullptr);
    EXPECT_EQ(gAttached.size(), 2u);
    EXPECT_EQ(Counted::sAlive, 1);
    EXPECT_EQ(cam.GetNode()->GetObjDataCount(), 1);
    // Still one lock, so reapplying does not add another on the same set.
    EXPECT_EQ(runtime.mpHandleObjectInfo->mLockCount, 1);

    // The scene entry's set, and its parents as the class sets.
    EXPECT_TRUE(cam.GetSceneProperties() == Handle<PropertySet>(entry->GetHandle()));
    Set<Handle<PropertySet>> classes = cam.GetClassProperties();
    // Only the direct parents of the scene entry count as classes: class_camera.prop is listed,
    // while its own parent module_camera.prop is not.
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_TRUE(*classes.begin() == cameraClass);

    // Moving to another set moves the lock.
    Handle<PropertySet> other = MakeSet("other.prop");
    cam.SetProperties(other);
    EXPECT_EQ(runtime.mpHandleObjectInfo->mLockCount, 0);
    EXPECT_EQ(other.mpHandleObjectInfo->mLockCount, 1);
    EXPECT_EQ(cam.GetSceneProperties().mpHandleObjectInfo, nullptr); // no loaded parent: empty

    // The pass is not tied to the fixture, so the real one is put back by hand; otherwise later
    // tests would run the recorder.
    SetModuleAttachPass(AgentModule::Camera, &Camera::AttachToAgent);
    ReleaseModuleHandles();
}

} // namespace
