// Every registered script function, on a running engine with a scene open,
// called with the arguments scripts get wrong most often: none, a number, a
// text, a table, nil and the table of an agent that is gone. Each call runs
// in a script thread of its own under pcall; a frame follows, so that what
// the calls leave for later (scene opens, removals, loads) happens too. The
// sanitizers of the test build turn any bad access into a failure.
#include "RunningGameFixture.h"
#include "core/Seams.h"
#include "scene/Scene.h"
#include "script/ScriptThreads.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Functions that wait or end the game: each argument set also calls them in a
// thread of its own without pcall, so that a wait really waits (pcall refuses
// the yield); the threads are ended after two frames, and the game is set up
// again when the call replaced the script state or closed the scene.
const std::map<std::string, const char*> kOwnThread = {
    {"Sleep", "waits"},
    {"Yield", "waits"},
    {"ControllerWait", "waits"},
    {"PlayAnimationAndWait", "waits"},
    {"ChorePlayAndWait", "waits"},
    {"ThreadSleep", "puts a thread to sleep until woken"},
    {"ThreadSleepAll", "puts every thread, its own too, to sleep until woken"},
    {"EngineQuit", "ends the game"},
    {"LoadGame", "loads a saved game, a new script state"},
    {"NewGame", "starts the game again in a new script state"},
    {"LoadScript", "runs a script in a new script state"},
};

// The game's files: a property set for agents and a scene with one agent.
constexpr const char* kGameFiles = R"(
    local home = ResourceGetGameDataHome()
    Create(home .. "sweep_box.prop")
    Save("sweep_box.prop")
    SceneCreate(home .. "sweep.scene")
    SceneAddAgent("sweep", "sweep_agent", "sweep_box.prop")
    Save("sweep.scene")
)";
// With the scene open: the table of an agent destroyed since, and the helper
// that calls a function with each argument set.
constexpr const char* kHelperScript = R"(
    sweepGone = AgentCreate("sweep_gone", "sweep_box.prop")
    AgentDestroy(sweepGone)
    sweepArguments = {{n = 0}, {n = 1, 1}, {n = 1, "text"}, {n = 1, {}}, {n = 1, nil}, {n = 1, sweepGone}}
    function sweepCall(f, direct)
        for _, a in ipairs(sweepArguments) do
            ThreadStart(function() pcall(f, unpack(a, 1, a.n)) end)
            if direct then ThreadStart(function() f(unpack(a, 1, a.n)) end) end
        end
    end
)";

// With the helpers: calls f in a thread of its own under pcall with `count` arguments of one
// kind, for each kind that names nothing.
constexpr const char* kNothingHelper = R"(
    function sweepNothing(f, count)
        local kinds = {n = 4, 'sweep_nothing', nil, {}, sweepGone}
        for i = 1, kinds.n do
            local arguments = {n = count}
            for j = 1, count do arguments[j] = kinds[i] end
            ThreadStart(function() pcall(f, unpack(arguments, 1, arguments.n)) end)
        end
    end
)";

class ScriptFunctionSweepTest : public RunningGameFixture {
protected:
    void SetUp() override {
        RunningGameFixture::SetUp();
        // Execute must find nothing to start.
        if (const char* path = std::getenv("PATH")) mPath = path;
        setenv("PATH", "", 1);
        // The game's script: saves name it as the script their load runs.
        mTemp.Write("game/Pack/sweep.lua", "-- the sweep's game\n");
        ASSERT_NO_FATAL_FAILURE(Start());
        ScriptManager::SetCurrentScriptName(String("sweep.lua"));
    }
    void TearDown() override {
        if (GameEngine::Get()) GameEngine::Shutdown();
        if (mPath) setenv("PATH", mPath->c_str(), 1);
        RunningGameFixture::TearDown();
    }

    // The scene open, the helpers defined and the gone agent gone.
    void SetUpGame() {
        ASSERT_EQ(Run("SceneOpen('sweep')"), "");
        Frames(2);
        ASSERT_NE(Scene::FindOpenScene(String("sweep.scene")), nullptr);
        ASSERT_EQ(Run(kHelperScript), "");
        Frames(1);
        ASSERT_EQ(Run("assert(type(sweepGone) == 'table' and not AgentExists('sweep_gone'))"), "");
        mStateGeneration = ScriptManager::GetStateGeneration();
    }
    // What one call may have changed for the calls after it.
    void Restore() {
        ScriptManager::UnlinkAllThreads();
        GameEngine::SetTimeScale(1.0f);
        if (!Seams::RendererIsWindowed()) Seams::ToggleFullScreen();
        if (ScriptManager::GetStateGeneration() != mStateGeneration ||
            !Scene::FindOpenScene(String("sweep.scene")))
            SetUpGame();
    }

    std::optional<std::string> mPath;
    uint64_t mStateGeneration = 0;
};

TEST_F(ScriptFunctionSweepTest, EveryFunctionTakesWrongArgumentsAndAGoneAgent) {
    ASSERT_EQ(Run(kGameFiles), "");
    ASSERT_NO_FATAL_FAILURE(SetUpGame());
    // The categories the script state registered (a new state registers the same).
    const std::vector<LuaFunctionList*> categories = ScriptManager::GetCategoryList();
    int registered = 0;
    for (const LuaFunctionList* list : categories) registered += list->mCount;
    int called = 0;
    for (const LuaFunctionList* list : categories) {
        for (LuaFunctionRegObject* record = list->mpHead; record; record = LuaFunctionList::Next(record)) {
            const auto own = kOwnThread.find(record->mName);
            const bool ownThread = own != kOwnThread.end();
            SCOPED_TRACE(std::string(record->mName) + (ownThread ? std::string(": ") + own->second : ""));
            lua_State* L = ScriptManager::GetState();
            ASSERT_NE(L, nullptr);
            lua_getglobal(L, "sweepCall");
            lua_pushcfunction(L, record->GetFunction());
            lua_pushboolean(L, ownThread);
            ASSERT_EQ(lua_pcall(L, 2, 0, 0), 0) << lua_tostring(L, -1);
            EXPECT_EQ(lua_gettop(L), 0);
            Frames(ownThread ? 2 : 1);
            ASSERT_NO_FATAL_FAILURE(Restore());
            ++called;
        }
    }
    EXPECT_EQ(called, registered);
    EXPECT_GT(called, 300);
}

// Every function called with each of its prototype's arguments naming nothing (a name of
// nothing, nil, an empty table, a gone agent) gives the results its prototype promises: the
// result check's "wrong number of results" says an engine fault, never a game's mistake.
// (InputMapperIsActive, PropertyKeys, PropertyGetGlobals, SceneGetAgentNames and
// MeshGetDiffuseTexture gave nothing there, and it was said.)
TEST_F(ScriptFunctionSweepTest, EveryFunctionGivesItsResultsForArgumentsNamingNothing) {
    // Its results are those of a text database the engine has not: none, ever.
    const std::set<std::string> kNoResultEver = {"LanguageSQLLocalRecordMatchesDB"};
    ASSERT_EQ(Run(kGameFiles), "");
    ASSERT_NO_FATAL_FAILURE(SetUpGame());
    std::string faults;
    int called = 0;
    for (const LuaFunctionList* list : ScriptManager::GetCategoryList()) {
        for (LuaFunctionRegObject* record = list->mpHead; record; record = LuaFunctionList::Next(record)) {
            const std::string name = record->mName;
            const std::string prototype = record->mPrototype ? record->mPrototype : "";
            const size_t open = prototype.find('('), close = prototype.rfind(')');
            int count = 0;
            if (open != std::string::npos && close != std::string::npos && close > open + 1)
                count = 1 + int(std::count(prototype.begin() + long(open), prototype.begin() + long(close), ','));
            SCOPED_TRACE(prototype);
            ASSERT_EQ(Run(kNothingHelper), "");
            lua_State* L = ScriptManager::GetState();
            lua_getglobal(L, "sweepNothing");
            lua_pushcfunction(L, record->GetFunction());
            lua_pushinteger(L, std::max(count, 1));
            ASSERT_EQ(lua_pcall(L, 2, 0, 0), 0) << lua_tostring(L, -1);
            Frames(kOwnThread.count(name) ? 2 : 1);
            const std::string wrong = ReportsWith(name + ": wrong number of results");
            if (!wrong.empty() && !kNoResultEver.count(name)) faults += name + "\n";
            Reports().clear();
            ASSERT_NO_FATAL_FAILURE(Restore());
            ++called;
        }
    }
    EXPECT_EQ(faults, "");
    EXPECT_GT(called, 300);
}

} // namespace
