// Physics moves: ballistic flights of agents in opened scenes, stepped by
// advancing the total game time and running the per-frame objects; the done
// callback is a Lua function that appends "[name]" to the global `done`.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MovementFixture.h"
#include "core/FrameClock.h"
#include "core/Periodic.h"
#include "movement/Physics.h"
#include "support/CategoryTexts.h"
#include "script/ScriptCategories.h"

namespace {

// Runs moves on a hand-driven clock. SetUp() zeroes the total time and names the Lua callback, a
// test starts moves, and Step() advances the time and runs the updates. The helpers then read the
// outcome from three places: the node's position, the Physics::State hung on that node, and the
// Lua global that gathers callbacks. The clock, the callback name and the array of moving agents
// are global, so they are put back around each test.
class PhysicsTest : public MovementFixture {
protected:
    void SetUp() override {
        // The base fixture has to come up first, because the Lua state that Run() uses below
        // belongs to it.
        MovementFixture::SetUp();
        gTotalTime = 0.0f;
        // The callback records the type of its argument next to the value, so a name passed as
        // something other than a string would show, for example as "[number:7]". An empty result
        // from Run() means that the script ran.
        ASSERT_EQ(Run("done = '' function OnDone(name) done = done .. '[' .. type(name) .. ':' .. name .. ']' end"),
                  "");
        Physics::SetDoneMovingCallback(String("OnDone"));
    }
    void TearDown() override {
        // Moves are dropped without callbacks and before the base fixture goes down, so no Lua
        // function runs from here and no move is left for the next test.
        Physics::StopAllMovingAgents(false);
        Physics::SetDoneMovingCallback(String());
        MovementFixture::TearDown();
    }

    // One frame of `dt` seconds.
    static void Step(float dt) {
        // The time has to advance before the updates run; otherwise they would see the previous
        // frame's time and the move would lag by one step.
        gTotalTime += dt;
        Periodic::UpdateAll();
    }
    std::string Done() {
        lua_getglobal(L, "done");
        // The text is copied into a std::string before the pop, since Lua vouches for the pointer
        // only while the value is on the stack. A value that is neither string nor number gives
        // "?".
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return text;
    }
    static Physics::State* StateOf(Agent& agent) {
        // With false as the last argument the lookup yields null for an agent that has no move,
        // and IsMoving() depends on that to tell a finished move from a running one.
        return agent.GetNode()->GetObjData<Physics::State>(String(), false);
    }
    static const Vector3& Pos(Agent& agent) { return agent.GetNode()->mLocal.mTrans; }
    static int Moving() { return Physics::GetMovingAgents().GetSize(); }
    // The array/state invariant for one agent.
    static bool IsMoving(Agent& agent) {
        // The listing and the state must agree: an agent is in the moving array exactly when its
        // node carries a state. A mismatch is recorded as a failure here, and the array's answer
        // is returned so that the test can go on.
        bool listed = false;
        for (const Ptr<Agent>& a : Physics::GetMovingAgents()) listed = listed || a.Get() == &agent;
        EXPECT_EQ(listed, StateOf(agent) != nullptr) << agent.GetName().c_str();
        return listed;
    }

    // The plane y = 0: the first three numbers are the upward normal and the fourth is the offset.
    // Bounce segments are therefore expected to start at height 0.
    static constexpr Physics::Float4 kGround{{0, 1, 0, 0}};
    // For eStopAtTime the first component is the time limit in seconds, so Param(10) ends a move
    // after 10 s.
    static Physics::Float4 Param(float first) { return Physics::Float4{{first, 0, 0, 0}}; }
};

// Compares each component on its own with an absolute tolerance, which lets callers loosen it
// where a result has passed through several float steps.
void ExpectNear(const Vector3& got, const Vector3& want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// "To" moves end on their destination with one callback carrying the agent's
// name as a plain string, whatever the name holds.
TEST_F(PhysicsTest, ToMovesEndOnTheirDestinationWithOneCallback) {
    struct Case {
        const char* name;
        // The last two names hold quotes and Lua punctuation. Script text built by pasting such a
        // name between quotes would not hand the same string to the callback.
        bool gravity;
    } cases[] = {{"ball", false}, {"arc", true}, {"say \"hi\"", true}, {"x\"); os.exit() --", false}};
    const Vector3 start(1, 2, 3), destination(4, 0.5f, -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The global gathers callbacks across cases, so it is emptied before each one.
        ASSERT_EQ(Run("done = ''"), "");
        Agent& agent = OpenAgent(c.name, {}, start);
        Physics::MoveAgentToByTime(Ptr<Agent>(&agent), destination, 1.0f, true, c.gravity);
        ASSERT_TRUE(IsMoving(agent));
        // Three steps reach 0.9 s of a 1 s move, so it is still under way. The fourth reaches 1.2
        // s, where plain extrapolation without gravity would put x at 1 + 3 * 1.2 = 4.6; the
        // checks expect exactly the destination's 4.
        for (int i = 0; i < 3; ++i) Step(0.3f);
        EXPECT_TRUE(IsMoving(agent));
        EXPECT_EQ(Done(), "");
        Step(0.3f);
        EXPECT_FALSE(IsMoving(agent)) << "removed in the frame it finished";
        EXPECT_FLOAT_EQ(Pos(agent).x, destination.x);
        EXPECT_FLOAT_EQ(Pos(agent).y, destination.y);
        EXPECT_FLOAT_EQ(Pos(agent).z, destination.z);
        EXPECT_EQ(Done(), std::string("[string:") + c.name + "]");
        // One more frame after the end shows that the callback is not repeated.
        Step(0.3f);
        EXPECT_EQ(Done(), std::string("[string:") + c.name + "]");
    }
}

TEST_F(PhysicsTest, AFreeFlightFollowsTheBallisticCurve) {
    Agent& agent = OpenAgent("ball", {}, Vector3(0, 1, 0));
    // The limit of 10 s lies far beyond the 1 s flown here, and without a ground plane nothing
    // interrupts the curve.
    Physics::MoveAgent(Ptr<Agent>(&agent), Vector3(2, 5, 0), Vector3(0, -9.8f, 0), true, Physics::eStopAtTime,
                       Param(10), nullptr, 0.5f);
    float t = 0;
    // Uneven steps show that the position depends on the elapsed time and not on the number of
    // frames. The heights expected at 0.25, 0.5 and 1 s are 1.94375, 2.275 and 1.1.
    for (float dt : {0.25f, 0.25f, 0.5f}) {
        Step(dt);
        t += dt;
        ExpectNear(Pos(agent), Vector3(2 * t, 1 + 5 * t - 4.9f * t * t, 0));
    }
}

TEST_F(PhysicsTest, AThroughMoveEndsAtItsTimeLimitNotAtTheDestination) {
    Agent& agent = OpenAgent("ball");
    // The duration of 1 s sets the speed to 1 per second, while the limit of 5 s sets the end.
    // After four steps the agent is at x = 4, well past its destination at 1. The last step
    // overshoots to 5.5 s, yet the agent stops at x = 5. The condition's name is accepted in
    // capitals here and in other letter cases further down.
    ASSERT_EQ(Run("PhysicsMoveAgentThroughByTime('ball', {x=1,y=0,z=0}, 1, true, false, 'TIME', 5)"), "");
    for (int i = 0; i < 4; ++i) Step(1.0f);
    EXPECT_TRUE(IsMoving(agent));
    ExpectNear(Pos(agent), Vector3(4, 0, 0));
    Step(1.5f);
    EXPECT_FALSE(IsMoving(agent));
    ExpectNear(Pos(agent), Vector3(5, 0, 0));
    EXPECT_EQ(Done(), "[string:ball]");
}

// From height 1 with absorption 0.5 every flight lasts half the one before
// (the first two alike); the flight under 0.1 s sets the absorption to 1.0,
// and from then on every flight lasts as long.
TEST_F(PhysicsTest, BouncesFollowTheAnalyticSeries) {
    Agent& agent = OpenAgent("ball", {}, Vector3(0, 1, 0));
    // The ball is dropped from rest, and the limit of 100 s keeps the stop condition out of the 2
    // s that the loop may take.
    Physics::MoveAgent(Ptr<Agent>(&agent), Vector3(), Vector3(0, -9.8f, 0), true, Physics::eStopAtTime, Param(100),
                       &kGround, 0.5f);
    Physics::State* state = StateOf(agent);
    ASSERT_NE(state, nullptr);
    // The fall from height 1 takes sqrt(2 / 9.8), about 0.452 s. It lands at 9.8 * t1, leaves with
    // half of that, and a flight up and down again at that speed takes t1 once more. Later flights
    // take 0.226, 0.113 and 0.056 s. The last is under 0.1 s, so the absorption becomes 1.0 and
    // the series goes on in equal steps of 0.125 * t1.
    const float t1 = std::sqrt(2.0f / 9.8f);
    const float series[] = {t1, 2 * t1, 2.5f * t1, 2.75f * t1, 2.875f * t1, 3.0f * t1, 3.125f * t1};
    // The time to landing counts down while the elapsed time counts up, so their sum is the moment
    // of the next landing and stays the same during one flight.
    std::vector<float> landings{state->mElapsedTime + state->mTimeToLanding};
    std::vector<float> absorptions{state->mGroundAbsorption};
    while (landings.size() < std::size(series)) {
        const float before = state->mTimeToLanding;
        Step(1.0f / 128);
        // A countdown that grew means that a landing was passed and a new flight began. The step
        // of 1/128 s is much shorter than the shortest flight of 0.056 s, so no landing is
        // skipped.
        if (state->mTimeToLanding > before) {
            landings.push_back(state->mElapsedTime + state->mTimeToLanding);
            absorptions.push_back(state->mGroundAbsorption);
            EXPECT_NEAR(state->mStartPos.y, 0.0f, 1e-5f) << "a segment starts on the ground";
        }
        // The seventh landing is known once the sixth has happened, at about 1.36 s. This bound
        // ends the loop if landings stop coming.
        ASSERT_LT(state->mElapsedTime, 2.0f);
        EXPECT_GE(Pos(agent).y, -1e-3f);
    }
    for (size_t i = 0; i < landings.size(); ++i) {
        EXPECT_NEAR(landings[i], series[i], 2e-4f) << i;
        // The flight's length is the gap between two landings; the first has none before it and
        // lasts t1. Entry 4 is the first flight under 0.1 s, so the absorption is expected to
        // change from 0.5 to 1.0 there.
        const float flight = i == 0 ? t1 : series[i] - series[i - 1];
        EXPECT_EQ(absorptions[i], flight < 0.1f ? 1.0f : 0.5f) << i;
    }
}

TEST_F(PhysicsTest, WithoutGravityABouncingMoveNeverLands) {
    Agent& agent = OpenAgent("ball", {}, Vector3(0, 1, 0));
    // A ground plane is passed, but the acceleration is zero, so the state is expected not to
    // bounce. Moving down at 1 per second from height 1, the agent passes through y = 0 and
    // reaches -2 after 3 s.
    Physics::MoveAgent(Ptr<Agent>(&agent), Vector3(0, -1, 0), Vector3(), true, Physics::eStopAtTime, Param(10),
                       &kGround, 0.5f);
    EXPECT_FALSE(StateOf(agent)->mbBounce);
    for (int i = 0; i < 3; ++i) Step(1.0f);
    ExpectNear(Pos(agent), Vector3(0, -2, 0));
}

// A move that landed and reaches its limit ends where it is at that moment.
TEST_F(PhysicsTest, ALandedMoveEndsWhereItIsAtItsLimit) {
    Agent& agent = OpenAgent("ball", {}, Vector3(0, 1, 0));
    Physics::MoveAgent(Ptr<Agent>(&agent), Vector3(1, 0, 0), Vector3(0, -9.8f, 0), true, Physics::eStopAtTime,
                       Param(0.6f), &kGround, 0.5f);
    // The first step already passes the landing at 0.452 s; the second goes to 1.0 s, past the
    // limit of 0.6 s. The end must be computed on the rebound curve at 0.6 s, not at the landing
    // or at the frame's time.
    Step(0.5f);
    Step(0.5f);
    EXPECT_FALSE(IsMoving(agent));
    // The rebound starts at about 2.21 per second and lasts 0.148 s until the limit, which gives a
    // height near 0.22. The sideways speed is not absorbed, so x is simply 0.6.
    const float t1 = std::sqrt(2.0f / 9.8f), since = 0.6f - t1, v = 0.5f * 9.8f * t1;
    ExpectNear(Pos(agent), Vector3(0.6f, v * since - 4.9f * since * since, 0), 1e-3f);
}

TEST_F(PhysicsTest, WithoutPositionWritesTheNodeStaysAndThePositionIsAsked) {
    Agent& agent = OpenAgent("ball", {}, Vector3(1, 0, 0));
    // The fourth argument switches off position writes, so the node keeps x = 1 while the computed
    // position goes from 1 to 3 and is 2 at half time.
    ASSERT_EQ(Run("PhysicsMoveAgentToByTime('ball', {x=3,y=0,z=0}, 1, false, false)"), "");
    Step(0.5f);
    EXPECT_EQ(Pos(agent), Vector3(1, 0, 0));
    ASSERT_EQ(Run("local p = PhysicsGetMovingAgentPos('ball') at = p.x .. ',' .. p.y .. ',' .. p.z"), "");
    lua_getglobal(L, "at");
    EXPECT_STREQ(lua_tostring(L, -1), "2,0,0");
    lua_pop(L, 1);
    Step(0.5f);
    EXPECT_FALSE(IsMoving(agent));
    // Once the move has ended there is no position to ask for. The query then gives the zero
    // vector, neither the destination nor the node's place, and the script still runs through.
    ASSERT_EQ(Run("local p = PhysicsGetMovingAgentPos('ball') at = p.x .. ',' .. p.y .. ',' .. p.z"), "");
    lua_getglobal(L, "at");
    EXPECT_STREQ(lua_tostring(L, -1), "0,0,0");
    lua_pop(L, 1);
    EXPECT_EQ(Pos(agent), Vector3(1, 0, 0));
}

TEST_F(PhysicsTest, AnUpdateWithoutTimeLetsATimeMoveWaitAndEndsAStoppedOne) {
    Agent& timed = OpenAgent("timed");
    Agent& stopped = OpenAgent("stopped");
    Physics::MoveAgent(Ptr<Agent>(&timed), Vector3(1, 0, 0), Vector3(), true, Physics::eStopAtTime, Param(1), nullptr,
                       0.5f);
    // The velocity is 1 and not 0, so this move would go on in a normal frame. What ends it is a
    // frame in which no time passes and nothing is covered.
    Physics::MoveAgent(Ptr<Agent>(&stopped), Vector3(1, 0, 0), Vector3(), true, Physics::eStopWhenStopped, Param(0),
                       nullptr, 0.5f);
    Step(0.0f);
    EXPECT_TRUE(IsMoving(timed));
    EXPECT_FALSE(IsMoving(stopped));
    EXPECT_EQ(Done(), "[string:stopped]");
    EXPECT_EQ(Pos(timed), Vector3());
}

TEST_F(PhysicsTest, StartingAgainReplacesAMoveSilently) {
    Agent& agent = OpenAgent("ball");
    Physics::MoveAgentToByTime(Ptr<Agent>(&agent), Vector3(10, 0, 0), 1.0f, true, false);
    Step(0.5f);
    // The first move covers 10 per second and is at x = 5 when replaced. The second must start
    // from there, and the agent must be listed once, not twice.
    Physics::MoveAgentToByTime(Ptr<Agent>(&agent), Vector3(5, 0, 2), 1.0f, true, false);
    EXPECT_EQ(Done(), "");
    EXPECT_EQ(Moving(), 1);
    EXPECT_EQ(StateOf(agent)->mStartPos, Vector3(5, 0, 0)) << "from where the old move left it";
    // This finishes the second move; one entry in the text shows that the replaced move did not
    // report late.
    Step(1.0f);
    EXPECT_EQ(Done(), "[string:ball]");
}

TEST_F(PhysicsTest, StoppingAllCallsBackLastStartedFirst) {
    for (const char* name : {"a", "b", "c"}) {
        Agent& agent = OpenAgent(name);
        Physics::MoveAgentToByTime(Ptr<Agent>(&agent), Vector3(1, 0, 0), 1.0f, true, false);
    }
    // The callbacks run from the last started to the first, and the array is empty afterwards.
    Physics::StopAllMovingAgents(true);
    EXPECT_EQ(Done(), "[string:c][string:b][string:a]");
    EXPECT_EQ(Moving(), 0);
}

// A callback that starts a move of the agent being stopped leaves it moving.
TEST_F(PhysicsTest, ACallbackMayRestartTheAgentBeingStopped) {
    Agent& agent = OpenAgent("ball");
    ASSERT_EQ(Run("function Again(name) PhysicsMoveAgentToByTime(name, {x=0,y=0,z=3}, 1, true, false) end"), "");
    Physics::SetDoneMovingCallback(String("Again"));
    // Both ways of stopping are tried. The callback adds the agent to the moving array again while
    // the stop is still at work, so stopping all must neither remove the new move nor go round for
    // ever.
    for (bool all : {false, true}) {
        SCOPED_TRACE(all);
        Physics::MoveAgentToByTime(Ptr<Agent>(&agent), Vector3(1, 0, 0), 1.0f, true, false);
        if (all)
            Physics::StopAllMovingAgents(true);
        else
            Physics::StopMovingAgent(Ptr<Agent>(&agent), true);
        ASSERT_TRUE(IsMoving(agent));
        EXPECT_EQ(Moving(), 1);
        // No time has passed, so the agent is still at the origin. A velocity of 3 along z belongs
        // to the callback's move, while the stopped one had 1 along x.
        ExpectNear(StateOf(agent)->mVelocity, Vector3(0, 0, 3));
    }
    // And so does one run by a finishing update.
    ASSERT_EQ(Run("function Again(name) PhysicsMoveAgentToByTime(name, {x=0,y=0,z=6}, 1, true, false) end"), "");
    // The move to z = 3 finishes in this frame, and its callback starts one to z = 6. The new
    // state has to survive the clean-up of the finished one and start where that one ended.
    Step(1.0f);
    EXPECT_TRUE(IsMoving(agent));
    EXPECT_EQ(Moving(), 1);
    EXPECT_EQ(StateOf(agent)->mStartPos, Vector3(0, 0, 3));
}

TEST_F(PhysicsTest, ADestroyedOrResetAgentLeavesNoMoveBehind) {
    Agent& doomed = OpenAgent("doomed");
    Agent& other = OpenAgent("other");
    Physics::MoveAgentToByTime(Ptr<Agent>(&doomed), Vector3(1, 0, 0), 1.0f, true, false);
    Physics::MoveAgentToByTime(Ptr<Agent>(&other), Vector3(1, 0, 0), 1.0f, true, false);
    // The script call is followed by Scene::UpdateAll(), after which the agent is gone and its
    // move with it. The other move, started second, is then the first in the array.
    ASSERT_EQ(Run("AgentDestroy('doomed')"), "");
    Scene::UpdateAll();
    EXPECT_EQ(FindAgent(String("doomed")), nullptr);
    ASSERT_EQ(Moving(), 1);
    EXPECT_EQ(Physics::GetMovingAgents()[0].Get(), &other);
    // A frame after the destruction shows that nothing still refers to the lost agent. The other
    // move is only half done, so no callback is expected.
    Step(0.5f);

    ResetSceneState();  // what every scene open does first
    EXPECT_EQ(Moving(), 0);
    EXPECT_EQ(Done(), "");
}

TEST_F(PhysicsTest, AZeroDurationOrSpeedMovesNothingAndReports) {
    Agent& agent = OpenAgent("ball");
    // Zero would divide by zero and a negative amount has no meaning as a duration or speed, so
    // both must be turned down before any state is made.
    for (float amount : {0.0f, -1.0f}) {
        Reports().clear();
        Physics::MoveAgentToByTime(Ptr<Agent>(&agent), Vector3(1, 0, 0), amount, true, false);
        Physics::MoveAgentToBySpeed(Ptr<Agent>(&agent), Vector3(1, 0, 0), amount, true, true);
        Physics::MoveAgentThroughByTime(Ptr<Agent>(&agent), Vector3(1, 0, 0), amount, true, false,
                                        Physics::eStopAtTime, Param(1), nullptr, 0.5f);
        Physics::MoveAgentThroughBySpeed(Ptr<Agent>(&agent), Vector3(1, 0, 0), amount, true, false,
                                         Physics::eStopAtTime, Param(1), nullptr, 0.5f);
        // One report from each of the four entry points for each amount; the list was cleared at
        // the start of the round.
        EXPECT_EQ(Reports().size(), 4u) << amount;
        EXPECT_EQ(Moving(), 0);
        Step(0.5f);
        EXPECT_EQ(Pos(agent), Vector3());
    }
}

TEST_F(PhysicsTest, TheScriptFunctions) {
    // Names, signatures and help texts are compared letter for letter, so a change to a registered
    // text has to be made here as well.
    ExpectCategoryTexts(
        LuaPhysicsFunctions, "LuaPhysics",
        {{"PhysicsSetDoneMovingCallback", "nil PhysicsSetDoneMovingCallback(func)",
          "Sets the LUA callback to call when physics calculations for an agent are complete.\nFunction must be of "
          "the form \"func( agentName )\""},
         {"PhysicsMoveAgentToByTime", "nil PhysicsMoveAgentToByTime(agent,destination,duration,updatePos,useGravity)",
          ""},
         {"PhysicsMoveAgentToBySpeed", "nil PhysicsMoveAgentToBySpeed(agent,destination,speed,updatePos,useGravity)",
          ""},
         {"PhysicsMoveAgentThroughByTime",
          "nil PhysicsMoveAgentThroughByTime(agent,destination,duration,updatePos,useGravity,stopCond,stopParam)",
          "Moves Agent through destination over the given duration, and continues until the stop condition is "
          "encountered.\nFirst optional parameter is a bool specifying whether to rebound off the ground plane.\n"
          "Second optional parameter is the ground absorption coefficient"},
         {"PhysicsMoveAgentThroughBySpeed",
          "nil PhysicsMoveAgentThroughBySpeed(agent,destination,speed,updatePos,useGravity,stopCond,stopParam)", ""},
         {"PhysicsMoveAgent", "nil PhysicsMoveAgent(agent,vel,acc,updatePos,stopCond,stopParam)", ""},
         {"PhysicsStopMovingAgent", "nil PhysicsStopMovingAgent(agent)",
          "Stops the agent's physics calculations.\nOptional second paramter is whether to perform callbacks"},
         {"PhysicsStopAllMovingAgents", "nil PhysicsStopAllMovingAgents()",
          "Stops all agent physics calculations.\nOptional paramter is whether to perform callbacks"},
         {"PhysicsGetMovingAgentPos", "Vector3 PhysicsGetMovingAgentPos(agent)", ""}});

    Agent& agent = OpenAgent("ball", {}, Vector3(0, 1, 0));
    struct Case {
        const char* script;
        bool moving;        // afterwards
        const char* done;   // the callbacks it ran
        // The rows run in order on one agent, and a row may rely on the one before: the second
        // leaves a move running and the third stops it. The first row lacks an argument, so it is
        // reported and starts nothing. In the second row the argument after the stop parameter
        // turns bouncing on.
        int scriptErrors;
    } cases[] = {
        {"PhysicsMoveAgentToByTime('ball', {x=1,y=0,z=0}, 1, true)", false, "", 1},
        {"PhysicsMoveAgent('ball', {x=0,y=0,z=0}, {x=0,y=-9.8,z=0}, true, 'time', 10, true)", true, "", 0},
        {"PhysicsStopMovingAgent('ball')", false, "", 0},
        {"PhysicsMoveAgentThroughBySpeed('ball', {x=2,y=1,z=0}, 2, true, false, 'Time', 3)", true, "", 0},
        {"PhysicsStopMovingAgent('ball', true)", false, "[string:ball]", 0},
        // The global function itself is taken for its name.
        {"PhysicsSetDoneMovingCallback(OnDone) PhysicsMoveAgent('ball', {x=1,y=0,z=0}, {x=0,y=0,z=0}, true) "
         "PhysicsStopAllMovingAgents(true)",
         false, "[string:ball]", 0},
        // A number names no function: said at the call; the name set before stays.
        {"PhysicsSetDoneMovingCallback(7) PhysicsMoveAgent('ball', {x=1,y=0,z=0}, {x=0,y=0,z=0}, true) "
         "PhysicsStopAllMovingAgents(true)",
         false, "[string:ball]", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_EQ(Run("done = ''"), "");
        Reports().clear();
        // A script error is reported and does not end the script, so Run() is expected to come
        // back empty even for the rows that count an error.
        ASSERT_EQ(Run(c.script), "");
        EXPECT_EQ(IsMoving(agent), c.moving);
        EXPECT_EQ(Done(), c.done);
        EXPECT_EQ(On("ScriptError").size(), size_t(c.scriptErrors));
        // Picks the bouncing row by a piece of its text; if that row is reworded, this text has to
        // follow or the checks are skipped. Its absorption is not given and comes out as 0.5.
        if (std::string(c.script).find("'time', 10, true") != std::string::npos) {
            EXPECT_TRUE(StateOf(agent)->mbBounce);
            EXPECT_EQ(StateOf(agent)->mGroundAbsorption, 0.5f);
            EXPECT_EQ(StateOf(agent)->mStopCondition, Physics::eStopAtTime);
            EXPECT_EQ(StateOf(agent)->mTimeLimit, 10.0f);
        }
    }
    EXPECT_EQ(Physics::GetDoneMovingCallback(), String("OnDone")) << "a function value is taken by its global's name";
}

}  // namespace
