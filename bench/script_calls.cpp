// Script-function calls: a registered function (count check, trace flag, result
// check) against a bare lua_CFunction doing the same work, and a call-heavy
// loop in the host's state (loop guard on) against a plain state. Beside them,
// the number a float becomes for a script (its shortest decimal) against the
// text round trip it stands for, on literals and on computed values.
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"

#include "RatioReporter.h"

#include <charconv>
#include <random>
#include <vector>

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

// 4096 floats as scripts set them: literals of one to four digits.
std::vector<float> Literals() {
    std::vector<float> values;
    for (int i = 0; values.size() < 4096; ++i) {
        const float scale[] = {1.0f, 0.1f, 0.01f, 0.001f};
        values.push_back(float(i % 1000) * scale[i % 4] * (i % 3 ? 1.0f : -1.0f));
    }
    return values;
}

// 4096 floats as the engine computes them: positions, times and unit values.
std::vector<float> Computed() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-1000.0f, 1000.0f), unit(0.0f, 1.0f), time(0.0f, 100.0f);
    std::vector<float> values;
    while (values.size() < 4096) {
        values.push_back(position(random));
        values.push_back(unit(random));
        values.push_back(time(random));
        values.push_back(position(random) * unit(random));
    }
    return values;
}

double ViaText(float value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double result = 0;
    std::from_chars(text, written.ptr, result);
    return result;
}

template <bool kEngine, bool kLiterals> void FloatToScript(benchmark::State& state) {
    const std::vector<float> values = kLiterals ? Literals() : Computed();
    size_t at = 0;
    for (auto _ : state) {
        const float value = values[at++ & 4095];
        benchmark::DoNotOptimize(kEngine ? ScriptManager::ScriptNumberFromFloat(value) : ViaText(value));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK_TEMPLATE2(FloatToScript, true, true)->Name("FloatToScriptLiterals/engine");
BENCHMARK_TEMPLATE2(FloatToScript, false, true)->Name("FloatToScriptLiterals/peer");
BENCHMARK_TEMPLATE2(FloatToScript, true, false)->Name("FloatToScriptComputed/engine");
BENCHMARK_TEMPLATE2(FloatToScript, false, false)->Name("FloatToScriptComputed/peer");
BENCHMARK(RegisteredCall<true>)->Name("RegisteredCall10K/engine");
BENCHMARK(RegisteredCall<false>)->Name("RegisteredCall10K/peer");
BENCHMARK(GuardedLoop<true>)->Name("CallLoopGuard10K/engine");
BENCHMARK(GuardedLoop<false>)->Name("CallLoopGuard10K/peer");

RATIO_BENCHMARK_MAIN();
