/*
 * Settles which platform backend is in force: the override when one is set, else the environment
 * setting. ChoosePlatformBackend only hands its complaint back as text; GetPlatformBackend is what
 * prints it. The setting is read on the first call that finds no override, and the answer is kept
 * from then on.
 */
#include "platform/PlatformBackend.h"

#include "core/Ascii.h"
#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

std::optional<PlatformBackend> gOverride;

} // namespace

const char* PlatformBackendName(PlatformBackend backend) {
    return backend == PlatformBackend::Sdl ? "sdl" : "headless";
}

bool IsPlatformBackendBuilt(PlatformBackend backend) {
    switch (backend) {
    case PlatformBackend::Headless: return true;
    case PlatformBackend::Sdl:
#ifdef VQ_PLATFORM_HAVE_SDL
        return true;
#else
        return false;
#endif
    }
    return false;
}

PlatformBackend ChoosePlatformBackend(const char* value, std::string& problem) {
    problem.clear();
    if (!value || !*value) return PlatformBackend::Headless;
    for (PlatformBackend b : {PlatformBackend::Headless, PlatformBackend::Sdl}) {
        if (!AsciiEqualNoCase(value, PlatformBackendName(b))) continue;
        if (IsPlatformBackendBuilt(b)) return b;
        // A known name that is not built ends the search here, so it gets its own report instead
        // of the unknown-backend one.
        problem = std::string(kPlatformSetting) + ": the \"" + PlatformBackendName(b) +
                  "\" backend is not part of this build; using \"headless\"";
        return PlatformBackend::Headless;
    }
    problem = std::string(kPlatformSetting) + ": unknown backend \"" + value +
              "\" (known: \"headless\", \"sdl\"); using \"headless\"";
    return PlatformBackend::Headless;
}

PlatformBackend GetPlatformBackend() {
    if (gOverride) return *gOverride;
    // The initialiser of a local static runs once, so later changes to the environment have no
    // effect and a problem is printed a single time.
    static const PlatformBackend fromSetting = [] {
        std::string problem;
        const PlatformBackend b = ChoosePlatformBackend(std::getenv(kPlatformSetting), problem);
        // A setting the user got wrong must be seen even with debug output off.
        if (!problem.empty()) {
            WriteEscaped(stderr, problem.c_str());
            std::fputc('\n', stderr);
        }
        return b;
    }();
    return fromSetting;
}

bool SetPlatformBackendOverride(PlatformBackend backend) {
    if (!IsPlatformBackendBuilt(backend)) return false;
    gOverride = backend;
    return true;
}

void ClearPlatformBackendOverride() { gOverride.reset(); }
