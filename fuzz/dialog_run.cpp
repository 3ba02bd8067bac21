// Dialog resources (".dlg") read from arbitrary bytes and then run: each of
// their dialogs and solo items goes through the dialog manager for a few
// hundred frames, the first choice selected whenever choices wait. What the
// reader's own target cannot reach is reached here: stale ids in branch and
// item lists, branches linking to themselves or to nothing, fallback items
// with every input, rules on every element, and continues and set branches
// into whatever the resource holds. The behaviour flags and the game name
// (whose exit items always play) follow from the input's size, so every
// combination is met.
//
// Element scripts are not run: there is no script host here (they are the
// resource's code, not its data).
//
// The seeds in corpus/dialog_run are the dialogs of the dialog tests, written
// by the engine's writer (each also as "plain_<name>"). Run with
// DIALOG_RUN_WRITE_SEEDS=<folder> to write them again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "anim/PlaybackController.h"
#include "app/GameEngine.h"
#include "core/Periodic.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogUI.h"
#include "scene/GameLogic.h"
#include "scene/RuntimeProperties.h"
#include "support/FuzzDataFolder.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr int kFrames = 300;
constexpr int kMaxRuns = 8;
const char* const kName = "input.dlg";

// ---- seeds ----

class SeedBuilder {
public:
    explicit SeedBuilder(DialogResource& r) : mR(r) {}

    DialogDialog* Dialog(const char* name) {
        DialogDialog* dialog = nullptr;
        mR.mDialogs.Push(mR.AddResDialog(&dialog));
        dialog->mName = name;
        dialog->mUID = ++mUID;
        return dialog;
    }
    DialogBranch* Branch(DialogDialog* dialog, const char* name) {
        DialogBranch* branch = std::string(name) == "START" ? dialog->GetBranch(0) : dialog->AddBranch();
        branch->mName = name;
        branch->mUID = ++mUID;
        branch->mParentUID = dialog->mUID;
        return branch;
    }
    // An item of `list` with one exchange of one line.
    DialogItem* Item(DialogBranch* branch, DArray<int>& list, const char* name, int trigger = 0,
                     const char* link = "") {
        DialogItem* item = branch->AddItemToList(list, "item ");
        item->mName = name;
        item->mUID = ++mUID;
        item->mParentUID = branch->mUID;
        item->mExitTrigger = trigger;
        item->mBranchLink = link;
        Exchange(item);
        return item;
    }
    DialogExchange* Exchange(DialogItem* item) {
        DialogExchange* exchange = item->AddExchange();
        exchange->mUID = ++mUID;
        exchange->mParentUID = item->mUID;
        DialogLine* line = exchange->AddLine();
        line->mUID = ++mUID;
        line->mParentUID = exchange->mUID;
        line->mLangResProxy.mLangID = int(mUID);
        return exchange;
    }
    DialogItem* Solo(const char* name, int mode) {
        DialogItem* item = nullptr;
        mR.mSoloItems.Push(mR.AddResItem(String(name), &item));
        item->mUID = ++mUID;
        item->mPlaybackMode.mVal = DialogItem::PlaybackMode(mode);
        for (int i = 0; i < 3; ++i) Exchange(item);
        return item;
    }
    // Offered only while the logic key "shown" is true.
    static void Hide(DialogBase* element) {
        LogicGroup::LogicItem* want = element->mRule.mConditions.GetItem(String("Game Logic"), true);
        want->mName = "Game Logic";
        want->SetKeyValue(String("shown"), true, true);
    }

private:
    DialogResource& mR;
    uint32_t mUID = 100;
};

void WriteSeeds(const std::string& folder) {
    {
        DialogResource r;
        SeedBuilder b(r);
        DialogBranch* s = b.Branch(b.Dialog("talk"), "START");
        b.Item(s, s->mEnterItems, "hello");
        b.Item(s, s->mItems, "ask");
        b.Item(s, s->mItems, "bye", 2);
        b.Item(s, s->mExitItems, "later");
        FuzzDataFolder::WriteSeedAndPlain("run_flow.dlg", r, folder);
    }
    {
        DialogResource r;
        SeedBuilder b(r);
        const int inputs[][3] = {{0, 0, 0}, {1, 2, 3}, {2, 3, 1}, {9, 9, 9}};
        for (const auto& in : inputs) {
            const std::string name = "fallback" + std::to_string(in[0]) + std::to_string(in[1]) + std::to_string(in[2]);
            DialogBranch* s = b.Branch(b.Dialog(name.c_str()), "START");
            DialogItem* enter = b.Item(s, s->mEnterItems, "fbEnter");
            SeedBuilder::Hide(b.Item(s, s->mItems, "hidden"));
            DialogItem* choice = b.Item(s, s->mItems, "fbChoice", 1);
            DialogItem* exit = b.Item(s, s->mExitItems, "fbExit");
            enter->mbFallbackModeOn = choice->mbFallbackModeOn = exit->mbFallbackModeOn = true;
            enter->mFallbackInput = in[0];
            choice->mFallbackInput = in[1];
            exit->mFallbackInput = in[2];
        }
        FuzzDataFolder::WriteSeedAndPlain("fallbacks.dlg", r, folder);
    }
    {
        DialogResource r;
        SeedBuilder b(r);
        DialogDialog* deep = b.Dialog("deep");
        deep->mhBackgroundChore = Handle<Chore>(String("music.chore"));
        const char* names[] = {"START", "two", "three", "four"};
        DialogBranch* branches[4];
        for (int i = 0; i < 4; ++i) {
            branches[i] = b.Branch(deep, names[i]);
            branches[i]->mhBackgroundChore = deep->mhBackgroundChore;
            branches[i]->mPersistBGChore = i % 2 == 0;
            if (i < 3) b.Item(branches[i], branches[i]->mItems, names[i + 1], 0, names[i + 1]);
        }
        b.Item(branches[3], branches[3]->mItems, "back", 1);
        b.Item(branches[3], branches[3]->mItems, "astray", 0, "nowhere");
        b.Item(branches[3], branches[3]->mItems, "again", 0, "four");
        // The exchange's link and the item's both.
        b.Item(branches[2], branches[2]->mExitItems, "both", 0, "two")->GetExchange(0)->mBranchLink = "START";
        FuzzDataFolder::WriteSeedAndPlain("links.dlg", r, folder);
    }
    {
        DialogResource r;
        SeedBuilder b(r);
        DialogDialog* d = b.Dialog("once");
        DialogBranch* s = b.Branch(d, "START");
        s->mEnterScript = "Log('in')";
        s->mExitScript = "Log('out')";
        b.Item(s, s->mEnterItems, "hi");
        DialogItem* reset = b.Item(s, s->mItems, "xyz");
        reset->mbResetCurExchangeOnBranchReEntry = true;
        b.Exchange(reset);
        b.Exchange(reset)->mExitTrigger = 1;
        b.Item(s, s->mItems, "go", 0, "sub");
        DialogBranch* sub = b.Branch(d, "sub");
        sub->mDependentVisBranch = "START";
        b.Item(sub, sub->mItems, "back to start", 0, "START")->mDependentVisBranch = "sub";
        b.Item(sub, sub->mItems, "quit", 2);
        DialogBranch* other = b.Branch(b.Dialog("other"), "START");
        SeedBuilder::Hide(b.Item(other, other->mEnterItems, "hiddenEnter"));
        b.Item(other, other->mItems, "done", 1);
        FuzzDataFolder::WriteSeedAndPlain("two_dialogs.dlg", r, folder);
    }
    {
        DialogResource r;
        SeedBuilder b(r);
        for (int mode = 0; mode <= 6; ++mode) {
            DialogItem* item = b.Solo(("mode" + std::to_string(mode)).c_str(), mode);
            SeedBuilder::Hide(item->GetExchange(1));
            if (mode == 2) item->mbSpoken = false;
        }
        FuzzDataFolder::WriteSeedAndPlain("solo_items.dlg", r, folder);
    }
    {
        // Branches 40 deep, each holding two fallback items that depend on the
        // next one: the start branch's first offer tests the whole chain.
        DialogResource r;
        SeedBuilder b(r);
        DialogDialog* d = b.Dialog("chain");
        constexpr int kDepth = 40;
        std::vector<DialogBranch*> chain;
        for (int i = 0; i <= kDepth; ++i)
            chain.push_back(b.Branch(d, i == 0 ? "START" : ("link" + std::to_string(i)).c_str()));
        // Without exchanges, so the file stays well under the input limit.
        for (int i = 0; i < kDepth; ++i)
            for (const char* name : {"one", "two"}) {
                DialogItem* item = chain[size_t(i)]->AddItemToList(chain[size_t(i)]->mItems, "item ");
                item->mName = name;
                item->mUID = uint32_t(1000 + 2 * i + (name[1] == 'w'));
                item->mParentUID = chain[size_t(i)]->mUID;
                item->mExitTrigger = 1;
                item->mbFallbackModeOn = true;
                item->mDependentVisBranch = chain[size_t(i) + 1]->mName;
            }
        b.Item(chain.back(), chain.back()->mItems, "end", 2);
        FuzzDataFolder::WriteSeedAndPlain("dependency_chain.dlg", r, folder);
    }
}

void Prepare() {
    FuzzDataFolder::PrepareEngineTypes();
    new ObjCache;
    RegisterDialogElementClasses();
    GetGameLogicPropertiesHandle() = GetRuntimeProperties(String("runtime_game_logic.prop"));
}

// ---- running ----

void Frame() {
    PlaybackController::UpdateAll(0.05f);
    PropertySet::UpdateAll();
    DialogManager::Get().Update();
    PropertySet::UpdateAll();
    Periodic::UpdateAll();
}

// The names the resource runs: its dialogs and solo items, a few of each.
std::vector<String> RunNames(const DialogResource& r) {
    std::vector<String> names;
    for (int i = 0; i < r.mDialogs.GetSize() && i < kMaxRuns; ++i)
        if (const DialogDialog* dialog = r.GetResDialog(r.mDialogs[i])) names.push_back(dialog->mName);
    for (int i = 0; i < r.mSoloItems.GetSize() && i < kMaxRuns; ++i)
        if (const DialogItem* item = r.GetResItem(r.mSoloItems[i])) names.push_back(item->mName);
    return names;
}

// The first branch of the n-th dialog, for a set branch; empty when there is none.
String SomeBranch(const DialogResource& r, int n) {
    const DialogDialog* dialog = r.mDialogs.GetSize() ? r.GetResDialog(r.mDialogs[n % r.mDialogs.GetSize()]) : nullptr;
    const DialogBranch* branch = dialog && dialog->mBranches.GetSize() ? dialog->GetBranch(n % dialog->mBranches.GetSize()) : nullptr;
    return branch ? branch->mName : String();
}

void Run(const Handle<DialogResource>& handle, const DialogResource& r, const String& name, int n) {
    DialogManager& manager = DialogManager::Get();
    const int id = manager.Run(handle, name, String());
    if (id == -1) return;
    const std::vector<String> names = RunNames(r);
    for (int frame = 0; frame < kFrames; ++frame) {
        Frame();
        DialogInstance* run = manager.FindInstance(id);
        if (!run) return;
        if (run->GetNumChoices() > 0 && !run->GetCurrentItemInstance()) run->SelectChoice(0);
        if (frame == kFrames / 3 && !names.empty()) manager.Continue(id, names[size_t(n + 1) % names.size()], SomeBranch(r, n));
        if (frame == 2 * kFrames / 3 && r.mDialogs.GetSize() > 0) {
            const DialogDialog* dialog = r.GetResDialog(r.mDialogs[n % r.mDialogs.GetSize()]);
            if (dialog) run->SetActiveBranch(dialog->mName, SomeBranch(r, n + 1));
            manager.AdvanceLine(id);
        }
    }
    manager.Stop(id);
    Frame();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzDataFolder::Start("DIALOG_RUN_WRITE_SEEDS", &WriteSeeds, &Prepare);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    auto* resource = new DialogResource;
    {
        MetaStream s;
        if (!s.OpenMemory(data, int(size), String(kName))) {
            delete resource;
            return 0;
        }
        PerformSerialize(resource, GetMetaClassDescription<DialogResource>(), s);
        if (s.HasFailed()) {
            delete resource;
            return 0;
        }
    }
    resource->SetObjectName(String(kName));
    Handle<DialogResource> handle(gpObjCache->Create(String(kName), resource, GetMetaClassDescription<DialogResource>()));

    DialogManager::Initialize();
    DialogManager::Get().SetBehaviorFlags(uint32_t(size) & 0x7u);
    GameEngine::SetCompanyName((size & 0x8u) ? "MIRV4" : "");
    const std::vector<String> names = RunNames(*resource);
    for (size_t i = 0; i < names.size(); ++i) Run(handle, *resource, names[i], int(i));

    DialogManager::ShutdownAll();
    handle.Clear();
    gpObjCache->Purge(String(kName));
    PlaybackController::CollectUnreferenced();
    PropertySet::UpdateAll();
    return 0;
}
