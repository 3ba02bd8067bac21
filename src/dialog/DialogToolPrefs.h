#pragma once
// The dialog tools' preference keys, their defaults file "tool_dialog.prop" and
// the reader of the on/off keys. Every key is looked up in the engine
// preferences with all their parents; a key found nowhere keeps its default.
#include "core/String.h"

namespace DialogToolKeys {
inline constexpr const char* kItemPlaybackMode = "Default Item Playback Mode";
inline constexpr const char* kBranchChorePersists = "Default Branch Background Chore Persist Across Jumps";
inline constexpr const char* kPostfixSoloItems = "Dialog - Postfix Solo Items";
inline constexpr const char* kPostfixTextItems = "Dialog - Postfix Text Items";
inline constexpr const char* kCutPasteWarning = "Cut/Paste Between Editors Warning On";
}  // namespace DialogToolKeys

// Writes "tool_dialog.prop" (the five keys at their defaults) into the tool
// home's "Preferences" folder, made writable for the write and read-only after.
void WriteDefaultDialogToolPrefs();

// The on/off key `key` of the preferences; true (every such key's default)
// when no set holds it.
bool DialogToolFlag(const char* key);
