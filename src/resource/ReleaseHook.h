#pragma once
// Told when a cached record lets go of its object: unloaded, replaced, freed with its record,
// or left behind as the record leaves the cache. For a class whose objects the cache does not
// own (they live inside another resource) and that must find every record pointing at one,
// in the cache or not, before that resource goes.
#include "resource/HandleObjectInfo.h"

using ReleaseHook = void (*)(HandleObjectInfo& record, void* object);

// One hook per class; null removes it.
void SetReleaseHook(MetaClassDescription* classDescription, ReleaseHook hook);
// Runs the hook of the record's class for `object`, when the record is cached (or was, and
// still counts as such) and has one.
void TellRelease(HandleObjectInfo& record, void* object);
