#pragma once
// The game-logic property set: where a game keeps its story state as keys,
// tested and written by rules through their "Game Logic" items. One global
// handle reaches it; it normally names the runtime set
// "runtime_game_logic.prop", whose one parent is the set the preference
// "Default Game Logic Properties" names.
#include "core/String.h"
#include "resource/HandleBase.h"

class Agent;
class PropertySet;

// The game-logic handle; rules bind to its value when made or read.
Handle<PropertySet>& GetGameLogicPropertiesHandle();
// Start-up: the runtime set, with the preference's set as its parent.
void InitGameLogicProperties();
// Shutdown: the handle becomes empty.
void ReleaseGameLogicProperties();
// Makes `parent` the game-logic set's one parent, dropping the set's own keys,
// unless it is that set or one of its ancestors already.
void GameLogicSet(const Handle<PropertySet>& parent);
// Removes the game-logic set's parents and own keys.
void GameLogicClear();
// The agent's runtime set becomes the game-logic set.
void GameLogicSetAgent(Agent* agent);
// The preference "Default Game Logic Properties", made empty in the preference
// set when no set of its chain has it.
String GetDefaultGameLogicPropertiesName();
