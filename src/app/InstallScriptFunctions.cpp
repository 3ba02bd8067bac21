// LuaInstall: what the installer recorded for an executable, read by the
// game's scripts (InstallInfo.h). Each takes the executable's name and gives
// one text, or nil when nothing usable was recorded.
#include "app/InstallInfo.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"

SCRIPT_FUNCTION_FILE(InstallScriptFunctions)

namespace {

int PushInstallValue(lua_State* L, ScriptFrame& frame, const char* valueName, bool folderOnly) {
    if (!frame.Accept(1)) return 0;
    const char* name = lua_tostring(L, 1); // a number gives its text, anything else nothing
    const String exeName(name ? name : "");
    lua_settop(L, 0);
    String value = InstallInfo::Read(exeName, valueName);
    if (folderOnly) value = value.GetPath();
    if (value.empty())
        lua_pushnil(L);
    else
        lua_pushlstring(L, value.data(), value.size());
    return frame.Results(1);
}

}  // namespace

SCRIPT_FUNCTION(LuaInstall, 1, InstallGetPath, "string InstallGetPath(exeName)",
                "Get the path the executable was installed to") {
    return PushInstallValue(L, frame, "Install Location", true);
}

SCRIPT_FUNCTION(LuaInstall, 2, InstallGetLanguage, "string InstallGetLanguage(exeName)",
                "Get the language the application was installed with") {
    return PushInstallValue(L, frame, "Language", false);
}

SCRIPT_FUNCTION(LuaInstall, 3, InstallGetManual, "string InstallGetManual(exeName)", "Get the manual filename") {
    return PushInstallValue(L, frame, "Manual", false);
}

SCRIPT_FUNCTION(LuaInstall, 4, InstallGetReadme, "string InstallGetReadme(exeName)", "Get the readme filename") {
    return PushInstallValue(L, frame, "Readme", false);
}

SCRIPT_FUNCTION(LuaInstall, 5, InstallGetUninstaller, "string InstallGetUninstaller(exeName)",
                "Get the uninstaller filename") {
    return PushInstallValue(L, frame, "Uninstaller", false);
}
