#pragma once
// One run of an item: whether it is available, which of its exchanges plays
// (by the item's playback mode), the exchange played as its chore or, without
// one, as timed text, and, once it is done, the exit rule and scripts and the
// advance to the next exchange.
//
// Which exchange is current, whether the item is still visible and which
// exchanges a shuffle has used live in the item's run-time record, so they
// carry over from run to run:
//   "dlg visible"                 false once a die-off mode has used every exchange
//   "dlg current exchange index"  the exchange to play next
//   "sp_<index>"                  the shuffle used that exchange in this cycle
//
// Short-lived instances (run-time key empty, instance id -1) answer questions
// such as the item's visibility.
#include "anim/PlaybackController.h"
#include "core/DArray.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "dialog/DialogBaseInstance.h"

class DialogExchange;
class DialogItem;
class TimedText;

class DialogItemInstance : public DialogBaseInstance<DialogItem> {
public:
    // Background-chore priority of an item played in a branch, above the branch's.
    static constexpr int kItemPriorityOverBranch = 10;
    // Priority of an exchange's chore among the agents' animations.
    static constexpr int kExchangeChorePriority = 9900;

    // A first instance of the item makes its record: the shuffle's first pick
    // and "dlg visible" true.
    DialogItemInstance(DialogItem* item, const String& runtimeKey, int instanceID, int priority);
    // A chore still playing stops at once, lines still playing end; a
    // background chore it still holds is let go.
    ~DialogItemInstance() override;

    // Visible, its current exchange (moved on when hidden) playable, its
    // dependent branch visible and its rule's conditions met, tested in that
    // order.
    bool IsAvailable();
    // Starts the item: enter script, background chore, and the current
    // exchange played; an unavailable item plays nothing.
    void PlayExchange();
    // A requested advance, then the end of a finished exchange.
    void Update();
    // Whether the item has ended; then `link` is the branch to link to.
    bool HasEnded(String& link) const;

    void SetExchangeDone(bool done);
    // The timed text `text` has played its last line: the exchange is done
    // when they were this item's lines.
    void OnLinesFinished(const TimedText* text);
    // The exchange chore's completion callback.
    void OnExchangeChoreCompleted(PlaybackController* controller);
    // The current line ends at its subtitle's next update.
    void AdvanceLine() { mbAdvanceRequested = true; }

    // -1 when the item has no exchanges.
    int GetCurrentExchangeIndex();
    void SetCurrentExchangeIndex(int index);
    void SetVisible(bool visible);
    bool IsVisible();

    static String GetShuffleKey(int index);
    bool IsShufflePlayed(int index);
    void SetShufflePlayed(int index, bool played);
    // The indexes first..last whose exchange the shuffle has not used, ascending.
    void CollectUnplayed(int first, int last, DArray<int>& out);

    int CountVisibleExchanges();
    bool IsCurrentExchangeAvailable();
    // Moves the current exchange on by the playback mode; see the table of modes.
    bool SelectNextExchange();
    // A shuffle's new cycle (modes 3 to 5), its first pick not `avoid` when
    // more than one exchange is visible.
    void InitExchangeSelection(int avoid);
    // Current exchange 0, a new shuffle cycle, visible again.
    void ResetExchanges();

    // The current exchange's display text when it has lines, else the item's.
    String GetDisplayText();
    // The first line of the current exchange; empty when it has none.
    String GetFirstLineText();

    bool IsExchangeDone() const { return mbExchangeDone; }
    bool HasExchange() const { return mbHasExchange; }
    bool IsExecuted() const { return mbExecuted; }
    int GetExchangeExitTrigger() const { return miExchangeExitTrigger; }
    PlaybackController* GetExchangeController() const { return mpExchangeController.Get(); }

private:
    int ExchangeCount() const;
    // Exchange `index` of the item; reported when the resource lacks it.
    DialogExchange* ExchangeAt(int index);
    bool IsExchangeVisible(int index);
    // One of `candidates` by the engine's random draw.
    static int PickRandom(const DArray<int>& candidates);
    // A shuffle step: picks among the unused of first..last until a visible one
    // (true) or none is left (false).
    bool ShuffleUntilVisible(int last);
    void FinishExchange();
    void ReleaseExchangeController();
    // The lines still playing for this item end (their subtitle with them).
    void StopTimedText();

    bool mbExchangeDone = false;
    bool mbEnded = false;
    bool mbAdvanceRequested = false;
    bool mbExecuted = false;
    bool mbHasExchange = false;
    String mBranchLink;
    Ptr<PlaybackController> mpExchangeController;
    // The timed text playing this item's exchange, until its last line ended;
    // the dialog user interface owns it.
    TimedText* mpTimedText = nullptr;
    int miExchangeExitTrigger = 0;
};
