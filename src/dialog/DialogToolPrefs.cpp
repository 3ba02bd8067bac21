/*
 * Builds a property set of tool defaults and writes it to a file, and separately reads single
 * on/off keys from the engine preferences. The two share only the key names: the reader does not
 * open the defaults file itself.
 */
#include "dialog/DialogToolPrefs.h"

#include "core/Seams.h"
#include "dialog/DialogItem.h"
#include "resource/PropertySet.h"
#include "resource/ToolPreferencesFile.h"

void WriteDefaultDialogToolPrefs() {
    PropertySet set;
    set.SetKeyValue<DialogItem::EnumPlaybackMode>(String(DialogToolKeys::kItemPlaybackMode),
                                                  DialogItem::EnumPlaybackMode(), true);
    set.SetKeyValue<bool>(String(DialogToolKeys::kBranchChorePersists), true, true);
    set.SetKeyValue<bool>(String(DialogToolKeys::kPostfixSoloItems), true, true);
    set.SetKeyValue<bool>(String(DialogToolKeys::kPostfixTextItems), true, true);
    set.SetKeyValue<bool>(String(DialogToolKeys::kCutPasteWarning), true, true);
    WriteToolPreferencesFile(String("tool_dialog.prop"), set);
}

bool DialogToolFlag(const char* key) {
    bool on = true;
    // The fallback is an empty handle. When Resolve gives null the lookup is skipped and the
    // initial true is returned.
    if (PropertySet* prefs = PropertySet::Resolve(Seams::GetPrefs.CallOr(Handle<PropertySet>())))
        prefs->GetKeyValue<bool>(String(key), on, true);
    return on;
}
