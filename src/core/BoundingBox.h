#pragma once
#include "core/Vector3.h"
#include "meta/MetaOperation.h"
#include "meta/MetaTypeName.h"

// An axis-aligned box; nothing enforces mMin <= mMax.
//
// Face codes: 1 +Y (mMax.y), 2 -Y, 4 +X (mMax.x), 8 -X, 16 +Z (mMax.z), 32 -Z.
// Region codes of a point: 4 x < mMin.x, 8 x > mMax.x, 2 y < mMin.y,
// 1 y > mMax.y, 16 z < mMin.z, 32 z > mMax.z; 0 inside or on the surface.
class BoundingBox {
public:
    Vector3 mMin;
    Vector3 mMax;

    BoundingBox() = default;
    BoundingBox(const Vector3& min, const Vector3& max) : mMin(min), mMax(max) {}

    void SetPoint(const Vector3& p) { mMin = p; mMax = p; }
    void AddPoint(const Vector3& p);
    // Moves each face out by the amount on its axis (negative shrinks).
    void Grow(float dx, float dy, float dz);

    // Bit 0 picks mMin.x (else mMax.x), bit 1 y, bit 2 z: corner 0 is mMax.
    void GetCorner(int bits, Vector3& out) const;
    Vector3& GetHalfExtents(Vector3& out) const;
    Vector3 GetCenter() const { return (mMin + mMax) * 0.5f; }

    void MoveFace(int face, const Vector3& delta);
    // Face 16 and unknown codes give the +Z face.
    Vector3& GetFaceCenter(Vector3& out, int face) const;
    // The first face plane (16, 32, 4, 8, 1) within 1e-6 of p, else 2.
    int GetFaceOfPoint(const Vector3& p) const;
    int GetRegionCode(const Vector3& p) const;

    // sphere: centre x, y, z then radius.
    bool IntersectsSphere(const float sphere[4]) const;
    // Face code of the first hit within 1000 direction lengths, or 0.
    // An origin or far end inside the box reports the origin.
    int IntersectRay(const Vector3& origin, const Vector3& direction, Vector3* hit) const;
    bool IntersectsTriangle(const Vector3& a, const Vector3& b, const Vector3& c) const;

    // Reflection: the class description's members, flags and own operations.
    static MetaClassDescription* RegisterMetaMembers();
};

template <> struct MetaTypeName<BoundingBox> : MetaNamed<"class BoundingBox"> {};

// The face after (or before) `face` in the cycle 1, 16, 8, 32, 4, 2; 0 for
// anything that is not a face code.
int NextBoxFace(int face, bool forward);
