// The dialog manager's frame step with many runs.
//
// dialog_frame/{engine,peer}/N: N run records, half of them dialogs waiting at
// their choices two branches deep (their start branch linked to a second one,
// which offers two items), half solo items whose exchange plays as timed text
// (the timed texts are the per-frame objects' business, not stepped here, so
// the items stay playing). A frame is one DialogManager::Update. The peer is
// the same state machines as plain structs in a std::map keyed by id: a run
// holds its dialogs by name, a dialog its branch stack, a branch its playing
// item; each frame steps the active dialog's top branch and the solo item the
// same way, and looks for ended runs.
// "heap_allocations_after_warmup" counts the blocks the engine heap handed out
// during the timed frames: 0 when a frame where nothing starts or ends
// allocates nothing. "runs" is the number of records the side holds.
// Goal: the engine within 2 times the peer at 1000 runs, and no allocation.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "FrameStages.h"
#include "RatioReporter.h"
#include "app/StartupTypes.h"
#include "core/EngineHeap.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "resource/ObjCache.h"
#include "scene/GameLogic.h"
#include "scene/RuntimeProperties.h"

namespace {

// The cache, start-up's types, the dialog classes and "talk.dlg": the dialog
// "talk" (START links through "go" to "sub", which offers "a" and "b") and
// the solo item "aside" (one exchange of one line).
struct Stage {
    ObjCache cache;
    Handle<DialogResource> resource;

    Stage() {
        DescribeFrameTypes(false);
        uint32_t uid = 100;
        DialogResource* r = MakeTalkDialog(cache, resource, uid);
        DialogItem* aside = nullptr;
        r->mSoloItems.Push(r->AddResItem(String("aside"), &aside));
        aside->mUID = ++uid;
        DialogExchange* exchange = aside->AddExchange();
        exchange->mUID = ++uid;
        DialogLine* line = exchange->AddLine();
        line->mUID = ++uid;
        line->mLangResProxy.mLangID = 1;
    }
    ~Stage() {
        DialogManager::ShutdownAll();
        resource.Clear();
        GetGameLogicPropertiesHandle() = Handle<PropertySet>();
    }
};

void DialogFrameEngine(benchmark::State& state) {
    const int n = int(state.range(0));
    Stage s;
    DialogManager& manager = DialogManager::Get();
    for (int i = 0; i < n / 2; ++i) {
        const int id = manager.Run(s.resource, String("talk"), String());
        manager.Update();  // started: START offers "go"
        manager.FindInstance(id)->SelectChoice(0);
        manager.Update();  // "go" ended: "sub" pushed, offering "a" and "b"
        manager.DetachCurrent();
    }
    for (int i = n / 2; i < n; ++i) manager.Run(s.resource, String("aside"), String());
    manager.Update();
    for (int warm = 0; warm < 10; ++warm) manager.Update();

    const uint64_t allocationsBefore = EngineHeap::Get().GetAllocationCount();
    for (auto _ : state) manager.Update();
    const uint64_t allocations = EngineHeap::Get().GetAllocationCount() - allocationsBefore;
    state.counters["heap_allocations_after_warmup"] = double(allocations);
    state.counters["runs"] = double(manager.GetActiveCount());
}

// ---- the peer ----

struct PeerItem {
    bool exchangeDone = false;
    bool ended = false;
    bool advance = false;
    std::string link;
};

struct PeerBranch {
    int exitMode = 0;
    int exitCode = 0;
    int priority = 0;
    PeerItem* item = nullptr;
    std::vector<int> choices;
};

struct PeerDialog {
    std::vector<PeerBranch> stack;
    bool finished = false;
};

struct PeerRun {
    bool finished = false;
    std::map<std::string, PeerDialog> dialogs;
    std::string active;
    PeerItem* solo = nullptr;
};

void StepItem(PeerItem& item) {
    if (item.advance) item.advance = false;
    if (item.exchangeDone && !item.ended) item.ended = true;
}

void StepBranch(PeerBranch& branch) {
    if (!branch.item) return;
    StepItem(*branch.item);
    if (!branch.item->ended) return;
    branch.exitMode = branch.item->link.empty() ? 0 : 2;
    delete branch.item;
    branch.item = nullptr;
}

void StepDialog(PeerDialog& dialog) {
    if (dialog.stack.empty()) return;
    StepBranch(dialog.stack.back());
    const PeerBranch& top = dialog.stack.back();
    if (top.exitCode != 0) {
        dialog.finished = true;
        return;
    }
    if (top.exitMode == 1) dialog.stack.pop_back();
}

void DialogFramePeer(benchmark::State& state) {
    const int n = int(state.range(0));
    std::map<int, PeerRun> runs;
    for (int id = 1; id <= n; ++id) {
        PeerRun& run = runs[id];
        if (id <= n / 2) {
            run.active = "talk";
            PeerDialog& dialog = run.dialogs["talk"];
            dialog.stack.resize(2);
            dialog.stack[0].priority = -979;
            dialog.stack[1].priority = -959;
            dialog.stack[1].choices = {0, 1};
        } else {
            run.solo = new PeerItem;
        }
    }
    std::vector<int> ended;
    auto frame = [&] {
        for (auto& [id, run] : runs) {
            if (!run.active.empty()) {
                auto found = run.dialogs.find(run.active);
                if (found != run.dialogs.end()) {
                    StepDialog(found->second);
                    if (found->second.finished) run.finished = true;
                }
            }
            if (run.solo) {
                StepItem(*run.solo);
                if (run.solo->ended) run.finished = true;
            }
            if (run.finished) ended.push_back(id);
        }
        for (int id : ended) runs.erase(id);
        ended.clear();
    };
    for (int warm = 0; warm < 10; ++warm) frame();
    for (auto _ : state) frame();
    state.counters["runs"] = double(runs.size());
    for (auto& [id, run] : runs) delete run.solo;
}

}  // namespace

BENCHMARK(DialogFrameEngine)->Name("dialog_frame/engine")->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(DialogFramePeer)->Name("dialog_frame/peer")->Arg(1000)->Unit(benchmark::kMicrosecond);

RATIO_BENCHMARK_MAIN();
