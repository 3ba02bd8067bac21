/*
 * Runs the file and folder dialogs of the editing tools and keeps a starting folder for each
 * extension. FileRequest prepares filter, proposed name and current folder, and RunDialog then
 * shows the dialog from that current folder, so the request has to be built before it is run.
 * After a choice KeepFolder moves the current folder and stores it in the preferences, where the
 * next dialog for that extension finds it. The file system's current directory is the state that
 * links these steps. BrowseForFolder brings its own starting folder and leaves the remembered ones
 * alone.
 */
#include "app/ToolFileDialog.h"

#include "core/Console.h"
#include "core/Seams.h"
#include "platform/FileDialogs.h"
#include "platform/WindowSystem.h"
#include "resource/FileSysBase.h"
#include "resource/HandleBase.h"
#include "resource/PropertySet.h"

#include <string>
#include <vector>

namespace {

bool HasExtension(const char* extension) { return extension && *extension; }

PropertySet* Prefs() { return PropertySet::Resolve(Seams::GetPrefs()); }

// The request every file dialog starts from, once the cursor is shown: the
// filter, the proposed name and the starting folder of the extension.
FileDialogRequest FileRequest(FileDialogKind kind, const char* extension, const char* description) {
    Seams::GameEngineShowCursor(true);
    FileDialogRequest request;
    request.kind = kind;
    request.name = "*.*";
    if (HasExtension(extension)) {
        request.name = std::string("*.") + extension;
        // A null description counts as empty text. No blank goes before the bracket: "lua" with
        // "Script" gives "Script(*.lua)".
        request.filterName = std::string(description ? description : "") + "(*." + extension + ")";
        request.filterPattern = std::string("*.") + extension;
        request.defaultExtension = extension;
        // This moves the file system's current folder, which RunDialog reads later. Without an
        // extension the current folder stays where it is.
        SetCurrentDirectoryForExtension(extension);
    } else {
        request.filterName = "All Files (*.*)";
        request.filterPattern = "*.*";
    }
    return request;
}

// Shows the dialog from the current folder, owned by the active window. An
// unavailable dialog is reported and counts as cancelled.
FileDialogAnswer RunDialog(FileDialogRequest& request) {
    if (request.kind != FileDialogKind::Folder) {
        FileSysBase* files = FileSysBase::Get();
        request.folder = files ? files->GetCurrentDirectoryPath().c_str() : "";
    }
    request.owner = WindowSystem::Get().GetActiveWindow();
    FileDialogAnswer answer = FileDialogs::Get().Run(request);
    if (answer.outcome == FileDialogAnswer::Outcome::Unavailable) ConsoleReport(0, nullptr, String(answer.problem.c_str()));
    // Callers look only at the paths, so emptying them here is what makes a cancelled or
    // unavailable dialog read as no choice.
    if (answer.outcome != FileDialogAnswer::Outcome::Chosen) answer.paths.clear();
    return answer;
}

// The chosen files' folder becomes current when it is mounted, and the current
// folder is remembered for the extension.
void KeepFolder(const String& folder, const char* extension) {
    // When this call does not change the current folder, the next one stores the earlier folder,
    // not the chosen one.
    if (FileSysBase* files = FileSysBase::Get()) files->SetCurrentDirectoryByPath(folder);
    RememberDirectoryForExtension(extension);
}

// The one chosen file of an open or save dialog; empty when none was named.
String ChosenFile(const FileDialogAnswer& answer) {
    if (answer.paths.size() != 1) return String();
    String path(answer.paths[0].c_str());
    return path.GetFileName().empty() ? String() : path;
}

}  // namespace

String FolderKeyForExtension(const char* extension) { return String("Files: ") + (extension ? extension : ""); }

void SetCurrentDirectoryForExtension(const char* extension) {
    PropertySet* prefs = Prefs();
    FileSysBase* files = FileSysBase::Get();
    if (!prefs || !files) return;
    String folder;
    prefs->GetKeyValue<String>(FolderKeyForExtension(extension), folder, true);
    const String mask = String("*.") + (extension ? extension : "");
    if (!folder.empty()) {
        if (FileSys_Directory* mounted = files->FindDirectory(folder)) {
            files->SetCurrentDirectory(mounted);
            return;
        }
        // Remembered but no longer mounted: the folder of the first matching file.
        String completed(mask);
        // If nothing completes the mask, the current folder stays as it was. The game-data
        // fallback serves only the case with nothing remembered.
        if (files->CompleteName(completed)) files->SetCurrentDirectoryByPath(completed.GetPath());
        return;
    }
    if (FileSys_Directory* owner = files->FindOwner(mask))
        files->SetCurrentDirectory(owner);
    else
        files->SelectSpecialDirectory(FileSysBase::kGameDataHome);
}

void RememberDirectoryForExtension(const char* extension) {
    // An empty extension is ignored like a null one, so no folder is stored under the bare "Files:
    // " key.
    if (!HasExtension(extension)) return;
    PropertySet* prefs = Prefs();
    FileSysBase* files = FileSysBase::Get();
    if (!prefs || !files) return;
    prefs->SetKeyValue<String>(FolderKeyForExtension(extension), files->GetCurrentDirectoryPath(), true);
}

bool OpenFileDialog(String& path, const char* extension, const char* description, bool fullPath) {
    FileDialogRequest request = FileRequest(FileDialogKind::Open, extension, description);
    // An empty path keeps the "*.ext" or "*.*" name that FileRequest proposed.
    if (!path.empty()) request.name = path.c_str();
    const String chosen = ChosenFile(RunDialog(request));
    if (chosen.empty()) return false;
    path = fullPath ? chosen : chosen.GetFileName();
    // The folder comes from chosen because path may by now hold a bare file name.
    KeepFolder(chosen.GetPath(), extension);
    return true;
}

bool OpenFileDialog(String& path, const ToolFileType& type, bool fullPath) {
    return OpenFileDialog(path, type.mpExtension, type.mpDescription, fullPath);
}

bool SaveFileDialog(String& path, const char* extension, const char* description) {
    FileDialogRequest request = FileRequest(FileDialogKind::Save, extension, description);
    // Unlike opening, saving proposes the caller's name even when it is empty, in place of the
    // "*.ext" pattern.
    request.name = path.c_str();
    const String chosen = ChosenFile(RunDialog(request));
    if (chosen.empty()) return false;
    path = chosen;
    KeepFolder(chosen.GetPath(), extension);
    return true;
}

bool SaveFileDialog(String& path, const ToolFileType& type) {
    return SaveFileDialog(path, type.mpExtension, type.mpDescription);
}

bool OpenFilesDialog(Set<String>& names, const char* extension, const char* description, bool fullPaths) {
    FileDialogRequest request = FileRequest(FileDialogKind::OpenSeveral, extension, description);
    // Entries without a file name are no files.
    std::vector<String> chosen;
    // The loop runs over a member of the returned answer, which keeps the whole temporary alive
    // until the loop ends.
    for (const std::string& each : RunDialog(request).paths)
        if (!String(each.c_str()).GetFileName().empty()) chosen.emplace_back(each.c_str());
    if (chosen.empty()) return false;
    for (const String& full : chosen) {
        const String name = full.GetFileName();
        if (chosen.size() == 1) {
            names.insert(fullPaths ? full : name);
            continue;
        }
        String folder = full.GetPath();
        // Drops the last character of the folder part, taken to be its separator, because the join
        // below puts in a backslash of its own.
        if (!folder.empty()) folder.pop_back();
        names.insert(fullPaths ? folder + "\\" + name : name);
    }
    KeepFolder(chosen[0].GetPath(), extension);
    return true;
}

bool BrowseForFolder(String& path) {
    Seams::GameEngineShowCursor(true);
    FileDialogRequest request;
    request.kind = FileDialogKind::Folder;
    request.title = "Select a folder";
    request.folder = path.c_str();
    const FileDialogAnswer answer = RunDialog(request);
    if (answer.paths.size() != 1 || answer.paths[0].empty()) return false;
    path = String(answer.paths[0].c_str()) + "\\";
    return true;
}
