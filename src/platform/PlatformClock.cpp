/*
 * Hands out the installed clock, or the headless one while none is set, and implements the real
 * clock on the system's monotonic time.
 */
#include "platform/PlatformClock.h"

#include "platform/PlatformError.h"

#include <ctime>
#include <sched.h>

namespace {
PlatformClock* gClock = nullptr;
}

PlatformClock& PlatformClock::Get() { return gClock ? *gClock : HeadlessClock::Instance(); }

void PlatformClock::Set(PlatformClock* clock) { gClock = clock; }

HeadlessClock& HeadlessClock::Instance() {
    static HeadlessClock* clock = new HeadlessClock; // outlives static destruction
    return *clock;
}

uint32_t SystemClock::NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Summed in 64 bits and then cut to 32, so the reading wraps after 2^32 ms, about 49.7 days.
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void SystemClock::SleepMs(uint32_t milliseconds) {
    if (milliseconds == 0) sched_yield();
    else PlatformSleepMs(milliseconds);
}
