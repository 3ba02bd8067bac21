#pragma once
// The run record of one dialog or solo item that the dialog manager started.
// It keeps the dialog resource locked while it runs, owns the running solo
// item (or, for dialogs, the dialogs started in it), the background chores its
// elements play, and the callbacks of the scripts waiting for its end.
//
// Whatever plays for a run (a line in an exchange's chore, timed text) tags
// its clock with an InstanceID under the object data name "dialog_instance";
// the subtitles shown under that clock read it back.
//
// Main thread only. Scripts called from here may run, continue or stop any
// dialog: the manager only stages such requests, so no record goes away under
// a running step.
#include <cstdint>

#include "anim/PlaybackController.h"
#include "core/DArray.h"
#include "core/FunctionBase.h"
#include "core/Map.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/FunctionList.h"
#include "resource/HandleBase.h"

class TimedText;
class DialogBranchInstance;
class DialogDialogInstance;
class DialogItemInstance;
class DialogResource;

class DialogInstance {
public:
    class InstanceID {
    public:
        // The name of the tag among a clock's object data.
        static constexpr const char* kObjDataName = "dialog_instance";

        explicit InstanceID(int id) : mID(id) {}

        static MetaClassDescription* RegisterMetaMembers() {
            MetaRegistrar<InstanceID> r;
            r.Member<&InstanceID::mID>("mID");
            return r.Done();
        }

        int32_t mID;
    };

    // One background chore of the run: the priorities pushed by the elements
    // using it (the last one in force) and the clock it plays on.
    struct BGChoreState {
        DArray<int> mPriorityStack;
        Ptr<PlaybackController> mChorePBC;
    };

    // Fade of background chores that fade (the chore's mbChoreBackgroundFade).
    static constexpr float kDialogChoreFadeTime = 0.25f;
    // Background-chore priority of dialogs and solo items.
    static constexpr int kBasePriority = -999;

    // Keeps a run alive while code of its own is on the stack: a script its end
    // wakes, or a callback of its step, may stop or clear every run (DialogStopAll,
    // a new game), and the run must outlast the walk of its own end callbacks.
    class Hold {
    public:
        explicit Hold(DialogInstance* instance) : mpInstance(instance) { ++instance->mHolds; }
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        DialogInstance* mpInstance;
    };

    DialogInstance(const Handle<DialogResource>& resource, const Function<int>& newChoiceCallback);
    // The actors that acted in the run return to their style idles first; the
    // end callbacks are deleted without being called.
    ~DialogInstance();
    // Deletes the run at once, or, while a Hold is on it, when the last Hold goes.
    static void Destroy(DialogInstance* instance);
    DialogInstance(const DialogInstance&) = delete;
    DialogInstance& operator=(const DialogInstance&) = delete;

    // Starts or continues the dialog `dialogName` of the resource: a dialog
    // started before in this run resumes at its top branch (`startBranch` only
    // counts for a dialog's first start). Refused (reported) while a solo item
    // runs; an unloadable resource ends the run.
    void Start(const String& dialogName, const String& startBranch);
    // The dialog instance of `dialogName`, made and kept under that name; null
    // (reported) when the resource has no such dialog.
    DialogDialogInstance* CreateDialogInstance(const String& dialogName, const String& startBranch);
    // The dialog `dialogName` begins at `branchName` the next time it is
    // started or continued; nothing is entered now.
    void SetActiveBranch(const String& dialogName, const String& branchName);
    // Plays the solo item `name` when it is visible now; otherwise, or with an
    // unloadable resource, the run ends at once. Refused while dialogs run.
    void StartSoloItem(const String& name);
    // The dialog resource's name ("ferry.dlg"): a file it names that is missing is said
    // with it.
    const String& GetResourceName() const { return mhResource.GetObjectName(); }
    // Calls every end callback with the run's id (a callback may unlink itself)
    // and marks the run finished; the manager destroys it in its next update.
    // Once: called again, from a callback or later, it does nothing. A callback
    // that destroys the run (a stop of every run) has it gone once End returns,
    // so a caller touches it after End only under a Hold of its own.
    void End();
    // The per-frame step of what runs: the active dialog or the solo item.
    // The end of either ends the run (the dialogs it was continued from too).
    void Update();

    // A branch offers new choices: the new-choice callback hears the run's id.
    void NotifyNewChoice();
    // The timed text `text` has shown its last line: the item now playing
    // hears its exchange is done when those were its lines. Lines an item
    // started before it was replaced or stopped end nothing.
    void OnLinesFinished(const TimedText* text);
    // The item now playing hears its exchange is done, whatever plays it.
    void FinishTimedText();

    // The item now playing: the solo item's instance, else the item of the
    // active dialog's top branch.
    DialogItemInstance* GetCurrentItemInstance();
    DialogItemInstance* GetSoloItemInstance() { return mpSoloItemInstance; }
    const String& GetActiveDialogName() const { return mActiveDialogName; }
    DialogDialogInstance* GetActiveDialogInstance() { return mpActiveDialog; }
    DialogBranchInstance* GetTopBranchInstance();
    // The dialog instance whose dialog is named `name` (any letter case).
    DialogDialogInstance* FindDialogInstance(const String& name);
    int GetDialogInstanceCount() const { return int(mDialogInstances.size()); }

    // The choices of the active dialog's top branch; none without one. Indexes
    // from 0; out of range, nothing is selected and texts are empty.
    int GetNumChoices();
    String GetChoiceDispText(int index);
    String GetChoiceFirstLine(int index);
    void SelectChoice(int index);

    // Background chores by chore name: a push of `priority` (the first one
    // plays the chore), a pop (the last one fades it out or stops it).
    void StartBackgroundChore(const String& choreName, int priority);
    void StopBackgroundChore(const String& choreName);
    bool HasBackgroundChore(const String& choreName) const;
    const BGChoreState* FindBackgroundChore(const String& choreName) const;

    // Whether the last item played counts as spoken (true until one played).
    bool IsSpoken() const { return mbLastItemSpoken; }
    void SetLastItemSpoken(bool spoken) { mbLastItemSpoken = spoken; }
    bool IsFinished() const { return mbFinished; }
    // Whether the run goes on by itself: it ended (its waiters wake at the next
    // update), or an item plays or a branch is being left. Waiting for a choice it
    // goes on only with input to come; with no branch it waits to be continued.
    bool CanGoOn(bool inputToCome);
    // Why it does not, with no input to come: for a report naming who waits on it.
    const char* WhyItWaits();
    // Script threads waiting for the end of the run register here.
    FunctionList& GetEndCallbacks() { return mEndCallbacks; }
    // The resource, loaded; null when it cannot be.
    DialogResource* GetResource();
    // The id the manager keeps the run under; -1 when it keeps it nowhere.
    int GetID() const;
    // The script and line of the call that started the run, or last continued it.
    void SetScriptLocation(const String& where) { mScriptLocation = where; }
    // Where a mistake the run meets is reported at: the script running now (a
    // call such as DialogSetBranch), else the call that started the run.
    String Where() const;
    // The manager's ReportMistake for this run's resource, at Where.
    void ReportMistake(const String& text);

private:
    void DeleteDialogInstances();
    // What the run plays and owns goes (once): the idles back, the elements'
    // instances, the background chores.
    void TearDown();

    bool mbLastItemSpoken = true;
    bool mbFinished = false;
    // End's callbacks are running.
    bool mbEnding = false;
    int mHolds = 0;
    // Destroy was asked under a Hold.
    bool mbDestroyAsked = false;
    bool mbTornDown = false;
    HandleLock<DialogResource> mhResource;
    Function<int> mNewChoiceCallback;
    FunctionList mEndCallbacks;
    Map<String, DialogDialogInstance*> mDialogInstances;
    String mActiveDialogName;
    // The entry of mDialogInstances under mActiveDialogName, kept with the name:
    // the frame's step finds it without a look-up.
    DialogDialogInstance* mpActiveDialog = nullptr;
    DialogItemInstance* mpSoloItemInstance = nullptr;
    Map<String, BGChoreState> mBackgroundChores;
    String mScriptLocation;
};

template <> struct MetaTypeName<DialogInstance> : MetaNamed<"class DialogInstance"> {};
template <> struct MetaTypeName<DialogInstance::BGChoreState> : MetaNamed<"class DialogInstance::BGChoreState"> {};
template <> struct MetaTypeName<DialogInstance::InstanceID> : MetaNamed<"class DialogInstance::InstanceID"> {};
template <> struct MetaLifecycleOf<DialogInstance::InstanceID> : MetaLifecycleIs<MetaLifecycle::NotCreatable> {};
