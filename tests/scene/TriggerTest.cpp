// Triggers over real agents: agents moved between frames, script callbacks
// recording what they were given.
#include <gtest/gtest.h>

#include "SelectableFixture.h"
#include "scene/Trigger.h"
#include "support/ModuleFilesFolder.h"
#include "script/ScriptObject.h"

namespace {

// Drives one trigger a frame at a time and compares the text its callbacks write to the script
// global log. A test builds the scene with Hall, opens it, calls Tables, moves agents, then calls
// Frame. Tables needs the agents to exist already, as it skips names that FindAgent does not find.
class TriggerTest : public SelectableFixture {
protected:
    void SetUp() override {
        SelectableFixture::SetUp();
        DefineCallbacks();
    }
    void DefineCallbacks() {
        // who turns an agent's table back into a name by comparing it with the globals tBob, tAnn,
        // tCarl and tDoor. Calling onIn with Bob's and the door's tables therefore adds
        // "onIn(Bob,Door) " to log, and the closing space is part of every expected text.
        ASSERT_EQ(Run("log = '' "
                      "function who(x) for _, n in ipairs({'Bob', 'Ann', 'Carl', 'Door'}) do "
                      "  if x == _G['t' .. n] then return n end end return tostring(x) end "
                      "function rec(name, ...) local s = name .. '(' "
                      "  for i = 1, select('#', ...) do s = s .. (i > 1 and ',' or '') .. who((select(i, ...))) end "
                      "  log = log .. s .. ') ' end "
                      "function BobEnteredDoor(...) rec('BobEnteredDoor', ...) end "
                      "function BobExitedDoor(...) rec('BobExitedDoor', ...) end "
                      "function AnnEnteredDoor(...) rec('AnnEnteredDoor', ...) end "
                      "function CarlEnteredDoor(...) rec('CarlEnteredDoor', ...) end "
                      "function onIn(...) rec('onIn', ...) end "
                      "function onOut(...) rec('onOut', ...) end"),
                  "");
    }
    // Door at the origin (the module's box), Bob and Ann standing away from it.
    Scene& Hall(const char* name = "hall.scene") {
        Scene& scene = Room(name, 0);
        Scene::AgentInfo* door = Add(scene, "Door");
        // Door gets its trigger keys by inheriting the module's set; DoorKey later writes single
        // keys on the runtime properties.
        EXPECT_TRUE(door->mAgentSceneProps.AddParent(mTrigger));
        Box(scene, "Bob", Vector3(10, 0, 0), Vector3(-0.25f, 0, -0.25f), Vector3(0.25f, 1, 0.25f));
        Box(scene, "Ann", Vector3(-10, 0, 0), Vector3(-0.25f, 0, -0.25f), Vector3(0.25f, 1, 0.25f));
        return scene;
    }
    // Absent names are passed over, so tests without Carl can call this too. It has to follow each
    // Open, since the globals must refer to the agents of the scene now running.
    void Tables() {
        for (const char* name : {"Bob", "Ann", "Carl", "Door"})
            if (Ptr<Agent> agent = FindAgent(String(name)))
                SetGlobalTable((std::string("t") + name).c_str(), GetScriptObjectForAgent(agent.Get()));
    }
    // The agent must exist: the lookup's result is used unchecked.
    static void MoveTo(const char* agent, Vector3 at) { FindAgent(String(agent))->GetNode()->SetLocalPosition(at); }
    static void DoorKey(const char* key, const char* value) {
        // Takes text values only; the tests that switch "Trigger Enabled" do the same write and
        // UpdateAll themselves with a bool.
        Runtime("Door").SetKeyValue<String>(String(key), String(value), true);
        PropertySet::UpdateAll();
    }
    // Clearing the log first leaves only what this one update called. An empty result means that
    // no recording callback ran, not that the occupants stayed the same.
    std::string Frame() {
        Run("log = ''");
        Seams::TriggerUpdateAll();
        return Text("log");
    }
    static Trigger* Door() { return FindAgent(String("Door"))->GetNode()->GetObjData<Trigger>(String(), false); }

};

TEST_F(TriggerTest, DefaultNamesCallWithoutArgumentsAndNamedCallbacksGetAgentAndTrigger) {
    Hall().Open();
    Tables();
    ASSERT_NE(Door(), nullptr);
    EXPECT_EQ(Frame(), "");
    // Bob's box reaches 0.25 to each side, so at 0.6 its near edge is at 0.35, inside the door's
    // edge at 0.5.
    MoveTo("Bob", Vector3(0.6f, 0, 0));  // boxes overlap by 0.15
    EXPECT_EQ(Frame(), "BobEnteredDoor() ");
    // Bob is still inside, and an enter is reported only on the update that finds him new.
    EXPECT_EQ(Frame(), "");
    MoveTo("Bob", Vector3(10, 0, 0));
    EXPECT_EQ(Frame(), "BobExitedDoor() ");

    DoorKey("Trigger Entered Callback", "onIn");
    DoorKey("Trigger Exited Callback", "onOut");
    MoveTo("Bob", Vector3());
    MoveTo("Ann", Vector3(0.1f, 0, 0));
    // Both enter in one update, and the expected text fixes their order as well: Bob, who was
    // added to the scene first, comes first.
    EXPECT_EQ(Frame(), "onIn(Bob,Door) onIn(Ann,Door) ");
    MoveTo("Ann", Vector3(-10, 0, 0));
    EXPECT_EQ(Frame(), "onOut(Ann,Door) ");
    // A name that is no function is passed over.
    DoorKey("Trigger Exited Callback", "nothingHere");
    MoveTo("Bob", Vector3(10, 0, 0));
    EXPECT_EQ(Frame(), "");
    // Bob was taken off the list though no function could be called for his exit.
    EXPECT_EQ(Door()->GetOccupantCount(), 0);
}

TEST_F(TriggerTest, ATargetNameReportsOnlyThatAgentWithTheTriggerAlone) {
    Hall().Open();
    Tables();
    DoorKey("Trigger Target Name", "Bob");
    DoorKey("Trigger Entered Callback", "onIn");
    MoveTo("Ann", Vector3());
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(Door()->GetOccupantCount(), 1);  // inside all the same
    MoveTo("Bob", Vector3());
    EXPECT_EQ(Frame(), "onIn(Door) ");
    // The name is compared exactly.
    DoorKey("Trigger Target Name", "bob");
    // BobExitedDoor is defined, so the empty log below comes from the target "bob" not matching
    // "Bob".
    MoveTo("Bob", Vector3(10, 0, 0));
    EXPECT_EQ(Frame(), "");
}

TEST_F(TriggerTest, AnAgentOfAnotherSceneEntersOnlyATriggerTargetingIt) {
    Hall().Open();
    Scene& other = Room("other.scene", 0);
    Box(other, "Carl", Vector3(), Vector3(-0.25f, 0, -0.25f), Vector3(0.25f, 1, 0.25f));
    other.Open();
    Tables();
    // Carl's box lies over the door from the start, so only his belonging to another scene keeps
    // him out.
    EXPECT_EQ(Frame(), "");
    DoorKey("Trigger Target Name", "Carl");
    // Nobody moved: the new target name alone lets Carl in at the next update.
    EXPECT_EQ(Frame(), "CarlEnteredDoor() ");
}

TEST_F(TriggerTest, DisablingFreezesTheOccupants) {
    Hall().Open();
    Tables();
    MoveTo("Bob", Vector3());
    MoveTo("Ann", Vector3());
    EXPECT_EQ(Frame(), "BobEnteredDoor() AnnEnteredDoor() ");
    Runtime("Door").SetKeyValue<bool>(String("Trigger Enabled"), false, true);
    PropertySet::UpdateAll();
    MoveTo("Bob", Vector3(10, 0, 0));
    EXPECT_EQ(Frame(), "");
    // Bob is already ten units away, yet a disabled trigger still counts him.
    EXPECT_EQ(Door()->GetOccupantCount(), 2);
    Runtime("Door").SetKeyValue<bool>(String("Trigger Enabled"), true, true);
    PropertySet::UpdateAll();
    // The comparison resumes from the kept list of Bob and Ann, so only Bob's absence is a change.
    EXPECT_EQ(Frame(), "BobExitedDoor() ");  // Ann, still inside, is not reported again
}

TEST_F(TriggerTest, ClearedOccupancyAndResetSceneStateMakeAnAgentInsideEnterAgain) {
    Scene& hall = Hall();
    hall.Open();
    Tables();
    MoveTo("Bob", Vector3());
    EXPECT_EQ(Frame(), "BobEnteredDoor() ");
    Seams::TriggerClearAllOccupancy();
    // Clearing forgot Bob without an exit, so the next update takes him for a newcomer.
    EXPECT_EQ(Frame(), "BobEnteredDoor() ");

    ResetSceneState();
    EXPECT_EQ(Trigger::GetList().mCount, 0);
    EXPECT_EQ(Selectable::GetList().mCount, 0);
    // The callbacks and the agents' tables are set up again before the second run, because Frame's
    // text depends on both.
    DefineCallbacks();
    hall.Open();
    Tables();
    MoveTo("Bob", Vector3());
    EXPECT_EQ(Frame(), "BobEnteredDoor() ");
}

TEST_F(TriggerTest, BoxesTouchingOnlyThroughARotationAreFound) {
    Scene& hall = Hall();
    // A stick along z beside the door: it reaches the door only turned along x.
    Box(hall, "Stick", Vector3(1.2f, 0.5f, 0), Vector3(-0.05f, -0.05f, -1), Vector3(0.05f, 0.05f, 1));
    hall.Open();
    Trigger* door = Door();
    // Updates directly instead of through Frame, since this test checks the occupant list and not
    // the log.
    Seams::TriggerUpdateAll();
    // Unturned, the stick spans x 1.15 to 1.25, clear of the door's edge at 0.5.
    EXPECT_EQ(door->GetOccupantCount(), 0);
    Quaternion turn;
    // A quarter turn about y lays the two-unit length along x, from 0.2 to 2.2, which overlaps the
    // door by 0.3.
    turn.SetAxisAngle(Vector3(0, 1, 0), 1.5707964f);
    FindAgent(String("Stick"))->GetNode()->SetLocalRotation(turn);
    Seams::TriggerUpdateAll();
    EXPECT_EQ(door->GetOccupantCount(), 1);
    EXPECT_TRUE(door->IsOccupant(Selectable::Of(FindAgent(String("Stick")).Get())));
}

TEST_F(TriggerTest, ADestroyedSelectableLeavesEveryOccupantList) {
    Hall().Open();
    Tables();
    MoveTo("Bob", Vector3());
    MoveTo("Ann", Vector3());
    EXPECT_EQ(Frame(), "BobEnteredDoor() AnnEnteredDoor() ");
    // Reapplied properties make a new selectable: the old one leaves silently.
    Agent::ReapplyProperties(FindAgent(String("Bob")).Get());
    // Only Ann is left: Bob's old selectable went with his old properties, before any trigger
    // update ran.
    EXPECT_EQ(Door()->GetOccupantCount(), 1);
    MoveTo("Bob", Vector3());
    EXPECT_EQ(Frame(), "BobEnteredDoor() ");
    // A destroyed agent leaves without an exit.
    Scene& hall = *FindAgent(String("Ann"))->GetScene();
    hall.QueueAgentRemoval(FindAgent(String("Ann")).Get());
    // Removal takes two steps: the agent is queued, then the queue is processed. The count below
    // is read before another update, so the removal itself must have dropped Ann.
    hall.ProcessAgentRemovals();
    EXPECT_EQ(Door()->GetOccupantCount(), 1);
    EXPECT_EQ(Frame(), "");
}

}  // namespace

namespace {

TEST_F(TriggerTest, TheThreeModuleFilesReadBackWithTheirKeysDefaultsAndParent) {
    ModuleFilesFolder folder;
    BuildModulePropertySets();
    PropertySet camera, selectable, trigger;
    // Later checks mean nothing without the files, so a failed read ends the test here.
    ASSERT_TRUE(folder.Read("module_camera.prop", camera));
    ASSERT_TRUE(folder.Read("module_selectable.prop", selectable));
    ASSERT_TRUE(folder.Read("module_trigger.prop", trigger));
    Set<String> names;
    camera.GetKeyNames(names, false);
    EXPECT_EQ(names.size(), 5u);
    // Emptied between files so that each count covers one file's keys.
    names.clear();
    selectable.GetKeyNames(names, false);
    EXPECT_EQ(names.size(), 4u);
    names.clear();
    trigger.GetKeyNames(names, false);
    EXPECT_EQ(names.size(), 8u);
    EXPECT_TRUE(trigger.HasParent(mSelectable, false));
    EXPECT_FALSE(selectable.HasParent(mSelectable, false));

    const std::pair<const char*, float> floats[] = {
        {"Field of View", 60.0f}, {"Clip Plane - Near", 0.01f}, {"Clip Plane - Far", 200.0f}};
    for (const auto& [key, value] : floats) {
        // Starts at a value no row expects, so a read that leaves it untouched fails. The bools
        // and the text below likewise start at the opposite of what is expected.
        float got = -1.0f;
        EXPECT_TRUE(camera.GetKeyValue<float>(String(key), got, false)) << key;
        EXPECT_EQ(got, value) << key;
    }
    bool push = true, cull = false;
    EXPECT_TRUE(camera.GetKeyValue<bool>(String("Camera Push"), push, false));
    EXPECT_TRUE(camera.GetKeyValue<bool>(String("Cull Objects"), cull, false));
    EXPECT_FALSE(push);
    EXPECT_TRUE(cull);

    Vector3 v;
    EXPECT_TRUE(selectable.GetKeyValue<Vector3>(String("Extents Min"), v, false));
    EXPECT_EQ(v.x, -0.5f);
    EXPECT_EQ(v.y, -0.5f);
    EXPECT_TRUE(trigger.GetKeyValue<Vector3>(String("Extents Min"), v, false));
    // The trigger's box stands on its origin, y from 0 to 1, where the selectable's starts at
    // -0.5. As v is reused, a stale value would fail here.
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_TRUE(trigger.GetKeyValue<Vector3>(String("Extents Max"), v, false));
    EXPECT_EQ(v.y, 1.0f);
    Color c;
    EXPECT_TRUE(selectable.GetKeyValue<Color>(String("Selection Color"), c, false));
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_TRUE(trigger.GetKeyValue<Color>(String("Selection Color"), c, false));
    EXPECT_EQ(c.g, 0.25f);
    bool game = true, enabled = false, selectableGame = false;
    EXPECT_TRUE(trigger.GetKeyValue<bool>(String("Game Selectable"), game, false));
    EXPECT_TRUE(trigger.GetKeyValue<bool>(String("Trigger Enabled"), enabled, false));
    EXPECT_TRUE(selectable.GetKeyValue<bool>(String("Game Selectable"), selectableGame, false));
    EXPECT_FALSE(game);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(selectableGame);
    String text("x");
    EXPECT_TRUE(trigger.GetKeyValue<String>(String("Trigger Target Name"), text, false));
    EXPECT_TRUE(text.empty());
}

}  // namespace
