// Script-function calls: a registered function (count check, trace flag, result
// check) against a bare lua_CFunction doing the same work, and a call-heavy
// loop in the host's state (loop guard on) against a plain state. The registered
// function also runs in the host's state, in a loop that leaves a table behind each
// call, so the collector is paced by the engine's steps there and by Lua's own in
// the plain state that is its peer; once as a game starts, and once after the game
// has given a userdata's metatable a finalizer. Code that calls nothing, in the
// host's state (the loop guard's count) against a plain state. Beside them, a number's
// text (tostring: its shortest decimal) against the "%.14g" text Lua 5.1 made, on
// literals and on computed values. And a game whose finalizers
// run every frame: a script thread makes a batch of finalized userdata each frame, in
// the host's frames against a coroutine resumed once a "frame" in a plain state. And the
// close of a game that still holds many finalized userdata.
#include "app/ScriptFunctionFiles.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "script/ScriptNumber.h"

#include "RatioReporter.h"

#include <cstdio>
#include <random>
#include <string>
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
// The same calls, each pass also leaving an empty table behind (some 600 KB of garbage
// a run: several of the collector's cycles). Seven instructions a pass: inside the limit.
constexpr const char kGarbageLoop[] = "local f = add local x = 0 for i = 1, 10000 do x = f(x, 1) local t = {} end";
// A game that holds a finalizer: it has reached a userdata's metatable and set its __gc.
constexpr const char kFinalizer[] = "KEEP = newproxy(true) getmetatable(KEEP).__gc = function() end";
// 30,000 passes of two instructions that call nothing: inside the limit, and counted by
// the loop guard alone.
constexpr const char kCallFreeLoop[] = "local x = 0 for i = 1, 30000 do x = x + i end";

void RunLoop(benchmark::State& state, lua_State* L, const char* loop = kLoop, int64_t items = 10000) {
    luaL_loadstring(L, loop);
    int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        if (lua_pcall(L, 0, 0, 0) != 0) state.SkipWithError(lua_tostring(L, -1));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * items);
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

// `loop` with "add" bound to `add`, after `prelude` (when given), in the host's state
// (ScriptManager::Initialize: the loop guard, the engine's allocator and collector
// steps) or in a plain one (Lua's own allocator and collector).
void RunInState(benchmark::State& state, bool host, lua_CFunction add, const char* prelude, const char* loop,
                int64_t items) {
    lua_State* L = nullptr;
    if (host) {
        ScriptManager::Initialize();
        L = ScriptManager::GetState();
        lua_register(L, "add", add);
    } else {
        L = PlainState(add);
    }
    if (prelude && luaL_dostring(L, prelude) != 0)
        state.SkipWithError(lua_tostring(L, -1));
    else
        RunLoop(state, L, loop, items);
    if (host)
        ScriptManager::Shutdown();
    else
        lua_close(L);
}

// The registered function in the host's state against the bare one in a plain state,
// both making garbage; `kHeldFinalizer`: after the game gave a userdata a finalizer.
template <bool kEngine, bool kHeldFinalizer> void StateCall(benchmark::State& state) {
    RunInState(state, kEngine, kEngine ? luaBenchAddReg.GetFunction() : &RawAdd, kHeldFinalizer ? kFinalizer : nullptr,
               kGarbageLoop, 10000);
}

template <bool kEngine> void CallFreeLoop(benchmark::State& state) {
    RunInState(state, kEngine, &RawAdd, nullptr, kCallFreeLoop, 30000);
}

// Lua calling Lua: a recursive function (21,891 calls a run), and table.sort with a Lua
// comparator over 5,000 tables shuffled again each run. The same text in the host's state
// and in a plain state of the same library.
constexpr const char kFib[] = "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end";
template <bool kEngine> void RecursiveCall(benchmark::State& state) {
    RunInState(state, kEngine, &RawAdd, kFib, "fib(20)", 21891);
}
constexpr const char kSortPrelude[] = "T = {} for i = 1, 5000 do T[i] = {k = (i * 7919) % 5003} end "
                                      "function Less(a, b) return a.k < b.k end";
constexpr const char kSort[] = "local t = T for i = #t, 2, -1 do local j = (i * 7919) % i + 1 t[i], t[j] = t[j], t[i] end "
                               "table.sort(t, Less)";
template <bool kEngine> void SortWithComparator(benchmark::State& state) {
    RunInState(state, kEngine, &RawAdd, kSortPrelude, kSort, 5000);
}

// A frame's batch: 200 userdata, each given its own metatable and a __gc that counts it
// and does a little work (a Lua call a turn), then garbage at once. `pause` ends the
// frame: the engine's Yield, or the plain state's coroutine.yield.
constexpr int kFinalizedPerFrame = 200;
std::string FinalizingThread(const char* pause) {
    return std::string(
               "finalized = 0 weight = 0 "
               "local function weigh(n) return n + 1 end "
               "local function gc() finalized = finalized + 1 for k = 1, 4 do weight = weight + weigh(k) end end "
               "return function() while true do "
               "  for i = 1, ") +
           std::to_string(kFinalizedPerFrame) +
           " do local p = newproxy(true) getmetatable(p).__gc = gc end " + pause + "() end end";
}

// One frame an iteration: in the host, ScriptManager::Update (the frame's collection
// step, then the thread's turn); in a plain state, the coroutine resumed once, under
// Lua's own collector. The finalizers that ran must keep up with the batches made
// ("finalized_share": of the userdata made, those whose finalizer ran).
template <bool kEngine> void FinalizersEveryFrame(benchmark::State& state) {
    lua_State* L = nullptr;
    lua_State* thread = nullptr;
    if (kEngine) {
        KeepScriptFunctionFiles();
        ScriptManager::Initialize();
        L = ScriptManager::GetState();
        const std::string start = "ThreadStart((function() " + FinalizingThread("Yield") + " end)())";
        ScriptManager::DoString(String(start.c_str()));
    } else {
        L = luaL_newstate();
        luaL_openlibs(L);
        thread = lua_newthread(L);
        luaL_ref(L, LUA_REGISTRYINDEX);
        if (luaL_loadstring(thread, FinalizingThread("coroutine.yield").c_str()) != 0 || lua_pcall(thread, 0, 1, 0) != 0)
            state.SkipWithError(lua_tostring(thread, -1));
    }
    for (auto _ : state) {
        if (kEngine) {
            ScriptManager::Update();
        } else if (lua_resume(thread, 0) != LUA_YIELD) {
            state.SkipWithError("the thread ended");
            break;
        }
    }
    lua_getglobal(L, "finalized");
    const double finalized = lua_tonumber(L, -1);
    lua_pop(L, 1);
    const double made = double(state.iterations()) * kFinalizedPerFrame;
    state.counters["finalized_share"] = made > 0 ? finalized / made : 0;
    // A hundred frames are several cycles on both sides (a run of a few frames may end
    // before the first); the engine's paced steps leave a third or more of them due at
    // times, so only a quarter is asked.
    if (state.iterations() >= 100 && finalized < made / 4) state.SkipWithError("the finalizers fell behind the batches");
    state.SetItemsProcessed(int64_t(state.iterations()) * kFinalizedPerFrame);
    if (kEngine)
        ScriptManager::Shutdown();
    else
        lua_close(L);
}

// A game that still holds 5,000 userdata, each with a metatable and finalizer of its own,
// as its scripts close: the engine's close (every finalizer through its routine) against
// a plain state's lua_close. The state's making is not timed.
constexpr int kHeldAtClose = 5000;
template <bool kEngine> void CloseWithFinalizers(benchmark::State& state) {
    const std::string held = "held, finalized = {}, 0 for i = 1, " + std::to_string(kHeldAtClose) +
                             " do local p = newproxy(true) getmetatable(p).__gc = function() finalized = finalized + 1 end"
                             " held[i] = p end";
    for (auto _ : state) {
        state.PauseTiming();
        lua_State* L = nullptr;
        if (kEngine) {
            KeepScriptFunctionFiles();
            ScriptManager::Initialize();
            ScriptManager::DoString(String(held.c_str()));
        } else {
            L = luaL_newstate();
            luaL_openlibs(L);
            if (luaL_dostring(L, held.c_str()) != 0) state.SkipWithError(lua_tostring(L, -1));
        }
        state.ResumeTiming();
        if (kEngine)
            ScriptManager::Shutdown();
        else
            lua_close(L);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kHeldAtClose);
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

// Each number's text in a plain state: lua_tostring's (the shortest decimal that reads
// back as the same float), against Lua 5.1's own "%.14g" text made into a string.
template <bool kEngine, bool kLiterals> void NumberText(benchmark::State& state) {
    const std::vector<float> values = kLiterals ? Literals() : Computed();
    lua_State* L = luaL_newstate();
    size_t at = 0;
    for (auto _ : state) {
        const float value = values[at++ & 4095];
        if (kEngine) {
            lua_pushnumber(L, value);
            benchmark::DoNotOptimize(lua_tostring(L, -1));
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "%.14g", double(value));
            lua_pushstring(L, text);
            benchmark::DoNotOptimize(lua_tostring(L, -1));
        }
        lua_pop(L, 1);
    }
    lua_close(L);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK_TEMPLATE2(NumberText, true, true)->Name("NumberTextLiterals/engine");
BENCHMARK_TEMPLATE2(NumberText, false, true)->Name("NumberTextLiterals/peer");
BENCHMARK_TEMPLATE2(NumberText, true, false)->Name("NumberTextComputed/engine");
BENCHMARK_TEMPLATE2(NumberText, false, false)->Name("NumberTextComputed/peer");
BENCHMARK(RegisteredCall<true>)->Name("RegisteredCall10K/engine");
BENCHMARK(RegisteredCall<false>)->Name("RegisteredCall10K/peer");
BENCHMARK(GuardedLoop<true>)->Name("CallLoopGuard10K/engine");
BENCHMARK(GuardedLoop<false>)->Name("CallLoopGuard10K/peer");
BENCHMARK_TEMPLATE2(StateCall, true, false)->Name("StateCall10K/engine");
BENCHMARK_TEMPLATE2(StateCall, false, false)->Name("StateCall10K/peer");
BENCHMARK_TEMPLATE2(StateCall, true, true)->Name("StateCallFinalizerHeld10K/engine");
BENCHMARK_TEMPLATE2(StateCall, false, true)->Name("StateCallFinalizerHeld10K/peer");
BENCHMARK(CallFreeLoop<true>)->Name("CallFreeLoop30K/engine");
BENCHMARK(CallFreeLoop<false>)->Name("CallFreeLoop30K/peer");
BENCHMARK(RecursiveCall<true>)->Name("RecursiveCall/engine");
BENCHMARK(RecursiveCall<false>)->Name("RecursiveCall/peer");
BENCHMARK(SortWithComparator<true>)->Name("SortWithLuaComparator5K/engine");
BENCHMARK(SortWithComparator<false>)->Name("SortWithLuaComparator5K/peer");
BENCHMARK(FinalizersEveryFrame<true>)->Name("FinalizersEveryFrame200/engine");
BENCHMARK(FinalizersEveryFrame<false>)->Name("FinalizersEveryFrame200/peer");
BENCHMARK(CloseWithFinalizers<true>)->Name("CloseWithFinalizers5000/engine");
BENCHMARK(CloseWithFinalizers<false>)->Name("CloseWithFinalizers5000/peer");

RATIO_BENCHMARK_MAIN();
