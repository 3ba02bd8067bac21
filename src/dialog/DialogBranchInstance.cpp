/*
 * Plays one branch of a dialog as a small state machine. Enter starts the enter item or offers the
 * choices, PlayItem replaces the item instance, and Update notices its end and turns its exit
 * trigger or link into Exit, a link request or another Enter. The outcome is left in the exit code
 * and exit mode for the dialog instance to act on. Scripts may switch item or branch in mid-step,
 * so DialogStep holds deletions back until the outermost step has returned.
 */
#include "dialog/DialogBranchInstance.h"

#include <algorithm>
#include <vector>

#include "core/Seams.h"
#include "dialog/DialogBranch.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/DialogManager.h"

// ---- deletion put off until the step returns ----

namespace DialogStep {
namespace {

int gDepth = 0;
std::vector<DialogItemInstance*> gItems;
std::vector<DialogBranchInstance*> gBranches;

}  // namespace

Scope::Scope() { ++gDepth; }

Scope::~Scope() {
    if (--gDepth > 0) return;
    // A destructor may put more aside (a branch its item): keep going until none is left.
    ++gDepth;
    while (!gItems.empty() || !gBranches.empty()) {
        // Swapping empties the lists before the loops, because a destructor can append to them
        // meanwhile. The depth of 1 held here makes it append, not delete: a branch put aside with
        // its item still playing goes in the first round, its item in the second, and the third
        // test finds both lists empty.
        std::vector<DialogItemInstance*> items;
        std::vector<DialogBranchInstance*> branches;
        items.swap(gItems);
        branches.swap(gBranches);
        for (DialogItemInstance* item : items) delete item;
        for (DialogBranchInstance* branch : branches) delete branch;
    }
    --gDepth;
}

void Delete(DialogItemInstance* item) {
    if (!item) return;
    if (gDepth == 0)
        delete item;
    else
        gItems.push_back(item);
}

void Delete(DialogBranchInstance* branch) {
    if (!branch) return;
    if (gDepth == 0)
        delete branch;
    else
        gBranches.push_back(branch);
}

}  // namespace DialogStep

// ---- the branch ----

DialogBranchInstance::DialogBranchInstance(DialogBranch* branch, const String& runtimeKey, int instanceID,
                                           int priority)
    : DialogBaseInstance<DialogBranch>(branch, runtimeKey, instanceID, priority) {}

DialogBranchInstance::~DialogBranchInstance() {
    StopBackgroundChore();
    mChoices.Clear();
    DeleteItemInstance();
}

int DialogBranchInstance::ItemPriority() const { return miPriority + DialogItemInstance::kItemPriorityOverBranch; }

// Clears the member before the deletion, so code reached from the item's destructor no longer
// finds it. Within a step the old item stays allocated, so a new one cannot get its address and
// Update can tell them apart by pointer.
void DialogBranchInstance::DeleteItemInstance() {
    DialogItemInstance* item = mpItemInstance;
    mpItemInstance = nullptr;
    DialogStep::Delete(item);
}

void DialogBranchInstance::PlayItem(DialogItem* item, int kind) {
    // The answer chosen is played out before anything else can be chosen.
    mChoices.Clear();
    DeleteItemInstance();
    miPlayingKind = kind;
    mbPlayedOrOffered = true;
    mpItemInstance = new DialogItemInstance(item, String(), miInstanceID, ItemPriority());
    mpItemInstance->PlayExchange();
}

void DialogBranchInstance::SelectChoice(int index) {
    if (index < 0 || index >= mChoices.GetSize()) return;
    PlayItem(mChoices[index].Get(), eChosenItem);
}

String DialogBranchInstance::GetChoiceDispText(int index) {
    if (index < 0 || index >= mChoices.GetSize()) return String();
    DialogItemInstance probe(mChoices[index].Get(), String(), miInstanceID, ItemPriority());
    return probe.GetDisplayText();
}

String DialogBranchInstance::GetChoiceFirstLine(int index) {
    if (index < 0 || index >= mChoices.GetSize()) return String();
    DialogItemInstance probe(mChoices[index].Get(), String(), miInstanceID, ItemPriority());
    return probe.GetFirstLineText();
}

void DialogBranchInstance::LeaveForLink() {
    if (!mpElement || mpElement->mPersistBGChore || !mbOwnsBackgroundChore) return;
    StopBackgroundChore();
    // Lets Enter start the chore again once the linked branch above has been popped.
    mbBackgroundChoreStarted = false;
}

void DialogBranchInstance::Suspend() {
    if (mbSuspended) return;
    mbSuspended = true;
    StopBackgroundChore();
    mbBackgroundChoreStarted = false;
}

void DialogBranchInstance::Resume() {
    if (!mbSuspended) return;
    StartBackgroundChore();
    mbSuspended = false;
}

// ---- which items play ----

DialogItem* DialogBranchInstance::FirstOrdinary(const DArray<int>& list, bool anyFirst) {
    if (!mpElement) return nullptr;
    if (anyFirst) return list.GetSize() > 0 ? mpElement->GetItemAt(list, 0) : nullptr;
    for (int i = 0; i < list.GetSize(); ++i)
        if (DialogItem* item = mpElement->GetItemAt(list, i); item && !item->mbFallbackModeOn && item->IsVisible())
            return item;
    return nullptr;
}

DialogItem* DialogBranchInstance::FirstFallback(const DArray<int>& list, int defaultInput) {
    if (!mpElement) return nullptr;
    for (int i = 0; i < list.GetSize(); ++i)
        if (DialogItem* item = mpElement->GetItemAt(list, i);
            item && item->mbFallbackModeOn && item->IsVisible() && FallbackHolds(item, defaultInput))
            return item;
    return nullptr;
}

bool DialogBranchInstance::HasVisibleOrdinaryItem() { return mpElement && FirstOrdinary(mpElement->mItems, false); }

// An item's own input overrides the default of its list: 0 in the exit list becomes 3 and tests
// FindExitItem, while 2 in the enter list makes the item wait until no ordinary offered item is
// visible. Other values never hold. The tests look at ordinary items alone, so they cannot call
// back into this function.
bool DialogBranchInstance::FallbackHolds(DialogItem* item, int defaultInput) {
    switch (item->mFallbackInput != 0 ? item->mFallbackInput : defaultInput) {
    case 1:
        return FindEnterItem() == nullptr;
    case 2:
        return !HasVisibleOrdinaryItem();
    case 3:
        return FindExitItem() == nullptr;
    default:
        return false;
    }
}

DialogItem* DialogBranchInstance::FindEnterItem() {
    const bool anyFirst = DialogManager::Get().HasBehaviorFlag(DialogManager::eBCEnterItemBehavior);
    return mpElement ? FirstOrdinary(mpElement->mEnterItems, anyFirst) : nullptr;
}

DialogItem* DialogBranchInstance::FindFallbackEnterItem() {
    return mpElement ? FirstFallback(mpElement->mEnterItems, 1) : nullptr;
}

DialogItem* DialogBranchInstance::FindExitItem() {
    const char* game = Seams::GameCompanyName();
    const bool anyFirst = String(game ? game : "").IsEqualNoCase(String(kExitItemsAlwaysGame));
    return mpElement ? FirstOrdinary(mpElement->mExitItems, anyFirst) : nullptr;
}

DialogItem* DialogBranchInstance::FindFallbackExitItem() {
    return mpElement ? FirstFallback(mpElement->mExitItems, 3) : nullptr;
}

// ---- the state machine ----

void DialogBranchInstance::Enter() {
    // Enter runs again after an item that leads back to the choices and when a linked branch above
    // is popped; the flags below limit the resets, the script and the enter item to one run per
    // instance.
    miExitMode = eRunning;
    StartBackgroundChore();
    if (!mpElement) return;

    if (!mbItemsReset) {
        for (const DArray<int>* list : {&mpElement->mItems, &mpElement->mEnterItems, &mpElement->mExitItems})
            for (int i = 0; i < list->GetSize(); ++i)
                if (DialogItem* item = mpElement->GetItemAt(*list, i); item && item->mbResetCurExchangeOnBranchReEntry) {
                    DialogItemInstance probe(item, String(), miInstanceID, ItemPriority());
                    probe.ResetExchanges();
                }
        mbItemsReset = true;
    }
    if (!mbEnterScriptRun) {
        mbEnterScriptRun = true;
        RunScript(mpElement->mEnterScript);
        // The script may have made the dialog take this branch off its stack; going on would play
        // an item in a branch already left.
        if (mbDetached) return;
    }

    DialogItem* enterItem = FindEnterItem();
    if (!enterItem) enterItem = FindFallbackEnterItem();
    // With no enter item to play the flag is set all the same, so one that becomes visible later
    // is not played between two offers.
    if (mbEnterItemDone || !enterItem) {
        mbEnterItemDone = true;
        OfferChoices();
        return;
    }
    PlayItem(enterItem, eEnterItem);
}

void DialogBranchInstance::OfferChoices() {
    mChoices.Clear();
    const DArray<int>& items = mpElement->mItems;
    for (int i = 0; i < items.GetSize(); ++i)
        if (DialogItem* item = mpElement->GetItemAt(items, i); item && !item->mbFallbackModeOn && item->IsVisible())
            mChoices.Push(Ptr<DialogItem>(item));
    // Fallback items count only when no ordinary one was found. Input 2, the default here, then
    // holds by itself; an item with input 1 or 3 still needs the enter or exit list to have no
    // ordinary item to play.
    if (mChoices.GetSize() == 0)
        for (int i = 0; i < items.GetSize(); ++i)
            if (DialogItem* item = mpElement->GetItemAt(items, i);
                item && item->mbFallbackModeOn && item->IsVisible() && FallbackHolds(item, 2))
                mChoices.Push(Ptr<DialogItem>(item));
    if (mChoices.GetSize() == 0) {
        Exit();
        return;
    }
    // Set before the callback, which may make the dialog clear its stack and read this flag at
    // that moment.
    mbPlayedOrOffered = true;
    // The callback may select a choice at once: the chosen item then starts
    // before this returns.
    if (DialogInstance* run = DialogManager::FindIfMade(miInstanceID)) run->NotifyNewChoice();
}

// Reached twice when there is an exit item: the first call plays it, and Update calls again once
// it has ended, when mbExitItemDone leads on to the script and the finish.
void DialogBranchInstance::Exit() {
    DialogItem* exitItem = FindExitItem();
    if (!exitItem) exitItem = FindFallbackExitItem();
    if (mbExitItemDone || !exitItem) {
        if (!mbExitScriptRun && mpElement) {
            mbExitScriptRun = true;
            RunScript(mpElement->mExitScript);
        }
        StopBackgroundChore();
        miExitCode = miExitTrigger;
        miExitMode = eFinished;
        return;
    }
    PlayItem(exitItem, eExitItem);
}

void DialogBranchInstance::Update() {
    DialogItemInstance* item = mpItemInstance;
    if (!item) return;
    item->Update();
    // A script run by the item may have put another item in its place, or
    // another branch in this one's.
    if (item != mpItemInstance || mbDetached) return;
    String link;
    if (!item->HasEnded(link)) return;

    const DialogItem* element = item->GetElement();
    // The higher trigger wins: 0 from the item and 1 from its exchange leave the branch. Both are
    // read before the item is deleted below, and an exit item's trigger replaces that of the item
    // played before it.
    miExitTrigger = std::max(element ? int(element->mExitTrigger) : 0, item->GetExchangeExitTrigger());
    mBranchLink = link;
    miExitMode = eRunning;
    DeleteItemInstance();
    mChoices.Clear();
    if (miPlayingKind == eEnterItem)
        mbEnterItemDone = true;
    else if (miPlayingKind == eExitItem)
        mbExitItemDone = true;

    // A trigger goes before a link: an item with both leaves the branch and its link is not
    // followed.
    if (miExitTrigger != 0)
        Exit();
    else if (!mBranchLink.empty())
        miExitMode = eFollowLink;
    else if (mbExitItemDone && miExitMode != eFinished)
        Exit();

    // By now Exit has finished the branch or started the exit item, or a link awaits the dialog.
    // What remains is an item with trigger 0 and no link, which leads back to the choices.
    if (miExitMode != eRunning || mpItemInstance) return;
    DialogInstance* run = DialogManager::FindIfMade(miInstanceID);
    if (run && run->IsFinished()) {
        // The run was stopped while the item played: leave as if it ended the dialog.
        miExitTrigger = 2;
        Exit();
    } else {
        Enter();
    }
}
