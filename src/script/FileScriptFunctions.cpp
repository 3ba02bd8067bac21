// The "LuaFile" script functions: file names completed, enumerated, tested,
// deleted and copied through the mounted locations, the file system's three
// folders, and file names cut out of paths. None reports a failure to the
// script: a missing file gives false, nil, nothing or the name unchanged; a copy's
// source that is not there is said on "MissingFile". A name that can name no file,
// a folder given to FileDelete or FileCopy, and a member of an archive given to
// either, are the script's mistakes and said.
#include "resource/FileSysBase.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"
#include "script/ScriptConversions.h"

SCRIPT_FUNCTION_FILE(FileScriptFunctions)

namespace {

// An enumeration's result: nil once it gives the empty text.
void PushFound(lua_State* L, const String& found) {
    if (found.empty())
        lua_pushnil(L);
    else
        ScriptManager::PushText(L, found);
}

// The text argument at `index`, the stack emptied after it.
String TakeText(lua_State* L, int index) {
    String text = ScriptManager::ToText(L, index);
    lua_settop(L, 0);
    return text;
}

// A name FileDelete or FileCopy is given: a bare file name. The file system finds a
// file by its name alone and writes a copy beside its source, so a folder in the name
// would be passed over (another file of that name deleted) or the copy refused deep
// down, where a default run shows nothing: said here, with why and what is not done.
bool AcceptBareName(ScriptFrame& frame, const String& name, const char* why) {
    if (!frame.AcceptFileName(name)) return false;
    const size_t separator = name.find_last_of("\\/");
    if (separator == String::npos) return true;
    frame.Report(ScriptFrame::Quoted(name) + " names a folder; a file's bare name is taken (" +
                 ScriptFrame::Quoted(name.substr(separator + 1)) + "): " + why);
    return false;
}

// A member of the game's archive is only read: a copy is written beside its source,
// in the archive, and a delete would take it out of it. The file system leaves it
// alone on a channel a default run hides; a game packed for its players would lose
// the copy or the delete unseen, so it is refused here, with the script's line.
bool RefuseArchiveMember(ScriptFrame& frame, FileSysBase& fileSys, const String& name, const char* what) {
    const String archive = fileSys.ArchiveHolding(name);
    if (archive.empty()) return false;
    frame.Report(ScriptFrame::Quoted(name) + " is a member of the archive " + ScriptFrame::Quoted(archive) +
                 ", which is only read; " + what);
    return true;
}

}  // namespace

SCRIPT_FUNCTION(LuaFile, 1, FileCompleteName, "string FileCompleteName(strfileName)",
                "Add the complete path to a file name.") {
    if (!frame.Accept(1)) return 0;
    String name = TakeText(L, 1);
    if (FileSysBase* fileSys = FileSysBase::Get()) fileSys->CompleteName(name);
    ScriptManager::PushText(L, name);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaFile, 2, FileFindFirst, "string FileFindFirst(strMask,strPath)",
                "Find first file.  Returns nil when done.") {
    if (!frame.Accept(2)) return 0;
    const String mask = ScriptManager::ToText(L, 1);
    const String path = TakeText(L, 2);
    String found;
    if (FileSysBase* fileSys = FileSysBase::Get()) {
        // A path that names no mounted folder leaves the game data home current.
        fileSys->SelectSpecialDirectory(FileSysBase::kGameDataHome);
        fileSys->SetCurrentDirectoryByPath(path);
        found = fileSys->FindFirstFile(mask);
    }
    PushFound(L, found);
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaFile, 3, FileFindNext, "string FileFindNext(strMask)", "Find next file.  Returns nil when done.") {
    if (!frame.Accept(1)) return 0;
    const String mask = TakeText(L, 1);
    FileSysBase* fileSys = FileSysBase::Get();
    PushFound(L, fileSys ? fileSys->FindNextFile(mask) : String());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaFile, 4, FileExists, "boolean FileExists(file)", "Does this file exist?") {
    if (!frame.Accept(1)) return 0;
    const String name = TakeText(L, 1);
    FileSysBase* fileSys = FileSysBase::Get();
    lua_pushboolean(L, fileSys && fileSys->Exists(name));
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaFile, 5, FileDelete, "nil FileDelete(file)", "") {
    if (!frame.Accept(1)) return 0;
    const String name = TakeText(L, 1);
    if (!AcceptBareName(frame, name, "the game's folders are searched for the file by its name; nothing is deleted")) return frame.Results(0);
    if (FileSysBase* fileSys = FileSysBase::Get()) {
        const FileSysBase::OneLookup once(name);
        if (!RefuseArchiveMember(frame, *fileSys, name, "nothing is deleted")) fileSys->Delete(name);
    }
    return frame.Results(0);
}

SCRIPT_FUNCTION(LuaFile, 6, FileGetHomeDirectory, "string FileGetHomeDirectory()", "Get the home directory.") {
    if (!frame.Accept(0)) return 0;
    FileSysBase* fileSys = FileSysBase::Get();
    ScriptManager::PushText(L, fileSys ? fileSys->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) : String());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaFile, 7, FileGetUserDirectory, "string FileGetUserDirectory()", "Get the user directory.") {
    if (!frame.Accept(0)) return 0;
    FileSysBase* fileSys = FileSysBase::Get();
    ScriptManager::PushText(L, fileSys ? fileSys->GetSpecialDirectoryPath(FileSysBase::kProjectFolder) : String());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaFile, 8, FileGetWorkingDirectory, "string FileGetWorkingDirectory()",
                "Get the current working directory.") {
    if (!frame.Accept(0)) return 0;
    FileSysBase* fileSys = FileSysBase::Get();
    ScriptManager::PushText(L, fileSys ? fileSys->GetCurrentDirectoryPath() : String());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaFile, 9, FileGetFileName, "string FileGetFileName(pathAndFilename)", "") {
    if (!frame.Accept(1)) return 0;
    ScriptManager::PushText(L, TakeText(L, 1).GetFileName());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaFile, 10, FileStripExtention, "string FileStripExtention(filename)", "") {
    if (!frame.Accept(1)) return 0;
    ScriptManager::PushText(L, TakeText(L, 1).RemoveExtension());
    return frame.Results(1);
}

SCRIPT_FUNCTION(LuaFile, 11, FileCopy, "nil FileCopy(srcName,dstName)",
                "Copies file source to file destination.  Files should just be resource names without paths") {
    if (!frame.Accept(2)) return 0;
    const String source = ScriptManager::ToText(L, 1);
    const String destination = TakeText(L, 2);
    constexpr const char* kWhy =
        "the game's folders are searched for the source by its name, and the copy is written beside it; nothing is copied";
    if (!AcceptBareName(frame, source, kWhy) || !AcceptBareName(frame, destination, kWhy)) return frame.Results(0);
    if (FileSysBase* fileSys = FileSysBase::Get()) {
        // A copy of a file never written (a save the player never made) would leave no
        // copy, unseen: said, as a file a script names that is not there.
        const FileSysBase::OneLookup once(source);
        if (!fileSys->Exists(source))
            frame.ReportMissingFile(ScriptFrame::Quoted(source) + " was not found in the game's folders; nothing is copied");
        else if (!RefuseArchiveMember(frame, *fileSys, source, "a copy is written beside its source; nothing is copied"))
            fileSys->Copy(source, destination);
    }
    return frame.Results(0);
}
