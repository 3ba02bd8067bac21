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
#include <algorithm>

#include "RatioReporter.h"
#include "SceneStage.h"
#include "core/EngineHeap.h"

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

}  // namespace

BENCHMARK(FailingCallsSoak)->Name("failing_calls_soak/engine")->Iterations(1)->Unit(benchmark::kMillisecond);
RATIO_BENCHMARK_MAIN();
