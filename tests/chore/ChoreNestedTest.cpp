// Chores placed on a track of another chore: which nested agent acts the
// enclosing track's agent, the enclosing track's clock, and chores that hold
// themselves.
#include "ChorePlayFixture.h"

namespace {

class ChoreNestedTest : public ChorePlayFixture {
protected:
    // The track plays on its chore's time: no time or contribution curve.
    static void Follow(ChoreResource& track) {
        for (const char* curve : {"time", "contribution"})
            track.mControlAnimation.RemoveValue(track.FindControlValue(String(curve)));
    }
    // The track holds `fraction` of its resource's length, at full contribution.
    static void Hold(ChoreResource& track, float fraction) {
        Follow(track);
        KeyframedValue<float>* time = track.AddKeyframedFloat(String("time"));
        time->mFlags |= eValueFlag_TimeCurve;
        time->AddKey(0.0f, fraction, KeyframedValueInterface::eTangentKnot);
    }
    // Plays `outer`, runs frames up to chore time `time` and answers Hero's Glow.
    float GlowAt(Chore& outer, float time, Ptr<PC>& controller) {
        controller = Play(outer);
        Frame(0.02f);
        Frame(time);
        return Glow(mHero);
    }
    // The nested instance the track controller of Hero's first track holds.
    static ChoreInst* NestedOf(PC* outer, Agent* agent) {
        ChoreInst* instance = InstanceOf(outer);
        ChoreAgentInst* acting = instance ? instance->FindAgentInst(agent) : nullptr;
        if (!acting) return nullptr;
        for (ChoreInst* i = ChoreInst::GetList().mpHead; i; i = LinkedList<ChoreInst>::Next(i))
            if (i != instance && i->GetController() && i->GetController()->GetParent().Get() == outer) return i;
        return nullptr;
    }
};

struct AgentCase {
    const char* name;
    std::vector<const char*> agents; // the nested chore's agents; the one marked '*' plays wave.anm
    bool moves;
};

TEST_F(ChoreNestedTest, TheNestedAgentActingTheTrackIsNamedLikeItElseDefault) {
    const AgentCase cases[] = {
        {"only DEFAULT, in capitals", {"*DEFAULT"}, true},
        {"the enclosing agent's name wins over default", {"default", "*hero"}, true},
        {"default plays when no agent is named so", {"*Default", "Other"}, true},
        {"neither: attached, moving nothing", {"*Other"}, false},
    };
    int n = 0;
    for (const AgentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string innerName = "inner" + std::to_string(n++) + ".chore";
        Chore& inner = NewChore(innerName.c_str(), 2.0f);
        Follow(Track(inner, "wave.anm"));
        for (const char* agent : c.agents) {
            if (agent[0] == '*')
                AgentOf(inner, agent + 1, {0});
            else
                AgentOf(inner, agent, {});
        }
        Chore& outer = NewChore(("outer" + innerName).c_str(), 4.0f);
        Follow(Track(outer, innerName.c_str()));
        AgentOf(outer, "Hero", {0});

        Of(mHero->GetProperties()).SetKeyValue(String("Glow"), 0.0f, true);
        Ptr<PC> controller;
        const float glow = GlowAt(outer, 1.0f, controller);
        ChoreInst* nested = NestedOf(controller.Get(), mHero);
        ASSERT_NE(nested, nullptr);
        EXPECT_EQ(nested->GetChore(), &inner);
        EXPECT_EQ(nested->GetAgentInstCount(), c.moves ? 1 : 0);
        if (c.moves) {
            EXPECT_NEAR(glow, 1.0f, 0.05f);
        } else {
            EXPECT_FLOAT_EQ(glow, 0.0f);
        }
        controller->FireStopped();
        controller.Clear();
        PC::CollectUnreferenced();
    }
    EXPECT_EQ(ChoreInst::GetList().mCount, 0);
    EXPECT_EQ(PC::GetCount(), 0);
}

TEST_F(ChoreNestedTest, TheNestedChoreRunsOnTheEnclosingTracksTime) {
    Chore& inner = NewChore("inner.chore", 2.0f);
    Follow(Track(inner, "wave.anm"));
    AgentOf(inner, "default", {0});
    Chore& outer = NewChore("outer.chore", 4.0f);
    Hold(Track(outer, "inner.chore"), 0.5f);
    AgentOf(outer, "Hero", {0});

    Ptr<PC> controller;
    // Whatever the enclosing chore's time, the track holds the nested chore's middle.
    EXPECT_NEAR(GlowAt(outer, 0.3f, controller), 1.0f, 0.001f);
    Frame(2.0f);
    EXPECT_NEAR(Glow(mHero), 1.0f, 0.001f);
    EXPECT_EQ(mChores[0].mpHandleObjectInfo->mLockCount > 0, true); // the nested chore is held while it plays
    controller->FireStopped();
    controller.Clear();
    PC::CollectUnreferenced();
    EXPECT_EQ(ChoreInst::GetList().mCount, 0);
    EXPECT_EQ(mChores[0].mpHandleObjectInfo->mLockCount, 0);
}

TEST_F(ChoreNestedTest, AChoreHoldingItselfPlaysOnceWithOneReport) {
    // self.chore holds itself; a.chore holds b.chore, which holds a.chore.
    Chore& self = NewChore("self.chore", 2.0f);
    Follow(Track(self, "wave.anm"));
    Follow(Track(self, "self.chore"));
    AgentOf(self, "Hero", {0, 1});
    Chore& a = NewChore("a.chore", 2.0f);
    Chore& b = NewChore("b.chore", 2.0f);
    Follow(Track(a, "wave.anm"));
    Follow(Track(a, "b.chore"));
    AgentOf(a, "Hero", {0, 1});
    Follow(Track(b, "a.chore"));
    AgentOf(b, "default", {0});

    for (Chore* chore : {&self, &a}) {
        SCOPED_TRACE(chore->mName.c_str());
        Reports().clear();
        Ptr<PC> controller;
        EXPECT_NEAR(GlowAt(*chore, 1.0f, controller), 1.0f, 0.05f);
        int reports = 0;
        for (const Report& r : Reports()) reports += r.text.find("nested in itself") != std::string::npos;
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(ChoreInst::GetList().mCount, chore == &self ? 1 : 2);
        controller->FireStopped();
        controller.Clear();
        PC::CollectUnreferenced();
    }
    EXPECT_EQ(ChoreInst::GetList().mCount, 0);
    EXPECT_EQ(PC::GetCount(), 0);
    // Chores holding themselves would keep each other loaded past the cache.
    for (Chore* chore : {&self, &a, &b}) chore->Clear();
}

} // namespace
