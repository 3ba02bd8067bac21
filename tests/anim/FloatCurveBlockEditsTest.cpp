// The chore block edge edits of float curves: trims carry keys with the edge
// (time curves correcting their values by the slope), stretches rescale the
// half-block, contribution curves are only ever trimmed; other curves keep
// every key.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KeyedValues.h"
#include "anim/AnimOrChore.h"

namespace {

using Curve = KeyframedValue<float>;
using Keys = std::vector<std::pair<float, float>>; // (time, value)

// The flags are set before the first key goes in. Adding keys may raise the transaction counter,
// so the tests read it only after this returns.
Curve Make(int flags, const Keys& keys) {
    Curve c;
    c.mFlags = flags;
    for (const auto& [time, value] : keys)
        c.AddKey(time, value, kKnot);
    return c;
}

// Copies the samples in array order without sorting, so an edit that left them unsorted would be
// seen.
Keys KeysOf(Curve& c) {
    Keys out;
    for (int i = 0; i < c.GetNumKeys(); ++i)
        out.emplace_back(c.mSamples[i].mTime, c.mSamples[i].mValue);
    return out;
}

// One edit of one curve: the keys before, the call, and the keys expected after it.
struct BlockCase {
    const char* name;
    int flags;
    Keys before;
    std::function<void(Curve&)> edit;
    Keys after;
    // The exact rise of mTransaction over the whole edit: 0 when nothing happens, 1 for a plain
    // edit, and more when keys are removed.
    int transactionRise;
};

constexpr int kTime = eValueFlag_TimeCurve;
constexpr int kWeight = eValueFlag_ContributionCurve;

// Trims shift keys: on a time curve of slope 1, the key (0, 0) carried by 0.5 becomes (0.5, 0.5),
// while an end trim takes the 0.5 off the value, so (1.5, 1.5) becomes (2, 1). With a window
// ending at 1.75, a key at 0.5 moved by 1 stays at 1.5, but one at 1.5 would reach 2.5 and is
// removed. Stretches scale times and leave values: moving the start of 0 to 2 by 1 puts the key at
// 1 on 1 + 1 * 1/2 = 1.5.
const BlockCase kCases[] = {
    {"trimming a time curve's start moves the key and its value along the slope", kTime, {{0, 0}, {2, 2}},
     [](Curve& c) { c.TrimRangeStart(0, 1, 0.5f); }, {{0.5f, 0.5f}, {2, 2}}, 1},
    {"trimming a time curve's end lowers the moved key's value by the slope", kTime, {{0, 0}, {1.5f, 1.5f}, {3, 3}},
     [](Curve& c) { c.TrimRangeEnd(1, 2, 0.5f); }, {{0, 0}, {2, 1}, {3, 3}}, 1},
    {"a probe past the last key samples its value, which stays", kTime, {{0, 0}, {2, 2}},
     [](Curve& c) { c.TrimRangeEnd(1, 2, 0.5f); }, {{0, 0}, {2.5f, 2}}, 1},
    {"a contribution curve's keys move, values unchanged", kWeight, {{0, 0}, {0.5f, 1}, {3, 1}, {3.5f, 0}},
     [](Curve& c) { c.TrimRangeStart(0, 1.75f, 1); }, {{1, 0}, {1.5f, 1}, {3, 1}, {3.5f, 0}}, 1},
    {"a key carried out of the kept window is removed", kWeight, {{0, 0}, {1.5f, 1}, {3, 1}, {3.5f, 0}},
     [](Curve& c) { c.TrimRangeStart(0, 1.75f, 1); }, {{1, 0}, {3, 1}, {3.5f, 0}}, 3},
    {"neither bit: a start trim only re-sorts and finalises", 0, {{0, 0}, {1, 1}, {2, 2}},
     [](Curve& c) { c.TrimRangeStart(0, 1, 0.5f); }, {{0, 0}, {1, 1}, {2, 2}}, 1},
    {"neither bit: an end trim only re-sorts and finalises", 0, {{0, 0}, {1, 1}, {2, 2}},
     [](Curve& c) { c.TrimRangeEnd(1, 2, 0.5f); }, {{0, 0}, {1, 1}, {2, 2}}, 1},
    {"stretching the start maps start to start + amount", 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
     [](Curve& c) { c.StretchRangeStart(0, 2, 1); }, {{1, 0}, {1.5f, 1}, {2, 2}, {3, 3}}, 1},
    {"stretching the end maps end to end + amount", kTime, {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
     [](Curve& c) { c.StretchRangeEnd(0, 2, 1); }, {{0, 0}, {1.5f, 1}, {3, 3}, {3, 2}}, 1},
    {"a contribution curve is trimmed, not stretched", kWeight, {{0, 0}, {1.5f, 1}, {3, 1}, {3.5f, 0}},
     [](Curve& c) { c.StretchRangeStart(0, 1.75f, 1); }, {{1, 0}, {3, 1}, {3.5f, 0}}, 3},
    {"a stretch of an empty range moves no key", 0, {{0, 0}, {1, 1}, {2, 2}},
     [](Curve& c) {
         // Scaling by the width of this range would divide by zero. No key moves, yet each of the
         // two calls still raises the counter by one.
         c.StretchRangeStart(1, 1, 0.5f);
         c.StretchRangeEnd(1, 1, 0.5f);
     },
     {{0, 0}, {1, 1}, {2, 2}}, 2},
    {"a curve without keys stays as it is", kTime, {}, [](Curve& c) { c.TrimRangeStart(0, 1, 0.5f); }, {}, 0},
};

TEST(FloatCurveBlockEdits, EdgesOfABlockMoveTheKeysOfItsHalf) {
    for (const BlockCase& k : kCases) {
        SCOPED_TRACE(k.name);
        Curve c = Make(k.flags, k.before);
        // Read after the keys are in, so that only the edit itself is counted.
        const int32_t before = c.mTransaction;
        k.edit(c);
        Keys got = KeysOf(c);
        ASSERT_EQ(got.size(), k.after.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // Two keys at one time may lie in either order.
            const bool tie = (i > 0 && got[i].first == got[i - 1].first) ||
                             (i + 1 < got.size() && got[i].first == got[i + 1].first);
            // Times are compared even for tied keys, as equal times look the same in either order;
            // only the values can be swapped.
            EXPECT_NEAR(got[i].first, k.after[i].first, 1e-5f) << "key " << i;
            if (!tie) {
                EXPECT_NEAR(got[i].second, k.after[i].second, 1e-5f) << "key " << i;
            }
        }
        EXPECT_EQ(c.mTransaction - before, k.transactionRise);
        // The reciprocals follow the keys.
        for (int i = 0; i + 1 < c.GetNumKeys(); ++i)
            if (c.mSamples[i + 1].mTime != c.mSamples[i].mTime) {
                // Each key stores 1 / (time to the next key), so an edit that moves keys must
                // refresh it. Keys at equal times are skipped because the quotient does not exist
                // there, and the last key has no next one.
                EXPECT_FLOAT_EQ(c.mSamples[i].mRecipTimeToNextSample,
                                1.0f / (c.mSamples[i + 1].mTime - c.mSamples[i].mTime));
            }
    }
}

// Every other value type keeps the interface's default: no key and no counter moves.
template <class T> void ExpectUntouched(const T& first, const T& second) {
    KeyframedValue<T> c;
    // Both bits are set, so neither of the flags that steer float curves can cause an edit here.
    c.mFlags = kTime | kWeight;
    c.AddKey(0.0f, first, kKnot);
    c.AddKey(1.0f, second, kKnot);
    const int32_t before = c.mTransaction;
    // The edits are called through the base interface, the way code that does not know the value
    // type would reach them.
    AnimationValueInterfaceBase& value = c;
    // The range 0 to 2 takes in both keys, so they stay put because of the value type and not
    // because they lie outside.
    value.TrimRangeStart(0, 2, 0.5f);
    value.TrimRangeEnd(0, 2, 0.5f);
    value.StretchRangeStart(0, 2, 0.5f);
    value.StretchRangeEnd(0, 2, 0.5f);
    EXPECT_EQ(c.mTransaction, before);
    ASSERT_EQ(c.GetNumKeys(), 2);
    EXPECT_EQ(c.mSamples[0].mTime, 0.0f);
    EXPECT_EQ(c.mSamples[1].mTime, 1.0f);
}

TEST(FloatCurveBlockEdits, OtherValueTypesAreUntouched) {
    ExpectUntouched<int32_t>(1, 2);
    ExpectUntouched<bool>(false, true);
    ExpectUntouched<String>(String("a"), String("b"));
    ExpectUntouched<Color>(Color(0, 0, 0, 1), Color(1, 1, 1, 1));
    ExpectUntouched<Vector3>(Vector3(0, 0, 0), Vector3(1, 2, 3));
    ExpectUntouched<Quaternion>(Quaternion(), Quaternion(0, 1, 0, 0));
    // Equal default values are enough, since only the times, the key count and the counter are
    // compared.
    ExpectUntouched<AnimOrChore>(AnimOrChore(), AnimOrChore());
}

// The animation passes the call on to its curves. The range 0 to 2 shrinks to 1 to 2: the time
// curve's first key goes from 0 to 1 and the plain curve's middle key from 1 to 1.5. The time flag
// does not turn a stretch into a trim; only the contribution flag does.
TEST(FloatCurveBlockEdits, AnAnimationEditsEveryCurve) {
    Animation animation;
    KeyframedValue<float>* time = animation.AddKeyframedFloat(String("time"));
    time->mFlags |= kTime;
    time->AddKey(0.0f, 0.0f, kKnot);
    time->AddKey(2.0f, 2.0f, kKnot);
    KeyframedValue<float>* plain = animation.AddKeyframedFloat(String("level"));
    plain->AddKey(0.0f, 1.0f, kKnot);
    plain->AddKey(1.0f, 1.0f, kKnot);
    plain->AddKey(2.0f, 1.0f, kKnot);
    animation.StretchRangeStart(0, 2, 1);
    EXPECT_NEAR(time->mSamples[0].mTime, 1.0f, 1e-6f);
    EXPECT_NEAR(plain->mSamples[1].mTime, 1.5f, 1e-6f);
}

} // namespace
