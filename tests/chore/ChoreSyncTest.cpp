// Chores re-timed to re-recorded lines (voices and lines written by the
// engine's writers), the preparation for an archive and the query for chores
// whose resources are gone.
#include <set>
#include <string>

#include "AutoActFixture.h"
#include "media/VoiceData.h"
#include "support/SilentVoice.h"

namespace {

// Builds small chores from two spoken lines, an animation and a key, writes silent voice files of
// chosen lengths, and checks how a chore is re-timed when a voice no longer has the length its
// track remembers. Scene lays its three tracks down in a fixed order, which Start, End and Mark
// then read back by index. The re-timing tests write lines and voices before they synchronise,
// because the run compares a voice's length with the track's mResLength. The last two tests reach
// the same run through the archive operation and query written chores for resources that cannot be
// found.
class ChoreSyncTest : public AutoActFixture {
protected:
    // "<id>.vox" in the game folder, `seconds` long.
    void WriteVoice(int id, float seconds) {
        const std::string bytes = SilentVoiceFile(seconds);
        // A fatal assertion returns from this helper alone, so a calling test would go on without
        // the voice file.
        ASSERT_FALSE(bytes.empty());
        mTemp.Write(std::to_string(id) + ".vox", bytes);
    }
    // A chore of A speaking line 1 in [1, 3] and line 2 in [4, 5] as recorded
    // at 2.0 s and 1.0 s, then Hero waving in [6, 7] with a key at 6.5.
    Chore& Scene(const char* name) {
        Chore& chore = NewChore(name, 0);
        Speak(chore, {{"A", 1, 1, 3}, {"A", 2, 4, 5}});
        chore.GetResource(0)->mResLength = 2.0f;
        chore.GetResource(1)->mResLength = 1.0f;
        ChoreResource& wave = Track(chore, "wave.anm");
        wave.AddBlock(6.0f, 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0, 1.0f);
        wave.AddKeyframedFloat(String("mark"))->AddKey(6.5f, 1.0f, KeyframedValueInterface::eTangentKnot);
        AgentOf(chore, "Hero", {2});
        chore.SetLength(7.0f);
        return chore;
    }
    // Reads the first block only, with no bounds check: tracks 0 and 1 are the lines, track 2 is
    // the wave.
    static float Start(Chore& chore, int track) { return chore.GetResource(track)->mBlocks[0].mStartTime; }
    static float End(Chore& chore, int track) { return chore.GetResource(track)->mBlocks[0].mEndTime; }
    static float Mark(Chore& chore) { return chore.GetResource(2)->FindControlFloat(String("mark"))->mSamples[0].mTime; }
};

TEST_F(ChoreSyncTest, ChangedLinesStretchTheirBlocksAndMoveEverythingLater) {
    WriteLines({{1, "Ann", "One"}, {2, "Ann", "Two"}});
    struct Case {
        const char* name;
        float voice1, voice2;
        bool changed;
        float growth;
    } const cases[] = {
        {"matching.chore", 2.0f, 1.0f, false, 0.0f},
        {"grown.chore", 2.5f, 1.0f, true, 0.5f},
        {"both.chore", 2.5f, 1.25f, true, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Re-recorded: the cache lets the old voices go.
        mCache->Purge(String("1.vox"));
        mCache->Purge(String("2.vox"));
        WriteVoice(1, c.voice1);
        WriteVoice(2, c.voice2);
        Chore& chore = Scene(c.name);
        EXPECT_EQ(chore.SynchronizeLanguageResources(), c.changed);
        // A changed chore ends 0.001 s later than the growth alone explains; an unchanged one
        // keeps its length of 7.
        EXPECT_NEAR(chore.mLength, 7.0f + c.growth + (c.changed ? 0.001f : 0.0f), 1e-5f);
        const float first = c.voice1 - 2.0f;
        EXPECT_NEAR(End(chore, 0), 3.0f + first, 1e-5f);
        EXPECT_NEAR(Start(chore, 1), 4.0f + first, 1e-5f);
        EXPECT_NEAR(End(chore, 1), 5.0f + c.growth, 1e-5f);
        EXPECT_NEAR(Start(chore, 2), 6.0f + c.growth, 1e-5f);
        EXPECT_NEAR(Mark(chore), 6.5f + c.growth, 1e-5f);
        // Once per loaded chore.
        EXPECT_FALSE(chore.SynchronizeLanguageResources());
        EXPECT_NEAR(Start(chore, 2), 6.0f + c.growth, 1e-5f);
    }
}

TEST_F(ChoreSyncTest, ANestedChoreIsSynchronisedFirstThenTreatedAsAChangedLine) {
    WriteLines({{1, "Ann", "One"}, {2, "Ann", "Two"}});
    WriteVoice(1, 2.5f);
    WriteVoice(2, 1.0f);
    Chore& inner = Scene("inner.chore");
    Chore& outer = NewChore("outer.chore", 0);
    const int nested = outer.AddResource(String("inner.chore"), 0);
    // The nested track takes its length from inner while that is still 7 s long, so the later
    // growth can be measured against it.
    ASSERT_FLOAT_EQ(outer.GetResource(nested)->mResLength, 7.0f);
    outer.GetResource(nested)->AddBlock(2.0f, 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0, 7.0f);
    ChoreResource& wave = Track(outer, "wave.anm");
    wave.AddBlock(10.0f, 0.0f, KeyframedValueInterface::eTangentKnot, 0, 0, 1.0f);
    AgentOf(outer, "Hero", {0, 1});
    outer.SetLength(11.0f);

    // Synchronising inner takes it from 7 to 7.501, so the nested block grows by 0.501, from 9 to
    // 9.501, and the wave moves from 10 to 10.501. The outer length gains the 0.501 and its own
    // 0.001: 11.502.
    EXPECT_TRUE(outer.SynchronizeLanguageResources());
    EXPECT_TRUE(inner.mbLanguageSynchronized);
    EXPECT_NEAR(inner.mLength, 7.501f, 1e-5f);
    EXPECT_NEAR(outer.GetResource(nested)->mBlocks[0].mEndTime, 9.501f, 1e-5f);
    EXPECT_NEAR(outer.GetResource(1)->mBlocks[0].mStartTime, 10.501f, 1e-5f);
    EXPECT_NEAR(outer.mLength, 11.502f, 1e-5f);
}

TEST_F(ChoreSyncTest, ALineWithoutVoiceOrWithAReversedBlockIsLeftAlone) {
    WriteLines({{1, "Ann", "One"}, {2, "Ann", "Two"}});
    WriteVoice(1, 2.5f);
    // Line 2 has no voice: reported, its track kept.
    Chore& unvoiced = Scene("unvoiced.chore");
    unvoiced.GetResource(0)->mbEnabled = false;
    int before = ReportCount();
    EXPECT_FALSE(unvoiced.SynchronizeLanguageResources());
    EXPECT_GT(ReportCount(), before);
    EXPECT_FLOAT_EQ(End(unvoiced, 1), 5.0f);

    // A lone block that ends before it starts stops the run, re-timing nothing.
    Chore& reversed = Scene("reversed.chore");
    // The block now runs from 1 to 0.5, while voice 1 still differs from the recorded 2.0 s, so
    // there is a change that the run has to give up on.
    reversed.GetResource(0)->mBlocks[0].mEndTime = 0.5f;
    before = ReportCount();
    EXPECT_FALSE(reversed.SynchronizeLanguageResources());
    EXPECT_GT(ReportCount(), before);
    EXPECT_FLOAT_EQ(reversed.mLength, 7.0f);
    EXPECT_FLOAT_EQ(Start(reversed, 1), 4.0f);
    EXPECT_FLOAT_EQ(Start(reversed, 2), 6.0f);
    // The remembered length stays too, so the track does not claim to match the new voice.
    EXPECT_FLOAT_EQ(reversed.GetResource(0)->mResLength, 2.0f);
}

TEST_F(ChoreSyncTest, ArchivingDropsEditorKeysAndPacksCurves) {
    WriteLines({{1, "Ann", "One"}, {2, "Ann", "Two"}});
    WriteVoice(1, 2.5f);
    WriteVoice(2, 1.0f);
    Chore& chore = Scene("archived.chore");
    chore.mEditorProps.SetKeyValue(String("AD Scene Name"), String("Stage"), true);
    ChoreResource* blocking = chore.GetAgent(1)->GetBlockingResource(true);
    // Adds the blocking curves with no keys in them, which gives the archive step something to
    // drop.
    blocking->AddBlockingValues();
    ASSERT_NE(blocking->FindControlValue(String("absoluteNode")), nullptr);
    PerformMetaOperation(&chore, GetMetaClassDescription<Chore>(), nullptr, eMetaOpPrepareToArchive, nullptr,
                         nullptr);
    EXPECT_TRUE(chore.mbLanguageSynchronized);
    EXPECT_NEAR(chore.mLength, 7.501f, 1e-5f);
    EXPECT_FALSE(chore.mEditorProps.ExistKey(String("AD Scene Name"), true));
    EXPECT_EQ(blocking->FindControlValue(String("absoluteNode")), nullptr) << "curves without keys are dropped";
}

TEST_F(ChoreSyncTest, ChoresWithMissingResourcesAreNamed) {
    Chore lost;
    lost.AddResource(String("gone.anm"), 0);
    lost.AddResource(String("wave.anm"), 0);
    WriteFile("lost.chore", lost);
    Chore fine;
    fine.AddResource(String("wave.anm"), 0);
    WriteFile("fine.chore", fine);
    struct Case {
        const char* filter;
        bool names;
        std::set<std::string> expected;
    } const cases[] = {
        {"", false, {"lost.chore"}},
        {"ANM", true, {"lost.chore   (gone.anm)"}},
        {"langres", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        Set<String> out;
        // A leftover entry shows that the query empties the set before it fills it; the langres
        // row, which matches nothing, must end with an empty set.
        out.insert(String("stale"));
        Chore::FindChoresWithMissingResources(out, String(c.filter), c.names);
        std::set<std::string> got;
        for (const String& name : out) got.insert(name.c_str());
        EXPECT_EQ(got, c.expected);
    }
}

} // namespace
