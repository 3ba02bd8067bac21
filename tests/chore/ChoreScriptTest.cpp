// ChorePlay and ChorePlayAndWait from Lua on a skinned agent: the controller
// they make, the bone that follows the chore's track, the waiting thread, the
// priority and the agent-name pairs.
#include <string>
#include <vector>

#include "ChorePlayFixture.h"
#include "script/ScriptCategories.h"

namespace {

class ChoreScriptTest : public ChorePlayFixture {
protected:
    // The controller of the newest chore instance.
    static PC* Newest() {
        ChoreInst* last = ChoreInst::GetList().mpTail;
        return last ? last->GetController() : nullptr;
    }
};

TEST_F(ChoreScriptTest, ThePlayFunctionsComeFirstInTheCategory) {
    LuaFunctionRegObject* first = LuaChoreFunctions.mpHead;
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->mName, "ChorePlay");
    EXPECT_STREQ(first->mPrototype, "controller ChorePlay(chore)");
    EXPECT_STREQ(LuaFunctionList::Next(first)->mName, "ChorePlayAndWait");
    EXPECT_STREQ(LuaFunctionList::Next(first)->mHelp,
                 "Play the specified chore and wait until playback is complete.\nFirst optional parameter is "
                 "controller priority (default is 100).\nAdditional optional parameters are for remapping chore "
                 "agent names:\neach pair of parameters specifies the current agent name, followed by the new "
                 "agent name.");
}

TEST_F(ChoreScriptTest, ABoneFollowsTheBlockUntilTheControllerCompletes) {
    Walk();
    Node* arm = Joint(mHero, "arm");
    ASSERT_NE(arm, nullptr);
    const int before = PC::GetCount();
    Ok("missing = ChorePlay('nothing_here')");
    lua_getglobal(L, "missing");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(PC::GetCount(), before);

    Ok("c = ChorePlay('walk')");
    PC* c = Newest();
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->mName.c_str(), "walk.chore");
    EXPECT_FLOAT_EQ(c->mLength, 3.0f);
    EXPECT_EQ(c->mPriority, 100);
    EXPECT_FALSE(c->HasFlags(PC::eLooping));
    EXPECT_TRUE(c->IsPlaying());

    Frame(0.25f); // the started frame
    std::vector<float> xs;
    bool completed = false;
    for (int frame = 0; frame < 14 && !completed; ++frame) {
        Frame(0.25f);
        const float t = c->mTime;
        const float x = arm->mLocal.mTrans.x;
        SCOPED_TRACE(t);
        // Inside the block's full contribution the arm is where wave.anm puts it.
        if (t >= 0.75f && t <= 2.25f) {
            EXPECT_NEAR(x, t - 0.5f, 1e-4f);
        }
        // Fading, it lies between the rest pose (0) and the animation.
        if (t > 0.5f && t < 0.75f) {
            EXPECT_LT(x, t - 0.5f);
        }
        xs.push_back(x);
        completed = ChoreInst::GetList().mCount == 0;
    }
    EXPECT_TRUE(completed);
    EXPECT_FALSE(c->IsPlaying());
    // Stopped, the chore leaves the bone: the next frames pose it no more.
    const float last = arm->mLocal.mTrans.x;
    Frame(0.25f);
    EXPECT_EQ(arm->mLocal.mTrans.x, last);
    EXPECT_TRUE(On("ScriptError").empty());
}

TEST_F(ChoreScriptTest, AWaitingThreadResumesInTheFrameTheChoreCompletes) {
    Walk();
    Ok("woke = false  th = ThreadStart(function() ChorePlayAndWait('walk') woke = true end)");
    PC* c = Newest();
    ASSERT_NE(c, nullptr);
    Frame(0.25f);
    int frames = 0;
    while (!Bool("woke") && frames < 20) {
        const bool ended = c->HasFlags(PC::eEndReached);
        Frame(0.25f);
        ++frames;
        // The completion frame wakes it: the frame after the end was reached.
        EXPECT_EQ(Bool("woke"), ended);
    }
    EXPECT_TRUE(Bool("woke"));

    // A missing chore returns at once; outside a thread it plays unwaited, with a report.
    Ok("th2 = ThreadStart(function() ChorePlayAndWait('nothing_here') went = true end)");
    EXPECT_TRUE(Bool("went"));
    Ok("ChorePlayAndWait('walk')");
    EXPECT_EQ(CountOn("ScriptError"), 1u);
    EXPECT_EQ(ChoreInst::GetList().mCount, 1);
}

TEST_F(ChoreScriptTest, PriorityAndNamePairs) {
    Agent* boy = MakeAgent("Boy", true);
    Chore& chore = NewChore("pair.chore", 2.0f);
    Track(chore, "wave.anm").AddBlock(0.0f, 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0, -1);
    AgentOf(chore, "A", {0});
    struct Case {
        const char* call;
        int priority;
        Agent* plays; // null: no agent plays
    } cases[] = {
        {"ChorePlay('pair', 75.9)", 75, nullptr},
        {"ChorePlay('pair', 50, 'A', 'Boy')", 50, boy},
        {"ChorePlay('pair', 50, 'A')", 50, nullptr},
        {"ChorePlay('pair', 50, 'A', 'Boy', 'Hero')", 50, boy},
        {"ChorePlay('pair', 50, 'A', 'Hero', 'A', 'Boy')", 50, boy},
        {"ChorePlay('pair', -3.5, 'a', 'Boy')", -3, nullptr}, // the map's names are exact
        // Given, nil is read: a priority of nil is said and read as 0; a new name of nil is
        // the empty name, which names no agent.
        {"ChorePlay('pair', nil, 'A', 'Boy')", 0, boy},
        {"ChorePlay('pair', 50, 'A', 'Boy', 'A', nil)", 50, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Ok(std::string("x = ") + c.call);
        PC* controller = Newest();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->mPriority, c.priority);
        ChoreInst* instance = InstanceOf(controller);
        EXPECT_EQ(instance->GetAgentInstCount(), c.plays ? 1 : 0);
        if (c.plays) {
            EXPECT_NE(instance->FindAgentInst(c.plays), nullptr);
            EXPECT_NE(instance->FindAgentInstByName(String("Boy")), nullptr);
            EXPECT_STREQ(instance->RemapAgentName(String("A")).c_str(), "Boy");
        }
        controller->FireStopped();
    }
    // Two plays of one chore: two controllers.
    Ok("p = ChorePlay('pair')  q = ChorePlay('pair')  same = p == q");
    EXPECT_FALSE(Bool("same"));
}

} // namespace
