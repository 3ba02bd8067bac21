#pragma once
// A resource whose file changed under it (another language's folder enabled, say) is
// read again by its next user: unloaded now or, while it is in use, as its last lock
// goes (HandleObjectInfo::ModifyLockCount), since its holders keep pointers into it
// until then.
#include <cstdint>

#include "resource/HandleObjectInfo.h"

// The record's flag of a reload waiting for its last lock: a bit of mFlags that
// HandleObjectInfo's own flags leave free.
inline constexpr uint32_t kReloadWhenFree = 0x8;

void ReloadWhenFree(HandleObjectInfo& record);
