#pragma once
// The common part of the run-time instances of dialogs, branches and items:
// the element played, its run-time record and its background chore.
//
// Run-time records live in "runtime_dialog_logic.prop" (DialogManager), one
// key per element, named by the element's mUID in decimal unless the caller
// names another; the value is a property set whose one parent is the element
// kind's default set, so a key reads its default until written. The record
// belongs to the element, not to the run: the next run of the element sees
// it, and so does a save game.
#include "core/Ptr.h"
#include "core/String.h"

class PropertySet;

template <class T>
class DialogBaseInstance {
public:
    // An empty `runtimeKey` means the element's mUID in decimal.
    DialogBaseInstance(T* element, const String& runtimeKey, int instanceID, int priority);
    // Lets go of the run-time record (ReleaseRuntimeState).
    virtual ~DialogBaseInstance();
    DialogBaseInstance(const DialogBaseInstance&) = delete;
    DialogBaseInstance& operator=(const DialogBaseInstance&) = delete;

    // Dialog and branch instances stop and restart their background chores here.
    virtual void Suspend() {}
    virtual void Resume() {}

    // The record exists (own keys of the runtime set only).
    bool HasRuntimeState();
    // The record, made (with the default set as its parent) when missing; null
    // when the runtime set cannot be had.
    PropertySet* GetRuntimeState();
    // Keys equal to their defaults go; a record left empty goes too, at once or
    // at the manager's next update.
    void ReleaseRuntimeState();

    // Plays the element's own background chore for the run (once per entry);
    // false when it was dealt with already or the element has none that loads.
    bool StartBackgroundChore();
    // Pops what StartBackgroundChore pushed, when it pushed anything.
    void StopBackgroundChore();

    // Runs an element's script text, when there is one; its results are dropped.
    static void RunScript(const String& text);

    T* GetElement() const { return mpElement.Get(); }
    const String& GetRuntimeKey() const { return mRuntimeKey; }
    int GetInstanceID() const { return miInstanceID; }
    int GetPriority() const { return miPriority; }
    bool IsSuspended() const { return mbSuspended; }

protected:
    Ptr<T> mpElement;
    String mRuntimeKey;
    int miInstanceID = -1;
    bool mbBackgroundChoreStarted = false;
    bool mbSuspended = false;
    int miPriority = 0;
    bool mbOwnsBackgroundChore = false;
};

class DialogDialog;
class DialogBranch;
class DialogItem;
extern template class DialogBaseInstance<DialogDialog>;
extern template class DialogBaseInstance<DialogBranch>;
extern template class DialogBaseInstance<DialogItem>;
