/*
 * Answers distance, closest-point, overlap and containment questions about segments, rays, planes,
 * triangles, cones, spheres and boxes, and derives tangents from texture coordinates. Nothing is
 * kept between calls; results go to the return value or to reference parameters. The triangle
 * query builds on the segment query and the inside test, while the box and sphere tests first
 * bring both shapes into one space through their transforms. Sphere arrays hold the centre, then
 * the radius.
 */
#include "core/Geometry.h"

#include <cmath>
#include <initializer_list>

// The cross product's length is a parallelogram's area; dividing by its base leaves the height.
// The points a and b must differ, or the base is zero.
float PointLineDistance(const Vector3& a, const Vector3& b, const Vector3& p) {
    return Cross(b - a, a - p).Length() / (b - a).Length();
}

Vector3& ClosestPointOnSegment(Vector3& out, const Vector3& a, const Vector3& b, const Vector3& p) {
    Vector3 ab = b - a;
    // This projection is scaled by the squared length: 0 at a, len2 at b. The end cases are thus
    // decided before dividing.
    float s = Dot(ab, p - a);
    float len2 = ab.LengthSquared();
    if (s < 0.0f)
        out = a;
    else if (s > len2)
        out = b;
    else
        out = a + ab * (s / len2);
    return out;
}

// Only the origin end is clamped. Dividing by the squared length means direction need not be a
// unit vector.
Vector3& ClosestPointOnRay(Vector3& out, const Vector3& origin, const Vector3& direction,
                           const Vector3& p) {
    float g = Dot(direction, p - origin);
    if (g < 0.0f)
        out = origin;
    else
        out = origin + direction * (g / direction.LengthSquared());
    return out;
}

namespace {
// The point of the segment start..end closest to p, ends included.
Vector3 ClampToSegment(const Vector3& start, const Vector3& end, const Vector3& p) {
    Vector3 dir = end - start;
    float r = Dot(dir, p - start);
    float len2 = dir.LengthSquared();
    // With >= a zero-length segment, where r and len2 are both 0, returns before the division.
    if (r >= len2)
        return end;
    if (r <= 0.0f)
        return start;
    return start + dir * (r / len2);
}
}  // namespace

// Starts from the nearest points of the two infinite lines, s along the first and t along the
// second, each between 0 and 1 inside its segment. A point that falls outside moves to an end and
// the other is projected again. For parallel segments q0 is projected onto the first segment and
// the result back onto the second. onSecond may be null.
void ClosestPointsOfSegments(const Vector3& p0, const Vector3& p1, const Vector3& q0,
                             const Vector3& q1, Vector3& onFirst, Vector3* onSecond) {
    Vector3 u = p1 - p0, v = q1 - q0, w = q0 - p0;
    Vector3 n = Cross(u, v);
    float nn = n.LengthSquared();
    // Parallel segments take neither interior branch.
    float s = nn != 0.0f ? Dot(Cross(w, v), n) / nn : 0.0f;
    float t = nn != 0.0f ? Dot(Cross(w, u), n) / nn : 0.0f;

    Vector3 P = p0;
    bool clampedP = true;
    if (s >= 1.0f) {
        P = p1;
    } else if (s > 0.0f) {
        P = p0 + u * s;
        clampedP = false;
    }

    Vector3 Q;
    if (t > 0.0f && t < 1.0f) {
        Q = q0 + v * t;
    } else {
        Q = t >= 1.0f ? q1 : q0;
        P = ClampToSegment(p0, p1, Q);
    }

    onFirst = P;
    if (onSecond)
        *onSecond = clampedP ? ClampToSegment(q0, q1, P) : Q;
}

// The ray runs on past `to`, which only gives the direction. With plane (0, 0, 1, -5) and a ray up
// z from the origin, along is 5. A ray parallel to the plane misses even when it lies in it, and
// out is written only on a hit.
bool RayIntersectPlane(const Vector3& from, const Vector3& to, const float plane[4], Vector3& out) {
    Vector3 dir = to - from;
    dir = dir / dir.Length();
    Vector3 n(plane[0], plane[1], plane[2]);
    float k = Dot(n, dir);
    if (k == 0.0f)
        return false;
    float along = (-plane[3] * n.LengthSquared() - Dot(n, from)) / k;
    if (along < 0.0f)
        return false;
    out = from + dir * along;
    return true;
}

// Points on an edge count as inside. An offset of p along the normal does not change the three
// values, so a point straight above the triangle passes too; ClosestPointOnTriangle projects
// first.
bool PointInTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
    Vector3 n = Cross(b - a, c - b);
    n.Normalize();
    return !(Dot(Cross(b - a, p - a), n) < 0.0f || Dot(Cross(c - b, p - b), n) < 0.0f ||
             Dot(Cross(a - c, p - c), n) < 0.0f);
}

Vector3& ClosestPointOnTriangle(Vector3& out, const Vector3& p, const Vector3& a, const Vector3& b,
                                const Vector3& c) {
    Vector3 n = Cross(b - a, c - a);
    n.Normalize();
    Vector3 q = p - n * Dot(n, p - a);
    if (PointInTriangle(q, a, b, c)) {
        out = q;
        return out;
    }
    // The nearest point is now on an edge. Searching from q finds it, since p is off the plane by
    // the same perpendicular offset for every candidate. out is written while p and the corners
    // are still being read, so it must not refer to any of them.
    const Vector3* edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    float best = 0.0f;
    for (int i = 0; i < 3; ++i) {
        Vector3 candidate;
        ClosestPointOnSegment(candidate, *edges[i][0], *edges[i][1], q);
        float d2 = (candidate - p).LengthSquared();
        if (i == 0 || d2 < best) {
            best = d2;
            out = candidate;
        }
    }
    return out;
}

// On true, first and second name the ends of the shared stretch: 0 for a, 1 for b, 2 for c, 3 for
// d. On false they are left alone. Neither segment may have zero length.
bool CollinearSegmentsOverlap(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
                              int& first, int& second) {
    Vector3 ab = b - a;
    Vector3 e = ab / ab.Length();
    for (const Vector3* p : {&c, &d}) {
        Vector3 off = *p - a;
        float len2 = off.LengthSquared();
        // A point very near a has no reliable direction, so it skips the angle check.
        if (len2 > 0.001f && std::fabs(Dot(e, off / std::sqrt(len2))) < 0.99999f)
            return false;
    }
    Vector3 cd = d - c;
    float tA = Dot(a - c, cd) / cd.LengthSquared();
    float tB = Dot(b - c, cd) / cd.LengthSquared();
    float tC = Dot(c - a, ab) / ab.LengthSquared();
    float tD = Dot(d - a, ab) / ab.LengthSquared();
    // Both ends of a-b past the same end of c-d means apart or merely touching, which is no
    // overlap.
    if ((tA >= 0.99999f && tB >= 0.99999f) || (tA <= 0.00001f && tB <= 0.00001f))
        return false;

    auto in = [](float t) { return t >= 0.0f && t <= 1.0f; };
    struct Rule { bool holds; int first, second; };
    // The first rule that holds wins, so containment comes first; if a and c coincide, the last
    // rule could name one point twice. For a=0, b=4, c=2, d=6 only tB and tC are in range, giving
    // 2 and 1: the stretch from c to b.
    const Rule rules[6] = {{in(tA) && in(tB), 0, 1}, {in(tC) && in(tD), 2, 3},
                           {in(tA) && in(tD), 0, 3}, {in(tC) && in(tB), 2, 1},
                           {in(tB) && in(tD), 1, 3}, {in(tA) && in(tC), 0, 2}};
    for (const Rule& rule : rules) {
        if (rule.holds) {
            first = rule.first;
            second = rule.second;
            return true;
        }
    }
    return false;
}

// The cone's far end is rounded, at `length` from the apex in every direction, and axis must be a
// unit vector.
bool SphereIntersectsCone(const float sphere[4], const Vector3& apex, const Vector3& axis,
                          float length, float cosHalfAngle) {
    float r = sphere[3];
    Vector3 D = Vector3(sphere[0], sphere[1], sphere[2]) - apex;
    float d2 = D.LengthSquared();
    if (d2 > (length + r) * (length + r))
        return false;
    if (d2 < r * r)
        return true;
    float h = Dot(D, axis);
    if (h < -r)
        return false;
    Vector3 e = D - axis * h;
    float P = e.Length();
    if (P < 1e-20f)
        P = 0.0f;
    else
        e *= 1.0f / P;
    float sinHalf = std::sqrt(1.0f - cosHalfAngle * cosHalfAngle);
    // With a cosine of 0.8 the sine is 0.6, so at h = 4 the side is 3 from the axis.
    if (P <= h * sinHalf / cosHalfAngle)
        return true;
    // Outside the angle, the nearest part is the side line in the plane of axis and centre; g runs
    // along it.
    Vector3 g = axis * cosHalfAngle + e * sinHalf;
    float V = ClampFloat(Dot(D, g), 0.0f, length);
    return r * r > (D - g * V).LengthSquared();
}

bool SolveQuadratic(float a, float b, float c, float& root1, float& root2) {
    float disc = b * b - 4.0f * a * c;
    if (disc <= 0.0f)
        return false;
    // Matching the sign of b keeps the sum below from cancelling; root2 then follows from the
    // roots' product, c / a. The roots are not sorted: 1, -3, 2 gives 2 then 1, but 1, 3, 2 gives
    // -2 then -1.
    float sigma = b > 0.0f ? 1.0f : -1.0f;
    float q = -(b + sigma * std::sqrt(disc)) / 2.0f;
    root1 = q / a;
    root2 = c / q;
    return true;
}

void ComputeTangentBasis(const Vector3& p0, const Vector3& p1, const Vector3& p2,
                         const Vector2& uv0, const Vector2& uv1, const Vector2& uv2,
                         Vector3& tangent, Vector3& binormal) {
    Vector3 e1 = p1 - p0, e2 = p2 - p0;
    Vector2 d1 = uv1 - uv0, d2 = uv2 - uv0;
    float det = d1.x * d2.y - d2.x * d1.y;
    if (std::fabs(det) < 1e-8f) {
        tangent = Vector3::Zero;
        binormal = Vector3::Zero;
        return;
    }
    // Normalize drops the size of det but not its sign, which mirrored texture coordinates need to
    // get the right direction.
    tangent = (e1 * d2.y - e2 * d1.y) / det;
    binormal = (e2 * d1.x - e1 * d2.x) / det;
    tangent.Normalize();
    binormal.Normalize();
}

Vector3& ComputeTriangleTangent(Vector3& out, const Vector3& p0, const Vector3& p1, const Vector3& p2,
                                const Vector2& uv0, const Vector2& uv1, const Vector2& uv2) {
    Vector3 binormal;
    ComputeTangentBasis(p0, p1, p2, uv0, uv1, uv2, out, binormal);
    return out;
}

Vector3& ComputeTriangleBinormal(Vector3& out, const Vector3& p0, const Vector3& p1, const Vector3& p2,
                                 const Vector2& uv0, const Vector2& uv1, const Vector2& uv2) {
    Vector3 tangent;
    ComputeTangentBasis(p0, p1, p2, uv0, uv1, uv2, tangent, out);
    return out;
}

namespace {

struct OrientedBox {
    Vector3 centre;
    Vector3 axes[3];
    float half[3];
};

OrientedBox Place(const BoundingBox& box, const Transform& transform) {
    OrientedBox ob;
    ob.centre = transform.ToWorld(box.GetCenter());
    ob.axes[0] = transform.mRot * Vector3(1.0f, 0.0f, 0.0f);
    ob.axes[1] = transform.mRot * Vector3(0.0f, 1.0f, 0.0f);
    ob.axes[2] = transform.mRot * Vector3(0.0f, 0.0f, 1.0f);
    Vector3 half;
    box.GetHalfExtents(half);
    ob.half[0] = half.x;
    ob.half[1] = half.y;
    ob.half[2] = half.z;
    return ob;
}

Vector3 SphereCentre(const float sphere[4], const Transform& transform) {
    return transform.ToWorld(Vector3(sphere[0], sphere[1], sphere[2]));
}

bool WithinBox(const Vector3& p, const Vector3& lo, const Vector3& hi) {
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

}  // namespace

// Separating axis test: the boxes are apart if their projections leave a gap on one of A's axes,
// B's axes or the nine cross products of the two. Touching counts as intersecting.
bool OrientedBoxesIntersect(const BoundingBox& boxA, const Transform& transformA,
                            const BoundingBox& boxB, const Transform& transformB) {
    OrientedBox A = Place(boxA, transformA);
    OrientedBox B = Place(boxB, transformB);
    const float* a = A.half;
    const float* b = B.half;
    Vector3 T = B.centre - A.centre;
    float R[3][3], absR[3][3], TA[3];
    for (int i = 0; i < 3; ++i) {
        TA[i] = Dot(T, A.axes[i]);
        for (int j = 0; j < 3; ++j) {
            R[i][j] = Dot(A.axes[i], B.axes[j]);
            absR[i][j] = std::fabs(R[i][j]);
        }
    }
    for (int i = 0; i < 3; ++i)
        if (std::fabs(TA[i]) > a[i] + b[0] * absR[i][0] + b[1] * absR[i][1] + b[2] * absR[i][2])
            return false;
    for (int j = 0; j < 3; ++j)
        if (std::fabs(Dot(T, B.axes[j])) > a[0] * absR[0][j] + a[1] * absR[1][j] + a[2] * absR[2][j] + b[j])
            return false;
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The centre distance along the cross product of A's axis i and B's axis j, written
            // with values already computed.
            float dist = std::fabs(TA[i2] * R[i1][j] - TA[i1] * R[i2][j]);
            float reach = a[i1] * absR[i2][j] + a[i2] * absR[i1][j] + b[j1] * absR[i][j2] +
                          b[j2] * absR[i][j1];
            if (dist > reach)
                return false;
        }
    }
    return true;
}

bool OrientedBoxContains(const BoundingBox& boxA, const Transform& transformA,
                         const BoundingBox& boxB, const Transform& transformB) {
    Transform rel = transformB.RelativeTo(transformA);
    return WithinBox(rel.ToWorld(boxB.mMin), boxA.mMin, boxA.mMax) &&
           WithinBox(rel.ToWorld(boxB.mMax), boxA.mMin, boxA.mMax);
}

bool OrientedBoxIntersectsSphere(const BoundingBox& box, const Transform& boxTransform,
                                 const float sphere[4], const Transform& sphereTransform) {
    Vector3 c = boxTransform.ToLocal(SphereCentre(sphere, sphereTransform));
    Vector3 r(sphere[3], sphere[3], sphere[3]);
    return WithinBox(c, box.mMin - r, box.mMax + r);
}

bool OrientedBoxContainsSphere(const BoundingBox& box, const Transform& boxTransform,
                               const float sphere[4], const Transform& sphereTransform) {
    Vector3 c = boxTransform.ToLocal(SphereCentre(sphere, sphereTransform));
    Vector3 r(sphere[3], sphere[3], sphere[3]);
    // If the radius exceeds a half extent, the shrunken box turns inside out and nothing fits.
    return WithinBox(c, box.mMin + r, box.mMax - r);
}

bool SpheresIntersect(const float sphereA[4], const Transform& transformA, const float sphereB[4],
                      const Transform& transformB) {
    float dist = (SphereCentre(sphereB, transformB) - SphereCentre(sphereA, transformA)).Length();
    return sphereA[3] + sphereB[3] > dist;
}

bool SphereContainsSphere(const float sphereA[4], const Transform& transformA, const float sphereB[4],
                          const Transform& transformB) {
    float dist = (SphereCentre(sphereB, transformB) - SphereCentre(sphereA, transformA)).Length();
    // A larger second sphere makes the left side negative, so it fails. Radii 5 and 2 need centres
    // less than 3 apart.
    return sphereA[3] - sphereB[3] > dist;
}

bool SphereContainsOrientedBox(const float sphere[4], const Transform& sphereTransform,
                               const BoundingBox& box, const Transform& boxTransform) {
    Vector3 c = boxTransform.ToLocal(SphereCentre(sphere, sphereTransform));
    // A sphere is convex, so holding all eight corners means holding the box. A corner exactly on
    // the surface fails.
    for (int bits = 0; bits < 8; ++bits) {
        Vector3 corner;
        box.GetCorner(bits, corner);
        if (!((corner - c).Length() < sphere[3]))
            return false;
    }
    return true;
}
