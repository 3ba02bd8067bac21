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

void DebugOutput(const char* text) {
    if (!IsDebugOutputEnabled() || !text) return;
    std::fputs(text, stderr);
}
