// A new game's start on a small game, headless: the scenes closed, the language
// database let go of and the object cache unloaded, then a new script state runs the
// game's script, which sets the language database and opens a scene of a box and a
// walking figure with a shadow (property sets, a scene and a database read from the
// game's folder, the figure's walk animator bound), in the frames until the scene is
// open. The game is made once, with the engine's own writers.
//
// The peer is what any Lua host pays for a new game: a plain state with its libraries,
// as many C functions registered as the engine offers, a script of the same calls run
// against them, and the state closed; it reads no file and opens no scene.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "RatioReporter.h"
#include "anim/PlaybackController.h"
#include "app/GameEngine.h"
#include "language/LanguageDatabase.h"
#include "platform/PlatformBackend.h"
#include "platform/PlatformClock.h"
#include "resource/ModulePropertySets.h"
#include "resource/ObjCache.h"
#include "scene/Scene.h"
#include "script/ScriptCategories.h"
#include "script/ScriptManager.h"

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace fs = std::filesystem;

namespace {

const bool kSingleThread = setenv("LP_NUM_THREADS", "0", 1) == 0;

constexpr const char kGameScript[] = "function start() end\nLanguageSetDatabase('english.langdb')\nSceneOpen('start')\n";

constexpr const char kMaker[] = R"(
    local home = ResourceGetGameDataHome()
    PropertyCreate("game_prefs.prop", "Window Size", "class Vector2")
    PropertySet("game_prefs.prop", "Window Size", {x = 64, y = 48})
    PropertyCreate("game_prefs.prop", "Windowed", "bool") PropertySet("game_prefs.prop", "Windowed", true)
    Create(home .. "box.prop") PropertyCreate("box.prop", "Glow", "float") Save("box.prop")
    Create(home .. "shade.prop") Save("shade.prop")
    Create(home .. "figure.prop") PropertyAddGlobal("figure.prop", "module_walk_animator.prop")
    PropertyAddGlobal("figure.prop", "module_path_to.prop")
    PropertySet("figure.prop", "Shadow Properties", "shade.prop") Save("figure.prop")
    SceneCreate(home .. "start.scene") SceneAddAgent("start", "hero", "box.prop")
    SceneAddAgent("start", "fig", "figure.prop") Save("start.scene")
    LanguageCreateDatabase("english") LanguageDatabaseAdd("english.langdb", "Hello", nil, nil) Save("english.langdb")
)";

void Frame() {
    HeadlessClock::Instance().SleepMs(20);
    GameEngine::Loop();
    GameEngine::PumpMessages();
}

class SmallGame {
public:
    SmallGame() {
        std::string pattern = (fs::temp_directory_path() / "vqbench_start_XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        mRoot = fs::canonical(pattern);
        fs::create_directories(mRoot / "game/Pack/Properties/Modules");
        std::ofstream(mRoot / "game/Pack/start.lua", std::ios::binary) << kGameScript;
        mWorking = fs::current_path();
        fs::current_path(mRoot / "game");
        SetPlatformBackendOverride(PlatformBackend::Headless);
        if (!GameEngine::Init("Run")) std::abort();
        BuildModulePropertySets();
        lua_State* L = ScriptManager::GetState();
        if (luaL_dostring(L, kMaker) != 0) std::abort();
        lua_settop(L, 0);
    }
    ~SmallGame() {
        GameEngine::Shutdown();
        fs::current_path(mWorking);
        std::error_code ec;
        fs::remove_all(mRoot, ec);
    }

    // Back to the start, then a new game until its scene is open; false when it did not open.
    bool Start() {
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
        PlaybackController::StopAll();
        ReleaseCurrentLanguageDatabase();
        gpObjCache->UnloadAll();
        ScriptManager::SetPendingScript(String("start.lua"), true);
        for (int i = 0; i < 20 && !Scene::FindOpenScene(String("start.scene")); ++i) Frame();
        return Scene::FindOpenScene(String("start.scene")) != nullptr;
    }

private:
    fs::path mRoot, mWorking;
};

void EngineStart(benchmark::State& state) {
    SmallGame game;
    if (!game.Start()) state.SkipWithError("the game's scene did not open");
    for (auto _ : state)
        if (!game.Start()) state.SkipWithError("the game's scene did not open");
}

int Nothing(lua_State*) { return 0; }

void PeerStart(benchmark::State& state) {
    int functions = 0;
    for (const ScriptCategory& category : kScriptCategories) functions += category.list->mCount;
    std::string names;
    for (int i = 0; i < functions; ++i) names.append("F").append(std::to_string(i)).push_back('\0');
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        for (const char* name = names.data(); name < names.data() + names.size(); name += std::strlen(name) + 1)
            lua_register(L, name, &Nothing);
        lua_register(L, "LanguageSetDatabase", &Nothing);
        lua_register(L, "SceneOpen", &Nothing);
        if (luaL_dostring(L, kGameScript) != 0) state.SkipWithError("the peer's script failed");
        lua_close(L);
    }
}

}  // namespace

BENCHMARK(EngineStart)->Name("GameStart/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(PeerStart)->Name("GameStart/peer")->Unit(benchmark::kMillisecond);

RATIO_BENCHMARK_MAIN();
