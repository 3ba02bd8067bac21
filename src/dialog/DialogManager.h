#pragma once
// The dialog manager: the one owner of every running dialog and solo item.
// A script asks it to run one and gets an instance id; the run record waits
// (a dialog staged, at most one; solo items pending, any number) until the end
// of the next Update, which starts it and tells the scripts it began. Each
// frame the manager steps the active records in id order, destroys the ended
// ones and tells the scripts they ended.
//
// It also keeps what all dialogs share: the behaviour flags that pick older
// behaviours, the agent-name remap of dialog chores and lip-sync, the id of
// the run a chore is being started for (so lines started then carry the run's
// tag), and "runtime_dialog_logic.prop", where the elements' run-time records
// persist from run to run.
//
// Made on first use (Initialize makes it with the dialog user interface):
// the per-frame list and the strings it needs exist by then.
//
// Main thread only. Script callbacks run inside Update; what they may call
// (Run, Continue, Stop, StopAll) only stages, pends or ends records, so the
// walk over the active records stays valid.
#include <cstdint>

#include "core/DCArray.h"
#include "core/Map.h"
#include "core/String.h"
#include "resource/HandleBase.h"

class DialogInstance;
class DialogResource;
class PropertySet;

class DialogManager {
public:
    // A record waiting to start: owned by the manager.
    struct Pending {
        DialogInstance* mpInstance = nullptr;
        String mDialogName;
        // Empty: the dialog's start branch.
        String mStartBranch;
    };

    // Bits of the behaviour flags; set by scripts, never cleared.
    enum : uint32_t {
        eBCEnterItemBehavior = 0x1,
        eBCItemExecuteBehavior = 0x2,
        eBGChoreBehaviorVersion2 = 0x4,
    };

    static constexpr const char* kRuntimeSetName = "runtime_dialog_logic.prop";

    // The manager, made on first use.
    static DialogManager& Get();
    // The manager when it has been made; null otherwise (asked from below, it
    // is not made for the asking).
    static DialogManager* Find();
    // Start-up: the manager and the dialog user interface; the runtime set is
    // kept from purges.
    static void Initialize();
    // Engine shutdown: the dialog user interface's timed texts are deleted,
    // the manager shuts down, and both objects go.
    static void ShutdownAll();

    DialogManager() = default;
    // ClearAll: no end callbacks run.
    ~DialogManager();
    DialogManager(const DialogManager&) = delete;
    DialogManager& operator=(const DialogManager&) = delete;

    // The runtime set may be purged again; every record goes and the element
    // records return to their defaults.
    void Shutdown();
    static Handle<PropertySet> GetRuntimeDialogLogic();
    // A game maker's or script's mistake met by a run of `resource` (a name or
    // a branch link naming nothing, a start branch missing or doubled, a start
    // branch without items): on "ScriptError", which a headless run shows by
    // default, after `where`, the script and line that asked for the run. Once
    // per mistake and resource object: a run started every frame repeats none.
    static void ReportMistake(DialogResource* resource, const String& where, const String& text);

    // Stages the dialog, or pends the solo item, `name` of the resource (names
    // compare without regard to case); -1 (reported) when the resource does
    // not load or the name is neither or both. Running a dialog ends the
    // current one.
    int Run(const Handle<DialogResource>& resource, const String& name, const String& startBranch);
    int Run(const String& resourceName, const String& name, const String& startBranch);
    // Stages the active record `id` to continue into `dialogName`; false for
    // an id that is not active (staged and pending records cannot be continued).
    // Run and Continue take the script and line running now as the place the
    // run's mistakes are reported at.
    bool Continue(int id, const String& dialogName, const String& startBranch);
    // Ends a record at once, begun or not: its end callbacks run (whoever waits
    // for it wakes, once the stop is over). An active one is destroyed at the next
    // Update, a staged or pending one at once.
    bool Stop(int id);
    void StopAll();
    // Destroys every record without end callbacks and empties the remap.
    void ClearAll();
    // The frame's step: dropped runtime keys, the active records, then the start
    // of what was staged or pending.
    void Update();

    // The record of the id among the active, the staged and the pending ones.
    DialogInstance* FindInstance(int id);
    // The same, asked of the manager when it has been made; null otherwise.
    static DialogInstance* FindIfMade(int id);
    int GetInstanceID(const DialogInstance* instance) const;
    DialogInstance* GetCurrentInstance();
    // miCurrentID while that record exists, else -1.
    int GetCurrentInstanceID();
    bool IsPendingSoloItem(int id) const { return mPending.Find(id) != nullptr; }

    // The current line of that record's playing item ends early.
    void AdvanceLine(int id);
    void AdvanceAllLines();
    // Every element's run-time record returns to its defaults.
    void ClearRuntimeState();
    // An element record checked at the next Update: removed when it has
    // become empty.
    void DropRuntimeKey(const String& key) { mDroppedRuntimeKeys.Push(key); }

    void SetChoreAgentRemap(const Map<String, String>& remap);
    const Map<String, String>& GetChoreAgentRemap() const { return mChoreAgentRemap; }
    // The remapped name of `agent`; false when the remap has no entry for it.
    bool RemapAgentName(const String& agent, String& out) const;

    void SetBehaviorFlags(uint32_t bits) { mBehaviorFlags |= bits; }
    bool HasBehaviorFlag(uint32_t bit) const { return (mBehaviorFlags & bit) != 0; }

    // The run a chore is being started for, -1 at all other times.
    int GetPlayingForID() const { return miPlayingForID; }
    void SetPlayingForID(int id) { miPlayingForID = id; }

    // The current dialog stays active but is no longer current, so the next
    // dialog run leaves it running. Benches fill the manager with many waiting
    // dialogs this way; the game never has more than one.
    void DetachCurrent() { miCurrentID = -1; }

    int GetStagedID() const { return miStagedID; }
    int GetNextID() const { return miNextID; }
    // Where the search for a new id starts (1 to 2147483647).
    void SetNextID(int id) { miNextID = id; }
    int GetActiveCount() const { return int(mInstances.size()); }
    // Whether a run is staged or pending, or an active one goes on by itself
    // (DialogInstance::CanGoOn); names the first in `what` when given.
    bool CanAnyGoOn(bool inputToCome, String* what);

private:
    // Once per resource object: its elements without an mUID of their own, on
    // a channel shown by default, with the calling script's place `where`.
    static void ReportElementsWithoutOwnUID(DialogResource& resource, const String& where);

    int NewInstanceID();
    void StartStaged();
    // The staged record leaves the stage: ended (its waiters wake) and
    // destroyed with `endFirst`, else destroyed quietly; a staged continue is
    // active and only leaves the stage.
    void DropStaged(bool endFirst);
    // Ends and drops the staged dialog for a new one; false (reported, as `what`
    // cannot be done) when a script that end woke staged another meanwhile.
    bool FreeStage(const String& what);
    // Ends the pending record `id` (its waiters wake) and destroys it.
    void EndPending(int id);
    void DestroyPending();
    static void Destroy(DialogInstance* instance);
    // The entry after `it` in the walk of Update.
    Map<int, DialogInstance*>::iterator NextInWalk(Map<int, DialogInstance*>::iterator it);

    Map<int, DialogInstance*> mInstances;
    Map<int, Pending> mPending;
    DCArray<String> mDroppedRuntimeKeys;
    int miStagedID = -1;
    Pending mStaged;
    bool mbStagedIsContinue = false;
    uint32_t mBehaviorFlags = 0;
    int miCurrentID = -1;
    int miNextID = 1;
    int miPlayingForID = -1;
    Map<String, String> mChoreAgentRemap;
    // Counts of ClearAll calls, in all and as the walk of Update last saw them.
    uint32_t muClears = 0;
    uint32_t muWalkClears = 0;
};
