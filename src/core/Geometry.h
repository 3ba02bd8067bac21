#pragma once
// Geometric queries over the math value types. Spheres are four floats
// (centre x, y, z, radius); planes are a unit normal and d (n.p + d = 0).
// Oriented boxes are a local BoundingBox placed by a Transform.
#include "core/BoundingBox.h"
#include "core/MathUtil.h"
#include "core/Transform.h"
#include "core/Vector2.h"
#include "core/Vector3.h"

// Distance of p from the infinite line through a and b.
float PointLineDistance(const Vector3& a, const Vector3& b, const Vector3& p);
Vector3& ClosestPointOnSegment(Vector3& out, const Vector3& a, const Vector3& b, const Vector3& p);
// The ray has no far end.
Vector3& ClosestPointOnRay(Vector3& out, const Vector3& origin, const Vector3& direction,
                           const Vector3& p);
void ClosestPointsOfSegments(const Vector3& p0, const Vector3& p1, const Vector3& q0,
                             const Vector3& q1, Vector3& onFirst, Vector3* onSecond);
// The ray from `from` through `to`, not limited at `to`.
bool RayIntersectPlane(const Vector3& from, const Vector3& to, const float plane[4], Vector3& out);
// Judged along the triangle's normal, edges included, either winding.
bool PointInTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c);
Vector3& ClosestPointOnTriangle(Vector3& out, const Vector3& p, const Vector3& a,
                                const Vector3& b, const Vector3& c);
// Whether c-d lies on the line of a-b and overlaps it; first and second name
// the end points bounding the overlap (0 a, 1 b, 2 c, 3 d).
bool CollinearSegmentsOverlap(const Vector3& a, const Vector3& b, const Vector3& c,
                              const Vector3& d, int& first, int& second);
bool SphereIntersectsCone(const float sphere[4], const Vector3& apex, const Vector3& axis,
                          float length, float cosHalfAngle);
// A double root counts as none.
bool SolveQuadratic(float a, float b, float c, float& root1, float& root2);

void ComputeTangentBasis(const Vector3& p0, const Vector3& p1, const Vector3& p2,
                         const Vector2& uv0, const Vector2& uv1, const Vector2& uv2,
                         Vector3& tangent, Vector3& binormal);
Vector3& ComputeTriangleTangent(Vector3& out, const Vector3& p0, const Vector3& p1,
                                const Vector3& p2, const Vector2& uv0, const Vector2& uv1,
                                const Vector2& uv2);
Vector3& ComputeTriangleBinormal(Vector3& out, const Vector3& p0, const Vector3& p1,
                                 const Vector3& p2, const Vector2& uv0, const Vector2& uv1,
                                 const Vector2& uv2);

// Placed volumes. Boxes that touch intersect.
bool OrientedBoxesIntersect(const BoundingBox& boxA, const Transform& transformA,
                            const BoundingBox& boxB, const Transform& transformB);
// Tests only the two points carried from B's mMin and mMax, not B's other six
// corners: triggers rely on this looser rule.
bool OrientedBoxContains(const BoundingBox& boxA, const Transform& transformA,
                         const BoundingBox& boxB, const Transform& transformB);
// Per-axis test: near a box corner it accepts spheres that miss the box.
bool OrientedBoxIntersectsSphere(const BoundingBox& box, const Transform& boxTransform,
                                 const float sphere[4], const Transform& sphereTransform);
bool OrientedBoxContainsSphere(const BoundingBox& box, const Transform& boxTransform,
                               const float sphere[4], const Transform& sphereTransform);
bool SpheresIntersect(const float sphereA[4], const Transform& transformA,
                      const float sphereB[4], const Transform& transformB);
// B lies inside A.
bool SphereContainsSphere(const float sphereA[4], const Transform& transformA,
                          const float sphereB[4], const Transform& transformB);
bool SphereContainsOrientedBox(const float sphere[4], const Transform& sphereTransform,
                               const BoundingBox& box, const Transform& boxTransform);
