// Key reduction: knots on the line between their neighbours, repeated stepped
// keys and a last pair of equal keys go, by each value type's tests.
#include <gtest/gtest.h>

#include <vector>

#include "KeyedValues.h"

namespace {

// One curve and the key times that must survive its reduction. Keys are told apart by time alone,
// so a case that drops a key needs distinct times. An entry without a mode is a knot, the only
// mode that may fall to the line test.
template <class T> struct ReduceCase {
    const char* what;
    std::vector<KeyEntry<T>> keys;
    std::vector<float> timesLeft;
};

template <class T> void RunCases(const std::vector<ReduceCase<T>>& cases) {
    for (const ReduceCase<T>& c : cases) {
        KeyframedValue<T> curve = Keyed<T>(c.keys);
        // Taken after the curve is built, because only the rise caused by ReduceKeys is checked.
        const int transaction = curve.mTransaction;
        const bool removed = curve.ReduceKeys();
        std::vector<float> left;
        for (int i = 0; i < curve.GetNumKeys(); ++i)
            left.push_back(curve.GetKeyTime(i));
        // Exact comparison is right here: reduction may drop keys but must not retime those it
        // keeps.
        EXPECT_EQ(left, c.timesLeft) << c.what;
        EXPECT_EQ(removed, left.size() < c.keys.size()) << c.what;
        // Finalised: one more edit, and reciprocals that match the keys left.
        EXPECT_EQ(curve.mTransaction, transaction + 1) << c.what;
        // The last key has no next one and is left out. Keys at one time give 1 / 0, which is
        // infinity on both sides and still compares equal.
        for (int i = 0; i + 1 < curve.GetNumKeys(); ++i)
            EXPECT_EQ(curve.mSamples[i].mRecipTimeToNextSample, 1.0f / (left[i + 1] - left[i]))
                << c.what;
        EXPECT_FALSE(curve.ReduceKeys()) << c.what << ": a second pass";
    }
}

// In the run of knots, 2 and 4 lie on the line from 0 to 6 and go. The key at 3 stays, because the
// line from (0, 0) to (4, 9) passes 6.75 there and not 6.
TEST(KeyReduction, Float) {
    RunCases<float>({
        {"a knot on the line", {{0, 0.0f}, {1, 1.0f}, {2, 2.0f}}, {0, 2}},
        {"0.000002 off the line", {{0, 0.0f}, {1, 1.000002f}, {2, 2.0f}}, {0, 1, 2}},
        {"the third key's mode does not matter",
         {{0, 0.0f}, {1, 1.0f}, {2, 2.0f, kSmooth}},
         {0, 2}},
        {"the first key is not a knot", {{0, 0.0f, kSmooth}, {1, 1.0f}, {2, 2.0f}}, {0, 1, 2}},
        {"a run of knots on one line",
         {{0, 0.0f}, {1, 2.0f}, {2, 4.0f}, {3, 6.0f}, {4, 9.0f}},
         {0, 3, 4}},
        {"stepped pair not exactly equal, dropped as the last pair",
         {{0, 5.0f, kStepped}, {1, 5.0000005f, kStepped}},
         {0}},
        {"last pair equal whatever the modes", {{0, 3.0f, kSmooth}, {4, 3.0f, kFlat}}, {0}},
        {"last pair different", {{0, 3.0f, kSmooth}, {4, 3.1f, kFlat}}, {0, 4}},
        {"a single key", {{1, 3.0f}}, {1}},
        {"outer keys at one time: no line", {{1, 0.0f}, {1, 5.0f}, {1, 0.0f}}, {1, 1, 1}},
    });
    // Without keys nothing is finalised either, so the counter stays at 0.
    KeyframedValue<float> empty;
    EXPECT_FALSE(empty.ReduceKeys());
    EXPECT_EQ(empty.mTransaction, 0);
}

// In the second case the line gives 1/3 at time 1, which truncates to the middle key's 0, so that
// key goes. In the third the middle key holds 1 and stays. Its last two values are equal as well,
// yet both keys remain: the equal-pair rule shows only on curves of two keys.
TEST(KeyReduction, Int) {
    RunCases<int32_t>({
        {"stepped repeat", {{0, 5, kStepped}, {1, 5, kStepped}, {2, 7, kStepped}}, {0, 2}},
        {"the line value truncates (f = 1/3)", {{0, 0}, {1, 0}, {3, 1}}, {0, 3}},
        {"off the line", {{0, 0}, {1, 1}, {3, 1}}, {0, 1, 3}},
    });
}

// The line value of a bool is one of its two ends. At 2/3 that is `true`, so a middle key of
// `false` is off the line and stays.
TEST(KeyReduction, Bool) {
    RunCases<bool>({
        {"f = 1/3 takes the first value", {{0, false}, {1, false}, {3, true}}, {0, 3}},
        {"f = 2/3 takes the last value", {{0, false}, {2, false}, {3, true}}, {0, 2, 3}},
        {"last pair equal", {{0, true, kFlat}, {1, true, kSmooth}}, {0}},
    });
}

TEST(KeyReduction, String) {
    const String a("a"), b("b");
    RunCases<String>({
        {"before the middle", {{0, a}, {1, a}, {3, b}}, {0, 3}},
        {"stepped repeat", {{0, a, kStepped}, {1, a, kStepped}, {2, b, kStepped}}, {0, 2}},
        {"different texts", {{0, a}, {2, b}, {3, a}}, {0, 2, 3}},
    });
}

// The stepped cases bracket the tolerance between 0.00005 and 0.0002. For the line test, one
// component that is 0.001 off is enough to keep the key.
TEST(KeyReduction, Vector3) {
    const Vector3 v(1, 2, 3);
    RunCases<Vector3>({
        {"stepped 0.00005 apart", {{0, v, kStepped}, {1, Vector3(1, 2.00005f, 3), kStepped}}, {0}},
        {"stepped 0.0002 apart", {{0, v, kStepped}, {1, Vector3(1, 2.0002f, 3), kStepped}}, {0, 1}},
        {"a knot on the line",
         {{0, Vector3(0, 0, 0)}, {1, Vector3(1, -1, 2)}, {2, Vector3(2, -2, 4)}},
         {0, 2}},
        {"a knot off the line",
         {{0, Vector3(0, 0, 0)}, {1, Vector3(1, -1, 2.001f)}, {2, Vector3(2, -2, 4)}},
         {0, 1, 2}},
    });
}

// The same difference in the last component keeps a stepped repeat, which needs exact equality,
// but drops a last pair. The stepped case has a third, different key so that the pair rule cannot
// apply.
TEST(KeyReduction, Color) {
    RunCases<Color>({
        {"a knot on the line",
         {{0, Color(0, 0, 0, 0)}, {1, Color(0.5f, 0.25f, 0, 1)}, {2, Color(1, 0.5f, 0, 2)}},
         {0, 2}},
        {"stepped, not exactly equal",
         {{0, Color(1, 1, 1, 1), kStepped},
          {1, Color(1, 1, 1, 0.9999999f), kStepped},
          {2, Color(0, 0, 0, 1)}},
         {0, 1, 2}},
        {"last pair within 0.000001",
         {{0, Color(1, 1, 1, 1), kFlat}, {1, Color(1, 1, 1, 0.9999999f)}},
         {0}},
    });
}

Quaternion AboutY(float degrees) {
    Quaternion q;
    q.SetEuler(0.0f, degrees * 0.017453292f, 0.0f);
    return q;
}

// The middle key turned off the arc of its neighbours by `offDegrees` about X.
Quaternion OffTheArc(float offDegrees) {
    // The middle key sits at 10 degrees, exactly halfway between its neighbours at 0 and 20, so
    // this extra turn is its whole distance from the arc.
    Quaternion off;
    off.SetEuler(offDegrees * 0.017453292f, 0.0f, 0.0f);
    return AboutY(10.0f) * off;
}

// The arc test parts between 0.005 and 0.02 degree. For the last pair, 5 against 5.05 degrees
// changes a component by about 0.0004, below 0.001, while 5 against 6 degrees changes it by about
// 0.009.
TEST(KeyReduction, Quaternion) {
    RunCases<Quaternion>({
        {"0.005 degree off the arc",
         {{0, AboutY(0)}, {1, OffTheArc(0.005f)}, {2, AboutY(20)}},
         {0, 2}},
        {"0.02 degree off the arc",
         {{0, AboutY(0)}, {1, OffTheArc(0.02f)}, {2, AboutY(20)}},
         {0, 1, 2}},
        {"stepped, not exactly equal",
         {{0, AboutY(5), kStepped}, {1, AboutY(5.001f), kStepped}, {2, AboutY(90), kStepped}},
         {0, 1, 2}},
        {"last pair within 0.001", {{0, AboutY(5), kFlat}, {1, AboutY(5.05f), kFlat}}, {0}},
        {"last pair apart", {{0, AboutY(5), kFlat}, {1, AboutY(6), kFlat}}, {0, 1}},
    });
}

} // namespace
