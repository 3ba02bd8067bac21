#pragma once
// The script value conversion to scenes, beside the other conversions of the
// script host (script/ScriptConversions.h) but kept with the scenes it reads.
#include "core/Ptr.h"

struct lua_State;
class Scene;

namespace ScriptManager {

// The scene a script value stands for: a name or number (its extension made
// "scene", loaded when it is not), a scene resource's table, a scene's table, or
// any agent (its scene); null otherwise. Only the conversions it uses report.
Ptr<Scene> ToScene(lua_State* L, int index);

}  // namespace ScriptManager
