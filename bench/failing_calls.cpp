// Rounds of script-function calls that fail, each under the game's pcall, over the
// families that hold something (agents, property sets, chores, dialogs, sounds, files,
// threads, scenes, resources, controllers, text, languages, the cursor, input, paths),
// with values the game lets go of that have finalizers among them (its own proxies, the
// tables of threads that ended), one round a frame in an open scene: what the process
// keeps of them.
//
// failing_calls_soak/engine: 10,000 frames of one round each (some 45 calls and 22
// values with finalizers). "rss_growth_pct" is the growth of the process's resident
// memory from frame 1,000 (warmed up) to the highest of the samples taken every 1,000
// frames after; "script_heap_warm_kb" and "script_heap_peak_kb" the script heap at frame
// 1,000 and the largest seen at a frame's end after; "heap_growth_bytes" the engine
// heap's growth from frame 1,000 to the end, and "cache_records_growth" that of the
// object cache's records (the names are the same each round). Run it alone
// (--benchmark_filter=soak) for the process's own figures. With the collector's pace
// taken from the heap as a cycle ended (the last cycle's finalized garbage counted as
// held), the script heap grew without end: a peak of 25 MB from 3.5 MB at frame 1,000,
// and resident memory 54 % over its warm figure; paced from what the cycles found held,
// a peak of 0.55 MB from 0.3 MB and 0.1 % (one run each on a loaded machine).
//
// failing_calls_chore_language/engine/<families>: the chore and language families as a
// round had them when their growth showed, on top of the round above: a chore's agent and
// tracks asked for with the names left out (ChoreAddAgent(chore), ChoreAddResource(chore)
// and ChoreAddResource(chore, agent)), and language lines asked for with names that name no
// file, a text of the wrong kind, the arguments cut short, an id left out. <families>: 0
// the round alone, 1 with the chore family, 2 with the language family, 3 with both.
// 5,000 frames; "rss_growth_kb" is the growth of resident memory from frame 1,000 to the
// highest of the samples taken every 1,000 frames after, "heap_growth_kb" that of the
// engine heap over the same frames, "script_heap_kb" the script heap at the end;
// "chore_tracks", "chore_agents" and "language_lines" what the chore and the database hold
// at the end. Run each case alone (--benchmark_filter=chore_language/engine/3/) for the
// process's own figures: a case after another reuses what that one let go of.
#include <algorithm>

#include "RatioReporter.h"
#include "SceneStage.h"
#include "chore/Chore.h"
#include "core/EngineHeap.h"
#include "language/LanguageDatabase.h"

namespace {

constexpr const char kRound[] = R"(
local function Try(f, ...) pcall(f, ...) end
local Drop = function() end
local SHARED = newproxy(true) getmetatable(SHARED).__gc = Drop
function Ended() end
AgentCreate("probe", "box.prop")
function Round()
  Try(AgentCreate, "probe", "box.prop") Try(AgentCreate, "a\0b", "box.prop") Try(AgentCreate, "x", "missing.prop")
  Try(AgentGetPos, "nobody") Try(AgentSetPos, "probe", nil) Try(AgentSetProperty, "probe", "nokey", 1)
  Try(AgentGetProperty, "probe", "nokey") Try(AgentAttach, "probe", "probe") Try(AgentSetName, "probe", "")
  Try(PropertyGet, "box.prop", "missing") Try(PropertySet, "box.prop", "k", "x")
  Try(PropertyCreate, "box.prop", "k", "nosuchtype") Try(PropertyRemove, "box.prop", "missing")
  Try(PropertyAddGlobal, "box.prop", "missing.prop") Try(PropertyImportKeyValues, nil)
  Try(ChorePlay, "missing.chore") Try(ChoreGetLength, "..") Try(ChoreAddAgent, "missing.chore", "x")
  Try(DialogRun, "missing.dlg") Try(DialogContinue, nil) Try(DialogSelectChoice, -1, 5)
  Try(AudioPlay, "..") Try(AudioPlay, "missing.aud", "x") Try(VoicePlay, "probe", -1)
  Try(FileCopy, "missing.txt", "..") Try(FileDelete, "..") Try(FileFindFirst, "*.none", "..")
  Try(GetTextFileContents, "..") Try(ThreadKill, -1) Try(ThreadStart, nil) Try(ThreadWake, 1, 2)
  Try(SceneGetAgentNames, "missing") Try(Load, "..") Try(Unload, "missing\0x") Try(ResourceGetName, nil)
  Try(TextSet, "probe", nil) Try(LanguageGetTextFromID, -1) Try(CursorSetTexture, "..")
  Try(InputMapperActivate, "..") Try(PathAgentTo, "probe", nil) Try(PhysicsMoveAgentToByTime, "probe", nil, -1)
  Try(ControllerKill, 999) Try(ControllerSetTime, nil, -1) Try(MoviePlay, "missing.bik") Try(SaveGame, "", 5)
  ThreadStart(Ended) ThreadStart(Ended)
  for i = 1, 10 do local u = newproxy(SHARED) getmetatable(newproxy(true)).__gc = Drop end
end
)";

void FailingCallsSoak(benchmark::State& state) {
    constexpr int kFrames = 10000, kWarm = 1000, kSampleEvery = 1000;
    for (auto _ : state) {
        SceneStage stage;
        SceneStage::Run(kRound);
        double rssWarm = 0, rssPeak = 0, heapWarm = 0, scriptWarm = 0, scriptPeak = 0;
        int recordsWarm = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            SceneStage::Run("Round()");
            SceneStage::Step();
            ScriptManager::Update();
            const double script = double(ScriptManager::GetMemoryInUse());
            if (frame + 1 == kWarm) {
                rssWarm = rssPeak = ResidentBytes();
                heapWarm = double(EngineHeap::Get().GetBytesInUse());
                scriptWarm = scriptPeak = script;
                recordsWarm = stage.cache.GetEntryCount();
            } else if (frame + 1 > kWarm) {
                scriptPeak = std::max(scriptPeak, script);
                if ((frame + 1) % kSampleEvery == 0) rssPeak = std::max(rssPeak, ResidentBytes());
            }
        }
        state.counters["rss_warm_mb"] = rssWarm / 1048576.0;
        state.counters["rss_peak_mb"] = rssPeak / 1048576.0;
        state.counters["rss_growth_pct"] = 100.0 * (rssPeak - rssWarm) / rssWarm;
        state.counters["script_heap_warm_kb"] = scriptWarm / 1024.0;
        state.counters["script_heap_peak_kb"] = scriptPeak / 1024.0;
        state.counters["heap_growth_bytes"] = double(EngineHeap::Get().GetBytesInUse()) - heapWarm;
        state.counters["cache_records_growth"] = double(stage.cache.GetEntryCount() - recordsWarm);
    }
}

constexpr const char kChoreFamily[] = R"(
local function Try(f, ...) pcall(f, ...) end
function ChoreFamily()
  Try(ChoreAddAgent, "probe.chore") Try(ChoreAddResource, "probe.chore") Try(ChoreAddResource, "probe.chore", "walker")
end
)";
constexpr const char kLanguageFamily[] = R"(
local function Try(f, ...) pcall(f, ...) end
function LanguageFamily()
  Try(LanguageDatabaseAdd, "probe.langdb", "a line", "..", "..") Try(LanguageDatabaseAdd, "probe.langdb", {}, nil, nil)
  Try(LanguageDatabaseAdd, "probe.langdb", "a line") Try(LanguageGetTextFromID, "probe.langdb")
  Try(LanguageGetResource, "probe.langdb", -1)
end
)";

void FailingCallsChoreLanguageSoak(benchmark::State& state) {
    constexpr int kFrames = 5000, kWarm = 1000, kSampleEvery = 1000;
    const bool chores = (state.range(0) & 1) != 0, lines = (state.range(0) & 2) != 0;
    for (auto _ : state) {
        SceneStage stage;
        // A chore with one agent, and a language database, both in the cache.
        auto* chore = new Chore;
        String choreName("probe.chore");
        Handle<Chore> choreHandle(stage.cache.Create(choreName, chore, GetMetaClassDescription<Chore>()));
        PerformMetaOperation(chore, GetMetaClassDescription<Chore>(), nullptr, eMetaOpSetObjectName, nullptr,
                             &choreName);
        chore->AddAgent(String("walker"));
        auto* database = new LanguageDatabase;
        Handle<LanguageDatabase> databaseHandle(
            stage.cache.Create(String("probe.langdb"), database, GetMetaClassDescription<LanguageDatabase>()));
        SceneStage::Run(kRound);
        SceneStage::Run(kChoreFamily);
        SceneStage::Run(kLanguageFamily);
        const char* round = chores && lines ? "Round() ChoreFamily() LanguageFamily()"
                            : chores        ? "Round() ChoreFamily()"
                            : lines         ? "Round() LanguageFamily()"
                                            : "Round()";
        double rssWarm = 0, rssPeak = 0, heapWarm = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            SceneStage::Run(round);
            SceneStage::Step();
            ScriptManager::Update();
            if (frame + 1 < kWarm || (frame + 1) % kSampleEvery != 0) continue;
            if (frame + 1 == kWarm) {
                rssWarm = rssPeak = ResidentBytes();
                heapWarm = double(EngineHeap::Get().GetBytesInUse());
            } else {
                rssPeak = std::max(rssPeak, ResidentBytes());
            }
        }
        state.counters["rss_warm_mb"] = rssWarm / 1048576.0;
        state.counters["rss_growth_kb"] = (rssPeak - rssWarm) / 1024.0;
        state.counters["heap_growth_kb"] = (double(EngineHeap::Get().GetBytesInUse()) - heapWarm) / 1024.0;
        state.counters["script_heap_kb"] = double(ScriptManager::GetMemoryInUse()) / 1024.0;
        state.counters["chore_tracks"] = chore->GetNumResources();
        state.counters["chore_agents"] = chore->GetNumAgents();
        state.counters["language_lines"] = double(database->mLanguageResources.GetSize());
        choreHandle.Clear();
        databaseHandle.Clear();
    }
}

}  // namespace

BENCHMARK(FailingCallsChoreLanguageSoak)
    ->Name("failing_calls_chore_language/engine")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FailingCallsSoak)->Name("failing_calls_soak/engine")->Iterations(1)->Unit(benchmark::kMillisecond);
RATIO_BENCHMARK_MAIN();
