// Blocks and the "time" and "contribution" keys that map chore time onto a
// track's resource: adding, refusing, clipping, looping, shifting, remapping,
// resizing, the blocking values, the chore's length and range intersection.
#include <functional>
#include <optional>

#include "ChoreFixture.h"

namespace {

using KeyList = std::vector<CurveKey>;
// Expected keys below are written as time, value and one of these tangents.
constexpr int kStepped = KeyframedValueInterface::eTangentStepped;
constexpr int kKnot = KeyframedValueInterface::eTangentKnot;
constexpr int kFlat = KeyframedValueInterface::eTangentFlat;
// The smallest distance kept between two neighbouring blocks, one frame at 60 frames per second,
// about 0.0167 s.
constexpr float kGap = 1.0f / 60.0f;

// An expected block: start and end in seconds of chore time.
struct Span {
    float mStart;
    float mEnd;
};

// A block with no keys, as a file may hold it.
void Raw(ChoreResource& track, float start, float end) {
    // Goes around AddBlock and its checks, so a case can set up overlapping blocks, and any key
    // found afterwards was written by the operation under test.
    ChoreResource::Block* block = track.mBlocks.AddElement();
    block->mStartTime = start;
    block->mEndTime = end;
}

class ChoreBlocks : public ChoreFixture {};

// Table-driven: each case runs its action on a fresh chore and track, then compares the returned
// number, the blocks, the keys of both curves and the chore's length. "time" maps chore time to a
// share of the resource, 0 at its start and 1 at its end, and "contribution" is the weight that
// fades a block in and out. For AddBlock the returned number is the new block's index, or -1 when
// it is refused.
TEST_F(ChoreBlocks, BlocksAndTheirKeys) {
    // Each case starts from a chore 10 s long whose track 0 ("walk.anm") is a
    // 2 s resource with its two curves, and checks that track afterwards.
    struct Case {
        // An absent key list means the curve is not checked, while an empty KeyList demands that
        // it has no keys. The length comes last so that cases which leave the chore at 10 s can
        // omit it.
        const char* what;
        std::function<int(Chore&, ChoreResource&)> act;
        int result;
        std::vector<Span> blocks;
        std::optional<KeyList> time;
        std::optional<KeyList> contribution;
        float length = 10.0f;
    };
    // Computed in float by the same steps as the block's end, since 3.4f written directly may
    // differ in the last bit.
    const float appendedEnd = 3.0f + 0.4f;
    // Two fades of 0.25 s do not fit into 0.4 s, so each ramp takes 45 %, or 0.18 s. Full weight
    // is left from 3.18 to 3.22 s.
    const float shortRamp = 0.45f * (appendedEnd - 3.0f);
    // One gap before the next block's start at 2.5 s, less a further microsecond: about 2.48333 s.
    const float clippedEnd = 2.5f - kGap - 0.000001f;
    // In the first cases a length of -1 means the resource's own 2 s and a fade of -1 means 0.25
    // s. The tangent argument shapes the fade only: "time" keys are knots regardless, and with a
    // fade of 0 the weight rises within 0.0001 s on knots too. Holds lengthen the block: 0.5 + 2 +
    // 0.25 s from 1 s ends at 3.75 s, with "time" resting at 0 until 1.5 s and at 1 from 3.5 s.
    const Case cases[] = {
        {"a block at 1 s with the default fade",
         [](Chore&, ChoreResource& t) { return t.AddBlock(1.0f, -1.0f, kFlat, 0, 0, -1); }, 0, {{1, 3}},
         KeyList{{1, 0, kKnot}, {3, 1, kKnot}},
         KeyList{{1, 0, kFlat}, {1.25f, 1, kFlat}, {2.75f, 1, kFlat}, {3, 0, kFlat}}},
        {"a block at 1 s without a fade",
         [](Chore&, ChoreResource& t) { return t.AddBlock(1.0f, 0.0f, kFlat, 0, 0, -1); }, 0, {{1, 3}},
         KeyList{{1, 0, kKnot}, {3, 1, kKnot}},
         KeyList{{1, 0, kKnot}, {1.0f + 0.0001f, 1, kKnot}, {3.0f - 0.0001f, 1, kKnot}, {3, 0, kKnot}}},
        {"holds inside the block",
         [](Chore&, ChoreResource& t) { return t.AddBlock(1.0f, 0.0f, kKnot, 0.5f, 0.25f, -1); }, 0, {{1, 3.75f}},
         KeyList{{1, 0, kKnot}, {1.5f, 0, kKnot}, {3.5f, 1, kKnot}, {3.75f, 1, kKnot}}, std::nullopt},
        {"a 0.4 s block appended ramps over 45 % each way",
         [](Chore&, ChoreResource& t) {
             // The new block lies behind this one and so gets index 1.
             Raw(t, 0, 2);
             return t.AddBlock(3.0f, 0.25f, kFlat, 0, 0, 0.4f);
         },
         1, {{0, 2}, {3, appendedEnd}}, KeyList{{3, 0, kKnot}, {appendedEnd, 1, kKnot}},
         KeyList{{3, 0, kFlat}, {3 + shortRamp, 1, kFlat}, {appendedEnd - shortRamp, 1, kFlat}, {appendedEnd, 0, kFlat}}},
        {"a 0.4 s block inserted before another is refused",
         [](Chore&, ChoreResource& t) {
             // The same call as in the case before; only the block that follows at 5 s makes the
             // difference.
             Raw(t, 5, 7);
             return t.AddBlock(3.0f, 0.25f, kFlat, 0, 0, 0.4f);
         },
         -1, {{5, 7}}, KeyList{}, KeyList{}},
        {"a block of the resource's length is clipped before the next",
         [](Chore&, ChoreResource& t) {
             // The new block would end at 3 s and is cut short instead of refused. "time" still
             // runs from 0 to 1, so the whole resource plays faster, and the block goes in at
             // index 0 because blocks stay ordered by start.
             Raw(t, 2.5f, 4);
             return t.AddBlock(1.0f, 0.0f, kKnot, 0, 0, -1);
         },
         0, {{1, clippedEnd}, {2.5f, 4}}, KeyList{{1, 0, kKnot}, {clippedEnd, 1, kKnot}}, std::nullopt},
        {"a block of explicit length running into the next is refused",
         [](Chore&, ChoreResource& t) {
             // Unlike the resource's own length, a length the caller asks for is not clipped: 1 +
             // 2 s passes 2.5 s, so nothing is added.
             Raw(t, 2.5f, 4);
             return t.AddBlock(1.0f, 0.0f, kKnot, 0, 0, 2.0f);
         },
         -1, {{2.5f, 4}}, KeyList{}, KeyList{}},
        {"a start inside a block is refused",
         [](Chore&, ChoreResource& t) {
             Raw(t, 1, 3);
             return t.AddBlock(2.0f, 0.0f, kKnot, 0, 0, -1);
         },
         -1, {{1, 3}}, KeyList{}, KeyList{}},
        {"a start within 1/60 s after a block is refused",
         [](Chore&, ChoreResource& t) {
             // The start is about 0.008 s behind the block's end, half the required gap.
             Raw(t, 1, 3);
             return t.AddBlock(3.0f + 0.5f * kGap, 0.0f, kKnot, 0, 0, -1);
         },
         -1, {{1, 3}}, KeyList{}, KeyList{}},
        {"a start more than 1/60 s after a block is taken",
         [](Chore&, ChoreResource& t) {
             // 0.02 s behind the end is just more than the gap of about 0.0167 s.
             Raw(t, 1, 3);
             return t.AddBlock(3.02f, 0.0f, kKnot, 0, 0, -1);
         },
         1, {{1, 3}, {3.02f, 5.02f}}, std::nullopt, std::nullopt},
        {"a resource of negative length takes no block",
         [](Chore&, ChoreResource& t) {
             // With -1 passed as well, the block's length would come from this value and its end
             // would lie before its start.
             t.mResLength = -1.0f;
             return t.AddBlock(1.0f, 0.0f, kKnot, 0, 0, -1);
         },
         -1, {}, KeyList{}, KeyList{}},
        {"looping [0, 5] over a 2 s resource",
         [](Chore&, ChoreResource& t) {
             // Five seconds hold two and a half passes, so the last key stands at 0.5. Each full
             // pass ends in a stepped key that holds 1 until "time" restarts at 0 just 0.0001 s
             // later, which avoids a visible run backwards.
             Raw(t, 0, 5);
             t.SetBlockSelected(0, true);
             t.LoopSelectedBlocks();
             return 0;
         },
         0, {{0, 5}},
         KeyList{{0, 0, kKnot},
               {2, 1, kStepped},
               {2.0f + 0.0001f, 0, kKnot},
               {4, 1, kStepped},
               {4.0f + 0.0001f, 0, kKnot},
               {5, 0.5f, kKnot}},
         KeyList{}},
        {"looping a resource of no length writes nothing",
         [](Chore&, ChoreResource& t) {
             // Passes of no length could never fill the 5 s, so the loop has to be given up before
             // any key is written.
             t.mResLength = 0.0f;
             Raw(t, 0, 5);
             t.SetBlockSelected(0, true);
             t.LoopSelectedBlocks();
             return 0;
         },
         0, {{0, 5}}, KeyList{}, KeyList{}},
        {"removing the block at a time takes its keys",
         [](Chore&, ChoreResource& t) {
             // The first removal hits the block from 0 to 2 s; the second asks for 2.5 s, between
             // the blocks, and finds none. The sum is therefore 1.
             t.AddBlock(0.0f, 0.0f, kKnot, 0, 0, -1);
             t.AddBlock(3.0f, 0.0f, kKnot, 0, 0, -1);
             return int(t.RemoveBlockAt(1.0f)) + int(t.RemoveBlockAt(2.5f));
         },
         1, {{3, 5}}, KeyList{{3, 0, kKnot}, {5, 1, kKnot}}, std::nullopt},
        {"the length of the latest block",
         [](Chore& c, ChoreResource& t) {
             // The latest end is on another track, which shows that a negative length measures the
             // whole chore. The track without blocks adds nothing, and the chore shrinks from 10
             // to 4.5 s.
             Raw(t, 1, 3);
             Raw(Track(c, "talk.anm"), 2, 4.5f);
             Track(c, "none.anm");
             c.SetLength(-1.0f);
             return 0;
         },
         0, {{1, 3}}, std::nullopt, std::nullopt, 4.5f},
        {"inserting 2 s moves blocks and keys",
         [](Chore& c, ChoreResource& t) {
             // The time goes in at the start, so the block, both curves and the chore's length all
             // move by the same 2 s.
             t.AddBlock(1.0f, 0.25f, kKnot, 0, 0, -1);
             c.InsertTime(2.0f);
             return 0;
         },
         0, {{3, 5}}, KeyList{{3, 0, kKnot}, {5, 1, kKnot}},
         KeyList{{3, 0, kKnot}, {3.25f, 1, kKnot}, {4.75f, 1, kKnot}, {5, 0, kKnot}}, 12.0f},
        {"[2, 4] remapped to 3 s",
         [](Chore&, ChoreResource& t) {
             // Two seconds become three, a factor of 1.5. Times up to 2 stay, times inside become
             // 2 + 1.5 * (t - 2), and later ones move by 1: the block from 2.5 to 3.5 s ends up
             // from 2.75 to 4.25 s. The spans cover blocks before, across, around, inside and
             // after the range.
             for (Span s : {Span{0, 1}, Span{1, 3}, Span{1, 5}, Span{2.5f, 3.5f}, Span{3, 5}, Span{5, 6}})
                 Raw(t, s.mStart, s.mEnd);
             // One key before the range, one inside and one behind it; they must follow the same
             // mapping as the block edges.
             for (float at : {1.0f, 3.0f, 5.0f}) t.FindControlFloat(String("time"))->AddKey(at, 0.0f, kKnot);
             t.RemapTimeRange(2.0f, 4.0f, 3.0f);
             return 0;
         },
         0, {{0, 1}, {1, 3.5f}, {1, 6}, {2.75f, 4.25f}, {3.5f, 6}, {6, 7}},
         KeyList{{1, 0, kKnot}, {3.5f, 0, kKnot}, {6, 0, kKnot}}, std::nullopt},
        {"a span of no length remapped moves what follows it",
         [](Chore&, ChoreResource& t) {
             // A range of no length has no factor to scale by, so later times just move by the new
             // length of 1 s. The key exactly at 2 s belongs to what comes before and stays.
             for (Span s : {Span{0, 1}, Span{1, 3}, Span{3, 4}}) Raw(t, s.mStart, s.mEnd);
             for (float at : {1.0f, 2.0f, 3.0f}) t.FindControlFloat(String("time"))->AddKey(at, 0.0f, kKnot);
             t.RemapTimeRange(2.0f, 2.0f, 1.0f);
             return 0;
         },
         0, {{0, 1}, {1, 4}, {4, 5}}, KeyList{{1, 0, kKnot}, {2, 0, kKnot}, {4, 0, kKnot}}, std::nullopt},
        {"blocking values added twice",
         [](Chore&, ChoreResource& t) {
             // Starts without the two curves the track came with, so only what AddBlockingValues
             // creates is counted.
             t.mControlAnimation.Clear();
             t.AddBlockingValues();
             t.AddBlockingValues();
             int nodes = 0;
             for (const auto& value : t.mControlAnimation.mValues)
                 if (value->mName == String("absoluteNode") && value->mFlags == 0x110) ++nodes;
             // Packs two counts into one number: 23 means two "absoluteNode" values with those
             // flags among three values in all. The third is "contribution", which the second call
             // neither doubles nor gives another key.
             return nodes * 10 + t.mControlAnimation.mValues.mSize;
         },
         23, {}, KeyList{}, KeyList{{-1, 1, kStepped}}},
        {"a block resized keeps 0.05 s",
         [](Chore&, ChoreResource& t) {
             // The request for 0.01 s is raised to the minimum of 0.05 s. The return value is
             // false because the block did not get the length asked for.
             Raw(t, 1, 2);
             Raw(t, 3, 4);
             t.SetBlockSelected(0, true);
             return int(t.ResizeSelectedBlocks(0.01f));
         },
         0, {{1, 1.05f}, {3, 4}}, std::nullopt, std::nullopt},
        {"a block resized keeps 1/60 s before the next",
         [](Chore&, ChoreResource& t) {
             // Growing to 5 s would reach 6 s, but the neighbour at 3 s limits the end, less the
             // gap. This too returns false.
             Raw(t, 1, 2);
             Raw(t, 3, 4);
             t.SetBlockSelected(0, true);
             return int(t.ResizeSelectedBlocks(5.0f));
         },
         0, {{1, 3 - kGap}, {3, 4}}, std::nullopt, std::nullopt},
        {"the last block resized stops at the chore's end",
         [](Chore&, ChoreResource& t) {
             // With no block behind it the limit is the chore's end at 10 s, where no gap is kept.
             Raw(t, 8, 9);
             t.SetBlockSelected(0, true);
             return int(t.ResizeSelectedBlocks(5.0f));
         },
         0, {{8, 10}}, std::nullopt, std::nullopt},
        {"a block asked to grow in a chore that ends before it stays whole",
         [](Chore& c, ChoreResource& t) {
             // The end of the chore now lies before the block's start. Clamping to it would turn
             // the block inside out, so the block keeps its old end.
             c.mLength = 0.0f;
             Raw(t, 2, 3);
             t.SetBlockSelected(0, true);
             return int(t.ResizeSelectedBlocks(4.0f));
         },
         0, {{2, 3}}, std::nullopt, std::nullopt, 0.0f},
        {"a block resized within the limits takes its keys along",
         [](Chore&, ChoreResource& t) {
             // The fade-out keeps its 0.25 s and moves with the end, from 2.75 to 2.25 s, rather
             // than being scaled with the block.
             t.AddBlock(1.0f, 0.25f, kKnot, 0, 0, -1);
             t.SetBlockSelected(0, true);
             return int(t.ResizeSelectedBlocks(1.5f));
         },
         1, {{1, 2.5f}}, KeyList{{1, 0, kKnot}, {2.5f, 1, kKnot}},
         KeyList{{1, 0, kKnot}, {1.25f, 1, kKnot}, {2.25f, 1, kKnot}, {2.5f, 0, kKnot}}},
        {"intersections of two lists (as blocks)",
         [](Chore&, ChoreResource& t) {
             // Intersecting with an empty list must yield nothing, or the second call's count of 5
             // would be off. One range may give several pieces: 3 to 5 meets 1 to 4 and 4.5 to 7,
             // which leaves 3 to 4 and 4.5 to 5. The results become blocks so that the common
             // checks can compare them.
             DCArray<TRange<float>> a, b, out, none;
             for (TRange<float> r : {TRange<float>(0, 2), TRange<float>(3, 5), TRange<float>(6, 9)}) a.Push(r);
             for (TRange<float> r : {TRange<float>(1, 4), TRange<float>(4.5f, 7), TRange<float>(8, 10)}) b.Push(r);
             Chore::IntersectRanges(out, a, none);
             Chore::IntersectRanges(out, a, b);
             for (const TRange<float>& r : out) Raw(t, r.min, r.max);
             return out.mSize;
         },
         5, {{1, 2}, {3, 4}, {4.5f, 5}, {6, 7}, {8, 9}}, KeyList{}, KeyList{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chore chore;
        chore.mLength = 10.0f;
        ChoreResource& track = Track(chore, "walk.anm", 2.0f);
        EXPECT_EQ(c.act(chore, track), c.result);
        // Must hold before the loop, which indexes the expected spans by the track's block count.
        // A failure here also ends the cases that follow.
        ASSERT_EQ(track.mBlocks.mSize, int(c.blocks.size()));
        for (int i = 0; i < track.mBlocks.mSize; ++i) {
            // The tolerance is wider than the extra microsecond in clippedEnd, so block ends alone
            // would not reveal it.
            EXPECT_NEAR(track.mBlocks[i].mStartTime, c.blocks[size_t(i)].mStart, 1e-5f) << "block " << i;
            EXPECT_NEAR(track.mBlocks[i].mEndTime, c.blocks[size_t(i)].mEnd, 1e-5f) << "block " << i;
            // No operation here, looping included, may set this flag or change the scale: a looped
            // block is expressed by its "time" keys alone.
            EXPECT_FALSE(track.mBlocks[i].mbLoopingBlock);
            EXPECT_EQ(track.mBlocks[i].mScale, 1.0f);
        }
        if (c.time) {
            EXPECT_EQ(Keys(track, "time"), *c.time);
        }
        if (c.contribution) {
            EXPECT_EQ(Keys(track, "contribution"), *c.contribution);
        }
        // Checked for every case, so an operation on blocks that changed the chore's length by the
        // way would show up.
        EXPECT_FLOAT_EQ(chore.mLength, c.length);
    }
}

} // namespace
