#pragma once
// The peer of a file read: copying the file's bytes once, the least any reader
// must do with them.
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

inline void CopyBytesPeer(benchmark::State& state, const std::vector<uint8_t>& file) {
    std::vector<uint8_t> copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
