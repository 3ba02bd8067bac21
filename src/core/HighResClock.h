#pragma once
// Turns the tick count callers read with ReadCycleCounter into seconds: read
// it at two moments and multiply the difference by GetSecondsPerCycle().
#include <cstdint>

// The engine's high-resolution tick count (the monotonic system clock).
uint64_t ReadCycleCounter();

class HighResClock {
public:
    // Where the clock reads its ticks and the reference counter; replaceable
    // so the calibration can be checked against known counts.
    struct Source {
        uint64_t (*readCycles)();
        int64_t (*readCounter)();
        int64_t (*readFrequency)();  // reference counts per second
    };
    static Source SystemSource();

    HighResClock() : HighResClock(SystemSource()) {}
    explicit HighResClock(const Source& source);

    // Measures seconds per tick over the whole time since the clock was built.
    void Calibrate();
    // Calibrates on the 1st call and every 64th after it, else returns the
    // last value.
    double GetSecondsPerCycle();

    uint64_t GetStartCycles() const { return mStartCycles; }
    double GetStartSeconds() const { return mStartSeconds; }
    int GetCallCount() const { return mCallCount; }

private:
    Source mSource;
    uint64_t mStartCycles = 0;
    double mStartSeconds = 0.0;
    double mSecondsPerCycle = 0.0;
    int32_t mCallCount = 0;
    int64_t mFrequency = 0;  // reference counts per second; 0 until queried
    double mSecondsPerTick = 0.0;
};

// The process-wide clock, built by a static initialiser right after the pools.
HighResClock& GetHighResClock();
double GetSecondsPerCycle();
