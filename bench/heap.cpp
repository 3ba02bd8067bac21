// The engine heap's Alloc/Free pair against mimalloc (the peer), jemalloc and
// glibc malloc/free on a realistic mix: 100 K live blocks of 16 to 1024 bytes,
// each step freeing a random block and allocating one of a random size in its
// place. mimalloc and jemalloc are loaded with dlopen and called through their
// own entry points: linking either would replace glibc's allocator for the whole
// binary (the engine heap's own operator new included).
#include "core/EngineHeap.h"

#include "RatioReporter.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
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

// An allocator in a shared library of its own, found by its entry points.
struct Loaded {
    void* (*alloc)(size_t) = nullptr;
    void (*free)(void*) = nullptr;
    Loaded(const char* library, const char* allocName, const char* freeName) {
        void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        alloc = reinterpret_cast<void* (*)(size_t)>(dlsym(handle, allocName));
        free = reinterpret_cast<void (*)(void*)>(dlsym(handle, freeName));
        if (!alloc || !free) alloc = nullptr;
    }
};

const Loaded& TheMimalloc() {
    static const Loaded lib("libmimalloc.so.2", "mi_malloc", "mi_free");
    return lib;
}

const Loaded& TheJemalloc() {
    // Debian's jemalloc has no prefix: its malloc and free, looked up in its own scope.
    static const Loaded lib("libjemalloc.so.2", "malloc", "free");
    return lib;
}

struct Mimalloc {
    static bool Ready() { return TheMimalloc().alloc != nullptr; }
    static void* Alloc(size_t n) { return TheMimalloc().alloc(n); }
    static void Free(void* p) { TheMimalloc().free(p); }
};

struct Jemalloc {
    static bool Ready() { return TheJemalloc().alloc != nullptr; }
    static void* Alloc(size_t n) { return TheJemalloc().alloc(n); }
    static void Free(void* p) { TheJemalloc().free(p); }
};

template <typename A> void RandomReplacement(benchmark::State& state) {
    if constexpr (requires { A::Ready(); }) {
        if (!A::Ready()) {
            state.SkipWithError("allocator library not found");
            return;
        }
    }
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
BENCHMARK(RandomReplacement<Mimalloc>)->Name("HeapMix100K/peer");
BENCHMARK(RandomReplacement<Jemalloc>)->Name("HeapMix100K/peer_jemalloc");
BENCHMARK(RandomReplacement<Glibc>)->Name("HeapMix100K/peer_glibc");

// jemalloc keeps its thread state in static TLS, which a library opened after start-up
// finds too small unless the loader is told at start to keep room for it: the
// program starts itself again once with that setting.
int main(int argc, char** argv) {
    static const char kTunable[] = "glibc.rtld.optional_static_tls=1048576";
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (!tunables || !std::strstr(tunables, "optional_static_tls")) {
        std::string value = tunables && *tunables ? std::string(tunables) + ":" + kTunable : kTunable;
        setenv("GLIBC_TUNABLES", value.c_str(), 1);
        execv("/proc/self/exe", argv);
        // Without the new start jemalloc's peer reports that it is missing.
    }
    return RunRatioBenchmarks(argc, argv);
}
