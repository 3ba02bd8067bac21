#pragma once
// The millisecond clock the frame loop measures with, and its sleep. Readings are
// unsigned 32-bit and wrap; take differences with ClockElapsedMs.
#include <cstdint>

class PlatformClock {
public:
    virtual ~PlatformClock() = default;
    // The clock in force; the headless one until a backend installs another.
    static PlatformClock& Get();
    // Installs a clock (not owned); null restores the headless one.
    static void Set(PlatformClock* clock);

    virtual uint32_t NowMs() = 0;
    // Sleeps; 0 only gives up the rest of the time slice.
    virtual void SleepMs(uint32_t milliseconds) = 0;
};

// Milliseconds from `earlier` to `now`, right across a wrap of the clock.
constexpr uint32_t ClockElapsedMs(uint32_t now, uint32_t earlier) { return now - earlier; }

// A virtual clock that moves only by its sleeps, so runs repeat exactly. It starts far
// above one second: the frame loop's first measurement (from 0) reads as a stall.
class HeadlessClock final : public PlatformClock {
public:
    static constexpr uint32_t kStartMs = 3600000; // an hour after the origin

    static HeadlessClock& Instance();
    uint32_t NowMs() override { return mNow; }
    void SleepMs(uint32_t milliseconds) override { mNow += milliseconds; }
    // Sets the reading, e.g. just below a wrap.
    void SetNowMs(uint32_t now) { mNow = now; }
    void Reset() { mNow = kStartMs; }

private:
    uint32_t mNow = kStartMs;
};

// The system's monotonic clock, for backends with a real display.
class SystemClock final : public PlatformClock {
public:
    uint32_t NowMs() override;
    void SleepMs(uint32_t milliseconds) override;
};
