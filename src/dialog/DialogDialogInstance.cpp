#include "dialog/DialogDialogInstance.h"

#include "core/Console.h"
#include "dialog/DialogBranch.h"
#include "dialog/DialogBranchInstance.h"
#include "dialog/DialogDialog.h"

namespace {
constexpr const char* kChannel = "Dialog System";
}

DialogDialogInstance::DialogDialogInstance(DialogDialog* dialog, const String& runtimeKey, int instanceID,
                                           int priority, const String& startBranch)
    : DialogBaseInstance<DialogDialog>(dialog, runtimeKey, instanceID, priority) {
    DialogBranch* first = FindBranch(startBranch.empty() ? String("start") : startBranch);
    if (first)
        PushBranch(first);
    else if (!startBranch.empty())
        ConsoleReportf(0, kChannel, "Error in DialogDialogInstance, unable to locate start branch %s",
                       startBranch.c_str());
}

DialogDialogInstance::~DialogDialogInstance() {
    StopBackgroundChore();
    ClearBranchStack();
}

DialogBranch* DialogDialogInstance::FindBranch(const String& name) const {
    return mpElement ? mpElement->FindBranchByName(name) : nullptr;
}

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

void DialogDialogInstance::ClearBranchStack() {
    while (mBranchStack.GetSize() > 0) {
        const int top = mBranchStack.GetSize() - 1;
        DialogBranchInstance* branch = mBranchStack[top].Get();
        mBranchStack.Remove(top);
        branch->Detach();
        DialogStep::Delete(branch);
    }
}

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
    mbFinished = true;
}

void DialogDialogInstance::PopBranch() {
    const int size = mBranchStack.GetSize();
    if (size == 0) {
        End();
        return;
    }
    DialogBranchInstance* top = mBranchStack[size - 1].Get();
    mBranchStack.Remove(size - 1);
    top->Detach();
    DialogStep::Delete(top);
    StartOrContinue();
}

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
            top->LeaveForLink();
            PushBranch(linked);
            StartOrContinue();
        } else {
            ConsoleReportf(0, kChannel, "Branch link \"%s\" names no branch of dialog \"%s\"",
                           top->GetBranchLink().c_str(), mpElement ? mpElement->mName.c_str() : "");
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
    for (int i = 0; i < mBranchStack.GetSize(); ++i) mBranchStack[i]->Suspend();
}

void DialogDialogInstance::Resume() {
    if (!mbSuspended) return;
    StartBackgroundChore();
    for (int i = 0; i < mBranchStack.GetSize(); ++i) mBranchStack[i]->Resume();
    mbSuspended = false;
}
