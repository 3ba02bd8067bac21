// The engine's cipher against OpenSSL's Blowfish: bulk ECB throughput over a buffer, and
// one whole use (fresh keyed state + one 2 KB texture head), both with the same key.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "core/BlowfishCipher.h"

#include "RatioReporter.h"
#include <openssl/blowfish.h>

#include <cstring>
#include <vector>

namespace {

// Each byte is i * 131 + 7 cut to its low 8 bits: 7, 138, then 269 - 256 = 13. Both sides
// therefore work on identical data in every run.
std::vector<unsigned char> Buffer(size_t n) {
    std::vector<unsigned char> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(i * 131 + 7);
    return b;
}

// strlen ends the key at its first zero byte, so the default key has to be zero-terminated text.
// BF_set_key runs the whole key schedule.
void OpenSSLKey(BF_KEY& key) {
    const char* k = BlowfishCipher::DefaultKey();
    BF_set_key(&key, static_cast<int>(std::strlen(k)), reinterpret_cast<const unsigned char*>(k));
}

template <bool Decipher> void BM_Engine(benchmark::State& state) {
    auto buf = Buffer(static_cast<size_t>(state.range(0)));
    BlowfishCipher c;
    // Keying happens before the loop, so the bulk figures hold no key setup. The loop works in
    // place, and each pass takes the previous pass's output as its input.
    c.Initialize();
    for (auto _ : state) {
        if (Decipher)
            c.Decrypt(buf.data(), buf.size());
        else
            c.Encrypt(buf.data(), buf.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

template <bool Decipher> void BM_OpenSSL(benchmark::State& state) {
    auto buf = Buffer(static_cast<size_t>(state.range(0)));
    BF_KEY key;
    OpenSSLKey(key);
    for (auto _ : state) {
        // BF_ecb_encrypt does one 8-byte block per call, so the buffer size must be a multiple of
        // 8; a shorter tail would be read and written past the end.
        for (size_t i = 0; i < buf.size(); i += 8)
            BF_ecb_encrypt(&buf[i], &buf[i], &key, Decipher ? BF_DECRYPT : BF_ENCRYPT);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// A use as the engine makes it: a fresh default-keyed cipher for one buffer.
void BM_Engine_InitializeAndEncrypt2K(benchmark::State& state) {
    auto buf = Buffer(2048);
    for (auto _ : state) {
        // Constructed inside the loop so that each pass pays for the key setup as well as for 2048
        // / 8 = 256 blocks.
        BlowfishCipher c;
        c.Initialize();
        c.Encrypt(buf.data(), buf.size());
        benchmark::ClobberMemory();
    }
}

void BM_OpenSSL_SetKeyAndEncrypt2K(benchmark::State& state) {
    auto buf = Buffer(2048);
    for (auto _ : state) {
        BF_KEY key;
        OpenSSLKey(key);
        for (size_t i = 0; i < buf.size(); i += 8)
            BF_ecb_encrypt(&buf[i], &buf[i], &key, BF_ENCRYPT);
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_Engine<false>)->Name("Encrypt/engine")->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_OpenSSL<false>)->Name("Encrypt/peer")->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Engine<true>)->Name("Decrypt/engine")->Arg(4096);
BENCHMARK(BM_OpenSSL<true>)->Name("Decrypt/peer")->Arg(4096);
BENCHMARK(BM_Engine_InitializeAndEncrypt2K)->Name("KeyAndEncrypt2K/engine");
BENCHMARK(BM_OpenSSL_SetKeyAndEncrypt2K)->Name("KeyAndEncrypt2K/peer");

RATIO_BENCHMARK_MAIN();
