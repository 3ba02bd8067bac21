/*
 * Defines the shared call points through which code reaches parts of the engine by signature
 * instead of by a direct link to their implementation. Each object pairs a function signature with
 * the name of the operation and a phrase for the part that supplies it. Four script seams also
 * receive a ScriptManager function when they are constructed, while the others start with only the
 * two texts. The reporting function turns such a pair of texts into one console line.
 */
#include "app/Seams.h"

#include "app/Console.h"
#include "resource/HandleBase.h"
#include "resource/PropertySet.h"
#include "script/ScriptConversions.h"
#include "script/ScriptObject.h"

// The caller owns the flag, so silence is kept per flag and not per name: two callers with
// separate flags each get their line. With the cursor seam's texts the line reads "Not built yet:
// GameEngine::ShowCursor (filled by the frame loop)". Both texts are printed with %s and must be
// zero-terminated strings.
void SeamReportUnfilled(const char* name, const char* filledBy, bool& reported) {
    if (reported) return;
    // Set before the report goes out, so a call that comes back here with the same flag while the
    // console is writing returns at once instead of recursing.
    reported = true;
    ConsoleReportf(0, nullptr, "Not built yet: %s (filled by %s)", name, filledBy);
}

namespace Seams {

Seam<Handle<PropertySet>()> GetPrefs{"GameEngine::GetPrefs", "the application start-up"};

Seam<bool(bool)> GameEngineShowCursor{"GameEngine::ShowCursor", "the frame loop"};

Seam<void()> ClearRuntimeProperties{"ClearRuntimeProperties", "the scenes and game logic"};

Seam<void()> PlaybackControllerCollectUnreferenced{"PlaybackController::CollectUnreferenced",
                                                   "the playback controllers"};

Seam<void(PlaybackController*, int)> PlaybackControllerModifyRefCount{"PtrModifyRefCount of a PlaybackController",
                                                                      "the playback controllers"};
Seam<FunctionList*(PlaybackController*)> PlaybackControllerEndCallbacks{
    "PlaybackController's completion callbacks", "the playback controllers"};

Seam<void()> DialogManagerClearAll{"DialogManager::ClearAll", "the dialog manager"};
Seam<FunctionList*(int)> DialogInstanceEndCallbacks{"DialogManager::FindInstance, its end callbacks",
                                                    "the dialog manager"};

Seam<const ScriptAgentAccess*()> ScriptAgents{"FindAgent, Agent's class, name and property set",
                                              "the nodes and agents"};

// The value arrives as an untyped pointer, so the description beside it is the only parameter that
// can tell what it points to.
Seam<bool(lua_State*, const void*, MetaClassDescription*)> ScriptPushPlaybackController{
    "ScriptManager::PushValue of a PlaybackController", "the play clocks"};
Seam<bool(lua_State*, const void*, MetaClassDescription*)> ScriptPushAnimOrChore{
    "ScriptManager::PushValue of an AnimOrChore", "the mixers and AnimOrChore"};
Seam<bool(lua_State*, PropertySet*, const String&, MetaClassDescription*, int)> ScriptSetAnimOrChoreKey{
    "ScriptManager::SetPropertyKeyValue of an AnimOrChore key", "the mixers and AnimOrChore"};

// The third initializer is a function's address, which is fixed without running any code, so it
// does not depend on the order in which source files set up their globals.
Seam<void()> ScriptObjectsReleaseAll{"ScriptObject::Clear of every script object", "the script objects",
                                     &ScriptManager::ReleaseAllScriptObjects};

Seam<Handle<PropertySet>(lua_State*, int)> ScriptPropertySetOfTable{"ScriptManager::ToScriptObject (property set)",
                                                                    "the script objects",
                                                                    &ScriptManager::PropertySetOfTable};
Seam<int(lua_State*, Handle<PropertySet>, String)> ScriptPushPropertyKeyValue{
    "ScriptManager::PushPropertyKeyValue", "the script value conversions", &ScriptManager::PushPropertyValue};
Seam<void(lua_State*, Handle<PropertySet>, String, int)> ScriptSetPropertyKeyValue{
    "ScriptManager::SetPropertyKeyValue", "the script value conversions", &ScriptManager::SetPropertyFromArg};

}  // namespace Seams
