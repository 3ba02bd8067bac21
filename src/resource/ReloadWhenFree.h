#pragma once
// A resource whose file changed under it (another language's folder enabled, say) is
// read again by its next user: unloaded now or, while it is in use, taken out of the
// cache, so that a lookup of its name at once reads the file as it is now, while its
// holders keep theirs (they keep pointers into it). As their last lock goes
// (HandleObjectInfo::ModifyLockCount) it is unloaded, so that a handle still bound to
// it reads the file again too; with its last handle the record goes.
#include <cstdint>

#include "resource/HandleObjectInfo.h"

// The record's flag of a reload waiting for its last lock: a bit of mFlags that
// HandleObjectInfo's own flags leave free.
inline constexpr uint32_t kReloadWhenFree = 0x8;

void ReloadWhenFree(HandleObjectInfo& record);
