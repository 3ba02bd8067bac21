/*
 * Defines the shared direction constants, packs a point into a 32-bit word as fractions of a box
 * and restores it, and compares points with a tolerance.
 */
#include "core/Vector3.h"

#include "core/Quantize.h"

const Vector3 Vector3::Zero(0.0f, 0.0f, 0.0f);
const Vector3 Vector3::One(1.0f, 1.0f, 1.0f);
const Vector3 Vector3::Up(0.0f, 1.0f, 0.0f);
const Vector3 Vector3::Down(0.0f, -1.0f, 0.0f);
const Vector3 Vector3::Right(-1.0f, 0.0f, 0.0f);
const Vector3 Vector3::Left(1.0f, 0.0f, 0.0f);
const Vector3 Vector3::Forward(0.0f, 0.0f, 1.0f);

uint32_t Vector3::PackInBox(const Vector3& min, const Vector3& max) const {
    return PackField(RangeRatio(x, min.x, max.x), 1023.0f) |
           PackField(RangeRatio(y, min.y, max.y), 2047.0f) << 10 |
           PackField(RangeRatio(z, min.z, max.z), 2047.0f) << 21;
}

// In a box 10 wide on each side, x comes back in steps of about 0.0098, y and z in steps of about
// 0.0049.
void Vector3::UnpackInBox(uint32_t word, const Vector3& min, const Vector3& max) {
    x = min.x + static_cast<float>(word & 0x3FFu) * (1.0f / 1023.0f) * (max.x - min.x);
    y = min.y + static_cast<float>((word >> 10) & 0x7FFu) * (1.0f / 2047.0f) * (max.y - min.y);
    z = min.z + static_cast<float>((word >> 21) & 0x7FFu) * (1.0f / 2047.0f) * (max.z - min.z);
}

// Working on squares saves the root; the bound equals a distance of 0.0001.
bool Vector3::Equivalent(const Vector3& a, const Vector3& b) {
    return (a - b).LengthSquared() < 1e-8f;
}
