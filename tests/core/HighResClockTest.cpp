#include "core/HighResClock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {
// Each read of the tick count advances it by 10 ticks, each read of the
// reference counter by gCounterStep counts at 1000 counts per second.
uint64_t gCycles = 0;
int64_t gCounter = 0;
int64_t gCounterStep = 1;
uint64_t FakeCycles() { return gCycles += 10; }
int64_t FakeCounter() { return gCounter += gCounterStep; }
int64_t FakeFrequency() { return 1000; }
}  // namespace

TEST(HighResClock, CalibratesOnFirstCallAndEvery64th) {
    gCycles = 0;
    gCounter = 0;
    gCounterStep = 1;
    HighResClock clock({FakeCycles, FakeCounter, FakeFrequency});
    EXPECT_EQ(clock.GetStartCycles(), 10u);
    EXPECT_DOUBLE_EQ(clock.GetStartSeconds(), 0.001);

    // Call 1 calibrates: 1 count (1 ms) over 10 ticks.
    double first = clock.GetSecondsPerCycle();
    EXPECT_DOUBLE_EQ(first, 0.0001);
    gCounterStep = 1000;  // from now on the counter runs faster
    for (int call = 2; call <= 64; ++call) EXPECT_EQ(clock.GetSecondsPerCycle(), first) << call;
    // Call 65 calibrates over the whole time since start: 1001 counts over 20 ticks.
    double second = clock.GetSecondsPerCycle();
    EXPECT_DOUBLE_EQ(second, 1.001 / 20);
    for (int call = 66; call <= 128; ++call) EXPECT_EQ(clock.GetSecondsPerCycle(), second) << call;
    EXPECT_NE(clock.GetSecondsPerCycle(), second);  // call 129
    EXPECT_EQ(clock.GetCallCount(), 129);
}

namespace {
uint64_t StillCycles() { return 5; }
}  // namespace

TEST(HighResClock, NoElapsedTickGivesTheReferenceTickNotInfinity) {
    gCounter = 0;
    HighResClock clock({StillCycles, FakeCounter, FakeFrequency});
    EXPECT_DOUBLE_EQ(clock.GetSecondsPerCycle(), 0.001);
}

TEST(HighResClock, GlobalClockMeasuresSeconds) {
    uint64_t a = ReadCycleCounter();
    timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
    uint64_t b = ReadCycleCounter();
    double seconds = double(b - a) * GetSecondsPerCycle();
    EXPECT_GE(seconds, 0.002);
    EXPECT_LT(seconds, 1.0);
}
