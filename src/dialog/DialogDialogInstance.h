#pragma once
// One dialog running in a run record: a stack of branch instances, the top
// one stepped each frame. When the top branch finishes, the dialog pops it
// (and the branch below is entered again), follows its link (the linked
// branch is pushed above it) or ends (trigger 2, or nothing left on the stack).
//
// Background-chore priorities climb with the stack: the dialog plays at its
// own priority, the branch at stack position n (1 at the bottom) at n x 20
// above it, and an item played in a branch 10 above the branch.
#include "core/DCArray.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "dialog/DialogBaseInstance.h"
#include "meta/MetaClassDescription_Typed.h"

class DialogBranch;
class DialogBranchInstance;
class DialogDialog;

class DialogDialogInstance : public DialogBaseInstance<DialogDialog> {
public:
    // Priority steps of the branch stack.
    static constexpr int kBranchPriorityStep = 20;

    // The first branch is `startBranch`, or "start" when that is empty; a
    // dialog without it is reported and its stack stays empty.
    DialogDialogInstance(DialogDialog* dialog, const String& runtimeKey, int instanceID, int priority,
                         const String& startBranch);
    // Stops the background chore and deletes the branch instances.
    ~DialogDialogInstance() override;

    // The priority of the branch pushed next.
    int NextBranchPriority() const;
    DialogBranchInstance* GetTopBranchInstance() const;
    int GetBranchDepth() const { return mBranchStack.GetSize(); }
    DialogBranchInstance* GetBranchInstance(int index) const { return mBranchStack[index].Get(); }

    // Enters the top branch (the dialog's background chore first); with an
    // empty stack the dialog ends.
    void StartOrContinue();
    // Deletes the top branch and enters the one below; ends the dialog when
    // none is left.
    void PopBranch();
    // The stack holds only the branch `name` (nothing is entered); false, and
    // an empty stack, when the dialog has no such branch.
    bool SetBranch(const String& name);
    // Steps the top branch and acts on how it finished.
    void Update();
    // Stops the background chore, empties the stack and marks the dialog ended.
    // A dialog that ends without having played an item or offered a choice
    // says why: on a channel shown by default when its start branch has no
    // item (a maker's mistake), on "Dialog System" when game logic hides them.
    void End();
    bool IsFinished() const { return mbFinished; }

    void Suspend() override;
    void Resume() override;

private:
    // The first branch of that name, in any letter case; reported (once per
    // resource) when the dialog has more than one.
    DialogBranch* FindBranch(const String& name) const;
    void PushBranch(DialogBranch* branch);
    void ClearBranchStack();
    void ReportEndedEmpty() const;
    // "Dialog "<name>" of "<file>" <what>": the run's mistake (DialogInstance::ReportMistake).
    void ReportMistake(const String& what) const;

    DCArray<Ptr<DialogBranchInstance>> mBranchStack;
    bool mbFinished = false;
    // What the run started from, for the report of a dialog that did nothing.
    String mStartBranchName;
    DialogBranch* mpStartBranch = nullptr;
    bool mbPlayedOrOffered = false;
};

template <> struct MetaTypeName<DialogDialogInstance> : MetaNamed<"class DialogDialogInstance"> {};
template <> struct MetaLifecycleOf<DialogDialogInstance> : MetaLifecycleIs<MetaLifecycle::NotCreatable> {};
