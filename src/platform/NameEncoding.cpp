/*
 * Converts names between Windows-1252 and UTF-8 one character at a time, by way of code points.
 * Both directions return pure ASCII untouched and use IsUtf8 to tell which encoding the bytes are
 * in. The way back from disk gives up and returns its input whole when the result could not be
 * turned into the same disk name again.
 */
#include "platform/NameEncoding.h"

namespace {
// Windows-1252's bytes 0x80 to 0x9F as Unicode; 0 where the code page has no character.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code point of the well-formed UTF-8 sequence at `c` (`more` bytes after the lead).
uint32_t Decode(const unsigned char* c, int& more) {
    // Checks neither length nor form: the text must have passed IsUtf8 first, or the loop could
    // read past its end.
    uint32_t point;
    if (*c < 0x80) {
        more = 0;
        return *c;
    }
    if ((*c & 0xE0) == 0xC0) more = 1, point = *c & 0x1F;
    else if ((*c & 0xF0) == 0xE0) more = 2, point = *c & 0x0F;
    else more = 3, point = *c & 0x07;
    for (int i = 1; i <= more; ++i) point = point << 6 | (c[i] & 0x3F);
    return point;
}

// The Windows-1252 byte for a character; 0 when the code page has none.
unsigned char Cp1252Byte(uint32_t point) {
    if (point < 0x80 || (point >= 0xA0 && point <= 0xFF)) return static_cast<unsigned char>(point);
    // A byte without a character is matched by its own number, as NameToDisk writes it: 0x81 goes
    // out as U+0081 and comes back as 0x81.
    for (unsigned i = 0; i < 32; ++i)
        if ((kCp1252High[i] ? kCp1252High[i] : 0x80 + i) == point) return static_cast<unsigned char>(0x80 + i);
    return 0;
}
}  // namespace

bool IsUtf8(std::string_view text) {
    const auto* c = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = c + text.size();
    while (c < end) {
        if (*c < 0x80) {
            ++c;
            continue;
        }
        int more;
        uint32_t point;
        if ((*c & 0xE0) == 0xC0) {
            more = 1, point = *c & 0x1F;
        } else if ((*c & 0xF0) == 0xE0) {
            more = 2, point = *c & 0x0F;
        } else if ((*c & 0xF8) == 0xF0) {
            more = 3, point = *c & 0x07;
        } else {
            return false;
        }
        // A sequence takes more + 1 bytes, so one cut off by the end is refused before any c[i]
        // beyond it is read.
        if (end - c <= more) return false;
        for (int i = 1; i <= more; ++i) {
            if ((c[i] & 0xC0) != 0x80) return false;
            point = point << 6 | (c[i] & 0x3F);
        }
        // The least code point each length may carry: C0 AF decodes to 0x2F, below 0x80, and is
        // refused as overlong.
        static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (point < kLeast[more] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        c += more + 1;
    }
    return true;
}

uint32_t Cp1252Character(unsigned char byte) { return byte >= 0xA0 || byte < 0x80 ? byte : kCp1252High[byte - 0x80]; }

bool HasNonAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

void AppendUtf8(std::string& out, uint32_t point) {
    // 0xE9 takes two bytes, C3 A9; 0x20AC takes three, E2 82 AC.
    if (point < 0x800) {
        out.push_back(char(0xC0 | point >> 6));
    } else {
        out.push_back(char(0xE0 | point >> 12));
        out.push_back(char(0x80 | (point >> 6 & 0x3F)));
    }
    out.push_back(char(0x80 | (point & 0x3F)));
}

std::string NameToDisk(std::string_view name) {
    if (!HasNonAscii(name) || IsUtf8(name)) return std::string(name);
    std::string out;
    out.reserve(name.size() * 2);
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
            continue;
        }
        AppendUtf8(out, Cp1252Character(c) ? Cp1252Character(c) : c);
    }
    return out;
}

std::string NameFromDisk(std::string_view name) {
    // A disk name of U+00C3 U+00A9 would shrink to the bytes C3 A9, themselves UTF-8 for U+00E9,
    // and lead back to another file; the last check keeps such a name as it is.
    if (!HasNonAscii(name) || !IsUtf8(name)) return std::string(name);
    std::string out;
    out.reserve(name.size());
    const auto* c = reinterpret_cast<const unsigned char*>(name.data());
    const auto* end = c + name.size();
    while (c < end) {
        int more;
        const unsigned char byte = Cp1252Byte(Decode(c, more));
        // One character outside the code page leaves the whole name in UTF-8, since a mix of both
        // encodings could not be converted back.
        if (!byte) return std::string(name);
        out.push_back(char(byte));
        c += more + 1;
    }
    // Bytes that are UTF-8 by chance would reach the disk unchanged, not as these.
    if (IsUtf8(out)) return std::string(name);
    return out;
}
