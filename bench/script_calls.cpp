// Script-function calls: a registered function (count check, trace flag, result
// check) against a bare lua_CFunction doing the same work, and a call-heavy
// loop in the host's state (loop guard on) against a plain state.
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"

#include "RatioReporter.h"

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

LuaFunctionList LuaBenchFunctions;

SCRIPT_FUNCTION(LuaBench, 1, BenchAdd, "float BenchAdd(a,b)", "") {
    if (!frame.Accept(2)) return 0;
    float sum = ScriptManager::ToNumber(L, 1) + ScriptManager::ToNumber(L, 2);
    lua_settop(L, 0);
    ScriptManager::PushNumber(L, sum);
    return frame.Results(1);
}

namespace {

int RawAdd(lua_State* L) {
    if (lua_gettop(L) != 2) return 0;
    float sum = float(lua_tonumber(L, 1)) + float(lua_tonumber(L, 2));
    lua_settop(L, 0);
    lua_pushnumber(L, sum);
    return 1;
}

// 10,000 calls: well inside the loop guard's limit.
constexpr const char kLoop[] = "local f = add local x = 0 for i = 1, 10000 do x = f(x, 1) end";

void RunLoop(benchmark::State& state, lua_State* L) {
    luaL_loadstring(L, kLoop);
    int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        if (lua_pcall(L, 0, 0, 0) != 0) state.SkipWithError(lua_tostring(L, -1));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}

lua_State* PlainState(lua_CFunction add) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "add", add);
    return L;
}

template <bool kEngine> void RegisteredCall(benchmark::State& state) {
    lua_State* L = PlainState(kEngine ? luaBenchAddReg.GetFunction() : &RawAdd);
    RunLoop(state, L);
    lua_close(L);
}

template <bool kEngine> void GuardedLoop(benchmark::State& state) {
    if (kEngine) {
        ScriptManager::Initialize();
        lua_State* L = ScriptManager::GetState();
        lua_register(L, "add", &RawAdd);
        RunLoop(state, L);
        ScriptManager::Shutdown();
    } else {
        lua_State* L = PlainState(&RawAdd);
        RunLoop(state, L);
        lua_close(L);
    }
}

}  // namespace

BENCHMARK(RegisteredCall<true>)->Name("RegisteredCall10K/engine");
BENCHMARK(RegisteredCall<false>)->Name("RegisteredCall10K/peer");
BENCHMARK(GuardedLoop<true>)->Name("CallLoopGuard10K/engine");
BENCHMARK(GuardedLoop<false>)->Name("CallLoopGuard10K/peer");

RATIO_BENCHMARK_MAIN();
