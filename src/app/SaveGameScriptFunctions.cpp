// "LuaMisc" script functions of save games and game flow: writing saves and
// reading their pictures, loading a save, a new game or another script, the
// script name saves record, and the runtime property sets saves carry. Loads
// and script changes are only requested here; the frame loop carries them out.
#include "app/GameWindow.h"
#include "core/FrameClock.h"
#include "core/Seams.h"
#include "resource/FileSysBase.h"
#include "resource/HandleBase.h"
#include "scene/RuntimeProperties.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

SCRIPT_FUNCTION_FILE(SaveGameScriptFunctions)

namespace {

// The extension of save-game files.
constexpr const char* kSaveExtension = "save";
// Between a numbered save's base name and its number.
constexpr const char* kNumberSeparator = " - ";
// The frame loop skips this many renders at least after a load request.
constexpr int kLoadRenderDelay = 3;

// hasImage: true unless exactly two arguments are given, then the second's truth.
bool HasImageArgument(lua_State* L, int count) { return count == 2 ? lua_toboolean(L, 2) != 0 : true; }

// The decimal number at the start of `text` as atoi reads it (leading blanks, a
// sign, digits; 0 when there are none), held within int.
int LeadingNumber(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = std::min(value * 10 + (*text - '0'), (long long)INT_MAX + 1);
    value = negative ? -value : value;
    return int(std::clamp(value, (long long)INT_MIN, (long long)INT_MAX));
}

// The number of a numbered save: what follows its last " - ", read as atoi does.
int SaveNumberOf(const String& fileName) {
    const std::string name(fileName.c_str(), fileName.size());
    const size_t at = name.rfind(kNumberSeparator);
    return LeadingNumber(at == std::string::npos ? name.c_str() : name.c_str() + at + 3);
}

// The highest number among the current folder's files that match `mask`.
long long HighestSaveNumber(FileSysBase& files, const String& mask) {
    long long highest = 0;
    for (String name = files.FindFirstFile(mask); !name.empty(); name = files.FindNextFile(mask))
        highest = std::max<long long>(highest, SaveNumberOf(name));
    return highest;
}

// Pushes the resource of `handle` (loaded when needed) as its script object, else nil.
void PushResourceOrNil(lua_State* L, const HandleBase& handle) {
    if (!handle.GetHandleObjectPointer() || ScriptManager::PushHandle(L, handle) == 0) lua_pushnil(L);
}

void SelectProjectFolder() {
    if (FileSysBase* files = FileSysBase::Get()) files->SelectSpecialDirectory(FileSysBase::kProjectFolder);
}

}  // namespace

SCRIPT_FUNCTION(LuaMisc, 13, CacheSaveGameImage, "nil CacheSaveGameImage()", "") {
    if (!frame.Accept(0)) return 0;
    Seams::CacheSaveGameImage();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMisc, 14, GetSaveGameImage, "texture GetSaveGameImage(saveGame)", "") {
    if (!frame.Accept(1)) return 0;
    const String name = ScriptManager::ToText(L, 1);
    lua_settop(L, 0);
    PushResourceOrNil(L, Seams::GetSaveGameImage(name));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 15, SaveGame, "string SaveGame(name,hasImage)",
                "hasImage is an optional parameter that indicates whether or not the save game has an image "
                "associated with it.") {
    frame.AcceptAny(2, "the name");
    // Saves go into the project folder whatever folder the script names. Nil (a misspelt
    // variable) is said as nil, not as the empty name it reads as.
    const String given = ScriptManager::ToName(L, 1);
    String name = given.GetFileName();
    const bool hasImage = HasImageArgument(L, frame.Count());
    lua_settop(L, 0);
    // An empty name still writes nothing and gives "", and is reported as every name
    // that names no file is.
    if (frame.AcceptFileName(given)) {
        SelectProjectFolder();
        name.SetExtension(kSaveExtension);
        if (frame.AcceptFileName(name))
            Seams::SaveGameWrite(name, hasImage);
        else
            name = String();
    } else {
        name = String();
    }
    ScriptManager::PushText(L, name);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 16, SaveGameIncremental, "string SaveGameIncremental(name,hasImage)",
                "hasImage is an optional parameter that indicates whether or not the save game has an image "
                "associated with it.") {
    frame.AcceptAny(2, "the name");
    const String name = ScriptManager::ToName(L, 1);
    const bool hasImage = HasImageArgument(L, frame.Count());
    lua_settop(L, 0);
    if (!frame.AcceptFileName(name)) {
        ScriptManager::PushText(L, String());
        return frame.Results(1);
    }
    // A name that carries a number already ("Chapter - 04") continues its series.
    String fileName = name.GetFileName();
    fileName.RemoveExtension();
    std::string base(fileName.c_str(), fileName.size());
    base = base.substr(0, base.find(kNumberSeparator));

    long long highest = 0;
    SelectProjectFolder();
    if (FileSysBase* files = FileSysBase::Get())
        highest = HighestSaveNumber(*files, String(("*" + base + "*." + kSaveExtension).c_str()));
    // Composed at any length: past 99 the number simply grows.
    char number[24];
    std::snprintf(number, sizeof number, "%02lld", highest + 1);
    String saveName((base + kNumberSeparator + number + "." + kSaveExtension).c_str());
    if (frame.AcceptFileName(saveName))
        Seams::SaveGameWrite(saveName, hasImage);
    else
        saveName = String();
    ScriptManager::PushText(L, saveName);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 17, LoadGame, "nil LoadGame(name)", "") {
    frame.AcceptAny();
    // Nil (a misspelt variable) is said as nil, as the saves' own names are.
    const String name = ScriptManager::ToName(L, 1);
    lua_settop(L, 0);
    if (GameWindow::Get()) Seams::EnterGameMode();
    // The empty name requests no load (the switch to the game mode above still comes)
    // and is reported as every name that names no file is.
    if (frame.AcceptFileName(name)) {
        // The scene the load replaces is not drawn again meanwhile.
        gCameraChangedLevel = std::max(gCameraChangedLevel, kLoadRenderDelay);
        Seams::LoadGameRequest(name);
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMisc, 18, NewGame, "nil NewGame(script)",
                "Start a new game; deletes all script objects and threads,\nclears runtime properties and loads the "
                "specified script.") {
    frame.AcceptAny();
    const String script = ScriptManager::ToText(L, 1);
    lua_settop(L, 0);
    ScriptManager::RequestScript("NewGame", script, true, ScriptManager::GetScriptPlace(L));
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMisc, 21, ScriptManagerGetCurrentScriptName, "name ScriptManagerGetCurrentScriptName()",
                "Gets the name of the script called with 'LoadScript'.  (Function written to create default save "
                "files for QXF.)") {
    if (!frame.Accept(0)) return 0;
    ScriptManager::PushText(L, ScriptManager::GetCurrentScriptName());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 22, ScriptManagerSetCurrentScriptName, "nil ScriptManagerSetCurrentScriptName(_name)",
                "Sets the name of the script to be called.  (Function written to create default save files for "
                "QXF.)") {
    if (!frame.Accept(1)) return 0;
    const String name = ScriptManager::ToName(L, 1);
    lua_settop(L, 0);
    if (!frame.HasReported()) ScriptManager::SetCurrentScriptName(name);
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMisc, 23, SaveLoadClearRuntimeProperties, "nil SaveLoadClearRuntimeProperties()",
                "Clears all runtime properties.  (Function written to create default save files for QXF.)") {
    if (!frame.Accept(0)) return 0;
    Seams::ClearRuntimeProperties();
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaMisc, 24, SaveLoadGetRuntimeProperties,
                "propertySet SaveLoadGetRuntimeProperties(propFileName)",
                "Gets a runtime property set from the save load manager.\npropFileName must be a name, not a script "
                "object") {
    if (!frame.Accept(1)) return 0;
    // Nil (an undefined global), a table or the empty name is no set's name: said, and no
    // set is made. The empty name's set would be found by no later call nor loaded save.
    const String name = ScriptManager::ToName(L, 1);
    lua_settop(L, 0);
    PushResourceOrNil(L, frame.AcceptFileName(name) ? GetRuntimeProperties(name) : Handle<PropertySet>());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaMisc, 30, LoadScript, "nil LoadScript(scriptName)", "Load a script.") {
    if (!frame.Accept(1)) return 0;
    const String script = ScriptManager::ToText(L, 1);
    lua_settop(L, 0);
    ScriptManager::RequestScript("LoadScript", script, false, ScriptManager::GetScriptPlace(L));
    return frame.Results(0);
}
