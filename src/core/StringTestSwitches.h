#pragma once
// Probes for the engine's tests: the compares of two texts that String makes, so that a
// test holds work that must grow with what there is, not with its square (a scene of
// thousands of agents closed, each agent's name looked up rather than compared with every
// other), by counting it instead of timing it. Compiled into test builds only
// (ENGINE_TESTS) and never installed: String counts only where ENGINE_TEST_SWITCHES is
// defined.
#include <cstdint>

namespace StringTestSwitches {
// Compares of two texts made on this thread so far: compare, ==, <=> and IsEqualNoCase
// (an ordered map of names compares through them too).
uint64_t Compares();
// String's own: one compare more.
void CountCompare();
}  // namespace StringTestSwitches
