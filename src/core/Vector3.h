#pragma once
#include "meta/MetaOperation.h"
#include "meta/MetaTypeName.h"

#include <cmath>
#include <cstdint>

// Frame: +Y up, +Z forward; the right-hand side of an object is (-1, 0, 0).
class Vector3 {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static const Vector3 Zero;
    static const Vector3 One;
    static const Vector3 Up;
    static const Vector3 Down;
    static const Vector3 Right;   // (-1, 0, 0)
    static const Vector3 Left;    // (1, 0, 0)
    static const Vector3 Forward;

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }

    float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(LengthSquared()); }

    // Scales to unit length when the length is at least 1e-20; shorter
    // vectors are left as they are.
    Vector3& Normalize() {
        float len = Length();
        if (len >= 1e-20f)
            *this *= 1.0f / len;
        return *this;
    }

    // 10 + 11 + 11-bit word relative to the box min..max (x in the low bits).
    // Nothing is clamped: the value must lie inside the box.
    uint32_t PackInBox(const Vector3& min, const Vector3& max) const;
    void UnpackInBox(uint32_t word, const Vector3& min, const Vector3& max);

    // Equal when the squared distance is below 1e-8.
    static bool Equivalent(const Vector3& a, const Vector3& b);

    // Reflection: the class description's members, flags and own operations.
    static MetaClassDescription* RegisterMetaMembers();
    // The components as 4-byte little-endian floats, without a block.
    static MetaOperationFn MetaSerialize;
    static MetaOperationFn MetaToString;
    static MetaOperationFn MetaFromString;
    static MetaOperationFn MetaEquivalence;
};

template <> struct MetaTypeName<Vector3> : MetaNamed<"class Vector3"> {};

inline Vector3 operator*(float s, const Vector3& v) { return v * s; }
inline float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
