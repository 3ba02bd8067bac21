/*
 * Packs a 2D point into a 32-bit word as two 16-bit fractions of a rectangle and restores it, one
 * step being 1/65535 of a side.
 */
#include "core/Vector2.h"

#include "core/Quantize.h"

uint32_t Vector2::PackInRange(const Vector2& min, const Vector2& max) const {
    return PackField(RangeRatio(x, min.x, max.x), 65535.0f) |
           PackField(RangeRatio(y, min.y, max.y), 65535.0f) << 16;
}

void Vector2::UnpackInRange(uint32_t word, const Vector2& min, const Vector2& max) {
    x = min.x + static_cast<float>(word & 0xFFFFu) * (1.0f / 65535.0f) * (max.x - min.x);
    y = min.y + static_cast<float>(word >> 16) * (1.0f / 65535.0f) * (max.y - min.y);
}
