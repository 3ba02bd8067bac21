// CRC-32 of the engine against zlib's crc32 over the same buffers.
#include "core/CRC32.h"

#include "RatioReporter.h"
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {
// The fixed seed gives both sides identical bytes for a given size, on every run.
std::vector<unsigned char> MakeData(size_t n) {
    std::vector<unsigned char> data(n);
    uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat soon: the lowest byte
        // has a cycle of at most 256.
        b = static_cast<unsigned char>(x >> 24);
    }
    return data;
}

void BM_EngineCRC32(benchmark::State& state) {
    auto data = MakeData(size_t(state.range(0)));
    // The data is made before the loop and so is not timed; DoNotOptimize keeps the unused result
    // from being dropped.
    for (auto _ : state) benchmark::DoNotOptimize(CRC32(0, data.data(), uint32_t(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_ZlibCRC32(benchmark::State& state) {
    auto data = MakeData(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data.data(), uInt(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
}  // namespace

// Keep both size lists equal, so that each engine size has its peer.
BENCHMARK(BM_EngineCRC32)->Name("CRC32/engine")->Arg(16)->Arg(64)->Arg(1024)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_ZlibCRC32)->Name("CRC32/peer")->Arg(16)->Arg(64)->Arg(1024)->Arg(64 << 10)->Arg(1 << 20);

RATIO_BENCHMARK_MAIN();
