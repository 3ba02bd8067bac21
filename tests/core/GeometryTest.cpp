/*
 * Checks the geometry helpers against results worked out by hand: axis-aligned boxes first, then
 * points, segments, rays, triangles, cones, quadratics and tangents, and last boxes and spheres
 * placed in the world by a Transform. Many tests run a table of cases through one helper, and much
 * of what they pin down is edge behaviour, such as whether touching counts, what an unknown face
 * code gives and what a miss does to the output. One test instead compares random oriented boxes
 * with a slower double-precision calculation built on Eigen. The tests share only the constant box
 * and two small helpers, so they can run in any order.
 */
#include "core/Geometry.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Half extents are 1 on each axis, so the faces lie at -1 and +1 and the corners sqrt(3) from the
// centre; the numbers in later cases rely on this.
const BoundingBox kUnit(Vector3(-1, -1, -1), Vector3(1, 1, 1));

::testing::AssertionResult Near(const Vector3& v, const Vector3& want, float tol = 1e-5f) {
    // The tolerance applies to each axis separately, not to the distance. A NaN coordinate makes
    // its comparison false and so fails the check.
    if (std::fabs(v.x - want.x) <= tol && std::fabs(v.y - want.y) <= tol && std::fabs(v.z - want.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << ") vs ("
                                         << want.x << ", " << want.y << ", " << want.z << ")";
}

// Angles are in radians: 0.7853982 is 45 degrees and 1.5707964 is 90 degrees.
Transform Turn(float ex, float ey, float ez, const Vector3& at) {
    Quaternion q;
    q.SetEuler(ex, ey, ez);
    return Transform(q, at);
}

}  // namespace

// Fixes the numbering used for corners and faces. Corner bits 0, 1 and 2 pick the minimum of x, y
// and z, so 0 is mMax and 7 is mMin. Face codes are single bits: 1 is +Y, 2 is -Y, 4 is +X, 8 is
// -X, 16 is +Z and 32 is -Z.
TEST(BoundingBox, PointsCornersAndFaces) {
    BoundingBox box;
    box.SetPoint(Vector3(1, 2, 3));
    box.AddPoint(Vector3(0, 5, 3));
    EXPECT_EQ(box.mMin, Vector3(0, 2, 3));
    EXPECT_EQ(box.mMax, Vector3(1, 5, 3));
    // Each amount is taken from the minimum and added to the maximum. The negative z amount turns
    // the flat range 3..3 into 4..2: the box becomes inverted and is not clamped.
    box.Grow(1, 0.5f, -1);
    EXPECT_EQ(box.mMin, Vector3(-1, 1.5f, 4));
    EXPECT_EQ(box.mMax, Vector3(2, 5.5f, 2));

    BoundingBox b(Vector3(-1, -2, -3), Vector3(1, 2, 3));
    Vector3 c;
    b.GetCorner(0, c);
    EXPECT_EQ(c, b.mMax);
    b.GetCorner(7, c);
    EXPECT_EQ(c, b.mMin);
    b.GetCorner(5, c);  // bits 0 and 2: min x, max y, min z
    EXPECT_EQ(c, Vector3(-1, 2, -3));
    EXPECT_EQ(b.GetHalfExtents(c), Vector3(1, 2, 3));
    EXPECT_EQ(b.GetCenter(), Vector3(0, 0, 0));

    // MoveFace shifts one coordinate by the matching component of d and leaves the others. Face 2
    // moves min y from -2 to 18, past max y = 2, and the two are not swapped. Codes that name no
    // single face, here 0 and 3, give the +Z centre and move nothing.
    struct FaceCase { int face; Vector3 centre; Vector3 minAfter, maxAfter; };
    const Vector3 d(10, 20, 30);
    const FaceCase faces[] = {
        {1, {0, 2, 0}, {-1, -2, -3}, {1, 22, 3}},   {2, {0, -2, 0}, {-1, 18, -3}, {1, 2, 3}},
        {4, {1, 0, 0}, {-1, -2, -3}, {11, 2, 3}},   {8, {-1, 0, 0}, {9, -2, -3}, {1, 2, 3}},
        {16, {0, 0, 3}, {-1, -2, -3}, {1, 2, 33}},  {32, {0, 0, -3}, {-1, -2, 27}, {1, 2, 3}},
        {0, {0, 0, 3}, {-1, -2, -3}, {1, 2, 3}},    {3, {0, 0, 3}, {-1, -2, -3}, {1, 2, 3}},
    };
    for (const FaceCase& f : faces) {
        EXPECT_EQ(b.GetFaceCenter(c, f.face), f.centre) << f.face;
        BoundingBox moved = b;
        moved.MoveFace(f.face, d);
        EXPECT_EQ(moved.mMin, f.minAfter) << f.face;
        EXPECT_EQ(moved.mMax, f.maxAfter) << f.face;
        // Codes 0 and 3 are left out because their centre is that of +Z, which would be reported
        // as 16 and not as the code passed in.
        if (f.face != 0 && f.face != 3) {
            EXPECT_EQ(b.GetFaceOfPoint(f.centre), f.face);
        }
    }
    // A point on none of the planes also gives 2, so this result alone does not prove that the
    // point lies on -Y.
    EXPECT_EQ(b.GetFaceOfPoint(Vector3(0, 0, 0)), 2);
    // Planes are tested in the order +Z, -Z, +X, -X, +Y: an edge point takes the first.
    EXPECT_EQ(b.GetFaceOfPoint(Vector3(1, 2, 3)), 16);
    EXPECT_EQ(b.GetFaceOfPoint(Vector3(1, 2, 0)), 4);
    // The y value is just above 2, so the plane comparison has to allow a small tolerance.
    EXPECT_EQ(b.GetFaceOfPoint(Vector3(0, 2.0000005f, 0)), 1);
}

TEST(BoundingBox, NextBoxFaceCycles) {
    // The order is +Y, +Z, -X, -Z, +X, -Y and then +Y again. The modulo below makes the last step
    // check the wrap from 2 to 1 forwards and from 1 to 2 backwards.
    const int cycle[] = {1, 16, 8, 32, 4, 2};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(NextBoxFace(cycle[i], true), cycle[(i + 1) % 6]);
        EXPECT_EQ(NextBoxFace(cycle[(i + 1) % 6], false), cycle[i]);
    }
    // A code that is not a single face has no place in the cycle and gives 0 in both directions.
    EXPECT_EQ(NextBoxFace(3, true), 0);
    EXPECT_EQ(NextBoxFace(3, false), 0);
}

TEST(BoundingBox, IntersectsSphere) {
    // The centre is 1 from the +X face and the radius is 1, so exact contact counts as an
    // intersection.
    const float touching[4] = {2, 0, 0, 1};
    // On x and y the centre is 0.7 outside, less than the radius, but the corner is 0.7 * sqrt(2)
    // = 0.99 away. Only a true distance test rejects this sphere.
    const float nearCorner[4] = {1.7f, 1.7f, 0, 0.98f};  // corner distance 0.99
    const float inside[4] = {0, 0, 0, 0.1f};
    EXPECT_TRUE(kUnit.IntersectsSphere(touching));
    EXPECT_FALSE(kUnit.IntersectsSphere(nearCorner));
    EXPECT_TRUE(kUnit.IntersectsSphere(inside));
}

// The ray is followed for 1000 times the length of its direction, so that length matters as well
// as the heading. With 0.005 it covers 5 units and ends at the centre of the box. An end inside
// the box gives face 2 with the origin as the hit, which the face code alone cannot tell from a
// real hit on -Y.
TEST(BoundingBox, IntersectRay) {
    struct Case { Vector3 origin, dir; int face; Vector3 hit; };
    const Case cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, 8, {-1, 0, 0}},
        {{5, 0.5f, 0}, {-1, 0, 0}, 4, {1, 0.5f, 0}},
        {{0, 5, 0}, {0, -1, 0}, 1, {0, 1, 0}},
        {{0, -5, 0.5f}, {0, 1, 0}, 2, {0, -1, 0.5f}},
        {{0, 0, -5}, {0, 0, 1}, 32, {0, 0, -1}},
        {{0.2f, 0, 9}, {0, 0, -1}, 16, {0.2f, 0, 1}},
        {{0, 0, 0}, {1, 0, 0}, 2, {0, 0, 0}},               // origin inside
        {{-5, 0, 0}, {0.005f, 0, 0}, 2, {-5, 0, 0}},        // far end inside
        {{-5, -5, 0}, {1, 1, 0}, 8, {-1, -1, 0}},           // equal t: the earlier plane
        {{-5, 0, 0}, {1, 0.2f, 0}, 8, {-1, 0.8f, 0}},
        {{0, 5, 1}, {0, -1, 0}, 16, {0, 1, 1}},              // on two planes: +Z first
    };
    for (const Case& c : cases) {
        Vector3 hit(99, 99, 99);
        EXPECT_EQ(kUnit.IntersectRay(c.origin, c.dir, &hit), c.face) << c.origin.x << "," << c.origin.y;
        EXPECT_TRUE(Near(hit, c.hit));
        // The hit pointer is optional; without it the face must come out the same.
        EXPECT_EQ(kUnit.IntersectRay(c.origin, c.dir, nullptr), c.face);
    }
    // In the third case the ray reaches y = 1 at x = -3 and x = -1 at y = 2, so both crossings lie
    // off the box. The 99s set below show that a miss leaves the caller's hit point untouched.
    const Case misses[] = {
        {{-5, 0, 0}, {-1, 0, 0}, 0, {}},       // away
        {{-5, 2, 0}, {1, 0, 0}, 0, {}},        // both beyond +Y
        {{-5, 0, 0}, {1, 0.5f, 0}, 0, {}},     // crosses planes outside their faces
        {{-2001, 0, 0}, {1, 0, 0}, 0, {}},     // beyond 1000 lengths
    };
    for (const Case& c : misses) {
        Vector3 hit(99, 99, 99);
        EXPECT_EQ(kUnit.IntersectRay(c.origin, c.dir, &hit), 0);
        EXPECT_EQ(hit, Vector3(99, 99, 99));
    }
    // Far from the origin the hit still reports the face it crossed.
    BoundingBox far(Vector3(900, 900, 900), Vector3(902, 902, 902));
    Vector3 hit;
    // The reach is 1000 * 0.1 = 100 units, so the ray ends at x = 950.3, past the box. The exact
    // comparison that follows demands the plane's own coordinate, with no rounding error left from
    // the step along the ray.
    EXPECT_EQ(far.IntersectRay(Vector3(850.3f, 901.1f, 900.7f), Vector3(0.1f, 0.0f, 0.0f), &hit), 8);
    EXPECT_EQ(hit.x, 900.0f);
}

// Covers the different ways a triangle can meet a box. In the first case the slanted edges pass y
// = 0 at x = -2.5 and 2.5, so testing edges against the box would find nothing. The last triangle
// lies in the plane x + y + z = 3.5, while the nearest box corner adds up to only 3.
TEST(BoundingBox, IntersectsTriangle) {
    // Through the box with every corner outside: found by the diagonals.
    EXPECT_TRUE(kUnit.IntersectsTriangle({-5, -5, 0}, {5, -5, 0}, {0, 5, 0}));
    // Lying on the +X face, corners outside.
    EXPECT_TRUE(kUnit.IntersectsTriangle({1, -5, -5}, {1, 5, -5}, {1, 0, 5}));
    // An edge through a face.
    EXPECT_TRUE(kUnit.IntersectsTriangle({-3, 0, 0}, {3, 0, 0}, {3, 5, 0}));
    // A corner inside.
    EXPECT_TRUE(kUnit.IntersectsTriangle({0.5f, 0.5f, 0.5f}, {9, 9, 9}, {9, -9, 9}));
    // All beyond one face.
    EXPECT_FALSE(kUnit.IntersectsTriangle({2, -5, 0}, {2, 5, 0}, {5, 0, 0}));
    // Cutting past a corner without reaching it.
    EXPECT_FALSE(kUnit.IntersectsTriangle({3.5f, 0, 0}, {0, 3.5f, 0}, {0, 0, 3.5f}));
}

TEST(Geometry, PointsLinesAndRays) {
    // The line is endless: x = 7 lies past the second point and adds nothing, which leaves sqrt(3
    // * 3 + 4 * 4) = 5.
    EXPECT_FLOAT_EQ(PointLineDistance({0, 0, 0}, {2, 0, 0}, {7, 3, 4}), 5.0f);
    Vector3 out;
    const Vector3 a(0, 0, 0), b(4, 0, 0);
    EXPECT_EQ(ClosestPointOnSegment(out, a, b, {9, 1, 0}), b);
    EXPECT_EQ(ClosestPointOnSegment(out, a, b, {-3, 1, 0}), a);
    EXPECT_EQ(ClosestPointOnSegment(out, a, b, {1, 5, 0}), Vector3(1, 0, 0));
    // A ray is clamped only at its origin. Its direction has length 2, yet the next case still
    // reaches x = 30.
    EXPECT_EQ(ClosestPointOnRay(out, a, {2, 0, 0}, {-3, 1, 0}), a);
    EXPECT_EQ(ClosestPointOnRay(out, a, {2, 0, 0}, {30, 1, 0}), Vector3(30, 0, 0));

    // The four floats are a normal and an offset, with normal . p + offset = 0 on the plane. The
    // second argument of RayIntersectPlane is a point to aim through, not a direction.
    const float plane[4] = {0, 1, 0, -2};  // y = 2
    EXPECT_TRUE(RayIntersectPlane({1, 0, 1}, {1, 1, 1}, plane, out));  // not limited at `to`
    EXPECT_TRUE(Near(out, {1, 2, 1}));
    EXPECT_FALSE(RayIntersectPlane({1, 0, 1}, {2, 0, 1}, plane, out));   // parallel
    EXPECT_FALSE(RayIntersectPlane({1, 0, 1}, {1, -1, 1}, plane, out));  // away
}

// Covers the ways two segments can be nearest to each other: crossing, skew, parallel, and with
// one or the other clamped at an end.
TEST(Geometry, ClosestPointsOfSegments) {
    Vector3 p, q;
    // Crossing perpendicular segments meet at the crossing.
    ClosestPointsOfSegments({-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, p, &q);
    EXPECT_TRUE(Near(p, {0, 0, 0}));
    EXPECT_TRUE(Near(q, {0, 0, 0}));
    // Skew, both interior.
    ClosestPointsOfSegments({-1, 0, 0}, {1, 0, 0}, {0.5f, -1, 2}, {0.5f, 1, 2}, p, &q);
    EXPECT_TRUE(Near(p, {0.5f, 0, 0}));
    EXPECT_TRUE(Near(q, {0.5f, 0, 2}));
    // Parallel and overlapping: points as far apart as the segments.
    ClosestPointsOfSegments({0, 0, 0}, {4, 0, 0}, {1, 3, 0}, {6, 3, 0}, p, &q);
    // Overlapping parallel segments have many closest pairs, so only the distance is checked and
    // not which pair is returned.
    EXPECT_NEAR((p - q).Length(), 3.0f, 1e-5f);
    // The first clamped at its end; the second follows it.
    ClosestPointsOfSegments({0, 0, 0}, {1, 0, 0}, {3, -1, 1}, {3, 1, 1}, p, &q);
    // Unclamped, the first point would be at x = 3, but its segment stops at 1. The second point
    // is then the one nearest to (1, 0, 0).
    EXPECT_TRUE(Near(p, {1, 0, 0}));
    EXPECT_TRUE(Near(q, {3, 0, 1}));
    // The second clamped: the first point is recomputed against it.
    ClosestPointsOfSegments({-5, 0, 0}, {5, 0, 0}, {2, 1, 1}, {2, 3, 1}, p, &q);
    EXPECT_TRUE(Near(p, {2, 0, 0}));
    EXPECT_TRUE(Near(q, {2, 1, 1}));
    // The second output is optional, and leaving it out must not change the first.
    ClosestPointsOfSegments({-5, 0, 0}, {5, 0, 0}, {2, 1, 1}, {2, 3, 1}, p, nullptr);
    EXPECT_TRUE(Near(p, {2, 0, 0}));
}

TEST(Geometry, Triangles) {
    const Vector3 a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    EXPECT_TRUE(PointInTriangle(a, a, b, c));
    EXPECT_TRUE(PointInTriangle({1, 1, 5}, a, b, c));   // judged by its projection
    EXPECT_TRUE(PointInTriangle({1, 1, 0}, a, c, b));   // either winding
    EXPECT_TRUE(PointInTriangle({2, 2, 0}, a, b, c));   // on an edge
    EXPECT_FALSE(PointInTriangle({3, 3, 0}, a, b, c));
    EXPECT_FALSE(PointInTriangle({-0.1f, 1, 0}, a, b, c));
    // A triangle shrunk to one point rejects nothing, so a caller for whom that matters has to
    // rule out zero area beforehand.
    EXPECT_TRUE(PointInTriangle({50, 50, 50}, a, a, a));  // degenerate accepts

    Vector3 out;
    // The four calls land in turn on the interior, edge ab, the slanted edge and corner a. For (5,
    // 5, 0) the nearest point of x + y = 4 is (2, 2, 0).
    EXPECT_TRUE(Near(ClosestPointOnTriangle(out, {1, 1, 7}, a, b, c), {1, 1, 0}));
    EXPECT_TRUE(Near(ClosestPointOnTriangle(out, {2, -3, 1}, a, b, c), {2, 0, 0}));
    EXPECT_TRUE(Near(ClosestPointOnTriangle(out, {5, 5, 0}, a, b, c), {2, 2, 0}));
    EXPECT_TRUE(Near(ClosestPointOnTriangle(out, {-2, -2, 0}, a, b, c), {0, 0, 0}));
}

// The two codes name the ends of the shared stretch: 0 is a, 1 is b, 2 is c and 3 is d. The first
// follows c and the second d, each replaced by a or b where it lies outside ab. With c = 3 and d =
// 1, c is cut back to b and d stays, which gives 1 and 3.
TEST(Geometry, CollinearSegmentsOverlap) {
    struct Case { Vector3 c, d; bool result; int first, second; };
    const Vector3 a(0, 0, 0), b(2, 0, 0);
    const Case cases[] = {
        {{1, 0, 0}, {3, 0, 0}, true, 2, 1},
        {{0.5f, 0, 0}, {1.5f, 0, 0}, true, 2, 3},
        {{-1, 0, 0}, {3, 0, 0}, true, 0, 1},
        {{3, 0, 0}, {1, 0, 0}, true, 1, 3},
        {{-1, 0, 0}, {1, 0, 0}, true, 0, 3},
        {{3, 0, 0}, {4, 0, 0}, false, -1, -1},    // beyond b
        {{-3, 0, 0}, {-1, 0, 0}, false, -1, -1},  // before a
        {{1, 1, 0}, {3, 1, 0}, false, -1, -1},    // parallel, not on the line
    };
    for (const Case& cs : cases) {
        // The table expects -1 in both codes when there is no overlap, so they start from that
        // value.
        int first = -1, second = -1;
        EXPECT_EQ(CollinearSegmentsOverlap(a, b, cs.c, cs.d, first, second), cs.result) << cs.c.x;
        EXPECT_EQ(first, cs.first) << cs.c.x;
        EXPECT_EQ(second, cs.second) << cs.c.x;
    }
}

// The angle is passed as the cosine of the half angle, here 30 degrees. At z = 5 the cone is 5 *
// tan(30) = 2.89 wide, so a centre at x = 3.4 is about 0.44 from the surface, within its radius of
// 0.5.
TEST(Geometry, SphereIntersectsCone) {
    const Vector3 apex(0, 0, 0), axis(0, 0, 1);
    const float cos30 = std::cos(0.5235988f);
    struct Case { float x, y, z, r; bool want; };
    const Case cases[] = {
        {0, 0, 5, 0.5f, true},     // on the axis
        {0, 0, 11, 0.5f, false},   // past the length
        {0, 0, -2, 1, false},      // behind the apex
        {0, 0, -0.5f, 1, true},    // holds the apex
        {5, 0, 5, 1, false},       // off to the side
        {3.4f, 0, 5, 0.5f, true},  // reaching over the surface
    };
    for (const Case& c : cases) {
        const float sphere[4] = {c.x, c.y, c.z, c.r};
        EXPECT_EQ(SphereIntersectsCone(sphere, apex, axis, 10, cos30), c.want) << c.x << " " << c.z;
    }
}

TEST(Geometry, SolveQuadratic) {
    float r1 = 0, r2 = 0;
    EXPECT_FALSE(SolveQuadratic(1, -2, 1, r1, r2));  // double root counts as none
    EXPECT_FALSE(SolveQuadratic(1, 0, 4, r1, r2));
    ASSERT_TRUE(SolveQuadratic(1, 0, -4, r1, r2));
    EXPECT_FLOAT_EQ(r1, 2);
    EXPECT_FLOAT_EQ(r2, -2);
    // Smaller and larger root are picked by min and max, so this case does not depend on which
    // output holds which. The discriminant is 36 - 32 = 4, giving (-6 + 2) / 4 and (-6 - 2) / 4.
    ASSERT_TRUE(SolveQuadratic(2, 6, 4, r1, r2));  // roots -1, -2
    EXPECT_FLOAT_EQ(std::min(r1, r2), -2);
    EXPECT_FLOAT_EQ(std::max(r1, r2), -1);
}

TEST(Geometry, TangentBasis) {
    Vector3 t, bn;
    // One unit of u spans 2 along x and one unit of v spans 3 along z. The results have length 1,
    // so the texture scale is dropped.
    ComputeTangentBasis({0, 0, 0}, {2, 0, 0}, {0, 0, 3}, {0, 0}, {1, 0}, {0, 1}, t, bn);
    EXPECT_TRUE(Near(t, {1, 0, 0}));
    EXPECT_TRUE(Near(bn, {0, 0, 1}));
    Vector3 only;
    EXPECT_TRUE(Near(ComputeTriangleTangent(only, {0, 0, 0}, {2, 0, 0}, {0, 0, 3}, {0, 0}, {1, 0}, {0, 1}), t));
    EXPECT_TRUE(Near(ComputeTriangleBinormal(only, {0, 0, 0}, {2, 0, 0}, {0, 0, 3}, {0, 0}, {1, 0}, {0, 1}), bn));
    // Equal texture coordinates span no area and define no direction; the result must be zero
    // vectors and not a division by zero.
    ComputeTangentBasis({0, 0, 0}, {2, 0, 0}, {0, 0, 3}, {1, 1}, {1, 1}, {1, 1}, t, bn);
    EXPECT_EQ(t, Vector3::Zero);
    EXPECT_EQ(bn, Vector3::Zero);
}

TEST(PlacedVolumes, OrientedBoxesTouchingAndApart) {
    Transform here;
    // The half extents add up to 1 + 1 = 2, equal to the distance between centres: boxes that just
    // touch intersect.
    EXPECT_TRUE(OrientedBoxesIntersect(kUnit, here, kUnit, Transform(Quaternion::Identity, {2, 0, 0})));
    EXPECT_FALSE(OrientedBoxesIntersect(kUnit, here, kUnit, Transform(Quaternion::Identity, {2.01f, 0, 0})));
    // Turned 45 degrees about Z, the corner reaches 1 + sqrt(2).
    Transform turned = Turn(0, 0, 0.7853982f, {2.4f, 0, 0});
    EXPECT_TRUE(OrientedBoxesIntersect(kUnit, here, kUnit, turned));
    turned.mTrans.x = 2.45f;
    EXPECT_FALSE(OrientedBoxesIntersect(kUnit, here, kUnit, turned));
}

// The same fifteen axes, tested by projecting all corners in double precision.
TEST(PlacedVolumes, OrientedBoxesMatchCornerProjection) {
    // Rotates first and then translates, in double precision. Eigen's quaternion constructor takes
    // w first.
    auto corners = [](const BoundingBox& box, const Transform& t, Eigen::Vector3d out[8]) {
        for (int i = 0; i < 8; ++i) {
            Vector3 c;
            box.GetCorner(i, c);
            Eigen::Quaterniond q(t.mRot.w, t.mRot.x, t.mRot.y, t.mRot.z);
            out[i] = q * Eigen::Vector3d(c.x, c.y, c.z) + Eigen::Vector3d(t.mTrans.x, t.mTrans.y, t.mTrans.z);
        }
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> ang(-3.1f, 3.1f), pos(-2.5f, 2.5f), ext(0.1f, 1.5f);
    int separatedSeen = 0, overlapSeen = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        // Lower limits are negative and upper limits positive, so no box is inverted, but its
        // centre is usually away from its local origin.
        BoundingBox A(Vector3(-ext(rng), -ext(rng), -ext(rng)), Vector3(ext(rng), ext(rng), ext(rng)));
        BoundingBox B(Vector3(-ext(rng), -ext(rng), -ext(rng)), Vector3(ext(rng), ext(rng), ext(rng)));
        Transform ta = Turn(ang(rng), ang(rng), ang(rng), {pos(rng), pos(rng), pos(rng)});
        Transform tb = Turn(ang(rng), ang(rng), ang(rng), {pos(rng), pos(rng), pos(rng)});
        Eigen::Vector3d ca[8], cb[8];
        corners(A, ta, ca);
        corners(B, tb, cb);
        // Corner numbers 0 and 1, 0 and 2, and 0 and 4 differ in one bit, so these differences are
        // the box's x, y and z edges in world space.
        Eigen::Vector3d axesA[3] = {ca[0] - ca[1], ca[0] - ca[2], ca[0] - ca[4]};
        Eigen::Vector3d axesB[3] = {cb[0] - cb[1], cb[0] - cb[2], cb[0] - cb[4]};
        std::vector<Eigen::Vector3d> axes(axesA, axesA + 3);
        axes.insert(axes.end(), axesB, axesB + 3);
        for (auto& u : axesA)
            for (auto& v : axesB)
                axes.push_back(u.cross(v));
        double bestGap = -1e9;
        for (auto L : axes) {
            // Parallel edges have a cross product near zero, which gives no direction to project
            // on and could not be normalized.
            if (L.norm() < 1e-9)
                continue;
            // Unit length turns the gaps into real distances, so they compare across axes and with
            // the 1e-3 margin below.
            L.normalize();
            double minA = 1e9, maxA = -1e9, minB = 1e9, maxB = -1e9;
            for (int i = 0; i < 8; ++i) {
                minA = std::min(minA, L.dot(ca[i]));
                maxA = std::max(maxA, L.dot(ca[i]));
                minB = std::min(minB, L.dot(cb[i]));
                maxB = std::max(maxB, L.dot(cb[i]));
            }
            // The gap on an axis is positive when the two ranges are apart: 0..1 and 1.5..2 give
            // 0.5, overlapping ranges give a negative value. One axis with a positive gap is
            // enough to separate the boxes, hence the maximum.
            bestGap = std::max(bestGap, std::max(minB - maxA, minA - maxB));
        }
        if (std::fabs(bestGap) < 1e-3)
            continue;  // too close to call in single precision
        bool separated = bestGap > 0;
        (separated ? separatedSeen : overlapSeen)++;
        EXPECT_EQ(OrientedBoxesIntersect(A, ta, B, tb), !separated) << iter;
    }
    // Guards the test itself: if the random ranges were changed so that nearly all pairs
    // overlapped or nearly none did, one answer would hardly be tested.
    EXPECT_GT(separatedSeen, 100);
    EXPECT_GT(overlapSeen, 100);
}

TEST(PlacedVolumes, OrientedBoxContainsTestsOnlyTheCarriedMinAndMax) {
    Transform t = Turn(0.2f, 0.5f, -0.1f, {3, 1, 2});
    // A box contains itself, so equal limits count as inside.
    EXPECT_TRUE(OrientedBoxContains(kUnit, t, kUnit, t));
    BoundingBox inner(Vector3(-1, -0.1f, -0.2f), Vector3(1, 0.1f, 0.2f));
    BoundingBox outer(Vector3(-1, -1, -0.7f), Vector3(1, 1, 0.7f));
    Transform origin;
    Transform turned = Turn(0, 0.7853982f, 0, {0, 0, 0});
    // Two other corners of the turned box reach z = +-0.85, outside: still contained.
    EXPECT_TRUE(OrientedBoxContains(outer, origin, inner, turned));
    // Turned by 45 degrees, the min and max corners reach z = 0.57 and -0.57, within 0.7. The
    // shift of 0.2 takes the min corner to 0.77, which is outside.
    EXPECT_FALSE(OrientedBoxContains(outer, origin, inner, Turn(0, 0.7853982f, 0, {0, 0, 0.2f})));
    EXPECT_FALSE(OrientedBoxContains(inner, origin, outer, origin));
}

TEST(PlacedVolumes, Spheres) {
    Transform origin;
    Transform moved(Quaternion::Identity, {2, 0, 0});
    const float unit[4] = {0, 0, 0, 1};
    // Spheres that just touch do not intersect, unlike the oriented boxes above.
    EXPECT_FALSE(SpheresIntersect(unit, origin, unit, moved));  // exactly touching
    const float bigger[4] = {0, 0, 0, 1.01f};
    EXPECT_TRUE(SpheresIntersect(bigger, origin, unit, moved));
    const float big[4] = {0, 0, 0, 5};
    const float small[4] = {1, 0, 0, 1};  // centre carried to (3, 0, 0)
    EXPECT_TRUE(SphereContainsSphere(big, origin, small, moved));
    // The centre distance plus the radius is 4 + 1.01 = 5.01, just over 5.
    EXPECT_FALSE(SphereContainsSphere(big, origin, bigger, Transform(Quaternion::Identity, {4, 0, 0})));

    // Box turned 90 degrees about Y: its local x is world -z.
    BoundingBox box(Vector3(0, -1, -1), Vector3(4, 1, 1));
    Transform boxT = Turn(0, 1.5707964f, 0, {0, 0, 0});
    const float onLocalX[4] = {0, 0, 3.5f, 0.4f};  // local (-3.5, 0, 0): outside
    const float onLocalMinusX[4] = {0, 0, -3.5f, 0.4f};
    EXPECT_FALSE(OrientedBoxIntersectsSphere(box, boxT, onLocalX, origin));
    EXPECT_TRUE(OrientedBoxIntersectsSphere(box, boxT, onLocalMinusX, origin));
    // In the box's frame the sphere spans x from 3.1 to 3.9, inside 0..4. The wider one below has
    // radius 1.2 and already sticks out on y, where the box reaches only 1.
    EXPECT_TRUE(OrientedBoxContainsSphere(box, boxT, onLocalMinusX, origin));
    const float wide[4] = {0, 0, -3.5f, 1.2f};
    EXPECT_FALSE(OrientedBoxContainsSphere(box, boxT, wide, origin));
    // Per-axis test: near a corner it accepts a sphere that misses the box.
    const float corner[4] = {1.8f, 1.8f, 0, 0.9f};
    EXPECT_TRUE(OrientedBoxIntersectsSphere(kUnit, origin, corner, origin));
    EXPECT_FALSE(kUnit.IntersectsSphere(corner));

    EXPECT_TRUE(SphereContainsOrientedBox(big, origin, kUnit, moved));
    // The farthest corners are at (5, 1, 1), sqrt(27) = 5.2 from the centre. In the call before
    // they are at (3, 1, 1), 3.3 away.
    EXPECT_FALSE(SphereContainsOrientedBox(big, origin, kUnit, Transform(Quaternion::Identity, {4, 0, 0})));
    const float exact[4] = {0, 0, 0, std::sqrt(3.0f)};
    EXPECT_FALSE(SphereContainsOrientedBox(exact, origin, kUnit, origin));  // corners must lie below r
}
