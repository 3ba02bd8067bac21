#include "core/StringTestSwitches.h"

namespace {
// Per thread: what another thread compares meanwhile is no part of the work counted.
thread_local uint64_t tCompares = 0;
}  // namespace

uint64_t StringTestSwitches::Compares() { return tCompares; }

void StringTestSwitches::CountCompare() { ++tCompares; }
