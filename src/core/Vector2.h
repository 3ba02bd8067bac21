#pragma once
#include "meta/MetaOperation.h"
#include "meta/MetaTypeName.h"

#include <cstdint>

class Vector2 {
public:
    float x = 0.0f;
    float y = 0.0f;

    Vector2() = default;
    Vector2(float x_, float y_) : x(x_), y(y_) {}

    Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    Vector2 operator*(float s) const { return {x * s, y * s}; }
    bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }

    // 16 + 16-bit word relative to the rectangle min..max (x low, y high).
    // Nothing is clamped: the value must lie inside the rectangle.
    uint32_t PackInRange(const Vector2& min, const Vector2& max) const;
    void UnpackInRange(uint32_t word, const Vector2& min, const Vector2& max);

    // Reflection: the class description's members, flags and own operations.
    static MetaClassDescription* RegisterMetaMembers();
};

template <> struct MetaTypeName<Vector2> : MetaNamed<"class Vector2"> {};
