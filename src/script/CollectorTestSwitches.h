#pragma once
// Probes for the engine's tests: the metatables the collector's walks look at (each walk
// puts the finalizers' routine in place of every game's "__gc", Collector.cpp), so that a
// test holds the state's close to work that grows with the values it holds, not with
// their square, by counting it instead of timing it. Compiled into test builds only
// (ENGINE_TESTS) and never installed: Collector counts only where ENGINE_TEST_SWITCHES is
// defined.
#include <cstdint>

namespace CollectorTestSwitches {
// Metatables looked at by the collector's walks so far.
uint64_t MetatablesLookedAt();
// Collector's own: one more.
void CountMetatableLookedAt();
}  // namespace CollectorTestSwitches
