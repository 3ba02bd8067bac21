// Reading script files, script locations and the Lua "print" and "_ALERT".
#include "app/Console.h"
#include "resource/FileInterface.h"
#include "resource/FileSysBase.h"
#include "resource/LuaMemoryReader.h"
#include "script/LuaAdaptation.h"
#include "script/ScriptManager.h"

#include <cerrno>
#include <cstring>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

namespace ScriptManager {

int LoadScriptFile(lua_State* L, const char* name) {
    String chunkName("@");
    chunkName.append(name);
    FileSysBase* files = FileSysBase::Get();
    FileInterface* file = files ? files->Open(String(name), 2) : nullptr;
    if (!file) {
        ConsoleReport(0, nullptr, String("File not found:  ").append(name));
        lua_pushfstring(L, "cannot read %s: %s", name, std::strerror(errno));
        return LUA_ERRRUN;
    }
    std::vector<char> text;
    int size = file->Seek(0, 2) ? file->Tell() : -1;
    if (size > 0 && file->Seek(0, 0)) {
        text.resize(size_t(size));
        text.resize(size_t(std::max(0, file->Read(text.data(), size))));
    }
    file->Close();
    LuaMemoryReaderData data{text.data(), text.size(), 0};
    return lua_load(L, LuaMemoryReader, &data, chunkName.c_str());
}

String GetScriptLocation(lua_State* L) {
    lua_Debug ar;
    if (!L || !lua_getstack(L, 1, &ar)) return String("\n");
    lua_getinfo(L, "Sl", &ar);
    char text[2048];
    std::snprintf(text, sizeof text, "%s:%d", ar.source ? ar.source : "?", ar.currentline);
    return String(text);
}

namespace {
int ReportStrings(lua_State* L, const char* channel) {
    int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i)
        if (lua_type(L, i) == LUA_TSTRING) ConsoleReport(0, channel, String(lua_tostring(L, i)));
    return 0;
}
}  // namespace

int PrintHandler(lua_State* L) { return ReportStrings(L, "ScriptOutput"); }
int AlertHandler(lua_State* L) { return ReportStrings(L, "ScriptError"); }

}  // namespace ScriptManager
