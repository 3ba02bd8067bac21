/*
 * Edits an axis-aligned box and tests points, spheres, rays and triangles against it. The ray and
 * triangle tests share one scheme: GetRegionCode turns a point into bits for the planes it lies
 * beyond, a bit common to all the points tested rules out a hit, and a bit that differs between
 * two ends picks a plane for CrossFace. IntersectRay then has GetFaceOfPoint name the face that
 * was hit. Face codes and region codes use the same numbers with different meanings, so the two
 * must not be mixed.
 */
#include "core/BoundingBox.h"

#include "core/Geometry.h"

#include <cmath>

// The box must already hold a point, for instance from SetPoint. With mMin above mMax the else
// branch would let one point move only one of the two sides.
void BoundingBox::AddPoint(const Vector3& p) {
    if (p.x < mMin.x) mMin.x = p.x; else if (p.x > mMax.x) mMax.x = p.x;
    if (p.y < mMin.y) mMin.y = p.y; else if (p.y > mMax.y) mMax.y = p.y;
    if (p.z < mMin.z) mMin.z = p.z; else if (p.z > mMax.z) mMax.z = p.z;
}

void BoundingBox::Grow(float dx, float dy, float dz) {
    mMin -= Vector3(dx, dy, dz);
    mMax += Vector3(dx, dy, dz);
}

void BoundingBox::GetCorner(int bits, Vector3& out) const {
    out.x = bits & 1 ? mMin.x : mMax.x;
    out.y = bits & 2 ? mMin.y : mMax.y;
    out.z = bits & 4 ? mMin.z : mMax.z;
}

Vector3& BoundingBox::GetHalfExtents(Vector3& out) const {
    out = (mMax - mMin) * 0.5f;
    return out;
}

// Only the component of delta on the face's own axis counts, and an unknown code moves nothing. A
// face may pass its opposite, since no order is enforced here.
void BoundingBox::MoveFace(int face, const Vector3& delta) {
    switch (face) {
    case 1: mMax.y += delta.y; break;
    case 2: mMin.y += delta.y; break;
    case 4: mMax.x += delta.x; break;
    case 8: mMin.x += delta.x; break;
    case 16: mMax.z += delta.z; break;
    case 32: mMin.z += delta.z; break;
    default: break;
    }
}

int NextBoxFace(int face, bool forward) {
    static const int kCycle[6] = {1, 16, 8, 32, 4, 2};
    // Adding 5 modulo 6 steps back one place without a negative index: from face 1 at index 0 it
    // reaches index 5, which is face 2.
    for (int i = 0; i < 6; ++i)
        if (kCycle[i] == face)
            return kCycle[(i + (forward ? 1 : 5)) % 6];
    return 0;
}

Vector3& BoundingBox::GetFaceCenter(Vector3& out, int face) const {
    out = GetCenter();
    switch (face) {
    case 1: out.y = mMax.y; break;
    case 2: out.y = mMin.y; break;
    case 4: out.x = mMax.x; break;
    case 8: out.x = mMin.x; break;
    case 32: out.z = mMin.z; break;
    default: out.z = mMax.z; break;
    }
    return out;
}

int BoundingBox::GetFaceOfPoint(const Vector3& p) const {
    // The order of the tests settles edges and corners: a point on both the +Z and +X planes gives
    // 16. Only the planes are compared, not whether p lies within the face.
    auto on = [](float v, float plane) { return std::fabs(v - plane) <= 1e-6f; };
    if (on(p.z, mMax.z)) return 16;
    if (on(p.z, mMin.z)) return 32;
    if (on(p.x, mMax.x)) return 4;
    if (on(p.x, mMin.x)) return 8;
    if (on(p.y, mMax.y)) return 1;
    return 2;
}

int BoundingBox::GetRegionCode(const Vector3& p) const {
    int code = 0;
    if (p.x < mMin.x) code |= 4;
    if (p.x > mMax.x) code |= 8;
    if (p.y < mMin.y) code |= 2;
    if (p.y > mMax.y) code |= 1;
    if (p.z < mMin.z) code |= 16;
    if (p.z > mMax.z) code |= 32;
    return code;
}

bool BoundingBox::IntersectsSphere(const float sphere[4]) const {
    // Sums the squared distance from the centre to the nearest point of the box; an axis on which
    // the centre lies between the sides adds nothing. For a box from 0 to 1 and a centre at 3,
    // 0.5, 0.5 the sum is 4, so a radius of 2 just touches and counts.
    float dist2 = 0.0f;
    const float centre[3] = {sphere[0], sphere[1], sphere[2]};
    const float lo[3] = {mMin.x, mMin.y, mMin.z};
    const float hi[3] = {mMax.x, mMax.y, mMax.z};
    for (int i = 0; i < 3; ++i) {
        if (centre[i] < lo[i])
            dist2 += (lo[i] - centre[i]) * (lo[i] - centre[i]);
        else if (centre[i] > hi[i])
            dist2 += (centre[i] - hi[i]) * (centre[i] - hi[i]);
    }
    return dist2 <= sphere[3] * sphere[3];
}

namespace {

float& Axis(Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float Axis(const Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// One face plane of a box as the region codes name it: the bit a point beyond
// the plane carries, the axis and which side of the box.
struct FacePlane {
    int regionBit;
    int axis;
    bool max;
};

// In the order the crossings are tried: mMin.x, mMax.x, mMin.y, mMax.y, mMin.z, mMax.z.
const FacePlane kPlanes[6] = {{4, 0, false}, {8, 0, true},  {2, 1, false},
                              {1, 1, true},  {16, 2, false}, {32, 2, true}};

// Where the segment from `from` to `to` meets the plane, when that point lies
// within the face's bounds (inclusive). t is the parameter along the segment.
bool CrossFace(const BoundingBox& box, const FacePlane& face, const Vector3& from, const Vector3& to,
               Vector3& point, float& t) {
    float plane = Axis(face.max ? box.mMax : box.mMin, face.axis);
    // The ends must lie on different sides of the plane, which callers ensure by a differing
    // region bit; otherwise the divisor could be zero.
    t = (plane - Axis(from, face.axis)) / (Axis(to, face.axis) - Axis(from, face.axis));
    point = from + (to - from) * t;
    // Puts the point exactly on the plane, so that rounding in the interpolation cannot take it
    // outside the tolerance of GetFaceOfPoint.
    Axis(point, face.axis) = plane;
    for (int other = 0; other < 3; ++other) {
        if (other == face.axis)
            continue;
        float v = Axis(point, other);
        if (v < Axis(box.mMin, other) || v > Axis(box.mMax, other))
            return false;
    }
    return true;
}

}  // namespace

int BoundingBox::IntersectRay(const Vector3& origin, const Vector3& direction, Vector3* hit) const {
    Vector3 end = origin + direction * 1000.0f;
    int codeOrigin = GetRegionCode(origin);
    int codeEnd = GetRegionCode(end);
    Vector3 point = origin;
    if (codeOrigin != 0 && codeEnd != 0) {
        if (codeOrigin & codeEnd)
            return 0;
        // Keeps the planes that have one end beyond them and the other not. For a box from 0 to 1,
        // origin -1, 0.5, 0.5 and direction 1, 0, 0, the codes 4 and 8 give 12; the crossings are
        // at t 0.001 and 0.002, and the smaller one yields face 8.
        int crossed = codeOrigin ^ codeEnd;
        bool found = false;
        float bestT = 0.0f;
        for (const FacePlane& face : kPlanes) {
            if (!(crossed & face.regionBit))
                continue;
            Vector3 p;
            float t;
            if (CrossFace(*this, face, origin, end, p, t) && (!found || t < bestT)) {
                found = true;
                bestT = t;
                point = p;
            }
        }
        if (!found)
            return 0;
    }
    if (hit)
        *hit = point;
    return GetFaceOfPoint(point);
}

bool BoundingBox::IntersectsTriangle(const Vector3& a, const Vector3& b, const Vector3& c) const {
    int ca = GetRegionCode(a), cb = GetRegionCode(b), cc = GetRegionCode(c);
    if (ca & cb & cc)
        return false;
    if (ca == 0 || cb == 0 || cc == 0)
        return true;

    const Vector3* edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    const int codes[3][2] = {{ca, cb}, {cb, cc}, {cc, ca}};
    for (int e = 0; e < 3; ++e) {
        int crossed = codes[e][0] ^ codes[e][1];
        for (const FacePlane& face : kPlanes) {
            Vector3 p;
            float t;
            if ((crossed & face.regionBit) && CrossFace(*this, face, *edges[e][0], *edges[e][1], p, t))
                return true;
        }
    }

    // No vertex is inside and no edge enters the box, but the box may still poke through the
    // middle of the triangle. A plane that cuts the box separates the ends of at least one of its
    // four diagonals, so it is enough to test where those cross.
    Vector3 n = Cross(b - a, c - a);
    n.Normalize();
    float offset = -Dot(n, a);
    const Vector3 diagonals[4][2] = {
        {{mMin.x, mMin.y, mMin.z}, {mMax.x, mMax.y, mMax.z}},
        {{mMin.x, mMin.y, mMax.z}, {mMax.x, mMax.y, mMin.z}},
        {{mMin.x, mMax.y, mMin.z}, {mMax.x, mMin.y, mMax.z}},
        {{mMin.x, mMax.y, mMax.z}, {mMax.x, mMin.y, mMin.z}},
    };
    for (const auto& diag : diagonals) {
        float s0 = Dot(n, diag[0]) + offset;
        float s1 = Dot(n, diag[1]) + offset;
        if ((s0 >= 0.0f) != (s1 >= 0.0f)) {
            // The signs differ, so the divisor is not zero: distances 1 and -3 put the crossing a
            // quarter of the way along. The plane has no bounds, hence the check against the
            // triangle itself.
            Vector3 crossing = diag[0] + (diag[1] - diag[0]) * (s0 / (s0 - s1));
            if (PointInTriangle(crossing, a, b, c))
                return true;
        }
    }
    return false;
}
