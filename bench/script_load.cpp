// Script loading and value conversions: LoadScriptFile (the enciphered form
// looked up first, then the plain file through the mounted folder, read whole
// into the scratch buffer) against the library's own luaL_loadfile of the same
// file; a Vector3 pushed as a table and read back through the host's
// conversions against the same work in plain Lua API calls.
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "script/ScriptConversions.h"
#include "script/ScriptManager.h"
#include "script/LuaAdaptation.h"

#include "RatioReporter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace {

// A 20 KB script of the shapes game scripts have, in a temporary folder.
class ScriptFolder {
public:
    ScriptFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vqbench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        mPath = pattern;
        std::ofstream out(mPath / "bench.lua", std::ios::binary);
        for (int i = 0; out.tellp() < 20000; ++i)
            out << "function Scene" << i << "_OnEnter(agent)\n  local p = AgentGetPos(agent)\n"
                << "  if p.x > " << i << " then ChorePlay(\"walk_" << i << ".chore\") end\nend\n";
        mRoot = new DirectoryWin32(String((mPath.string() + "\\").c_str()), true);
        mFiles.AddRoot(mRoot, true);
    }
    ~ScriptFolder() {
        mFiles.RemoveRoot(mRoot);
        delete mRoot;
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    std::string Path() const { return (mPath / "bench.lua").string(); }

private:
    std::filesystem::path mPath;
    FileSysBase mFiles;
    DirectoryWin32* mRoot = nullptr;
};

template <bool kEngine> void LoadScript(benchmark::State& state) {
    ScriptFolder folder;
    ScriptManager::Initialize();
    lua_State* L = ScriptManager::GetState();
    std::string path = folder.Path();
    for (auto _ : state) {
        int status = kEngine ? ScriptManager::LoadScriptFile(L, "bench.lua") : luaL_loadfile(L, path.c_str());
        if (status != 0) state.SkipWithError(lua_tostring(L, -1));
        lua_settop(L, 0);
    }
    ScriptManager::Shutdown();
}

template <bool kEngine> void VectorRoundTrip(benchmark::State& state) {
    ScriptManager::Initialize();
    lua_State* L = ScriptManager::GetState();
    Vector3 v(1, 2, 3);
    for (auto _ : state) {
        if (kEngine) {
            ScriptManager::PushVector3(L, v);
            ScriptManager::ToVector3(L, 1, v);
        } else {
            lua_newtable(L);
            const char* names[] = {"x", "y", "z"};
            float* fields[] = {&v.x, &v.y, &v.z};
            for (int i = 0; i < 3; ++i) {
                lua_pushstring(L, names[i]);
                lua_pushnumber(L, *fields[i]);
                lua_settable(L, -3);
            }
            for (int i = 0; i < 3; ++i) {
                lua_pushstring(L, names[i]);
                lua_gettable(L, 1);
                *fields[i] = float(lua_tonumber(L, -1));
                lua_pop(L, 1);
            }
        }
        lua_settop(L, 0);
        benchmark::DoNotOptimize(v);
    }
    ScriptManager::Shutdown();
}

}  // namespace

BENCHMARK(LoadScript<true>)->Name("LoadScript20K/engine");
BENCHMARK(LoadScript<false>)->Name("LoadScript20K/peer");
BENCHMARK(VectorRoundTrip<true>)->Name("Vector3RoundTrip/engine");
BENCHMARK(VectorRoundTrip<false>)->Name("Vector3RoundTrip/peer");

RATIO_BENCHMARK_MAIN();
