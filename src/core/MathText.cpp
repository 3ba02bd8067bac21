/*
 * Converts vectors, rotations and colours to comma-joined text and back. Writing gathers the
 * components in a float array for FormatFloats; reading goes through LeadingDecimal, used
 * leniently by ParseFloatList and strictly by ReadsAsFloatList. The FromText readers report
 * nothing about bad text, so a caller that must refuse it asks ReadsAsFloatList first.
 */
#include "core/MathText.h"

#include <cctype>
#include <cstring>

namespace {

// "%f" per component, but with a decimal point whatever the process locale.
String FormatFloats(const float* values, int count) {
    String text;
    for (int i = 0; i < count; ++i) {
        if (i) text += ",";
        text += String::FromFloat(values[i]);
    }
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of the longest leading decimal number (after white space), or 0.
// Only decimal forms count: no hexadecimal, no "inf" or "nan" words. `found`, when
// given, tells whether there was one.
double LeadingDecimal(const char* s, bool* found = nullptr, const char** end = nullptr) {
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    const char* p = s;
    if (*p == '+' || *p == '-')
        ++p;
    bool digits = false;
    while (IsDigit(*p)) {
        ++p;
        digits = true;
    }
    if (*p == '.') {
        ++p;
        while (IsDigit(*p)) {
            ++p;
            digits = true;
        }
    }
    if (found)
        *found = digits;
    // Set before the exponent is looked at, so the early return below leaves it valid too: without
    // digits it is the first character after the white space.
    if (end)
        *end = digits ? p : s;
    if (!digits)
        return 0.0;
    const char* e = p;
    if (*e == 'e' || *e == 'E') {
        ++e;
        if (*e == '+' || *e == '-')
            ++e;
        // An exponent counts only with a digit: "2e+3" is taken whole, while "2e+" ends after the
        // 2.
        if (IsDigit(*e)) {
            while (IsDigit(*e))
                ++e;
            p = e;
        }
    }
    if (end)
        *end = p;
    // Copying just the scanned characters keeps StringToDouble from reading further: "0x10" passes
    // on "0" alone.
    String number(s, static_cast<size_t>(p - s));
    return StringToDouble(number.c_str());
}

}  // namespace

String ToText(const Vector3& v) {
    const float values[3] = {v.x, v.y, v.z};
    return FormatFloats(values, 3);
}

String ToText(const Quaternion& q) {
    float values[3];
    q.GetEuler(values[0], values[1], values[2]);
    return FormatFloats(values, 3);
}

String ToText(const Color& c) {
    const float values[4] = {c.r, c.g, c.b, c.a};
    return FormatFloats(values, 4);
}

void ParseFloatList(const char* text, float* values, int count) {
    const char* rest = text;
    for (int i = 0; i < count; ++i) {
        values[i] = static_cast<float>(LeadingDecimal(rest));
        // Searching from the component's start skips anything after its number: "4x,5" gives 4,
        // then 5.
        if (const char* comma = std::strchr(rest, ','))
            rest = comma + 1;
    }
}

bool ReadsAsFloatList(const char* text, int count) {
    const char* rest = text;
    for (int i = 0; i < count; ++i) {
        bool found = false;
        LeadingDecimal(rest, &found, &rest);
        if (!found)
            return false;
        while (std::isspace(static_cast<unsigned char>(*rest)))
            ++rest;
        // No ',' is taken after the last number, so "1,2,3," fails the end check below.
        if (i + 1 < count) {
            if (*rest != ',')
                return false;
            ++rest;
        }
    }
    return *rest == '\0';
}

Vector3 Vector3FromText(const char* text) {
    float v[3];
    ParseFloatList(text, v, 3);
    return {v[0], v[1], v[2]};
}

Quaternion QuaternionFromText(const char* text) {
    float e[3];
    ParseFloatList(text, e, 3);
    Quaternion q;
    q.SetEuler(e[0], e[1], e[2]);
    return q;
}

Color ColorFromText(const char* text) {
    float c[4];
    ParseFloatList(text, c, 4);
    return {c[0], c[1], c[2], c[3]};
}
