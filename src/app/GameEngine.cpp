#include "app/GameEngine.h"

#include "anim/IntrinsicCreators.h"
#include "app/AssertionReport.h"
#include "app/Cursor.h"
#include "app/GameEngineCommand.h"
#include "app/GameWindow_GameMode.h"
#include "app/StartupTypes.h"
#include "core/BlowfishCipher.h"
#include "core/EngineHeap.h"
#include "core/Seams.h"
#include "core/WorkWatch.h"
#include "language/LanguageDatabase.h"
#include "language/SQLTextDatabase.h"
#include "media/AudioChannels.h"
#include "movement/Physics.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "platform/MessageBoxes.h"
#include "platform/PlatformDevices.h"
#include "platform/PlatformFolder.h"
#include "platform/PlatformProcess.h"
#include "platform/WindowSystem.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySet.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"

#include <cstring>
#include <iterator>
#include <thread>

GameEngine* GameEngine::spEngine = nullptr;
String GameEngine::sCommandLine;

namespace {

bool gRestartRequested = false;
bool gQuitAllowed = true;
// Set when a script failed in a headless run: the run ends, the process with this
// exit code.
bool gRunEndRequested = false;
int gExitCode = 0;
char gCompanyName[GameEngine::kCompanyNameSize] = "";
char gProjectName[1] = "";
String gExecutablePath;

constexpr const char* kCompanyName = "Velquist Games";
constexpr const char* kDefaultCommand = "LoadScript _boot.lua";

const char* const kFatalTexts[] = {
    "Could not initialize Direct3D.\nMake sure you have current video drivers and\nclose any other applications "
    "that might be running.\n",
    "Could not initialize Audio Hardware.\nMake sure you have current audio drivers and\nclose any other "
    "applications that might be running.\n",
    "Could not load game data!\nMake sure you are running the application from the\ndirectory it was installed "
    "to.\n",
};

// A float preference, `fallback` without an application object, a loadable
// preference set or the key.
float PrefsFloat(const char* key, float fallback) {
    Handle<PropertySet> prefs = GameEngine::Prefs();
    PropertySet* set = PropertySet::Resolve(prefs);
    float value = fallback;
    if (set) set->GetKeyValue<float>(String(key), value, true);
    return value;
}

// Runs the engine on a thread of its own and waits for it.
void RunOnOwnThread() {
    std::thread run([] { GameEngine::Run(); });
    run.join();
}

} // namespace

// ---------------------------------------------------------------------------
// The program

int GameEngine::WinMain(const char* commandLine) {
    PlatformSystemStart();
    if (!PlatformCanRender()) {
        ShowMessageBox(0, "Please install Direct3D.\n", kCompanyName, MB_TASKMODAL);
        return 0;
    }
    SetExecutablePath(PlatformExecutablePath().c_str());
    Main(commandLine);
}

std::string GameEngine::CommandLineOf(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i] ? argv[i] : "";
        if (i > 1) line += ' ';
        if (argument.empty() || argument.find_first_of(" \t\n\r") != std::string::npos)
            line += '"' + argument + '"';
        else
            line += argument;
    }
    return line;
}

void GameEngine::Main(const char* commandLine) {
    // With the console off by default, a headless run would otherwise end (or hang)
    // without a word on why its script failed.
    const bool headless = IsHeadlessRun();
    const int reportsBefore = GetScriptErrorReportCount();
    SetScriptReportsShown(headless);
    // The key is chosen now, so a malformed VQ_CIPHER_KEY is said first, where it is
    // seen, not on the first read of an archive or script it makes unreadable.
    BlowfishCipher::DefaultKey();
    ScriptManager::SetScriptFailureHandler(&OnScriptFailed);
    // The watch ends with the run, also when a test's exit leaves by throwing.
    struct WatchEnd {
        ~WatchEnd() { WorkWatch::Stop(); }
    } watchEnd;
    StartFrameWatch();
    do {
        WorkWatch::Begin("the start-up", -1, kStartUpLeastSeconds);
        if (Init(commandLine)) {
            const char* text = commandLine && *commandLine ? commandLine : kDefaultCommand;
            const bool ownThread = FindCommandRunsOwnThread(text);
            spEngine->mpCommandText = text;
            WorkWatch::Begin("the engine command");
            if (ownThread)
                RunOnOwnThread();
            else
                Run();
        }
        WorkWatch::Begin("the shutdown");
        Shutdown();
    } while (gRestartRequested);
    // The shutdown's overrun (its close of the script state runs the game's finalizers).
    CheckFrameLimit();
    WorkWatch::Stop();
    // A mistake reported on "ScriptError" that let the game play on still fails the
    // run: a test must be able to trust the exit code alone.
    const int reports = GetScriptErrorReportCount() - reportsBefore;
    if (headless && gExitCode == 0 && reports > 0) {
        ConsoleReportf(0, "ScriptError", "%d report%s on ScriptError in this run: the headless run ends with exit code 1",
                       reports, reports == 1 ? "" : "s");
        gExitCode = 1;
    }
    PlatformSystemStop();
    PlatformExitProcess(gExitCode);
}

bool GameEngine::Init(const char* commandLine) {
    gRestartRequested = false;
    SetCompanyName(kCompanyName);
    if (spEngine) return true;

    spEngine = new GameEngine;
    GameEngine& engine = *spEngine;
    gRunEndRequested = false;
    gExitCode = 0;
    engine.mpFileSystem = new FileSysBase;
    engine.mbGameDataFound = false;
    engine.mbChoreGroupFilterIncludesNonskeleton = true;
    // Kept: the engine run reads the text after the caller's line may be gone.
    sCommandLine = commandLine ? commandLine : "";
    engine.mpCommandText = commandLine ? sCommandLine.c_str() : nullptr;
    SetAssertionReportEnabled(true);
    ConsoleBase::SetGlobal(&engine.mConsole);

    String workingFolder(PlatformWorkingFolder().c_str());
    if (workingFolder.empty() || workingFolder.back() != '\\') workingFolder += '\\';

    InstallIntrinsicOperations();
    InstallIntrinsicCreators();
    DescribeStartupTypes();
    // Older than every physics move, so that it removes a finished one in the
    // frame it finishes.
    Physics::Manager::Get();

    // The in-memory preference set; its serialisation writes nothing, the user's
    // values go out through "game_prefs.prop".
    MetaClassDescription* setClass = GetMetaClassDescription<PropertySet>();
    auto* prefs = static_cast<PropertySet*>(setClass->New());
    engine.mhPrefs = Handle<PropertySet>(engine.mObjCache.Create(String("prefs.prop"), prefs, setClass));
    prefs->mPropertyFlags.mFlags |= PropertySet::eNotSerialized;

    const String currentProject("Current Project");
    String project;
    prefs->GetKeyValue<String>(currentProject, project, true);
    if (project.empty()) {
        prefs->SetKeyValue<String>(currentProject, workingFolder, true);
        prefs->GetKeyValue<String>(currentProject, project, true);
    }

    SetupResourceLocations(project);
    BindPreferenceCallbacks();
    SQLTextDatabase::Reset();
    Seams::LoadModuleHandles();

    if (engine.mbGameDataFound && (!engine.mpCommandText || std::strlen(engine.mpCommandText) <= 1)) {
        prefs->CallAllKeyCallbacks();
        SearchDiscForPack();
    }

    Seams::DialogManagerInitialize();
    ScriptManager::Initialize();
    RegisterCommandBuilders();
    Seams::InitGameLogicProperties();
    Seams::RegisterDialogElementClasses();
    CreateWindowAndDevices();
    ScriptManager::RunProjectScript();
    ScriptManager::DoSystemFile();
    LanguageSQLStartup();

    // From now on a quit request first runs the override. Armed by the name alone: the
    // function is looked up when the quit comes, as every callback a game names is, so
    // that a name that holds none then (a typo) is said rather than the quit going
    // through in silence.
    if (!GetQuitOverrideFunction().empty()) gQuitAllowed = false;
    return true;
}

int GameEngine::Run() {
    InitMessageLoop();
    if (GameEngine* engine = spEngine) {
        const char* text = engine->mpCommandText;
        if (text && std::strlen(text) > 1) {
            if (!ParseAndRunCommand(text, engine->mCommandArgs))
                ShowMessageBox(0, text, "Command Line Error", MB_ICONEXCLAMATION);
        } else {
            CreateWindowAndDevices();
            WindowSystem::Get().Show(engine->mGameWindow.GetHandle(), SW_SHOWNORMAL);
            ShowCursor(false);
        }
    }
    // A nested run may have ended the application object.
    GameEngine* engine = spEngine;
    if (!engine) return 1;
    const int result = MessageLoop();
    Seams::ResetSceneState();
    if (engine->mGameWindow.HasWindow()) engine->mGameWindow.Destroy();
    engine->miRunResult = result;
    return result;
}

int GameEngine::RunCommandText(const char* text) {
    const bool ownThread = text && FindCommandRunsOwnThread(text);
    if (spEngine) spEngine->mpCommandText = text;
    if (!ownThread) return Run();
    RunOnOwnThread();
    return spEngine ? spEngine->miRunResult : 1;
}

void GameEngine::CreateWindowAndDevices() {
    GameEngine* engine = spEngine;
    if (!engine || engine->mGameWindow.HasWindow()) return;
    engine->mGameWindow.Create(0, PlatformRect{30, 30, 830, 630}, "Game Window");
    const WindowHandle window = engine->mGameWindow.GetHandle();
    // Until the renderer exists its seam succeeds.
    if (!Seams::CreateRenderDevice.CallOr(true, window)) FatalErrorBox(eFatal_Direct3D);
    if (!InitAudioDevice(window)) FatalErrorBox(eFatal_Audio);
}

bool GameEngine::IsHeadlessRun() { return !WindowSystem::Get().HasDisplay(); }

void GameEngine::OnScriptFailed(const String& what) {
    EndHeadlessRun(String(what).append(" failed: the headless run ends with exit code 1"));
}

void GameEngine::EndHeadlessRun(const String& why) {
    // One end is enough: the errors that follow in the same frame have their own reports.
    if (!IsHeadlessRun() || gRunEndRequested) return;
    ConsoleReport(0, "ScriptError", why);
    gRunEndRequested = true;
    gExitCode = 1;
}

bool GameEngine::IsRunEndRequested() { return gRunEndRequested; }

void GameEngine::FatalErrorBox(int code, const String& detail) {
    const bool known = code >= 0 && code < int(std::size(kFatalTexts));
    String text(known ? kFatalTexts[code] : "");
    if (!detail.empty()) text.append(detail).append("\n");
    ShowMessageBox(0, text.c_str(), "Error", MB_TASKMODAL);
    ShowMessageBox(0, "Unfortunately, this error cannot be recovered.", "Error", MB_TASKMODAL);
    PlatformExitProcess(1);
}

void GameEngine::Shutdown() {
    Seams::ResetSceneState();
    AllowCurrentLanguageDatabasePurge();
    Seams::InputMapperDeactivateAll();
    Seams::PlaybackControllerStopAll();
    Seams::RendererReleaseDeviceResources();
    ReleaseCursorResources();
    DeleteCommandBuilders();
    Seams::DialogManagerClearAll();
    WorkWatch::Doing("the script state's close (the game's finalizers)");
    ScriptManager::Shutdown();
    WorkWatch::Doing(nullptr);
    Seams::ClearRuntimeProperties();
    // What a loaded save still had to place belongs to this run: a game started
    // again in the process would carry it into its own saves.
    Seams::ForgetLoadedSaveGame();
    if (spEngine) Seams::DialogManagerShutdown();
    Seams::ReleaseGameLogicProperties();
    Seams::ActingShutdown();
    Seams::PlaybackControllerCollectUnreferenced();
    ReleaseCurrentLanguageDatabase();
    Seams::ReleaseModuleHandles();

    if (GameEngine* engine = spEngine)
        if (GameWindow_GameMode* mode = engine->GetGameWindow().GetGameMode())
            if (GameWindow_MovieMode* movies = mode->GetMovieMode()) movies->GetPlayback().Release();

    if (gpObjCache) {
        if (GameEngine* engine = spEngine) {
            if (PropertySet* prefs = PropertySet::Resolve(engine->mhPrefs)) {
                prefs->SetKeyValue<float>(String("Timed Text Seconds Per Letter"), 0.075f, true);
                prefs->SetKeyValue<float>(String("Timed Text Min Seconds"), 1.0f, true);
            }
            SavePrefs();
            engine->mhPrefs = Handle<PropertySet>();
        }
        gpObjCache->Shutdown();
    }

    if (GameEngine* engine = spEngine) {
        ShutdownMessageLoop();
        // The run kept the working folder in Pack/; the process gets back the folder it
        // started the run from.
        const String project = engine->mpFileSystem->GetSpecialDirectoryPath(FileSysBase::kProjectFolder);
        if (!project.empty()) PlatformFolder::Enter(std::string_view(project.c_str(), project.size()));
        delete engine->mpFileSystem;
        engine->mpFileSystem = nullptr;
        for (DirectoryWin32* location : engine->mResourceLocations) delete location;
        engine->mResourceLocations.clear();
        delete engine;
    }
    spEngine = nullptr;
    Seams::PlaybackControllerCollectUnreferenced();
    Seams::RendererShutdown();
    ReleaseDirectSound();
    MetaClassDescription::ShutdownAll();
}

// ---------------------------------------------------------------------------
// Accessors

Handle<PropertySet>& GameEngine::GetPrefs(Handle<PropertySet>& out) {
    out = spEngine ? static_cast<const Handle<PropertySet>&>(spEngine->mhPrefs) : Handle<PropertySet>();
    return out;
}

Handle<PropertySet> GameEngine::Prefs() {
    Handle<PropertySet> prefs;
    return GetPrefs(prefs);
}

String GameEngine::GetQuitOverrideFunction() {
    Handle<PropertySet> prefs = Prefs();
    String name;
    if (PropertySet* set = PropertySet::Resolve(prefs)) set->GetKeyValue<String>(String("Engine Quit Override"), name, true);
    return name;
}

float GameEngine::GetTimedTextMinSeconds() { return PrefsFloat("Timed Text Min Seconds", 1.0f); }

float GameEngine::GetTimedTextSecondsPerLetter() { return PrefsFloat("Timed Text Seconds Per Letter", 0.075f); }


void GameEngine::SetCompanyName(const char* name) {
    // The buffer holds 15 characters: longer names are cut.
    std::strncpy(gCompanyName, name ? name : "", kCompanyNameSize - 1);
    gCompanyName[kCompanyNameSize - 1] = '\0';
}

const char* GameEngine::GetCompanyName() { return gCompanyName; }

const char* GameEngine::GetProjectName() {
    gProjectName[0] = '\0';
    return gProjectName;
}

void GameEngine::SetExecutablePath(const char* path) { gExecutablePath = path ? path : ""; }

const char* GameEngine::GetExecutablePath() { return gExecutablePath.c_str(); }

bool GameEngine::GetChoreGroupFilterIncludesNonskeleton() {
    return !spEngine || spEngine->mbChoreGroupFilterIncludesNonskeleton;
}

void GameEngine::SetChoreGroupFilterIncludesNonskeleton(bool on) {
    if (spEngine) spEngine->mbChoreGroupFilterIncludesNonskeleton = on;
}

void GameEngine::RequestRestart() { gRestartRequested = true; }

bool GameEngine::IsRestartRequested() { return gRestartRequested; }

bool GameEngine::IsQuitAllowed() { return gQuitAllowed; }

void GameEngine::SetQuitAllowed(bool allowed) { gQuitAllowed = allowed; }
