// DCArray against std::vector: appending n elements to an empty array (Push,
// no reservation) and walking a filled array. Both allocate from the engine
// heap here, so the comparison is of the containers alone.
#include "core/DCArray.h"
#include "core/String.h"

#include "RatioReporter.h"

#include <vector>

namespace {

// Both push benchmarks ask for Value(1): an int array is filled with 1, a String array with the
// short text, since 1 is odd. The branch is chosen at compile time, so the cast is never compiled
// for String.
template <typename T> T Value(int i) {
    if constexpr (std::is_same_v<T, String>)
        return String(i % 2 ? "a short text" : "a text too long to be kept inline");
    else
        return T(i);
}

template <typename T> void EnginePush(benchmark::State& state) {
    const int n = int(state.range(0));
    const T v = Value<T>(1);
    for (auto _ : state) {
        // A new array in each pass makes every growth step from empty, and the final destruction,
        // part of the timing.
        DCArray<T> a;
        for (int i = 0; i < n; ++i)
            a.Push(v);
        // Letting the storage pointer escape keeps the compiler from dropping the pushes as unused
        // work.
        benchmark::DoNotOptimize(a.mpStorage);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

template <typename T> void PeerPush(benchmark::State& state) {
    const int n = int(state.range(0));
    const T v = Value<T>(1);
    for (auto _ : state) {
        std::vector<T> a;
        for (int i = 0; i < n; ++i)
            a.push_back(v);
        benchmark::DoNotOptimize(a.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void EngineIterate(benchmark::State& state) {
    DCArray<int> a;
    // Filled before the timed loop, so only the walk is measured.
    for (int i = 0; i < state.range(0); ++i)
        a.Push(i);
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < a.mSize; ++i)
            sum += a[i];
        // The sum has to be seen as used, or the whole inner loop could be removed.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void PeerIterate(benchmark::State& state) {
    std::vector<int> a;
    for (int i = 0; i < state.range(0); ++i)
        a.push_back(i);
    for (auto _ : state) {
        int sum = 0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += a[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(EnginePush<int>)->Name("PushInt/engine")->Arg(1000)->Arg(100000);
BENCHMARK(PeerPush<int>)->Name("PushInt/peer")->Arg(1000)->Arg(100000);
// Each String push copies one prepared value, so building the text from a literal is not timed.
BENCHMARK(EnginePush<String>)->Name("PushString/engine")->Arg(1000);
BENCHMARK(PeerPush<String>)->Name("PushString/peer")->Arg(1000);
BENCHMARK(EngineIterate)->Name("IterateInt/engine")->Arg(100000);
BENCHMARK(PeerIterate)->Name("IterateInt/peer")->Arg(100000);

RATIO_BENCHMARK_MAIN();
