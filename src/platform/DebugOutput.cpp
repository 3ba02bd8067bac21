#include "platform/DebugOutput.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// VQ_DEBUG_OUTPUT, read once: unset or empty, "0", or anything else.
enum class Setting { Unset, Off, On };
Setting ReadSetting() {
    static const Setting setting = [] {
        const char* v = std::getenv("VQ_DEBUG_OUTPUT");
        if (!v || !*v) return Setting::Unset;
        return std::strcmp(v, "0") == 0 ? Setting::Off : Setting::On;
    }();
    return setting;
}
}  // namespace

bool IsDebugOutputEnabled() { return ReadSetting() == Setting::On; }
bool IsDebugOutputSilenced() { return ReadSetting() == Setting::Off; }

namespace {
std::string* gCapture = nullptr;
}

void SetDebugOutputCapture(std::string* capture) { gCapture = capture; }

void DebugOutput(const char* text) {
    if (IsDebugOutputEnabled())
        DebugOutputShown(text);
    else if (text && gCapture)
        gCapture->append(text);
}

void DebugOutputShown(const char* text) {
    if (!text) return;
    if (gCapture) gCapture->append(text);
    // Reports carry names read from files.
    WriteEscaped(stderr, text);
}

void DebugOutputShownLine(std::string_view text, bool turnSeparators) {
    if (gCapture) gCapture->append(text).push_back('\n');
    std::string line = EscapedText(text, true, turnSeparators);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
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
        if (end - c <= more) return false;
        for (int i = 1; i <= more; ++i) {
            if ((c[i] & 0xC0) != 0x80) return false;
            point = point << 6 | (c[i] & 0x3F);
        }
        static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (point < kLeast[more] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        c += more + 1;
    }
    return true;
}

// Windows-1252's bytes 0x80 to 0x9F as Unicode; 0 where the code page has no character.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void PutUtf8(std::string& out, uint32_t point) {
    if (point < 0x800) {
        out.push_back(char(0xC0 | point >> 6));
    } else {
        out.push_back(char(0xE0 | point >> 12));
        out.push_back(char(0x80 | (point >> 6 & 0x3F)));
    }
    out.push_back(char(0x80 | (point & 0x3F)));
}

void PutEscaped(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.append("\\x").push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
}

}  // namespace

std::string EscapedText(std::string_view text, bool oneLine, bool turnSeparators) {
    // The game's texts are in the fonts' code page, Windows-1252; a text that is UTF-8
    // already (a name from the system) stays as it is.
    const bool utf8 = IsUtf8(text);
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && (oneLine || (c != '\n' && c != '\t'))) || c == 0x7f) {
            PutEscaped(out, c);
        } else if (c == '\\' && turnSeparators) {
            // The engine's own path separator: paths read as the system writes them.
            out.push_back('/');
        } else if (c < 0x80 || utf8) {
            out.push_back(char(c));
        } else if (const uint32_t point = c >= 0xA0 ? c : kCp1252High[c - 0x80]) {
            PutUtf8(out, point);
        } else {
            PutEscaped(out, c);
        }
    }
    return out;
}

void WriteEscaped(std::FILE* out, const char* text) {
    if (text) WriteEscaped(out, std::string_view(text), false);
}

void WriteEscaped(std::FILE* out, std::string_view text, bool oneLine, bool turnSeparators) {
    // One write: a long report is not handed to an unbuffered stream byte by byte.
    const std::string escaped = EscapedText(text, oneLine, turnSeparators);
    std::fwrite(escaped.data(), 1, escaped.size(), out);
}
