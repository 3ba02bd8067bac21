// Runs a fuzz target outside libFuzzer: every file of the folders (or the files) named on
// the command line goes once through LLVMFuzzerTestOneInput, in name order. A folder that
// does not exist counts as empty; finding no input at all fails, so a lost seed corpus
// cannot pass unnoticed. With --seconds-per-input=N first, an input that takes longer
// fails the run (a slow input kept as a regression). As libFuzzer does by default, a
// single allocation of 2,048 MB or more fails the run too (where the sanitizers'
// allocation hooks exist), so an input that makes its reader ask for gigabytes fails
// here as it stops the fuzzer.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));

namespace {

// libFuzzer's default -malloc_limit_mb (its -rss_limit_mb).
constexpr size_t kMallocLimitBytes = size_t(2048) << 20;

void CheckAllocation(const volatile void*, size_t size) {
    if (size < kMallocLimitBytes) return;
    std::fprintf(stderr, "out-of-memory (malloc(%zu)): %zu MB or more at once, libFuzzer's default limit\n", size,
                 kMallocLimitBytes >> 20);
    std::_Exit(1);
}

// The sanitizers take a pair of hooks or none.
void IgnoreFree(const volatile void*) {}

} // namespace

int main(int argc, char** argv)
{
    if (__sanitizer_install_malloc_and_free_hooks)
        __sanitizer_install_malloc_and_free_hooks(&CheckAllocation, &IgnoreFree);
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

    double limit = 0;
    int first = 1;
    const char* const kLimitOption = "--seconds-per-input=";
    if (argc > 1 && std::strncmp(argv[1], kLimitOption, std::strlen(kLimitOption)) == 0) {
        limit = std::atof(argv[1] + std::strlen(kLimitOption));
        first = 2;
    }
    std::vector<fs::path> inputs;
    for (int i = first; i < argc; ++i) {
        fs::path p = argv[i];
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            std::vector<fs::path> files;
            for (const auto& e : fs::directory_iterator(p))
                if (e.is_regular_file()) files.push_back(e.path());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (fs::is_regular_file(p, ec)) {
            inputs.push_back(p);
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }

    for (const fs::path& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "cannot read %s\n", p.c_str());
            return 1;
        }
        // An exact-size copy, so the sanitizers see any read past the input's end.
        std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", p.c_str(), bytes.size());
        const auto start = std::chrono::steady_clock::now();
        LLVMFuzzerTestOneInput(data.get(), bytes.size());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (limit > 0 && seconds > limit) {
            std::fprintf(stderr, "%s took %.1f s, over %.1f s\n", p.c_str(), seconds, limit);
            return 1;
        }
    }
    std::fprintf(stderr, "%zu inputs replayed\n", inputs.size());
    return 0;
}
