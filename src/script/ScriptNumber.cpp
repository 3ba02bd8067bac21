#include "script/ScriptNumber.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace ScriptManager {

namespace {

// The powers of ten that a double holds exactly: a product or quotient with
// one of them is correctly rounded, as the decimal reader's result is.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr double kInvPow10[] = {1e0, 1e-1, 1e-2};
constexpr int kMaxExactPow = 22;

// How far (in units of the ninth digit) the scaled value may be off; a
// decision closer than this to its limit is left to the exact path.
constexpr double kMargin = 1e-6;

double ViaText(float value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    double result = 0;
    std::from_chars(text, written.ptr, result);
    return result;
}

// `magnitude` times 10^`scale`, correctly rounded (|scale| <= 22).
double Scaled(double magnitude, int scale) {
    return scale >= 0 ? magnitude * kPow10[scale] : magnitude / kPow10[-scale];
}

}  // namespace

// The float's digits are found on its value scaled to nine digits, p in
// [1e8, 1e9): the float's rounding interval around p holds the integers
// first..last (about 6 to 120 of them), and the shortest text is the multiple
// of the highest power of ten among them, the one nearest p when there are several.
// p carries an error below 1e-7 there, so only an interval end within
// kMargin of an integer, or a near tie, is in doubt; those, subnormals and
// the decades beyond the exact powers of ten go through the text.
double ScriptNumberFromFloat(float value) {
    // Whole numbers below 2^24 (counts, indices) print as themselves.
    if (value > -16777216.0f && value < 16777216.0f && float(int32_t(value)) == value) return double(value);
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t exponentField = (bits >> 23) & 0xFF;
    const uint32_t fraction = bits & 0x7FFFFF;
    if (exponentField == 0xFF || (exponentField == 0 && fraction == 0)) return double(value);
    if (exponentField == 0) return ViaText(value);

    const int e2 = int(exponentField) - 127;  // 2^e2 <= |value| < 2^(e2+1)
    const int e10 = (e2 * 1233) >> 12;         // floor(e2 * log10(2)) <= log10|value|
    int scale = 8 - e10;
    if (scale > kMaxExactPow || scale - 1 < -kMaxExactPow) return ViaText(value);
    const double magnitude = value < 0 ? -double(value) : double(value);
    double p = Scaled(magnitude, scale);
    if (p >= 1e9) p = Scaled(magnitude, --scale);

    // Half the gaps to the neighbouring floats, scaled; the gap below a power
    // of two is half the one above.
    const double halfUlp = std::bit_cast<double>(uint64_t(e2 - 24 + 1023) << 52);
    const double above = Scaled(halfUlp, scale);
    const double below = fraction == 0 ? above * 0.5 : above;
    const double lo = p - below, hi = p + above;
    const int64_t loFloor = int64_t(lo), hiFloor = int64_t(hi);
    const double loFraction = lo - double(loFloor), hiFraction = hi - double(hiFloor);
    if (loFraction < kMargin || loFraction > 1 - kMargin || hiFraction < kMargin || hiFraction > 1 - kMargin)
        return ViaText(value);
    const int64_t first = loFloor + 1, last = hiFloor;

    // 10^j <= the count of integers < 10^(j+1): a multiple of 10^j is among
    // them, and at most one multiple of 10^(j+1), which is then the answer.
    const int64_t count = last - first + 1;
    const int j = count >= 100 ? 2 : count >= 10 ? 1 : 0;
    const int64_t coarse = j == 2 ? last / 1000 * 1000 : j == 1 ? last / 100 * 100 : last / 10 * 10;
    double digits;
    if (coarse >= first) {
        digits = double(coarse);
    } else {
        const double step = kPow10[j];
        const double quotient = p * kInvPow10[j];
        const int64_t whole = int64_t(quotient);
        const double lean = quotient - double(whole);  // where p lies between two multiples
        if (std::fabs(lean - 0.5) * step < kMargin) return ViaText(value);
        int64_t nearest = (lean < 0.5 ? whole : whole + 1) * int64_t(step);
        if (nearest < first) nearest += int64_t(step);
        if (nearest > last) nearest -= int64_t(step);
        digits = double(nearest);
    }
    const double result = Scaled(digits, -scale);
    return value < 0 ? -result : result;
}

std::string NumberForReport(float number) {
    if (std::isnan(number)) return "NaN";
    char given[32];
    std::snprintf(given, sizeof given, "%g", double(number));
    return given;
}

}  // namespace ScriptManager
