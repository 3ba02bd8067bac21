// Finding a file by name in a folder of 10,000 files: the mounted folder's lookup
// (letter case ignored, cached listing) against the system's own stat and open by the
// exact name, and against a plain case-insensitive scan of the folder with readdir.
#include "resource/DirectoryWin32.h"
#include "resource/FileInterface.h"
#include "resource/FileSysBase.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFiles = 10000;

struct Folder {
    std::string path; // native, ending in '/'
    std::vector<std::string> names;
    std::vector<std::string> shouted; // the same names in upper case
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vqbench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern + "/";
        for (int i = 0; i < kFiles; ++i) {
            std::string name = "resource_" + std::to_string(i * 7919 % 100000) + ".prop";
            std::ofstream(path + name) << "x";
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
    const std::string& Pick(size_t i) const { return names[(i * 2654435761u) % names.size()]; }
    const std::string& PickUpper(size_t i) const {
        return shouted[(i * 2654435761u) % names.size()];
    }
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

void BM_FindOwner_MixedCase(benchmark::State& state) {
    Folder& f = TheFolder();
    DirectoryWin32 dir(String((f.path.substr(0, f.path.size() - 1) + "\\").c_str()), false);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(dir.FindOwner(String(f.PickUpper(i++).c_str())));
}

void BM_FindOwner_Missing(benchmark::State& state) {
    Folder& f = TheFolder();
    DirectoryWin32 dir(String(f.path.c_str()), false);
    for (auto _ : state) benchmark::DoNotOptimize(dir.FindOwner("not_there.prop"));
}

void BM_Stat_ExactName(benchmark::State& state) {
    Folder& f = TheFolder();
    size_t i = 0;
    struct stat st;
    for (auto _ : state) benchmark::DoNotOptimize(stat((f.path + f.Pick(i++)).c_str(), &st));
}

void BM_ReaddirScan_NoCase(benchmark::State& state) {
    Folder& f = TheFolder();
    size_t i = 0;
    for (auto _ : state) {
        const std::string& want = f.PickUpper(i++);
        DIR* d = opendir(f.path.c_str());
        bool found = false;
        while (dirent* e = readdir(d))
            if (strcasecmp(e->d_name, want.c_str()) == 0) {
                found = true;
                break;
            }
        closedir(d);
        benchmark::DoNotOptimize(found);
    }
}

void BM_MountedOpenRead_MixedCase(benchmark::State& state) {
    Folder& f = TheFolder();
    FileSysBase files;
    DirectoryWin32 dir(String(f.path.c_str()), false);
    files.AddRoot(&dir, false);
    size_t i = 0;
    char c;
    for (auto _ : state) {
        FileInterface* file = files.Open(String(f.PickUpper(i++).c_str()), 2);
        benchmark::DoNotOptimize(file->Read(&c, 1));
        file->Close();
    }
    files.RemoveRoot(&dir);
}

void BM_OpenRead_ExactName(benchmark::State& state) {
    Folder& f = TheFolder();
    size_t i = 0;
    char c;
    for (auto _ : state) {
        int fd = open((f.path + f.Pick(i++)).c_str(), O_RDONLY);
        benchmark::DoNotOptimize(read(fd, &c, 1));
        close(fd);
    }
}

} // namespace

BENCHMARK(BM_FindOwner_MixedCase);
BENCHMARK(BM_FindOwner_Missing);
BENCHMARK(BM_Stat_ExactName);
BENCHMARK(BM_ReaddirScan_NoCase);
BENCHMARK(BM_MountedOpenRead_MixedCase);
BENCHMARK(BM_OpenRead_ExactName);
