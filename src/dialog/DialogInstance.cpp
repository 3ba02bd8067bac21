/*
 * Carries one run of dialogs or a solo item from its start to its end callbacks and clean-up.
 * Start or StartSoloItem makes an element instance, Update steps it frame by frame, and once it
 * finishes Update deletes it before calling End, which wakes the waiting scripts. Questions about
 * choices and the current item go through the active dialog to its top branch. Scripts woken on
 * the way may ask for the run's destruction, so Destroy, Hold and TearDown split the release of
 * what it plays from the deletion of the record.
 */
#include "dialog/DialogInstance.h"

#include "chore/Chore.h"
#include "chore/Style.h"
#include "core/Console.h"
#include "dialog/DialogBranchInstance.h"
#include "dialog/DialogDialogInstance.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"
#include "script/ScriptManager.h"

namespace {
constexpr const char* kChannel = "Dialog System";
}

DialogInstance::DialogInstance(const Handle<DialogResource>& resource, const Function<int>& newChoiceCallback)
    : mhResource(resource), mNewChoiceCallback(newChoiceCallback) {}

DialogInstance::~DialogInstance() {
    // Does nothing when Destroy already tore the run down under a Hold.
    TearDown();
    mEndCallbacks.Clear();
}

void DialogInstance::TearDown() {
    if (mbTornDown) return;
    // Set before the work, so a call that comes back here from one of the deletes below returns at
    // once.
    mbTornDown = true;
    RestoreStyleIdlesAfterDialog(GetID());
    // The element instances pop their background chores before the chores' map goes.
    DeleteDialogInstances();
    delete mpSoloItemInstance;
    mpSoloItemInstance = nullptr;
    mBackgroundChores.clear();
}

void DialogInstance::Destroy(DialogInstance* instance) {
    if (!instance) return;
    if (instance->mHolds == 0) {
        delete instance;
        return;
    }
    // What it plays goes now, while the manager still knows its id (the element
    // instances find the run by it); only the record outlives the hold.
    instance->mbDestroyAsked = true;
    instance->TearDown();
}

// Holds nest: with two on the run, the first to go leaves a count of 1 and deletes nothing, the
// second reaches 0 and carries out a pending Destroy. After that the run must not be touched.
DialogInstance::Hold::~Hold() {
    if (--mpInstance->mHolds == 0 && mpInstance->mbDestroyAsked) delete mpInstance;
}

DialogResource* DialogInstance::GetResource() {
    return static_cast<DialogResource*>(mhResource.GetHandleObjectPointer());
}

int DialogInstance::GetID() const {
    DialogManager* manager = DialogManager::Find();
    return manager ? manager->GetInstanceID(this) : -1;
}

String DialogInstance::Where() const {
    const String running = ScriptManager::GetRunningScriptLocation();
    return running.empty() ? mScriptLocation : running;
}

void DialogInstance::ReportMistake(const String& text) { DialogManager::ReportMistake(GetResource(), Where(), text); }

void DialogInstance::Start(const String& dialogName, const String& startBranch) {
    if (mpSoloItemInstance) {
        ReportMistake(String("Cannot continue into dialog \"").append(dialogName).append("\": the run plays a solo item"));
        return;
    }
    if (!GetResource()) {
        // Ending rather than just returning lets scripts that wait on this run go on.
        End();
        return;
    }
    DialogStep::Scope step;
    // The name changes even if the dialog turns out to be missing. The active pointer is then
    // null, so Update no longer steps the previous dialog, though its instance stays in the map
    // and can be continued later.
    mActiveDialogName = dialogName;
    DialogDialogInstance* const* found = mDialogInstances.Find(dialogName);
    DialogDialogInstance* dialog = found ? *found : CreateDialogInstance(dialogName, startBranch);
    mpActiveDialog = dialog;
    // Without one the run waits for a continue into another dialog, or a stop.
    if (dialog) dialog->StartOrContinue();
}

// Call this after a look-up has missed: the map owns its instances through plain pointers, and
// storing over an entry would lose the old one. The new instance is not made active here; Start
// does that.
DialogDialogInstance* DialogInstance::CreateDialogInstance(const String& dialogName, const String& startBranch) {
    DialogResource* resource = GetResource();
    DialogDialog* element = resource ? resource->FindDialog(dialogName) : nullptr;
    if (!element) {
        ReportMistake(String("Error, unable to find dialog \"")
                          .append(dialogName)
                          .append("\" in \"")
                          .append(resource ? resource->GetObjectName() : String())
                          .append("\""));
        return nullptr;
    }
    auto* dialog = new DialogDialogInstance(element, String(), GetID(), kBasePriority, startBranch);
    mDialogInstances[dialogName] = dialog;
    return dialog;
}

void DialogInstance::SetActiveBranch(const String& dialogName, const String& branchName) {
    DialogStep::Scope step;
    DialogDialogInstance* dialog = FindDialogInstance(dialogName);
    // A dialog not yet started gets its instance now, so that the chosen branch has somewhere to
    // wait. The active dialog stays as it is.
    if (!dialog) dialog = CreateDialogInstance(dialogName, String());
    if (!dialog) {
        ConsoleReportf(0, kChannel, "SetActiveBranch could not find dialog \"%s\"", dialogName.c_str());
        return;
    }
    if (!dialog->SetBranch(branchName))
        ReportMistake(String("SetActiveBranch could not find branch \"")
                          .append(branchName)
                          .append("\" in dialog \"")
                          .append(dialogName)
                          .append("\" of \"")
                          .append(mhResource.GetObjectName())
                          .append("\""));
}

void DialogInstance::StartSoloItem(const String& name) {
    if (!mDialogInstances.empty()) {
        ConsoleReportf(0, kChannel, "Cannot start solo item \"%s\" while dialogs run", name.c_str());
        return;
    }
    DialogResource* resource = GetResource();
    DialogItem* item = resource ? resource->FindSoloItem(name, true) : nullptr;
    if (!item) {
        End();
        return;
    }
    // Stored before PlayExchange, so code reached from that call already finds it as the current
    // item.
    mpSoloItemInstance = new DialogItemInstance(item, String(), GetID(), kBasePriority);
    mpSoloItemInstance->PlayExchange();
}

void DialogInstance::End() {
    // Once: a run stopped and then ending by itself, or stopped again by a script
    // its end woke, calls back no one twice.
    if (mbFinished || mbEnding) return;
    // A callback may call Destroy on this run. With the hold counted, that tears the run down and
    // sets a flag but leaves the record in place for the writes below; the deletion comes when the
    // hold leaves scope.
    Hold hold(this);
    mbEnding = true;
    int id = GetID();
    mEndCallbacks.Call(&id, GetMetaClassDescription<int>());
    mbEnding = false;
    // Set after the callbacks, so IsFinished still answers false while they run; until then
    // mbEnding is what turns a second End away.
    mbFinished = true;
    mActiveDialogName = String();
    mpActiveDialog = nullptr;
}

void DialogInstance::DeleteDialogInstances() {
    mpActiveDialog = nullptr;
    while (!mDialogInstances.empty()) {
        auto first = mDialogInstances.begin();
        DialogDialogInstance* dialog = first->second;
        // The entry leaves the map before its instance is deleted, so a look-up made during the
        // deletion cannot return a half-destroyed dialog. Taking begin() afresh in the loop keeps
        // no iterator across the delete.
        mDialogInstances.erase(first);
        delete dialog;
    }
}

void DialogInstance::Update() {
    DialogStep::Scope step;
    if (DialogDialogInstance* dialog = GetActiveDialogInstance()) {
        dialog->Update();
        if (dialog->IsFinished()) {
            DeleteDialogInstances();
            // With dialogs there is no solo item.
            End();
            // End may have deleted this run, so no member is read after it.
            return;
        }
    }
    if (!mpSoloItemInstance) return;
    mpSoloItemInstance->Update();
    String link;
    // A callback of the item's step may have torn the run down.
    if (!mpSoloItemInstance || !mpSoloItemInstance->HasEnded(link)) return;
    // A solo item links nowhere.
    delete mpSoloItemInstance;
    // Cleared before End, so a callback that tears the run down does not delete the item a second
    // time.
    mpSoloItemInstance = nullptr;
    End();
}

void DialogInstance::NotifyNewChoice() {
    int id = GetID();
    mNewChoiceCallback.Invoke(&id, GetMetaClassDescription<int>());
}

void DialogInstance::OnLinesFinished(const TimedText* text) {
    if (DialogItemInstance* item = GetCurrentItemInstance()) item->OnLinesFinished(text);
}

void DialogInstance::FinishTimedText() {
    if (DialogItemInstance* item = GetCurrentItemInstance()) item->SetExchangeDone(true);
}

bool DialogInstance::CanGoOn(bool inputToCome) {
    if (mbFinished || mpSoloItemInstance) return true;
    DialogBranchInstance* top = GetTopBranchInstance();
    if (!top) return false;
    if (top->GetItemInstance() || top->GetExitCode() != 0 || top->GetExitMode() != DialogBranchInstance::eRunning)
        return true;
    // With nothing playing and no exit under way, 3 choices give true just when input is to come;
    // 0 choices give false either way.
    return top->GetNumChoices() > 0 && inputToCome;
}

// Meaningful after CanGoOn(false) has returned false. It does not check for a playing item or an
// exit itself, and would still name a reason for waiting.
const char* DialogInstance::WhyItWaits() {
    DialogBranchInstance* top = GetTopBranchInstance();
    if (!top) return "has no branch to play: it waits to be continued into a dialog, or stopped";
    if (top->GetNumChoices() > 0) return "waits for a choice that no input is left to make";
    return "waits with no choice to offer";
}

DialogItemInstance* DialogInstance::GetCurrentItemInstance() {
    if (mpSoloItemInstance) return mpSoloItemInstance;
    DialogBranchInstance* top = GetTopBranchInstance();
    return top ? top->GetItemInstance() : nullptr;
}

DialogBranchInstance* DialogInstance::GetTopBranchInstance() {
    DialogDialogInstance* dialog = GetActiveDialogInstance();
    return dialog ? dialog->GetTopBranchInstance() : nullptr;
}

DialogDialogInstance* DialogInstance::FindDialogInstance(const String& name) {
    // Compares the names held by the dialog elements, not the map's keys, which are spelled as the
    // caller passed them.
    for (const auto& [key, dialog] : mDialogInstances) {
        const DialogDialog* element = dialog ? dialog->GetElement() : nullptr;
        if (element && element->mName.IsEqualNoCase(name)) return dialog;
    }
    return nullptr;
}

// ---- choices of the active dialog's top branch ----

int DialogInstance::GetNumChoices() {
    DialogBranchInstance* top = GetTopBranchInstance();
    return top ? top->GetNumChoices() : 0;
}

String DialogInstance::GetChoiceDispText(int index) {
    DialogBranchInstance* top = GetTopBranchInstance();
    return top ? top->GetChoiceDispText(index) : String();
}

String DialogInstance::GetChoiceFirstLine(int index) {
    DialogBranchInstance* top = GetTopBranchInstance();
    return top ? top->GetChoiceFirstLine(index) : String();
}

void DialogInstance::SelectChoice(int index) {
    DialogStep::Scope step;
    if (DialogBranchInstance* top = GetTopBranchInstance()) top->SelectChoice(index);
}

// ---- background chores ----

void DialogInstance::StartBackgroundChore(const String& choreName, int priority) {
    // The latest push sets the priority, not the highest. Pushing -999 and then 5 plays at 5; one
    // stop returns it to -999, and a second empties the stack and ends the chore.
    BGChoreState* state = mBackgroundChores.Find(choreName);
    if (!state) {
        // The entry is made before the chore is loaded. If loading fails it has no controller, but
        // pushes and pops still balance.
        state = &mBackgroundChores[choreName];
        const Handle<Chore> handle(choreName);
        if (auto* chore = static_cast<Chore*>(handle.GetHandleObjectPointer())) {
            const float fade = chore->mbChoreBackgroundFade ? kDialogChoreFadeTime : 0.0f;
            DialogManager& manager = DialogManager::Get();
            // The manager carries this run's id just for the Play call; going back to -1 keeps
            // later plays from being counted to this run.
            manager.SetPlayingForID(GetID());
            state->mChorePBC = Ptr<PlaybackController>(new PlaybackController);
            chore->Play(priority, nullptr, state->mChorePBC.Get());
            state->mChorePBC->SetFlagsTo(PlaybackController::eLooping, chore->mbChoreBackgroundLoop);
            manager.SetPlayingForID(-1);
            if (fade > 0.0f)
                state->mChorePBC->FadeIn(fade);
            else
                state->mChorePBC->Play();
        }
    } else if (state->mChorePBC) {
        // A chore already playing keeps its clock and position; a further push changes its
        // priority alone.
        state->mChorePBC->SetPriority(priority);
    }
    state->mPriorityStack.Push(priority);
}

void DialogInstance::StopBackgroundChore(const String& choreName) {
    BGChoreState* state = mBackgroundChores.Find(choreName);
    if (!state) return;
    if (state->mPriorityStack.GetSize() > 0) --state->mPriorityStack.mSize;
    if (state->mPriorityStack.GetSize() > 0) {
        if (state->mChorePBC) state->mChorePBC->SetPriority(state->mPriorityStack[state->mPriorityStack.GetSize() - 1]);
        return;
    }
    if (PlaybackController* controller = state->mChorePBC.Get()) {
        // The state keeps the clock but not the chore, so the fade setting is looked up again by
        // name. If the chore cannot be had, the clock ends at once without a fade.
        const Handle<Chore> handle(choreName);
        auto* chore = static_cast<Chore*>(handle.GetHandleObjectPointer());
        if (chore && chore->mbChoreBackgroundFade) {
            controller->FadeOut(kDialogChoreFadeTime);
        } else {
            controller->End();
        }
    }
    // Comes last because `state` points into this entry. A later start under the same name makes a
    // new controller.
    mBackgroundChores.Remove(choreName);
}

// True also for a chore that failed to load, as long as a push of it is outstanding.
bool DialogInstance::HasBackgroundChore(const String& choreName) const {
    return mBackgroundChores.Find(choreName) != nullptr;
}

// The result points into the map: do not keep it past the chore's last stop or the run's teardown.
const DialogInstance::BGChoreState* DialogInstance::FindBackgroundChore(const String& choreName) const {
    return mBackgroundChores.Find(choreName);
}
