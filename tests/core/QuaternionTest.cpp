#include "core/Quaternion.h"
#include "core/Random.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

Eigen::Quaternionf ToEigen(const Quaternion& q) { return Eigen::Quaternionf(q.w, q.x, q.y, q.z); }

void ExpectVec(const Vector3& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

void ExpectQuat(const Quaternion& q, float x, float y, float z, float w, float tol = 1e-5f) {
    EXPECT_NEAR(q.x, x, tol);
    EXPECT_NEAR(q.y, y, tol);
    EXPECT_NEAR(q.z, z, tol);
    EXPECT_NEAR(q.w, w, tol);
}

// A spread of rotations with all signs, away from the gimbal poles.
std::vector<Quaternion> SampleRotations() {
    std::vector<Quaternion> out;
    for (float ex : {-2.5f, -0.4f, 0.0f, 1.1f, 3.0f})
        for (float ey : {-1.2f, -0.3f, 0.0f, 0.7f, 1.4f})
            for (float ez : {-2.9f, 0.0f, 0.5f, 2.2f}) {
                Quaternion q;
                q.SetEuler(ex, ey, ez);
                out.push_back(q);
            }
    return out;
}

}  // namespace

TEST(Quaternion, ProductAndRotationMatchEigen) {
    const Vector3 v(0.3f, -1.7f, 2.2f);
    std::vector<Quaternion> qs = SampleRotations();
    for (size_t i = 0; i + 1 < qs.size(); i += 7) {
        const Quaternion& p = qs[i];
        const Quaternion& q = qs[i + 1];
        Eigen::Quaternionf e = ToEigen(p) * ToEigen(q);
        Quaternion pq = p * q;
        ExpectQuat(pq, e.x(), e.y(), e.z(), e.w());
        // q acts first, then p.
        Eigen::Vector3f ev = e * Eigen::Vector3f(v.x, v.y, v.z);
        ExpectVec(p * (q * v), ev.x(), ev.y(), ev.z(), 1e-4f);
        ExpectVec(pq * v, ev.x(), ev.y(), ev.z(), 1e-4f);
        // The conjugate undoes the rotation.
        ExpectVec(p.Conjugate() * (p * v), v.x, v.y, v.z, 1e-4f);
    }
}

TEST(Quaternion, SetEulerIsZYXProductOfAxisRotations) {
    for (float ex : {-2.0f, 0.0f, 0.6f})
        for (float ey : {-1.0f, 0.25f, 1.5f})
            for (float ez : {-0.8f, 0.0f, 2.4f}) {
                Quaternion q;
                q.SetEuler(ex, ey, ez);
                Eigen::Quaternionf e = Eigen::AngleAxisf(ez, Eigen::Vector3f::UnitZ()) *
                                       Eigen::AngleAxisf(ey, Eigen::Vector3f::UnitY()) *
                                       Eigen::AngleAxisf(ex, Eigen::Vector3f::UnitX());
                ExpectQuat(q, e.x(), e.y(), e.z(), e.w());
            }
    Quaternion q;
    q.SetEuler(0.0f, kPi / 2, 0.0f);
    ExpectVec(q * Vector3(0, 0, 1), 1, 0, 0);
    q.SetEuler(-kPi / 2, 0.0f, 0.0f);
    ExpectVec(q * Vector3(0, 0, 1), 0, 1, 0);
}

TEST(Quaternion, GetEulerRebuildsTheSameRotation) {
    for (const Quaternion& q : SampleRotations()) {
        float ex, ey, ez;
        q.GetEuler(ex, ey, ez);
        Eigen::Quaternionf e = Eigen::AngleAxisf(ez, Eigen::Vector3f::UnitZ()) *
                               Eigen::AngleAxisf(ey, Eigen::Vector3f::UnitY()) *
                               Eigen::AngleAxisf(ex, Eigen::Vector3f::UnitX());
        EXPECT_TRUE(e.toRotationMatrix().isApprox(ToEigen(q).toRotationMatrix(), 1e-4f));
    }
}

TEST(Quaternion, GetEulerAtEitherYPolePutsEverythingInXAndRebuildsTheRotation) {
    // Y at +-90 degrees with extra turns about X and Z: the X/Z turns merge
    // (X - Z at +90, X + Z at -90). Angles in degrees as scripts give them;
    // some of these leave 2(wy - xz) a rounding step short of +-1. Just off
    // the pole X and Z are each ill-defined but must still fit together.
    const Vector3 forward(0, 0, 1), up(0, 1, 0);
    for (float ydeg : {90.0f, -90.0f, 89.999f, -89.999f})
        for (float xdeg : {-170.0f, -45.0f, 0.0f, 10.0f, 30.0f, 160.0f, 180.0f})
            for (float zdeg : {-120.0f, -25.0f, 0.0f, 20.0f, 90.0f}) {
                Quaternion q;
                q.SetEuler(xdeg * 0.017453292f, ydeg * 0.017453292f, zdeg * 0.017453292f);
                float ex, ey, ez;
                q.GetEuler(ex, ey, ez);
                SCOPED_TRACE(testing::Message() << xdeg << ", " << ydeg << ", " << zdeg);
                if (std::fabs(ydeg) == 90.0f) {
                    EXPECT_NEAR(ey, ydeg > 0 ? kPi / 2 : -kPi / 2, 1e-5f);
                    EXPECT_EQ(ez, 0.0f);
                }
                Quaternion back;
                back.SetEuler(ex, ey, ez);
                const Vector3 f = q * forward, u = q * up;
                ExpectVec(back * forward, f.x, f.y, f.z);
                ExpectVec(back * up, u.x, u.y, u.z);
            }
    Quaternion q;
    float ex, ey, ez;
    q.SetEuler(0.3f, kPi / 2, 1.0f);
    q.GetEuler(ex, ey, ez);
    EXPECT_NEAR(ex, 0.3f - 1.0f, 1e-5f);
    q.SetEuler(0.3f, -kPi / 2, 1.0f);
    q.GetEuler(ex, ey, ez);
    EXPECT_NEAR(ex, 0.3f + 1.0f, 1e-5f);
    // A sine term beyond 1 gives the pole rather than NaN.
    Quaternion over(0.0f, 0.75f, 0.0f, 0.75f);
    over.GetEuler(ex, ey, ez);
    EXPECT_FLOAT_EQ(ey, kPi / 2);
    EXPECT_EQ(ez, 0.0f);
}

TEST(Quaternion, NormalizeTinyGivesIdentity) {
    Quaternion zero(0, 0, 0, 0);
    zero.Normalize();
    EXPECT_EQ(zero, Quaternion::Identity);
    Quaternion tiny(1e-21f, 0, 0, 0);
    tiny.Normalize();
    EXPECT_EQ(tiny, Quaternion::Identity);
    Quaternion two(0, 0, 0, 2);
    two.Normalize();
    EXPECT_EQ(two, Quaternion::Identity);
    Quaternion q(1, 2, 3, 4);
    q.Normalize();
    EXPECT_NEAR(q.Dot(q), 1.0f, 1e-6f);
}

// Normalising scales by 1 / length, computed as a square root and a division:
// near unit length the scale comes from a table, which must give the very same
// bits, at its first and last entries and just outside them too.
TEST(Quaternion, NormalizeNearUnitLengthGivesTheBitsOfTheDivision) {
    for (uint32_t i = 0; i < Quaternion::kNearUnitCount; ++i) {
        const float lengthSquared = std::bit_cast<float>(Quaternion::kNearUnitFirst + i);
        EXPECT_EQ(std::bit_cast<uint32_t>(Quaternion::kNearUnitScales[i]),
                  std::bit_cast<uint32_t>(1.0f / std::sqrt(lengthSquared)))
            << "entry " << i;
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    std::uniform_real_distribution<float> stretch(-3e-6f, 3e-6f);
    std::vector<int> hits(Quaternion::kNearUnitCount + 2, 0);  // [0] below, [last] above the table
    for (int n = 0; n < 200000; ++n) {
        Quaternion q(component(random), component(random), component(random), component(random));
        if (n % 4) {  // mostly near unit length, as mixers meet them
            q.Normalize();
            q = q * (1.0f + (n % 4 == 1 ? 0.0f : stretch(random)));
        }
        const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        const int64_t i = int64_t(std::bit_cast<uint32_t>(lengthSquared)) - Quaternion::kNearUnitFirst;
        ++hits[size_t(std::clamp<int64_t>(i + 1, 0, Quaternion::kNearUnitCount + 1))];
        const float s = 1.0f / std::sqrt(lengthSquared);
        const Quaternion expected(q.x * s, q.y * s, q.z * s, q.w * s);
        q.Normalize();
        using Bits = std::array<uint32_t, 4>;
        ASSERT_EQ(std::bit_cast<Bits>(q), std::bit_cast<Bits>(expected))
            << "squared length " << lengthSquared;
    }
    for (size_t i = 0; i < hits.size(); ++i) EXPECT_GT(hits[i], 0) << "no squared length met at " << i;
}

TEST(Quaternion, SlerpFollowsTheShorterArc) {
    Quaternion a, b;
    a.SetEuler(0.0f, 0.2f, 0.0f);
    b.SetEuler(0.0f, 1.4f, 0.0f);
    Quaternion out;
    a.Slerp(b, 0.5f, out);
    Quaternion mid;
    mid.SetEuler(0.0f, 0.8f, 0.0f);
    ExpectQuat(out, mid.x, mid.y, mid.z, mid.w);
    // -b is the same rotation: the target is flipped and the result equals.
    Quaternion out2;
    a.Slerp(-b, 0.5f, out2);
    ExpectQuat(out2, mid.x, mid.y, mid.z, mid.w);
    // Matches Eigen's slerp for a wide angle.
    Quaternion c;
    c.SetEuler(1.0f, -0.5f, 2.0f);
    a.Slerp(c, 0.3f, out);
    Eigen::Quaternionf e = ToEigen(a).slerp(0.3f, ToEigen(c));
    ExpectQuat(out, e.x(), e.y(), e.z(), e.w());
    // Extrapolation: t is not clamped.
    a.Slerp(b, 2.0f, out);
    Quaternion far;
    far.SetEuler(0.0f, 2.6f, 0.0f);
    ExpectQuat(out, far.x, far.y, far.z, far.w, 1e-4f);
}

TEST(Quaternion, SlerpOfNearlyEqualRotationsIsLinearAndUnnormalised) {
    Quaternion q;
    q.SetEuler(0.4f, 0.1f, -0.3f);
    Quaternion out;
    q.Slerp(-q, 0.5f, out);
    EXPECT_EQ(out, q);
    Quaternion from(0.0f, 0.0f, 0.0f, 1.0f);
    Quaternion to(0.0f, 0.0f, 0.0f, 1.0f);
    from.w = 0.9999999f;  // c >= 1 - 1e-6
    for (float t : {-1.0f, 0.25f, 2.0f}) {
        from.Slerp(to, t, out);
        EXPECT_FLOAT_EQ(out.w, (1.0f - t) * from.w + t * to.w) << t;
    }
    // The output may be the source itself.
    Quaternion self(0.0f, 0.0f, 0.0f, 2.0f);
    self.Slerp(Quaternion::Identity, 0.5f, self);
    EXPECT_FLOAT_EQ(self.w, 1.5f);
}

TEST(Quaternion, AxisAngle) {
    Quaternion q;
    q.SetAxisAngle(Vector3(0, 0, 1), 1.2f);
    Vector3 axis;
    float angle;
    q.GetAxisAngle(axis, angle);
    EXPECT_NEAR(angle, 1.2f, 1e-5f);
    ExpectVec(axis, 0, 0, 1);
    Eigen::AngleAxisf e(ToEigen(q));
    EXPECT_NEAR(e.angle(), angle, 1e-5f);

    Quaternion::Identity.GetAxisAngle(axis, angle);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, Vector3(1, 0, 0));
    Quaternion(0, 0, 0, -1).GetAxisAngle(axis, angle);
    EXPECT_NEAR(angle, 2 * kPi, 1e-6f);
    EXPECT_EQ(axis, Vector3(1, 0, 0));
}

TEST(Quaternion, AxisAngleOfAUnitWJustAboveOneIsStillTheIdentity) {
    // Normalising can leave w a rounding step above 1; that must not give NaN.
    Quaternion q(0.0f, 0.0f, 0.0f, 1.0000001f);
    Vector3 axis;
    float angle;
    q.GetAxisAngle(axis, angle);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, Vector3(1, 0, 0));
}

TEST(Quaternion, LookDirection) {
    Quaternion q(0.1f, 0.2f, 0.3f, 0.9f);
    q.SetLookDirection(Vector3(0, 0, 2));
    EXPECT_EQ(q, Quaternion(0.1f, 0.2f, 0.3f, 0.9f));
    q.SetLookDirection(Vector3(0, 0, 1));
    ExpectQuat(q, 0, 0, 0, 1);
    for (Vector3 d : {Vector3(1, 0, 0), Vector3(0.3f, -0.6f, 0.5f), Vector3(-0.2f, 0.9f, -0.4f)}) {
        d.Normalize();
        q.SetLookDirection(d);
        ExpectVec(q * Vector3::Forward, d.x, d.y, d.z);
        // No roll: the object's right stays horizontal.
        EXPECT_NEAR((q * Vector3::Right).y, 0.0f, 1e-5f);
    }
}

TEST(Quaternion, LookStraightUpWithARoundedUnitDirection) {
    // Within the unit-length tolerance but with y past 1: the look is still up.
    Quaternion q;
    q.SetLookDirection(Vector3(0.0f, 1.0000005f, 0.0f));
    ASSERT_FALSE(std::isnan(q.w));
    ExpectVec(q * Vector3::Forward, 0, 1, 0);
}

TEST(Quaternion, RotationVector) {
    Quaternion q;
    q.SetAxisAngle(Vector3(0, 1, 0), 0.8f);
    Vector3 v = q.GetRotationVector();
    ExpectVec(v, 0, 0.8f, 0);
    Quaternion back;
    back.SetRotationVector(v);
    ExpectQuat(back, q.x, q.y, q.z, q.w);
    // The short-vector series agrees with sin(a/2)/a at its switch.
    Quaternion small;
    small.SetRotationVector(Vector3(0.0649f, 0, 0));
    EXPECT_NEAR(small.x, std::sin(0.0649f / 2), 1e-7f);
    EXPECT_EQ(Quaternion(0.0009f, 0, 0, 1).GetRotationVector(), Vector3::Zero);
}

TEST(Quaternion, IsSameRotation) {
    Quaternion q;
    q.SetEuler(0.4f, -1.0f, 2.0f);
    EXPECT_TRUE(Quaternion::IsSameRotation(q, -q));
    EXPECT_TRUE(Quaternion::IsSameRotation(q, q * 2.0f));
    const float degree = 1.0f / 57.295776f;
    for (float base = -3.0f; base < 3.0f; base += 0.05f) {
        for (int axis = 0; axis < 3; ++axis) {
            float e[3] = {0.3f, base, -0.2f};
            Quaternion a, b, c;
            a.SetEuler(e[0], e[1], e[2]);
            e[axis] += 0.02f * degree;
            b.SetEuler(e[0], e[1], e[2]);
            e[axis] -= 0.015f * degree;
            c.SetEuler(e[0], e[1], e[2]);
            EXPECT_FALSE(Quaternion::IsSameRotation(a, b)) << base << " " << axis;
            EXPECT_TRUE(Quaternion::IsSameRotation(a, c)) << base << " " << axis;
        }
    }
}

TEST(Quaternion, EveryRotationIsTheSameAsItself) {
    // Normalised quaternions are unit length only to a rounding step.
    std::mt19937 rng(5);
    std::normal_distribution<float> n(0.0f, 1.0f);
    for (int i = 0; i < 20000; ++i) {
        Quaternion q(n(rng), n(rng), n(rng), n(rng));
        q.Normalize();
        ASSERT_TRUE(Quaternion::IsSameRotation(q, q)) << q.x << " " << q.y << " " << q.z << " " << q.w;
    }
}

TEST(Quaternion, OppositeTurnsAreNeverTheSameRotation) {
    // Slightly long input: opposite axes are still 180 degrees apart.
    Quaternion a(0.0f, 0.0f, 0.0f, 1.0001f);
    Quaternion halfTurn(0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_FALSE(Quaternion::IsSameRotation(a, halfTurn));
}
