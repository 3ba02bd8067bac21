/*
 * Keeps one atomic tally that threads may raise together; relaxed order suffices, as no other data
 * hangs on it.
 */
#include "platform/PlatformFolderTestSwitches.h"

#include <atomic>

namespace {
std::atomic<uint64_t> gFileStates{0};
}  // namespace

uint64_t PlatformFolderTestSwitches::FileStates() { return gFileStates.load(std::memory_order_relaxed); }

void PlatformFolderTestSwitches::CountFileState() { gFileStates.fetch_add(1, std::memory_order_relaxed); }
