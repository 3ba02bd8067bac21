// Find-or-create of 100,000 resource names in the object cache against a
// std::unordered_map keyed by the same (lower-cased) names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "RatioReporter.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/ObjCache.h"

namespace {
struct BenchRes {
    int mValue = 0;
};
}  // namespace
template <> struct MetaTypeName<BenchRes> : MetaNamed<"class BenchRes"> {};

namespace {
constexpr int kNames = 100000;

const std::vector<std::string>& Names() {
    static std::vector<std::string> names = [] {
        std::vector<std::string> out;
        char text[64];
        for (int i = 0; i < kNames; ++i) {
            std::snprintf(text, sizeof text, "Env_Forest_Object_%06d.BRES", (i * 7919) % kNames);
            out.push_back(text);
        }
        return out;
    }();
    return names;
}

const std::vector<String>& EngineNames() {
    static std::vector<String> names = [] {
        std::vector<String> out;
        for (const std::string& n : Names()) out.emplace_back(n.c_str());
        return out;
    }();
    return names;
}

struct Peer {
    std::unordered_map<std::string, std::unique_ptr<int>> map;
    int* FindOrCreate(const std::string& name) {
        std::string lower = name;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        auto [it, inserted] = map.try_emplace(std::move(lower));
        if (inserted) it->second = std::make_unique<int>(0);
        return it->second.get();
    }
};

void EngineFill(ObjCache& cache, MetaClassDescription* cls) {
    for (const String& name : EngineNames()) benchmark::DoNotOptimize(&cache.GetOrCreate(name, cls));
}

void PeerFill(Peer& peer) {
    for (const std::string& name : Names()) benchmark::DoNotOptimize(peer.FindOrCreate(name));
}

// Every name new: the entries are made.
void BM_Create_engine(benchmark::State& state) {
    MetaClassDescription* cls = GetMetaClassDescription<BenchRes>();
    EngineNames();
    for (auto _ : state) {
        auto cache = std::make_unique<ObjCache>();
        EngineFill(*cache, cls);
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
    }
}

void BM_Create_peer(benchmark::State& state) {
    Names();
    for (auto _ : state) {
        auto peer = std::make_unique<Peer>();
        PeerFill(*peer);
        state.PauseTiming();
        peer.reset();
        state.ResumeTiming();
    }
}

// Every name already present: the entries are found.
void BM_Find_engine(benchmark::State& state) {
    MetaClassDescription* cls = GetMetaClassDescription<BenchRes>();
    ObjCache cache;
    EngineFill(cache, cls);
    for (auto _ : state) EngineFill(cache, cls);
}

void BM_Find_peer(benchmark::State& state) {
    Peer peer;
    PeerFill(peer);
    for (auto _ : state) PeerFill(peer);
}
}  // namespace

BENCHMARK(BM_Create_engine)->Name("Create100k/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Create_peer)->Name("Create100k/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find_engine)->Name("Find100k/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find_peer)->Name("Find100k/peer")->Unit(benchmark::kMillisecond);

RATIO_BENCHMARK_MAIN();
