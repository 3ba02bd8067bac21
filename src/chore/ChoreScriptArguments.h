#pragma once
// Argument helpers shared by the "LuaChore" editing functions.
#include "chore/Chore.h"
#include "core/Map.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "resource/HandleBase.h"

struct lua_State;
class PlaybackController;

namespace ChoreScript {

// The chore at stack slot `index`, locked by `handle` while the function works: a load it
// runs may run a game's script (a loading call, a thread its movie's end wakes) that
// unloads or purges the chore, which then goes once the function lets go. Null when it
// cannot be reached.
Chore* ReadChore(lua_State* L, int index, HandleLock<Chore>& handle);
// Track `id` of a reached chore; null for ids outside its list.
ChoreResource* TrackOf(Chore* chore, int id);

// What follows the chore among a play function's arguments: the controller priority
// (a number truncated, 100 when left out; given, nil is said by the number reader) and pairs
// of current and new agent names read as texts (a later pair for the same name wins; an
// odd last argument is ignored).
struct PlayArguments {
    static constexpr int kDefaultPriority = 100;
    int priority = kDefaultPriority;
    Map<String, String> remap;
};
// The priority at stack slot `first` and the pairs after it, of the `count` arguments.
PlayArguments ReadPlayArguments(lua_State* L, int first, int count);
// The chore played on a new controller, started and not looping.
Ptr<PlaybackController> PlayOnNewController(Chore& chore, const PlayArguments& arguments);

} // namespace ChoreScript
