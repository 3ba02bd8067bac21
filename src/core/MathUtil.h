#pragma once
// Small float helpers shared by the math value types and geometry.
#include <cmath>
#include <cstdint>

// The value clamped into low..high; when high < low the result is high.
inline float ClampFloat(float value, float low, float high) {
    if (value > low)
        return value < high ? value : high;
    return low < high ? low : high;
}

// a when a < b, otherwise b (so b for equal values and for NaN).
inline float MinFloat(const float& a, const float& b) {
    return a < b ? a : b;
}

inline float AbsFloat(const float& v) {
    return std::fabs(v);
}

// Float to int toward zero. Values that do not fit (and NaN) give INT32_MIN,
// the processor's own answer, so stored words come out the same as the
// hardware conversion would make them, without undefined behaviour.
inline int32_t TruncToInt(float v) {
    if (!(v > -2147483904.0f && v < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Float to int toward zero, saturating: NaN gives 0 and values past the range clamp
// to it (a plain conversion of those is undefined).
inline int32_t SaturatingTruncate(float v) {
    if (v != v) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Comparisons of times and amounts that count values within 0.000001 of each
// other as equal (chores and dialogs).
constexpr float kFloatApproxTolerance = 0.000001f;

inline bool FloatApproxEqual(float value, float reference) {
    return std::fabs(value - reference) <= kFloatApproxTolerance;
}

inline bool FloatApproxNotEqual(float value, float reference) {
    return !FloatApproxEqual(value, reference);
}

// Note the direction: true when `value` lies below `reference` plus the
// tolerance. The chore and dialog code that calls it relies on this answer.
inline bool FloatApproxGreaterEqual(float value, float reference) {
    return value - kFloatApproxTolerance < reference;
}
