// Range and selection edits of keyframed curves: which keys a range catches,
// where a limited move stops, what the edits do to times, values and the edit
// counter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "KeyedValues.h"

namespace {

using Curve = KeyframedValue<float>;

// Each value is ten times its key's time, so the keys of a curve made here lie on one line of
// slope 10. The indices in `selected` are applied after all keys are in; the cases list their
// times in ascending order, so an index means the same key in the list and in the curve.
Curve Make(const std::vector<float>& times, const std::vector<int>& selected) {
    Curve c;
    for (float t : times)
        c.AddKey(t, t * 10.0f, kKnot);
    for (int i : selected)
        c.SetKeySelected(i, true);
    return c;
}

// Reads the times in the curve's own key order, so comparing the result also checks the sorting:
// the shift case expects 3, 5, 6.
std::vector<float> Times(Curve& c) {
    std::vector<float> out;
    for (int i = 0; i < c.GetNumKeys(); ++i)
        out.push_back(c.GetKeyTime(i));
    return out;
}

// One edit on a float curve: the keys before (times, selected indices), the edit
// given the curve and a time change to read and write, and what must follow.
struct EditCase {
    const char* name;
    std::vector<float> times;
    std::vector<int> selected;
    // Start value of the time change. The test hands the edit a copy, which a clamp shortens in
    // place.
    float change;
    std::function<void(Curve&, float&)> edit;
    // In key order after the edit. The clamp cases repeat `times` here, because clamping alters
    // the change and leaves the keys alone.
    std::vector<float> timesAfter;
    float changeAfter;  // NaN: not looked at
    int transactionRise;
};

// NaN serves as the marker because every ordinary number could be an expected change. It never
// equals itself, so the test has to ask std::isnan.
constexpr float kAny = NAN;

// Builds an edit that clamps the time change only, with no value change given. The bounds are read
// in pairs: {0, 10, 4, 6} is the range 0 to 10 and the range 4 to 6. They are copied into a vector
// because the array behind an initializer_list is gone by the time the stored function runs.
std::function<void(Curve&, float&)> Clamp(std::initializer_list<float> list) {
    return [bounds = std::vector<float>(list)](Curve& c, float& d) {
        DCArray<float> r;
        for (float b : bounds)
            r.Push(b);
        c.ClampSelectedMove(&d, &r, nullptr, nullptr);
    };
}

// Scale example: the range 1 to 3 gets length 4, so its factor is 2. Key 2 goes to 1 + 1 * 2 = 3,
// key 3 to 5, and key 4, past the range, moves by the added 2 to 6. Two gaps appear in the clamp
// cases: 0.00001 to an unselected neighbour, so key 1 before 1.5 may move 0.49999, and 0.00002 to
// a range, so key 4 above the range 1 to 3 stops at 3.00002. In the select case 0.9999 is too far
// below 1 to be caught, while 0.999995 is caught.
const EditCase kCases[] = {
    {"select catches the tolerance and counts every key, selected before or not",
     {0.9999f, 0.999995f, 1.5f, 2.000005f}, {2}, 0.0f,
     [](Curve& c, float&) { c.SelectKeysInRange(1.0f, 2.0f, true); },
     {0.9999f, 0.999995f, 1.5f, 2.000005f}, kAny, 3},
    {"delete catches the tolerance and adjacent keys",
     {0.9999f, 0.9999995f, 1.5f, 1.6f, 2.0000005f, 3.0f}, {}, 0.0f,
     [](Curve& c, float&) { c.DeleteKeysInRange(1.0f, 2.0f); }, {0.9999f, 3.0f}, kAny, 0},
    {"shift re-sorts", {0.0f, 1.0f, 3.0f}, {}, 0.0f,
     [](Curve& c, float&) { c.ShiftKeysInRange(0.0f, 1.0f, 5.0f); }, {3.0f, 5.0f, 6.0f}, kAny, 1},
    {"scale stretches the range and moves later keys by the difference", {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}, {}, 0.0f,
     [](Curve& c, float&) { c.ScaleKeysInRange(1.0f, 3.0f, 4.0f); }, {0.0f, 1.0f, 3.0f, 5.0f, 6.0f}, kAny, 1},
    {"scale of a range without length moves nothing", {0.0f, 1.0f, 4.0f}, {}, 0.0f,
     [](Curve& c, float&) { c.ScaleKeysInRange(1.0f, 1.0f, 4.0f); }, {0.0f, 1.0f, 4.0f}, kAny, 0},
    {"offset moves every key and counts nothing", {0.0f, 1.0f}, {}, 0.0f,
     [](Curve& c, float&) { c.OffsetAllKeys(-0.5f); }, {-0.5f, 0.5f}, kAny, 0},
    {"clamp: a key leaving its range stops on the end", {2.0f}, {0}, 9.0f, Clamp({0, 10}), {2.0f}, 8.0f, 0},
    {"clamp: a key entering a range stops 0.00002 before it", {2.0f}, {0}, 3.0f, Clamp({0, 10, 4, 6}), {2.0f},
     4.0f - 2.0f - 0.00002f, 0},
    {"clamp: a key above a range, moving down into it, stops 0.00002 after it", {4.0f}, {0}, -2.0f, Clamp({1, 3}), {4.0f},
     -0.99998f, 0},
    {"clamp: a key may jump a whole range", {4.0f}, {0}, -5.0f, Clamp({1, 3}), {4.0f}, -5.0f, 0},
    {"clamp: an odd last entry is no range", {4.0f}, {0}, -5.0f, Clamp({1, 3, 0}), {4.0f}, -5.0f, 0},
    {"clamp: an unselected neighbour ahead", {1.0f, 1.5f}, {0}, 2.0f, Clamp({}), {1.0f, 1.5f}, 0.49999f, 0},
    {"clamp: an unselected neighbour behind at the same time", {1.0f, 1.0f}, {1}, 0.0f, Clamp({}), {1.0f, 1.0f},
     0.00001f, 0},
    {"clamp: neighbours on both sides, forwards", {0.0f, 1.0f, 2.0f}, {1}, 5.0f, Clamp({}), {0.0f, 1.0f, 2.0f},
     0.99999f, 0},
    {"clamp: neighbours on both sides, backwards", {0.0f, 1.0f, 2.0f}, {1}, -5.0f, Clamp({}), {0.0f, 1.0f, 2.0f},
     -0.99999f, 0},
    {"clamp: selected keys do not hold each other", {0.0f, 1.0f, 2.0f}, {0, 1, 2}, 50.0f, Clamp({}),
     {0.0f, 1.0f, 2.0f}, 50.0f, 0},
    {"move without a selected key changes nothing", {0.0f, 1.0f}, {}, 1.0f,
     [](Curve& c, float& d) { c.MoveSelectedKeys(&d, nullptr, nullptr); }, {0.0f, 1.0f}, kAny, 0},
    {"move counts each selected key and once more in FinalizeKeys", {0.0f, 1.0f, 5.0f}, {0, 1}, 2.0f,
     [](Curve& c, float& d) { c.MoveSelectedKeys(&d, nullptr, nullptr); }, {2.0f, 3.0f, 5.0f}, kAny, 3},
    {"removing a key with keys left counts two", {0.0f, 1.0f}, {}, 0.0f,
     [](Curve& c, float&) { c.RemoveKey(0); }, {1.0f}, kAny, 2},
    {"removing the last key counts one", {1.0f}, {}, 0.0f, [](Curve& c, float&) { c.RemoveKey(0); }, {}, kAny, 1},
};

TEST(KeyEditing, EditsOfFloatCurves) {
    for (const EditCase& k : kCases) {
        SCOPED_TRACE(k.name);
        Curve c = Make(k.times, k.selected);
        // Read after Make, so that adding and selecting the keys does not count towards the rise.
        const int before = c.mTransaction;
        float d = k.change;
        k.edit(c, d);
        std::vector<float> times = Times(c);
        // Has to stop the test here, since the loop below indexes timesAfter by the size of
        // `times`.
        ASSERT_EQ(times.size(), k.timesAfter.size());
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_FLOAT_EQ(times[i], k.timesAfter[i]) << i;
        if (!std::isnan(k.changeAfter)) {
            // The tolerance is a tenth of the smallest gap, 0.00001, so a clamp that left the gap
            // out would still fail.
            EXPECT_NEAR(d, k.changeAfter, 1e-6f);
        }
        EXPECT_EQ(c.mTransaction - before, k.transactionRise);
    }
}

// The table above checks only times and the counter for a selection; this test checks which keys
// carry the mark.
TEST(KeyEditing, SelectionMarksOnlyTheKeysInTheRange) {
    Curve c = Make({0.9999f, 0.999995f, 1.5f, 2.000005f, 2.1f}, {});
    c.SelectKeysInRange(1.0f, 2.0f, true);
    EXPECT_FALSE(c.IsKeySelected(0));
    EXPECT_TRUE(c.IsKeySelected(1));
    EXPECT_TRUE(c.IsKeySelected(2));
    EXPECT_TRUE(c.IsKeySelected(3));
    EXPECT_FALSE(c.IsKeySelected(4));
    c.SelectKeysInRange(2.0f, 1.0f, false);  // a reversed range catches nothing
    // Key 2 lies at 1.5, so it would have lost its mark if the reversed bounds had been swapped
    // instead of taken as they are.
    EXPECT_TRUE(c.IsKeySelected(2));
}

// A curve whose middle keys were deleted must not overshoot the key that follows.
TEST(KeyEditing, DeletingMiddleKeysKeepsTheSegmentBeforeThemOnItsNewNeighbour) {
    // The values 0, 10, 20, 30 lie on one line, so the segment from 0 to 3 that is left must still
    // give ten times the time.
    Curve c = Make({0.0f, 1.0f, 2.0f, 3.0f}, {});
    const int before = c.mTransaction;
    c.DeleteKeysInRange(0.5f, 2.5f);
    EXPECT_EQ(c.mTransaction, before);
    ASSERT_EQ(c.GetNumKeys(), 2);
    // Needs the reciprocal of the new length 3. With the old one, for length 1, the sample would
    // be 1.5 * 30 = 45 and not 15.
    EXPECT_FLOAT_EQ(SampleAt(c, 1.5f), 15.0f);
    EXPECT_FLOAT_EQ(SampleAt(c, 2.9f), 29.0f);
}

TEST(KeyEditing, ValueLimitsAndValueArithmetic) {
    Curve f;
    f.mMinVal = 0.0f;
    f.mMaxVal = 1.0f;
    f.AddKey(0.0f, 0.8f, kKnot);
    f.SetKeySelected(0, true);
    float d = 0.0f;
    // The key at 0.8 has 0.2 left below the maximum of 1. A change described as float is cut to
    // that; one described as int does not match the curve's type and keeps its 0.5.
    for (auto [type, expected] : {std::pair{GetMetaClassDescription<float>(), 0.2f},
                                  std::pair{GetMetaClassDescription<int>(), 0.5f}}) {
        float change = 0.5f;
        // The call takes the address of a pointer to the change, so the limited value arrives in
        // `change` itself.
        void* p = &change;
        f.ClampSelectedMove(&d, nullptr, &p, type);
        EXPECT_FLOAT_EQ(change, expected);
    }
    // Below the minimum.
    float down = -2.0f;
    void* pd = &down;
    f.ClampSelectedMove(&d, nullptr, &pd, GetMetaClassDescription<float>());
    // 0.8 - 2 would fall below the minimum of 0, so only -0.8 is left of the change.
    EXPECT_FLOAT_EQ(down, -0.8f);

    KeyframedValue<int32_t> i;
    i.mMinVal = 0;
    i.mMaxVal = 10;
    i.AddKey(0.0f, 8, kKnot);
    i.SetKeySelected(0, true);
    int32_t step = 5;
    void* pi = &step;
    i.ClampSelectedMove(&d, nullptr, &pi, GetMetaClassDescription<int>());
    // 8 + 5 would pass the maximum of 10, which leaves a step of 2.
    EXPECT_EQ(step, 2);

    KeyframedValue<String> s;
    s.AddKey(0.0f, String("ab"), kKnot);
    s.AddKey(1.0f, String("x"), kKnot);
    s.SetKeySelected(0, true);
    String cd("cd");
    void* ps = &cd;
    s.ClampSelectedMove(&d, nullptr, &ps, GetMetaClassDescription<String>());
    EXPECT_EQ(cd, String("cd"));  // texts have no limits to hold a change to
    float zero = 0.0f;
    s.MoveSelectedKeys(&zero, &ps, GetMetaClassDescription<String>());
    // Adding texts appends the change after the key's own text. The unselected key below keeps its
    // value.
    EXPECT_EQ(s.mSamples[0].mValue, String("abcd"));
    EXPECT_EQ(s.mSamples[1].mValue, String("x"));

    KeyframedValue<bool> b;
    b.AddKey(0.0f, false, kStepped);
    b.AddKey(1.0f, true, kStepped);
    b.SetKeySelected(0, true);
    b.SetKeySelected(1, true);
    // Adding bools works as a logical or: `true` sets both keys, and the `false` that follows
    // cannot clear them.
    for (bool change : {true, false}) {
        void* pb = &change;
        b.MoveSelectedKeys(&zero, &pb, GetMetaClassDescription<bool>());
    }
    EXPECT_TRUE(b.mSamples[0].mValue);
    EXPECT_TRUE(b.mSamples[1].mValue);

    // A change of another type moves times only.
    KeyframedValue<Vector3> v;
    v.AddKey(0.0f, Vector3(1, 2, 3), kKnot);
    v.SetKeySelected(0, true);
    float wrong = 5.0f;
    void* pw = &wrong;
    float later = 1.0f;
    v.MoveSelectedKeys(&later, &pw, GetMetaClassDescription<float>());
    EXPECT_EQ(v.mSamples[0].mValue, Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(v.GetKeyTime(0), 1.0f);
    Vector3 up(1, 1, 1);
    void* pv = &up;
    v.MoveSelectedKeys(&zero, &pv, GetMetaClassDescription<Vector3>());
    EXPECT_EQ(v.mSamples[0].mValue, Vector3(2, 3, 4));
}

TEST(KeyEditing, SetMinMaxActsOnFloatCurvesOnly) {
    Curve f;
    f.mMinVal = 0.0f;
    f.mMaxVal = 1.0f;
    EXPECT_FALSE(f.SetMinMax(0.0f, 1.0f));
    EXPECT_TRUE(f.SetMinMax(0.0f, 2.0f));
    EXPECT_FLOAT_EQ(f.mMaxVal, 2.0f);
    // NaN compares unequal to the stored minimum, so this counts as a change.
    EXPECT_TRUE(f.SetMinMax(NAN, 2.0f));
    KeyframedValue<int32_t> i;
    // On an int curve the call reports no change and leaves both limits at the 0 they start with.
    EXPECT_FALSE(i.SetMinMax(3.0f, 4.0f));
    EXPECT_EQ(i.mMinVal, 0);
    EXPECT_EQ(i.mMaxVal, 0);
}

}  // namespace
