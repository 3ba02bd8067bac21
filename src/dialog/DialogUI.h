#pragma once
// The dialog user interface: the dialog system draws nothing itself. It calls
// script functions that the game names (new choice, dialog begin, dialog end,
// dialog test) with a dialog instance id, and it owns the timed texts playing
// the lines of exchanges without a chore, deleting each once it has finished.
//
// Callbacks are called with values, never spliced into script text, so no
// name a resource holds can break or become code.
//
// Made on first use, with the dialog manager (DialogManager::Initialize); a
// per-frame object for its whole life. Main thread only.
#include "core/DCArray.h"
#include "core/Periodic.h"
#include "core/String.h"

class TimedText;

class DialogUI : public Periodic {
public:
    // The interface, made on first use.
    static DialogUI& Get();
    // The interface when it has been made, else null.
    static DialogUI* Find();
    // Deletes the interface (its timed texts first).
    static void Destroy();

    DialogUI() = default;
    // Leaves the timed texts alone (DeleteTimedTexts deletes them).
    ~DialogUI() override;

    // What each callback is called in the report of a name that holds no function.
    static constexpr const char* kNewChoiceCallback = "the new choice callback";
    static constexpr const char* kDlgBeginCallback = "the dialog begin callback";
    static constexpr const char* kDlgEndCallback = "the dialog end callback";
    static constexpr const char* kDlgTestCallback = "the dialog test callback";

    void SetNewChoiceCallback(const String& name) { mNewChoiceCallbackName = name; }
    void SetDlgBeginCallback(const String& name) { mDlgBeginCallbackName = name; }
    void SetDlgEndCallback(const String& name) { mDlgEndCallbackName = name; }
    void SetDlgTestCallback(const String& name) { mDlgTestCallbackName = name; }
    const String& GetNewChoiceCallback() const { return mNewChoiceCallbackName; }
    const String& GetDlgBeginCallback() const { return mDlgBeginCallbackName; }
    const String& GetDlgEndCallback() const { return mDlgEndCallbackName; }
    const String& GetDlgTestCallback() const { return mDlgTestCallbackName; }

    // Begin and end: false with no name set; a name that is no script function
    // is reported on "ScriptError" (ScriptManager::CallbackIsDue), as for every callback.
    bool OnDialogBegin(int id);
    bool OnDialogEnd(int id);
    void OnNewChoice(int id);
    // The test callback with the resource and dialog names; whether it was called.
    bool OnDialogTest(const String& resourceName, const String& dialogName);

    // Takes the running timed text; it is deleted at the first update after it finished.
    bool AddTimedText(TimedText* text);
    // The timed texts of that dialog instance end their current line and play no more.
    void AdvanceTimedTexts(int id);
    // The same for one timed text, when the list still holds it unfinished.
    void StopTimedText(const TimedText* text);
    // Shutdown: every timed text goes at once.
    void DeleteTimedTexts();
    int GetTimedTextCount() const { return mTimedTexts.GetSize(); }

    // Deletes the finished timed texts.
    void Update() override;

private:
    String mNewChoiceCallbackName;
    String mDlgBeginCallbackName;
    String mDlgEndCallbackName;
    String mDlgTestCallbackName;
    DCArray<TimedText*> mTimedTexts;
};

// The new-choice callback every dialog instance is given: the interface's OnNewChoice.
void DialogUINewChoiceNotifier(int id);
