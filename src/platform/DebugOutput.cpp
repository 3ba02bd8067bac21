#include "platform/DebugOutput.h"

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

void WriteEscaped(std::FILE* out, const char* text) {
    if (!text) return;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        if ((*c < 0x20 && *c != '\n' && *c != '\t') || *c == 0x7f)
            std::fprintf(out, "\\x%02x", *c);
        else
            std::fputc(*c, out);
    }
}
