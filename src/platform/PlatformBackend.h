#pragma once
// Which implementation stands behind the platform layer's interfaces (window and
// queue, clock, message boxes, input). The headless one is the default and the only
// one tests use; a real one is chosen by the VQ_PLATFORM setting, never by the
// engine's command line.
//
// VQ_PLATFORM: "headless" (default) or "sdl" (a real window; only in builds made
// with SDL2, which define VQ_PLATFORM_HAVE_SDL). Letter case is ignored. An unknown
// value, or a backend this build lacks, is reported on standard error and the
// headless backend is used.
#include <string>

enum class PlatformBackend { Headless, Sdl };

inline constexpr const char* kPlatformSetting = "VQ_PLATFORM";

// The backend's setting value: "headless" or "sdl".
const char* PlatformBackendName(PlatformBackend backend);
// True when this build holds the backend.
bool IsPlatformBackendBuilt(PlatformBackend backend);

// The backend a setting value asks for (null or empty: headless). When the value is
// unknown or names a backend this build lacks, `problem` receives the report and
// headless is returned; otherwise `problem` is left empty.
PlatformBackend ChoosePlatformBackend(const char* value, std::string& problem);

// The backend in force: the test harness's choice when one is set, else the setting's,
// read (and any problem reported) once.
PlatformBackend GetPlatformBackend();
// The test harness's choice; a backend this build lacks is refused (false).
bool SetPlatformBackendOverride(PlatformBackend backend);
// Back to the setting's choice.
void ClearPlatformBackendOverride();
