/*
 * Defines the one counter that every caller in the process shares.
 */
#include "platform/FileChangeCount.h"

std::atomic<uint64_t> gFileChangeCount{0};
