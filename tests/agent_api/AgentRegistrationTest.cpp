// The two agent categories: every landed function a global of the script state
// with its four texts, in the categories' fixed order, texts null until
// registered.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "agent_api/AgentFunctionRegObject.h"
#include "script/ScriptFixture.h"

namespace {

// The registration order, written out here independently of the engine's list.
const std::vector<std::string> kAgentOrder = {
    "AgentCreate", "AgentDuplicate", "AgentDestroy", "AgentAtCursorPos", "AgentIsUnderCursor", "AgentAtScreenPos",
    "AgentAttach", "AgentAttachToNode", "AgentDetach", "AgentCollide", "AgentContaining", "AgentFind",
    "AgentExists", "AgentGetPos", "AgentSetPos", "AgentGetRot", "AgentSetRot", "AgentIncYRot",
    "AgentGetForwardVec", "AgentGetRightVec", "AgentGetName", "AgentSetName", "AgentIsAncestor",
    "AgentGetParent", "AgentHasChild", "AgentGetChild", "AgentGetChildren", "AgentGetScreenPos",
    "AgentGetSelectionScreenPos", "AgentGetWorldRot", "AgentSetWorldRot", "AgentGetWorldPos", "AgentSetWorldPos",
    "AgentSetWorldPosFromScreenPos", "AgentGetWorldPosFromScreenPos", "AgentSetWorldPosFromCursorPos",
    "AgentGetWorldPosFromCursorPos", "AgentHide", "AgentInsert", "AgentIsHidden", "AgentFacePos",
    "AgentGetProperties", "AgentGetSceneProperties", "AgentGetClassProperties", "AgentGetProperty",
    "AgentHasProperty", "AgentSetProperty", "AgentRemovePropertyKeyValues", "AgentImportPropertyKeyValues",
    "AgentImportAgentPropertyKeyValues", "AgentIsParentProperty", "AgentRestore", "AgentSetSelectable",
    "AgentGetCamera", "AgentEnableMover", "AgentGetScene", "AgentGetPixelScale", "AgentDistanceToAgent",
    "AgentGetSelectionCenter", "AgentLocalToWorld", "AgentWorldToLocal", "AgentRotateToWorld",
    "AgentRotateToLocal", "AgentGetAnglesTo", "AgentIsOnScreen"};
// The names stand in registration order, and the position in the list is the function's place,
// counted from one: AgentToActor is second here and its LuaActingPlace value is 2. The same holds
// for kAgentOrder, where AgentSetName is the 22nd entry and AgentIsOnScreen the 65th. A function
// added in the middle moves the places of those behind it, so the numbers checked in the first
// test move as well.
const std::vector<std::string> kActingOrder = {"ActorToAgent", "AgentToActor"};

// Prototype and help of the functions landed so far.
const std::map<std::string, std::pair<const char*, const char*>> kTexts = {
    {"AgentCreate",
     {"agent AgentCreate(agent_name,prop_set)",
      "Create an agent with the given name and properties.\nOptional 3rd parameter: position.\nOptional 4th "
      "parameter: rotation.\nOptional 5th parameters: scene.\nOptional 6th parameter: hidden"}},
    {"AgentDestroy", {"nil AgentDestroy(agent)", "Destroy an agent."}},
    {"AgentFind", {"agent AgentFind(agent_name)", "Find the agent with the given name"}},
    {"AgentExists", {"bool AgentExists(agent_name)", "Does the agent with the given name exist"}},
    {"AgentGetName", {"string AgentGetName(agent)", "Get the name of the agent."}},
    {"AgentSetName", {"nil AgentSetName(agent,newName)", "Set the name of the agent."}},
    {"AgentAttach",
     {"nil AgentAttach(agent,agent_to_attach_to)",
      "Attach one agent to another.\nOptional 3rd parameter is a boolean: true (default) preserves world position."}},
    {"AgentAttachToNode",
     {"nil AgentAttachToNode(agent,agent_to_attach_to,node_to_attach_to)",
      "Attach one agent to another agent's node.\n"}},
    {"AgentDetach",
     {"nil AgentDetach(agent)",
      "Detach an agent.\nOptional 2nd parameter is a boolean: true (default) preserves world position."}},
    {"AgentIsAncestor",
     {"bool AgentIsAncestor(agent,ancestorAgent)",
      "Returns true if ancestorAgent is found to be an ancestor of agent."}},
    {"AgentGetParent", {"agent AgentGetParent(agent)", "Get the agent's parent."}},
    {"AgentHasChild", {"bool AgentHasChild(agent)", "Returns true if the agent has at least one child attached."}},
    {"AgentGetChild",
     {"agent AgentGetChild(agent)",
      "Returns the immediate child attached to the agent.  Note that if this agent has multiple children, it does "
      "not return them all."}},
    {"AgentGetChildren",
     {"table AgentGetChildren(agent)",
      "Returns all immediate children attached to the agent, which is not necessarily all descendents."}},
    {"AgentGetPos", {"Vector3 AgentGetPos(agent)", "Get the position of the agent."}},
    {"AgentSetPos", {"nil AgentSetPos(agent,pos)", "Set the position of the agent."}},
    {"AgentGetRot",
     {"Vector3 AgentGetRot(agent)",
      "Get the rotation of the agent.Optional 2nd parameter is the name of a skeleton node"}},
    {"AgentSetRot",
     {"nil AgentSetRot(agent,rot)",
      "Set the rotation of the agent.\nOptional 3rd parameter is the name of a skeleton node"}},
    {"AgentIncYRot", {"nil AgentIncYRot(agent,degrees)", "Increment the Y axis rotation of the agent"}},
    {"AgentGetForwardVec", {"Vector3 AgentGetForwardVec(agent)", "Get the agent's forward vector."}},
    {"AgentGetRightVec", {"Vector3 AgentGetRightVec(agent)", "Get the agent's right vector."}},
    {"AgentGetWorldRot", {"Vector3 AgentGetWorldRot(agent)", "Get the world rotation of the agent."}},
    {"AgentSetWorldRot", {"nil AgentSetWorldRot(agent,rot)", "Set the world rotation of the agent."}},
    {"AgentGetWorldPos",
     {"Vector3 AgentGetWorldPos(agent)",
      "Get the world position of the agent.Optional second parameter is the name of the skeleton node to ge"
      "t the world position of"}},
    {"AgentSetWorldPos", {"nil AgentSetWorldPos(agent,pos)", "Set the world position of the agent."}},
    {"AgentAtCursorPos",
     {"agent AgentAtCursorPos()",
      "Find the agent, if any, at the cursor's position.\nDEPRICIATED: Use CursorGetAgent instead"}},
    {"AgentIsUnderCursor",
     {"bool AgentIsUnderCursor(agent)",
      "Returns whether the given agent is underneath the cursor, regardless              of whether it is o"
      "bscured by another agent"}},
    {"AgentAtScreenPos", {"agent AgentAtScreenPos(pos)", "Find the agent, if any, at the given screen position."}},
    {"AgentGetScreenPos", {"Vector3 AgentGetScreenPos(agent)", "Get the screen position of the agent."}},
    {"AgentGetSelectionScreenPos",
     {"Vector3 AgentGetSelectionScreenPos(agent)",
      "Get the screen position of the agent."}},
    {"AgentSetWorldPosFromScreenPos",
     {"nil AgentSetWorldPosFromScreenPos(agent,pos,z_depth)",
      "Get a world position using the agent's view camera and the indicated screen position."}},
    {"AgentGetWorldPosFromScreenPos",
     {"Vector3 AgentGetWorldPosFromScreenPos(agent,pos,z_depth)",
      "Get a world position using the agent's view camera and the indicated screen position."}},
    {"AgentSetWorldPosFromCursorPos",
     {"nil AgentSetWorldPosFromCursorPos(agent)",
      "Set the world position of the agent based on the cursor's screen pos."}},
    {"AgentGetWorldPosFromCursorPos",
     {"pos AgentGetWorldPosFromCursorPos(agent)",
      "Get the world position of the agent based on the cursor's screen pos."}},
    {"AgentCollide", {"bool AgentCollide(agent1,agent2)", "See if one agent is colliding with another."}},
    {"AgentContaining", {"bool AgentContaining(agent1,agent2)", "See if one agent1 contains agent2."}},
    {"AgentGetCamera", {"agent AgentGetCamera(agent)", "Get the camera agent the given agent is viewed through."}},
    {"AgentGetScene",
     {"scene AgentGetScene(agent)",
      "Get the scene associated with agent (agent can be the name or the object."}},
    {"AgentGetPixelScale", {"float AgentGetPixelScale(agent)", "Get the agent perspective pixel scale"}},
    {"AgentDistanceToAgent",
     {"float AgentDistanceToAgent(agent1,agent2)",
      "Get the distance from one agent to another "}},
    {"AgentGetSelectionCenter",
     {"Vector3 AgentGetSelectionCenter(agent,bWorld)",
      "Get the relative center of the selection volume."}},
    {"AgentLocalToWorld",
     {"Vector3 AgentLocalToWorld(agent,localVector)",
      "Transform the vector3 to world coordinates."}},
    {"AgentWorldToLocal",
     {"Vector3 AgentWorldToLocal(agent,worldVector)",
      "Transform the vector3 to local coordinates."}},
    {"AgentRotateToWorld",
     {"Vector3 AgentRotateToWorld(agent,localVector)",
      "Rotate the vector3 to world coordinates."}},
    {"AgentRotateToLocal",
     {"Vector3 AgentRotateToLocal(agent,worldVector)",
      "Transform the vector3 to local coordinates."}},
    {"AgentGetAnglesTo",
     {"yaw_then_pitch AgentGetAnglesTo(agent,worldVector)",
      "Get the yaw (left-right) and pitch (up-down) angles to the world positon.\nThese angles are relative"
      " to the agent,\nyaw goes from -180 degress (far right) to 180 (far left)Optional third parameter is "
      "an offset from the agent's world position"}},
    {"AgentIsOnScreen", {"bool AgentIsOnScreen(agent)", "Is the agent on the screen at the moment?"}},
    {"AgentHide",
     {"nil AgentHide(agent,bHide)",
      "Hide or show the given agent.  Optional third parameter for hiding the agent's children (and grandchildren, "
      "and...) defaults to false"}},
    {"AgentIsHidden", {"bool AgentIsHidden(agent)", "Is the given agent hidden?"}},
    {"AgentInsert",
     {"nil AgentInsert(agent,agentInsertBefore)", "Insert an agent before another agent in the scene list."}},
    {"AgentFacePos", {"nil AgentFacePos(agent,position)", "Face toward a position."}},
    {"AgentRestore",
     {"nil AgentRestore(agent)",
      "Restore agent's position, orientation and visibility.Optional 2nd parameter is the capture type (1 = "
      "position, 2 = visibility)."}},
    {"AgentSetSelectable",
     {"nil AgentSetSelectable(agent,bSelectable)", "Set this agent as game selectable or not."}},
    {"AgentEnableMover",
     {"nil AgentEnableMover(agent,onOff)", "Enable the absolute and relative animation movement"}},
    {"AgentGetProperties", {"resource AgentGetProperties(agent)", "Get the properties object for this agent"}},
    {"AgentGetSceneProperties",
     {"resource AgentGetSceneProperties(agent)", "Get the properties object for this agent"}},
    {"AgentGetClassProperties",
     {"resource AgentGetClassProperties(agent)", "Get the class properties object for this agent"}},
    {"AgentGetProperty", {"value AgentGetProperty(agent,property_key)", "Get a key value of an agent property."}},
    {"AgentHasProperty", {"bool AgentHasProperty(agent,property_key)", "Does the agent have the given property."}},
    {"AgentSetProperty",
     {"nil AgentSetProperty(agent,property_key,property_value)", "Set a key value of an agent property."}},
    {"AgentIsParentProperty",
     {"bool AgentIsParentProperty(agent,props)", "Returns true if the props is a parent in the agent's properites."}},
    {"AgentImportPropertyKeyValues",
     {"nil AgentImportPropertyKeyValues(agent,sourcePropertySet,keysFromPropertySet)",
      "Import the property values from property set \"sourcePropertySet\" thatare keys derived from property set "
      "\"keysFromPropertySet\"\nie: agent \"foo\" wants to import the \"module_selectable\" properties from agent "
      "\"bar\":\n    AgentImportProperties( \"foo\", AgentGetProperies(\"bar\"), \"module_selectable.prop\" )\nIf "
      "keysFromPropertySet is not specified, uses all keys from sourPropertySet properties. "}},
    {"AgentImportAgentPropertyKeyValues",
     {"nil AgentImportAgentPropertyKeyValues(destAgent,sourceAgent,keysFromPropertySet)",
      "Importe the property values from agent \"sourceAgent\" properties into agent \"destAgent\" properties, but "
      "only import the keys that exist in property set \"keysFromPropertySet\".  If keysFromPropertySet is not "
      "specified, uses the sourceAgent's properties.\n"}},
    {"AgentRemovePropertyKeyValues",
     {"nil AgentRemovePropertyKeyValues(agent,sourcePropertySet,keysFromPropertySet)",
      "Removes the property values from property set \"sourcePropertySet\" thatare keys derived from property set "
      "\"keysFromPropertySet\"\nIf keysFromPropertySet is not specified, uses all keys from sourcePropertySet "
      "properties. "}},
    {"AgentDuplicate",
     {"dupAgent AgentDuplicate(agent_name,copy_from_agent)",
      "Create an agent with name agent_name based on copy_from_agent."}},
    {"ActorToAgent", {"string ActorToAgent(actorName)", "Return the agent name corresponding to the given actor"}},
    {"AgentToActor", {"string AgentToActor(agentName)", "Return the actor name corresponding to the given agent"}},
};

// Reads the function lists through the script state L that the base fixture provides. The two
// helpers work as a pair: CheckList returns the names as the list holds them, and Landed returns
// the same names as the written-out order would have them, so comparing the two results tests the
// order.
class AgentRegistrationTest : public ScriptFixture {
protected:
    // The names of `list` in order, each checked against the state and its texts.
    std::vector<std::string> CheckList(LuaFunctionList& list, const char* category) {
        // Collects the names in walking order, without sorting or removing repeats, because the
        // caller compares this sequence with the fixed order.
        std::vector<std::string> names;
        // Follows the links from the head until Next gives null, so an empty list returns no names
        // and checks nothing. The checks in the loop are EXPECT and not ASSERT: a fatal googletest
        // assertion returns without a value, which does not compile in a function that returns a
        // vector, and going on also reports the faults of later records in the same run.
        for (LuaFunctionRegObject* r = list.mpHead; r; r = LuaFunctionList::Next(r)) {
            EXPECT_NE(r->mName, nullptr);
            // A record with no name has not been registered. It has to be left here, because the
            // trace, the string built from the name and the lookup of the global below would all
            // read through the null pointer.
            if (!r->mName) continue;
            // Adds the function's name to the message of a failing check until the end of this
            // pass, since the checks below would otherwise not say which record they were looking
            // at.
            SCOPED_TRACE(r->mName);
            names.push_back(r->mName);
            // Compares characters, because the expected category comes in as a separate literal.
            // That the records of the agent list also share one pointer is checked by the first
            // test.
            EXPECT_STREQ(r->mCategory, category);
            // Pushes the global of that name, or nil when there is none. lua_tocfunction then
            // gives null for anything that is not a C function, so a missing global and one
            // overwritten by a script value both fail the comparison with the record's own
            // function.
            lua_getglobal(L, r->mName);
            EXPECT_EQ(lua_tocfunction(L, -1), r->GetFunction());
            // Takes the pushed global off again, so that the stack is as high after the pass as
            // before it, however many records the list has.
            lua_pop(L, 1);
            // Registering also enters the record in the manager's set, which is a different
            // container from the linked list walked here. A record that is linked but absent from
            // the set fails at this point.
            EXPECT_TRUE(ScriptManager::GetRegistrationSet().count(r));
            auto texts = kTexts.find(r->mName);
            EXPECT_NE(texts, kTexts.end());
            // The end iterator must not be dereferenced, so a function without an entry in kTexts
            // is reported above and its two text comparisons are left out. Its name is already in
            // the result and still counts in the order check.
            if (texts == kTexts.end()) continue;
            EXPECT_STREQ(r->mPrototype, texts->second.first);
            EXPECT_STREQ(r->mHelp, texts->second.second);
        }
        // Holds the names of the records that had one. A record skipped for its null name is
        // missing here, which also makes the total in the first test too small.
        return names;
    }
    // `order` kept to the names of `landed`.
    static std::vector<std::string> Landed(const std::vector<std::string>& order,
                                           const std::vector<std::string>& landed) {
        // Built from the outer loop over `order`, so the result follows the fixed order whatever
        // the order of `landed`. With order A, B, C and landed C, A the result is A, C, which
        // differs from C, A and so shows the misplaced record.
        std::vector<std::string> kept;
        // Compares each ordered name with each landed one, which is quick enough for lists of this
        // size. Names of `order` that have not landed add nothing, so a partly filled category can
        // still pass. A landed name that `order` lacks is dropped, which makes the result shorter
        // than the list and fails the caller's comparison.
        for (const std::string& name : order)
            for (const std::string& l : landed)
                if (l == name) kept.push_back(name);
        return kept;
    }
};

// Takes three steps that cover for each other. CheckList looks at single records, the comparison
// with Landed looks at their sequence, and the total finds functions that are absent altogether.
TEST_F(AgentRegistrationTest, EveryLandedFunctionIsAGlobalWithItsTextsInTheFixedOrder) {
    // The category text is written out as a literal and not taken from the engine's constant, so a
    // change of that constant shows up here.
    const std::vector<std::string> agent = CheckList(LuaAgentFunctions, "LuaAgent");
    const std::vector<std::string> acting = CheckList(LuaActingFunctions, "LuaActing");
    // Both sides come from the same list, the right one rearranged into the fixed order. They are
    // equal when no record is out of place and no name is unknown to kAgentOrder, but a missing
    // function would not show.
    EXPECT_EQ(agent, Landed(kAgentOrder, agent));
    EXPECT_EQ(acting, Landed(kActingOrder, acting));
    // Closes that gap: CheckList has found an entry in kTexts for each name, so a smaller total
    // means that some entry has no function behind it. With 65 agent entries and 2 acting ones the
    // sum has to be 67. A new function therefore needs its entry in kTexts and its name in the
    // order list together.
    EXPECT_EQ(agent.size() + acting.size(), kTexts.size());
    // One shared text per category.
    for (LuaFunctionRegObject* r = LuaAgentFunctions.mpHead; r; r = LuaFunctionList::Next(r))
        EXPECT_EQ(r->mCategory, LuaAgentFunctions.mpHead->mCategory);
    // The engine's places are the written-out order.
    EXPECT_EQ(int(LuaAgentPlace::AgentSetName), 22);
    // AgentIsOnScreen is the last of the 65 names in kAgentOrder. With AgentSetName in the middle
    // and this one at the end, a place added or removed before either of them changes a checked
    // number.
    EXPECT_EQ(int(LuaAgentPlace::AgentIsOnScreen), 65);
    // The acting category counts its places on its own, starting again at one, so this is 2 and
    // does not continue after 65.
    EXPECT_EQ(int(LuaActingPlace::AgentToActor), 2);
}

// Returns 0, which tells Lua that no results were pushed. The test below never calls it and uses
// its address alone, to recognise the function again when it reads the global.
int Nothing(lua_State*) { return 0; }

// Follows two records through their life: construction links them into the list by place but
// leaves their fields empty, and Register then fills the fields and makes the global. Keeping the
// two apart allows records to be constructed before there is a script state to register with.
TEST_F(AgentRegistrationTest, TextsAreNullUntilRegisteredAndAnyLinkOrderGivesTheListOrder) {
    // A list of the test's own, so the engine's two lists keep their records and the first test's
    // total is not disturbed. It is declared before the records and therefore destroyed after
    // them.
    LuaFunctionList list;
    // Made out of order, as records of several files may be.
    AgentFunctionRegObject late(list, int(LuaAgentPlace::AgentSetName), "TestLate", "nil TestLate()",
                                kLuaAgentCategoryText, "late", &Nothing);
    // Constructed second but given the place of AgentCreate, which comes before that of
    // AgentSetName. The list has to put it in front of the record already there, where simple
    // appending would leave it last.
    AgentFunctionRegObject early(list, int(LuaAgentPlace::AgentCreate), "TestEarly", "nil TestEarly()",
                                 kLuaAgentCategoryText, "early", &Nothing);
    // The braces need elements of one type, hence the casts of both addresses to the base class
    // that declares the checked fields.
    for (LuaFunctionRegObject* r : {static_cast<LuaFunctionRegObject*>(&early), static_cast<LuaFunctionRegObject*>(&late)}) {
        // The constructor was handed all four texts, yet the public fields still read null. Code
        // that looks at a record before registration therefore has to expect null here.
        EXPECT_EQ(r->mName, nullptr);
        EXPECT_EQ(r->mPrototype, nullptr);
        EXPECT_EQ(r->mCategory, nullptr);
        EXPECT_EQ(r->mHelp, nullptr);
        EXPECT_FALSE(r->mTrace);
    }
    ScriptManager::SetTrace("TestLate", true); // no name yet: nothing matches
    // The name was given to the constructor, but the search goes by mName, which is still null, so
    // the switch stays off.
    EXPECT_FALSE(late.mTrace);
    // No call besides the two constructors has touched the list, so linking and ordering happen
    // during construction.
    EXPECT_EQ(list.mpHead, &early);
    // Register takes no arguments: the record already holds its texts and its function. Walking by
    // the links registers in list order, early before late.
    for (LuaFunctionRegObject* r = list.mpHead; r; r = LuaFunctionList::Next(r)) r->Register();
    EXPECT_STREQ(early.mName, "TestEarly");
    EXPECT_STREQ(late.mPrototype, "nil TestLate()");
    // Compares pointers, not characters: the record has to keep the shared category text itself
    // and no copy of it. The neighbouring checks compare characters, as their texts are literals
    // of this test.
    EXPECT_EQ(late.mCategory, kLuaAgentCategoryText);
    EXPECT_STREQ(late.mHelp, "late");
    // Shows that Register reached the same script state that the fixture exposes as L, and that
    // the global carries the function passed to the constructor.
    lua_getglobal(L, "TestLate");
    EXPECT_EQ(lua_tocfunction(L, -1), &Nothing);
    lua_pop(L, 1);
    // Register put the addresses of both records into the manager's set, which outlives this test.
    // The records are locals that end with the function, so without these two erasures the set
    // would keep dangling pointers for whichever code walks it next.
    ScriptManager::GetRegistrationSet().erase(&early);
    ScriptManager::GetRegistrationSet().erase(&late);
}

} // namespace
