/*
 * Checks the encodings that pack floats, vectors and rotations into integers, mostly against words
 * worked out by hand. The scalar quantiser comes first, because its rule of scaling by 2^bits - 1
 * and truncating also explains the expected vector words. Seeded random values then go through
 * pack and unpack to bound the error. A rotation takes 32 bits: three sign bits at the bottom, 11
 * bits for the amount of turn and 18 for a cell number that gives the axis direction.
 */
#include "core/Quantize.h"
#include "core/Quaternion.h"
#include "core/Vector2.h"
#include "core/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

TEST(PackedEncoding, QuantizeFloat) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float v; unsigned bits; float lo, hi; unsigned want; };
    // Scaling truncates: 0.5 * 255 = 127.5 gives 127. Finite values are clamped, so 2 gives 255,
    // yet NaN and both infinities give 0. Swapped bounds act like ordered ones. With 31 bits the
    // scale 2^31 - 1 rounds up to 2^31 as a float, hence 0x80000000.
    const Case cases[] = {
        {0.5f, 8, 0, 1, 127}, {2, 8, 0, 1, 255},     {nan, 8, 0, 1, 0},   {inf, 8, 0, 1, 0},
        {-inf, 8, 0, 1, 0},   {0.25f, 8, 1, 0, 63},  {0.25f, 8, 0, 1, 63}, {-3, 8, 0, 1, 0},
        {1, 7, -1, 1, 127},   {-1, 7, -1, 1, 0},     {1, 31, 0, 1, 0x80000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuantizeFloat(c.v, c.bits, c.lo, c.hi), c.want) << c.v << " " << c.bits;
    EXPECT_EQ(DequantizeFloat(255, 8, 0, 1), 1.0f);
    EXPECT_FLOAT_EQ(DequantizeFloat(300, 8, 0, 1), 44.0f / 255.0f);  // high bits ignored
    EXPECT_EQ(DequantizeFloat(0, 8, 1, 0), 0.0f);
    // Unit normals: 7 bits per component between -1 and 1.
    for (float v = -1.0f; v <= 1.0f; v += 0.01f)
        EXPECT_NEAR(DequantizeFloat(QuantizeFloat(v, 7, -1, 1), 7, -1, 1), v, 2.0f / 127 + 1e-6f);
}

TEST(PackedEncoding, Vector3InBox) {
    const Vector3 lo(0, 0, 0), hi(1, 1, 1);
    EXPECT_EQ(Vector3(1, 1, 1).PackInBox(lo, hi), 0xFFFFFFFFu);
    // From the low end, x has 10 bits, y 11 and z 11. The truncated halves are 511, 1023 << 10 and
    // 1023 << 21.
    EXPECT_EQ(Vector3(0.5f, 0.5f, 0.5f).PackInBox(lo, hi), 0x7FEFFDFFu);
    EXPECT_EQ(Vector3(0, 0, 0).PackInBox(lo, hi), 0u);
    // A flat axis packs as 0.
    EXPECT_EQ(Vector3(3, 0.5f, 7).PackInBox(Vector3(3, 0, 7), Vector3(3, 1, 7)), 1023u << 10);
    // Out of range spills into the next field: x = 2 gives 2046 in 10 bits.
    EXPECT_EQ(Vector3(2, 0, 0).PackInBox(lo, hi), 2046u);

    const Vector3 bmin(-3, 2, -10), bmax(5, 4, 30);
    Vector3 v;
    v.UnpackInBox(0, bmin, bmax);
    EXPECT_EQ(v, bmin);
    v.UnpackInBox(0xFFFFFFFFu, bmin, bmax);
    EXPECT_NEAR(v.x, bmax.x, 1e-5f);
    EXPECT_NEAR(v.y, bmax.y, 1e-5f);
    EXPECT_NEAR(v.z, bmax.z, 1e-5f);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int i = 0; i < 1000; ++i) {
        Vector3 p(bmin.x + u(rng) * 8, bmin.y + u(rng) * 2, bmin.z + u(rng) * 40);
        v.UnpackInBox(p.PackInBox(bmin, bmax), bmin, bmax);
        // Truncation leaves the unpacked value at or below the original by up to one step, 8/1023
        // for x with its extent of 8. The small extras cover float rounding.
        EXPECT_LE(p.x - v.x, 8.0f / 1023 + 1e-5f);
        EXPECT_LE(p.y - v.y, 2.0f / 2047 + 1e-5f);
        EXPECT_LE(p.z - v.z, 40.0f / 2047 + 1e-4f);
        EXPECT_GE(p.x - v.x, -1e-5f);
    }
}

TEST(PackedEncoding, Vector2InRange) {
    // x fills the low 16 bits and y the high ones: 0.25 * 65535 truncates to 0x3FFF, 0.5 * 65535
    // to 0x7FFF.
    EXPECT_EQ(Vector2(0.25f, 0.5f).PackInRange(Vector2(0, 0), Vector2(1, 1)), 0x7FFF3FFFu);
    Vector2 v;
    v.UnpackInRange(0x7FFF3FFFu, Vector2(0, 0), Vector2(1, 1));
    EXPECT_NEAR(v.x, 0.25f, 1.0f / 65535);
    EXPECT_NEAR(v.y, 0.5f, 1.0f / 65535);
    v.UnpackInRange(0xFFFFFFFFu, Vector2(-2, 1), Vector2(2, 3));
    EXPECT_NEAR(v.x, 2.0f, 1e-5f);
    EXPECT_NEAR(v.y, 3.0f, 1e-5f);
}

TEST(PackedEncoding, CompressedQuaternionWords) {
    Quaternion q;
    EXPECT_EQ(q.PackCompressed(), 0u);
    q.UnpackCompressed(0);
    EXPECT_EQ(q, Quaternion::Identity);
    // Bits 3-13 clear: the identity whatever else the word holds.
    q.UnpackCompressed(0xFFFFC007u);
    EXPECT_EQ(q, Quaternion::Identity);

    // Row r starts at cell r^2 and has 2r + 1 cells, so row 510 ends at 510^2 + 1020 = 261120.
    // That row is the horizon, and its end is yaw 90 degrees, +X.
    q.UnpackCompressed(0xFF003FF8u);  // m 2047, last cell of row 510
    EXPECT_NEAR(q.x, 1.0f, 1e-6f);
    EXPECT_NEAR(q.y, 0.0f, 1e-6f);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    EXPECT_NEAR(q.w, 0.0f, 1e-6f);
    // The expected w equals 1 - (1107/2047)^2, and y is the rest of the unit length, sqrt(1 -
    // w^2).
    q.UnpackCompressed(0x2298u);  // m 1107, cell 0: a quarter turn about Y
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.y, 0.70667f, 1e-4f);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    EXPECT_NEAR(q.w, 0.70754f, 1e-4f);
    // Sign bits negate their components.
    q.UnpackCompressed(0xFF003FF8u | 1u);
    EXPECT_NEAR(q.x, -1.0f, 1e-6f);

    // Packing normalises in place.
    Quaternion twice(0, 0, 0, 2);
    EXPECT_EQ(twice.PackCompressed(), 0u);
    EXPECT_EQ(twice, Quaternion::Identity);
}

TEST(PackedEncoding, CompressedQuaternionCellsOfKnownDirections) {
    // A half turn about a direction with yaw 45 and pitch 30 degrees:
    // row 510 - trunc(510 * 30/90) = 340, cell 340^2 + trunc(680 * 0.5).
    const float yaw = 0.7853982f, pitch = 0.5235988f;
    Quaternion q(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw), 0.0f);
    uint32_t word = q.PackCompressed();
    EXPECT_EQ(word & 7u, 0u);
    EXPECT_EQ((word >> 3) & 0x7FFu, 2047u);
    uint32_t cell = word >> 14;
    // Float rounding before a truncation can move the result to a neighbouring cell, so one cell
    // of slack is allowed.
    EXPECT_NEAR(static_cast<double>(cell), 340.0 * 340 + 340, 1.0);
}

TEST(PackedEncoding, CompressedQuaternionRoundTrips) {
    std::mt19937 rng(11);
    std::normal_distribution<float> n(0.0f, 1.0f);
    float worst = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        Quaternion q(n(rng), n(rng), n(rng), n(rng));
        q.Normalize();
        // Packing normalises its own object, so a copy is packed and q stays as the reference.
        Quaternion packed = q;
        uint32_t word = packed.PackCompressed();
        Quaternion back;
        back.UnpackCompressed(word);
        // The word may decode to -q, which is the same rotation, so the signs are aligned before
        // comparing components.
        float sign = q.Dot(back) < 0.0f ? -1.0f : 1.0f;
        worst = std::max({worst, std::fabs(q.x - sign * back.x), std::fabs(q.y - sign * back.y),
                          std::fabs(q.z - sign * back.z), std::fabs(q.w - sign * back.w)});
        ASSERT_LE(worst, 0.005f) << i << " word " << word;
        // q and -q give the same word when w is not 0.
        Quaternion neg = -q;
        ASSERT_EQ(neg.PackCompressed(), word);
    }
}

TEST(PackedEncoding, CompressedQuaternionWithZeroWKeepsItsSigns) {
    Quaternion q(0.6f, -0.8f, 0.0f, 0.0f);
    Quaternion neg(-0.6f, 0.8f, -0.0f, -0.0f);
    uint32_t a = q.PackCompressed();
    uint32_t b = neg.PackCompressed();
    EXPECT_EQ(a & 7u, 2u);
    // Only the negative x sets a bit here; the negative zeros in z and w do not.
    EXPECT_EQ(b & 7u, 1u);
    EXPECT_EQ(a >> 3, b >> 3);
}
