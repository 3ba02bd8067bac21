#include "script/CollectorTestSwitches.h"

namespace {
// The script state is the main thread's alone.
uint64_t gMetatablesLookedAt = 0;
}  // namespace

uint64_t CollectorTestSwitches::MetatablesLookedAt() { return gMetatablesLookedAt; }

void CollectorTestSwitches::CountMetatableLookedAt() { ++gMetatablesLookedAt; }
