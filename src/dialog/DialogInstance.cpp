#include "dialog/DialogInstance.h"

#include "chore/Chore.h"
#include "chore/Style.h"
#include "core/Console.h"
#include "dialog/DialogItemInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"

namespace {
constexpr const char* kChannel = "Dialog System";
}

DialogInstance::DialogInstance(const Handle<DialogResource>& resource, const Function<int>& newChoiceCallback)
    : mhResource(resource), mNewChoiceCallback(newChoiceCallback) {}

DialogInstance::~DialogInstance() {
    RestoreStyleIdlesAfterDialog(GetID());
    // The element instances pop their background chores before the chores' map goes.
    delete mpSoloItemInstance;
    mpSoloItemInstance = nullptr;
    mBackgroundChores.clear();
    mEndCallbacks.Clear();
}

DialogResource* DialogInstance::GetResource() {
    return static_cast<DialogResource*>(mhResource.GetHandleObjectPointer());
}

int DialogInstance::GetID() const {
    DialogManager* manager = DialogManager::Find();
    return manager ? manager->GetInstanceID(this) : -1;
}

void DialogInstance::Start(const String& dialogName, const String&) {
    if (mpSoloItemInstance) {
        ConsoleReportf(0, kChannel, "Cannot start dialog \"%s\" while a solo item runs", dialogName.c_str());
        return;
    }
    DialogResource* resource = GetResource();
    if (!resource) {
        End();
        return;
    }
    if (!resource->FindDialog(dialogName)) {
        ConsoleReportf(0, kChannel, "Error, unable to find dialog \"%s\"", dialogName.c_str());
        return;
    }
    // The dialog's branches are entered by its dialog instance; until one
    // exists the run only names its active dialog.
    mActiveDialogName = dialogName;
}

void DialogInstance::SetActiveBranch(const String& dialogName, const String&) {
    DialogResource* resource = GetResource();
    if (!resource || !resource->FindDialog(dialogName)) {
        ConsoleReportf(0, kChannel, "SetActiveBranch could not find dialog \"%s\"", dialogName.c_str());
        return;
    }
    // The branch is kept by the dialog's own instance; until one exists there
    // is nowhere to keep it.
}

void DialogInstance::StartSoloItem(const String& name) {
    if (!mActiveDialogName.empty()) {
        ConsoleReportf(0, kChannel, "Cannot start solo item \"%s\" while dialogs run", name.c_str());
        return;
    }
    DialogResource* resource = GetResource();
    DialogItem* item = resource ? resource->FindSoloItem(name, true) : nullptr;
    if (!item) {
        End();
        return;
    }
    mpSoloItemInstance = new DialogItemInstance(item, String(), GetID(), kBasePriority);
    mpSoloItemInstance->PlayExchange();
}

void DialogInstance::End() {
    int id = GetID();
    mEndCallbacks.Call(&id, GetMetaClassDescription<int>());
    mbFinished = true;
    mActiveDialogName = String();
}

void DialogInstance::Update() {
    if (!mpSoloItemInstance) return;
    mpSoloItemInstance->Update();
    String link;
    if (!mpSoloItemInstance->HasEnded(link)) return;
    // A solo item links nowhere.
    delete mpSoloItemInstance;
    mpSoloItemInstance = nullptr;
    End();
}

void DialogInstance::NotifyNewChoice() {
    int id = GetID();
    mNewChoiceCallback.Invoke(&id, GetMetaClassDescription<int>());
}

void DialogInstance::FinishTimedText() {
    if (DialogItemInstance* item = GetCurrentItemInstance()) item->SetExchangeDone(true);
}

// ---- background chores ----

void DialogInstance::StartBackgroundChore(const String& choreName, int priority) {
    BGChoreState* state = mBackgroundChores.Find(choreName);
    if (!state) {
        state = &mBackgroundChores[choreName];
        const Handle<Chore> handle(choreName);
        if (auto* chore = static_cast<Chore*>(handle.GetHandleObjectPointer())) {
            const float fade = chore->mbChoreBackgroundFade ? kDialogChoreFadeTime : 0.0f;
            DialogManager& manager = DialogManager::Get();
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
        const Handle<Chore> handle(choreName);
        auto* chore = static_cast<Chore*>(handle.GetHandleObjectPointer());
        if (chore && chore->mbChoreBackgroundFade) {
            controller->FadeOut(kDialogChoreFadeTime);
        } else {
            controller->FireCompleted();
            controller->FireStopped();
        }
    }
    mBackgroundChores.Remove(choreName);
}

bool DialogInstance::HasBackgroundChore(const String& choreName) const {
    return mBackgroundChores.Find(choreName) != nullptr;
}

const DialogInstance::BGChoreState* DialogInstance::FindBackgroundChore(const String& choreName) const {
    return mBackgroundChores.Find(choreName);
}
