/*
 * Turns floats into n-bit fractions of a range and back; both directions accept the bounds in
 * either order and clamp to them.
 */
#include "core/Quantize.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace {
uint64_t BitMask(unsigned bits) {
    // Shifting a 64-bit value by 64 is undefined, hence the separate case.
    return bits >= 64 ? ~0ull : (1ull << bits) - 1;
}
}  // namespace

unsigned QuantizeFloat(float value, unsigned bits, float lo, float hi) {
    float top = static_cast<float>(BitMask(bits));
    if (!std::isfinite(value))
        return 0;
    if (lo > hi)
        std::swap(lo, hi);
    if (value < lo)
        value = lo;
    if (value > hi)
        value = hi;
    float q = (value - lo) / (hi - lo) * top;
    // lo == hi gives NaN; a 32-bit top rounds up past the word.
    if (!(q > 0.0f))
        return 0;
    if (q >= 4294967296.0f)
        return 0xFFFFFFFFu;
    // Truncates, not rounds: 0.5 in 0..1 at 8 bits gives 127, read back as about 0.498.
    return static_cast<unsigned>(q);
}

float DequantizeFloat(unsigned q, unsigned bits, float lo, float hi) {
    if (lo > hi)
        std::swap(lo, hi);
    uint64_t mask = BitMask(bits);
    float v = lo + (static_cast<float>(q & mask) / static_cast<float>(mask)) * (hi - lo);
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}
