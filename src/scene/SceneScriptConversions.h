#pragma once
// The script value conversion to scenes, beside the other conversions of the
// script host (script/ScriptConversions.h) but kept with the scenes it reads.
#include "core/Ptr.h"
#include "resource/HandleBase.h"

struct lua_State;
class Scene;
class ScriptFrame;
class String;

// Whether `name` can name an agent a script makes, adds to a scene or renames
// (Agent::NameFault); if not, reports why on "ScriptError" at the script's place
// (an empty name is what a missing name gives).
bool AcceptAgentName(ScriptFrame& frame, const String& name);

namespace ScriptManager {

// The scene a script value stands for: a name or number (its extension made
// "scene", loaded when it is not), a scene resource's table, a scene's table, or
// any agent (its scene); null otherwise. Only the conversions it uses report.
Ptr<Scene> ToScene(lua_State* L, int index);
// The scene a scene handle argument stands for: a name (an open scene of the
// name first, as ToScene takes it) or a scene resource's table; null otherwise.
// `hold` keeps a scene that is not open loaded while the caller uses it.
Scene* ToSceneOfHandle(lua_State* L, int index, Handle<Scene>& hold);

}  // namespace ScriptManager
