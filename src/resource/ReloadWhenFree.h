#pragma once
// A resource whose file changed under it (another language's folder enabled, say), or
// that a script unloads, is read again by its next user: unloaded now or, while it is
// in use, as its holders' last lock goes (HandleObjectInfo::ModifyLockCount); they keep
// pointers into it, so until then a lookup of its name finds what they hold. It never
// leaves the cache: every handle bound to its name reads the one object the cache holds.
#include <cstdint>

#include "resource/HandleObjectInfo.h"

// The record's flag of a reload waiting for its last lock: a bit of mFlags that
// HandleObjectInfo's own flags leave free.
inline constexpr uint32_t kReloadWhenFree = 0x8;

void ReloadWhenFree(HandleObjectInfo& record);
