#pragma once
// The editing tools' defaults files ("tool_voice.prop", "tool_auto_acting.prop"):
// property sets written into the "Preferences" folder of the tool home (special
// folder 3), or of the process's current folder when no tool home is set. The
// folder need not be mounted; one that is missing or cannot be written gets
// nothing. The file is replaced whole or not at all.
#include "core/String.h"

class PropertySet;

// The path the file `fileName` is written to: the tool home's path (empty when
// unset), "Preferences\\" and the name.
String ToolPreferencesPath(const String& fileName);

// Writes `set` as `fileName` there, the file made writable around the write as a
// shipped file would need; false when nothing was written. The file at the path
// is read-only afterwards, written or not.
bool WriteToolPreferencesFile(const String& fileName, PropertySet& set);
