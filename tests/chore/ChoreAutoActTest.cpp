// Auto-acting's runs: the commands read from the lines (where they stand and
// when they act), bare stops resolved, what a run removes and keeps, and two
// runs from one seed writing the same chore.
#include <cmath>

#include "AutoActFixture.h"
#include "core/Random.h"

namespace {

// Checks auto-acting from the parsing of commands in spoken text up to whole runs that write
// tracks into a chore. Parse covers the first half: it gathers the spoken blocks of a chore and
// turns the braces in their database text into a sequence, with bare stops still unresolved. The
// other tests call AutoAct and look at the tracks, curves or serialised bytes it leaves. Lines,
// and guides where a test needs them, must be written before that call, and the random generator
// is seeded before each run whose bytes are compared.
class ChoreAutoActTest : public AutoActFixture {
protected:
    using Sequence = Chore::ActingCommandSequence;

    // The returned contexts hold mLineIndex, an index into the local list of collected blocks, not
    // a language id. In the tests with several lines that means 0 for the first block, 1 for the
    // second and so on.
    Sequence Parse(Chore& chore) {
        DCArray<ChoreLineBlock> lines;
        chore.CollectResourceBlocks(lines, String(), String("langres"));
        Sequence sequence;
        chore.ParseEmbeddedActingCommands(lines, sequence);
        return sequence;
    }
    // Serialises the whole chore into memory, so comparing two results covers tracks, curves and
    // properties at once. The buffer is read only after Close has succeeded.
    static std::string Bytes(Chore& chore) {
        std::vector<uint8_t> bytes;
        MetaStream stream;
        EXPECT_TRUE(stream.OpenMemoryWrite(String("scene.chore"), &bytes));
        PerformSerialize(&chore, GetMetaClassDescription<Chore>(), stream);
        EXPECT_TRUE(stream.Close());
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(ChoreAutoActTest, CommandsTakeTheirPlaceInTheLineWithoutCommands) {
    WriteLines({{1, "Ann", "{look at Bob}abcde{stop looking}"},
                {2, "Ann", "{look at Bob}{ }{stop looking}"},
                {3, "Bob", "ab{look at Ann}cd"}});
    Chore& chore = NewChore("scene.chore", 0);
    // Id 9 is spoken but has no record. It comes last, so the indices of the three good lines stay
    // 0 to 2, and it must add a report but no context.
    Speak(chore, {{"A", 1, 2, 4}, {"A", 2, 5, 6}, {"B", 3, 7, 8}, {"B", 9, 9, 10}});
    const int before = ReportCount();
    Sequence sequence = Parse(chore);
    EXPECT_GT(ReportCount(), before) << "line 9 is not in the database";
    struct Expected {
        int line;
        float position, time;
        int aspect, mode;
        const char* actor;
    } const expected[] = {
        {0, 0.0f, 2.0f, 1, 0, "Ann"}, {0, 1.0f, 4.0f, 1, 1, "Ann"},
        // Only commands: the clean length is 0 and they stand at the start.
        {1, 0.0f, 5.0f, 1, 0, "Ann"}, {1, 0.0f, 5.0f, 1, 1, "Ann"},
        {2, 0.5f, 7.5f, 1, 0, "Bob"},
    };
    // Stops the test on a wrong count, because the loop below indexes the expected table by the
    // sequence's own size.
    ASSERT_EQ(sequence.mContexts.GetSize(), int(std::size(expected)));
    for (int i = 0; i < sequence.mContexts.GetSize(); ++i) {
        SCOPED_TRACE(i);
        const Sequence::Context& context = sequence.mContexts[i];
        EXPECT_EQ(context.mLineIndex, expected[i].line);
        EXPECT_FALSE(std::isnan(context.mLinePosition));
        EXPECT_FLOAT_EQ(context.mLinePosition, expected[i].position);
        EXPECT_FLOAT_EQ(context.mTime, expected[i].time);
        EXPECT_EQ(context.mCommand.mAspect, expected[i].aspect);
        EXPECT_EQ(context.mCommand.mMode, expected[i].mode);
        // The actor is the one who carries out the command, here the line's speaker by actor name
        // (Ann, not the agent A), and not the target of the look.
        EXPECT_STREQ(context.mCommand.mActorName.c_str(), expected[i].actor);
    }

    // Without a current database no line gives commands.
    ReleaseCurrentLanguageDatabase();
    EXPECT_EQ(Parse(chore).mContexts.GetSize(), 0);
}

// The five commands are, in order, a bare stop for Bob, Ann's look, a bare stop for Ann, a pause,
// and Ann's change to angry. Each bare stop searches backwards among the starts of its own actor,
// so Bob's stop cannot take the aspect of Ann's look.
TEST_F(ChoreAutoActTest, BareStopsTakeTheAspectOfTheStartTheyEndAndPausesTakeNoPart) {
    WriteGuide("Ann");
    WriteLines({{1, "Ann", "{Bob stop}{look at Bob}a{stop}b{pause 1}c{Ann angry}"}});
    Chore& chore = NewChore("scene.chore", 0);
    Speak(chore, {{"A", 1, 0, 4}});
    Sequence sequence = Parse(chore);
    sequence.ResolveUnspecifiedStops();
    ASSERT_EQ(sequence.mContexts.GetSize(), 5);
    EXPECT_EQ(sequence.mContexts[0].mCommand.mAspect, ActingCommand::eAspectBoth) << "no earlier start of Bob";
    EXPECT_EQ(sequence.mContexts[2].mCommand.mAspect, ActingCommand::eAspectLooking);
    EXPECT_EQ(sequence.mContexts[3].mCommand.mMode, ActingCommand::eModePause);

    Sequence filtered;
    // Bob's stop kept the aspect "both", and a filter for one single aspect must not let it
    // through.
    for (int aspect : {0, 1}) {
        sequence.Filter(filtered, aspect, Sequence::kAny, String());
        for (const Sequence::Context& context : filtered.mContexts) {
            EXPECT_NE(context.mCommand.mMode, ActingCommand::eModePause);
            EXPECT_FALSE(context.mCommand.mActorName.IsEqualNoCase(String("Bob")));
        }
    }
    // The lower-case name still finds Ann. The result holds two contexts although `filtered` was
    // used for the loop above, so Filter replaces what its output held instead of appending.
    sequence.Filter(filtered, Sequence::kAny, ActingCommand::eModeStart, String("ann"));
    ASSERT_EQ(filtered.mContexts.GetSize(), 2);
    EXPECT_EQ(filtered.mContexts[1].mCommand.mAspect, ActingCommand::eAspectActing);
}

// No agent has a style guide here, so there must be no looks and no style keys, yet the clearing
// of earlier work and the camera cuts still take place.
TEST_F(ChoreAutoActTest, WithoutReferencesARunStillClearsOldWorkAndCutsCameras) {
    WriteLines({{1, "Ann", "Hi"}});
    Chore& chore = NewChore("scene.chore", 0);
    Speak(chore, {{"A", 1, 1, 2}});
    ChoreAgent& a = *chore.GetAgent(0);
    const int old = chore.AddResource(String("nod.anm"), 0);
    // The status is what marks the track as the work of an earlier run; without it the track would
    // count as hand-made.
    chore.GetResource(old)->mAAStatus = ChoreResource::eAutoActed;
    a.AddResourceIndex(old);
    chore.mEditorProps.SetKeyValue(String("AD Scene Name"), String("Stage"), true);
    chore.mEditorProps.SetKeyValue(String("A:AD Cam 1"), String("wide"), true);

    chore.AutoAct(String());
    EXPECT_EQ(chore.FindResourceIndex(String("nod.anm")), -1);
    // The cut stands at the start of A's line, 1 s, and its value joins the chore's name and the
    // camera. With a single camera listed the value is certain without a seed.
    EXPECT_EQ(Keys(chore, "Stage", "Active Camera"), std::vector<std::string>{"1=scene.chore:wide"});
    EXPECT_TRUE(Keys(chore, "A", "Style Guide").empty());
    EXPECT_TRUE(Looks(chore, "A").empty());
}

TEST_F(ChoreAutoActTest, AOneAgentRunLeavesTheOthersAndSharedTracks) {
    WriteGuide("Ann", {Gestures("talk", ActingPalette::eTalking, {"nod.anm"})});
    WriteGuide("Bob", {Gestures("talk", ActingPalette::eTalking, {"shrug.anm"})});
    WriteLines({{1, "Ann", "Hi"}, {2, "Bob", "Yo"}});
    Chore& chore = NewChore("scene.chore", 0);
    Speak(chore, {{"A", 1, 0, 3}, {"B", 2, 3, 6}});
    Guide(chore, "A", "Ann");
    Guide(chore, "B", "Bob");
    chore.AutoAct(String());
    ASSERT_FALSE(ActedTracks(chore, "A", "nod.anm").empty());
    ASSERT_FALSE(ActedTracks(chore, "B", "shrug.anm").empty());
    ASSERT_FALSE(Looks(chore, "B").empty());
    const int bobTracks = int(ActedTracks(chore, "B").size());
    // A track auto-acting made that both play.
    const int shared = chore.AddResource(String("wave.anm"), 0);
    // The status matters twice: ActedTracks counts only tracks that carry it, and it makes the
    // track a candidate for removal. B's count therefore rises by one from here on.
    chore.GetResource(shared)->mAAStatus = ChoreResource::eAutoActed;
    chore.GetAgent(0)->AddResourceIndex(shared);
    chore.GetAgent(1)->AddResourceIndex(shared);

    // A name no style-guided agent has exactly: nothing happens.
    chore.AutoAct(String("a"));
    // Agent names are compared with case here, unlike the actor names given to a sequence's
    // Filter.
    EXPECT_EQ(int(ActedTracks(chore, "B").size()), bobTracks + 1);
    chore.AutoAct(String("A"));
    EXPECT_EQ(int(ActedTracks(chore, "B").size()), bobTracks + 1) << "B's tracks and the shared one stay";
    EXPECT_NE(chore.FindResourceIndex(String("wave.anm")), -1);
    EXPECT_FALSE(ActedTracks(chore, "A", "nod.anm").empty());
}

// The guides offer two gestures per palette and the scene two cameras, so that a run has choices
// to make and equal bytes mean the same choices were made.
TEST_F(ChoreAutoActTest, RunsFromOneSeedWriteTheSameChoreAndASecondRunReplacesItsWork) {
    for (const char* actor : {"Ann", "Bob"})
        WriteGuide(actor,
                   {Gestures("talk", ActingPalette::eTalking, {"nod.anm", "shrug.anm"}, 0.25f),
                    Gestures("listen", ActingPalette::eListening, {"shrug.anm", "nod.anm"}, 1.0f)},
                   {Gestures("rage", ActingPalette::eAlways, {"nod.anm"})});
    WriteLines({{1, "Ann", "Hello {look at Bob} there {angry}"}, {2, "Bob", "What {stop looking}"},
                {3, "Ann", "{stop}Bye"}});
    Chore& chore = NewChore("scene.chore", 0);
    Speak(chore, {{"A", 1, 0, 4}, {"B", 2, 4.5f, 7}, {"A", 3, 7.5f, 10}});
    Guide(chore, "A", "Ann");
    Guide(chore, "B", "Bob");
    chore.mEditorProps.SetKeyValue(String("AD Scene Name"), String("Stage"), true);
    chore.mEditorProps.SetKeyValue(String("A:AD Cam 1"), String("one"), true);
    chore.mEditorProps.SetKeyValue(String("A:AD Cam 2"), String("two"), true);
    // Taken after the lines, guides and camera keys are in place but before the first run, so both
    // chores start from the same input.
    Chore copy(chore);

    EngineSeedRand(7);
    chore.AutoAct(String());
    const std::string first = Bytes(chore);
    const int tracks = chore.GetNumResources();
    // Guards the comparisons below: two runs that acted nothing would also be equal.
    EXPECT_GT(ActedTracks(chore, "A").size(), 2u);
    // The first run has advanced the generator, so it must be set back before every run that is to
    // match another.
    EngineSeedRand(7);
    copy.AutoAct(String());
    // Compared inside EXPECT_TRUE so that a mismatch does not print the serialised chores.
    EXPECT_TRUE(Bytes(copy) == first) << "the copy, acted from the same seed";
    // Again: the same tracks replace the old ones (the agents' own tracks,
    // made by the first run between its looks and gestures, now come first).
    EngineSeedRand(7);
    chore.AutoAct(String());
    EXPECT_EQ(chore.GetNumResources(), tracks);
    // This run, not the first, is the reference for the third, since only from here on do the
    // agents' own tracks already exist when a run begins.
    const std::string second = Bytes(chore);
    EngineSeedRand(7);
    chore.AutoAct(String());
    EXPECT_TRUE(Bytes(chore) == second) << "acted a third time";
}

} // namespace
