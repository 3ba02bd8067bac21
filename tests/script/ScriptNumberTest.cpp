// Script numbers are 32-bit floats: what scripts count, the text a number
// prints as, and the numbers the engine hands them.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/FrameClock.h"

#include "ScriptFixture.h"

namespace {

using ScriptNumberTest = ScriptFixture;

// Each expression's value as a game's script gets it, in the text tostring gives: a whole
// number below 1e14 with all of its digits, as Lua 5.0 wrote a float ("%.14g") and as
// string.format("%d") writes it; any other number with the fewest digits that read back.
TEST_F(ScriptNumberTest, ScriptsCountInFloatsAndPrintAsLua50WroteAFloat) {
    struct Case {
        const char* expression;
        const char* text;
    };
    const Case cases[] = {
        {"(function() local n = 0 for t = 0, 1, 0.1 do n = n + 1 end return n end)()", "10"},
        {"0.1 + 0.2 == 0.3", "true"},
        {"16777216 + 1 == 16777216", "true"},
        {"16777217", "16777216"},
        {"2^24 + 3", "16777220"},
        {"tonumber('16777217')", "16777216"},
        {"0.7", "0.7"},
        {"1/3", "0.33333334"},
        {"0.1 * 3", "0.3"},
        {"2^0.5", "1.4142135"},
        {"-7 % 3", "2"},
        {"5.5 % 2", "1.5"},
        {"1e-7", "1e-07"},
        {"0.0001", "0.0001"},
        {"1e10", "10000000000"},
        // A whole number past 2^24 is the value the variable holds, not its shortest digits.
        {"2^31", "2147483648"},
        {"-2^31", "-2147483648"},
        {"123456789", "123456792"},
        {"2^32", "4294967296"},
        {"1e13", "9999999827968"},
        {"-1e13", "-9999999827968"},
        {"2^46", "70368744177664"},
        {"2^31 .. ''", "2147483648"},
        {"string.format('%s', 123456789)", "123456792"},
        {"tonumber(tostring(2^31)) == 2^31", "true"},
        {"2^47", "1.4073749e+14"},
        {"1e14", "1e+14"},
        {"3e38", "3e+38"},
        {"3.4028235e38", "3.4028235e+38"},
        {"1e-45", "1e-45"},
        {"1e-46", "0"},
        {"-0", "-0"},
        {"1e39", "inf"},
        {"-1e39", "-inf"},
        {"0/0 ~= 0/0", "true"},
        // Wherever Lua makes a number's text.
        {"0.7 .. ''", "0.7"},
        {"string.format('%s %q', 1/3, 0.7)", "0.33333334 \"0.7\""},
        {"(function() local f = io.tmpfile() f:write(0.7, ' ', 1/3) f:seek('set') return f:read('*a') end)()",
         "0.7 0.33333334"},
        {"(function() local f = io.tmpfile() f:write('0.7') f:seek('set') return f:read('*n') == 0.7 end)()", "true"},
        // A format the script gives is used as given.
        {"string.format('%.3f', 0.7)", "0.700"},
        {"string.format('%.10f', 0.7)", "0.6999999881"},
        {"string.format('%d', 16777217)", "16777216"},
        {"string.format('%d', 2^31 - 128)", "2147483520"},
        {"string.format('%d', -2.7)", "-2"},
        // Today's time, near 2^31 seconds: a float keeps it to 128 s.
        {"os.time() % 128", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ASSERT_EQ(Run(std::string("R = tostring(") + c.expression + ")"), "");
        EXPECT_EQ(Text("R"), c.text);
    }
    // NaN as Lua has always written it, its sign too.
    for (float nan : {std::nanf(""), -std::nanf("")}) {
        lua_pushnumber(L, nan);
        char want[32];
        std::snprintf(want, sizeof want, "%.14g", double(nan));
        EXPECT_STREQ(lua_tostring(L, -1), want);
        lua_pop(L, 1);
    }
}

// A number's text reads back as the same float: a whole number below 1e14 with all of
// its digits, any other with the fewest digits that do (std::to_chars' shortest, the
// nearest of them), laid out as "%.14g" lays out: plain from 1e-4 to below 1e14, else
// with an exponent. Every 4099th bit pattern (both signs, every exponent), and around
// each power of two (where the rounding interval is lopsided) and each power of ten.
TEST(ScriptNumberTextTest, IsTheShortestThatReadsBackOverTheWholeRange) {
    lua_State* L = luaL_newstate();
    auto digitsOf = [](const char* text, int& exponent) {
        std::string digits;
        int point = -1;
        const char* p = text + (*text == '-');
        for (; *p && *p != 'e'; ++p) {
            if (*p == '.') point = int(digits.size());
            else digits += *p;
        }
        exponent = (*p == 'e' ? std::atoi(p + 1) : 0) + (point < 0 ? int(digits.size()) : point) - 1;
        while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1), --exponent;
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        return digits;
    };
    auto check = [&](float value) {
        if (std::isnan(value) || std::isinf(value) || value == 0) return true;
        lua_pushnumber(L, value);
        const std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        const bool readsBack = std::bit_cast<uint32_t>(std::strtof(text.c_str(), nullptr)) == std::bit_cast<uint32_t>(value);
        if (std::fabs(value) < 1e14f && value == std::trunc(value)) {
            char whole[32];
            std::snprintf(whole, sizeof whole, "%.0f", double(value));
            EXPECT_TRUE(readsBack && text == whole) << text << " for " << whole;
            return readsBack && text == whole;
        }
        char shortest[64];
        *std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific).ptr = '\0';
        int exponent = 0, wantExponent = 0;
        const std::string digits = digitsOf(text.c_str(), exponent), want = digitsOf(shortest, wantExponent);
        const bool plain = wantExponent >= -4 && wantExponent < 14;
        const bool good = readsBack && digits == want && exponent == wantExponent &&
                          (text.find('e') == std::string::npos) == plain;
        EXPECT_TRUE(good) << text << " for " << shortest;
        return good;
    };
    int failures = 0;
    for (uint64_t bits = 0; bits < (uint64_t(1) << 32) && failures < 10; bits += 4099)
        failures += !check(std::bit_cast<float>(uint32_t(bits)));
    for (int e = -149; e <= 127 && failures < 10; ++e) {
        const uint32_t power = std::bit_cast<uint32_t>(std::ldexp(1.0f, e));
        for (uint32_t d = 0; d < 64; ++d)
            failures += !check(std::bit_cast<float>(power + d)) + !check(std::bit_cast<float>(power - d)) +
                        !check(-std::bit_cast<float>(power + d));
    }
    for (int e = -45; e <= 38 && failures < 10; ++e)
        for (int digits = 1; digits < 1000; ++digits) {
            const uint32_t near = std::bit_cast<uint32_t>(float(digits * std::pow(10.0, e)));
            for (uint32_t d = 0; d < 3; ++d) failures += !check(std::bit_cast<float>(near + d - 1));
        }
    EXPECT_EQ(failures, 0);
    lua_close(L);
}

// The engine's frame count is an int; a script gets it as a float, so past 2^24 two
// frames may give one number, and an odd one comes out rounded to an even one.
TEST_F(ScriptNumberTest, FrameNumbersPast2To24ComeOutRounded) {
    const int32_t saved = gFrameNumber;
    struct Case {
        int32_t frame;
        const char* text;
    };
    const Case cases[] = {
        {16777215, "16777215"}, {16777216, "16777216"},   {16777217, "16777216"},
        {16777219, "16777220"}, {100000001, "100000000"},
    };
    for (const Case& c : cases) {
        gFrameNumber = c.frame;
        ASSERT_EQ(Run("R = tostring(GetFrameNumber())"), "");
        EXPECT_EQ(Text("R"), c.text) << c.frame;
    }
    gFrameNumber = saved;
}

}  // namespace
