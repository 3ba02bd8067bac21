// DXT block decoding of the engine against libsquish's decoder, over one 256×256
// level of random blocks.
#include "platform/d3d8/D3D8Types.h"
#include "platform/d3dx/DxtCodec.h"

#include "RatioReporter.h"
#include <squish.h>

#include <cstdint>
#include <vector>

namespace {

// Keep this a multiple of 4: Blocks() counts whole 4×4 blocks, while the item counts use all kSide
// * kSide pixels.
constexpr int kSide = 256;

// The fixed seed gives both decoders identical bytes for a given block size: 64 * 64 blocks of 8
// bytes make 32768, of 16 bytes 65536.
std::vector<uint8_t> Blocks(uint32_t blockBytes) {
    std::vector<uint8_t> data((kSide / 4) * (kSide / 4) * blockBytes);
    uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of a generator modulo 2^32 repeat after short
        // periods.
        b = static_cast<uint8_t>(x >> 24);
    }
    return data;
}

void BM_EngineDecode(benchmark::State& state) {
    const uint32_t format = state.range(0) == 1 ? D3DFMT_DXT1 : D3DFMT_DXT5;
    const uint32_t blockBytes = state.range(0) == 1 ? 8 : 16;
    const std::vector<uint8_t> blocks = Blocks(blockBytes);
    // Holds one decoded block, 4 * 4 pixels of 4 bytes, overwritten by the next.
    uint8_t rgba[64];
    for (auto _ : state) {
        for (size_t at = 0; at < blocks.size(); at += blockBytes) {
            d3dx::DecodeDxtBlock(format, blocks.data() + at, rgba);
            benchmark::DoNotOptimize(rgba);
        }
    }
    // Items are pixels, 65536 an iteration, so the rates of both formats compare despite their
    // different block sizes.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void BM_SquishDecode(benchmark::State& state) {
    const int flags = state.range(0) == 1 ? squish::kDxt1 : squish::kDxt5;
    const uint32_t blockBytes = state.range(0) == 1 ? 8 : 16;
    const std::vector<uint8_t> blocks = Blocks(blockBytes);
    uint8_t rgba[64];
    for (auto _ : state) {
        for (size_t at = 0; at < blocks.size(); at += blockBytes) {
            squish::Decompress(rgba, blocks.data() + at, flags);
            benchmark::DoNotOptimize(rgba);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

} // namespace

// Argument 1 selects DXT1; any other value takes the DXT5 branch.
BENCHMARK(BM_EngineDecode)->Name("DxtDecode/engine")->Arg(1)->Arg(5);
BENCHMARK(BM_SquishDecode)->Name("DxtDecode/peer")->Arg(1)->Arg(5);

RATIO_BENCHMARK_MAIN();
