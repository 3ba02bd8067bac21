// Agents made and destroyed by scripts, as a game does in a busy scene.
//
// agent_create/{engine,peer}/N: N agents made by one script loop (AgentCreate
// under new names, in an open scene), "time_per_agent" the time of one. The peer
// runs the same loop over a registered function that only enters the name in a
// hash map, the least a named object can cost; flat per-agent times from 1,000
// to 10,000 show that making an agent does not grow with the agents there are.
// The agents are destroyed untimed after each repetition: "agents_left" counts
// those the scene step did not remove (0 when every AgentDestroy took).
//
// agent_create_among/engine/1000/K: 1,000 agents made while K others (0 to
// 9,000) live in the scene: what one more agent costs with K there. A batch of
// 10,000 costs more per agent than one of 1,000 also because its memory no
// longer fits in the caches; this case keeps the batch and changes the count.
//
// agent_destroy/engine/N: N agents queued by AgentDestroy and removed by one
// scene step; "agents_left" as above.
//
// scene_close/{engine,peer}/N: a scene of N agents (made by AgentCreate, untimed)
// closed; "time_per_agent" the time of one agent's end. The peer erases N names
// from a hash map. Flat per-agent times from 2,000 to 20,000 show that an
// agent's end does not look at the agents left (a scan for another agent of
// its name made the close grow with the square of its agents).
//
// agent_churn_soak/engine: 20,000 frames, each making 5 agents under names never
// used before and destroying the 5 of the frame before, then the scene step.
// "rss_growth_pct" is the growth of the process's resident memory from frame
// 2,000 (warmed up) to the highest of the samples taken every 1,000 frames
// after; "heap_growth_bytes" that of the engine heap and "cache_records_growth"
// that of the object cache's records from frame 2,000 to the end; "agents_left"
// the agents alive at the end beyond the last frame's 5. Run it alone
// (--benchmark_filter=soak) for the process's own figures.
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "RatioReporter.h"
#include "SceneStage.h"
#include "core/EngineHeap.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"

extern "C" {
#include <lauxlib.h>
}

LuaFunctionList LuaBenchChurnFunctions;

namespace {
std::unordered_map<std::string, int>& PeerNames() {
    static std::unordered_map<std::string, int> names;
    return names;
}
}  // namespace

SCRIPT_FUNCTION(LuaBenchChurn, 1, BenchNameObject, "nil BenchNameObject(name)", "") {
    if (!frame.Accept(1)) return 0;
    const char* name = lua_tostring(L, 1);
    if (name) PeerNames().emplace(name, 0);
    lua_settop(L, 0);
    return frame.Results(0);
}

namespace {

// "<head><n>_": the names of one round or frame.
std::string Prefix(const char* head, int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%d_", head, n);
    return text;
}

// Seconds per agent of the timed part, shown with its unit ("8.3us").
benchmark::Counter PerAgent(const benchmark::State& state, int n) {
    return benchmark::Counter(double(n) * double(state.iterations()),
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The scene stage with the chunks of the loops: the host stops a chunk that runs long
// without entering a Lua function.
struct Stage : SceneStage {
    Stage() {
        ScriptManager::RegisterCategory(LuaBenchChurnFunctions);
        Run("function MakeAgents(prefix, first, last)\n"
            "  for i = first, last do AgentCreate(prefix .. i, 'box.prop') end\n"
            "end\n"
            "function DestroyAgents(prefix, first, last)\n"
            "  for i = first, last do AgentDestroy(AgentFind(prefix .. i)) end\n"
            "end\n"
            "function NameObjects(prefix, first, last)\n"
            "  for i = first, last do BenchNameObject(prefix .. i) end\n"
            "end\n");
    }
    // Calls `function(prefix, first, last)` in chunks of 1,000.
    static void Loop(const char* function, const std::string& prefix, int first, int last) {
        lua_State* L = ScriptManager::GetState();
        for (int from = first; from <= last; from += 1000) {
            lua_getglobal(L, function);
            lua_pushstring(L, prefix.c_str());
            lua_pushnumber(L, float(from));
            lua_pushnumber(L, float(std::min(last, from + 999)));
            if (lua_pcall(L, 3, 0, 0)) std::fprintf(stderr, "script: %s\n", lua_tostring(L, -1));
            lua_settop(L, 0);
        }
    }
};

void AgentCreateEngine(benchmark::State& state) {
    Stage stage;
    const int n = int(state.range(0));
    int round = 0;
    int left = 0;
    for (auto _ : state) {
        const std::string prefix = Prefix("crate", round++);
        Stage::Loop("MakeAgents", prefix, 1, n);
        state.PauseTiming();
        Stage::Loop("DestroyAgents", prefix, 1, n);
        Stage::Step();
        left += Agent::GetCount();
        state.ResumeTiming();
    }
    state.counters["agents_left"] = double(left);
    state.counters["time_per_agent"] = PerAgent(state, n);
}

void AgentCreateAmong(benchmark::State& state) {
    Stage stage;
    Stage::Loop("MakeAgents", "kept", 1, int(state.range(1)));
    const int n = int(state.range(0));
    int round = 0;
    for (auto _ : state) {
        const std::string prefix = Prefix("crate", round++);
        Stage::Loop("MakeAgents", prefix, 1, n);
        state.PauseTiming();
        Stage::Loop("DestroyAgents", prefix, 1, n);
        Stage::Step();
        state.ResumeTiming();
    }
    state.counters["time_per_agent"] = PerAgent(state, n);
}

void AgentCreatePeer(benchmark::State& state) {
    Stage stage;
    const int n = int(state.range(0));
    int round = 0;
    for (auto _ : state) {
        const std::string prefix = Prefix("crate", round++);
        Stage::Loop("NameObjects", prefix, 1, n);
        state.PauseTiming();
        PeerNames().clear();
        state.ResumeTiming();
    }
    state.counters["time_per_agent"] = PerAgent(state, n);
}

void AgentDestroyEngine(benchmark::State& state) {
    Stage stage;
    const int n = int(state.range(0));
    int round = 0;
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string prefix = Prefix("crate", round++);
        Stage::Loop("MakeAgents", prefix, 1, n);
        state.ResumeTiming();
        Stage::Loop("DestroyAgents", prefix, 1, n);
        Stage::Step();
        state.PauseTiming();
        left += Agent::GetCount();
        state.ResumeTiming();
    }
    state.counters["agents_left"] = double(left);
    state.counters["time_per_agent"] = PerAgent(state, n);
}

void SceneCloseEngine(benchmark::State& state) {
    Stage stage;
    Scene* room = LoadedScene(stage.room);
    const int n = int(state.range(0));
    int round = 0;
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Stage::Loop("MakeAgents", Prefix("crate", round++), 1, n);
        state.ResumeTiming();
        room->Close();
        state.PauseTiming();
        left += Agent::GetCount();
        room->Open();
        state.ResumeTiming();
    }
    state.counters["agents_left"] = double(left);
    state.counters["time_per_agent"] = PerAgent(state, n);
}

void SceneClosePeer(benchmark::State& state) {
    const int n = int(state.range(0));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string prefix = Prefix("crate", round++);
        std::unordered_map<std::string, int> names;
        for (int i = 1; i <= n; ++i) names.emplace(prefix + std::to_string(i), i);
        state.ResumeTiming();
        for (int i = 1; i <= n; ++i) names.erase(prefix + std::to_string(i));
        benchmark::DoNotOptimize(names.size());
    }
    state.counters["time_per_agent"] = PerAgent(state, n);
}

void AgentChurnSoak(benchmark::State& state) {
    constexpr int kFrames = 20000, kWarm = 2000, kSampleEvery = 1000, kPerFrame = 5;
    for (auto _ : state) {
        Stage stage;
        double rssWarm = 0, rssPeak = 0, heapWarm = 0;
        int recordsWarm = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            Stage::Loop("MakeAgents", Prefix("f", frame), 1, kPerFrame);
            if (frame > 0) Stage::Loop("DestroyAgents", Prefix("f", frame - 1), 1, kPerFrame);
            Stage::Step();
            if (frame + 1 == kWarm) {
                rssWarm = rssPeak = ResidentBytes();
                heapWarm = double(EngineHeap::Get().GetBytesInUse());
                recordsWarm = stage.cache.GetEntryCount();
            } else if (frame + 1 > kWarm && (frame + 1) % kSampleEvery == 0) {
                rssPeak = std::max(rssPeak, ResidentBytes());
            }
        }
        const double heap = double(EngineHeap::Get().GetBytesInUse());
        state.counters["rss_warm_mb"] = rssWarm / 1048576.0;
        state.counters["rss_peak_mb"] = rssPeak / 1048576.0;
        state.counters["rss_growth_pct"] = 100.0 * (rssPeak - rssWarm) / rssWarm;
        state.counters["heap_growth_bytes"] = heap - heapWarm;
        state.counters["cache_records_growth"] = double(stage.cache.GetEntryCount() - recordsWarm);
        state.counters["agents_left"] = double(Agent::GetCount() - kPerFrame);
    }
}

}  // namespace

BENCHMARK(AgentCreateEngine)->Name("agent_create/engine")->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(AgentCreateAmong)
    ->Name("agent_create_among/engine")
    ->Args({1000, 0})
    ->Args({1000, 3000})
    ->Args({1000, 9000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AgentCreatePeer)->Name("agent_create/peer")->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(AgentDestroyEngine)->Name("agent_destroy/engine")->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(SceneCloseEngine)
    ->Name("scene_close/engine")
    ->Arg(2000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SceneClosePeer)->Name("scene_close/peer")->Arg(2000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(AgentChurnSoak)->Name("agent_churn_soak/engine")->Iterations(1)->Unit(benchmark::kMillisecond);
RATIO_BENCHMARK_MAIN();
