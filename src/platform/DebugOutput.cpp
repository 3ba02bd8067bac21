#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool IsDebugOutputEnabled() {
    static const bool enabled = [] {
        const char* v = std::getenv("VQ_DEBUG_OUTPUT");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return enabled;
}

namespace {
std::string* gCapture = nullptr;
}

void SetDebugOutputCapture(std::string* capture) { gCapture = capture; }

void DebugOutput(const char* text) {
    if (!text) return;
    if (gCapture) gCapture->append(text);
    if (!IsDebugOutputEnabled()) return;
    std::fputs(text, stderr);
}
