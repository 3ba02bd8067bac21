#pragma once
// Fixed-point forms of floats: a float stored as an n-bit fraction of lo..hi
// (0 for lo, 2^n - 1 for hi), and the fields of the packed vectors.
#include "core/MathUtil.h"

#include <cstdint>

// NaN and infinities give 0; other values are clamped into lo..hi first.
unsigned QuantizeFloat(float value, unsigned bits, float lo, float hi);
// Bits of q above the n bits are ignored.
float DequantizeFloat(unsigned q, unsigned bits, float lo, float hi);

// Position of v within lo..hi; 0 on a flat or inverted axis.
inline float RangeRatio(float v, float lo, float hi) {
    float extent = hi - lo;
    return extent > 0.0f ? (v - lo) / extent : 0.0f;
}

// ratio * top as the truncating conversion leaves it, unmasked: a value
// outside its range spills into the neighbouring fields, as stored words expect.
inline uint32_t PackField(float ratio, float top) {
    return static_cast<uint32_t>(TruncToInt(ratio * top));
}
