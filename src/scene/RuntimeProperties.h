#pragma once
// Runtime property sets: sets made while the game runs and backed by no file
// (the game-logic set, agents' runtime properties, rules' state, and any set a
// script asks for by name). They live in the object cache under their names,
// so whatever names one shares it; they carry property flag 0x10 and their
// cache entries are not purgeable and only in memory: a script's Unload or
// purge of one leaves it with its keys, and only ClearRuntimeProperties (or a
// scene letting go of an agent's empty set) drops one.
#include "core/String.h"
#include "resource/HandleBase.h"

class PropertySet;

// The runtime set of that name (names compare without regard to case), made
// empty when the cache has no usable set of the name. A name the cache holds as
// another class gives the empty handle and a report.
Handle<PropertySet> GetRuntimeProperties(const String& name);

// Every runtime set of the cache that nothing else holds is purged; the others
// lose their own keys and keep their identity and parents. Sets read from files
// are left alone.
void ClearRuntimeProperties();
