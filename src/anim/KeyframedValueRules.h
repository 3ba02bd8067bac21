#pragma once
// What differs between the value types of keyframed curves: the value of a
// curve without keys, how two knot keys are interpolated, how a neighbour is
// mirrored through a key, the spline through four control values (sampling),
// and, for key reduction, the value at a fraction between two keys and the
// three tests of whether two values match (against the straight line, between
// repeated stepped keys, between the last two keys).
#include <cstdint>

#include "anim/AnimOrChore.h"
#include "core/Color.h"
#include "core/MathUtil.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector3.h"

// a while the fraction is below 0.5, else b: values without steps between them.
template <class T> const T& StepBetween(const T& a, const T& b, float fraction) {
    return fraction < 0.5f ? a : b;
}

inline String InterpolateStringStep(const String& a, const String& b, float fraction) {
    return StepBetween(a, b, fraction);
}

// The uniform Catmull-Rom cubic through p1 and p2, in single precision.
struct CubicCoefficients {
    float a, b, c, d;

    static CubicCoefficients CatmullRom(float p0, float p1, float p2, float p3) {
        return {-0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3,
                p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3, -0.5f * p0 + 0.5f * p2, p1};
    }
    float At(float u) const { return ((a * u + b) * u + c) * u + d; }
};

// Splines are evaluated on [0, 1] only.
inline float ClampUnit(float u) {
    return ClampFloat(u, 0.0f, 1.0f);
}

inline float CatmullRom(float p0, float p1, float p2, float p3, float u) {
    return CubicCoefficients::CatmullRom(p0, p1, p2, p3).At(ClampUnit(u));
}

// dt is the time since the earlier key, recip that key's reciprocal and
// u = dt * recip the fraction of the segment.
template <class T> struct KeyframedValueRules;

template <> struct KeyframedValueRules<float> {
    static float Empty() { return 0.0f; }
    static float Interpolate(float a, float b, float dt, float recip, float) {
        return a + recip * (dt * (b - a));
    }
    static float Mirror(float x, float y) { return 2.0f * y - x; }
    static float Spline(float p0, float p1, float p2, float p3, float u) {
        return CatmullRom(p0, p1, p2, p3, u);
    }

    static float LineValue(float a, float b, float f) { return a + f * (b - a); }
    static bool LineMatch(float w, float v) { return AbsFloat(w - v) <= 0.000001f; }
    static bool RepeatMatch(float a, float b) { return a == b; }
    static bool PairMatch(float a, float b) { return AbsFloat(a - b) <= 0.000001f; }

    // Key edits: a value plus a change, and the change limited so that the
    // value plus it stays within [min, max] (X is taken once, before either limit).
    static float Plus(float a, float c) { return a + c; }
    static float LimitChange(float v, float c, float min, float max) {
        const float x = v + c;
        if (max < x) c = max - v;
        if (x < min) c = min - v;
        return c;
    }
};

// Differences are taken in 64 bits and mirrors wrap, so no value overflows;
// every float result is truncated toward zero.
template <> struct KeyframedValueRules<int32_t> {
    static int32_t Empty() { return 0; }
    static float Difference(int32_t a, int32_t b) { return float(int64_t(b) - int64_t(a)); }
    static int32_t Interpolate(int32_t a, int32_t b, float dt, float recip, float) {
        return TruncToInt(dt * Difference(a, b) * recip + float(a));
    }
    static int32_t Mirror(int32_t x, int32_t y) { return int32_t(2u * uint32_t(y) - uint32_t(x)); }
    // Each coefficient is truncated to an integer before the polynomial is evaluated.
    static int32_t Spline(int32_t p0, int32_t p1, int32_t p2, int32_t p3, float u) {
        CubicCoefficients c =
            CubicCoefficients::CatmullRom(float(p0), float(p1), float(p2), float(p3));
        CubicCoefficients whole{float(TruncToInt(c.a)), float(TruncToInt(c.b)),
                                float(TruncToInt(c.c)), float(TruncToInt(c.d))};
        return TruncToInt(whole.At(ClampUnit(u)));
    }

    static int32_t LineValue(int32_t a, int32_t b, float f) {
        return TruncToInt(float(a) + f * Difference(a, b));
    }
    static bool LineMatch(int32_t w, int32_t v) { return w == v; }
    static bool RepeatMatch(int32_t a, int32_t b) { return a == b; }
    static bool PairMatch(int32_t a, int32_t b) { return a == b; }

    static int32_t Plus(int32_t a, int32_t c) { return int32_t(uint32_t(a) + uint32_t(c)); }
    static int32_t Minus(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
    static int32_t LimitChange(int32_t v, int32_t c, int32_t min, int32_t max) {
        const int32_t x = Plus(v, c);
        if (max < x) c = Minus(max, v);
        if (x < min) c = Minus(min, v);
        return c;
    }
};

template <> struct KeyframedValueRules<bool> {
    static bool Empty() { return false; }
    static bool Interpolate(bool a, bool b, float, float, float u) { return StepBetween(a, b, u); }
    static bool Mirror(bool, bool y) { return y; }
    // The values count as 0 and 1, and every coefficient that is not 0 as 1.
    static bool Spline(bool p0, bool p1, bool p2, bool p3, float u) {
        CubicCoefficients c = CubicCoefficients::CatmullRom(p0, p1, p2, p3);
        CubicCoefficients ones{Unit(c.a), Unit(c.b), Unit(c.c), Unit(c.d)};
        return ones.At(ClampUnit(u)) != 0.0f;
    }
    static float Unit(float coefficient) { return coefficient != 0.0f ? 1.0f : 0.0f; }

    static bool LineValue(bool a, bool b, float f) { return StepBetween(a, b, f); }
    static bool LineMatch(bool w, bool v) { return w == v; }
    static bool RepeatMatch(bool a, bool b) { return a == b; }
    static bool PairMatch(bool a, bool b) { return a == b; }

    static bool Plus(bool a, bool c) { return a || c; }
    // false < true; the change becomes whether the limit differs from the value.
    static bool LimitChange(bool v, bool c, bool min, bool max) {
        const bool x = v || c;
        if (x > max) c = max != v;
        if (x < min) c = min != v;
        return c;
    }
};

template <> struct KeyframedValueRules<String> {
    static String Empty() { return String(); }
    static String Interpolate(const String& a, const String& b, float, float, float u) {
        return InterpolateStringStep(a, b, u);
    }
    static const String& Mirror(const String&, const String& y) { return y; }
    static String Spline(const String&, const String& p1, const String& p2, const String&,
                         float u) {
        return InterpolateStringStep(p1, p2, u);
    }

    static String LineValue(const String& a, const String& b, float f) {
        return InterpolateStringStep(a, b, f);
    }
    static bool LineMatch(const String& w, const String& v) { return w == v; }
    static bool RepeatMatch(const String& a, const String& b) { return a == b; }
    static bool PairMatch(const String& a, const String& b) { return a == b; }

    static String Plus(const String& a, const String& c) { return a + c; }
    // Texts have no range that a change could be held to: it stays as it is.
    static const String& LimitChange(const String&, const String& c, const String&, const String&) { return c; }
};

template <> struct KeyframedValueRules<Vector3> {
    static Vector3 Empty() { return Vector3(0.0f, 0.0f, 0.0f); }
    static Vector3 Lerp(const Vector3& a, const Vector3& b, float u) {
        return {a.x + u * (b.x - a.x), a.y + u * (b.y - a.y), a.z + u * (b.z - a.z)};
    }
    static Vector3 Interpolate(const Vector3& a, const Vector3& b, float, float, float u) {
        return Lerp(a, b, u);
    }
    static Vector3 Mirror(const Vector3& x, const Vector3& y) {
        return {2.0f * y.x - x.x, 2.0f * y.y - x.y, 2.0f * y.z - x.z};
    }
    static Vector3 Spline(const Vector3& p0, const Vector3& p1, const Vector3& p2,
                          const Vector3& p3, float u) {
        return {CatmullRom(p0.x, p1.x, p2.x, p3.x, u), CatmullRom(p0.y, p1.y, p2.y, p3.y, u),
                CatmullRom(p0.z, p1.z, p2.z, p3.z, u)};
    }

    static Vector3 LineValue(const Vector3& a, const Vector3& b, float f) { return Lerp(a, b, f); }
    static bool LineMatch(const Vector3& w, const Vector3& v) {
        return (w - v).LengthSquared() < 1e-12f;
    }
    static bool RepeatMatch(const Vector3& a, const Vector3& b) {
        return (a - b).LengthSquared() < 1e-8f;
    }
    static bool PairMatch(const Vector3& a, const Vector3& b) {
        return (a - b).LengthSquared() < 1e-12f;
    }

    static Vector3 Plus(const Vector3& a, const Vector3& c) { return a + c; }
    // No order to limit by: the change stays as it is.
    static const Vector3& LimitChange(const Vector3&, const Vector3& c, const Vector3&, const Vector3&) { return c; }
};

template <> struct KeyframedValueRules<Color> {
    static Color Empty() { return Color(0.0f, 0.0f, 0.0f, 0.0f); }
    static Color Lerp(const Color& a, const Color& b, float u) {
        return {a.r + u * (b.r - a.r), a.g + u * (b.g - a.g), a.b + u * (b.b - a.b),
                a.a + u * (b.a - a.a)};
    }
    static Color Interpolate(const Color& a, const Color& b, float, float, float u) {
        return Lerp(a, b, u);
    }
    static Color Mirror(const Color& x, const Color& y) {
        return {2.0f * y.r - x.r, 2.0f * y.g - x.g, 2.0f * y.b - x.b, 2.0f * y.a - x.a};
    }
    static Color Spline(const Color& p0, const Color& p1, const Color& p2, const Color& p3,
                        float u) {
        return {CatmullRom(p0.r, p1.r, p2.r, p3.r, u), CatmullRom(p0.g, p1.g, p2.g, p3.g, u),
                CatmullRom(p0.b, p1.b, p2.b, p3.b, u), CatmullRom(p0.a, p1.a, p2.a, p3.a, u)};
    }

    static Color LineValue(const Color& a, const Color& b, float f) { return Lerp(a, b, f); }
    static bool Near(const Color& a, const Color& b) {
        return AbsFloat(a.r - b.r) < 0.000001f && AbsFloat(a.g - b.g) < 0.000001f &&
               AbsFloat(a.b - b.b) < 0.000001f && AbsFloat(a.a - b.a) < 0.000001f;
    }
    static bool LineMatch(const Color& w, const Color& v) { return Near(w, v); }
    static bool RepeatMatch(const Color& a, const Color& b) { return a == b; }
    static bool PairMatch(const Color& a, const Color& b) { return Near(a, b); }

    static Color Plus(const Color& a, const Color& c) { return a + c; }
    static const Color& LimitChange(const Color&, const Color& c, const Color&, const Color&) { return c; }
};

template <> struct KeyframedValueRules<Quaternion> {
    static Quaternion Empty() { return Quaternion(0.0f, 0.0f, 0.0f, 0.0f); }
    static Quaternion Slerp(const Quaternion& from, const Quaternion& to, float t) {
        Quaternion out;
        from.Slerp(to, t, out);
        return out;
    }
    // Not normalised.
    static Quaternion Interpolate(const Quaternion& a, const Quaternion& b, float, float, float u) {
        return Slerp(a, b, u);
    }
    // x carried through y to twice the arc.
    static Quaternion Mirror(const Quaternion& x, const Quaternion& y) { return Slerp(x, y, 2.0f); }
    // Catmull-Rom as a pyramid of spherical interpolations over the control
    // rotations at parameters -1, 0, 1 and 2, then normalised.
    static Quaternion Spline(const Quaternion& p0, const Quaternion& p1, const Quaternion& p2,
                             const Quaternion& p3, float u) {
        u = ClampUnit(u);
        Quaternion a1 = Slerp(p0, p1, u + 1.0f);
        Quaternion a2 = Slerp(p1, p2, u);
        Quaternion a3 = Slerp(p2, p3, u - 1.0f);
        Quaternion b1 = Slerp(a1, a2, (u + 1.0f) * 0.5f);
        Quaternion b2 = Slerp(a2, a3, u * 0.5f);
        Quaternion c = Slerp(b1, b2, u);
        c.Normalize();
        return c;
    }

    static Quaternion LineValue(const Quaternion& a, const Quaternion& b, float f) {
        return Slerp(a, b, f);
    }
    static bool LineMatch(const Quaternion& w, const Quaternion& v) {
        return Quaternion::IsSameRotation(w, v);
    }
    static bool RepeatMatch(const Quaternion& a, const Quaternion& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
    static bool PairMatch(const Quaternion& a, const Quaternion& b) {
        return AbsFloat(a.x - b.x) <= 0.001f && AbsFloat(a.y - b.y) <= 0.001f &&
               AbsFloat(a.z - b.z) <= 0.001f && AbsFloat(a.w - b.w) <= 0.001f;
    }

    // Componentwise, not a rotation product.
    static Quaternion Plus(const Quaternion& a, const Quaternion& c) { return a + c; }
    static const Quaternion& LimitChange(const Quaternion&, const Quaternion& c, const Quaternion&,
                                         const Quaternion&) {
        return c;
    }
};

// References step at the half-way point; key reduction compares what they
// resolve to (which may load it), repeated stepped keys their names.
template <> struct KeyframedValueRules<AnimOrChore> {
    static AnimOrChore Empty() { return AnimOrChore(); }
    static const AnimOrChore& Interpolate(const AnimOrChore& a, const AnimOrChore& b, float, float, float u) {
        return StepBetween(a, b, u);
    }
    static const AnimOrChore& Mirror(const AnimOrChore&, const AnimOrChore& y) { return y; }
    static const AnimOrChore& Spline(const AnimOrChore&, const AnimOrChore& p1, const AnimOrChore& p2,
                                     const AnimOrChore&, float u) {
        return StepBetween(p1, p2, u);
    }

    static const AnimOrChore& LineValue(const AnimOrChore& a, const AnimOrChore& b, float f) {
        return StepBetween(a, b, f);
    }
    static bool LineMatch(const AnimOrChore& w, const AnimOrChore& v) { return AnimOrChore::Equivalent(w, v); }
    static bool RepeatMatch(const AnimOrChore& a, const AnimOrChore& b) { return a == b; }
    static bool PairMatch(const AnimOrChore& a, const AnimOrChore& b) { return AnimOrChore::Equivalent(a, b); }

    // References cannot be added or limited: a change empties them.
    static AnimOrChore Plus(const AnimOrChore&, const AnimOrChore&) { return AnimOrChore(); }
    static AnimOrChore LimitChange(const AnimOrChore&, const AnimOrChore&, const AnimOrChore&, const AnimOrChore&) {
        return AnimOrChore();
    }
};
