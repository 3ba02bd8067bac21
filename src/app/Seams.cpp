#include "app/Seams.h"

#include "app/Console.h"
#include "resource/HandleBase.h"
#include "resource/PropertySet.h"

void SeamReportUnfilled(const char* name, const char* filledBy, bool& reported) {
    if (reported) return;
    reported = true;
    ConsoleReportf(0, nullptr, "Not built yet: %s (filled by %s)", name, filledBy);
}

namespace Seams {

Seam<Handle<PropertySet>()> GetPrefs{"GameEngine::GetPrefs", "the application start-up"};

Seam<void()> ClearRuntimeProperties{"ClearRuntimeProperties", "the scenes and game logic"};

Seam<void()> PlaybackControllerCollectUnreferenced{"PlaybackController::CollectUnreferenced",
                                                   "the playback controllers"};

Seam<void()> DialogManagerClearAll{"DialogManager::ClearAll", "the dialog manager"};

Seam<void()> ScriptObjectsReleaseAll{"ScriptObject::Clear of every script object", "the script objects"};
Seam<void()> ScriptThreadsUnlinkAll{"ScriptManager::UnlinkThread of every script thread", "the script threads"};

Seam<Handle<PropertySet>(lua_State*, int)> ScriptPropertySetOfTable{"ScriptManager::ToScriptObject (property set)",
                                                                    "the script objects"};
Seam<int(lua_State*, Handle<PropertySet>, String)> ScriptPushPropertyKeyValue{
    "ScriptManager::PushPropertyKeyValue", "the script value conversions"};
Seam<void(lua_State*, Handle<PropertySet>, String, int)> ScriptSetPropertyKeyValue{
    "ScriptManager::SetPropertyKeyValue", "the script value conversions"};

}  // namespace Seams
