// The agent life functions as scripts call them: agents made in the bottom (or
// a named) scene, found by name in any letter case, renamed, and destroyed at
// the next scene step.
#include "AgentFunctionsFixture.h"
#include "agent_api/AgentScriptValues.h"
#include "core/StringTestSwitches.h"
#include "scene/SceneKeys.h"

namespace {

class AgentLifeTest : public AgentFunctionsFixture {};

TEST_F(AgentLifeTest, CreateReadsItsOptionalArgumentsOnlyInCallsOfThreeToSix) {
    Scene* room = OpenScene("room.scene", {{"table", Vector3(5, 0, 0)}});
    Scene* hall = OpenScene("hall.scene", {});
    ASSERT_TRUE(room && hall);
    ASSERT_EQ(Scene::GetBottomScene(), room);
    ASSERT_EQ(Run("plain = AgentCreate('Crate', 'box')\n"
                  "turned = AgentCreate('Turned', 'box.prop', {x = 1, y = 2, z = 3}, {x = 0, y = 90, z = 0})\n"
                  "inHall = AgentCreate('Guest', 'box', {x = 1, y = 2, z = 3}, nil, 'hall', true)\n"
                  "seven = AgentCreate('Seven', 'box', {x = 1, y = 2, z = 3}, {x = 0, y = 90, z = 0}, 'hall', true, 7)\n"
                  "stringy = AgentCreate('Stringy', 'box', '4,5,6', '0,90,0')"),
              "");
    EXPECT_EQ(Errors(), 0u);

    struct Case {
        const char* name;
        Scene* scene;
        Vector3 position;
        float turnY; // the rotation about Y in degrees
        bool hidden;
    };
    for (const Case& c : {Case{"Crate", room, Vector3(0, 0, 0), 0, false},
                          Case{"Turned", room, Vector3(1, 2, 3), 90, false},
                          Case{"Guest", hall, Vector3(1, 2, 3), 0, true},
                          Case{"Seven", room, Vector3(0, 0, 0), 0, false},
                          Case{"Stringy", room, Vector3(0, 0, 0), 0, false}}) {
        SCOPED_TRACE(c.name);
        Agent* agent = Find(c.name);
        ASSERT_NE(agent, nullptr);
        EXPECT_EQ(agent->GetScene().Get(), c.scene);
        EXPECT_EQ(agent->IsHidden(), c.hidden);
        const Transform& local = agent->GetNode()->mLocal;
        EXPECT_TRUE(Near(local.mTrans, c.position));
        const float half = c.turnY * kDegreesToRadians * 0.5f;
        EXPECT_NEAR(local.mRot.y, std::sin(half), 1e-6f);
        EXPECT_NEAR(local.mRot.w, std::cos(half), 1e-6f);
        EXPECT_TRUE(Near(QuaternionToEulerDegrees(local.mRot), Vector3(0, c.turnY, 0)) || c.turnY == 90);
        Scene::AgentInfo* entry = c.scene->FindAgentInfo(String(c.name));
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->GetBool(SceneKeys::kTransient, false));
        EXPECT_TRUE(entry->mAgentSceneProps.HasParent(mBox, false));
    }
    EXPECT_EQ(Run("assert(show(plain) == 'agent:Crate' and show(stringy) == 'agent:Stringy')"), "");

    // A name the scene has: that agent, unmoved (said, as no mistake).
    Reports().clear();
    EXPECT_EQ(Run("again = AgentCreate('CRATE', 'box', {x = 9, y = 9, z = 9})  same = again == plain\n"
                  "table = AgentCreate('table', 'box')"),
              "");
    EXPECT_EQ(Errors(), 0u);
    ASSERT_EQ(On("ScriptWarning").size(), 2u);
    EXPECT_NE(On("ScriptWarning")[0].text.find("AgentCreate: \"CRATE\" exists already"), std::string::npos);
    EXPECT_NE(On("ScriptWarning")[1].text.find("AgentCreate: \"table\" exists already"), std::string::npos);
    EXPECT_EQ(Run("assert(same and show(table) == 'agent:table')"), "");
    EXPECT_TRUE(Near(Find("Crate")->GetNode()->mLocal.mTrans, Vector3(0, 0, 0)));
    EXPECT_TRUE(Near(Find("table")->GetNode()->mLocal.mTrans, Vector3(5, 0, 0)));

    // No set that loads, no visible scene: nil and one report each.
    Reports().clear();
    EXPECT_EQ(Run("noSet = AgentCreate('Lost', 'nowhere')"), "");
    EXPECT_EQ(Errors(), 1u);
    room->SetHidden(true);
    hall->SetHidden(true);
    EXPECT_EQ(Run("noScene = AgentCreate('Lost', 'box')"), "");
    EXPECT_EQ(Errors(), 2u);
    EXPECT_EQ(Run("assert(noSet == nil and noScene == nil)"), "");
    EXPECT_EQ(Find("Lost"), nullptr);
    // A hidden scene named outright still takes the agent.
    EXPECT_EQ(Run("named = AgentCreate('Late', 'box', nil, nil, 'hall')"), "");
    EXPECT_EQ(Find("Late")->GetScene().Get(), hall);
}

TEST_F(AgentLifeTest, AnAgentMadeInASceneNotYetOpenIsTheOneItsOpeningUses) {
    OpenScene("room.scene", {});
    Scene& later = NewScene("later.made");
    later.SetName(String("later.scene"));
    Add(later, "door");
    Write(later, "later.scene");
    ASSERT_EQ(Run("early = AgentCreate('Early', 'box', {x = 1, y = 0, z = 0}, nil, 'later')"), "");
    Agent* early = Find("Early");
    ASSERT_NE(early, nullptr);
    Scene* scene = early->GetScene().Get();
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(scene->IsActive());
    EXPECT_EQ(Find("door"), nullptr);

    Scene::AddPendingSceneAdd(String("later.scene"), String());
    Scene::UpdateAll();
    ASSERT_TRUE(scene->IsActive());
    EXPECT_EQ(Find("Early"), early);
    EXPECT_NE(Find("door"), nullptr);
    EXPECT_EQ(Agent::GetCount(), 2);
    EXPECT_EQ(Run("assert(AgentFind('early') == early)"), "");
}

TEST_F(AgentLifeTest, DestroyQueuesTheAgentUntilTheNextSceneStep) {
    OpenScene("room.scene", {{"table", Vector3(1, 0, 0)}, {"cup", Vector3()}});
    ASSERT_EQ(Run("table = AgentFind('table')  AgentDestroy(table)  AgentDestroy('TABLE')  AgentDestroy('nobody')\n"
                  "sameFrame = AgentExists('table')"),
              "");
    EXPECT_EQ(Errors(), 0u);  // an agent that is not there is nothing to destroy
    // Wrong counts: one report each, nothing queued, no results.
    ASSERT_EQ(Run("AgentDestroy()  n = select('#', AgentDestroy('cup', 'cup'))"), "");
    EXPECT_EQ(Errors(), 2u);
    EXPECT_EQ(Number("n"), 0);
    Scene::UpdateAll();
    ASSERT_EQ(Run("nextFrame = AgentExists('table')  cup = AgentExists('cup')\n"
                  "assert(sameFrame == true and nextFrame == false and cup == true)"),
              "");
    EXPECT_EQ(Agent::GetCount(), 1); // the cup
}

// More agents than the weak-reference table has slots: every one of them is destroyed.
TEST_F(AgentLifeTest, EveryAgentMadeIsDestroyedPastTheWeakTable) {
    Scene* room = OpenScene("room.scene", {});
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(Run("made = {} for i = 1, 5000 do made[i] = AgentCreate('crate' .. i, 'box') end"), "");
    EXPECT_EQ(Agent::GetCount(), 5000);
    ASSERT_EQ(Run("for i = 1, 5000 do AgentDestroy(made[i]) end  made = nil"), "");
    EXPECT_EQ(Errors(), 0u);
    Scene::UpdateAll();
    EXPECT_EQ(Agent::GetCount(), 0);
    EXPECT_EQ(room->mAgentList.mCount, 0);
}

// Making, destroying and closing agents looks each agent's name up rather than comparing
// it with every other agent's: the names compared grow with the agents, not with their
// square (a walk over the others for one of the same name, at every end or every new
// agent, closed a scene of 2,000 agents in two million compares). Counted, not timed: the
// compares of each step with 1,000 agents, and with twice as many.
TEST_F(AgentLifeTest, MakingDestroyingAndClosingLookNamesUpWithoutWalkingTheOthers) {
    Scene* room = OpenScene("room.scene", {});
    ASSERT_NE(room, nullptr);
    struct Row {
        const char* step;
        uint64_t compares[2];  // with 1,000 agents, with 2,000
    } rows[] = {{"make", {}}, {"destroy", {}}, {"close", {}}};
    const int sizes[] = {1000, 2000};
    for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(Run("n = " + std::to_string(sizes[s])), "");
        // Made, then destroyed by name; made again, then closed with the scene.
        for (Row* end : {&rows[1], &rows[2]}) {
            uint64_t before = StringTestSwitches::Compares();
            ASSERT_EQ(Run("for i = 1, n do AgentCreate('crate' .. i, 'box') end"), "");
            if (end == &rows[1]) rows[0].compares[s] = StringTestSwitches::Compares() - before;
            ASSERT_EQ(Agent::GetCount(), sizes[s]);
            before = StringTestSwitches::Compares();
            if (end == &rows[1]) {
                ASSERT_EQ(Run("for i = 1, n do AgentDestroy('crate' .. i) end"), "");
                Scene::UpdateAll();
            } else {
                room->Close();
            }
            end->compares[s] = StringTestSwitches::Compares() - before;
            ASSERT_EQ(Agent::GetCount(), 0);
            EXPECT_EQ(room->mAgentList.mCount, 0);
        }
        room->Open();
    }
    EXPECT_EQ(Errors(), 0u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        // An agent made by a script costs about a hundred compares (its lookups in ordered maps
        // of names among them), its end a few dozen; n*n/2 is five hundred an agent.
        EXPECT_LT(row.compares[0], 250u * 1000u) << row.compares[1];
        // Twice the agents, about twice the compares (four times, were they compared in pairs).
        EXPECT_LT(double(row.compares[1]), 2.5 * double(row.compares[0])) << row.compares[0];
    }
}

// A script may keep an agent's table past the agent's end: the table then names
// nothing, not the freed agent nor whatever takes its place later.
TEST_F(AgentLifeTest, AKeptTableOfADestroyedAgentNamesNothing) {
    OpenScene("room.scene", {{"table", Vector3(1, 0, 0)}});
    ASSERT_EQ(Run("kept = AgentFind('table')  AgentDestroy(kept)"), "");
    Scene::UpdateAll();
    ASSERT_EQ(Find("table"), nullptr);
    // A new agent may take the freed script object's place.
    ASSERT_EQ(Run("other = AgentCreate('other', 'box')"), "");
    Reports().clear();
    // The stale table is reported, except to AgentDestroy: an agent gone is nothing to destroy.
    for (const auto& [call, reports] : {std::pair{"AgentSetPos(kept, {x = 1, y = 2, z = 3})", 1u},
                                        std::pair{"result = AgentGetPos(kept)", 1u},
                                        std::pair{"AgentHide(kept, true)", 1u}, std::pair{"AgentDestroy(kept)", 0u}}) {
        SCOPED_TRACE(call);
        const size_t before = Errors();
        ASSERT_EQ(Run(std::string("result = nil  ") + call), "");
        EXPECT_EQ(Type("result"), LUA_TNIL);
        EXPECT_EQ(Errors(), before + reports);
    }
    Scene::UpdateAll();
    Agent* other = Find("other");
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->IsHidden());
    EXPECT_TRUE(Near(other->GetNode()->mLocal.mTrans, Vector3(0, 0, 0)));
    EXPECT_EQ(Run("assert(show(kept) == 'table' and show(other) == 'agent:other')"), "");
}

TEST_F(AgentLifeTest, NamesFoundInAnyCaseKeptAsGivenAndRenamed) {
    OpenScene("room.scene", {{"Table", Vector3()}, {"cup", Vector3()}});
    struct Case {
        const char* call;
        const char* result;
        size_t reports;
    };
    const Case cases[] = {
        {"AgentFind('TABLE')", "agent:Table", 0},
        {"AgentGetName(AgentFind('table'))", "string:Table", 0},
        {"AgentGetName('tAbLe')", "string:Table", 0},
        {"AgentFind(nil)", "nil", 0},
        {"AgentFind('nobody')", "nil", 0}, // a probe: said on "ScriptWarning"
        {"AgentFind(AgentFind('table'))", "nil", 0}, // a table is no name
        {"AgentExists('CUP')", "true", 0},
        {"AgentExists('nobody')", "false", 0},
        {"AgentExists({})", "false", 1},
        {"AgentExists(nil)", "false", 1},
        {"AgentGetName('nobody')", "string:", 1},
        {"AgentGetName(nil)", "string:", 1}, // nil names no agent
        // Wrong counts: no results at all.
        {"AgentFind('Table', 'extra')", "no value", 1},
        {"AgentGetName()", "no value", 1},
    };
    for (const Case& c : cases) {
        Reports().clear();
        ASSERT_EQ(Run(std::string("r = show(") + c.call + ")"), "") << c.call;
        EXPECT_EQ(Text("r"), c.result) << c.call;
        EXPECT_EQ(Errors(), c.reports) << c.call;
    }

    Reports().clear();
    ASSERT_EQ(Run("t = AgentFind('table')  AgentSetName(t, 'Desk')\n"
                  "old, new, name = show(AgentFind('table')), show(AgentFind('desk')), AgentGetName(t)\n"
                  "AgentSetName('cup', nil)  empty = show(AgentFind(''))\n"
                  "AgentSetName('nobody', 'x')  AgentSetName('Desk')"),
              "");
    EXPECT_EQ(Text("old"), "nil");
    EXPECT_EQ(Text("new"), "agent:Desk");
    EXPECT_EQ(Text("name"), "Desk");
    // No name is no name to take: the cup keeps its own.
    EXPECT_EQ(Text("empty"), "nil");
    EXPECT_NE(Find("cup"), nullptr);
    // The empty name's refusal, the unresolved agent's and the wrong count's; the old
    // name's find and the empty name's find are probes, no mistakes.
    EXPECT_EQ(Errors(), 3u);
    EXPECT_EQ(On("ScriptWarning").size(), 2u);
    EXPECT_EQ(Find("Desk")->GetNode()->mName, String("Desk"));
    EXPECT_NE(Scene::FindOpenScene(String("room.scene"))->FindAgentInfo(String("desk")), nullptr);
}

// A name no agent can have is refused where the script gave it: the agent
// keeps its name, and nothing is made under it.
TEST_F(AgentLifeTest, NamesThatCannotNameAnAgentAreRefused) {
    OpenScene("room.scene", {{"cup", Vector3()}});
    ASSERT_EQ(Run("AgentCreate('crate', 'box')"), "");
    for (const char* name : {"''", "nil", "'a\\0b'", "'a\\tb'", "'a\\127'"}) {
        for (const std::string& call : {std::string("AgentSetName('cup', ") + name + ")",
                                        std::string("made = AgentCreate(") + name + ", 'box')",
                                        std::string("made = AgentDuplicate(") + name + ", 'crate')",
                                        std::string("SceneAddAgent('room', ") + name + ", 'box')"}) {
            Reports().clear();
            ASSERT_EQ(Run("made = nil  " + call + "  assert(made == nil)"), "") << call;
            const std::vector<Report> errors = On("ScriptError");
            ASSERT_EQ(errors.size(), 1u) << call;
            const std::string function = call.substr(call.find_first_of("AS"), call.find('(') - call.find_first_of("AS"));
            EXPECT_EQ(errors[0].text.rfind("test:1: " + function, 0), 0u) << errors[0].text;
            EXPECT_NE(errors[0].text.find("cannot name an agent"), std::string::npos) << errors[0].text;
        }
    }
    // Nor an entry of the scene, which would make one as the scene opens again.
    EXPECT_EQ(AgentNames(), "cup crate");
    Set<String> entries;
    Scene::FindOpenScene(String("room.scene"))->GetAgentNames(entries);
    for (const String& entry : entries)
        for (char c : entry) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << entry.c_str();
}

// The name of an agent queued for removal is free: a create in the same frame
// makes a new agent where it is asked, with properties of its own, and it
// outlives the removal. A scene's agent and a script's alike, once or again
// and again in one frame.
TEST_F(AgentLifeTest, ANameWhoseAgentIsQueuedForRemovalIsFreeForANewAgent) {
    Scene* room = OpenScene("room.scene", {{"table", Vector3(5, 0, 0)}});
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(Run("AgentCreate('crate', 'box')"), "");
    for (const auto& [name, rounds] : {std::pair<const char*, int>{"table", 1}, {"crate", 3}, {"table", 2}}) {
        SCOPED_TRACE(std::string(name) + " x" + std::to_string(rounds));
        Reports().clear();
        std::vector<Agent*> doomed;
        for (int i = 1; i <= rounds; ++i) {
            doomed.push_back(Find(name));
            PropertySet::Resolve(Find(name)->GetProperties())->SetKeyValue(String("Doomed"), true, true);
            const std::string n = std::string("'") + name + "'";
            ASSERT_EQ(Run("kept = AgentFind(" + n + ")  AgentDestroy(kept)\n"
                          "made = AgentCreate(" + n + ", 'box', {x = " + std::to_string(i) + ", y = 0, z = 0})\n"
                          "assert(made ~= kept and AgentFind(" + n + ") == made)"),
                      "");
        }
        EXPECT_EQ(Errors(), 0u);
        EXPECT_EQ(Agent::GetCount(), 2 + rounds);
        Scene::UpdateAll();
        EXPECT_EQ(Agent::GetCount(), 2);
        Agent* made = Find(name);
        ASSERT_NE(made, nullptr);
        for (Agent* gone : doomed) EXPECT_NE(made, gone);
        EXPECT_TRUE(Near(made->GetWorldPosition(), Vector3(float(rounds), 0, 0)));
        EXPECT_EQ(room->FindAgentInfoOf(made), room->FindAgentInfo(String(name)));
        PropertySet* props = PropertySet::Resolve(made->GetProperties());
        ASSERT_NE(props, nullptr);
        EXPECT_FALSE(props->ExistKey(String("Doomed"), true));
        // Its set still leads to its entry: the removal emptied only the old one's.
        EXPECT_TRUE(made->GetSceneProperties() == room->GetAgentSceneProps(String(name)));
        EXPECT_EQ(Run(std::string("assert(AgentFind('") + name + "') == made)"), "");
    }
}

// A scene's file may hold two entries of one name (in any letters): a rename
// takes the renamed agent's own entry along, not the first of the name, and
// the other agent is found by the old name.
TEST_F(AgentLifeTest, ARenameTakesTheAgentsOwnEntryWhenTwoShareItsName) {
    Scene& made = NewScene("twins.made");
    made.SetName(String("twins.scene"));
    Add(made, "box", Vector3(1, 0, 0));
    auto* twin = new Scene::AgentInfo(*made.FindAgentInfo(String("box")));
    twin->mAgentName = "Box";
    twin->mAgentSceneProps.SetKeyValue<Vector3>(SceneKeys::kStartPosition, Vector3(2, 0, 0), true);
    made.mAgentList.AddTail(twin);
    Write(made, "twins.scene");
    Scene::SetPendingOpen(String("twins.scene"), String());
    Scene::UpdateAll();
    Scene* scene = Scene::FindOpenScene(String("twins.scene"));
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(AgentNames(), "box Box");
    Agent* renamed = Find("box"); // the later one holds the name
    ASSERT_EQ(renamed->GetName(), String("Box"));
    Agent* other = Agent::GetFirst();

    ASSERT_EQ(Run("AgentSetName('box', 'crate')"), "");
    EXPECT_EQ(Errors(), 0u);
    EXPECT_EQ(Names(*scene), "box crate");
    EXPECT_EQ(scene->FindAgentInfo(String("crate"))->mpAgent.Get(), renamed);
    EXPECT_EQ(scene->FindAgentInfo(String("box"))->mpAgent.Get(), other);
    EXPECT_EQ(Find("box"), other);
    EXPECT_TRUE(Near(Find("crate")->GetWorldPosition(), Vector3(2, 0, 0)));
}

// A new agent under a renamed agent's old name is one of its own: the renamed
// agent keeps its runtime properties and they keep its entry as their parent.
TEST_F(AgentLifeTest, ANewAgentUnderARenamedAgentsOldNameHasPropertiesOfItsOwn) {
    Scene* room = OpenScene("room.scene", {{"table", Vector3()}});
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(Run("AgentSetName('table', 'desk')  AgentCreate('table', 'box')\n"
                  "AgentSetProperty('desk', 'Scene: Start Visibility', false)\n"
                  "AgentSetProperty('table', 'Scene: Start Visibility', true)\n"
                  "assert(AgentGetProperty('desk', 'Scene: Start Visibility') == false)"),
              "");
    EXPECT_EQ(Errors(), 0u);
    for (const char* name : {"desk", "table"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Find(name)->GetSceneProperties(), room->GetAgentSceneProps(String(name)));
    }
}

// A name is held within a scene: an agent of another open scene does not keep an
// agent from being made, copied or renamed under its name, while one of the same
// scene does (create returns it, a copy is refused, a rename too). The name finds
// the agent that took it last and, once that one is gone, the other again.
TEST_F(AgentLifeTest, ANameIsHeldWithinItsSceneForCreateCopyAndRename) {
    ASSERT_NE(OpenScene("room.scene", {{"guard", Vector3(1, 0, 0)}, {"sentry", Vector3()}, {"porter", Vector3()}}),
              nullptr);
    ASSERT_NE(OpenScene("hall.scene", {}), nullptr);
    ASSERT_EQ(Run("AgentCreate('crate', 'box', {x = 2, y = 0, z = 0}, {x = 0, y = 0, z = 0}, 'hall.scene')\n"
                  "AgentCreate('keeper', 'box', {x = 3, y = 0, z = 0}, {x = 0, y = 0, z = 0}, 'room.scene')"),
              "");
    Agent* roomGuard = Find("guard");
    const auto said = [] {
        std::string all;
        for (const Report& report : Reports()) all += report.channel + ": " + report.text + "\n";
        return all;
    };
    struct Case {
        const char* call;  // leaves the agent answered (or renamed) in r
        const char* name;
        const char* scene;  // where r is
        bool newHolder;     // r is not the agent that had the name in that scene
        size_t errors;
        size_t warnings;
    };
    const Case cases[] = {
        // Another scene's agent has the name.
        {"r = AgentDuplicate('guard', 'crate')", "guard", "hall.scene", true, 0, 0},
        {"r = AgentCreate('sentry', 'box', {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}, 'hall.scene')", "sentry",
         "hall.scene", true, 0, 0},
        {"r = AgentFind('crate')  AgentSetName(r, 'PORTER')", "porter", "hall.scene", true, 0, 0},
        // An agent of the same scene has it.
        {"r = AgentDuplicate('guard', 'keeper')", "guard", "room.scene", false, 1, 0},
        {"r = AgentCreate('sentry', 'box', {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}, 'room.scene')", "sentry",
         "room.scene", false, 0, 1},
        {"r = AgentFind('keeper')  AgentSetName(r, 'porter')", "keeper", "room.scene", false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Scene* scene = Scene::FindOpenScene(String(c.scene));
        ASSERT_NE(scene, nullptr);
        Scene::AgentInfo* before = scene->FindAgentInfo(String(c.name));
        Agent* had = before ? before->mpAgent.Get() : nullptr;
        Reports().clear();
        ASSERT_EQ(Run(c.call), "");
        lua_getglobal(L, "r");
        Agent* got = ScriptManager::ToAgent(L, -1).Get();
        lua_pop(L, 1);
        ASSERT_NE(got, nullptr);
        EXPECT_TRUE(got->GetName().IsEqualNoCase(String(c.name))) << got->GetName().c_str();
        EXPECT_EQ(got->GetScene().Get(), scene);
        EXPECT_EQ(got != had, c.newHolder);
        EXPECT_EQ(Errors(), c.errors) << said();
        EXPECT_EQ(On("ScriptWarning").size(), c.warnings) << said();
    }
    // The copy stands where its source stands; the room's guard is where it was.
    Agent* copy = Find("guard");
    ASSERT_NE(copy, roomGuard);
    EXPECT_TRUE(Near(copy->GetWorldPosition(), Vector3(2, 0, 0)));
    EXPECT_TRUE(Near(roomGuard->GetWorldPosition(), Vector3(1, 0, 0)));
    // Once the copy is gone, the name finds the room's guard again.
    ASSERT_EQ(Run("AgentDestroy('guard')"), "");
    Scene::UpdateAll();
    EXPECT_EQ(Find("guard"), roomGuard);
}

TEST_F(AgentLifeTest, ARenamedSkinnedAgentKeepsItsOwnAttachKeysAndItsPassengersFollow) {
    Scene* room = OpenScene("room.scene", {{"Cart", Vector3()}, {"Hero", Vector3()}, {"Sword", Vector3()},
                                           {"Hat", Vector3()}});
    ASSERT_NE(room, nullptr);
    Agent* hero = Find("Hero");
    // Hero rides the cart; its skeleton hangs below its node, the sword from its hand.
    Attach(room->FindAgentInfo(String("Hero")), "Cart", "Cart");
    hero->GetNode()->AttachTo(Find("Cart")->GetNode().Get(), false);
    Ptr<Node> skeleton = Node::Create();
    skeleton->mName = "Skeleton Instance";
    skeleton->SetAgent(hero);
    skeleton->AttachTo(hero->GetNode().Get(), false);
    Ptr<Node> hand = Node::Create();
    hand->mName = "hand";
    hand->SetAgent(hero);
    hand->AttachTo(skeleton.Get(), false);
    Attach(room->FindAgentInfo(String("Sword")), "Hero", "hand");
    Find("Sword")->GetNode()->AttachTo(hand.Get(), false);
    Attach(room->FindAgentInfo(String("Hat")), "Hero", "Hero");
    Find("Hat")->GetNode()->AttachTo(hero->GetNode().Get(), false);

    ASSERT_EQ(Run("AgentSetName('hero', 'Knight')"), "");
    auto keys = [&](const char* agent) {
        PropertySet& props = room->FindAgentInfo(String(agent))->mAgentSceneProps;
        String target, node;
        props.GetKeyValue<String>(SceneKeys::kAttachAgent, target, false);
        props.GetKeyValue<String>(SceneKeys::kAttachNode, node, false);
        return std::string(target.c_str()) + "/" + node.c_str();
    };
    EXPECT_EQ(keys("Knight"), "Cart/Cart");
    EXPECT_EQ(keys("Sword"), "Knight/hand");
    EXPECT_EQ(keys("Hat"), "Knight/Knight");

    // The hand joint goes before the scene does.
    Find("Sword")->GetNode()->Detach(false);
    hand->Detach(false);
    skeleton->Detach(false);
    hand.Clear();
    skeleton.Clear();
}

} // namespace

namespace {

class AgentFrameTest : public AgentFunctionsFixture {
protected:
    void TearDown() override {
        ScriptManager::SetTrace("AgentFind", false);
        ScriptManager::SetTrace("AgentCreate", false);
        AgentFunctionsFixture::TearDown();
    }
};

TEST_F(AgentFrameTest, TheTraceLineFollowsAPassedCountCheckOrComesFirst) {
    OpenScene("room.scene", {{"table", Vector3()}});
    ScriptManager::SetTrace("AgentFind", true);
    ScriptManager::SetTrace("AgentCreate", true);
    ASSERT_EQ(Run("AgentFind('table')\nAgentFind('table', 2)\nAgentCreate('x', 'nowhere')"), "");
    const std::vector<Report> trace = On("ScriptOutput");
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].text, "test:1");
    EXPECT_EQ(trace[1].text, "test:3");
    // The refused count and AgentCreate's missing set, each with location and name.
    const std::vector<Report> errors = On("ScriptError");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].text.rfind("test:2: AgentFind", 0), 0u) << errors[0].text;
    EXPECT_EQ(errors[1].text.rfind("test:3: AgentCreate", 0), 0u) << errors[1].text;
}

} // namespace
