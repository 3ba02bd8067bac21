// Finding a file by name in folders of 1 k to 1 M files: the mounted folder's lookup
// of a mixed-case name (letter case ignored, cached listing) against the system's own
// stat of the exact name, and a mounted open + read against an open + read by the
// exact name. Names are picked in a scattered order. The folders are made under the
// system's temporary folder (TMPDIR).
#include "core/FileInterface.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"

#include "RatioReporter.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Folder {
    std::string path; // native, ending in '/'
    std::vector<std::string> names;
    std::vector<std::string> shouted; // the same names in upper case
    explicit Folder(int count) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vqbench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern + "/";
        names.reserve(size_t(count));
        // The names are hard links to a few files (a file takes at most 65000 links on
        // some file systems): a million names cost little more than directory entries.
        std::string content;
        for (int i = 0; i < count; ++i) {
            if (i % 50000 == 0) {
                content = path + ".content" + std::to_string(i / 50000);
                int fd = open(content.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0 || write(fd, "x", 1) != 1) std::abort();
                close(fd);
            }
            std::string name = "resource_" + std::to_string(int64_t(i) * 7919 % 10000000) + ".prop";
            if (link(content.c_str(), (path + name).c_str()) != 0) std::abort();
            names.push_back(name);
            std::string upper = name;
            for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
            shouted.push_back(upper);
        }
        // An old folder stamp: the listing may be trusted as soon as it is read.
        std::filesystem::last_write_time(
            pattern, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
    ~Folder() { std::filesystem::remove_all(path); }
    size_t Index(size_t i) const { return (i * 2654435761u) % names.size(); }
    const std::string& Pick(size_t i) const { return names[Index(i)]; }
    const std::string& PickUpper(size_t i) const { return shouted[Index(i)]; }
    String EnginePath() const { return String((path.substr(0, path.size() - 1) + "\\").c_str()); }
};

Folder& TheFolder(int64_t count) {
    // Removed at exit (static destruction) so no run leaves a million files behind.
    static std::map<int64_t, std::unique_ptr<Folder>> folders;
    auto& folder = folders[count];
    if (!folder) folder = std::make_unique<Folder>(int(count));
    return *folder;
}

void EngineLookup(benchmark::State& state) {
    Folder& f = TheFolder(state.range(0));
    DirectoryWin32 dir(f.EnginePath(), false);
    std::vector<String> names;
    for (size_t i = 0; i < 4096; ++i) names.emplace_back(f.PickUpper(i).c_str());
    dir.FindOwner(names[0]); // the folder is read once, outside the timing
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(dir.FindOwner(names[i++ & 4095]));
}

void PeerLookup(benchmark::State& state) {
    Folder& f = TheFolder(state.range(0));
    std::vector<std::string> paths;
    for (size_t i = 0; i < 4096; ++i) paths.push_back(f.path + f.Pick(i));
    size_t i = 0;
    struct stat st;
    for (auto _ : state) benchmark::DoNotOptimize(stat(paths[i++ & 4095].c_str(), &st));
}

void EngineLookupMissing(benchmark::State& state) {
    Folder& f = TheFolder(state.range(0));
    DirectoryWin32 dir(f.EnginePath(), false);
    const String name("NOT_THERE.prop");
    dir.FindOwner(name);
    for (auto _ : state) benchmark::DoNotOptimize(dir.FindOwner(name));
}

void PeerLookupMissing(benchmark::State& state) {
    Folder& f = TheFolder(state.range(0));
    const std::string path = f.path + "not_there.prop";
    struct stat st;
    for (auto _ : state) benchmark::DoNotOptimize(stat(path.c_str(), &st));
}

void EngineOpenRead(benchmark::State& state) {
    Folder& f = TheFolder(state.range(0));
    FileSysBase files;
    DirectoryWin32 dir(f.EnginePath(), false);
    files.AddRoot(&dir, false);
    std::vector<String> names;
    for (size_t i = 0; i < 4096; ++i) names.emplace_back(f.PickUpper(i).c_str());
    dir.FindOwner(names[0]);
    size_t i = 0;
    char c;
    for (auto _ : state) {
        FileInterface* file = files.Open(names[i++ & 4095], 2);
        benchmark::DoNotOptimize(file->Read(&c, 1));
        file->Close();
    }
    files.RemoveRoot(&dir);
}

void PeerOpenRead(benchmark::State& state) {
    Folder& f = TheFolder(state.range(0));
    std::vector<std::string> paths;
    for (size_t i = 0; i < 4096; ++i) paths.push_back(f.path + f.Pick(i));
    size_t i = 0;
    char c;
    for (auto _ : state) {
        int fd = open(paths[i++ & 4095].c_str(), O_RDONLY);
        benchmark::DoNotOptimize(read(fd, &c, 1));
        close(fd);
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000);
}

} // namespace

BENCHMARK(EngineLookup)->Name("Lookup/engine")->Apply(Sizes);
BENCHMARK(PeerLookup)->Name("Lookup/peer")->Apply(Sizes);
BENCHMARK(EngineLookupMissing)->Name("LookupMissing/engine")->Arg(10000);
BENCHMARK(PeerLookupMissing)->Name("LookupMissing/peer")->Arg(10000);
BENCHMARK(EngineOpenRead)->Name("OpenRead/engine")->Apply(Sizes);
BENCHMARK(PeerOpenRead)->Name("OpenRead/peer")->Apply(Sizes);

RATIO_BENCHMARK_MAIN();
