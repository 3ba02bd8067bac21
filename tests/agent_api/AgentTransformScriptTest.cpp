// Placement functions as scripts call them: rotations through Euler degrees,
// turns about the agent's own Y, local and world positions and rotations of
// attached agents, joints through a lookup over hand-made nodes, and the
// conversions and angles between an agent's frame and the world.
#include <cstring>
#include <utility>

#include "AgentFunctionsFixture.h"
#include "AgentLuaValues.h"
#include "agent_api/AgentScriptValues.h"
#include "core/Seams.h"
#include "scene/Node.h"

namespace {

class AgentTransformTest : public AgentLuaValues<AgentFunctionsFixture> {
protected:
    void TearDown() override {
        for (Ptr<Node>& node : mNodes) {
            node->Detach(false);
            node->SetAgent(nullptr);
        }
        mNodes.clear();
        sOwner = nullptr;
        sHand = nullptr;
        AgentLuaValues<AgentFunctionsFixture>::TearDown();
    }
    // The lookup tests install: only "Hand" below the owner's node.
    static Node* FindHand(Node* node, const String& name) {
        return node && node == sOwner && std::strcmp(name.c_str(), "Hand") == 0 ? sHand : nullptr;
    }
    Node* MakeHand(const char* agent) {
        mNodes.push_back(Node::Create());
        Node* hand = mNodes.back().Get();
        hand->mName = "Hand";
        hand->SetAgent(Find(agent));
        hand->AttachTo(Find(agent)->GetNode().Get(), false);
        return hand;
    }

    static inline Node* sOwner = nullptr;
    static inline Node* sHand = nullptr;
    std::vector<Ptr<Node>> mNodes;
};

TEST_F(AgentTransformTest, RotationsGoThroughEulerDegreesAndTurnsAreAboutTheAgentsOwnY) {
    OpenScene("room.scene", {{"a", Vector3(1, 2, 3)}, {"b", Vector3()}, {"t", Vector3()}});
    ASSERT_EQ(Run("AgentSetRot('a', {x = 30, y = 40, z = 50})"), "");
    EXPECT_EQ(Eval("v(AgentGetRot('a'))"), "30 40 50");
    // Unattached: local and world agree.
    EXPECT_EQ(Eval("v(AgentGetWorldRot('a'))"), "30 40 50");
    EXPECT_EQ(Eval("v(AgentGetWorldPos('a'))"), Eval("v(AgentGetPos('a'))"));

    // Missing fields read as 0; right is minus X.
    ASSERT_EQ(Run("AgentSetRot('a', {y = 90})"), "");
    EXPECT_EQ(Eval("v(AgentGetForwardVec('a'))"), "1 0 0");
    EXPECT_EQ(Eval("v(AgentGetRightVec('a'))"), "0 0 1");
    ASSERT_EQ(Run("AgentSetRot('a', V(0, 0, 0))"), "");
    EXPECT_EQ(Eval("v(AgentGetRightVec('a'))"), "-1 0 0");

    // Tilted about X: one turn of 90 makes the old left (minus the right), +X,
    // the forward direction; a turn about the world's Y would leave it tilted.
    // Four turns come back to the start.
    ASSERT_EQ(Run("AgentSetRot('t', V(30, 0, 0))  f0 = v(AgentGetForwardVec('t'))  r0 = "
                  "AgentGetRightVec('t')"
                  "  AgentIncYRot('t', 90)"),
              "");
    EXPECT_EQ(Eval("v(AgentGetForwardVec('t'))"), Eval("v({x = -r0.x, y = -r0.y, z = -r0.z})"));
    EXPECT_EQ(Eval("v(AgentGetForwardVec('t'))"), "1 0 0");
    ASSERT_EQ(Run("AgentIncYRot('t', 90)  AgentIncYRot('t', 90)  AgentIncYRot('t', 90)"), "");
    EXPECT_EQ(Eval("v(AgentGetForwardVec('t'))"), Eval("f0"));
    EXPECT_EQ(Eval("v(AgentGetRightVec('t'))"), Eval("v(r0)"));
    EXPECT_EQ(Eval("v(AgentGetRot('t'))"), "30 0 0");
    // A degree argument that is no number is reported and turns nothing.
    ASSERT_EQ(Run("AgentIncYRot('t', {})"), "");
    EXPECT_EQ(Eval("v(AgentGetRot('t'))"), "30 0 0");
    EXPECT_EQ(Errors(), 1u);
}

// At Y = +-90 the Z angle comes back 0 and X takes it over, and the angles
// read back, set again, give the same rotation: scripts copy and restore
// rotations so. Local and world readings alike; b hangs below a turned parent.
TEST_F(AgentTransformTest, RotationsReadBackAtYOfPlusOrMinus90RebuildTheSameRotation) {
    OpenScene("room.scene", {{"a", Vector3()}, {"b", Vector3()}, {"p", Vector3()}});
    ASSERT_EQ(Run("AgentSetRot('p', V(0, 30, 15))  AgentAttach('b', 'p')"), "");
    const Vector3 forward(0, 0, 1), up(0, 1, 0);
    struct Reading {
        const char* get;
        const char* set;
        bool world;
    };
    for (const Reading& reading :
         {Reading{"AgentGetRot", "AgentSetRot", false}, Reading{"AgentGetWorldRot", "AgentSetWorldRot", true}})
        for (const char* y : {"90", "-90"})
            for (const auto& [x, z] : {std::pair{"10", "20"}, {"30", "0"}, {"160", "0"}, {"0", "-120"}, {"-45", "90"}}) {
                const std::string angles = std::string(x) + ", " + y + ", " + z;
                const std::string set = std::string(reading.set);
                ASSERT_EQ(Run(set + "('a', V(" + angles + "))  back = " + reading.get + "('a')  " + set +
                              "('b', back)"),
                          "");
                SCOPED_TRACE(std::string(reading.get) + " " + angles);
                // Forward and up of the rotation the function sets and reads.
                auto turned = [&reading](const char* name, const Vector3& axis) {
                    Node* node = Find(name)->GetNode().Get();
                    return (reading.world ? node->GetWorldTransform().mRot : node->mLocal.mRot) * axis;
                };
                EXPECT_EQ(Eval("r(back.z)"), "0");
                EXPECT_EQ(Eval("r(back.y)"), y);
                EXPECT_TRUE(Near(turned("b", forward), turned("a", forward)));
                EXPECT_TRUE(Near(turned("b", up), turned("a", up)));
            }
    // (30, -90, 0) looks along (-0.866, -0.5, 0), read back or not.
    ASSERT_EQ(Run("AgentSetRot('a', V(30, -90, 0))  AgentSetRot('a', AgentGetRot('a'))"), "");
    EXPECT_EQ(Eval("v(AgentGetForwardVec('a'))"), "-0.866 -0.5 0");
    EXPECT_EQ(Errors(), 0u);
}

// Positions come back equal to the literals a script placed the agent at.
TEST_F(AgentTransformTest, PositionsComeBackEqualToTheLiteralsTheyWereSetFrom) {
    OpenScene("room.scene", {{"a", Vector3(1, 2, 3)}});
    ASSERT_EQ(Run("misses = ''\n"
                  "for _, x in ipairs({0.7, 0.1, 2.5e-2, 1e-3}) do\n"
                  "  AgentSetPos('a', V(x, -x, x))  local p = AgentGetPos('a')\n"
                  "  AgentSetWorldPos('a', V(-x, x, x))  local w = AgentGetWorldPos('a')\n"
                  "  if not (p.x == x and p.y == -x and p.z == x and w.x == -x and w.y == x) then\n"
                  "    misses = misses .. x .. ' '\n"
                  "  end\n"
                  "end"),
              "");
    EXPECT_EQ(Text("misses"), "");
}

TEST_F(AgentTransformTest, AttachedAgentsReadAndSetTheWorldThroughTheirParent) {
    OpenScene("room.scene", {{"p", Vector3(10, 0, 0)}, {"c", Vector3(10, 0, 1)}});
    ASSERT_EQ(Run("AgentSetRot('p', V(0, 90, 0))  AgentAttach('c', 'p')"), "");
    // Kept in the world: one unit forward of an unturned parent is one unit to
    // the turned parent's right, -X in its frame.
    EXPECT_EQ(Eval("v(AgentGetWorldPos('c'))"), "10 0 1");
    EXPECT_EQ(Eval("v(AgentGetPos('c'))"), "-1 0 0");

    ASSERT_EQ(Run("AgentSetWorldPos('c', V(1, 2, 3))"), "");
    EXPECT_EQ(Eval("v(AgentGetWorldPos('c'))"), "1 2 3");
    EXPECT_EQ(Eval("v(AgentGetPos('c'))"), "-3 2 -9");
    ASSERT_EQ(Run("AgentSetPos('c', V(0, 0, 2))"), "");
    EXPECT_EQ(Eval("v(AgentGetWorldPos('c'))"), "12 0 0");

    for (const char* angle : {"0", "45"}) {
        ASSERT_EQ(Run(std::string("AgentSetWorldRot('c', V(0, ") + angle + ", 0))"), "");
        EXPECT_EQ(Eval("v(AgentGetWorldRot('c'))"), std::string("0 ") + angle + " 0");
        EXPECT_EQ(Eval("v(AgentGetRot('c'))"),
                  std::string("0 ") + (angle[0] == '0' ? "-90" : "-45") + " 0");
    }
    // Forward is in the parent's frame: the local rotation's.
    ASSERT_EQ(Run("AgentSetWorldRot('c', V(0, 90, 0))"), "");
    EXPECT_EQ(Eval("v(AgentGetForwardVec('c'))"), "0 0 1");
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(AgentTransformTest, BadVectorsReportAndReadAsZeroAndUnresolvedAgentsGiveNothing) {
    OpenScene("room.scene", {{"a", Vector3(1, 2, 3)}});
    ASSERT_EQ(Run("AgentSetRot('a', V(0, 90, 0))"), "");
    const char* bad[] = {"AgentSetPos('a', true)", "AgentSetRot('a', true)",
                         "AgentSetWorldPos('a', true)", "AgentSetWorldRot('a', true)"};
    for (const char* call : bad) {
        Reports().clear();
        ASSERT_EQ(Run("AgentSetPos('a', V(1, 2, 3))  AgentSetRot('a', V(0, 90, 0))  " +
                      std::string(call)),
                  "");
        EXPECT_EQ(Errors(), 1u) << call;
    }
    EXPECT_EQ(Eval("v(AgentGetPos('a'))"), "1 2 3");
    EXPECT_EQ(Eval("v(AgentGetRot('a'))"), "0 0 0");
    ASSERT_EQ(Run("AgentSetPos('a', true)"), "");
    EXPECT_EQ(Eval("v(AgentGetPos('a'))"), "0 0 0");

    Reports().clear();
    for (const char* getter : {"AgentGetPos", "AgentGetRot", "AgentGetWorldRot", "AgentGetWorldPos",
                               "AgentGetForwardVec", "AgentGetRightVec"})
        EXPECT_EQ(Eval(std::string(getter) + "('nobody')"), "nil") << getter;
    for (const char* setter :
         {"AgentSetPos('nobody', V(1, 2, 3))", "AgentSetRot('nobody', V(1, 2, 3))",
          "AgentSetWorldRot('nobody', V(1, 2, 3))", "AgentSetWorldPos('nobody', V(1, 2, 3))",
          "AgentIncYRot('nobody', 90)", "AgentSetRot('nobody', true)"})
        EXPECT_EQ(Eval("select('#', " + std::string(setter) + ")"), "0") << setter;
    // Each name of no agent is reported by the conversion; the bad rotation is
    // read whether or not the agent resolves.
    EXPECT_EQ(Errors(), 13u);
    // Wrong counts: a report and no value.
    Reports().clear();
    EXPECT_EQ(Eval("select('#', AgentGetPos('a', 1))"), "0");
    EXPECT_EQ(Eval("select('#', AgentSetWorldPos('a'))"), "0");
    EXPECT_EQ(Errors(), 2u);
}

TEST_F(AgentTransformTest, JointsResolveThroughTheLookupAndUnknownOnesGiveZeroOrNil) {
    OpenScene("room.scene", {{"b", Vector3(5, 0, 0)}});
    Node* hand = MakeHand("b");
    hand->SetLocalPosition(Vector3(0, 3, 0));
    hand->SetLocalRotation(EulerDegreesToQuaternion(Vector3(0, 90, 0)));
    // With the engine's lookup and no skeleton on the agent: no joint.
    EXPECT_EQ(Eval("v(AgentGetRot('b', 'Hand'))"), "0 0 0");
    EXPECT_EQ(Eval("v(AgentGetWorldPos('b', 'Hand'))"), "nil");
    ASSERT_EQ(Run("AgentSetRot('b', V(45, 0, 0), 'Hand')"), "");
    EXPECT_EQ(Eval("v(AgentGetRot('b'))"), "0 0 0");

    sOwner = Find("b")->GetNode().Get();
    sHand = hand;
    ScopedSeamFill lookup(Seams::SkeletonJointNode, &FindHand);
    ASSERT_EQ(Run("AgentSetRot('b', V(0, 90, 0))"), "");
    EXPECT_EQ(Eval("v(AgentGetRot('b', 'Hand'))"), "0 90 0");
    EXPECT_EQ(Eval("v(AgentGetWorldPos('b', 'Hand'))"), "5 3 0");
    ASSERT_EQ(Run("AgentSetRot('b', V(0, 0, 30), 'Hand')"), "");
    EXPECT_EQ(Eval("v(AgentGetRot('b', 'Hand'))"), "0 0 30");
    EXPECT_EQ(Eval("v(AgentGetRot('b'))"), "0 90 0");
    // The world cache below the agent follows a change of the agent.
    ASSERT_EQ(Run("AgentSetPos('b', V(0, 1, 0))"), "");
    EXPECT_EQ(Eval("v(AgentGetWorldPos('b', 'Hand'))"), "0 4 0");
    EXPECT_EQ(Errors(), 3u) << "the three calls above without the lookup";
    Reports().clear();
    // Names compare exactly; an unknown joint changes nothing and is the script's
    // mistake, said at the call with the agent and the name.
    EXPECT_EQ(Eval("v(AgentGetRot('b', 'hand'))"), "0 0 0");
    EXPECT_EQ(Eval("v(AgentGetWorldPos('b', 'Foot'))"), "nil");
    ASSERT_EQ(Run("AgentSetRot('b', V(1, 2, 3), 'Foot')"), "");
    const std::vector<Report> told = On("ScriptError");
    ASSERT_EQ(told.size(), 3u);
    EXPECT_NE(told[0].text.find("AgentGetRot: the agent \"b\" has no joint named \"hand\"; {0, 0, 0} is returned"),
              std::string::npos) << told[0].text;
    EXPECT_NE(told[1].text.find("AgentGetWorldPos: the agent \"b\" has no joint named \"Foot\"; nil is returned"),
              std::string::npos) << told[1].text;
    EXPECT_NE(told[2].text.find("AgentSetRot: the agent \"b\" has no joint named \"Foot\"; nothing is turned"),
              std::string::npos) << told[2].text;
    Reports().clear();
    EXPECT_EQ(Eval("v(AgentGetRot('b'))"), "0 90 0");
    EXPECT_EQ(Eval("v(AgentGetRot('b', 'Hand'))"), "0 0 30");
    // An empty joint name is the agent itself.
    EXPECT_EQ(Eval("v(AgentGetWorldPos('b', ''))"), "0 1 0");
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(AgentTransformTest, PointsAndDirectionsConvertBetweenTheAgentsFrameAndTheWorld) {
    OpenScene("room.scene", {{"a", Vector3(1, 2, 3)}, {"t", Vector3(1, 2, 3)}});
    ASSERT_EQ(Run("AgentSetRot('t', V(0, 90, 0))"), "");
    struct Case {
        const char* agent;
        const char* call;
        const char* vector;
        const char* result;
    };
    const Case cases[] = {
        {"a", "AgentLocalToWorld", "V(4, 5, 6)", "5 7 9"},
        {"a", "AgentWorldToLocal", "V(4, 5, 6)", "3 3 3"},
        {"a", "AgentRotateToWorld", "V(4, 5, 6)", "4 5 6"},
        {"a", "AgentRotateToLocal", "V(4, 5, 6)", "4 5 6"},
        {"t", "AgentRotateToWorld", "V(0, 0, 1)", "1 0 0"},
        {"t", "AgentRotateToLocal", "V(1, 0, 0)", "0 0 1"},
        {"t", "AgentLocalToWorld", "V(0, 0, 1)", "2 2 3"},
        {"t", "AgentWorldToLocal", "V(2, 2, 3)", "0 0 1"},
        {"t", "AgentWorldToLocal", "AgentLocalToWorld('t', V(0.5, -7, 2))", "0.5 -7 2"},
        {"nobody", "AgentLocalToWorld", "V(1, 1, 1)", "nil"},
        {"nobody", "AgentRotateToLocal", "V(1, 1, 1)", "nil"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(std::string("v(") + c.call + "('" + c.agent + "', " + c.vector + "))"),
                  c.result)
            << c.call << " " << c.agent;
    EXPECT_EQ(Errors(), 2u);  // the names of no agent
}

TEST_F(AgentTransformTest, AnglesToAPointAreYawThenPitchInTheAgentsFrame) {
    OpenScene("room.scene", {{"a", Vector3(0, 0, 0)},
                             {"t", Vector3(0, 0, 0)},
                             {"p", Vector3(10, 0, 0)},
                             {"far", Vector3(0, 0, 0)}});
    ASSERT_EQ(Run("AgentSetRot('t', V(0, 90, 0))"), "");
    struct Case {
        const char* arguments;
        const char* angles;
    };
    const Case cases[] = {
        {"'a', V(0, 0, 5)", "0 0"},
        {"'a', V(-3, 0, 0)", "-90 0"},
        {"'a', V(3, 0, 0)", "90 0"},
        {"'a', V(0, 4, 0)", "0 -90"},
        {"'a', V(0, -4, 0)", "0 90"},
        {"'a', V(0, 0, 0)", "0 0"},
        {"'a', V(0, 1.5, 5), V(0, 1.5, 0)", "0 0"},
        {"'a', V(0, 1.5, 5)", "0 -16.699"},
        // An offset given as nil is none, as left out, in silence.
        {"'a', V(0, 1.5, 5), nil", "0 -16.699"},
        // Turned to face +X: +X is ahead, +Z on its right.
        {"'t', V(5, 0, 0)", "0 0"},
        {"'t', V(0, 0, 5)", "-90 0"},
        {"'nobody', V(0, 0, 5)", "0 0"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string("n = select('#', AgentGetAnglesTo(") + c.arguments +
                      "))"
                      "  yaw, pitch = AgentGetAnglesTo(" +
                      c.arguments + ")"),
                  "");
        EXPECT_EQ(Number("n"), 2) << c.arguments;
        EXPECT_EQ(Eval("r(yaw) .. ' ' .. r(pitch)"), c.angles) << c.arguments;
    }

    // Distances by world positions, through different parents.
    ASSERT_EQ(Run("AgentAttach('a', 'p')  AgentSetPos('a', V(0, 3, 0))  AgentSetWorldPos('far', "
                  "V(4, 0, 0))"),
              "");
    EXPECT_EQ(Eval("r(AgentDistanceToAgent('a', 'far'))"), "6.708");
    EXPECT_EQ(Eval("r(AgentDistanceToAgent('a', 'a'))"), "0");
    EXPECT_EQ(Eval("r(AgentDistanceToAgent('a', 'nobody'))"), "0");
    EXPECT_EQ(Errors(), 3u);  // the names of no agent
}

} // namespace
