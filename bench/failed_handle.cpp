// Using a handle whose resource did not load: its file missing from the game, or there
// but damaged. Each use may have to find out whether the file was put right since, so
// that it is read again; a use of a loaded handle only returns its object.
//
// The game's folders are laid out and mounted as the engine mounts a game's: the game
// folder (not scanned), Pack/ with its sub-folders (a game in the making: Animations,
// Chores, Fonts, Localized and its language folders, Meshes, Properties, Textures),
// some files in each, an archive in Pack/ of 200 members, and Localized/ mounted in
// front with only the current language's folder enabled. The damaged texture is a loose
// file in Pack/Textures/, found after most folders; the missing one is looked for in
// every folder. Made under the system's temporary folder (TMPDIR).
//
// use/{engine,peer}/<kind> (kind 0: the file missing; 1: damaged): one use of a texture
// handle, GetObject() as the mesh draw reads a texture, within a frame; the peer, a use
// of a loaded texture's handle.
// frame/{engine,peer}/<kind>/<records>: one frame in which 20 agents each draw a figure
// of three triangle sets with that texture: two uses a set (the texture instance's
// handle and the set's diffuse map), six an agent, 120 a frame. <records> 1: the agents
// share the one failed texture (one bad file in the game); 20: each has its own. The
// frame begins as the engine's frame loop begins one. The peer: the same uses of loaded
// textures. A missing mesh costs a third of that (the draw reads it once a pass, and
// reads no texture of it).
// Goal: a use within a frame within 2 times a loaded handle's, and the frame's uses
// under 0.1 ms (0.6 % of a 60-Hz frame) in all four cases. Once a frame the folders are
// checked (one stat each, and one more of each folder holding a damaged file) and the
// system's word on the watched damaged files is read (one read); a damaged file is
// looked at with a stat only when it cannot be watched (a link, a network file system).
// With a stat of each damaged file a frame, 20 damaged files cost 145-151 us of CPU a
// frame on a shared, loaded machine; watched, 70-71 us in the same interleaved runs
// (the other three cases 39-65 us, as before).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "meta/MetaSerialize.h"
#include "platform/FileChangeCount.h"
#include "render/texture/D3DTexture.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCache.h"
#include "resource/VQArchive.h"

namespace {

constexpr int kAgents = 20;
constexpr int kUsesPerAgent = 6;

String EnginePath(const std::filesystem::path& folder) { return String((folder.string() + "\\").c_str()); }

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    if (!out) std::abort();
}

struct Game {
    std::filesystem::path root;
    FileSysBase files;
    std::vector<std::unique_ptr<DirectoryWin32>> locations;
    ObjCache cache;
    std::vector<Handle<D3DTexture>> missing, damaged, loaded;  // kAgents each

    Game() {
        RegisterIntrinsicSerialize();
        std::string pattern = (std::filesystem::temp_directory_path() / "vqbench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        const std::filesystem::path pack = root / "Pack";
        const char* const folders[] = {"Animations", "Chores",    "Chores/Dialog",        "Fonts",   "Localized",
                                       "Localized/english",       "Localized/french",     "Meshes",  "Properties",
                                       "Properties/Preferences",  "Textures"};
        for (const char* folder : folders) {
            std::filesystem::create_directories(pack / folder);
            for (int i = 0; i < 20; ++i) WriteBytes(pack / folder / ("file_" + std::to_string(i) + ".prop"), "x");
        }
        for (int i = 0; i < kAgents; ++i)
            WriteBytes(pack / "Textures" / ("damaged_" + std::to_string(i) + ".d3dtx"), "not a texture");

        // The archive, built from files outside the game's folders.
        const std::filesystem::path stage = root / "stage";
        std::filesystem::create_directories(stage);
        VQArchive archive;
        archive.Create(EnginePath(pack) + "game.vqarch");
        for (int i = 0; i < 200; ++i) {
            const std::filesystem::path member = stage / ("member_" + std::to_string(i) + ".prop");
            WriteBytes(member, "x");
            archive.AddBuildEntry(String(member.string().c_str()), 0);
        }
        if (!archive.Build()) std::abort();

        // Old folder stamps, as a game's folders have once it plays: their listings may
        // be trusted as soon as they are read.
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.is_directory()) std::filesystem::last_write_time(entry.path(), old);
        std::filesystem::last_write_time(root, old);

        // Mounted as the engine mounts a game's folders.
        locations.push_back(std::make_unique<DirectoryWin32>(EnginePath(root), false));
        files.AddRoot(locations.back().get(), true);
        files.SetSpecialDirectory(FileSysBase::kProjectFolder, locations.back().get());
        locations.push_back(std::make_unique<DirectoryWin32>(EnginePath(pack), true));
        DirectoryWin32* data = locations.back().get();
        files.SetSpecialDirectory(FileSysBase::kGameDataHome, data);
        files.AddRoot(data, true);
        data->MountArchives();
        FileSys_Directory* localized = data->FindDirectory(EnginePath(pack / "Localized"));
        FileSys_Directory* english = data->FindDirectory(EnginePath(pack / "Localized" / "english"));
        if (!localized || !english) std::abort();
        localized->SetDisabled(true, true);
        localized->SetDisabled(false, false);
        english->SetDisabled(false, false);
        files.AddRoot(localized, true);

        MetaClassDescription* textureClass = GetMetaClassDescription<D3DTexture>();
        for (int i = 0; i < kAgents; ++i) {
            const std::string n = std::to_string(i);
            missing.emplace_back(String(("missing_" + n + ".d3dtx").c_str()));
            damaged.emplace_back(String(("damaged_" + n + ".d3dtx").c_str()));
            auto* texture = new D3DTexture;
            texture->mName = String(("loaded_" + n + ".d3dtx").c_str());
            loaded.emplace_back(cache.Create(texture->mName, texture, textureClass));
        }
        // Each failed handle is read, and fails, once here.
        for (int i = 0; i < kAgents; ++i)
            if (missing[size_t(i)].GetObject() || damaged[size_t(i)].GetObject() || !loaded[size_t(i)].GetObject())
                std::abort();
    }

    ~Game() {
        missing.clear();
        damaged.clear();
        loaded.clear();
        for (FileSys_Directory* root = files.GetFirstRoot(); root; root = files.GetFirstRoot()) files.RemoveRoot(root);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    const std::vector<Handle<D3DTexture>>& Failed(int64_t kind) const { return kind == 0 ? missing : damaged; }
};

Game& TheGame() {
    static Game game;
    return game;
}

// What the engine's frame loop does for the file layer as a frame begins.
void BeginFrame() { CountFileChange(); }

void UseEngine(benchmark::State& state) {
    const Handle<D3DTexture>& handle = TheGame().Failed(state.range(0))[0];
    BeginFrame();
    for (auto _ : state) benchmark::DoNotOptimize(handle.GetObject().Get());
}

void UsePeer(benchmark::State& state) {
    const Handle<D3DTexture>& handle = TheGame().loaded[0];
    BeginFrame();
    for (auto _ : state) benchmark::DoNotOptimize(handle.GetObject().Get());
}

void Frame(benchmark::State& state, const std::vector<Handle<D3DTexture>>& handles, int64_t records) {
    for (auto _ : state) {
        BeginFrame();
        for (int agent = 0; agent < kAgents; ++agent) {
            const Handle<D3DTexture>& handle = handles[size_t(records == 1 ? 0 : agent)];
            for (int use = 0; use < kUsesPerAgent; ++use) benchmark::DoNotOptimize(handle.GetObject().Get());
        }
    }
    state.counters["uses_per_frame"] = kAgents * kUsesPerAgent;
}

void FrameEngine(benchmark::State& state) { Frame(state, TheGame().Failed(state.range(0)), state.range(1)); }
void FramePeer(benchmark::State& state) { Frame(state, TheGame().loaded, state.range(1)); }

void Kinds(benchmark::internal::Benchmark* b) { b->Arg(0)->Arg(1); }
void FrameCases(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond);
    for (int kind : {0, 1})
        for (int records : {1, kAgents}) b->Args({kind, records});
}

}  // namespace

BENCHMARK(UseEngine)->Name("use/engine")->Apply(Kinds);
BENCHMARK(UsePeer)->Name("use/peer")->Apply(Kinds);
BENCHMARK(FrameEngine)->Name("frame/engine")->Apply(FrameCases);
BENCHMARK(FramePeer)->Name("frame/peer")->Apply(FrameCases);

RATIO_BENCHMARK_MAIN();
