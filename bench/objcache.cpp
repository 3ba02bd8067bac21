// Find-or-create of resource names in the object cache against hash maps keyed
// by the same lower-cased names: absl::flat_hash_map (the peer) and
// std::unordered_map. Every side lower-cases on the stack and looks up by view,
// as the cache does; lookups run in a shuffled order unrelated to the order the
// names went in. From 1 k to 1 M names.
#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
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

struct NameSet {
    std::vector<std::string> inserted;  // the order entries are made in
    std::vector<std::string> lookups;   // the same names, shuffled
    std::vector<String> engineInserted;
    std::vector<String> engineLookups;

    explicit NameSet(int count) {
        char text[64];
        for (int i = 0; i < count; ++i) {
            std::snprintf(text, sizeof text, "Env_Forest_Object_%07d.BRES", int((int64_t(i) * 7919) % count));
            inserted.push_back(text);
        }
        lookups = inserted;
        std::mt19937 rng(1234);
        std::shuffle(lookups.begin(), lookups.end(), rng);
        for (const std::string& n : inserted) engineInserted.emplace_back(n.c_str());
        for (const std::string& n : lookups) engineLookups.emplace_back(n.c_str());
    }
};

const NameSet& Names(int64_t count) {
    static std::map<int64_t, std::unique_ptr<NameSet>> sets;
    auto& set = sets[count];
    if (!set) set = std::make_unique<NameSet>(int(count));
    return *set;
}

// The name lower-cased into a stack buffer, as the cache does it. GCC cannot see
// that the hash reads only the bytes the loop wrote.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <class Fn> auto WithLower(std::string_view name, Fn fn) {
    char buffer[256];
    const size_t n = std::min(name.size(), sizeof buffer);
    for (size_t i = 0; i < n; ++i) {
        const char c = name[i];
        buffer[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return fn(std::string_view(buffer, n));
}
#pragma GCC diagnostic pop

struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

struct StdPeer {
    std::unordered_map<std::string, std::unique_ptr<int>, ViewHash, std::equal_to<>> map;
    int* FindOrCreate(std::string_view name) {
        return WithLower(name, [this](std::string_view lower) {
            auto it = map.find(lower);
            if (it == map.end()) it = map.emplace(std::string(lower), std::make_unique<int>(0)).first;
            return it->second.get();
        });
    }
};

struct AbslPeer {
    absl::flat_hash_map<std::string, std::unique_ptr<int>> map;
    int* FindOrCreate(std::string_view name) {
        return WithLower(name, [this](std::string_view lower) {
            // Debian's absl has a string_view of its own.
            auto it = map.find(absl::string_view(lower.data(), lower.size()));
            if (it == map.end()) it = map.emplace(std::string(lower), std::make_unique<int>(0)).first;
            return it->second.get();
        });
    }
};

struct Engine {
    ObjCache cache;
    MetaClassDescription* cls = GetMetaClassDescription<BenchRes>();
    const HandleBase* FindOrCreate(const String& name) { return &cache.GetOrCreate(name, cls); }
};

template <class Side> void Fill(Side& side, const std::vector<std::string>& names, const std::vector<String>& engine) {
    if constexpr (std::is_same_v<Side, Engine>) {
        for (const String& name : engine) benchmark::DoNotOptimize(side.FindOrCreate(name));
    } else {
        for (const std::string& name : names) benchmark::DoNotOptimize(side.FindOrCreate(name));
    }
}

// Every name new: the entries are made.
template <class Side> void Create(benchmark::State& state) {
    const NameSet& names = Names(state.range(0));
    for (auto _ : state) {
        auto side = std::make_unique<Side>();
        Fill(*side, names.inserted, names.engineInserted);
        state.PauseTiming();
        side.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// Every name already present: the entries are found, in shuffled order.
template <class Side> void Find(benchmark::State& state) {
    const NameSet& names = Names(state.range(0));
    auto side = std::make_unique<Side>();
    Fill(*side, names.inserted, names.engineInserted);
    for (auto _ : state) Fill(*side, names.lookups, names.engineLookups);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(Create<Engine>)->Name("Create/engine")->Apply(Sizes);
BENCHMARK(Create<AbslPeer>)->Name("Create/peer")->Apply(Sizes);
BENCHMARK(Create<StdPeer>)->Name("Create/peer_std")->Apply(Sizes);
BENCHMARK(Find<Engine>)->Name("Find/engine")->Apply(Sizes);
BENCHMARK(Find<AbslPeer>)->Name("Find/peer")->Apply(Sizes);
BENCHMARK(Find<StdPeer>)->Name("Find/peer_std")->Apply(Sizes);

RATIO_BENCHMARK_MAIN();
