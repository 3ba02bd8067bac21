// The application object's resource locations and preference chain.
#include "app/GameEngine.h"

#include "core/Seams.h"
#include "language/LanguageDatabase.h"
#include "language/SQLTextDatabase.h"
#include "media/AudioChannels.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBoxes.h"
#include "platform/PlatformDevices.h"
#include "platform/PlatformFolder.h"
#include "platform/PlatformProcess.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySet.h"
#include "resource/ToolPreferencesFile.h"
#include "script/ScriptExecution.h"

#include <cstdio>
#include <vector>

namespace {

// Last values delivered by the preference callbacks below. SearchDiscForPack tests mbDiscSearch
// here rather than asking the property set, so a changed key counts only once its callback has
// run.
GameEngine::KeptPreferences gKept;

const char* const kUserPrefs = "prefs.prop";
const char* const kGamePrefs = "game_prefs.prop";
const char* const kToolPrefs = "tool_prefs.prop";

// Adapters with the plain function shape AddKeyCallback takes. Each stores its value in gKept,
// except OnChoreGroupFilter, which passes it on to the engine's own setter.
void OnEnableSubtitles(bool on) { gKept.mbSubtitlesEnabled = on; }
void OnNotebookMode(bool on) { gKept.mbNotebookMode = on; }
void OnCompressAnimations(bool on) { gKept.mbCompressAnimations = on; }
void OnEncryptMetaStreams(bool on) { gKept.mbEncryptMetaStreams = on; }
void OnRomRuntimeLoad(bool on) { gKept.mbDiscSearch = on; }
void OnChoreGroupFilter(bool on) { GameEngine::SetChoreGroupFilterIncludesNonskeleton(on); }

// Resolves a set only when the cache already contains the name. A missing cache or an absent name
// gives null, so callers have to test the result.
PropertySet* CachedSet(const char* name) {
    return gpObjCache && gpObjCache->Contains(String(name)) ? PropertySet::Resolve(gpObjCache->Find(String(name)))
                                                             : nullptr;
}

// Told to the console and, since the player loses settings over it, to standard error.
void ReportPrefsProblem(const String& text) {
    ConsoleReport(0, "FileSystem", text);
    WriteEscaped(stderr, (text + "\n").c_str());
}

} // namespace

// The new folder is both recorded in mResourceLocations and added as a file system root. The
// returned pointer is that same object, so a caller may go on using it but must not delete it.
// SearchDiscForPack later reads the list to avoid mounting a path twice.
DirectoryWin32* GameEngine::MountFolder(const String& path, bool scan) {
    auto* folder = new DirectoryWin32(path, scan);
    mResourceLocations.push_back(folder);
    mpFileSystem->AddRoot(folder, true);
    return folder;
}

// The file name is appended with no separator, so the project folder's path has to end in one.
// Without a file system the result is an empty string.
String GameEngine::UserPrefsPath() {
    FileSysBase* files = FileSysBase::Get();
    return files ? files->GetSpecialDirectoryPath(FileSysBase::kProjectFolder) + kUserPrefs : String();
}

// Needs spEngine and its file system to exist, as both are dereferenced untested. projectFolder
// must end in a backslash, because "Pack\" is appended directly: "G:\Game\" gives "G:\Game\Pack\".
// The steps build on each other: folders first, then the user's set, then the default sets, and
// last the link from the engine's own preferences.
bool GameEngine::SetupResourceLocations(const String& projectFolder) {
    GameEngine& engine = *spEngine;
    FileSysBase& files = *engine.mpFileSystem;

    DirectoryWin32* project = engine.MountFolder(projectFolder, false);
    files.SetSpecialDirectory(FileSysBase::kProjectFolder, project);

    // The process's working folder stays Pack/ for the whole run: the game's scripts
    // open their own files relative to it (Lua's io).
    const String packPath = projectFolder + "Pack\\";
    if (!PlatformFolder::Enter(std::string_view(packPath.c_str())))
        FatalErrorBox(eFatal_GameData, "It was looked for in \"" + packPath + "\".");
    engine.mbGameDataFound = true;

    DirectoryWin32* pack = new DirectoryWin32(packPath, true);
    engine.mResourceLocations.push_back(pack);
    // Pack has to be registered as kGameDataHome before DisableLanguageFolders runs, since that
    // method finds it through this registration and does nothing without it.
    files.SetSpecialDirectory(FileSysBase::kGameDataHome, pack);
    files.AddRoot(pack, true);
    files.SelectSpecialDirectory(FileSysBase::kGameDataHome);
    pack->MountArchives();

    DisableLanguageFolders();
    const String dataHome = files.GetSpecialDirectoryPath(FileSysBase::kGameDataHome);
    // Localized becomes a root of its own only after its language folders have been disabled. Game
    // data without such a folder simply gets no extra root.
    if (FileSys_Directory* localized = pack->FindDirectory(dataHome + "Localized\\")) files.AddRoot(localized, true);

    // The user's own file is the project folder's "prefs.prop", whatever the game's
    // data holds of that name: it is made when missing, read, and written back.
    const String userPath = UserPrefsPath();
    // Tells whether there is a file worth reading. It stays true for a file already present and
    // turns false only when a missing one could not be written; the user's set then starts empty.
    bool userFile = true;
    if (!project->FindOwner(String(kUserPrefs))) {
        PropertySet empty;
        userFile = empty.WriteFile(userPath, true);
        if (!userFile)
            ReportPrefsProblem("Preferences: could not write \"" + userPath +
                               "\"; the game runs with its default preferences and saves none.");
    }

    MetaClassDescription* setClass = GetMetaClassDescription<PropertySet>();
    // Made on the heap through its class description because the object cache takes the object and
    // that description together further down. The raw pointer stays in use after that for adding
    // parents.
    auto* user = static_cast<PropertySet*>(setClass->New());
    if (userFile) {
        MetaStream stream;
        bool read = stream.OpenPath(userPath);
        if (read) {
            PerformSerialize(user, setClass, stream);
            // The stream is asked for failure after the whole set has been read and before it is
            // closed, so a file that opens but breaks off midway also counts as unreadable.
            read = !stream.HasFailed();
            stream.Close();
        }
        if (!read) {
            ReportPrefsProblem("Preferences: \"" + userPath + "\" could not be read; the defaults are used.");
            // A failed read may already have filled in some keys. Clearing drops them, so the
            // defaults are not mixed with half a file.
            user->Clear();
        }
    }
    // On disk the set is "prefs.prop", but in the cache it is "game_prefs.prop".
    // BindPreferenceCallbacks and SavePrefs find it by the cache name, so the two names must not
    // be merged.
    Handle<PropertySet> gamePrefs(engine.mObjCache.Create(String(kGamePrefs), user, setClass));

    files.SetCurrentDirectoryByPath(dataHome + "Properties\\Preferences\\");
    std::vector<String> defaults;
    // All names are gathered before any is resolved, so no other file work comes between
    // FindFirstFile and the FindNextFile calls that continue it.
    for (String name = files.FindFirstFile(String("prefs_*")); !name.empty();
         name = files.FindNextFile(String("prefs_*")))
        defaults.push_back(name);
    for (const String& name : defaults) {
        Handle<PropertySet> parent(name.GetFileName());
        // Passes over a set that cannot be resolved, the user's set itself, which would become its
        // own parent, and one that is a parent already, which would be linked twice.
        if (!PropertySet::Resolve(parent) || parent == gamePrefs || user->HasParent(parent, true)) continue;
        user->AddParent(parent);
    }

    // Completes the chain: the engine's preferences have the user's set as parent, and that set
    // has the prefs_* defaults as parents.
    if (PropertySet* prefs = PropertySet::Resolve(engine.mhPrefs)) prefs->AddParent(gamePrefs);
    return true;
}

void GameEngine::DisableLanguageFolders() {
    FileSysBase* files = spEngine ? spEngine->mpFileSystem : nullptr;
    FileSys_Directory* pack = files ? files->GetSpecialDirectory(FileSysBase::kGameDataHome) : nullptr;
    if (!pack) return;
    FileSys_Directory* localized =
        pack->FindDirectory(files->GetSpecialDirectoryPath(FileSysBase::kGameDataHome) + "Localized\\");
    if (!localized) return;
    // The order matters: the first call disables Localized together with what lies below it, the
    // second enables Localized alone again. Swapped, the folder itself would end up disabled too.
    localized->SetDisabled(true, true);
    localized->SetDisabled(false, false);
    // A language's folder made later answers no name until its language is chosen.
    if (auto* folder = dynamic_cast<DirectoryWin32*>(localized)) folder->SetNewSubfoldersDisabled(true);
}

// Does nothing until the engine's preferences resolve. The callbacks are attached ahead of the
// import at the end, so that values copied in from the two cached sets find their handlers in
// place.
void GameEngine::BindPreferenceCallbacks() {
    PropertySet* prefs = spEngine ? PropertySet::Resolve(spEngine->mhPrefs) : nullptr;
    if (!prefs) return;
    prefs->AddKeyCallback<bool>(String("Enable Subtitles"), &OnEnableSubtitles);
    prefs->AddKeyCallback<float>(String("Volume Voice"), &SetVoiceVolume);
    prefs->AddKeyCallback<float>(String("Volume Sound"), &SetSoundVolume);
    prefs->AddKeyCallback<float>(String("Volume Music"), &SetMusicVolume);
    prefs->AddKeyCallback<float>(String("Volume Ambient"), &SetAmbientVolume);
    prefs->AddKeyCallback<bool>(String("Notebook Mode"), &OnNotebookMode);
    prefs->AddKeyCallback<bool>(String("Compress Animations"), &OnCompressAnimations);
    prefs->AddKeyCallback<bool>(String("Encrypt MetaStreams"), &OnEncryptMetaStreams);
    prefs->AddKeyCallback<int>(String("SQL Project ID"), &SQLTextDatabase::SetProjectID);
    prefs->AddKeyCallback<bool>(String("SQL Use Only Local Database"), &SQLTextDatabase::OnUseOnlyLocalDatabaseChanged);
    prefs->AddKeyCallback<String>(String("Game Language Database"), &SetLanguageDatabase);
    prefs->AddKeyCallback<bool>(String("ROM Runtime Load"), &OnRomRuntimeLoad);
    prefs->AddKeyCallback<bool>(String("Chore Agent Group Filter Includes Nonskeleton"), &OnChoreGroupFilter);

    // Tool preferences are imported before the user's. Either set is skipped when the cache does
    // not hold it.
    for (const char* name : {kToolPrefs, kGamePrefs})
        if (PropertySet* source = CachedSet(name))
            prefs->ImportKeyValues(*source, false, false, gpObjCache->Find(String(name)));
}

// Leaves the loop in one of three ways: a matching folder was found, the game has its own override
// function, or the process exits. It can block on a message box, so a caller must be ready to
// wait.
void GameEngine::SearchDiscForPack() {
    GameEngine* engine = spEngine;
    PropertySet* prefs = engine ? PropertySet::Resolve(engine->mhPrefs) : nullptr;
    if (!gKept.mbDiscSearch || !prefs) return;

    // With a "ROM Pack Subdirectory" of "Disc1" the subfolder is "Pack\Disc1\", and a drive root
    // "D:\" then gives "D:\Pack\Disc1\". An empty or absent key leaves plain "Pack\".
    String subfolder("Pack\\");
    String romSubdirectory;
    if (prefs->GetKeyValue<String>(String("ROM Pack Subdirectory"), romSubdirectory, true) &&
        !romSubdirectory.empty())
        subfolder = "Pack\\" + romSubdirectory + "\\";

    for (;;) {
        // The drives are listed anew on every pass, so one attached while the message box was open
        // is searched too.
        const std::vector<std::string> roots = PlatformDiscDriveRoots();
        if (roots.empty()) {
            // Nothing could ever hold the disc: as if the player had cancelled.
            ReportPrefsProblem(String("No disc drive to search for the game data; the program ends."));
            PlatformExitProcess(1);
        }
        bool found = false;
        for (const std::string& root : roots) {
            const String path = String(root.c_str()) + subfolder;
            if (!PlatformFolder::IsFolder(std::string_view(path.c_str()))) continue;
            // Set before the check for an earlier mount, so a folder that is already mounted also
            // ends the search instead of bringing up the message box.
            found = true;
            bool mounted = false;
            for (DirectoryWin32* location : engine->mResourceLocations)
                if (location->GetPath() == path) mounted = true;
            // Mounting appends to mResourceLocations, so it has to wait until the loop over that
            // list has finished. The remaining drives are still visited, and each one with the
            // folder is mounted.
            if (!mounted) engine->MountFolder(path, true)->MountArchives();
        }
        if (found) return;

        String title, message;
        prefs->GetKeyValue<String>(String("ROM Error Title"), title, true);
        prefs->GetKeyValue<String>(String("ROM Error Message"), message, true);
        Seams::LocalizeDiscMessage(title, message);

        // A game that answers the missing disc itself (its override function) is left
        // to do so; asking again at once would only spin.
        String override;
        if (prefs->GetKeyValue<String>(String("ROM Error Override"), override, true) && !override.empty() &&
            ScriptManager::FunctionExists(override))
            return;
        Seams::PresentUntilBufferParity();
        const int answer = ShowMessageBox(engine->mGameWindow.GetHandle(), message.c_str(), title.c_str(),
                                          MB_TASKMODAL | MB_ICONQUESTION | MB_OKCANCEL);
        // Any answer but Cancel goes round the loop and searches the drives again.
        if (answer == IDCANCEL) PlatformExitProcess(1);
    }
}

void GameEngine::SavePrefs() {
    PropertySet* user = CachedSet(kGamePrefs);
    PropertySet* prefs = spEngine ? PropertySet::Resolve(spEngine->mhPrefs) : nullptr;
    if (!user) return;
    // The live values are copied into the cached user set before the file is considered, so that
    // set is up to date even when nothing gets written.
    if (prefs) user->ImportKeyValues(*prefs, false, false, gpObjCache->Find(String(kGamePrefs)));

    // Only the project folder's own file (the one start-up read) is the user's.
    FileSysBase* files = FileSysBase::Get();
    FileSys_Directory* project = files ? files->GetSpecialDirectory(FileSysBase::kProjectFolder) : nullptr;
    // When start-up could not create the file there is none here either, and the save ends
    // quietly; that problem was reported at the time.
    if (!project || !project->FindOwner(String(kUserPrefs))) return;
    const String path = UserPrefsPath();
    if (!user->WriteFile(path, true))
        ReportPrefsProblem("Preferences: could not write \"" + path + "\"; the file is left as it was.");
}

// Builds a temporary set of just these two keys and writes it under its own file name. The cached
// preference sets are not touched.
void GameEngine::WriteDefaultVoiceToolPrefs() {
    PropertySet voice;
    voice.SetKeyValue<int>(String("Voice Quality"), 5, true);
    voice.SetKeyValue<int>(String("Voice Complexity"), 5, true);
    WriteToolPreferencesFile(String("tool_voice.prop"), voice);
}

// A reference to the live values, not a snapshot: later callbacks and ResetKeptPreferences change
// what the holder sees.
const GameEngine::KeptPreferences& GameEngine::GetKeptPreferences() { return gKept; }

void GameEngine::ResetKeptPreferences() {
    // The volume callbacks do not write to gKept, so the audio channels are reset by a call of
    // their own. Callbacks already attached to the preferences stay attached.
    gKept = KeptPreferences();
    ResetAudioChannels();
}
