#pragma once
// A resource whose file changed under it (another language's folder enabled, say), or
// that a script unloads, is read again by its next user: unloaded now or, while it is
// in use, as its holders' last lock goes (HandleObjectInfo::ModifyLockCount); they keep
// pointers into it, so until then a lookup of its name finds what they hold. It never
// leaves the cache: every handle bound to its name reads the one object the cache holds.
#include <cstdint>

#include "resource/HandleObjectInfo.h"

// The record's flags of a reload or an unload waiting for the last lock: bits of mFlags
// that HandleObjectInfo's own flags leave free.
inline constexpr uint32_t kReloadWhenFree = 0x200;
inline constexpr uint32_t kUnloadWhenFree = 0x100;
// The record's flag of a purge asked inside its own load: the load holds what it
// reads, so the purge is carried out as the load ends (ObjCache::PurgeAfterLoad).
inline constexpr uint32_t kPurgeAfterLoad = 0x800;

// For a file that changed: what the holders have is stale, whoever else uses it meanwhile.
void ReloadWhenFree(HandleObjectInfo& record);
// For a script's unload: what the holders have is the current object, so a new use of
// it before they let go (its name taken as a handle, a script naming it: to load it,
// change it or save it) wants it kept, and cancels the unload (UseAgain). Else a change
// made meanwhile would be dropped with it.
void UnloadWhenFree(HandleObjectInfo& record);
inline void UseAgain(HandleObjectInfo& record) { record.ClearFlags(kUnloadWhenFree); }
