#include "platform/DebugOutput.h"

#include "platform/NameEncoding.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {
// VQ_DEBUG_OUTPUT, read once: unset or empty, "0", "all" (any letter case), or anything else.
enum class Setting { Unset, Off, On, All };
Setting ReadSetting() {
    static const Setting setting = [] {
        const char* v = std::getenv("VQ_DEBUG_OUTPUT");
        if (!v || !*v) return Setting::Unset;
        if (std::strcmp(v, "0") == 0) return Setting::Off;
        return strcasecmp(v, "all") == 0 ? Setting::All : Setting::On;
    }();
    return setting;
}
}  // namespace

bool IsDebugOutputEnabled() { return ReadSetting() == Setting::On || ReadSetting() == Setting::All; }
bool IsDebugOutputAll() { return ReadSetting() == Setting::All; }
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
        } else if (const uint32_t point = Cp1252Character(c)) {
            AppendUtf8(out, point);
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
