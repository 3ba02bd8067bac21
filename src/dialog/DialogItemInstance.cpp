/*
 * Runs one item from its availability test to its end. PlayExchange starts the current exchange as
 * a chore or as timed text, and the end of either only sets a flag; a later Update sees it, runs
 * the exit work, advances the selection and marks the run as ended, after which HasEnded hands out
 * the link. The selection lives in the run-time record and not in the instance, so the index
 * stored at the end of one run is where the next begins. Availability queries share that selection
 * code and can therefore change the record too.
 */
#include "dialog/DialogItemInstance.h"

#include <algorithm>
#include <string>

#include "chore/Chore.h"
#include "core/Console.h"
#include "core/FunctionBase.h"
#include "core/Random.h"
#include "dialog/DialogExchange.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogLine.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogUI.h"
#include "language/Subtitle.h"
#include "language/TimedText.h"
#include "resource/FileSystemReport.h"
#include "resource/PropertySet.h"

namespace {

using PC = PlaybackController;

constexpr const char* kChannel = "Dialog System";
const char* const kVisibleKey = "dlg visible";
const char* const kCurrentExchangeKey = "dlg current exchange index";

// r / 32767 as the float the selection has always scaled by.
constexpr float kRandScale = 3.0518509e-5f;

}  // namespace

DialogItemInstance::DialogItemInstance(DialogItem* item, const String& runtimeKey, int instanceID, int priority)
    : DialogBaseInstance<DialogItem>(item, runtimeKey, instanceID, priority) {
    // An existing record means an earlier instance has already made the first pick. Setting up
    // again would restart the shuffle and bring back an item that has died off.
    if (!HasRuntimeState()) {
        InitExchangeSelection(-1);
        SetVisible(true);
    }
}

DialogItemInstance::~DialogItemInstance() {
    if (mpExchangeController) {
        // The callback is removed before End, so that ending the chore cannot report completion to
        // an object that is being destroyed.
        PC::RemoveCallback(mpExchangeController->GetCompletedCallbacks(), this,
                           &DialogItemInstance::OnExchangeChoreCompleted);
        if (mpExchangeController->IsPlaying()) {
            mpExchangeController->End();
        }
        mpExchangeController.Clear();
    }
    StopTimedText();
    // An item deleted before it finished (its run stopped or cleared) takes its
    // background chore down with it, or a looping one would play on for ever.
    StopBackgroundChore();
}

// ---- run-time record ----

int DialogItemInstance::ExchangeCount() const { return mpElement ? mpElement->mExchanges.GetSize() : 0; }

// Falls back to 0 when the record has no index. The stored value is returned unchecked, so it may
// lie outside the present list.
int DialogItemInstance::GetCurrentExchangeIndex() {
    if (ExchangeCount() == 0) return -1;
    int index = 0;
    if (PropertySet* record = GetRuntimeState()) record->GetKeyValue<int>(String(kCurrentExchangeKey), index, true);
    return index;
}

void DialogItemInstance::SetCurrentExchangeIndex(int index) {
    if (PropertySet* record = GetRuntimeState()) record->SetKeyValue<int>(String(kCurrentExchangeKey), index, true);
}

void DialogItemInstance::SetVisible(bool visible) {
    if (PropertySet* record = GetRuntimeState()) record->SetKeyValue<bool>(String(kVisibleKey), visible, true);
}

bool DialogItemInstance::IsVisible() {
    // Without a record or a stored value the item counts as visible; only an explicit false hides
    // it.
    bool visible = true;
    if (PropertySet* record = GetRuntimeState()) record->GetKeyValue<bool>(String(kVisibleKey), visible, true);
    return visible;
}

// Index 3 gives "sp_3". The mark belongs to the position in the item's list, not to the exchange's
// id.
String DialogItemInstance::GetShuffleKey(int index) { return String(("sp_" + std::to_string(index)).c_str()); }

bool DialogItemInstance::IsShufflePlayed(int index) {
    bool played = false;
    if (PropertySet* record = GetRuntimeState()) record->GetKeyValue<bool>(GetShuffleKey(index), played, true);
    return played;
}

void DialogItemInstance::SetShufflePlayed(int index, bool played) {
    if (PropertySet* record = GetRuntimeState()) record->SetKeyValue<bool>(GetShuffleKey(index), played, true);
}

void DialogItemInstance::CollectUnplayed(int first, int last, DArray<int>& out) {
    for (int i = first; i <= last; ++i)
        if (!IsShufflePlayed(i)) out.Push(i);
}

// ---- exchange selection ----

DialogExchange* DialogItemInstance::ExchangeAt(int index) {
    DialogExchange* exchange = mpElement && index >= 0 && index < ExchangeCount() ? mpElement->GetExchange(index)
                                                                                  : nullptr;
    // An index out of range and an id the resource cannot resolve end in the same report and the
    // same null, which IsExchangeVisible then treats as hidden.
    if (!exchange)
        ConsoleReportf(0, kChannel, "Item \"%s\" has no exchange at index %d",
                       mpElement ? mpElement->mName.c_str() : "", index);
    return exchange;
}

bool DialogItemInstance::IsExchangeVisible(int index) {
    DialogExchange* exchange = ExchangeAt(index);
    return exchange && exchange->IsVisible();
}

int DialogItemInstance::CountVisibleExchanges() {
    int count = 0;
    for (int i = 0; i < ExchangeCount(); ++i)
        if (IsExchangeVisible(i)) ++count;
    return count;
}

// The candidates must not be empty, because the result is always read from the array.
int DialogItemInstance::PickRandom(const DArray<int>& candidates) {
    const int n = candidates.GetSize();
    const int k = int(float(EngineRand()) * kRandScale * float(n));
    // With 4 candidates, a draw of 16384 scales to just over 2 and picks index 2. A draw of 32767
    // can scale to 4, one past the end, which the min brings back to 3.
    return candidates[std::min(k, n - 1)];
}

bool DialogItemInstance::IsCurrentExchangeAvailable() {
    const int n = ExchangeCount();
    const int i = GetCurrentExchangeIndex();
    // A stored index may come from a save of another version of the resource.
    if (n == 0 || i < 0 || i >= n) return false;
    if (IsExchangeVisible(i)) return true;
    // This changes the record: a hidden current exchange is left for the next one the mode allows,
    // and in a die-off mode with none remaining the item itself becomes invisible.
    return SelectNextExchange();
}

void DialogItemInstance::InitExchangeSelection(int avoid) {
    if (!mpElement) return;
    const int mode = mpElement->mPlaybackMode.mVal;
    // The other modes keep no shuffle marks and begin at the stored index, so there is nothing to
    // set up.
    if (mode != DialogItem::eShuffleRepeatAll && mode != DialogItem::eShuffleRepeatFinal &&
        mode != DialogItem::eShuffleDieOff)
        return;
    const int visible = CountVisibleExchanges();
    // With nothing visible, the marks and the index stay as they were.
    if (visible == 0) return;
    const int n = ExchangeCount();
    for (int i = 0; i < n; ++i) SetShufflePlayed(i, false);

    // The last exchange is the fallback for shuffle_repeat_final, used when it is the only one or
    // when all those before it are hidden.
    int pick = n - 1;
    DArray<int> candidates;
    if (mode == DialogItem::eShuffleRepeatFinal) {
        // The last exchange is kept for the end.
        for (int i = 0; n >= 2 && i <= n - 2; ++i)
            if (IsExchangeVisible(i)) candidates.Push(i);
        if (candidates.GetSize() > 0) pick = PickRandom(candidates);
    } else {
        // With 4 visible exchanges and avoid 2, the candidates are 0, 1 and 3, so a new cycle does
        // not open with the exchange that closed the old one. With a single visible exchange every
        // index is a candidate, hidden ones included; the pick may then be hidden, and the callers
        // that need a visible one move on from it.
        for (int i = 0; i < n; ++i)
            if (visible <= 1 || (i != avoid && IsExchangeVisible(i))) candidates.Push(i);
        pick = PickRandom(candidates);
    }
    SetCurrentExchangeIndex(pick);
    SetShufflePlayed(pick, true);
}

// Each pick is marked before its visibility is tested, so the loop ends after at most last + 1
// draws. A hidden exchange drawn here is used up for this cycle, even if it becomes visible later.
bool DialogItemInstance::ShuffleUntilVisible(int last) {
    for (;;) {
        DArray<int> unplayed;
        CollectUnplayed(0, last, unplayed);
        if (unplayed.GetSize() == 0) return false;
        const int pick = PickRandom(unplayed);
        SetCurrentExchangeIndex(pick);
        SetShufflePlayed(pick, true);
        if (IsExchangeVisible(pick)) return true;
    }
}

bool DialogItemInstance::SelectNextExchange() {
    const int n = ExchangeCount();
    if (n == 0) return false;
    const int i = GetCurrentExchangeIndex();
    const int last = n - 1;
    switch (mpElement->mPlaybackMode.mVal) {
    case DialogItem::eSequentialLooping:
        // With 3 exchanges and current index 2, the order tried is 0, 1, 2. The current exchange
        // comes last, so it repeats when it is the only visible one.
        for (int step = 1; step <= n; ++step) {
            const int j = (i + step) % n;
            if (IsExchangeVisible(j)) {
                SetCurrentExchangeIndex(j);
                return true;
            }
        }
        return false;
    case DialogItem::eSequentialRepeatFinal:
    case DialogItem::eSequentialDieOff:
        for (int j = i + 1; j <= last; ++j) {
            // The index is stored even for a hidden exchange, so a search that fails leaves it on
            // the last one. From there the loop has nothing to try, and repeat_final stays on the
            // last exchange.
            SetCurrentExchangeIndex(j);
            if (IsExchangeVisible(j)) return true;
        }
        if (mpElement->mPlaybackMode.mVal == DialogItem::eSequentialDieOff) SetVisible(false);
        return false;
    case DialogItem::eShuffleRepeatAll:
        // The loop below leaves only on a visible exchange and would not end without one.
        if (CountVisibleExchanges() == 0) return false;
        for (;;) {
            DArray<int> unplayed;
            CollectUnplayed(0, last, unplayed);
            if (unplayed.GetSize() > 0) {
                const int pick = PickRandom(unplayed);
                SetCurrentExchangeIndex(pick);
                SetShufflePlayed(pick, true);
            } else {
                // The cycle is used up, so all marks are cleared and a new first pick is made. The
                // index avoided is the one current when this call began, not one drawn since.
                InitExchangeSelection(i);
            }
            if (IsExchangeVisible(GetCurrentExchangeIndex())) return true;
        }
    case DialogItem::eShuffleRepeatFinal:
        // With 4 exchanges, 0 to 2 are shuffled first and 3 follows when they are used up. Once
        // the last is current this block is skipped, so it keeps repeating.
        if (i != last && n != 1) {
            if (CountVisibleExchanges() == 0) return false;
            if (ShuffleUntilVisible(last - 1)) return true;
        }
        SetCurrentExchangeIndex(last);
        SetShufflePlayed(last, true);
        return IsExchangeVisible(last);
    case DialogItem::eShuffleDieOff:
        if (ShuffleUntilVisible(last)) return true;
        // Every exchange has been drawn in this cycle. The false stays in the record, so later
        // runs find the item unavailable until something like ResetExchanges shows it again.
        SetVisible(false);
        return false;
    default:
        // first_then_shuffle_repeat_remaining repeats its current exchange.
        return false;
    }
}

void DialogItemInstance::ResetExchanges() {
    if (ExchangeCount() == 0) return;
    // The sequential modes need this 0, because InitExchangeSelection returns early for them. In a
    // shuffle the first pick replaces it.
    SetCurrentExchangeIndex(0);
    InitExchangeSelection(-1);
    SetVisible(true);
}

// ---- availability and texts ----

bool DialogItemInstance::IsAvailable() {
    // An item that has died off is turned away here, before the exchange test can move its
    // selection.
    if (!mpElement || !IsVisible()) return false;
    // An item without exchanges passes this test and can be available on its branch and rule
    // alone. The index may have moved even if one of those later tests then fails.
    if (ExchangeCount() > 0 && !IsCurrentExchangeAvailable()) return false;
    return mpElement->IsDependentVisBranchVisible() && mpElement->mRule.TestConditions();
}

String DialogItemInstance::GetDisplayText() {
    if (ExchangeCount() > 0 && IsCurrentExchangeAvailable()) {
        // The index is read only after the availability test, which may have changed it.
        DialogExchange* exchange = ExchangeAt(GetCurrentExchangeIndex());
        if (exchange && exchange->mLines.GetSize() > 0) {
            String text = exchange->mDispTextProxy.GetText();
            if (!text.empty()) return text;
        }
    }
    return mpElement ? mpElement->mDispTextProxy.GetText() : String();
}

String DialogItemInstance::GetFirstLineText() {
    if (ExchangeCount() == 0 || !IsCurrentExchangeAvailable()) return String();
    DialogExchange* exchange = ExchangeAt(GetCurrentExchangeIndex());
    DialogLine* line = exchange && exchange->mLines.GetSize() > 0 ? exchange->GetLine(0) : nullptr;
    return line ? line->mLangResProxy.GetText() : String();
}

// ---- playing ----

void DialogItemInstance::ReleaseExchangeController() {
    if (!mpExchangeController) return;
    PC::RemoveCallback(mpExchangeController->GetCompletedCallbacks(), this,
                       &DialogItemInstance::OnExchangeChoreCompleted);
    mpExchangeController.Clear();
}

void DialogItemInstance::PlayExchange() {
    DialogManager& manager = DialogManager::Get();
    mbHasExchange = false;
    // With this behaviour flag set, an unavailable item still counts as executed, so
    // FinishExchange runs its exit scripts and takes its link although nothing played.
    mbExecuted = manager.HasBehaviorFlag(DialogManager::eBCItemExecuteBehavior);
    if (!IsAvailable()) {
        // Marking the exchange as done lets the next Update end the item, so that the run does not
        // wait for something that never started.
        mbExchangeDone = true;
        ReleaseExchangeController();
        return;
    }
    mbExecuted = true;
    if (DialogInstance* run = DialogManager::FindIfMade(miInstanceID)) run->SetLastItemSpoken(mpElement->mbSpoken);
    StartBackgroundChore();
    RunScript(mpElement->mEnterScript);

    const int index = GetCurrentExchangeIndex();
    DialogExchange* exchange = index == -1 ? nullptr : ExchangeAt(index);
    // An item without an exchange has run its enter script by now and ends at the next Update,
    // exit work included.
    if (!exchange) {
        mbExchangeDone = true;
        ReleaseExchangeController();
        return;
    }
    mbHasExchange = true;
    RunScript(exchange->mEnterScript);

    Chore* chore = nullptr;
    {
        // A chore that is not there is said with the dialog that names it.
        DialogInstance* run = DialogManager::FindIfMade(miInstanceID);
        const NamedByScope namedBy(run ? run->GetResourceName() : String());
        chore = static_cast<Chore*>(exchange->mhChore.GetHandleObjectPointer());
    }
    if (chore) {
        // Lines the chore starts carry the run's tag.
        manager.SetPlayingForID(miInstanceID);
        Ptr<PC> controller(new PC);
        chore->Play(kExchangeChorePriority, &manager.GetChoreAgentRemap(), controller.Get());
        // Added before the controller is set playing, so that an early completion is not missed.
        controller->AddCompletedCallback(Method<DialogItemInstance, PC, Ptr<DialogItemInstance>>::Create(
            this, &DialogItemInstance::OnExchangeChoreCompleted));
        // A looping chore would not complete, and its completion is what ends the exchange.
        controller->ClearFlags(PC::eLooping);
        controller->Play();
        mpExchangeController = controller;
        // The tag is taken off again, so that chores started afterwards are not counted to this
        // run.
        manager.SetPlayingForID(-1);
    } else {
        // Lines still playing are stopped first, because the assignment below overwrites the only
        // pointer to them.
        StopTimedText();
        mpTimedText = StartTimedText(miInstanceID, Ptr<DialogExchange>(exchange));
    }
}

void DialogItemInstance::StopTimedText() {
    TimedText* text = mpTimedText;
    // Cleared before the stop, so that a finish reported from within it no longer matches in
    // OnLinesFinished and does not mark the exchange as done.
    mpTimedText = nullptr;
    if (DialogUI* ui = text ? DialogUI::Find() : nullptr) ui->StopTimedText(text);
}

void DialogItemInstance::OnLinesFinished(const TimedText* text) {
    // The null test is needed because a null text would otherwise equal an empty mpTimedText and
    // end an exchange that plays as a chore.
    if (!text || text != mpTimedText) return;
    mpTimedText = nullptr;
    SetExchangeDone(true);
}

// Only records the end; rules, scripts and the advance wait for Update, so they do not run inside
// a completion callback.
void DialogItemInstance::SetExchangeDone(bool done) {
    mbExchangeDone = done;
    if (done) ReleaseExchangeController();
}

void DialogItemInstance::OnExchangeChoreCompleted(PlaybackController*) { SetExchangeDone(true); }

void DialogItemInstance::Update() {
    if (mbAdvanceRequested) {
        if (Subtitle* subtitle = Subtitle::FindByDialogInstance(miInstanceID)) subtitle->AdvanceToEnd();
        // The request is used up even if no subtitle was found, so it cannot cut short a later
        // line.
        mbAdvanceRequested = false;
    }
    // mbEnded keeps the exit work from running a second time on later updates.
    if (mbExchangeDone && !mbEnded) FinishExchange();
}

void DialogItemInstance::FinishExchange() {
    // An item that was not executed skips its rules, scripts, link and advance, and simply ends.
    if (mbExecuted && mpElement) {
        String link;
        const int index = GetCurrentExchangeIndex();
        if (index != -1) {
            if (DialogExchange* exchange = ExchangeAt(index)) {
                // All work on the played exchange has to come before SelectNextExchange below,
                // after which the index names another one.
                exchange->mRule.Execute();
                RunScript(exchange->mExitScript);
                link = exchange->mBranchLink;
                miExchangeExitTrigger = exchange->mExitTrigger;
            }
        }
        if (!link.empty()) {
            if (!mpElement->mBranchLink.empty())
                ConsoleReportf(0, kChannel, "Item \"%s\" links to \"%s\" and its exchange to \"%s\"; the exchange's wins",
                               mpElement->mName.c_str(), mpElement->mBranchLink.c_str(), link.c_str());
            mBranchLink = link;
        } else {
            mBranchLink = mpElement->mBranchLink;
        }
        // The result is not needed: false means there is no further exchange, and the mode has
        // already stored what follows from that. The item's own rule and exit script run
        // afterwards and so find the record already advanced.
        SelectNextExchange();
        mpElement->mRule.Execute();
        RunScript(mpElement->mExitScript);
    }
    StopBackgroundChore();
    mbEnded = true;
}

bool DialogItemInstance::HasEnded(String& link) const {
    // The caller's string is left untouched until the item has ended.
    if (mbEnded) link = mBranchLink;
    return mbEnded;
}
