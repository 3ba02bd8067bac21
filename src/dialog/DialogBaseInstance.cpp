/*
 * Gives a running dialog, branch or item its record in the shared runtime property set and plays
 * its background chore on the run that its instance id names. The record is found by key alone, is
 * made on first request and is trimmed on release, which the destructor does too. The chore is
 * separate: the base destructor leaves it running, so StopBackgroundChore has to be called for it.
 */
#include "dialog/DialogBaseInstance.h"

#include <string>

#include "chore/Chore.h"
#include "dialog/DialogDialog.h"
#include "dialog/DialogBranch.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogItem.h"
#include "dialog/DialogManager.h"
#include "resource/FileSystemReport.h"
#include "resource/PropertySet.h"
#include "script/ScriptExecution.h"

namespace {

PropertySet* RuntimeSet() { return PropertySet::Resolve(DialogManager::GetRuntimeDialogLogic()); }

// The name of the element's own background chore when it loads (no
// parent's); empty otherwise.
String OwnBackgroundChore(DialogBase* element) {
    if (!element) return String();
    const Handle<Chore> chore = element->GetBackgroundChore(false);
    return chore.GetHandleObjectPointer() ? chore.GetObjectName() : String();
}

}  // namespace

template <class T>
DialogBaseInstance<T>::DialogBaseInstance(T* element, const String& runtimeKey, int instanceID, int priority)
    : mpElement(element), mRuntimeKey(runtimeKey), miInstanceID(instanceID), miPriority(priority) {
    // An mUID of 42 gives the key "42". With neither a key nor an element, the key stays empty.
    if (mRuntimeKey.empty() && element)
        mRuntimeKey = String(std::to_string(uint32_t(element->mUID)).c_str());
}

template <class T>
DialogBaseInstance<T>::~DialogBaseInstance() {
    ReleaseRuntimeState();
}

template <class T>
bool DialogBaseInstance<T>::HasRuntimeState() {
    PropertySet* runtime = RuntimeSet();
    return runtime && runtime->ExistKey(mRuntimeKey, false);
}

template <class T>
PropertySet* DialogBaseInstance<T>::GetRuntimeState() {
    PropertySet* runtime = RuntimeSet();
    if (!runtime) return nullptr;
    if (auto* record = runtime->GetKeyValuePtr<PropertySet>(mRuntimeKey, false)) return record;
    runtime->AddKey(mRuntimeKey, GetMetaClassDescription<PropertySet>());
    auto* record = runtime->GetKeyValuePtr<PropertySet>(mRuntimeKey, false);
    // The parent is linked only when the record is made, so a record left by an earlier run keeps
    // the one it has.
    if (record && mpElement) record->AddParent(mpElement->GetDefaultProperties());
    return record;
}

template <class T>
void DialogBaseInstance<T>::ReleaseRuntimeState() {
    PropertySet* runtime = RuntimeSet();
    if (!runtime || !runtime->ExistKey(mRuntimeKey, false)) return;
    auto* record = runtime->GetKeyValuePtr<PropertySet>(mRuntimeKey, false);
    // A record with keys of its own is trimmed and left to the manager; one that never had a value
    // written goes at once, below.
    if (record && !record->mKeyMap.empty()) {
        // The removal of keys just written waits for the set's change dispatch:
        // the manager looks at the record again in its next update.
        record->RemoveKeysEqualToParents();
        DialogManager::Get().DropRuntimeKey(mRuntimeKey);
        return;
    }
    runtime->RemoveKey(mRuntimeKey);
}

template <class T>
bool DialogBaseInstance<T>::StartBackgroundChore() {
    if (mbBackgroundChoreStarted) return false;
    DialogInstance* run = DialogManager::FindIfMade(miInstanceID);
    // A chore that is not there is said with the dialog that names it.
    const NamedByScope namedBy(run ? run->GetResourceName() : String());
    const String name = OwnBackgroundChore(mpElement.Get());
    // Leaves before the started flag is set, so a later call tries again.
    if (name.empty()) return false;
    const bool version2 = DialogManager::Get().HasBehaviorFlag(DialogManager::eBGChoreBehaviorVersion2);
    // Version 1: the first element using a chore plays it for as long as it runs.
    if (run && (version2 || !run->HasBackgroundChore(name))) {
        run->StartBackgroundChore(name, miPriority);
        mbOwnsBackgroundChore = true;
    }
    mbBackgroundChoreStarted = true;
    return true;
}

template <class T>
void DialogBaseInstance<T>::StopBackgroundChore() {
    // mbBackgroundChoreStarted stays set here, so StartBackgroundChore keeps returning false until
    // that flag is cleared.
    if (!mbOwnsBackgroundChore) return;
    const String name = OwnBackgroundChore(mpElement.Get());
    if (DialogInstance* run = DialogManager::FindIfMade(miInstanceID); run && !name.empty()) run->StopBackgroundChore(name);
    mbOwnsBackgroundChore = false;
}

template <class T>
void DialogBaseInstance<T>::RunScript(const String& text) {
    if (!text.empty()) ScriptManager::DoString(text);
}

// The header declares these instantiations extern and the bodies exist only here, so another
// element type needs a line in both places.
template class DialogBaseInstance<DialogDialog>;
template class DialogBaseInstance<DialogBranch>;
template class DialogBaseInstance<DialogItem>;
