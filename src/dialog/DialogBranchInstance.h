#pragma once
// One entry of a running dialog's branch stack. On entry it plays its enter
// item, then offers its visible items as choices, plays the chosen one and
// offers the choices again; it leaves through its exit item when an item's
// exit trigger says so or when nothing is left to offer. An item may instead
// link to another branch, which the dialog pushes above this one.
//
// Exit triggers (items and exchanges): 0 back to the choices, 1 leave the
// branch, 2 end the dialog.
//
// Fallback items are offered or played only when their condition holds
// (mFallbackInput; 0 means the default of the item's list):
//   1  the branch has no enter item to play   (enter items)
//   2  no ordinary item is visible             (offered items)
//   3  the branch has no exit item to play     (exit items)
#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "dialog/DialogBaseInstance.h"

class DialogBranch;
class DialogItem;
class DialogItemInstance;

class DialogBranchInstance : public DialogBaseInstance<DialogBranch> {
public:
    // What the item instance plays.
    enum PlayingKind : int { eEnterItem = 0, eChosenItem = 1, eExitItem = 2 };
    // How the branch stands.
    enum ExitMode : int { eRunning = 0, eFinished = 1, eFollowLink = 2 };

    // The game whose exit items play whatever their state.
    static constexpr const char* kExitItemsAlwaysGame = "Mirv4";

    DialogBranchInstance(DialogBranch* branch, const String& runtimeKey, int instanceID, int priority);
    // Stops the background chore and the item playing.
    ~DialogBranchInstance() override;

    // The enter script and enter item (once per instance), then the choices;
    // with no choice left, the exit.
    void Enter();
    // Steps the item playing; when it has ended, follows its exit trigger or
    // link, or goes back to the choices.
    void Update();
    // The exit item (once), then the exit script (once); the branch finishes
    // with the trigger of the last item that ended.
    void Exit();

    // While an item plays the branch offers nothing: the choices are those
    // of the last offer, until an item starts.
    int GetNumChoices() const { return mChoices.GetSize(); }
    // Plays choice `index` (0 to GetNumChoices() - 1).
    void SelectChoice(int index);
    String GetChoiceDispText(int index);
    String GetChoiceFirstLine(int index);
    DialogItem* GetChoice(int index) const { return mChoices[index].Get(); }

    // The item playing now; null when none.
    DialogItemInstance* GetItemInstance() const { return mpItemInstance; }
    // The branch is left for a linked one: its background chore stops unless
    // it persists across jumps (and starts again when the branch is re-entered).
    void LeaveForLink();
    // The dialog has taken the branch off its stack while its step may still
    // run: it offers and plays nothing more.
    void Detach() { mbDetached = true; }

    void Suspend() override;
    void Resume() override;

    int GetExitMode() const { return miExitMode; }
    int GetExitTrigger() const { return miExitTrigger; }
    int GetExitCode() const { return miExitCode; }
    const String& GetBranchLink() const { return mBranchLink; }
    int GetPlayingKind() const { return miPlayingKind; }
    // Whether the branch has started an item or offered a choice.
    bool HasPlayedOrOffered() const { return mbPlayedOrOffered; }

    DialogItem* FindEnterItem();
    DialogItem* FindFallbackEnterItem();
    DialogItem* FindExitItem();
    DialogItem* FindFallbackExitItem();

private:
    void PlayItem(DialogItem* item, int kind);
    void OfferChoices();
    // Whether the fallback `item` of a list whose default input is `defaultInput` may play.
    bool FallbackHolds(DialogItem* item, int defaultInput);
    bool HasVisibleOrdinaryItem();
    // The first item of `list` that is visible and no fallback item; with
    // `anyFirst`, the list's first item whatever its state.
    DialogItem* FirstOrdinary(const DArray<int>& list, bool anyFirst);
    // The first visible fallback item of `list` whose condition holds.
    DialogItem* FirstFallback(const DArray<int>& list, int defaultInput);
    // Items played in the branch: their background chores above the branch's.
    int ItemPriority() const;
    void DeleteItemInstance();

    bool mbItemsReset = false;
    bool mbEnterScriptRun = false;
    bool mbExitScriptRun = false;
    bool mbEnterItemDone = false;
    bool mbExitItemDone = false;
    int miExitMode = eRunning;
    int miExitTrigger = 0;
    int miExitCode = 0;
    String mBranchLink;
    int miPlayingKind = eEnterItem;
    DialogItemInstance* mpItemInstance = nullptr;
    DCArray<Ptr<DialogItem>> mChoices;
    bool mbDetached = false;
    bool mbPlayedOrOffered = false;
};

// Element instances deleted while a dialog step runs: a script called from
// inside the step (an element script, the new-choice callback) may select a
// choice or set a branch, which would free the very item or branch whose step
// is still running. Such instances are deleted when the outermost step returns.
namespace DialogStep {
// Marks a step; the last one to return deletes what was put aside.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};
// Deletes at once outside a step, else when the outermost step returns.
void Delete(DialogItemInstance* item);
void Delete(DialogBranchInstance* branch);
}  // namespace DialogStep
