#pragma once
// Choosing files and folders for the engine's editing tools (nothing in the game
// calls these). The file dialogs filter by one extension, start in the folder
// last used for that extension and remember the chosen file's folder in the
// preference set under "Files: " + extension. Each shows the system cursor
// first, which the game hides over its window.
//
// Results keep one form whatever the system: a full path or the file-name part
// alone, folder + "\\" + name for each of several files, a folder followed by
// "\\". A cancelled dialog leaves the in-out arguments as they were.
#include "core/Set.h"
#include "core/String.h"

#include <cstdint>

// A file-type record: its third and fourth words are the extension and the
// description, which the record forms of the dialogs use.
struct ToolFileType {
    uintptr_t mWord0 = 0;
    uintptr_t mWord1 = 0;
    const char* mpExtension = nullptr;
    const char* mpDescription = nullptr;
};

// The preference key of an extension's folder: "Files: " + extension.
String FolderKeyForExtension(const char* extension);

// Makes the extension's remembered folder current; without one (or when it is
// no longer mounted) the folder of the first file with the extension, else the
// game data (special directory 2).
void SetCurrentDirectoryForExtension(const char* extension);
// Remembers the current folder for the extension (null: nothing happens).
void RememberDirectoryForExtension(const char* extension);

// Extension and description may be null. With `fullPath` the chosen file's full
// path, else its name alone, replaces `path`.
bool OpenFileDialog(String& path, const char* extension, const char* description, bool fullPath);
bool OpenFileDialog(String& path, const ToolFileType& type, bool fullPath);
// `path` is the proposed name; it becomes the full path of the file to write.
bool SaveFileDialog(String& path, const char* extension, const char* description);
bool SaveFileDialog(String& path, const ToolFileType& type);
// Adds each chosen file to `names`.
bool OpenFilesDialog(Set<String>& names, const char* extension, const char* description, bool fullPaths);
// `path` is the starting folder when not empty; it becomes the chosen folder + "\\".
bool BrowseForFolder(String& path);
