// Sampling keyframed curves: one table of cases per value type, then the
// curves against independent closed forms (Eigen for rotations).
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <cstring>
#include <vector>

#include "KeyedValues.h"

namespace {

// One sample of one curve: the keys, the time asked for and the value expected there. RunCases
// builds a new curve for every entry, so the cases do not depend on their order.
template <class T> struct SampleCase {
    const char* what;
    std::vector<KeyEntry<T>> keys;
    float time;
    T expected;
};

template <class T> void RunCases(const std::vector<SampleCase<T>>& cases) {
    for (const SampleCase<T>& c : cases) {
        KeyframedValue<T> curve = Keyed<T>(c.keys);
        const int transaction = curve.mTransaction;
        const T got = SampleAt(curve, c.time);
        // Only float results get a tolerance. The other types are compared with ==, so the vector
        // and colour cases use fractions that binary floats hold exactly.
        if constexpr (std::is_same_v<T, float>)
            EXPECT_NEAR(got, c.expected, 1e-6f) << c.what;
        else
            EXPECT_EQ(got, c.expected) << c.what;
        // A curve with keys contributes fully at every time, also before its first and after its
        // last key.
        EXPECT_EQ(curve.mCurrentContribution, 1.0f) << c.what;
        // Sampling is no edit and must leave the counter alone.
        EXPECT_EQ(curve.mTransaction, transaction) << c.what;
    }
}

// Flat ends at 0.1 give 10 * (3 * 0.01 - 2 * 0.001) = 0.28. The smooth case takes 0, 0, 10, 0 as
// its four points, with the first key standing in for the missing one before it: 0.5 * (10 * 0.5 +
// 40 * 0.25 - 30 * 0.125) = 5.625.
TEST(KeyframedSampling, Float) {
    RunCases<float>({
        {"between two knots", {{0, 0.0f}, {1, 10.0f}}, 0.25f, 2.5f},
        {"before the keys", {{0, 0.0f}, {1, 10.0f}}, -1.0f, 0.0f},
        {"after the keys", {{0, 0.0f}, {1, 10.0f}}, 5.0f, 10.0f},
        {"one key", {{2, 7.0f, kFlat}}, 0.0f, 7.0f},
        {"flat ends, middle", {{0, 0.0f, kFlat}, {1, 10.0f, kFlat}}, 0.5f, 5.0f},
        {"flat ends, near the start", {{0, 0.0f, kFlat}, {1, 10.0f, kFlat}}, 0.1f, 0.28f},
        {"mode 0 beside a knot is linear", {{0, 0.0f, kUnknown}, {1, 10.0f}}, 0.25f, 2.5f},
        {"smooth", {{0, 0.0f, kSmooth}, {1, 10.0f, kSmooth}, {2, 0.0f, kSmooth}}, 0.5f, 5.625f},
        {"a key's own time",
         {{0, 0.0f, kSmooth}, {1, 10.0f, kSmooth}, {2, 0.0f, kSmooth}},
         1.0f,
         10.0f},
        {"stepped holds", {{0, 3.0f, kStepped}, {1, 10.0f, kSmooth}}, 0.99f, 3.0f},
        {"only the earlier key steps", {{0, 0.0f, kKnot}, {1, 10.0f, kStepped}}, 0.5f, 5.0f},
    });
}

// Results are cut toward zero and not rounded: 1.5 gives 1 and -1.5 gives -1. In the spline case
// the expected 3 tells truncated coefficients from exact ones, which would give 4.
TEST(KeyframedSampling, Int) {
    RunCases<int32_t>({
        {"knots truncate", {{0, 0}, {1, 3}}, 0.5f, 1},
        {"knots, negative truncates toward zero", {{0, 0}, {1, -3}}, 0.5f, -1},
        {"stepped", {{0, 0, kStepped}, {1, 10}}, 0.999f, 0},
        {"flat ends", {{0, 0, kFlat}, {1, 10, kFlat}}, 0.5f, 5},
        {"a key's own time", {{0, 4, kSmooth}, {1, 8, kSmooth}, {2, 1, kSmooth}}, 1.0f, 8},
        {"after the keys", {{0, 4}, {1, 8}}, 3.0f, 8},
        // a = -7.5, b = 10, c = 2.5 become -7, 10, 2: 3.899 where the exact cubic gives 4.0775.
        {"coefficients truncate before the cubic",
         {{0, 0, kSmooth}, {1, 0, kSmooth}, {2, 5, kSmooth}, {3, 0, kSmooth}},
         1.7f,
         3},
    });
}

// Knots take the nearer key's value. The spline case samples at 0.1, where a switch at the half
// would still give false.
TEST(KeyframedSampling, Bool) {
    RunCases<bool>({
        {"knots before half", {{0, false}, {1, true}}, 0.4f, false},
        {"knots after half", {{0, false}, {1, true}}, 0.6f, true},
        {"stepped", {{0, false, kStepped}, {1, true}}, 0.9f, false},
        {"a key's own time", {{0, true}, {1, false}, {2, true}}, 1.0f, false},
        // p = 0, 0, 0, 1: a = 0.5 and b = -0.5 each count as 1, so the curve leaves false at once.
        {"spline coefficients count as 1",
         {{0, false, kSmooth}, {1, false, kSmooth}, {2, true, kSmooth}},
         0.1f,
         true},
    });
}

// Texts cannot be blended, so knots and splines alike switch to the later key at exactly half the
// segment. Stepped keys hold the earlier text up to the next key.
TEST(KeyframedSampling, String) {
    const String a("a"), b("b");
    RunCases<String>({
        {"knots before half", {{0, a}, {1, b}}, 0.49f, a},
        {"knots from half", {{0, a}, {1, b}}, 0.5f, b},
        {"spline before half", {{0, a, kSmooth}, {1, b, kFlat}}, 0.49f, a},
        {"spline from half", {{0, a, kSmooth}, {1, b, kFlat}}, 0.5f, b},
        {"stepped", {{0, a, kStepped}, {1, b}}, 0.9f, a},
        {"a key's own time", {{0, a}, {1, b}, {2, a}}, 1.0f, b},
    });
    EXPECT_EQ(InterpolateStringStep(a, b, 0.4999f), a);
    EXPECT_EQ(InterpolateStringStep(a, b, 0.5f), b);
}

TEST(KeyframedSampling, VectorsAndColours) {
    RunCases<Vector3>({
        {"knots", {{0, Vector3(0, 0, 0)}, {2, Vector3(4, -8, 2)}}, 0.5f, Vector3(1, -2, 0.5f)},
        {"a key's own time",
         {{0, Vector3(1, 1, 1), kSmooth}, {1, Vector3(2, 3, 4), kSmooth}},
         1.0f,
         Vector3(2, 3, 4)},
    });
    RunCases<Color>({
        {"knots",
         {{0, Color(0, 0, 0, 0)}, {1, Color(1, 0.5f, 0.25f, 1)}},
         0.5f,
         Color(0.5f, 0.25f, 0.125f, 0.5f)},
        {"a key's own time",
         {{0, Color(0, 0, 0, 1), kFlat}, {1, Color(1, 1, 1, 1)}, {2, Color(0, 1, 0, 1)}},
         1.0f,
         Color(1, 1, 1, 1)},
    });
}

// The empty value of a rotation is all zeros, not the identity with w = 1, and its contribution is
// 0.
TEST(KeyframedSampling, NoKeysGiveTheEmptyValueWithoutWeight) {
    KeyframedValue<Quaternion> rotation;
    EXPECT_EQ(SampleAt(rotation, 1.0f), Quaternion(0, 0, 0, 0));
    EXPECT_EQ(rotation.GetContribution(1.0f), 0.0f);
    KeyframedValue<Color> colour;
    EXPECT_EQ(SampleAt(colour, 1.0f), Color(0, 0, 0, 0));
    KeyframedValue<String> text;
    // Set beforehand to show that sampling a curve without keys overwrites the previous value and
    // does not leave it standing.
    text.mCurrentValue = "old";
    EXPECT_EQ(SampleAt(text, 1.0f), "");
    EXPECT_EQ(text.mCurrentContribution, 0.0f);
    KeyframedValue<int32_t> number;
    number.mCurrentValue = 5;
    EXPECT_EQ(SampleAt(number, 1.0f), 0);
}

// Every comparison with NaN is false, so which key is chosen is left open. The result must be one
// of the stored values, neither a blend nor NaN.
TEST(KeyframedSampling, ANaNTimeGivesAKeysValue) {
    KeyframedValue<float> curve = Keyed<float>({{0, 1.0f}, {1, 2.0f}, {2, 3.0f}});
    float got = SampleAt(curve, std::nanf(""));
    EXPECT_TRUE(got == 1.0f || got == 2.0f || got == 3.0f);
}

// The segment is the first key later than the time, found one key after
// another: long curves with equal times and a NaN time at their end give the
// values of that search everywhere, keys evenly spaced, bunched or with one far
// from the rest.
TEST(KeyframedSampling, TheSegmentIsTheFirstKeyLaterThanTheTime) {
    // Three spacings for the segment search. All of them span roughly the sampled times, apart
    // from the first key of `outlier`, which lies far before the rest.
    std::vector<KeyEntry<float>> steady, crowded, outlier;
    for (int k = 0; k < 300; ++k) {
        // Keys come in threes: two share a multiple of 0.25 and the third follows 0.1 later, as in
        // 0, 0, 0.1, 0.25, 0.25, 0.35.
        steady.push_back({float(k / 3) * 0.25f + float(k % 3 == 2) * 0.1f, float(k * k % 17)});
        // Bunched at the start, sparse at the end, some times twice.
        crowded.push_back({float((k / 2) * (k / 2)) / 900.0f, float(k * 7 % 13)});
        outlier.push_back({k == 0 ? -400.0f : float(k) * 0.08f, float(k % 11)});
    }
    for (auto* keys : {&steady, &crowded, &outlier}) {
        // No time is less than NaN, so this key is never the first later one. Times past the last
        // real key run on to it and give its value, 5.
        keys->push_back({std::nanf(""), 5.0f});
        KeyframedValue<float> curve = Keyed<float>(*keys);
        const int n = curve.GetNumKeys();
        for (float t = -0.5f; t < 26.0f; t += 0.05f) {
            // Tries the running time, the same time cut to a quarter, which often falls exactly on
            // a key of `steady`, and the stored time of some key. The remainder by n - 1 keeps the
            // NaN key at the end out of that pick.
            for (float time : {t, float(int(t * 4.0f)) * 0.25f, curve.mSamples[int((t + 0.5f) * 20.0f) % (n - 1)].mTime}) {
                const auto* key = curve.mSamples.begin();
                float expected;
                if (time < key[0].mTime) {
                    expected = key[0].mValue;
                } else {
                    // Starts at 1 because a time before key 0 is already dealt with. The loop asks
                    // for !(time < key) and not time >= key, so that it also steps over the NaN
                    // key.
                    int i = 1;
                    while (i < n && !(time < key[i].mTime)) ++i;
                    // key[i - 1] is the last key not later than the time, so among keys that share
                    // a time the later one starts the segment. The infinite reciprocal of a
                    // segment without length is therefore never used.
                    expected = i == n ? key[n - 1].mValue
                                      : key[i - 1].mValue +
                                            key[i - 1].mRecipTimeToNextSample *
                                                ((time - key[i - 1].mTime) * (key[i].mValue - key[i - 1].mValue));
                }
                // Compared exactly, so the reference above has to multiply in this order; another
                // grouping could round differently.
                EXPECT_EQ(SampleAt(curve, time), expected) << time;
            }
        }
    }
}

// A caller that keeps the segment between calls gets exactly what SetTime
// gives, whatever segment it hands in: one from the call before (times going
// on by frames, back, jumping, past either end, NaN), one out of range, or one
// kept across an edit that retimed, reordered or removed keys.
TEST(KeyframedSampling, AKeptSegmentGivesWhatSetTimeGives) {
    std::vector<KeyEntry<Quaternion>> entries;
    for (int k = 0; k < 120; ++k) {
        Quaternion q;
        q.SetEuler(std::sin(float(k) * 0.3f), std::cos(float(k) * 0.2f), float(k % 7) * 0.1f);
        // Some keys share a time; modes vary so every spline branch is taken.
        const int modes[] = {kSmooth, kKnot, kFlat, kSmooth, kStepped};
        // An odd k that is a multiple of 3 gets no extra 0.1 and so shares the time of the key
        // before it, for example k = 2 and 3, both at 0.25.
        entries.push_back({float(k / 2) * 0.25f + float(k % 2) * 0.1f * float(k % 3 != 0), q, modes[k % 5]});
    }
    entries.push_back({std::nanf(""), Quaternion(0, 0, 1, 0), kSmooth});
    KeyframedValue<Quaternion> curve = Keyed<Quaternion>(entries);
    // Compares bits, which is stricter than ==: 0 and -0 differ, and a NaN matches only the same
    // NaN.
    auto same = [](const Quaternion& a, const Quaternion& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // Lives across all sweeps and edits and is not reset, so after an edit it may name a segment
    // whose keys have moved or gone.
    int kept = 0;
    auto check = [&](float time, const char* when) {
        KeyframedValue<Quaternion> fresh = curve;  // searches its keys afresh
        const Quaternion want = SampleAt(fresh, time);
        // Besides the kept segment, tries one below zero, one past the end and every third index
        // up to the key count.
        std::vector<int> given = {kept, -4, curve.GetNumKeys() + 9};
        for (int i = 0; i <= curve.GetNumKeys(); i += 3)
            given.push_back(i);
        for (int from : given) {
            // Each trial works on a copy, so `kept` goes on only through the call after the loop,
            // as it would for a real caller.
            int segment = from;
            curve.SetTimeFrom(time, segment);
            EXPECT_TRUE(same(curve.mCurrentValue, want)) << when << " at " << time << " from " << from;
            EXPECT_EQ(curve.mCurrentContribution, 1.0f);
        }
        curve.SetTimeFrom(time, kept);
    };
    // Goes forwards in small steps, back in larger ones, then jumps about, with NaN and a time
    // well past the end among the jumps.
    auto sweep = [&](const char* when) {
        for (float t = -0.3f; t < 16.0f; t += 0.02f)
            check(t, when);
        for (float t = 16.0f; t > -0.3f; t -= 0.37f)
            check(t, when);
        for (float t : {7.0f, 0.5f, 14.9f, 3.25f, std::nanf(""), 29.75f, 1.0f})
            check(t, when);
    };
    sweep("as added");
    struct Edit {
        const char* name;
        void (*apply)(KeyframedValue<Quaternion>&);
    };
    // The edits build on one another: each is applied to the curve the earlier ones left. That
    // lets the sweep run once while a key is out of order and again after FinalizeKeys.
    const Edit edits[] = {
        {"key added", [](KeyframedValue<Quaternion>& c) { c.AddKey(6.05f, Quaternion(1, 0, 0, 0), kSmooth); }},
        {"key removed", [](KeyframedValue<Quaternion>& c) { c.RemoveKey(40); }},
        {"all keys offset", [](KeyframedValue<Quaternion>& c) { c.OffsetAllKeys(0.13f); }},
        {"keys shifted", [](KeyframedValue<Quaternion>& c) { c.ShiftKeysInRange(2.0f, 4.0f, 5.0f); }},
        {"keys scaled", [](KeyframedValue<Quaternion>& c) { c.ScaleKeysInRange(1.0f, 3.0f, 6.0f); }},
        {"keys deleted", [](KeyframedValue<Quaternion>& c) { c.DeleteKeysInRange(8.0f, 9.0f); }},
        {"a key put out of order", [](KeyframedValue<Quaternion>& c) { c.SetKeyTime(30, 11.0f); }},
        {"and finalised", [](KeyframedValue<Quaternion>& c) { c.FinalizeKeys(); }},
        {"written in place and finalised",
         [](KeyframedValue<Quaternion>& c) {
             // Mirrors the times, so keys that ascended now descend and finalising has to deal
             // with a reversed list. The NaN key is left as it is.
             for (auto& key : c.mSamples)
                 if (!std::isnan(key.mTime)) key.mTime = 16.0f - key.mTime;
             c.FinalizeKeys();
         }},
        {"sorted again", [](KeyframedValue<Quaternion>& c) { c.ShiftKeysInRange(0.0f, 0.0f, 0.0f); }},
        {"moved", [](KeyframedValue<Quaternion>& c) {
             // Marks the keys first, because MoveSelectedKeys acts on selected keys only.
             c.SelectKeysInRange(5.0f, 6.0f, true);
             float d = -0.4f;
             c.MoveSelectedKeys(&d, nullptr, nullptr);
         }},
    };
    for (const Edit& e : edits) {
        e.apply(curve);
        sweep(e.name);
    }
}

// Key times set out of order (the setters neither sort nor finalise) are
// searched in the order the keys have.
TEST(KeyframedSampling, KeysPutOutOfOrderAreSearchedFromTheFirst) {
    KeyframedValue<float> curve = Keyed<float>({{0, 0.0f}, {1, 10.0f}, {2, 40.0f}, {3, 90.0f}});
    // In order, 2.2 lies between the keys at 2 and 3: 40 + 0.2 * 50 = 50.
    EXPECT_FLOAT_EQ(SampleAt(curve, 2.2f), 50.0f);
    curve.SetKeyTime(1, 2.5f);  // times 0, 2.5, 2, 3: the first later key is the second
    // The segment now runs from key 0 to key 1, but its reciprocal is still the one for length 1:
    // 2.2 * 10 = 22. Had the setter updated it for length 2.5, the sample would be 8.8.
    EXPECT_FLOAT_EQ(SampleAt(curve, 2.2f), 22.0f);
    curve.SetKeyTime(1, 1.0f);
    curve.SetKeyTime(2, 0.5f);  // times 0, 1, 0.5, 3
    // The key at 1 comes before the one at 0.5 in the list and is the first later than 0.7, so the
    // segment is again key 0 to key 1 and gives 0.7 * 10.
    EXPECT_FLOAT_EQ(SampleAt(curve, 0.7f), 7.0f);
}

// p1 + (p2 - p1)(3u^2 - 2u^3): flat ends make a Hermite curve with zero slopes.
TEST(KeyframedSampling, FlatEndsFollowTheHermiteCurve) {
    for (float p1 : {-3.0f, 0.0f, 2.5f})
        for (float p2 : {-1.0f, 4.0f, 100.0f}) {
            KeyframedValue<float> curve = Keyed<float>({{1, p1, kFlat}, {3, p2, kFlat}});
            // A step of 0.125 is exact in binary, so the loop reaches u = 1 and includes the end
            // key.
            for (float u = 0.0f; u <= 1.0f; u += 0.125f) {
                float expected = p1 + (p2 - p1) * (3 * u * u - 2 * u * u * u);
                // The curve runs from time 1 to 3, hence 1 + 2 * u. The tolerance grows with the
                // height of the segment, as the rounding error does.
                EXPECT_NEAR(SampleAt(curve, 1 + 2 * u), expected, 1e-4f * (1 + std::fabs(p2 - p1)));
            }
        }
}

// Catmull-Rom in its usual form: 0.5 (2 p1 + (p2 - p0) u + (2 p0 - 5 p1 + 4 p2 - p3) u^2
// + (3 p1 - p0 - 3 p2 + p3) u^3).
double CatmullRomReference(double p0, double p1, double p2, double p3, double u) {
    // Gives p1 at u = 0 and p2 at u = 1, so p0 and p3 shape only the way between them. Computed in
    // double to keep its own rounding well below the tolerances.
    return 0.5 * (2 * p1 + (p2 - p0) * u + (2 * p0 - 5 * p1 + 4 * p2 - p3) * u * u +
                  (3 * p1 - p0 - 3 * p2 + p3) * u * u * u);
}

TEST(KeyframedSampling, SmoothKeysFollowCatmullRom) {
    const float p[] = {1.0f, -2.0f, 5.0f, 3.0f};
    KeyframedValue<float> curve = Keyed<float>(
        {{0, p[0], kSmooth}, {1, p[1], kSmooth}, {2, p[2], kSmooth}, {3, p[3], kSmooth}});
    KeyframedValue<Vector3> vectors;
    // The components are p, -p and 2p, so each must follow the same cubic with its own factor, and
    // mixing them up would show.
    for (int i = 0; i < 4; ++i)
        vectors.AddKey(float(i), Vector3(p[i], -p[i], 2 * p[i]), kSmooth);
    // Samples the segment between keys 1 and 2, the only one of the four-key curve with a real
    // neighbour on both sides.
    for (float u = 0.0f; u < 1.0f; u += 0.0625f) {
        double expected = CatmullRomReference(p[0], p[1], p[2], p[3], u);
        EXPECT_NEAR(SampleAt(curve, 1 + u), expected, 1e-5);
        Vector3 v = SampleAt(vectors, 1 + u);
        EXPECT_NEAR(v.x, expected, 1e-5);
        EXPECT_NEAR(v.y, -expected, 1e-5);
        EXPECT_NEAR(v.z, 2 * expected, 1e-5);
    }
    // First segment: the key before the first is the first itself.
    for (float u = 0.0f; u < 1.0f; u += 0.125f)
        EXPECT_NEAR(SampleAt(curve, u), CatmullRomReference(p[0], p[0], p[1], p[2], u), 1e-5);
}

// Copies the components one by one, since Eigen's own four-number constructor takes w first while
// Quaternion here is given x, y, z, w.
Quaternion AboutAxis(const Eigen::Vector3f& axis, float angle) {
    Eigen::Quaternionf q(Eigen::AngleAxisf(angle, axis));
    return Quaternion(q.x(), q.y(), q.z(), q.w());
}

// Same rotation: q and -q alike.
void ExpectSameQuaternion(const Quaternion& got, const Eigen::Quaternionf& want, float tolerance,
                          float at) {
    // A negative dot product means the two lie on opposite signs of the same rotation, so the
    // wanted one is flipped before the components are compared.
    float sign = got.x * want.x() + got.y * want.y() + got.z * want.z() + got.w * want.w() < 0
                     ? -1.0f
                     : 1.0f;
    EXPECT_NEAR(got.x, sign * want.x(), tolerance) << at;
    EXPECT_NEAR(got.y, sign * want.y(), tolerance) << at;
    EXPECT_NEAR(got.z, sign * want.z(), tolerance) << at;
    EXPECT_NEAR(got.w, sign * want.w(), tolerance) << at;
}

// Rotations about one axis: the spline turns by the Catmull-Rom of the angles.
TEST(KeyframedSampling, SmoothRotationsAboutOneAxisFollowCatmullRomOfTheirAngles) {
    // Normalised because AngleAxis expects a unit axis.
    const Eigen::Vector3f axis = Eigen::Vector3f(1, 2, 3).normalized();
    // All angles and the steps between them stay below half a turn, so no rotation takes the
    // shorter way round and the angles can be splined as plain numbers.
    const float angles[] = {0.1f, 0.6f, 0.8f, 1.7f};
    KeyframedValue<Quaternion> curve;
    for (int i = 0; i < 4; ++i)
        curve.AddKey(float(i), AboutAxis(axis, angles[i]), kSmooth);
    for (float u = 0.0f; u <= 1.0f; u += 0.0625f) {
        float angle = float(CatmullRomReference(angles[0], angles[1], angles[2], angles[3], u));
        Quaternion got = SampleAt(curve, 1 + u);
        ExpectSameQuaternion(got, Eigen::Quaternionf(Eigen::AngleAxisf(angle, axis)), 2e-5f, u);
        // Checked apart from the components, with a tighter tolerance, so that a slow drift away
        // from unit length is noticed.
        EXPECT_NEAR(got.x * got.x + got.y * got.y + got.z * got.z + got.w * got.w, 1.0f, 1e-6f);
    }
}

TEST(KeyframedSampling, KnotRotationsSlerp) {
    const Eigen::Quaternionf from(Eigen::AngleAxisf(0.3f, Eigen::Vector3f::UnitY()));
    const Eigen::Quaternionf to(Eigen::AngleAxisf(2.0f, Eigen::Vector3f(1, 1, 0).normalized()));
    KeyframedValue<Quaternion> curve;
    curve.AddKey(0.0f, Quaternion(from.x(), from.y(), from.z(), from.w()), kKnot);
    curve.AddKey(2.0f, Quaternion(to.x(), to.y(), to.z(), to.w()), kKnot);
    // The segment is two long, so t / 2 is the fraction handed to Eigen's slerp. Both ends are
    // included.
    for (float t = 0.0f; t <= 2.0f; t += 0.25f)
        ExpectSameQuaternion(SampleAt(curve, t), from.slerp(t / 2, to), 2e-5f, t);

    // At a key's own time, for every way into the segment.
    const Quaternion keys[] = {AboutAxis(Eigen::Vector3f::UnitX(), 0.5f),
                               AboutAxis(Eigen::Vector3f::UnitZ(), 1.0f),
                               AboutAxis(Eigen::Vector3f::UnitY(), -0.7f)};
    // Each mode takes its own way through the interpolation, and all of them must arrive at the
    // stored key. Mode 0 is kept as it is by Keyed.
    for (int mode : {kKnot, kSmooth, kFlat, kUnknown}) {
        KeyframedValue<Quaternion> c =
            Keyed<Quaternion>({{0, keys[0], mode}, {1, keys[1], mode}, {2, keys[2], mode}});
        for (int i = 0; i < 3; ++i) {
            Quaternion got = SampleAt(c, float(i));
            // Compares rotations and not components, because q and -q are equally good results.
            EXPECT_TRUE(Quaternion::IsSameRotation(got, keys[i])) << mode << " key " << i;
        }
    }
}

} // namespace
