/*
 * Runs a dialog as a stack of branch instances of which the top one is stepped. StartOrContinue
 * enters the top branch, and Update turns the exit code or mode that branch leaves into a pop, a
 * push of the linked branch or the end of the dialog. A linked branch lies above the one it came
 * from, so popping it returns there. Branches leaving the stack are detached and handed to
 * DialogStep, and whether they played or offered something is gathered to recognise a run that
 * ended empty.
 */
#include "dialog/DialogDialogInstance.h"

#include "core/Console.h"
#include "dialog/DialogBranch.h"
#include "dialog/DialogBranchInstance.h"
#include "dialog/DialogDialog.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/DialogResource.h"

namespace {
constexpr const char* kChannel = "Dialog System";
}

// Pushes the start branch without entering it; nothing plays before StartOrContinue. If the branch
// is missing the stack stays empty, and that call ends the dialog.
DialogDialogInstance::DialogDialogInstance(DialogDialog* dialog, const String& runtimeKey, int instanceID,
                                           int priority, const String& startBranch)
    : DialogBaseInstance<DialogDialog>(dialog, runtimeKey, instanceID, priority) {
    mStartBranchName = startBranch.empty() ? String("start") : startBranch;
    DialogBranch* first = FindBranch(mStartBranchName);
    mpStartBranch = first;
    if (first)
        PushBranch(first);
    else
        ReportMistake(String("has no branch \"").append(mStartBranchName).append("\" to start in"));
}

DialogDialogInstance::~DialogDialogInstance() {
    StopBackgroundChore();
    ClearBranchStack();
}

DialogBranch* DialogDialogInstance::FindBranch(const String& name) const {
    if (!mpElement) return nullptr;
    DialogBranch* found = mpElement->FindBranchByName(name);
    int count = 0;
    for (int i = 0; i < mpElement->mBranches.GetSize(); ++i)
        if (DialogBranch* branch = mpElement->GetBranch(i); branch && branch->mName.IsEqualNoCase(name)) ++count;
    // A maker that names a branch "start" beside the "START" every new dialog has
    // gets a dialog that runs the empty one.
    if (count > 1)
        ReportMistake(String("has ")
                          .append(String::FromInt(count))
                          .append(" branches named \"")
                          .append(name)
                          .append("\" (in any letter case): only the first, \"")
                          .append(found->mName)
                          .append("\", is ever run"));
    return found;
}

// `what` continues a sentence and must start with a verb: `has no branch "shop"` becomes `Dialog
// "Intro" of "..." has no branch "shop"`.
void DialogDialogInstance::ReportMistake(const String& what) const {
    String text = String("Dialog \"")
                      .append(mpElement ? mpElement->mName : String())
                      .append("\" of \"")
                      .append(mpElement ? mpElement->GetResourceName() : String())
                      .append("\" ")
                      .append(what);
    DialogInstance* run = DialogManager::FindIfMade(miInstanceID);
    if (run)
        run->ReportMistake(text);
    else
        DialogManager::ReportMistake(mpElement ? mpElement->mpResource : nullptr, String(), text);
}

// Must be read before the new branch is pushed: an empty stack gives miPriority plus one step, a
// stack of two gives miPriority plus three, so a branch ranks above those below it.
int DialogDialogInstance::NextBranchPriority() const {
    return (mBranchStack.GetSize() + 1) * kBranchPriorityStep + miPriority;
}

DialogBranchInstance* DialogDialogInstance::GetTopBranchInstance() const {
    const int size = mBranchStack.GetSize();
    return size > 0 ? mBranchStack[size - 1].Get() : nullptr;
}

void DialogDialogInstance::PushBranch(DialogBranch* branch) {
    mBranchStack.Push(Ptr<DialogBranchInstance>(
        new DialogBranchInstance(branch, String(), miInstanceID, NextBranchPriority())));
}

// The played flag is taken over while the instance is still at hand. It leaves the stack before it
// is detached and deleted, so code run by its destructor does not find it there. Removing the
// entry does not free the instance; DialogStep::Delete does.
void DialogDialogInstance::ClearBranchStack() {
    while (mBranchStack.GetSize() > 0) {
        const int top = mBranchStack.GetSize() - 1;
        DialogBranchInstance* branch = mBranchStack[top].Get();
        mbPlayedOrOffered = mbPlayedOrOffered || branch->HasPlayedOrOffered();
        mBranchStack.Remove(top);
        branch->Detach();
        DialogStep::Delete(branch);
    }
}

// Also resumes a branch uncovered by a pop: its once-only flags are still set, so Enter goes back
// to its choices.
void DialogDialogInstance::StartOrContinue() {
    DialogBranchInstance* top = GetTopBranchInstance();
    if (!top) {
        End();
        return;
    }
    StartBackgroundChore();
    top->Enter();
}

void DialogDialogInstance::End() {
    StopBackgroundChore();
    ClearBranchStack();
    // Tested after the stack is cleared, since clearing gathers the flags of the branches still on
    // it. mbFinished keeps a second End from reporting again.
    if (!mbFinished && !mbPlayedOrOffered) ReportEndedEmpty();
    mbFinished = true;
}

void DialogDialogInstance::ReportEndedEmpty() const {
    const DialogBranch* start = mpStartBranch;
    // A missing start branch was reported as the dialog began.
    if (!start) return;
    // Looks at the branch the dialog began in, even if SetBranch has since led the run elsewhere.
    if (start->mEnterItems.GetSize() == 0 && start->mItems.GetSize() == 0 && start->mExitItems.GetSize() == 0) {
        ReportMistake(String("ended without playing an item or offering a choice: its branch \"")
                          .append(start->mName)
                          .append("\" has no item"));
        return;
    }
    // Game logic hiding every item (topics used up) is a state the game may be in.
    ConsoleReportf(0, kChannel,
                   "Dialog \"%s\" of \"%s\" ended without playing an item or offering a choice: no item of its "
                   "branch \"%s\" is visible",
                   mpElement ? mpElement->mName.c_str() : "", mpElement ? mpElement->GetResourceName().c_str() : "",
                   start->mName.c_str());
}

void DialogDialogInstance::PopBranch() {
    const int size = mBranchStack.GetSize();
    if (size == 0) {
        End();
        return;
    }
    DialogBranchInstance* top = mBranchStack[size - 1].Get();
    mbPlayedOrOffered = mbPlayedOrOffered || top->HasPlayedOrOffered();
    mBranchStack.Remove(size - 1);
    top->Detach();
    DialogStep::Delete(top);
    StartOrContinue();
}

// The old stack goes before the name is looked up, so an unknown name returns false with the stack
// empty. A branch found is only pushed; StartOrContinue has to enter it.
bool DialogDialogInstance::SetBranch(const String& name) {
    ClearBranchStack();
    DialogBranch* branch = FindBranch(name);
    if (branch) PushBranch(branch);
    return branch != nullptr;
}

void DialogDialogInstance::Update() {
    DialogBranchInstance* top = GetTopBranchInstance();
    if (!top) return;
    top->Update();
    // Scripts run by the step may have changed the stack: act on its top as it is now.
    top = GetTopBranchInstance();
    if (!top) return;
    // The code goes before the mode, because a finished branch sets both: code 2 must end the
    // whole dialog, where eFinished alone would pop one branch. Code 0 with eFinished, as when the
    // choices run out, falls through to the switch and pops.
    if (top->GetExitCode() != 0) {
        if (top->GetExitCode() == 1)
            PopBranch();
        else if (top->GetExitCode() == 2)
            End();
        return;
    }
    switch (top->GetExitMode()) {
    case DialogBranchInstance::eFinished:
        PopBranch();
        break;
    case DialogBranchInstance::eFollowLink:
        if (DialogBranch* linked = FindBranch(top->GetBranchLink())) {
            // The branch left stays on the stack with mode eFollowLink until it is uncovered
            // again, when Enter resets the mode and the link is not followed twice. Linking to a
            // branch already on the stack pushes a second instance with fresh flags, so its enter
            // item can play anew.
            top->LeaveForLink();
            PushBranch(linked);
            StartOrContinue();
        } else {
            // The run goes on as if the item had left the branch.
            ReportMistake(String("has no branch \"")
                              .append(top->GetBranchLink())
                              .append("\", which an item of its branch \"")
                              .append(top->GetElement() ? top->GetElement()->mName : String())
                              .append("\" links to"));
            PopBranch();
        }
        break;
    default:
        break;
    }
}

void DialogDialogInstance::Suspend() {
    if (mbSuspended) return;
    mbSuspended = true;
    StopBackgroundChore();
    mbBackgroundChoreStarted = false;
    // Branches below the top are suspended too, since a chore that persists across jumps may still
    // be running there.
    for (int i = 0; i < mBranchStack.GetSize(); ++i) mBranchStack[i]->Suspend();
}

void DialogDialogInstance::Resume() {
    if (!mbSuspended) return;
    StartBackgroundChore();
    for (int i = 0; i < mBranchStack.GetSize(); ++i) mBranchStack[i]->Resume();
    mbSuspended = false;
}
