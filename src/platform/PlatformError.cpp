#include "platform/PlatformError.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {
thread_local int tLastError = 0;
}

void PlatformSetLastError(int code) { tLastError = code; }
void PlatformCaptureError() { tLastError = errno; }
int PlatformGetLastError() { return tLastError; }

bool PlatformIsMediaError(int code) {
    switch (code) {
    case EIO:         // read fault
    case ENXIO:       // bad unit
    case ENODEV:      // device not ready
    case ENOMEDIUM:   // no disc in the drive
    case EMEDIUMTYPE: // wrong disc
    case ESTALE:      // the mount under an open path went away
        return true;
    default:
        return false;
    }
}

bool PlatformIsMediaError() { return PlatformIsMediaError(tLastError); }

std::string PlatformErrorText() {
    char buf[256];
    // GNU strerror_r returns the text, possibly not in buf.
    const char* text = strerror_r(tLastError, buf, sizeof buf);
    return text ? std::string(text) : std::string();
}

void PlatformSleepMs(unsigned milliseconds) {
    timespec ts{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
