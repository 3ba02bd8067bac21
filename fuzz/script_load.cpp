// The script loader over arbitrary files: each input is loaded as a plain
// script and, through the same bytes stored as "other.lenc", as an enciphered
// one (deciphered, then compiled); nothing loaded is run.
//
// The seeds in corpus/script_load are the project's own scripts, each in its
// plain and its enciphered form (tools/vqlenc writes the latter).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/FuzzDataFolder.h"
#include "script/LuaAdaptation.h"
#include "script/ScriptManager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzDataFolder::Mount();
    ScriptManager::Initialize();
    if (!ScriptManager::GetState())
        std::abort();
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzDataFolder::WriteInput(data, size);
    {
        PlatformFile file;
        if (!file.Open(std::string(FuzzDataFolder::Path("other.lenc").c_str()), PlatformFile::Access::Write) ||
            file.Write(data, int64_t(size)) != int64_t(size))
            std::abort();
    }
    lua_State* L = ScriptManager::GetState();
    for (const char* name : {"input.bin", "other.lua"}) {
        int status = ScriptManager::LoadScriptFile(L, name);
        if (status == 0 && !lua_isfunction(L, -1))
            std::abort();
        if (status != 0 && !lua_isstring(L, -1))
            std::abort();
        lua_settop(L, 0);
    }
    ScriptManager::CollectGarbage();
    FuzzDataFolder::RestoreWorkingFolder();
    return 0;
}
