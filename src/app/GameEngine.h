#pragma once
// The application object: the program's life from entry to exit. Start-up (Init)
// builds the one GameEngine, the file system and the object cache, mounts the game's
// data, reads the preferences, starts the script host and opens the game window; an
// engine run (Run) executes the command line's engine command or runs the message
// loop; shutdown takes everything down in a fixed order and writes the user's
// preferences back. Main repeats the three while a restart is requested.
//
// It also serves the whole engine as process-wide accessors: the preference set
// (GetPrefs), the shared scratch buffer, the timed-text preferences, the company
// name, the program file's path and the restart request.
//
// Preferences: "prefs.prop" (in memory, held locked here, never saved itself) has
// one parent, "game_prefs.prop": the user's own file "prefs.prop" of the project
// folder, whose parents are the game's defaults, the "prefs_*" files of
// "Pack\\Properties\\Preferences\\". Shutdown writes back into the user's file
// the keys it or a default file defines.
//
// Every step left to a later subsystem goes through its seam (core/Seams.h).
// Main thread only.
#include "app/GameWindow.h"
#include "core/Console.h"
#include "core/DCArray.h"
#include "core/ScratchBlock.h"
#include "core/String.h"
#include "resource/HandleBase.h"
#include "resource/ObjCache.h"

#include <list>
#include <string>

class DirectoryWin32;
class FileSysBase;
class PropertySet;

class GameEngine {
public:
    // 512 KB: whole-file reads, strings of the serialiser and the like that fit
    // use the one shared buffer instead of a heap block of their own.
    static constexpr int kScratchBufferSize = ScratchBuffer::kSize;
    // The company-name buffer: 15 characters and the terminator.
    static constexpr int kCompanyNameSize = 16;

    // Fatal error codes.
    enum FatalError { eFatal_Direct3D = 0, eFatal_Audio = 1, eFatal_GameData = 2 };

    // The process-wide values the bound preference keys keep (their callbacks store
    // them; the initial values hold until a callback first runs).
    struct KeptPreferences {
        bool mbSubtitlesEnabled = true;
        bool mbNotebookMode = false;
        bool mbCompressAnimations = false;
        bool mbEncryptMetaStreams = false;
        bool mbDiscSearch = false; // "ROM Runtime Load"
    };

    // ---- the program ----
    // The program's arguments as one command line: joined by single blanks, an
    // argument that is empty or holds a blank, tab or line end in double quotes.
    static std::string CommandLineOf(int argc, const char* const* argv);
    // The entry: refuses to start without a renderer ("Please install Direct3D.\n",
    // result 0), records the program file's path and runs Main, which ends the process.
    static int WinMain(const char* commandLine);
    // Start-up, engine run and shutdown while a restart is requested; then the end
    // of the process with exit code 0 (1 when a headless run ended for a failed
    // script). A headless run shows the scripts' reports on standard error.
    [[noreturn]] static void Main(const char* commandLine);
    // Start-up; true (a start-up that cannot go on ends the process inside).
    static bool Init(const char* commandLine);
    // One engine run: the pending command, or the window and the message loop.
    static int Run();
    // Makes `text` the pending command and runs the engine (the engine commands).
    static int RunCommandText(const char* text);
    static void CreateWindowAndDevices();
    // True when nobody sees the game window (the headless platform stands behind it).
    static bool IsHeadlessRun();
    // A script ended in an error (`what` names it, see ScriptManager::SetScriptFailureHandler),
    // or the command line named no script or an unknown command: a headless run,
    // which nobody could end otherwise, ends after the frame with exit code 1; a
    // windowed run keeps its window. Main makes it the script host's failure handler.
    static void OnScriptFailed(const String& what);
    // The end of a headless run, after the frame, with exit code 1: `why` on "ScriptError"
    // (once: a later end in the same run says nothing). A windowed run goes on.
    static void EndHeadlessRun(const String& why);
    // In a headless run: true (the run ended, see EndHeadlessRun) once nothing in the
    // game has been able to act for a second of its clock (no input is left to come and
    // no subsystem can still call a script or change what a script waits for, see
    // Seams::SomethingCanAct), or once the game has run the ceiling's time of the clock
    // past its last scheduled input.
    static bool CheckStalled();
    // The ceiling's setting: seconds of game time, 0 for none.
    static constexpr const char* kHeadlessCeilingSetting = "VQ_HEADLESS_CEILING";
    // The wall-clock limit of a headless run's pieces of work (the start-up, a frame, the
    // shutdown; core/WorkWatch.h): seconds, 0 for none. Main starts the watch for a
    // headless run and ends it with the run.
    static constexpr const char* kHeadlessFrameLimitSetting = "VQ_HEADLESS_FRAME_LIMIT";
    // The least the start-up may take under that limit: the limit is set for a frame, and the
    // start-up's own work (a sanitized build's most of all, on a loaded machine) takes longer
    // than a frame's.
    static constexpr double kStartUpLeastSeconds = 60.0;
    static void StartFrameWatch();
    // In a headless run: true (the run ended, see EndHeadlessRun) once a piece of work has
    // overrun the limit.
    static bool CheckFrameLimit();
    // Set by OnScriptFailed until the next start-up: the message loop quits.
    static bool IsRunEndRequested();
    // The boxes of the code (the first one's text followed by `detail` when given),
    // then the end of the process with exit code 1.
    [[noreturn]] static void FatalErrorBox(int code, const String& detail = String());
    static void Shutdown();

    // ---- message loop and frame loop ----
    // Once until the teardown; the teardown switches the assertion report off.
    static void InitMessageLoop();
    static void ShutdownMessageLoop();
    // Frames and messages until a quit is accepted; 1.
    static int MessageLoop();
    // Takes the queued messages (auto-repeated key-downs dropped) up to and
    // including a quit, which is answered by OnQuitMessage.
    static void PumpMessages();
    // Whether a quit goes through. While quitting is not allowed, the first quit
    // of the process runs the "Engine Quit Override" script function; quits are
    // then refused until a script calls EngineQuit, or no game window remains.
    // A first quit that comes while the script state is about to be replaced (a
    // pending script or saved game's load) is refused and asked again of the next
    // state, once the frame that loads it has run.
    static bool OnQuitMessage();
    // Shows or hides the system cursor; the state now.
    static bool ShowCursor(bool show);
    static bool IsSystemCursorShown();
    // One frame: timing, injected input, the third frame's window and splash
    // steps, the memory check, then every subsystem's update while the frame
    // time is positive. False when the game window is gone or hidden.
    static bool Loop();
    // Kept when 0 < scale < 10, 10 from 10 up, else 0; the frame-time history
    // restarts.
    static void SetTimeScale(float scale);
    // The system cursor shown and the quit override not yet run (a test's fresh process).
    static void ResetLoopState();

    // ---- resource locations and preferences ----
    // Mounts the project folder (ending in '\\'), its "Pack\\" (missing: fatal code 2),
    // "Localized\\", and builds the preference chain.
    static bool SetupResourceLocations(const String& projectFolder);
    static void DisableLanguageFolders();
    static void BindPreferenceCallbacks();
    // With "ROM Runtime Load": mounts "Pack\\" of the disc drives; asks for a disc
    // until one has it or the player cancels (the end of the process, code 1).
    static void SearchDiscForPack();
    // Writes the keys of "prefs.prop" that the user's file or a default file defines
    // into the user's file.
    static void SavePrefs();
    // "tool_voice.prop" with its defaults, where the tools' defaults files go
    // (resource/ToolPreferencesFile.h).
    static void WriteDefaultVoiceToolPrefs();

    // ---- accessors ----
    static GameEngine* Get() { return spEngine; }
    // Copies the preference handle into `out` (empty without an application object).
    static Handle<PropertySet>& GetPrefs(Handle<PropertySet>& out);
    static Handle<PropertySet> Prefs();
    // The script function a refused quit runs: "Engine Quit Override" of the preference
    // set with its parents (armed by start-up and read at quit from the same set).
    static String GetQuitOverrideFunction();
    static float GetTimedTextMinSeconds();
    static float GetTimedTextSecondsPerLetter();
    static int GetScratchBufferSize() { return kScratchBufferSize; }
    // The shared scratch buffer (core/ScratchBlock.h): acquired, given back, busy.
    static char* AcquireScratchBuffer() { return ScratchBuffer::Acquire(); }
    static void ReleaseScratchBuffer(char* buffer) { ScratchBuffer::Release(buffer); }
    static bool IsScratchBufferBusy() { return ScratchBuffer::IsBusy(); }
    static bool AlwaysTrue() { return true; }
    // Longer names are cut to 15 characters.
    static void SetCompanyName(const char* name);
    static const char* GetCompanyName();
    static const char* GetProjectName();
    static void SetExecutablePath(const char* path);
    static const char* GetExecutablePath();
    static bool GetChoreGroupFilterIncludesNonskeleton();
    static void SetChoreGroupFilterIncludesNonskeleton(bool on);
    static void RequestRestart();
    static bool IsRestartRequested();
    static bool IsQuitAllowed();
    static void SetQuitAllowed(bool allowed);
    static const KeptPreferences& GetKeptPreferences();
    // Back to the initial kept values (a test's fresh start).
    static void ResetKeptPreferences();

    GameWindow& GetGameWindow() { return mGameWindow; }
    FileSysBase* GetFileSystem() const { return mpFileSystem; }
    const std::list<DirectoryWin32*>& GetResourceLocations() const { return mResourceLocations; }
    const char* GetCommandText() const { return mpCommandText; }
    bool IsGameDataFound() const { return mbGameDataFound; }
    int GetRunResult() const { return miRunResult; }
    ObjCache& GetObjCache() { return mObjCache; }

    struct MessageLoopState {
        bool mbInitialised = false;
        bool mbShutDown = false;
        bool mbQuitAccepted = false;
    };

    const char* mpCommandText = nullptr;
    bool mbGameDataFound = false;
    bool mbChoreGroupFilterIncludesNonskeleton = true;
    int miRunResult = 0;
    DCArray<String> mCommandArgs;
    MessageLoopState mMessageLoop;
    ConsoleBase mConsole;
    std::list<DirectoryWin32*> mResourceLocations; // owned; deleted by shutdown
    FileSysBase* mpFileSystem = nullptr;           // owned
    ObjCache mObjCache;
    HandleLock<PropertySet> mhPrefs;
    GameWindow mGameWindow;

private:
    GameEngine() = default;
    ~GameEngine() = default;
    GameEngine(const GameEngine&) = delete;
    GameEngine& operator=(const GameEngine&) = delete;

    // A folder created, kept in mResourceLocations and mounted at the front.
    DirectoryWin32* MountFolder(const String& path, bool scan);
    // The project folder's own "prefs.prop" (the user's preferences).
    static String UserPrefsPath();

    static GameEngine* spEngine;
    // The command line of this process's start-up (kept: the engine run uses it).
    static String sCommandLine;
};
