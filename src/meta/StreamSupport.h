#pragma once
// What the serialiser asks of the rest of the engine: the mounted file system, files by
// full path, the console and the random sequence. Kept in one place so the stream code
// reads as the container format and nothing else. The file layer defines these
// (resource/StreamSupport.cpp).
#include "core/Console.h"
#include "core/EngineHeap.h"
#include "core/Random.h"
#include "core/String.h"

class FileInterface;

// Through the mounted locations, by the name's file-name part; with `foundPath`, an
// opened file's StreamFoundPath, from the same lookup.
FileInterface* StreamOpenForRead(const String& name, String* foundPath = nullptr);
String StreamCurrentFolder();
// Where a read of `name` through the mounted locations finds it: the holding
// folder's (or archive's) path and the file name; the name alone when none holds it.
String StreamFoundPath(const String& name);
bool StreamSetCurrentFolder(const String& path);
bool StreamSelectSpecialFolder(int index);
String StreamSpecialFolderPath(int index);
bool StreamCompleteName(String& name);
int StreamGetAccess(const String& name);
bool StreamSetWritable(const String& name, int flags);

// By full path, never by a lookup through the mounted locations.
FileInterface* StreamOpenPath(const String& path);
void StreamDeletePath(const String& path);
// Creates, exclusively, a new temporary of the target `fileName` in `folder` (named as
// PlatformTempFile names them); its full path goes to `path`. Null when none can be made.
FileInterface* StreamCreateTemporary(const String& folder, const String& fileName, String& path);
// Removes the temporaries of `fileName` in `folder` that writers now gone left behind.
void StreamRemoveStaleTemporaries(const String& folder, const String& fileName);
// Why no file may be written as `fileName` in `folder`: a name the file system
// refuses, a folder that, its links followed, lies outside the mounted folders, or a
// file there that is a link, unless it is the player's own (`playersFile`) and leads
// out of the game's data. Empty when
// it may; then, for the player's file that is a link, `folder` and `fileName` become
// the folder (a native path ending in '/') and name of the file the link leads to.
String StreamWriteRefusal(String& folder, String& fileName, bool playersFile);
// The archive the current folder lies in (FileSysBase::CurrentFolderArchive); empty for a
// folder on disk.
String StreamCurrentFolderArchive();
// Puts the finished file `from` in the place of `to` in one step.
bool StreamReplaceFile(const String& from, const String& to);
