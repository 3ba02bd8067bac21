/*
 * Measures how many seconds one tick lasts by comparing two counters: Calibrate divides the
 * reference seconds gone by since construction by the ticks gone by in that span. The system
 * source feeds both from the monotonic clock in nanoseconds, so its result stays close to 1e-9.
 */
#include "core/HighResClock.h"

#include <ctime>

namespace {
int64_t MonotonicNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
uint64_t SystemCycles() { return uint64_t(MonotonicNanoseconds()); }
int64_t SystemFrequency() { return 1000000000; }
}  // namespace

uint64_t ReadCycleCounter() { return SystemCycles(); }

HighResClock::Source HighResClock::SystemSource() { return {SystemCycles, MonotonicNanoseconds, SystemFrequency}; }

HighResClock::HighResClock(const Source& source) : mSource(source) {
    mStartCycles = mSource.readCycles();
    mFrequency = mSource.readFrequency();
    mSecondsPerTick = 1.0 / double(mFrequency);
    // Scaled with mSecondsPerTick, so the frequency has to be read first.
    mStartSeconds = double(mSource.readCounter()) * mSecondsPerTick;
}

void HighResClock::Calibrate() {
    mFrequency = mSource.readFrequency();
    mSecondsPerTick = 1.0 / double(mFrequency);
    uint64_t cycles = mSource.readCycles();
    double seconds = double(mSource.readCounter()) * mSecondsPerTick;
    // With no tick elapsed yet the ratio is undefined; the reference tick
    // length is the best estimate then.
    if (cycles == mStartCycles) mSecondsPerCycle = mSecondsPerTick;
    else mSecondsPerCycle = (seconds - mStartSeconds) / double(cycles - mStartCycles);
}

double HighResClock::GetSecondsPerCycle() {
    // Tested before the increment, so a count of 0 calibrates and the first caller doesn't get the
    // initial 0.0.
    if (mCallCount % 64 == 0) Calibrate();
    ++mCallCount;
    return mSecondsPerCycle;
}

namespace {
// Prioritised objects are constructed before static objects without a priority, whose constructors
// can therefore use this clock.
__attribute__((init_priority(1010))) HighResClock gHighResClock;
}

HighResClock& GetHighResClock() { return gHighResClock; }
double GetSecondsPerCycle() { return gHighResClock.GetSecondsPerCycle(); }
