#pragma once
#include "core/Vector3.h"
#include "meta/MetaOperation.h"
#include "meta/MetaTypeName.h"

#include <bit>
#include <cmath>
#include <cstdint>

// A rotation: (x, y, z) is the vector part, w the scalar part. In p * q the
// rotation q acts first. Rotations are kept at unit length.
class Quaternion {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static const Quaternion Identity;

    // Hamilton product; inline, since transform chains compose one per node.
    Quaternion operator*(const Quaternion& q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
                w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    Quaternion operator+(const Quaternion& q) const { return {x + q.x, y + q.y, z + q.z, w + q.w}; }
    Quaternion operator-() const { return {-x, -y, -z, -w}; }
    Quaternion operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    // Exact float equality of all four components (+0 equals -0, NaN nothing).
    bool operator==(const Quaternion& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }

    Quaternion Conjugate() const { return {-x, -y, -z, w}; }
    float Dot(const Quaternion& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }

    // Unit length; a quaternion shorter than 1e-20 becomes the identity.
    // Inline: mixers normalise each value they have just written, which a
    // call would store and load back through memory.
    void Normalize() {
        const float lengthSquared = x * x + y * y + z * z + w * w;
        float s;
        if (const uint32_t i = std::bit_cast<uint32_t>(lengthSquared) - kNearUnitFirst; i < kNearUnitCount) {
            s = kNearUnitScales[i];
        } else {
            const float len = std::sqrt(lengthSquared);
            if (len < 1e-20f) {
                *this = Identity;
                return;
            }
            s = 1.0f / len;
        }
        x *= s;
        y *= s;
        z *= s;
        w *= s;
    }

    // Nearly every rotation normalised is already of unit length to within
    // a few units in the last place (a mixer's result normalised again, a
    // slerp of unit rotations), so its squared length is one of the 32 floats
    // nearest 1: from 1 - 16 * 2^-24 (these bits) up to 1 + 15 * 2^-23. For
    // those the scale is looked up instead of taking a square root and a
    // division; each entry is exactly 1.0f / std::sqrt of its squared length,
    // so the result is the same bit for bit.
    static constexpr uint32_t kNearUnitFirst = 0x3F7FFFF0;
    static constexpr uint32_t kNearUnitCount = 32;
    static constexpr float kNearUnitScales[kNearUnitCount] = {
        0x1.000008p+0f, 0x1.000008p+0f, 0x1.000008p+0f, 0x1.000008p+0f,
        0x1.000006p+0f, 0x1.000006p+0f, 0x1.000006p+0f, 0x1.000006p+0f,
        0x1.000004p+0f, 0x1.000004p+0f, 0x1.000004p+0f, 0x1.000004p+0f,
        0x1.000002p+0f, 0x1.000002p+0f, 0x1.000002p+0f, 0x1.000002p+0f,
        0x1p+0f, 0x1p+0f, 0x1.fffffcp-1f, 0x1.fffffcp-1f,
        0x1.fffff8p-1f, 0x1.fffff8p-1f, 0x1.fffff4p-1f, 0x1.fffff4p-1f,
        0x1.fffffp-1f, 0x1.fffffp-1f, 0x1.ffffecp-1f, 0x1.ffffecp-1f,
        0x1.ffffe8p-1f, 0x1.ffffe8p-1f, 0x1.ffffe4p-1f, 0x1.ffffe4p-1f,
    };

    // From this rotation towards `to`, along the shorter arc; t is not
    // clamped and the result is not normalised.
    void Slerp(const Quaternion& to, float t, Quaternion& out) const;

    // Angles in radians about X, Y and Z: X acts first, then Y, then Z.
    void SetEuler(float ex, float ey, float ez);
    // Angles that SetEuler turns back into this rotation; at Y = +-90 degrees
    // Z is 0 and X carries the turn about the shared axis.
    void GetEuler(float& ex, float& ey, float& ez) const;

    // Looks along a unit direction with no roll; other lengths are ignored.
    void SetLookDirection(const Vector3& direction);

    // Rotation by `angle` about the unit `axis`, normalised.
    void SetAxisAngle(const Vector3& axis, float angle);
    void GetAxisAngle(Vector3& axis, float& angle) const;

    void SetRotationVector(const Vector3& v);
    Vector3 GetRotationVector() const;

    // Whether the two rotations turn the three main axes to within 0.01 degrees
    // of each other (q and -q, and q at any length, are the same rotation).
    static bool IsSameRotation(const Quaternion& a, const Quaternion& b);

    // 32-bit word: sign bits, 11-bit magnitude and an 18-bit direction cell.
    // Normalises this quaternion first and leaves it normalised.
    uint32_t PackCompressed();
    void UnpackCompressed(uint32_t word);

    // Reflection: the class description's members, flags and own operations.
    static MetaClassDescription* RegisterMetaMembers();
    // The components as 4-byte little-endian floats, without a block.
    static MetaOperationFn MetaSerialize;
    static MetaOperationFn MetaToString;
    static MetaOperationFn MetaFromString;
    static MetaOperationFn MetaEquivalence;
};

template <> struct MetaTypeName<Quaternion> : MetaNamed<"class Quaternion"> {};

// v' = (w^2 - u.u) v + 2 (u.v) u + 2 w (u x v), which is q v q* for unit q.
inline Vector3 operator*(const Quaternion& q, const Vector3& v) {
    Vector3 u(q.x, q.y, q.z);
    return v * (q.w * q.w - Dot(u, u)) + u * (2.0f * Dot(u, v)) + Cross(u, v) * (2.0f * q.w);
}
