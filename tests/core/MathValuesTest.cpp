/*
 * Pins down the math value types and helpers with worked numbers: random draws, clamping and
 * tolerances, default values, colour packing, polar conversion and relative transforms. The random
 * generator keeps one seed for the whole process, so tests that need known draws call
 * EngineSeedRand first. Exact comparison is used where the result is representable, and a
 * tolerance where trigonometry or scaling rounds.
 */
#include "core/Color.h"
#include "core/Flags.h"
#include "core/MathUtil.h"
#include "core/Polar.h"
#include "core/Random.h"
#include "core/Range.h"
#include "core/Rect.h"
#include "core/TRange.h"
#include "core/TRect.h"
#include "core/Transform.h"
#include "core/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Random, FollowsTheRunTimeSequenceFromSeedOne) {
    EngineSeedRand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int e : expected)
        EXPECT_EQ(EngineRand(), e);
    // Seeding again restarts the sequence, whatever was drawn before.
    EngineSeedRand(1);
    EXPECT_EQ(EngineRand(), 41);
    EngineSeedRand(0);
    EXPECT_EQ(EngineRand(), 38);
    for (int i = 0; i < 100000; ++i) {
        int r = EngineRand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, kEngineRandMax);
    }
}

TEST(MathUtil, ClampAndMin) {
    // The last two cases have their limits the wrong way round. The upper limit wins then: 0.5
    // between 1 and 0 gives 0, and 7 between 3 and 2 gives 2.
    struct Case { float v, lo, hi, want; };
    for (Case c : {Case{5, 0, 1, 1}, Case{-2, 0, 1, 0}, Case{0.5f, 0, 1, 0.5f}, Case{0.5f, 1, 0, 0},
                   Case{7, 3, 2, 2}})
        EXPECT_EQ(ClampFloat(c.v, c.lo, c.hi), c.want) << c.v << " " << c.lo << " " << c.hi;
    float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(MinFloat(1.0f, 2.0f), 1.0f);
    // The second argument is returned unless the first is smaller. A comparison with NaN is false,
    // so NaN vanishes as the first argument and survives as the second.
    EXPECT_EQ(MinFloat(nan, 2.0f), 2.0f);
    EXPECT_TRUE(std::isnan(MinFloat(2.0f, nan)));
    // The two zeros compare equal, so the second one is returned. Only the sign bit can tell which
    // it was.
    EXPECT_TRUE(std::signbit(MinFloat(0.0f, -0.0f)));
    EXPECT_EQ(AbsFloat(-3.5f), 3.5f);
}

TEST(MathUtil, ApproximateComparisonsTakeAMillionthAsEqual) {
    struct Case {
        float value, reference;
        bool equal, greaterEqual;
    };
    // Greater-or-equal is value - 0.000001 < reference: it holds below the
    // reference and within the tolerance above it, not clearly above.
    const Case cases[] = {
        {1.0f, 1.0f, true, true},
        {1.0000005f, 1.0f, true, true},
        {0.9999995f, 1.0f, true, true},
        {1.00001f, 1.0f, false, false},
        {0.5f, 1.0f, false, true},
        {0.0f, 0.0000009f, true, true},
        {0.000002f, 0.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " against " << c.reference);
        EXPECT_EQ(FloatApproxEqual(c.value, c.reference), c.equal);
        EXPECT_EQ(FloatApproxNotEqual(c.value, c.reference), !c.equal);
        EXPECT_EQ(FloatApproxGreaterEqual(c.value, c.reference), c.greaterEqual);
    }
}

TEST(TRange, GetRandomCoversBothEnds) {
    TRange<float> fixed(2.0f, 2.0f);
    EXPECT_EQ(fixed.GetRandom(), 2.0f);
    // The ends need not be in order: a draw of 0 gives min and the largest draw gives max, here
    // running down from 5 to 1.
    TRange<float> inverted(5.0f, 1.0f);
    EngineSeedRand(0xA170F641u);  // next draw 0
    EXPECT_EQ(inverted.GetRandom(), 5.0f);
    EngineSeedRand(0xF01BF641u);  // next draw 32767
    EXPECT_NEAR(inverted.GetRandom(), 1.0f, 1e-6f);
    for (int i = 0; i < 1000; ++i) {
        float v = inverted.GetRandom();
        ASSERT_GE(v, 1.0f);
        ASSERT_LE(v, 5.0f);
    }
    EXPECT_EQ(TRange<float>().min, 0.0f);
    EXPECT_EQ(TRange<float>().max, 0.0f);
}

TEST(MathValues, DefaultsAndConstants) {
    EXPECT_EQ(Vector3(), Vector3(0, 0, 0));
    EXPECT_EQ(Quaternion(), Quaternion(0, 0, 0, 1));
    EXPECT_EQ(Color(), Color(0, 0, 0, 1));
    Polar p;
    EXPECT_EQ(p.mR, 1.0f);
    // Right is the negative x direction and Left the positive one.
    EXPECT_EQ(Vector3::Right, Vector3(-1, 0, 0));
    EXPECT_EQ(Vector3::Left, Vector3(1, 0, 0));
    EXPECT_EQ(Vector3::Down, Vector3(0, -1, 0));
    EXPECT_EQ(Color::White, Color(1, 1, 1, 1));
    EXPECT_EQ(Flags().mFlags, 0);
    // Sides in the stored order left, right, top, bottom.
    Rect r{20, 800, 124, 600};
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.top, 124);
    EXPECT_EQ(r.bottom, 600);
    TRect<float> tr{1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_EQ(tr.right, 2.0f);
    EXPECT_EQ(tr.top, 3.0f);
    Range range{-1, 5};
    EXPECT_EQ(range.max, 5);
}

TEST(Color, NormalizeToUnit) {
    Color c(2, 1, 0.5f, 3);
    c.NormalizeToUnit();
    // The largest of red, green and blue is 2, so those three are halved. Alpha takes no part in
    // the scaling and is held to 1.
    EXPECT_EQ(c, Color(1, 0.5f, 0.25f, 1));
    Color same(0.5f, 0.5f, 0.5f, 0.5f);
    same.NormalizeToUnit();
    // Nothing exceeds 1, so the colour stays as it is and is not brightened.
    EXPECT_EQ(same, Color(0.5f, 0.5f, 0.5f, 0.5f));
    Color negative(-1, 4, 2, 0.5f);
    negative.NormalizeToUnit();
    // Divided by 4, red becomes -0.25: negative channels are scaled but not raised to 0. Alpha
    // keeps its 0.5.
    EXPECT_EQ(negative, Color(-0.25f, 1, 0.5f, 0.5f));
}

TEST(Color, PackedABGR) {
    // Red sits in the lowest byte and alpha in the highest.
    EXPECT_EQ(Color(1, 0, 0, 1).ToPackedABGR(), 0xFF0000FFu);
    // 0.5 * 255 = 127.5 loses its fraction and gives 127, or 0x7F; rounding would give 0x80.
    EXPECT_EQ(Color(0.5f, 0.5f, 0.5f, 0.5f).ToPackedABGR(), 0x7F7F7F7Fu);
    EXPECT_EQ(Color(0, 0, 1, 0).ToPackedABGR(), 0x00FF0000u);
    // Out-of-range channels keep their low 8 bits (2 * 255 = 510 -> 0xFE).
    EXPECT_EQ(Color(2, 0, 0, 0).ToPackedABGR(), 0x000000FEu);
    // -0.5 * 255 = -127.5 is cut to -127, whose low 8 bits are 256 - 127 = 129, or 0x81.
    EXPECT_EQ(Color(-0.5f, 0, 0, 0).ToPackedABGR(), 0x00000081u);
}

TEST(Polar, VectorConversions) {
    Polar p;
    // A zero vector has no direction, so both angles must come out as 0 and not as NaN.
    p.SetFromVector(Vector3(0, 0, 0));
    EXPECT_EQ(p.mR, 0.0f);
    EXPECT_EQ(p.mTheta, 0.0f);
    EXPECT_EQ(p.mPhi, 0.0f);
    // With both angles at 0 the vector points along positive z.
    Vector3 v = Polar(2, 0, 0).GetVector();
    EXPECT_NEAR(v.x, 0, 1e-6f);
    EXPECT_NEAR(v.y, 0, 1e-6f);
    EXPECT_NEAR(v.z, 2, 1e-6f);
    // Round trip negates y: the two are not inverses.
    Vector3 src(1.5f, -2.0f, 0.7f);
    p.SetFromVector(src);
    Vector3 back = p.GetVector();
    EXPECT_NEAR(back.x, 1.5f, 1e-5f);
    EXPECT_NEAR(back.y, 2.0f, 1e-5f);
    EXPECT_NEAR(back.z, 0.7f, 1e-5f);
    Polar q(3, 0.4f, 0.3f);
    Vector3 g = q.GetVector();
    // Theta turns around the y axis and phi lifts out of the xz plane, so the cosine of phi
    // shortens x and z alike.
    EXPECT_NEAR(g.x, 3 * std::cos(0.3f) * std::sin(0.4f), 1e-5f);
    EXPECT_NEAR(g.y, 3 * std::sin(0.3f), 1e-5f);
    EXPECT_NEAR(g.z, 3 * std::cos(0.3f) * std::cos(0.4f), 1e-5f);
}

TEST(MathValues, Equivalences) {
    EXPECT_TRUE(Vector3::Equivalent(Vector3(0, 0, 0), Vector3(0.00005f, 0, 0)));
    EXPECT_FALSE(Vector3::Equivalent(Vector3(0, 0, 0), Vector3(0.001f, 0, 0)));
    EXPECT_TRUE(Quaternion(0, 0, 0, 1) == Quaternion(-0.0f, 0, 0, 1));
    Quaternion q(0.5f, 0.5f, 0.5f, 0.5f);
    // Negating a quaternion keeps the rotation but changes its components, and equality looks at
    // the components.
    EXPECT_FALSE(q == -q);
    float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is not equal even to itself, so a colour holding one never matches its own copy.
    EXPECT_FALSE(Color(nan, 0, 0, 1) == Color(nan, 0, 0, 1));
    EXPECT_TRUE(Polar::Equivalent(Polar(5, 0.1f, 0.2f), Polar(5, 0.1f, 0.2000005f)));
    EXPECT_FALSE(Polar::Equivalent(Polar(5, 0.1f, 0.2f), Polar(5.0001f, 0.1f, 0.2f)));
}

TEST(Transform, PlacementAndRelativeFrames) {
    Quaternion turn;
    turn.SetAxisAngle(Vector3::Up, 1.5707964f);
    Transform a(turn, Vector3(10, 0, 0));
    // The quarter turn about y carries (0, 0, 1) to (1, 0, 0), and the offset of 10 is added after
    // the rotation, which gives x = 11.
    Vector3 world = a.ToWorld(Vector3(0, 0, 1));
    EXPECT_NEAR(world.x, 11, 1e-5f);
    EXPECT_NEAR(world.z, 0, 1e-5f);
    Vector3 local = a.ToLocal(world);
    EXPECT_NEAR(local.z, 1, 1e-5f);

    Quaternion tilt;
    tilt.SetEuler(0.3f, 0.0f, 0.2f);
    Transform b(tilt, Vector3(1, 2, 3));
    // Expresses b as seen from a, so a has to be the left factor when the two are put together
    // again.
    Transform rel = b.RelativeTo(a);
    // (a * rel) is b again.
    Transform again = a * rel;
    // Compared as rotations because the product may come back with all signs flipped.
    EXPECT_TRUE(Quaternion::IsSameRotation(again.mRot, b.mRot));
    EXPECT_TRUE(Vector3::Equivalent(again.mTrans, b.mTrans));
    Vector3 p(0.5f, -1, 2);
    // Going through rel directly must match the long way: from b out to the world, then into a.
    EXPECT_TRUE(Vector3::Equivalent(rel.ToWorld(p), a.ToLocal(b.ToWorld(p))));
}
