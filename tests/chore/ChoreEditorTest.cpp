// What an editing front end works with: moves of the selected blocks with
// their limits, selection, gaps, camera keys, tidying, the editor's settings
// kept in the chore, and the blocks of one kind of track listed by start.
#include <sstream>
#include <string>

#include "ChoreFixture.h"
#include "chore/ChoreLineBlock.h"

namespace {

// Each test builds its own Chore in memory, gives it tracks through the fixture's helpers, runs an
// edit or a query on it and reads back blocks, keys or properties. Blocks enter in two ways:
// AddBlock also writes keys into the track's control curves, while Raw appends a bare span. The
// steps of a test share one chore and build on each other, so the expected times depend on the
// order of the edits before them.
constexpr float kGap = 1.0f / 60.0f;
constexpr int kKnot = KeyframedValueInterface::eTangentKnot;

class ChoreEditor : public ChoreFixture {
protected:
    // A block with no keys, as a file may hold it.
    static void Raw(ChoreResource& track, float start, float end, bool selected = false) {
        ChoreResource::Block* block = track.mBlocks.AddElement();
        block->mStartTime = start;
        block->mEndTime = end;
        block->mbSelected = selected;
    }
    // Streams print six significant digits, so an end left a hair below 8.5 by the clamped moves
    // still compares as "8.5". A star after the bracket marks a selected block.
    static std::string Spans(const ChoreResource& track) {
        std::ostringstream out;
        for (const ChoreResource::Block& block : track.mBlocks)
            out << "[" << block.mStartTime << "," << block.mEndTime << (block.mbSelected ? "]* " : "] ");
        return out.str();
    }
};

TEST_F(ChoreEditor, SelectedBlocksMoveOnlyAsFarAsEveryTrackAllows) {
    Chore chore;
    chore.mLength = 10.0f;
    ChoreResource& a = Track(chore, "a.anm");
    ASSERT_EQ(a.AddBlock(1.0f, 0.25f, kKnot, 0, 0, 1.0f), 0);
    Raw(a, 3, 4);
    a.SetBlockSelected(0, true);
    ChoreResource& b = Track(chore, "b.anm");
    Raw(b, 8, 9.5f, true);

    // Forward: a's block would stop 1/60 s before its neighbour, b's at the
    // chore's end, which is the nearer limit.
    float delta = 1.0f;
    // Receives one entry for each block whose own limit was below the request. Asked for 1.0, a's
    // block could go 3 - 1/60 - 2 = 0.983 and b's 10 - 9.5 = 0.5, so both are listed although b
    // alone sets the result.
    DCArray<int> limited;
    chore.MoveSelectedBlocks(delta, &limited);
    EXPECT_NEAR(delta, 0.5f, 2e-6f);
    EXPECT_EQ(limited.mSize, 2);
    EXPECT_NEAR(a.mBlocks[0].mStartTime, 1.0f + delta, 1e-6f);
    EXPECT_LT(b.mBlocks[0].mEndTime, 10.0f);
    // The keys went with the block.
    EXPECT_EQ(Keys(a, "time"), (std::vector<CurveKey>{{1.0f + delta, 0, kKnot}, {2.0f + delta, 1, kKnot}}));

    // Back: the first block stops at 0.
    delta = -5.0f;
    // The list is emptied first so that its size counts this move alone. Of -5, a's block now at
    // 1.5 can give -1.5 while b's, at 8.5, has room for it all, hence one entry.
    limited.Clear();
    chore.MoveSelectedBlocks(delta, &limited);
    EXPECT_NEAR(delta, -1.0f - 0.5f, 2e-6f);
    EXPECT_EQ(limited.mSize, 1);
    EXPECT_NEAR(a.mBlocks[0].mStartTime, 0.0f, 1e-6f);

    // A block behind another stops 1/60 s after it; a block already at its
    // limit does not move the other way.
    chore.DeselectAll();
    a.SetBlockSelected(1, true);
    // The block at 3 may come down to 1 + 1/60, so about -1.983 of the -2 is granted. The same
    // request direction then yields exactly 0, not a small positive correction.
    delta = -2.0f;
    chore.MoveSelectedBlocks(delta, nullptr);
    EXPECT_NEAR(a.mBlocks[1].mStartTime, a.mBlocks[0].mEndTime + kGap, 1e-5f);
    delta = -1.0f;
    chore.MoveSelectedBlocks(delta, nullptr);
    EXPECT_EQ(delta, 0.0f);
    EXPECT_EQ(Spans(b), "[7,8.5] ");

    // Edge moves: both clamps keep 0.05 s, the start one 1/60 s after the
    // previous block.
    chore.SelectFromTime(0.0f);
    // The shortest selected block sets the limit: a's blocks last 1 s and leave 0.95 s, although
    // b's 1.5 s block would allow 1.45.
    EXPECT_NEAR(chore.ClampSelectedStartMove(5.0f), 1.0f - 0.05f, 1e-5f);
    EXPECT_NEAR(chore.ClampSelectedEndMove(-5.0f), -(1.0f - 0.05f), 1e-5f);
    EXPECT_EQ(chore.ClampSelectedStartMove(-1.0f), 0.0f);
    EXPECT_EQ(chore.MoveSelectedEnds(-0.5f), 2);
    EXPECT_EQ(chore.MoveSelectedStarts(0.25f), 2);
    // The two edge moves add up: the end went from 8.5 to 8 and the start from 7 to 7.25.
    EXPECT_EQ(Spans(b), "[7.25,8]* ");
}

TEST_F(ChoreEditor, SelectionGapsAndKeysInsideBlocks) {
    Chore chore;
    chore.mLength = 10.0f;
    ChoreResource& walk = Track(chore, "walk.anm");
    ASSERT_EQ(walk.AddBlock(1.0f, 0.25f, kKnot, 0, 0, 1.0f), 0);
    ASSERT_EQ(walk.AddBlock(3.0f, 0.25f, kKnot, 0, 0, 1.0f), 1);
    ChoreResource& empty = Track(chore, "none.anm");

    chore.SelectFromTime(2.5f);
    EXPECT_EQ(Spans(walk), "[1,2] [3,4]* ");
    KeyframedValue<float>& time = *walk.FindControlFloat(String("time"));
    // Comparing the flag with the condition checks both sides: keys of the block at 3 are selected
    // and those of the block at 1 are not.
    for (const auto& key : time.mSamples) EXPECT_EQ(key.mbSelected, key.mTime > 2.5f) << key.mTime;
    chore.DeselectAll();
    EXPECT_EQ(Spans(walk), "[1,2] [3,4] ");
    for (const auto& key : time.mSamples) EXPECT_FALSE(key.mbSelected);

    EXPECT_EQ(walk.FindBlockAt(2.0f), 0);
    EXPECT_EQ(walk.FindBlockAt(2.5f), -1);
    EXPECT_TRUE(walk.mBlocks[0] == walk.mBlocks[0]);
    EXPECT_FALSE(walk.mBlocks[0] == walk.mBlocks[1]);

    DCArray<TRange<float>> gaps;
    Raw(walk, 4, 5); // touching: a gap of no length still counts
    // The second before the first block is not reported, and the last gap runs to the chore's
    // length of 10. CollectGaps adds to the array: the call on the empty track neither clears it
    // nor adds an entry, so three remain.
    walk.CollectGaps(gaps);
    empty.CollectGaps(gaps);
    ASSERT_EQ(gaps.mSize, 3);
    EXPECT_EQ(gaps[0].min, 2.0f);
    EXPECT_EQ(gaps[0].max, 3.0f);
    EXPECT_EQ(gaps[1].min, 4.0f);
    EXPECT_EQ(gaps[1].max, 4.0f);
    EXPECT_EQ(gaps[2].min, 5.0f);
    EXPECT_EQ(gaps[2].max, 10.0f);

    EXPECT_TRUE(walk.AreKeysInsideBlocks());
    // This key falls in the raw block [4,5], which counts though it was added without keys. The
    // later one at 6 lies past the end of the last block.
    time.AddKey(4.0f + 0.000005f, 1.0f, kKnot);
    EXPECT_TRUE(walk.AreKeysInsideBlocks());
    time.AddKey(6.0f, 1.0f, kKnot);
    EXPECT_FALSE(walk.AreKeysInsideBlocks());

    // Keys written again over the blocks, here after being deleted.
    walk.mControlAnimation.DeleteKeysInRange(0.0f, 10.0f);
    // Without the raw block two remain, and eight contribution keys means four for each. The
    // second key sits at 1 + 0.25 although the call passes -1.
    walk.mBlocks.Remove(2);
    walk.RewriteBlockKeys(-1.0f, kKnot, 0, 0);
    EXPECT_EQ(Keys(walk, "contribution").size(), 8u);
    EXPECT_EQ(Keys(walk, "contribution")[1].mTime, 1.25f);

    chore.RemoveResourcesWithoutBlocks();
    EXPECT_EQ(chore.mNumResources, 1);
    EXPECT_EQ(chore.GetResource(0), &walk);
}

TEST_F(ChoreEditor, CameraKeysNamesAndChoreWideQueries) {
    Chore chore;
    ChoreResource& scene = Track(chore, "house.scene");
    KeyframedValue<String>* cameras = scene.mControlAnimation.AddKeyframedString(String("Active Camera"));
    cameras->AddKey(0.0f, String("cam_a"), KeyframedValueInterface::eTangentStepped);
    cameras->AddKey(1.0f, String("street:cam_b"), KeyframedValueInterface::eTangentStepped);
    cameras->AddKey(2.0f, String("house:cam_c"), KeyframedValueInterface::eTangentStepped);
    // The prefix comes from the track's name without ".scene". A bare name gains it, and another
    // scene's prefix is replaced, not stacked. The result tells whether a key changed, so the
    // second call returns false.
    EXPECT_TRUE(scene.QualifyActiveCameraKeys());
    EXPECT_FALSE(scene.QualifyActiveCameraKeys());
    EXPECT_EQ(cameras->mSamples[0].mValue, String("house:cam_a"));
    EXPECT_EQ(cameras->mSamples[1].mValue, String("house:cam_b"));
    EXPECT_EQ(cameras->mSamples[2].mValue, String("house:cam_c"));

    Track(chore, "walk.anm");
    Track(chore, "Walk.anm");
    EXPECT_TRUE(chore.RenameResources(String("walk.anm"), String("run.anm")));
    EXPECT_FALSE(chore.RenameResources(String("walk.anm"), String("run.anm")));
    EXPECT_EQ(chore.GetResource(1)->mResName, String("run.anm"));
    // Renaming compares case, unlike the agent and extension matching in the block listing below.
    EXPECT_EQ(chore.GetResource(2)->mResName, String("Walk.anm"));

    EXPECT_FALSE(chore.HasStyleGuideRefs());
    PropertySet* direction = chore.GetAutoDirection();
    ASSERT_NE(direction, nullptr);
    EXPECT_EQ(chore.GetAutoDirection(), direction);

    // A draw that does not fit is cut to just under the time left.
    EXPECT_EQ(Chore::RandomDelay(TRange<float>(2.0f, 3.0f), 2.0f, 3.0f), -1.0f);
    // The range minimum is scaled by the second argument before it is compared with the time left:
    // 2 * 2 = 4 exceeds 3 and gives -1. Next, 0.7 * 2 just equals 1.4, so it is not refused, but
    // the cut result of 0.69995 lies below the range's own minimum.
    EngineSeedRand(9);
    EXPECT_FLOAT_EQ(Chore::RandomDelay(TRange<float>(0.7f, 1.0f), 2.0f, 1.4f), (1.4f - 0.0001f) / 2.0f);
    const float fits = Chore::RandomDelay(TRange<float>(0.1f, 0.5f), 2.0f, 5.0f);
    EXPECT_TRUE(fits >= 0.1f && fits <= 0.5f);
}

TEST_F(ChoreEditor, EditorOptionsLiveInTheEditorKeys) {
    Chore chore;
    EXPECT_EQ(chore.GetSelectionMode(), 1);
    EXPECT_FALSE(chore.GetGuidesEnabled());
    EXPECT_FALSE(chore.GetSnapToGuides());
    // This check must come before GetRespectBlocks, which stores its default of true as a local
    // key when read. The three getters above answer their defaults without writing.
    EXPECT_TRUE(chore.mEditorProps.mKeyMap.empty());
    EXPECT_TRUE(chore.GetRespectBlocks());
    bool respect = false;
    EXPECT_TRUE(chore.mEditorProps.GetKeyValue(String("Respect Blocks"), respect, false) && respect);

    chore.SetRespectBlocks(false);
    chore.SetSelectionMode(3);
    chore.SetGuidesEnabled(true);
    chore.SetSnapToGuides(true);
    EXPECT_FALSE(chore.GetRespectBlocks());
    EXPECT_EQ(chore.GetSelectionMode(), 3);
    EXPECT_TRUE(chore.GetGuidesEnabled() && chore.GetSnapToGuides());

    for (float time : {1.0f, -1.0f, 2.5f, -0.5f}) chore.AddGuide(time);
    chore.RemoveNegativeGuides();
    DCArray<float> guides;
    chore.GetGuides(guides);
    ASSERT_EQ(guides.mSize, 2);
    EXPECT_EQ(guides[0], 1.0f);
    EXPECT_EQ(guides[1], 2.5f);
    chore.SetGuide(1, 3.0f);
    // Index 2 is one past the two guides, and slot 1 keeps its 3.0. Reading at -1 answers 0.
    chore.SetGuide(2, 9.0f);
    EXPECT_EQ(chore.GetGuide(1), 3.0f);
    EXPECT_EQ(chore.GetGuide(-1), 0.0f);
    chore.ClearGuides();
    // GetGuides replaces what the array held: it still had two entries from the earlier call.
    chore.GetGuides(guides);
    EXPECT_EQ(guides.mSize, 0);

    // Settings a parent holds read through; a change is written locally.
    Handle<PropertySet> parent = MakeSet("editor_defaults.prop");
    DCArray<float> inherited;
    inherited.Push(0.5f);
    Of(parent).SetKeyValue(String("Guides"), inherited, true);
    Of(parent).SetKeyValue(String("Respect Blocks"), false, true);
    Chore child;
    ASSERT_TRUE(child.mEditorProps.AddParent(parent));
    EXPECT_TRUE(child.GetRespectBlocks()); // only the local value counts, and there is none
    EXPECT_FALSE(child.mEditorProps.ExistKey(String("Respect Blocks"), false));
    // The inherited list is copied before the new guide is added, giving 0.5 and 4 locally, while
    // the parent's list stays at one entry.
    child.AddGuide(4.0f);
    DCArray<float>* local = child.mEditorProps.GetKeyValuePtr<DCArray<float>>(String("Guides"), false);
    ASSERT_NE(local, nullptr);
    ASSERT_EQ(local->mSize, 2);
    EXPECT_EQ((*local)[0], 0.5f);
    EXPECT_EQ((*local)[1], 4.0f);
    EXPECT_EQ(Of(parent).GetKeyValuePtr<DCArray<float>>(String("Guides"), false)->mSize, 1);
}

TEST_F(ChoreEditor, ResourceBlocksOfOneKindListedByStart) {
    Chore chore;
    ChoreResource& line1 = Track(chore, "101.langres");
    // Added after the block at 4, so the listing cannot pass by keeping the order of the track.
    Raw(line1, 4, 5);
    Raw(line1, 0.5f, 1);
    ChoreResource& line2 = Track(chore, "102.LANGRES");
    Raw(line2, 2, 3);
    ChoreResource& walk = Track(chore, "walk.anm");
    Raw(walk, 1, 2);
    ChoreResource& off = Track(chore, "103.langres");
    Raw(off, 0, 1);
    off.SetEnabled(false);
    Agent(chore, "Hero", {0, 2, 3});
    Agent(chore, "Clerk", {1});
    Agent(chore, "hero", {1}); // a second agent of the name adds nothing

    auto listing = [&](const char* agent, const char* extension) {
        DCArray<ChoreLineBlock> blocks;
        chore.CollectResourceBlocks(blocks, String(agent), String(extension));
        std::ostringstream out;
        for (const ChoreLineBlock& entry : blocks)
            out << entry.mAgentName.c_str() << ":" << entry.mpResource->mResName.c_str() << "@"
                << entry.mBlock.mStartTime << " ";
        return out.str();
    };
    // Entries are ordered by start across tracks, so Clerk's line at 2 falls between Hero's two.
    // The disabled track would have come first with its start at 0. Agent and extension match
    // without regard to case, and an empty string matches everything.
    EXPECT_EQ(listing("", "langres"), "Hero:101.langres@0.5 Clerk:102.LANGRES@2 Hero:101.langres@4 ");
    EXPECT_EQ(listing("HERO", "LangRes"), "Hero:101.langres@0.5 Hero:101.langres@4 ");
    EXPECT_EQ(listing("clerk", ""), "Clerk:102.LANGRES@2 ");
    EXPECT_EQ(listing("", ""), "Hero:101.langres@0.5 Hero:walk.anm@1 Clerk:102.LANGRES@2 Hero:101.langres@4 ");
    EXPECT_EQ(listing("Nobody", ""), "");
}

} // namespace
