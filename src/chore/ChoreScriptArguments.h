#pragma once
// Argument helpers shared by the "LuaChore" editing functions.
#include <cmath>

#include "chore/Chore.h"
#include "resource/HandleBase.h"

struct lua_State;

namespace ChoreScript {

// The chore at stack slot `index` (held by `handle` while the function works);
// null when it cannot be reached.
Chore* ReadChore(lua_State* L, int index, Handle<Chore>& handle);
// Track `id` of a reached chore; null for ids outside its list.
ChoreResource* TrackOf(Chore* chore, int id);
// Times, lengths and amounts that are not finite would break the sorted
// blocks: they are refused like a missing chore.
inline bool Finite(float value) { return std::isfinite(value); }

} // namespace ChoreScript
