// Auto-acting's gestures: palettes act while their agent talks, listens or
// always, in the class its commands select; gestures lie in their ranges with
// the palette's or the chore's timing, and placement always ends.
#include "AutoActFixture.h"

namespace {

// Each test follows the same path: guides and spoken lines are written first, a chore is given
// speech and a guide for each agent, AutoAct runs, and the resulting tracks and style keys are
// read back. SetUp adds a gesture of zero length, still.anm, to the animations the base fixture
// supplies.
class ChoreGestureTest : public AutoActFixture {
protected:
    // The base runs first because the loop creates its animation through mCache.
    void SetUp() override {
        AutoActFixture::SetUp();
        for (auto [name, length] : {std::pair{"still.anm", 0.0f}}) {
            auto* gesture = new Animation;
            gesture->mName = name;
            gesture->mLength = length;
            mGestures.emplace_back(mCache->Create(String(name), gesture, GetMetaClassDescription<Animation>()));
        }
    }
    // Every block of the agent's auto-acted tracks of that name.
    static std::vector<ChoreResource::Block> Blocks(Chore& chore, const char* agent, const char* name) {
        // Blocks are appended track by track, so element 0 is the first block of the first acted
        // track. The tests that read a start or a length from element 0 depend on this.
        std::vector<ChoreResource::Block> out;
        for (ChoreResource* track : ActedTracks(chore, agent, name))
            for (const ChoreResource::Block& block : track->mBlocks) out.push_back(block);
        return out;
    }
    // An empty list passes, so callers first assert that there are blocks. The 1e-4 slack absorbs
    // float rounding at the two ends.
    static void ExpectWithin(const std::vector<ChoreResource::Block>& blocks, float start, float end) {
        for (const ChoreResource::Block& block : blocks) {
            EXPECT_GE(block.mStartTime, start - 1e-4f);
            EXPECT_LE(block.mEndTime, end + 1e-4f);
        }
    }
};

TEST_F(ChoreGestureTest, PalettesActWhileTheirAgentTalksListensOrAlways) {
    ActingPalette talk = Gestures("talk", ActingPalette::eTalking, {"nod.anm"});
    // The priority and the group weight are unusual values so that they can be recognised on the
    // acted track further down.
    talk.mPriority = 44;
    talk.mPaletteResourceGroups[String("face")] = 0.5f;
    WriteGuide("Ann", {talk, Gestures("listen", ActingPalette::eListening, {"shrug.anm"})});
    WriteGuide("Bob", {Gestures("talk", ActingPalette::eTalking, {"nod.anm"}),
                       Gestures("listen", ActingPalette::eListening, {"shrug.anm"})});
    WriteLines({{1, "Ann", "Hello there"}});
    Chore& chore = NewChore("scene.chore", 0);
    Speak(chore, {{"A", 1, 2, 6}});
    // The line runs from 2 to 6, so a length of 8 leaves A two stretches to listen in: 0 to 2 and
    // 6 to 8.
    chore.mLength = 8;
    Guide(chore, "A", "Ann");
    Guide(chore, "B", "Bob");
    // The chore's own group is expected beside the palette's, not instead of it: face keeps 0.5
    // and body comes in at 1, two entries in all.
    chore.mEditorProps.SetKeyValue(String("AD Anim Group"), String("body"), true);
    chore.AutoAct(String());

    const std::vector<ChoreResource::Block> nods = Blocks(chore, "A", "nod.anm");
    ASSERT_FALSE(nods.empty());
    EXPECT_FLOAT_EQ(nods[0].mStartTime, 2.0f) << "no first delay";
    ExpectWithin(nods, 2, 6);
    ChoreResource* nod = ActedTracks(chore, "A", "nod.anm")[0];
    EXPECT_EQ(nod->mPriority, 44);
    EXPECT_EQ(nod->mResourceGroupInclude.size(), 2u);
    EXPECT_FLOAT_EQ(*nod->mResourceGroupInclude.Find(String("face")), 0.5f);
    EXPECT_FLOAT_EQ(*nod->mResourceGroupInclude.Find(String("body")), 1.0f);
    // A listens before and after its line.
    const std::vector<ChoreResource::Block> shrugs = Blocks(chore, "A", "shrug.anm");
    ASSERT_FALSE(shrugs.empty());
    // A block must lie wholly on one side of the line. One from 1.5 to 2.5 fails both halves,
    // since 2.5 is past 2.0001 and 1.5 is before 5.9999.
    for (const ChoreResource::Block& block : shrugs)
        EXPECT_TRUE(block.mEndTime <= 2.0001f || block.mStartTime >= 5.9999f) << block.mStartTime;

    // B speaks no line: it never talks and listens the whole chore.
    EXPECT_TRUE(ActedTracks(chore, "B", "nod.anm").empty());
    const std::vector<ChoreResource::Block> listening = Blocks(chore, "B", "shrug.anm");
    ASSERT_GE(listening.size(), 5u);
    EXPECT_FLOAT_EQ(listening[0].mStartTime, 0.0f);
    ExpectWithin(listening, 0, 8);
    // The guide's name as the cache holds it.
    EXPECT_EQ(Keys(chore, "B", "Style Guide"), std::vector<std::string>{"0=bob"});
    // Keys are written as time=value. Bob has no line and so no command, which leaves the one key
    // at 0 with the calm class.
    EXPECT_EQ(Keys(chore, "B", "Style Idle"), std::vector<std::string>{"0=calm"});
}

TEST_F(ChoreGestureTest, ActCommandsSelectTheirClassUntilTheNextCommand) {
    // The first list serves the calm class and the second the angry one, so the animation name
    // alone tells which class was acting: nod.anm for angry, shrug.anm for calm.
    WriteGuide("Ann", {Gestures("plain", ActingPalette::eAlways, {"shrug.anm"})},
               {Gestures("rage", ActingPalette::eAlways, {"nod.anm"})});
    // The commands take no time of their own. Four of the eight letters come before {calm}, so
    // over a line of 8 seconds it falls at 8 * 4 / 8 = 4.
    WriteLines({{1, "Ann", "{angry}abcd{calm}efgh"}, {2, "Bob", "Yes"}});
    Chore& chore = NewChore("scene.chore", 0);
    // Bob's line carries the chore on to 12, past the end of Ann's at 8, which shows that her last
    // command outlives the line it stands in.
    Speak(chore, {{"A", 1, 0, 8}, {"B", 2, 8, 12}});
    Guide(chore, "A", "Ann");
    chore.AutoAct(String());
    EXPECT_EQ(Keys(chore, "A", "Style Idle"), (std::vector<std::string>{"0=angry", "4=calm"}));
    const std::vector<ChoreResource::Block> rage = Blocks(chore, "A", "nod.anm");
    const std::vector<ChoreResource::Block> plain = Blocks(chore, "A", "shrug.anm");
    ASSERT_FALSE(rage.empty());
    ASSERT_FALSE(plain.empty());
    ExpectWithin(rage, 0, 4);
    // The last command lasts to the chore's end; the free time between them is empty.
    ExpectWithin(plain, 4, 12);
    EXPECT_FLOAT_EQ(plain[0].mStartTime, 4.0f);
}

TEST_F(ChoreGestureTest, TimingComesFromThePaletteOrTheChore) {
    struct Case {
        const char* name;
        // A negative value hands the timing to the chore's properties. Zero is a real setting and
        // must not be taken for unset.
        float delays;       // the palette's fade, pre- and post-delay
        TRange<float> scale;
        float length;       // of the first block
    } const cases[] = {
        {"the chore's", -1.0f, {1, 1}, 1.0f + 0.5f + 0.2f},
        {"zero", 0.0f, {1, 1}, 1.0f},
        {"nearly unscaled", 0.0f, {1.0000005f, 1.0000005f}, 1.0f},
        {"scaled", 0.0f, {0.5f, 0.5f}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActingPalette palette = Gestures("p", ActingPalette::eAlways, {"nod.anm"});
        palette.mAnimFadeInOut = palette.mAnimPreDelay = palette.mAnimPostDelay = c.delays;
        // Both ends of each range are equal, so the scale is fixed whatever is drawn: 0.5 turns
        // the one second nod into a block of 0.5.
        palette.mScaleRange = c.scale;
        // A guide of its own: the cache keeps the last case's.
        const std::string guide = std::string("timing") + std::to_string(&c - cases);
        WriteGuide(guide.c_str(), {palette});
        WriteLines({{1, "Ann", "Hi"}});
        Chore& chore = NewChore((std::string(c.name) + ".chore").c_str(), 0);
        Speak(chore, {{"A", 1, 0, 6}});
        Guide(chore, "A", guide.c_str());
        chore.mEditorProps.SetKeyValue(String("AD Anim Fade"), 0.1f, true);
        // The chore's delays are set in every case, so the zero cases also prove that they are
        // ignored: the block is 1.0 long and not 1.0 + 0.5 + 0.2 = 1.7. The fade adds no length in
        // either.
        chore.mEditorProps.SetKeyValue(String("AD Anim Pre Delay"), 0.5f, true);
        chore.mEditorProps.SetKeyValue(String("AD Anim Post Delay"), 0.2f, true);
        chore.AutoAct(String());
        const std::vector<ChoreResource::Block> blocks = Blocks(chore, "A", "nod.anm");
        ASSERT_FALSE(blocks.empty());
        EXPECT_NEAR(blocks[0].mEndTime - blocks[0].mStartTime, c.length, 1e-4f);
        // Each pass writes its lines again, so the database in use is let go before the next one.
        ReleaseCurrentLanguageDatabase();
    }
}

TEST_F(ChoreGestureTest, AnAgentLeftOutOfActingGetsNeitherGesturesNorKeys) {
    WriteGuide("Ann", {Gestures("p", ActingPalette::eAlways, {"nod.anm"})});
    WriteLines({{1, "Ann", "Hi"}});
    Chore& chore = NewChore("scene.chore", 0);
    Speak(chore, {{"A", 1, 0, 4}});
    Guide(chore, "A", "Ann");
    // The agent's name before the colon limits the property to A.
    chore.mEditorProps.SetKeyValue(String("A:AD Auto Act"), false, true);
    chore.AutoAct(String());
    EXPECT_TRUE(ActedTracks(chore, "A").empty());
    EXPECT_TRUE(Keys(chore, "A", "Style Guide").empty());
    EXPECT_TRUE(Keys(chore, "A", "Style Idle").empty());
}

TEST_F(ChoreGestureTest, PlacementEndsForGesturesOfNoLengthAndEntriesThatDoNotLoad) {
    ActingPalette still = Gestures("still", ActingPalette::eAlways, {"still.anm"}, 0.0f);
    // With no length, fade or delays a block takes no time, so stepping on by block length alone
    // would never reach the chore's end. That AutoAct returns at all is the main check here.
    still.mAnimFadeInOut = still.mAnimPreDelay = still.mAnimPostDelay = 0.0f;
    // nod.anm stands between two names without an animation behind them, so it is placed only if
    // an entry that fails to load does not end the work on its palette.
    WriteGuide("Ann", {still, Gestures("ghosts", ActingPalette::eAlways, {"ghost.anm", "nod.anm", "gone.anm"})});
    WriteLines({{1, "Ann", "Hi"}});
    Chore& chore = NewChore("scene.chore", 0);
    Speak(chore, {{"A", 1, 0, 2}});
    Guide(chore, "A", "Ann");
    chore.AutoAct(String());
    EXPECT_FALSE(ActedTracks(chore, "A", "still.anm").empty());
    EXPECT_FALSE(ActedTracks(chore, "A", "nod.anm").empty());
    EXPECT_TRUE(ActedTracks(chore, "A", "ghost.anm").empty());
}

} // namespace
