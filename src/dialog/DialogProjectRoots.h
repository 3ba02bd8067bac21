#pragma once
// The dialog project copy's file side: the six project root folders (machine
// configuration the tools set; all empty here, so no copy finds a root), the
// project numbers that choose them, and the copying of single asset files
// between roots, which never replaces a file.

#include "core/String.h"

class LanguageResource;

class DialogProjectRoots {
public:
    static constexpr int kCount = 6;
    static void SetRoot(int index, const String& path);
    // The root of `index`; empty (no root) outside 0..5 or when unset.
    static String GetRoot(int index);
    // The root a dialog made in project `project` copies from: 7, 9, 10, 11, 12
    // give roots 0 to 4. Empty for any other number.
    static String SourceRoot(int project);
    // The root the current project `project` copies into: 9 to 13 give roots 1 to 5.
    static String TargetRoot(int project);
    // The text database's current project number (always 0 here; a test build's
    // switch may put another in its place).
    static int TargetProject();
    // The project copy calls TargetSelected once it has selected the target
    // project (a test build's switch may act there).
    static void TargetSelected();
    static void Reset();
};

// Creates the missing folders of `path`, outermost first: every folder above
// its last component, and that one too when the path ends in a separator.
// Nonzero when the last folder it had to make exists afterwards (or nothing
// was missing).
int CreateFoldersForPath(const String& path);

// Finds `fileName` in any letter case below `sourceRoot + subFolder` (in any
// sub-folder) and copies it to the same place below `destinationRoot`, creating
// folders as needed. An existing destination, in any letter case, is never
// replaced. The game data home is made current again afterwards.
void CopyDialogAssetFile(const String& fileName, const String& subFolder, const String& sourceRoot,
                         const String& destinationRoot);

// The voice file, then the lip-sync animation, of `record` (by handle name when
// that resource loads, else "<id>.vox" / "<id>.anm") from the source root's
// "\\Voice" and "\\Animations\\LipSync" folders to the target root's.
void CopyLanguageResourceFiles(const LanguageResource& record, const String& sourceRoot, const String& targetRoot);

// Nothing to check: always true.
bool RunDialogSanityCheck();
