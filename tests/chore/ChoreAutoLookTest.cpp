// Auto-acting's looks and camera cuts: who looks at whom while lines are
// spoken, look commands merged or held, and the scene camera cut per stretch
// of one agent's speech.
#include "AutoActFixture.h"
#include "core/Random.h"

namespace {

class ChoreAutoLookTest : public AutoActFixture {
protected:
    // "<target>@<start>-<end>" for every block of every look of `agent`.
    static std::vector<std::string> LookBlocks(Chore& chore, const char* agent) {
        std::vector<std::string> out;
        for (ChoreResource* look : Looks(chore, agent)) {
            if (look->mBlocks.GetSize() == 0) out.push_back(LookTarget(look) + "@none");
            for (const ChoreResource::Block& block : look->mBlocks) {
                char text[64];
                std::snprintf(text, sizeof text, "@%g-%g", double(block.mStartTime), double(block.mEndTime));
                out.push_back(LookTarget(look) + text);
            }
        }
        return out;
    }
    using Blocks = std::vector<std::string>;
};

TEST_F(ChoreAutoLookTest, StyleGuidedAgentsLookAtTheSpeakers) {
    // Guides named after the agents.
    for (const char* agent : {"A", "B", "C", "Kiv", "Tup"}) WriteGuide(agent);
    WriteLines({{1, "Ann", "One"}, {2, "Bob", "Two"}, {3, "Ann", "Three"}, {4, "Cy", "Four"}});
    struct Case {
        const char* name;
        std::vector<Spoken> lines;
        std::vector<const char*> guided;
        std::vector<std::pair<const char*, Blocks>> looks;
    } const cases[] = {
        // A's looks at B at lines 2 and 3 are one; each lasts to the chore's end.
        {"A B A", {{"A", 1, 0, 2}, {"B", 2, 2, 4}, {"A", 3, 4, 6}}, {"A", "B"},
         {{"A", {"B@0.5-6"}}, {"B", {"A@0.5-6"}}}},
        {"one line", {{"A", 1, 1, 3}}, {"A", "B"}, {{"A", {}}, {"B", {"A@1.5-3"}}}},
        // Two lines of A in a row: at the second its neighbour is itself.
        {"A A B", {{"A", 1, 0, 2}, {"A", 3, 2, 4}, {"B", 2, 4, 6}}, {"A", "B"},
         {{"A", {"A@0.5-4.875", "B@4.5-6"}}, {"B", {"A@0.5-6"}}}},
        {"Kiv Tup C",
         {{"Tup", 1, 0, 2}, {"Kiv", 2, 2, 4}, {"C", 4, 4, 6}},
         {"Kiv", "Tup", "C"},
         {{"Kiv", {"C@0.5-6"}}, {"Tup", {"C@0.5-6"}}, {"C", {"Tup@0.5-2.875", "Kiv@2.5-6"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chore& chore = NewChore((std::string(c.name) + ".chore").c_str(), 0);
        for (const Spoken& line : c.lines) Speak(chore, {line});
        for (const char* agent : c.guided) Guide(chore, agent, agent);
        chore.AutoAct(String());
        for (const auto& [agent, blocks] : c.looks) EXPECT_EQ(LookBlocks(chore, agent), blocks) << agent;
    }
}

TEST_F(ChoreAutoLookTest, AnAgentCanBeLeftOutOfAutomaticLooks) {
    WriteGuide("Ann");
    WriteGuide("Bob");
    WriteLines({{1, "Ann", "One"}, {2, "Bob", "Two"}});
    Chore& chore = NewChore("scene.chore", 0);
    Speak(chore, {{"A", 1, 0, 2}, {"B", 2, 2, 4}});
    Guide(chore, "A", "Ann");
    Guide(chore, "B", "Bob");
    chore.mEditorProps.SetKeyValue(String("A:AD Gen Lookats"), false, true);
    chore.AutoAct(String());
    EXPECT_TRUE(Looks(chore, "A").empty());
    ASSERT_EQ(Looks(chore, "B").size(), 1u);
    EXPECT_EQ(Looks(chore, "B")[0]->mPriority, 0) << "no base priority preference";
}

TEST_F(ChoreAutoLookTest, LookCommandsMergeAtOneTargetAndHoldUntilTheNextTarget) {
    WriteGuide("Ann");
    // Only A is style-guided: no automatic looks, only commands.
    struct Case {
        const char* name;
        const char* text;
        float start;
        Blocks looks;
    } const cases[] = {
        // Twenty characters over 10 s: each half a second.
        {"same target", "{look at Bob}abcd{look at Bob}efghijklmnopqrst", 1, {"B@1-11"}},
        {"same target, stop just before", "{look at Bob}ab{stop}c{look at Bob}defghijklmnopqrst", 1, {"B@1-11"}},
        {"same target, stop long before", "{look at Bob}a{stop}bc{look at Bob}defghijklmnopqrst", 1,
         {"B@1-1.5", "B@2.5-11"}},
        // Held for twice the 0.6 s fade past the second look's start.
        {"other target", "{look at Bob}abcd{look at Cy}efghijklmnopqrst", 1, {"B@1-4.2", "C@3-11"}},
        {"other target, stop long before", "{look at Bob}a{stop}bcd{look at Cy}efghijklmnopqrst", 1,
         {"B@1-1.5", "C@3-11"}},
        {"at the start", "{look at Cy}abcdefghijklmnopqrst", 0, {"C@none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteLines({{1, "Ann", c.text}}, "lines" + std::to_string(&c - cases) + ".langdb");
        Chore& chore = NewChore((std::string(c.name) + ".chore").c_str(), 0);
        Speak(chore, {{"A", 1, c.start, c.start + 10}});
        Guide(chore, "A", "Ann");
        chore.AddAgent(String("B"));
        chore.AddAgent(String("C"));
        chore.AutoAct(String());
        Blocks looks = LookBlocks(chore, "A");
        EXPECT_EQ(looks, c.looks);
        ReleaseCurrentLanguageDatabase();
    }
}

TEST_F(ChoreAutoLookTest, CamerasCutPerStretchOfOneAgentsLines) {
    WriteLines({{1, "Ann", "One"}, {2, "Ann", "Two"}});
    struct Case {
        float gap;
        std::vector<float> cuts;
    } const cases[] = {{0.5f, {0}}, {1.0f, {0, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        Chore& chore = NewChore(c.gap < 1 ? "near.chore" : "far.chore", 0);
        Speak(chore, {{"A", 1, 0, 2}, {"A", 2, 2 + c.gap, 4}});
        chore.mEditorProps.SetKeyValue(String("AD Scene Name"), String("Stage"), true);
        chore.mEditorProps.SetKeyValue(String("A:AD Cam 1"), String("wide"), true);
        chore.mEditorProps.SetKeyValue(String("A:AD Cam 2"), String("close"), true);
        chore.AutoAct(String());
        const std::vector<std::string> keys = Keys(chore, "Stage", "Active Camera");
        ASSERT_EQ(keys.size(), c.cuts.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            const std::string time = std::to_string(int(c.cuts[i])) + "=" + chore.mName.c_str() + ":";
            EXPECT_EQ(keys[i].rfind(time, 0), 0u) << keys[i];
            EXPECT_TRUE(keys[i].ends_with(":wide") || keys[i].ends_with(":close")) << keys[i];
        }
        // No camera keys for the agent: no scene agent is added, the old keys stay.
        // A key set in this frame is only erased by the next dispatch.
        chore.mEditorProps.RemoveKey(String("A:AD Cam 1"));
        chore.mEditorProps.RemoveKey(String("A:AD Cam 2"));
        PropertySet::UpdateAll();
        chore.AutoAct(String());
        EXPECT_EQ(Keys(chore, "Stage", "Active Camera"), keys);
        Chore& bare = NewChore(c.gap < 1 ? "near2.chore" : "far2.chore", 0);
        Speak(bare, {{"A", 1, 0, 2}});
        bare.mEditorProps.SetKeyValue(String("AD Scene Name"), String("Stage"), true);
        bare.AutoAct(String());
        EXPECT_EQ(bare.FindAgentIndex(String("Stage")), -1);
    }
}

} // namespace

namespace {

// The acted chore plays: Hero, listening, turns its head toward Boy speaking.
TEST_F(ChoreAutoLookTest, AnActedChoreTurnsTheListenersHeadTowardTheSpeaker) {
    Agent* boy = MakeAgent("Boy", false);
    // To the side and above the head's pivot (the hips), within the look-at's limits.
    const Vector3 target(0.5f, 1.7f, 1.0f);
    boy->GetNode()->SetLocalPosition(target);
    Of(sPrefs).SetKeyValue(String("Default LookAt Host Node"), String("head"), true);
    WriteGuide("Hero");
    WriteGuide("Boy");
    WriteLines({{1, "Bob", "Listen to me"}}, "played.langdb");
    Chore& chore = NewChore("played.chore", 0);
    Speak(chore, {{"Boy", 1, 0.5f, 3}});
    Guide(chore, "Hero", "Hero");
    Guide(chore, "Boy", "Boy");
    chore.AutoAct(String());
    ASSERT_EQ(Looks(chore, "Hero").size(), 1u);

    Ptr<PC> controller = Play(chore);
    Node* head = Joint(mHero, "head");
    Node* hips = Joint(mHero, "hips");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(hips, nullptr);
    auto off = [&] {
        Vector3 forward = head->GetWorldTransform().mRot * Vector3(0, 0, 1);
        Vector3 toward = target - hips->GetWorldTransform().mTrans;
        forward.Normalize();
        toward.Normalize();
        return Dot(forward, toward);
    };
    const float before = off();
    while (controller->GetTime() < 2.5f) Frame(0.125f);
    EXPECT_GT(off(), before + 0.05f);
    EXPECT_GT(off(), 0.999f);
}

} // namespace
