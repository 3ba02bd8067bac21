// The number a float becomes for a script: the double nearest its shortest
// decimal text, checked against the text round trip itself.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "script/ScriptNumber.h"

namespace {

double ViaText(float value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    double result = 0;
    std::from_chars(text, written.ptr, result);
    return result;
}

uint64_t Bits(double value) { return std::bit_cast<uint64_t>(value); }

TEST(ScriptNumberTest, AFloatBecomesTheDoubleOfItsShortestText) {
    struct Case {
        float value;
        double number;
    };
    const Case cases[] = {
        {0.7f, 0.7},
        {0.1f, 0.1},
        {2.5e-2f, 2.5e-2},
        {1e-3f, 1e-3},
        {-0.3f, -0.3},
        {1.0f, 1.0},
        {0.5f, 0.5},
        {3.14159274f, 3.1415927},
        {16777216.0f, 16777216.0},
        {1e10f, 1e10},
        {3.4e38f, 3.4e38},          // beyond the exact powers of ten
        {1e-40f, 1e-40},            // subnormal
        {2097152.25f, 2097152.2},   // a tie between two eight-digit texts
        {FLT_MAX, 3.4028235e38},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bits(ScriptManager::ScriptNumberFromFloat(c.value)), Bits(c.number)) << c.value;
    EXPECT_EQ(Bits(ScriptManager::ScriptNumberFromFloat(-0.0f)), Bits(-0.0));
    EXPECT_EQ(ScriptManager::ScriptNumberFromFloat(-HUGE_VALF), -HUGE_VAL);
    EXPECT_TRUE(std::isnan(ScriptManager::ScriptNumberFromFloat(std::numeric_limits<float>::quiet_NaN())));
}

// Every 4099th bit pattern (both signs, every exponent), and around each power
// of two and each power of ten, where the rounding interval turns lopsided or
// the scaling changes decade.
TEST(ScriptNumberTest, MatchesTheTextRoundTripOverTheWholeRange) {
    auto check = [](float value) {
        if (std::isnan(value)) return true;
        const double got = ScriptManager::ScriptNumberFromFloat(value), want = ViaText(value);
        EXPECT_EQ(Bits(got), Bits(want)) << std::bit_cast<uint32_t>(value);
        return Bits(got) == Bits(want);
    };
    int failures = 0;
    for (uint64_t bits = 0; bits < (uint64_t(1) << 32) && failures < 10; bits += 4099)
        failures += !check(std::bit_cast<float>(uint32_t(bits)));
    for (int e = -149; e <= 127 && failures < 10; ++e) {
        const uint32_t power = std::bit_cast<uint32_t>(std::ldexp(1.0f, e));
        for (uint32_t d = 0; d < 64; ++d)
            failures += !check(std::bit_cast<float>(power + d)) + !check(std::bit_cast<float>(power - d));
    }
    for (int e = -45; e <= 38 && failures < 10; ++e)
        for (int digits = 1; digits < 1000; ++digits) {
            const uint32_t near = std::bit_cast<uint32_t>(float(digits * std::pow(10.0, e)));
            for (uint32_t d = 0; d < 3; ++d) failures += !check(std::bit_cast<float>(near + d - 1));
        }
    EXPECT_EQ(failures, 0);
}

}  // namespace
