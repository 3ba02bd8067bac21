#include "platform/DebugOutput.h"

#include "platform/NameEncoding.h"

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

void DebugOutputShownLine(std::string_view text) {
    if (gCapture) gCapture->append(text).push_back('\n');
    WriteEscaped(stderr, text, true);
    std::fputc('\n', stderr);
}

namespace {

void PutUtf8(std::FILE* out, uint32_t point) {
    if (point < 0x800) {
        std::fputc(int(0xC0 | point >> 6), out);
    } else {
        std::fputc(int(0xE0 | point >> 12), out);
        std::fputc(int(0x80 | (point >> 6 & 0x3F)), out);
    }
    std::fputc(int(0x80 | (point & 0x3F)), out);
}

}  // namespace

void WriteEscaped(std::FILE* out, const char* text) {
    if (text) WriteEscaped(out, std::string_view(text), false);
}

void WriteEscaped(std::FILE* out, std::string_view text, bool oneLine) {
    // The game's texts are in the fonts' code page, Windows-1252; a text that is UTF-8
    // already (a name from the system) stays as it is.
    const bool utf8 = IsUtf8(text);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && (oneLine || (c != '\n' && c != '\t'))) || c == 0x7f) {
            std::fprintf(out, "\\x%02x", c);
        } else if (c == '\\') {
            // The engine's own path separator: paths read as the system writes them.
            std::fputc('/', out);
        } else if (c < 0x80 || utf8) {
            std::fputc(c, out);
        } else if (const uint32_t point = Cp1252Character(c)) {
            PutUtf8(out, point);
        } else {
            std::fprintf(out, "\\x%02x", c);
        }
    }
}
