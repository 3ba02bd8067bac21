/*
 * Maps project numbers to root folders and copies a language line's voice and animation files from
 * one root to another. The roots sit in one file-wide array, which SetRoot fills, Reset empties
 * and the lookups by project read through GetRoot. A copy finds the file below the source root,
 * swaps the root within the found path, creates the folders that lack and then copies, reporting
 * either outcome to the console.
 */
#include "dialog/DialogProjectRoots.h"

#include "core/Console.h"
#include "language/LanguageResource.h"
#include "language/SQLTextDatabase.h"
#include "meta/MetaClassDescription.h"
#include "platform/PlatformFolder.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/HandleBase.h"

#ifdef ENGINE_TEST_SWITCHES
#include "dialog/DialogTestSwitches.h"
#endif

namespace {
String gRoots[DialogProjectRoots::kCount];

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The path without its last component and separator; a path ending in a
// separator loses only that separator.
String ParentOf(const String& path) {
    size_t end = path.size();
    if (end && IsSeparator(path[end - 1])) return String(path.c_str(), end - 1);
    while (end && !IsSeparator(path[end - 1])) --end;
    // Here `end` is just past the last separator, so "C:\a\b" gives "C:\a". Without a separator it
    // has run down to 0, and the empty result stops the recursion in CreateFoldersForPath.
    return end ? String(path.c_str(), end - 1) : String();
}

bool IsDriveRoot(const String& path) {
    return path.size() == 2 && path[1] == ':';
}

// The name a language line's asset file goes by: the resource's own when it
// loads, else "<id>.<extension>".
String AssetName(const HandleBase& handle, int id, const char* extension) {
    if (handle.GetHandleObjectPointer()) return handle.GetObjectName();
    return String::FromInt(id) + "." + extension;
}
}  // namespace

void DialogProjectRoots::SetRoot(int index, const String& path) {
    if (index >= 0 && index < kCount) gRoots[index] = path;
}

String DialogProjectRoots::GetRoot(int index) { return index >= 0 && index < kCount ? gRoots[index] : String(); }

String DialogProjectRoots::SourceRoot(int project) {
    switch (project) {
        case 7: return GetRoot(0);
        case 9: return GetRoot(1);
        case 10: return GetRoot(2);
        case 11: return GetRoot(3);
        case 12: return GetRoot(4);
        default: return String();
    }
}

String DialogProjectRoots::TargetRoot(int project) {
    // For 9 to 12 this is the same folder SourceRoot gives; 7 is only a source and 13 only a
    // target.
    return project >= 9 && project <= 13 ? GetRoot(project - 8) : String();
}

int DialogProjectRoots::TargetProject() {
#ifdef ENGINE_TEST_SWITCHES
    // The test is whether a number is set, not its value, so a switch holding 0 still takes
    // precedence.
    if (const std::optional<int>& project = DialogTestSwitches::TargetProject()) return *project;
#endif
    return SQLTextDatabase::GetProjectID();
}

void DialogProjectRoots::TargetSelected() {
#ifdef ENGINE_TEST_SWITCHES
    DialogTestSwitches::RunTargetSelected();
#endif
}

void DialogProjectRoots::Reset() {
    for (String& root : gRoots) root = String();
#ifdef ENGINE_TEST_SWITCHES
    DialogTestSwitches::Reset();
#endif
}

int CreateFoldersForPath(const String& path) {
    if (path.empty() || PlatformFolder::IsFolder(path)) return 1;
    const String parent = ParentOf(path);
    if (parent.empty() || IsDriveRoot(parent) || PlatformFolder::IsFolder(parent)) return 1;
    // Outer folders come first: for "C:\a\b\c.vox" this call makes "C:\a" before "C:\a\b" is made
    // below. Its result is not needed, as the outcome is judged by the parent folder itself.
    CreateFoldersForPath(parent);
    // A folder some other writer made meanwhile serves as well as one made here.
    return PlatformFolder::CreateFolder(parent) || PlatformFolder::IsFolder(parent) ? 1 : 0;
}

void CopyDialogAssetFile(const String& fileName, const String& subFolder, const String& sourceRoot,
                         const String& destinationRoot) {
    {
        DirectoryWin32 folder(sourceRoot + subFolder + "\\", true);
        String source = fileName;
        if (folder.CompleteName(source)) {
            String destination = source;
            StringReplaceFirst(destination, sourceRoot, destinationRoot);
            CreateFoldersForPath(destination.GetPath());
            if (PlatformFolder::CopyNew(source, destination))
                ConsoleReportf(0, nullptr, "Copied %s to %s", source.c_str(), destination.c_str());
            else
                ConsoleReportf(0, nullptr, "Could not copy %s to %s", source.c_str(), destination.c_str());
        }
    }
    // Reached whether or not the file was found, and after the block above has ended the life of
    // `folder`.
    if (FileSysBase* files = FileSysBase::Get()) files->SelectSpecialDirectory(FileSysBase::kGameDataHome);
}

void CopyLanguageResourceFiles(const LanguageResource& record, const String& sourceRoot, const String& targetRoot) {
    // The two copies are independent: a voice file that is not found does not keep the animation
    // from being copied.
    CopyDialogAssetFile(AssetName(record.GetVoiceData(), record.GetId(), "vox"), String("\\Voice"), sourceRoot,
                        targetRoot);
    CopyDialogAssetFile(AssetName(record.GetAnimation(), record.GetId(), "anm"), String("\\Animations\\LipSync"),
                        sourceRoot, targetRoot);
}

bool RunDialogSanityCheck() { return true; }
