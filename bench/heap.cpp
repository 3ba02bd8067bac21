// The engine heap's Alloc/Free pair against glibc malloc/free on a realistic
// mix: 100 K live blocks of 16 to 1024 bytes, each step freeing a random block
// and allocating one of a random size in its place.
#include "core/EngineHeap.h"

#include "RatioReporter.h"

#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kLive = 100000;
constexpr size_t kSteps = 1 << 20; // precomputed, reused cyclically

struct Mix {
    std::vector<unsigned> slot, size;
    Mix() : slot(kSteps), size(kSteps) {
        std::mt19937 rng(2024);
        for (size_t i = 0; i < kSteps; ++i) {
            slot[i] = rng() % kLive;
            size[i] = 16 + rng() % (1024 - 16 + 1);
        }
    }
};

const Mix& TheMix() {
    static const Mix mix;
    return mix;
}

struct Engine {
    static void* Alloc(size_t n) { return EngineAlloc(n); }
    static void Free(void* p) { EngineFree(p); }
};

struct Glibc {
    static void* Alloc(size_t n) { return std::malloc(n); }
    static void Free(void* p) { std::free(p); }
};

template <typename A> void RandomReplacement(benchmark::State& state) {
    const Mix& mix = TheMix();
    std::vector<void*> live(kLive);
    for (int i = 0; i < kLive; ++i)
        live[i] = A::Alloc(mix.size[i]);
    size_t k = 0;
    for (auto _ : state) {
        unsigned s = mix.slot[k];
        A::Free(live[s]);
        void* p = A::Alloc(mix.size[k]);
        *static_cast<char*>(p) = 1; // the block is used, as real callers do
        live[s] = p;
        k = (k + 1) & (kSteps - 1);
    }
    for (void* p : live)
        A::Free(p);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

} // namespace

BENCHMARK(RandomReplacement<Engine>)->Name("HeapMix100K/engine");
BENCHMARK(RandomReplacement<Glibc>)->Name("HeapMix100K/peer");

RATIO_BENCHMARK_MAIN();
