#pragma once
#include "meta/MetaOperation.h"
#include "meta/MetaTypeName.h"

#include <cstdint>

// Channels nominally 0..1 and never clamped on assignment.
class Color {
public:
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    static const Color White;

    Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    // Exact float equality of all four channels.
    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

    // Scales r, g, b down together when one exceeds 1; alpha above 1 becomes 1.
    void NormalizeToUnit();
    // Red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
    uint32_t ToPackedABGR() const;

    // Reflection: the class description's members, flags and own operations.
    static MetaClassDescription* RegisterMetaMembers();
    static MetaOperationFn MetaToString;
    static MetaOperationFn MetaFromString;
    static MetaOperationFn MetaEquivalence;
};

template <> struct MetaTypeName<Color> : MetaNamed<"class Color"> {};
