/*
 * Forwards dialog events to script functions chosen by name, and owns the timed texts handed to
 * it. An event passes its values by address to a push function, which puts them on the Lua stack
 * for the call. Timed texts enter through AddTimedText, may be hurried to their end, and are freed
 * by Update once finished. One global instance holds the names and the list.
 */
#include "dialog/DialogUI.h"

#include "language/TimedText.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptExecution.h"
#include "script/ScriptNumber.h"

namespace {

DialogUI* gDialogUI = nullptr;

// The value arrives as the address of the caller's own int, so it may be read only during the
// call.
void PushID(lua_State* L, const void* id) { ScriptManager::PushNumber(L, *static_cast<const int*>(id)); }

struct TestNames {
    const String* resource;
    const String* dialog;
};

void PushTestNames(lua_State* L, const void* value) {
    const auto* names = static_cast<const TestNames*>(value);
    // The resource name is pushed first, making it the script's first argument. Pushing by length
    // keeps any zero bytes inside a name.
    for (const String* name : {names->resource, names->dialog}) lua_pushlstring(L, name->c_str(), name->size());
}

}  // namespace

DialogUI& DialogUI::Get() {
    if (!gDialogUI) gDialogUI = new DialogUI;
    return *gDialogUI;
}

DialogUI* DialogUI::Find() { return gDialogUI; }

void DialogUI::Destroy() {
    if (!gDialogUI) return;
    // This must come before the delete: the destructor only clears the list of pointers, so texts
    // still in it would leak.
    gDialogUI->DeleteTimedTexts();
    delete gDialogUI;
    gDialogUI = nullptr;
}

DialogUI::~DialogUI() { mTimedTexts.Clear(); }

bool DialogUI::OnDialogBegin(int id) {
    if (mDlgBeginCallbackName.empty()) return false;
    if (ScriptManager::CallbackIsDue(kDlgBeginCallback, mDlgBeginCallbackName))
        ScriptManager::CallFunction(mDlgBeginCallbackName, &PushID, &id);
    // True means that a name is set, even when CallbackIsDue held the call back.
    return true;
}

bool DialogUI::OnDialogEnd(int id) {
    if (mDlgEndCallbackName.empty()) return false;
    if (ScriptManager::CallbackIsDue(kDlgEndCallback, mDlgEndCallbackName))
        ScriptManager::CallFunction(mDlgEndCallbackName, &PushID, &id);
    return true;
}

void DialogUI::OnNewChoice(int id) {
    if (ScriptManager::CallbackIsDue(kNewChoiceCallback, mNewChoiceCallbackName))
        ScriptManager::CallFunction(mNewChoiceCallbackName, &PushID, &id);
}

bool DialogUI::OnDialogTest(const String& resourceName, const String& dialogName) {
    if (mDlgTestCallbackName.empty()) return false;
    const TestNames names{&resourceName, &dialogName};
    if (ScriptManager::CallbackIsDue(kDlgTestCallback, mDlgTestCallbackName))
        ScriptManager::CallFunction(mDlgTestCallbackName, &PushTestNames, &names);
    return true;
}

bool DialogUI::AddTimedText(TimedText* text) {
    if (!text) return false;
    mTimedTexts.Push(text);
    return true;
}

void DialogUI::AdvanceTimedTexts(int id) {
    for (TimedText* text : mTimedTexts)
        if (text->GetDialogInstanceID() == id) text->AdvanceToEnd();
}

void DialogUI::StopTimedText(const TimedText* text) {
    // The argument is only compared, never dereferenced; the finished state is read from the
    // list's own entry. The text stays listed until Update removes it.
    for (TimedText* held : mTimedTexts)
        if (held == text && !held->IsFinished()) held->AdvanceToEnd();
}

void DialogUI::DeleteTimedTexts() {
    while (mTimedTexts.GetSize() > 0) {
        TimedText* text = mTimedTexts[0];
        mTimedTexts.RemoveElement(0);
        delete text;
    }
}

void DialogUI::Update() {
    // The index moves on only past an unfinished text. After a removal another entry occupies slot
    // i, and stepping on would skip it.
    for (int i = 0; i < mTimedTexts.GetSize();) {
        TimedText* text = mTimedTexts[i];
        if (!text->IsFinished()) {
            ++i;
            continue;
        }
        mTimedTexts.RemoveElement(i);
        delete text;
    }
}

void DialogUINewChoiceNotifier(int id) { DialogUI::Get().OnNewChoice(id); }
