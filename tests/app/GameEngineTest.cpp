// Start-up, the engine run and shutdown of the application object, with its resource
// locations and preference chain, on the headless platform in a game folder of its own.
#include "app/AssertionReport.h"
#include "app/GameEngine.h"
#include "app/GameEngineCommand.h"
#include "core/Console.h"
#include "core/Periodic.h"
#include "core/FrameClock.h"
#include "core/Seams.h"
#include "language/LanguageDatabase.h"
#include "media/AudioChannels.h"
#include "platform/audio/AudioDevice.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "platform/PlatformDevices.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/PropertySet.h"
#include "scene/GameLogic.h"
#include "script/ScriptManager.h"
#include "support/HeadlessPlatform.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

namespace fs = std::filesystem;

namespace {

std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

void RegisterValueOperations() {
    RegisterIntrinsicSerialize();
    RegisterIntrinsicConvertFrom();
    RegisterIntrinsicEquivalence();
}

// Collects the lines scripts print (or the reports on another channel) while it lives.
class PrintedLines {
public:
    explicit PrintedLines(const char* channel = "ScriptOutput") : mOld(SetConsoleReportWatcher(&Record)) {
        Lines().clear();
        Channel() = channel;
    }
    ~PrintedLines() { SetConsoleReportWatcher(mOld); }
    PrintedLines(const PrintedLines&) = delete;
    PrintedLines& operator=(const PrintedLines&) = delete;
    const std::vector<std::string>& Get() const { return Lines(); }

private:
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static std::string& Channel() {
        static std::string channel;
        return channel;
    }
    static void Record(int, const char* channel, const String& text) {
        if (channel && channel == Channel()) Lines().emplace_back(text.c_str(), text.size());
    }
    ConsoleReportWatcher mOld;
};

using Fill = std::function<void(PropertySet&)>;

template <class T>
Fill Key(const char* key, T value) {
    return [=](PropertySet& set) { set.SetKeyValue<T>(String(key), value, true); };
}

class GameEngineTest : public HeadlessPlatform {
protected:
    void SetUp() override {
        HeadlessPlatform::SetUp();
        GameEngine::ResetKeptPreferences();
        GameEngine::SetQuitAllowed(true);
        GameEngine::ResetLoopState();
        ResetFrameClock();
        Log().clear();
        mGame = mTemp.MakeFolder("game");
        mProject = mGame.string() + "\\";
    }
    void TearDown() override {
        if (GameEngine::Get()) GameEngine::Shutdown();
        SetAssertionReportEnabled(false);
        SetPlatformCanRenderOverride(-1);
        SetPlatformDiscDriveRootsOverride(nullptr);
        GameEngine::ResetKeptPreferences();
        GameEngine::SetQuitAllowed(true);
        GameEngine::ResetLoopState();
        // GameEngine::Main sets these for its process, which ends with it; here the
        // process goes on, and a later case's game (started without Main) would have a
        // script's mistake end its run, the quit override no longer asked.
        ScriptManager::SetScriptFailureHandler(nullptr);
        SetScriptReportsShown(false);
        // A script load a game asked for that no frame took (at time scale 0) is not
        // a later case's.
        ScriptManager::SetPendingScript(String(), false);
        ResetFrameClock();
        fs::current_path(mTemp.Path());
        HeadlessPlatform::TearDown();
    }

    // Makes `schedule` the game's input schedule, read as the engine's start-up reads
    // it, with the frame loop as a new process finds it.
    void ScheduleInput(const std::string& schedule) {
        mTemp.Write("game/schedule.txt", schedule);
        setenv("VQ_INPUT_SCHEDULE", (mGame / "schedule.txt").c_str(), 1);
        HeadlessPlatform::ResetAll();
        const bool loaded = HeadlessInput::Get().LoadFromSetting();
        unsetenv("VQ_INPUT_SCHEDULE");
        ASSERT_TRUE(loaded);
        ResetFrameClock();
        GameEngine::ResetLoopState();
        GameEngine::SetQuitAllowed(true);
    }

    // Writes a ".prop" file of the given keys into `folder` (below the game folder).
    void WriteProp(const std::string& folder, const char* name, std::vector<Fill> keys) {
        RegisterValueOperations();
        const fs::path dir = mGame / folder;
        fs::create_directories(dir);
        {
            ObjCache cache;
            FileSysBase files;
            DirectoryWin32 root(String((dir.string() + "\\").c_str()), false);
            files.AddRoot(&root, true);
            PropertySet set;
            for (const Fill& key : keys) key(set);
            MetaStream stream;
            ASSERT_TRUE(stream.Open(String((dir.string() + "\\" + name).c_str()), MetaStream::eMode_Write));
            PerformSerialize(&set, GetMetaClassDescription<PropertySet>(), stream);
            ASSERT_TRUE(stream.Close());
            files.RemoveRoot(&root);
            cache.Shutdown();
        }
        PropertySet::UpdateAll();
    }

    // An own key of the user's file, read back after the engine has gone.
    template <class T>
    bool ReadUserKey(const char* key, T& out) {
        RegisterValueOperations();
        ObjCache cache;
        bool found = false;
        {
            PropertySet set;
            MetaStream stream;
            if (stream.OpenPath(String((mProject + "prefs.prop").c_str()))) {
                PerformSerialize(&set, GetMetaClassDescription<PropertySet>(), stream);
                EXPECT_FALSE(stream.HasFailed());
                stream.Close();
                found = set.GetKeyValue<T>(String(key), out, false);
            }
        }
        cache.Shutdown();
        PropertySet::UpdateAll();
        return found;
    }

    void Start(const char* commandLine) {
        fs::current_path(mGame);
        ASSERT_TRUE(GameEngine::Init(commandLine));
        ASSERT_NE(GameEngine::Get(), nullptr);
    }

    // Runs `step` and answers the exit code it ended the process with (-1: none).
    static int ExitCodeOf(const std::function<void()>& step) {
        try {
            step();
        } catch (const ProcessExited& exit) {
            return exit.code;
        }
        return -1;
    }

    static PropertySet& Prefs() { return *PropertySet::Resolve(GameEngine::Prefs()); }
    static std::vector<HeadlessMessageBoxes::Shown> Boxes() { return HeadlessMessageBoxes::Instance().GetShown(); }

    TempFolder mTemp;
    fs::path mGame;
    std::string mProject;
};

} // namespace

TEST_F(GameEngineTest, AProjectWithoutPackEndsWithTheFatalBoxesAndWritesNothing) {
    fs::current_path(mGame);
    EXPECT_EQ(ExitCodeOf([] { GameEngine::Init(""); }), 1);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Error");
    // The folder it looked in follows the text.
    EXPECT_EQ(boxes[0].text, "Could not load game data!\nMake sure you are running the application from the\n"
                             "directory it was installed to.\nIt was looked for in \"" +
                                 mProject + "Pack\\\".\n");
    EXPECT_EQ(boxes[0].style, MB_TASKMODAL);
    EXPECT_EQ(boxes[1].caption, "Error");
    EXPECT_EQ(boxes[1].text, "Unfortunately, this error cannot be recovered.");
    EXPECT_FALSE(GameEngine::Get()->IsGameDataFound());
    GameEngine::Shutdown();
    EXPECT_TRUE(fs::is_empty(mGame));
}

TEST_F(GameEngineTest, DefaultsAndTheUserFileFormThePreferenceChainAndShutdownWritesBack) {
    WriteProp("Pack/Properties/Preferences", "prefs_project.prop",
              {Key("Volume Voice", 0.9f), Key("Timed Text Min Seconds", 2.0f),
               Key("Timed Text Seconds Per Letter", 0.1f)});
    WriteProp("Pack/Properties/Preferences", "prefs_gamewindow.prop", {Key("Windowed", true)});
    // The game's data may hold a "prefs.prop" of its own: it is not the user's.
    WriteProp("Pack", "prefs.prop", {Key("Volume Voice", 0.1f)});
    const std::string packPrefs = TempFolder::Read(mGame / "Pack" / "prefs.prop");

    Start("Run");
    EXPECT_TRUE(fs::exists(mGame / "prefs.prop")) << "the user file is made at start-up";
    EXPECT_TRUE(GameEngine::Get()->IsGameDataFound());
    PropertySet& prefs = Prefs();
    EXPECT_TRUE(prefs.mPropertyFlags.mFlags & PropertySet::eNotSerialized);
    String project;
    EXPECT_TRUE(prefs.GetKeyValue<String>(String("Current Project"), project, false));
    EXPECT_EQ(std::string(project.c_str()), mProject);
    ASSERT_EQ(prefs.mParentList.size(), 1u);
    EXPECT_EQ(prefs.mParentList.front().GetObjectName(), "game_prefs.prop");
    PropertySet& user = *PropertySet::Resolve(prefs.mParentList.front());
    std::vector<std::string> defaults;
    for (const Handle<PropertySet>& parent : user.mParentList) defaults.push_back(parent.GetObjectName().c_str());
    std::sort(defaults.begin(), defaults.end());
    EXPECT_EQ(defaults, (std::vector<std::string>{"prefs_gamewindow.prop", "prefs_project.prop"}));
    EXPECT_FLOAT_EQ(GameEngine::GetTimedTextMinSeconds(), 2.0f);
    EXPECT_FLOAT_EQ(GameEngine::GetTimedTextSecondsPerLetter(), 0.1f);
    float voice = 0;
    EXPECT_TRUE(prefs.GetKeyValue<float>(String("Volume Voice"), voice, true));
    EXPECT_FLOAT_EQ(voice, 0.9f) << "the defaults, not the game data's prefs.prop";

    prefs.SetKeyValue<float>(String("Volume Voice"), 0.3f, true);
    prefs.SetKeyValue<int>(String("Made Up Key"), 5, true);
    GameEngine::Shutdown();
    EXPECT_EQ(GameEngine::Get(), nullptr);
    EXPECT_FLOAT_EQ(GameEngine::GetTimedTextMinSeconds(), 1.0f);
    EXPECT_FLOAT_EQ(GameEngine::GetTimedTextSecondsPerLetter(), 0.075f);

    float value = 0;
    EXPECT_TRUE(ReadUserKey<float>("Volume Voice", value));
    EXPECT_FLOAT_EQ(value, 0.3f);
    EXPECT_TRUE(ReadUserKey<float>("Timed Text Min Seconds", value));
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_TRUE(ReadUserKey<float>("Timed Text Seconds Per Letter", value));
    EXPECT_FLOAT_EQ(value, 0.075f);
    int made = 0;
    EXPECT_FALSE(ReadUserKey<int>("Made Up Key", made)) << "no file defines it";
    String text;
    EXPECT_FALSE(ReadUserKey<String>("Current Project", text));
    EXPECT_EQ(TempFolder::Read(mGame / "Pack" / "prefs.prop"), packPrefs);

    // The next start reads the user's value and its callbacks take it.
    Start("");
    EXPECT_FLOAT_EQ(GetAudioChannels().mVoice, 0.3f);
    EXPECT_FLOAT_EQ(GameEngine::GetTimedTextMinSeconds(), 1.0f);
}

TEST_F(GameEngineTest, OnlyAShortCommandLineRunsThePreferenceCallbacksAtStartUp) {
    // Start-up's own call only: creating the device calls every preference callback too.
    ScopedSeamFill device(Seams::CreateRenderDevice, +[](WindowHandle) { return true; });
    WriteProp("Pack/Properties/Preferences", "prefs_sound.prop",
              {Key("Volume Music", 0.2f), Key("Notebook Mode", true),
               Key("Chore Agent Group Filter Includes Nonskeleton", false)});
    for (const auto& [line, runs] : {std::pair{"", true}, std::pair{"x", true}, std::pair{"Run", false},
                                     std::pair{"LoadScript _boot.lua", false}}) {
        SCOPED_TRACE(line);
        GameEngine::ResetKeptPreferences();
        fs::remove(mGame / "prefs.prop"); // the last round's values
        Start(line);
        const GameEngine::KeptPreferences& kept = GameEngine::GetKeptPreferences();
        EXPECT_FLOAT_EQ(GetAudioChannels().mMusic, runs ? 0.2f : 0.5f);
        EXPECT_EQ(kept.mbNotebookMode, runs);
        EXPECT_FLOAT_EQ(GetAudioChannels().mSound, 0.5f) << "no file defines it";
        EXPECT_EQ(GameEngine::GetChoreGroupFilterIncludesNonskeleton(), !runs);
        // A later change reaches its callback at the next dispatch.
        Prefs().SetKeyValue<float>(String("Volume Music"), 0.7f, true);
        PropertySet::UpdateAll();
        EXPECT_FLOAT_EQ(GetAudioChannels().mMusic, 0.7f);
        GameEngine::Shutdown();
    }
}

TEST_F(GameEngineTest, LanguageFoldersAreDisabledAndTheQuitOverrideIsArmed) {
    mTemp.Write("game/Pack/Localized/english/line.txt", "en");
    mTemp.Write("game/Pack/Localized/french/line.txt", "fr");
    mTemp.Write("game/Pack/project.lua", "function OnQuit() end notAFunction = 1");
    WriteProp("Pack/Properties/Preferences", "prefs_project.prop",
              {Key("Project Script", String("project.lua")), Key("Engine Quit Override", String("OnQuit"))});
    Start("Run");
    EXPECT_FALSE(GameEngine::IsQuitAllowed());
    EXPECT_EQ(GameEngine::GetQuitOverrideFunction(), "OnQuit");

    FileSysBase& files = *GameEngine::Get()->GetFileSystem();
    FileSys_Directory* localized = files.GetFirstRoot();
    ASSERT_NE(localized, nullptr);
    EXPECT_EQ(FileSys_Directory::ComparablePath(localized->GetPath()),
              FileSys_Directory::ComparablePath(String((mProject + "Pack\\Localized\\").c_str())));
    EXPECT_FALSE(localized->IsDisabled());
    for (const char* language : {"english\\", "french\\"}) {
        FileSys_Directory* folder = files.FindDirectory(String((mProject + "Pack\\Localized\\" + language).c_str()));
        ASSERT_NE(folder, nullptr) << language;
        EXPECT_TRUE(folder->IsDisabled()) << language;
    }
    EXPECT_FALSE(files.Exists(String("line.txt")));
    EXPECT_EQ(std::string(files.GetSpecialDirectoryPath(FileSysBase::kProjectFolder).c_str()), mProject);
    EXPECT_EQ(std::string(files.GetSpecialDirectoryPath(FileSysBase::kGameDataHome).c_str()), mProject + "Pack\\");
    EXPECT_EQ(GameEngine::Get()->GetResourceLocations().size(), 2u);
    GameEngine::Shutdown();

    // A name that holds no function arms it all the same: the quit looks the name up,
    // and says it when it holds none.
    WriteProp("Pack/Properties/Preferences", "prefs_project.prop",
              {Key("Project Script", String("project.lua")), Key("Engine Quit Override", String("notAFunction"))});
    GameEngine::SetQuitAllowed(true);
    Start("Run");
    EXPECT_FALSE(GameEngine::IsQuitAllowed());
}

TEST_F(GameEngineTest, ShutdownRunsItsStepsInOrder) {
    mTemp.MakeFolder("game/Pack");
    // Each step is recorded, then taken as it is, so that the shutdown is whole and
    // leaves nothing of the game (its dialog UI, say) to the tests after this one;
    // the steps a step takes itself are not the shutdown's and are not recorded.
    static int depth;
    depth = 0;
#define RECORD_AS(seam, record)                                      \
    static decltype(Seams::seam)::Function seam##Real;                \
    seam##Real = Seams::seam.GetFill();                               \
    ScopedSeamFill seam##Fill(Seams::seam, [] {                       \
        if (depth == 0) Log().push_back(record);                      \
        ++depth;                                                      \
        if (seam##Real) seam##Real();                                 \
        --depth;                                                      \
    })
#define RECORD(seam) RECORD_AS(seam, #seam)
    RECORD(ResetSceneState);
    RECORD(InputMapperDeactivateAll);
    RECORD(PlaybackControllerStopAll);
    RECORD(RendererReleaseDeviceResources);
    RECORD_AS(DialogManagerClearAll, GetCommandBuilders().mCount == 0 ? "DialogManagerClearAll" : "builders kept");
    RECORD_AS(ClearRuntimeProperties, ScriptManager::GetState() ? "out of order" : "ClearRuntimeProperties");
    RECORD(DialogManagerShutdown);
    // The game-logic handle lets go of its set before the cache shuts down.
    RECORD(ReleaseGameLogicProperties);
    RECORD(ActingShutdown);
    RECORD(PlaybackControllerCollectUnreferenced);
    // The sound device goes last.
    RECORD_AS(RendererShutdown, GetAudioDevice() ? "RendererShutdown" : "sound device gone");
    // The preferences are written and the cache shut down after the module handles.
    RECORD_AS(ReleaseModuleHandles, gpObjCache->Contains(String("prefs.prop")) && IsAssertionReportEnabled()
                                        ? "ReleaseModuleHandles"
                                        : "cache gone");
#undef RECORD
#undef RECORD_AS
    Start("Run");
    Log().clear();
    GameEngine::Shutdown();
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "ResetSceneState", "InputMapperDeactivateAll",
                         "PlaybackControllerStopAll", "RendererReleaseDeviceResources", "DialogManagerClearAll", // then the script host's shutdown:
                         "PlaybackControllerCollectUnreferenced", "PlaybackControllerCollectUnreferenced",
                         "ClearRuntimeProperties", "DialogManagerShutdown", "ReleaseGameLogicProperties",
                         "ActingShutdown", "PlaybackControllerCollectUnreferenced",
                         "ReleaseModuleHandles", "PlaybackControllerCollectUnreferenced",
                         "RendererShutdown"}));
    EXPECT_EQ(GetAudioDevice(), nullptr);
    EXPECT_EQ(GameEngine::Get(), nullptr);
    EXPECT_EQ(FileSysBase::Get(), nullptr);
    EXPECT_EQ(gpObjCache, nullptr);
    EXPECT_EQ(ScriptManager::GetState(), nullptr);
    EXPECT_FALSE(IsAssertionReportEnabled()) << "the message loop's teardown";
}

TEST_F(GameEngineTest, ThePreferredLanguageDatabaseIsCurrentUntilShutdownReleasesIt) {
    mTemp.Write("game/Pack/Localized/english/line.txt", "en");
    mTemp.Write("game/Pack/Localized/french/line.txt", "fr");
    {
        RegisterIntrinsicSerialize();  // start-up's, for the database written before it
        LanguageDatabase french;
        french.CreateResource(7)->SetText(String("Bonjour"));
        std::vector<uint8_t> bytes;
        MetaStream out;
        ASSERT_TRUE(out.OpenMemoryWrite(String("french.langdb"), &bytes));
        PerformSerialize(&french, GetMetaClassDescription<LanguageDatabase>(), out);
        ASSERT_TRUE(out.Close());
        mTemp.Write("game/Pack/french.langdb", std::string(bytes.begin(), bytes.end()));
    }
    WriteProp("Pack/Properties/Preferences", "prefs_language.prop",
              {Key("Game Language Database", String("french.langdb"))});
    Start("");
    static HandleObjectInfo* sRecord;
    sRecord = LanguageDatabase::GetCurrent().mpHandleObjectInfo;
    ASSERT_NE(sRecord, nullptr);
    ASSERT_EQ(sRecord->GetName(), String("french.langdb"));
    HandleObjectInfo* record = sRecord;
    EXPECT_TRUE(record->HasFlags(HandleObjectInfo::eNotPurgeable));
    FileSysBase& files = *GameEngine::Get()->GetFileSystem();
    EXPECT_FALSE(files.FindDirectory(String((mProject + "Pack\\Localized\\french\\").c_str()))->IsDisabled());
    EXPECT_TRUE(files.FindDirectory(String((mProject + "Pack\\Localized\\english\\").c_str()))->IsDisabled());
    const Handle<LanguageResource> line(String("7.langres"));
    ASSERT_NE(line.GetHandleObjectPointer(), nullptr);
    EXPECT_EQ(line->GetText(), String("Bonjour"));

    // Step 2 lets the cache purge it; step 14 releases it; the cache's shutdown destroys it.
    static std::vector<std::string> seen;
    seen.clear();
    ScopedSeamFill step3(Seams::InputMapperDeactivateAll, [] {
        seen.push_back(sRecord->HasFlags(HandleObjectInfo::eNotPurgeable) ? "kept" : "purgeable");
    });
    ScopedSeamFill step13(Seams::ActingShutdown, [] {
        seen.push_back(LanguageDatabase::GetCurrent().mpHandleObjectInfo ? "current" : "released early");
    });
    ScopedSeamFill step15(Seams::ReleaseModuleHandles, [] {
        seen.push_back(LanguageDatabase::GetCurrent().mpHandleObjectInfo ? "still current" : "released");
    });
    GameEngine::Shutdown();
    EXPECT_EQ(seen, (std::vector<std::string>{"purgeable", "current", "released"}));
}

TEST_F(GameEngineTest, AnUnwritableOrUnreadableUserFileIsReportedAndTheDefaultsServe) {
    WriteProp("Pack/Properties/Preferences", "prefs_sound.prop", {Key("Volume Music", 0.2f)});
    static std::vector<std::string> reports;
    reports.clear();
    struct Watch {
        ConsoleReportWatcher old = SetConsoleReportWatcher([](int, const char*, const String& text) {
            if (std::string(text.c_str(), text.size()).rfind("Preferences:", 0) == 0) reports.emplace_back(text.c_str(), text.size());
        });
        ~Watch() { SetConsoleReportWatcher(old); }
    } watch;
    // A folder in the file's place: it can be neither written nor read.
    mTemp.MakeFolder("game/prefs.prop");
    testing::internal::CaptureStderr();
    Start("");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("could not write"), std::string::npos);
    EXPECT_FLOAT_EQ(GetAudioChannels().mMusic, 0.2f);
    Prefs().SetKeyValue<float>(String("Volume Music"), 0.4f, true);
    GameEngine::Shutdown();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("could not write"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(mGame / "prefs.prop"));

    // A file that is no stream: reported, read as empty, written anew at shutdown.
    fs::remove(mGame / "prefs.prop");
    mTemp.Write("game/prefs.prop", "garbage");
    reports.clear();
    GameEngine::ResetKeptPreferences();
    testing::internal::CaptureStderr();
    Start("");
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("could not be read"), std::string::npos);
    EXPECT_FLOAT_EQ(GetAudioChannels().mMusic, 0.2f);
    Prefs().SetKeyValue<float>(String("Volume Music"), 0.4f, true);
    GameEngine::Shutdown();
    float music = 0;
    EXPECT_TRUE(ReadUserKey<float>("Volume Music", music));
    EXPECT_FLOAT_EQ(music, 0.4f);
}

TEST_F(GameEngineTest, TheProgramsArgumentsBecomeOneCommandLine) {
    const char* argv[] = {"vqengine", "LoadScript", "my game.lua", "", "a\tb", "x\"y"};
    EXPECT_EQ(GameEngine::CommandLineOf(6, argv), "LoadScript \"my game.lua\" \"\" \"a\tb\" x\"y");
    EXPECT_EQ(GameEngine::CommandLineOf(1, argv), "");
}

TEST_F(GameEngineTest, ASecondInitOnlyClearsTheRestartAndRewritesTheCompanyName) {
    mTemp.MakeFolder("game/Pack");
    Start("Run");
    GameEngine* engine = GameEngine::Get();
    EXPECT_STREQ(GameEngine::GetCompanyName(), "Velquist Games");
    GameEngine::SetCompanyName("A Much Longer Company Name");
    EXPECT_STREQ(GameEngine::GetCompanyName(), "A Much Longer C") << "15 characters kept";
    GameEngine::RequestRestart();
    EXPECT_TRUE(GameEngine::Init("Something Else"));
    EXPECT_FALSE(GameEngine::IsRestartRequested());
    EXPECT_STREQ(GameEngine::GetCompanyName(), "Velquist Games");
    EXPECT_EQ(GameEngine::Get(), engine);
    EXPECT_STREQ(engine->GetCommandText(), "Run");
    EXPECT_EQ(engine->GetResourceLocations().size(), 2u);
    EXPECT_STREQ(GameEngine::GetProjectName(), "");
}

TEST_F(GameEngineTest, AFailingRenderDeviceEndsWithItsFatalBoxAndAFailingSoundDeviceOnlyWithItsOwn) {
    mTemp.MakeFolder("game/Pack");
    const char* const kDirect3D = "Could not initialize Direct3D.\nMake sure you have current video drivers and\n"
                                  "close any other applications that might be running.\n";
    ScopedSeamFill render(Seams::CreateRenderDevice, +[](WindowHandle) { return false; });
    fs::current_path(mGame);
    EXPECT_EQ(ExitCodeOf([] { GameEngine::Init("Run"); }), 1);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, kDirect3D);
    EXPECT_EQ(boxes[1].text, "Unfortunately, this error cannot be recovered.");
    GameEngine::Shutdown();

    // The sound device's failure is no fatal one: start-up goes on without sound.
    HeadlessMessageBoxes::Instance().Reset();
    WindowSystem::Get().Reset();
    ScopedSeamFill renders(Seams::CreateRenderDevice, +[](WindowHandle w) { return w != 0; });
    AudioDevice::SetCreateFailure(AudioDevice::kErrAllocated);
    EXPECT_EQ(ExitCodeOf([] { GameEngine::Init("Run"); }), -1);
    AudioDevice::SetCreateFailure(0);
    boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unable to create audio device!  Audio device already in use."
                             "   Try shutting down all open programs.");
    EXPECT_EQ(boxes[0].caption, "Velquist Games");
    EXPECT_EQ(boxes[0].style, 0x2030u);
    EXPECT_EQ(GetAudioDevice(), nullptr);
    GameEngine::Shutdown();
}

namespace {
// Logs the game window's state at its first update, then closes the window.
struct WindowWatcher final : Periodic {
    void Update() override {
        if (mDone) return;
        mDone = true;
        GameWindow& window = GameEngine::Get()->GetGameWindow();
        PlatformRect rect;
        WindowSystem::Get().GetWindowRect(window.GetHandle(), rect);
        Log().push_back(WindowSystem::Get().GetTitle(window.GetHandle()) + " " + std::to_string(rect.left) + "," +
                        std::to_string(rect.top) + "-" + std::to_string(rect.right) + "," +
                        std::to_string(rect.bottom) + (WindowSystem::Get().IsVisible(window.GetHandle()) ? " visible" : "") +
                        (window.mbActive ? " active" : "") +
                        (GameEngine::IsSystemCursorShown() ? " cursor" : " no cursor"));
        WindowSystem::Get().Post(window.GetHandle(), WM_CLOSE, 0, 0);
    }
    bool mDone = false;
};
}  // namespace

TEST_F(GameEngineTest, TheGameWindowIsCreatedOnceAndTheRunShowsItUntilItCloses) {
    mTemp.MakeFolder("game/Pack");
    Start("x");
    GameWindow& window = GameEngine::Get()->GetGameWindow();
    ASSERT_TRUE(window.HasWindow());
    EXPECT_EQ(GameWindow::Get(), &window);
    const WindowHandle first = window.GetHandle();
    GameEngine::CreateWindowAndDevices();
    EXPECT_EQ(window.GetHandle(), first) << "one window, never two";

    WindowWatcher watcher;
    EXPECT_EQ(GameEngine::Run(), 1);
    // Creation titles the window from the preferences ("Velquist Games" without a name).
    EXPECT_EQ(Log(), (std::vector<std::string>{"Velquist Games 30,30-830,630 visible active cursor"}))
        << "the mouse is outside the window";
    EXPECT_FALSE(window.HasWindow()) << "closed";
    EXPECT_EQ(GameWindow::Get(), nullptr);
    EXPECT_EQ(GameEngine::Get()->GetRunResult(), 1);
    EXPECT_EQ(gFrameNumber, 3) << "a frame of time 0, the watcher's frame, the frame that finds no window";
}

TEST_F(GameEngineTest, TheMainFunctionRunsTheBootScriptToItsQuit) {
    mTemp.Write("game/Pack/_boot.lua", "print('booted') ThreadStart(function() Sleep(0.1) print('frame ' .. GetFrameNumber()) EngineQuit() end)");
    PrintedLines printed;
    fs::current_path(mGame);
    EXPECT_EQ(ExitCodeOf([] { GameEngine::Main(""); }), 0);
    EXPECT_EQ(GameEngine::Get(), nullptr) << "shut down";
    EXPECT_TRUE(Boxes().empty());
    // Frame 2 (the first with time) loads the script, and its threads' walk counts
    // the sleep down from there: 0.1 s is five frames of 0.02 s. The outer run's
    // frame then finds no window.
    EXPECT_EQ(printed.Get(), (std::vector<std::string>{"booted", "frame 6"}));
    EXPECT_EQ(gFrameNumber, 7);
}

// A display somebody sees (a stand-in for a real one); it closes the game window at frame 5.
struct SeenDisplay final : WindowBackend {
    PlatformRect FrameInsets(uint32_t, uint32_t) const override { return {}; }
    PlatformRect DesktopRect() const override { return HeadlessWindowBackend::kDesktop; }
    void FrameStart(WindowSystem& windows, int frameNumber) override {
        if (frameNumber == 5)
            if (const GameWindow* window = GameWindow::Get()) windows.Post(window->GetHandle(), WM_CLOSE, 0, 0);
    }
};

TEST_F(GameEngineTest, AHeadlessRunEndsWhenItsTopLevelScriptFailsAndAWindowedRunKeepsItsWindow) {
    struct Case {
        const char* what;
        const char* commandLine;
        const char* script; // the script's file name, or null: none there
        const char* text;
        const char* report; // a part of the script's error report
    };
    const Case cases[] = {
        {"misspelt function", "", "_boot.lua", "print('booting')\nSceneAddAgnet('room', 'hero', 'hero.prop')\n",
         "_boot.lua:2: attempt to call global 'SceneAddAgnet'"},
        {"syntax error", "", "_boot.lua", "x = = 1\n", "_boot.lua:1:"},
        {"missing boot script", "", nullptr, "", "cannot read _boot.lua: not found"},
        {"missing script of LoadScript", "LoadScript gone.lua", nullptr, "", "cannot read gone.lua: not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool seen : {false, true}) {
            SCOPED_TRACE(seen ? "windowed" : "headless");
            mTemp.MakeFolder("game/Pack");
            fs::remove(mGame / "Pack" / "_boot.lua");
            if (c.script) mTemp.Write((std::string("game/Pack/") + c.script).c_str(), c.text);
            HeadlessPlatform::ResetAll();
            SeenDisplay display;
            if (seen) WindowSystem::Get().SetBackend(&display);
            ResetFrameClock();
            GameEngine::ResetLoopState();
            fs::current_path(mGame);
            testing::internal::CaptureStderr();
            const int code = ExitCodeOf([&c] { GameEngine::Main(c.commandLine); });
            const std::string err = testing::internal::GetCapturedStderr();
            WindowSystem::Get().SetBackend(nullptr);
            EXPECT_EQ(GameEngine::Get(), nullptr) << "shut down in order";
            if (seen) {
                EXPECT_EQ(code, 0);
                EXPECT_EQ(gFrameNumber, 7) << "the window stayed until it was closed in frame 5";
                EXPECT_EQ(err.find("ScriptError"), std::string::npos) << "a window's run shows no console: " << err;
                continue;
            }
            EXPECT_EQ(code, 1);
            // Frame 2 (the first with time) runs the script; the run ends after it.
            EXPECT_EQ(gFrameNumber, 3) << "the inner run's frame 2, the outer run's frame without a window";
            EXPECT_NE(err.find(std::string("ScriptError: ") + c.report), std::string::npos) << err;
            const std::string name = c.commandLine[0] ? "gone.lua" : "_boot.lua";
            EXPECT_NE(err.find("The script \"" + name + "\" failed: the headless run ends with exit code 1"),
                      std::string::npos)
                << err;
        }
    }
}

TEST_F(GameEngineTest, AScriptLoadedLaterThatFailsEndsTheRunToo) {
    // The boot script runs; the script it then loads fails, leaving the state empty:
    // nothing could end the run but the close that comes at frame 5.
    mTemp.Write("game/Pack/broken.lua", "x = = 1\n");
    const struct {
        const char* what;
        const char* boot;
        const char* says;  // a line on standard error
        const char* script;
    } cases[] = {
        {"a syntax error", "LoadScript('broken.lua')\n", "ScriptError: broken.lua:1: unexpected symbol near '='",
         "broken.lua"},
        {"LoadScript of a missing script", "print('booting')\nLoadScript('gone.lua')\n",
         "ScriptError: _boot.lua:2: LoadScript: cannot read gone.lua: not found", "gone.lua"},
        {"NewGame of a missing script in a thread",
         "ThreadStart(function()\n  Yield()\n  NewGame('chapter2.lua')\nend)\n",
         "ScriptError: _boot.lua:3: NewGame: cannot read chapter2.lua: not found", "chapter2.lua"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mTemp.Write("game/Pack/_boot.lua", c.boot);
        ASSERT_NO_FATAL_FAILURE(ScheduleInput("5 close\n"));
        fs::current_path(mGame);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ExitCodeOf([] { GameEngine::Main(""); }), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_LT(gFrameNumber, 5);
        EXPECT_NE(err.find(std::string(c.says) + "\n"), std::string::npos) << err;
        EXPECT_NE(err.find(std::string("ScriptError: The script \"") + c.script +
                           "\" failed: the headless run ends with exit code 1"),
                  std::string::npos)
            << err;
    }
}

TEST_F(GameEngineTest, AFailingCommandShowsItsTextAndTheRunGoesOn) {
    mTemp.MakeFolder("game/Pack");
    for (const char* line : {"LoadScript", "SetLanguageDatabase"}) {
        HeadlessMessageBoxes::Instance().Reset();
        ResetFrameClock();
        fs::current_path(mGame);
        EXPECT_EQ(ExitCodeOf([line] { GameEngine::Main(line); }), 0);
        EXPECT_EQ(gFrameNumber, 1) << "after the box the loop runs, here one frame without a window";
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Command Line Error");
        EXPECT_EQ(boxes[0].text, line);
        EXPECT_EQ(boxes[0].style, MB_ICONEXCLAMATION);
    }
}

TEST_F(GameEngineTest, TheQuitOverrideRunsOnceAndHoldsTheQuitUntilAScriptEndsTheGame) {
    mTemp.Write("game/Pack/project.lua", "calls = 0 function OnQuit() calls = calls + 1 end");
    WriteProp("Pack/Properties/Preferences", "prefs_project.prop",
              {Key("Project Script", String("project.lua")), Key("Engine Quit Override", String("OnQuit"))});
    Start("x");
    ASSERT_FALSE(GameEngine::IsQuitAllowed());
    lua_State* L = ScriptManager::GetState();
    auto calls = [L] {
        lua_getglobal(L, "calls");
        const int n = int(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return n;
    };
    for (int i = 0; i < 2; ++i) {
        WindowSystem::Get().PostQuit(1);
        GameEngine::PumpMessages();
        EXPECT_FALSE(GameEngine::Get()->mMessageLoop.mbQuitAccepted);
        EXPECT_EQ(calls(), 1) << "once a process";
    }
    ASSERT_EQ(luaL_dostring(L, "EngineQuit()"), 0);
    EXPECT_TRUE(GameEngine::IsQuitAllowed());
    GameEngine::PumpMessages();
    EXPECT_TRUE(GameEngine::Get()->mMessageLoop.mbQuitAccepted) << "EngineQuit posted its own quit";
}

TEST_F(GameEngineTest, AClosedWindowEndsTheRunWithOrWithoutTheOverride) {
    // The override decides, here to quit.
    const std::string onQuit = "function OnQuit() print('asked') EngineQuit() end ";
    const struct {
        const char* what;
        const char* named;  // the preference's function name
        bool projectDefines;
        bool bootDefines;   // the boot script's state, which replaces the project script's
        int frames;         // the frame number at the end
        int exitCode;
        const char* said;   // the one report on "ScriptError", or null for none
    } cases[] = {
        {"not armed", "", true, true, 7, 0, nullptr},
        {"armed", "OnQuit", true, true, 6, 0, nullptr},
        // Looked up when the quit comes, as every callback a game names is.
        {"defined by the boot script alone", "OnQuit", false, true, 6, 0, nullptr},
        {"armed, gone when the quit comes", "OnQuit", true, false, 6, 1,
         "the preference \"Engine Quit Override\" (the player's quit ends the game without it): no function is "
         "named \"OnQuit\" as the quit override is due; it calls nothing"},
        {"a name no script defines (a typo)", "OnQiut", true, true, 6, 1,
         "the preference \"Engine Quit Override\" (the player's quit ends the game without it): no function is "
         "named \"OnQiut\" as the quit override is due"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mTemp.Write("game/Pack/project.lua", c.projectDefines ? onQuit : std::string());
        mTemp.Write("game/Pack/_boot.lua", (c.bootDefines ? onQuit : std::string()) +
                                               "ThreadStart(function() while true do Yield() end end)");
        WriteProp("Pack/Properties/Preferences", "prefs_project.prop",
                  {Key("Project Script", String("project.lua")), Key("Engine Quit Override", String(c.named))});
        ASSERT_NO_FATAL_FAILURE(ScheduleInput("5 close\n"));
        fs::current_path(mGame);
        PrintedLines errors("ScriptError");
        EXPECT_EQ(ExitCodeOf([] { GameEngine::Main(""); }), c.exitCode);
        // Closed in frame 5: the window goes at once, or (armed) stays until the
        // override's quit ends the run; then each loop runs one frame without it. A name
        // that holds no function then lets the quit through at once, said, not lost
        // (the run would go on to the ceiling).
        EXPECT_EQ(gFrameNumber, c.frames);
        if (!c.said) {
            EXPECT_TRUE(errors.Get().empty()) << errors.Get().front();
            continue;
        }
        // Said once, then the run's count of them.
        ASSERT_EQ(errors.Get().size(), 2u);
        EXPECT_NE(errors.Get()[0].find(c.said), std::string::npos) << errors.Get()[0];
        EXPECT_EQ(errors.Get()[1].find(c.said), std::string::npos) << errors.Get()[1];
    }
}

TEST_F(GameEngineTest, AScheduleLineAtFrameZeroIsDelivered) {
    // A game that never ends by itself: only the close ends its run, with exit code 0,
    // whether it is scheduled at frame 0 or at frame 1.
    mTemp.Write("game/Pack/_boot.lua", "ThreadStart(function() while true do Yield() end end)");
    for (const char* schedule : {"0 close\n", "1 close\n"}) {
        SCOPED_TRACE(schedule);
        ASSERT_NO_FATAL_FAILURE(ScheduleInput(schedule));
        fs::current_path(mGame);
        EXPECT_EQ(ExitCodeOf([] { GameEngine::Main(""); }), 0);
        EXPECT_EQ(gFrameNumber, 3) << "closed in the first frame, then one frame without the window";
    }
}

TEST_F(GameEngineTest, WithTheOverrideArmedACloseAsksOnceAndEngineQuitThenEndsTheRun) {
    // The override only takes note; a thread ends the game a tenth of a second later.
    // Frame time passes only while the game window is there, so the thread's sleep
    // ending shows that the window stayed after the closes.
    mTemp.Write("game/Pack/_boot.lua",
                "asked = 0 "
                "function OnQuit() asked = asked + 1 print('asked at frame ' .. GetFrameNumber()) end "
                "ThreadStart(function() while asked == 0 do Yield() end Sleep(0.1) "
                "print('quit at frame ' .. GetFrameNumber() .. ', asked ' .. asked) EngineQuit() end)");
    // Start-up arms the override when the project script defines it; the boot
    // script's state, which replaces the project script's, defines it again.
    mTemp.Write("game/Pack/project.lua", "function OnQuit() end");
    WriteProp("Pack/Properties/Preferences", "prefs_project.prop",
              {Key("Project Script", String("project.lua")), Key("Engine Quit Override", String("OnQuit"))});
    ASSERT_NO_FATAL_FAILURE(ScheduleInput("5 close\n7 close\n"));
    PrintedLines printed;
    fs::current_path(mGame);
    EXPECT_EQ(ExitCodeOf([] { GameEngine::Main(""); }), 0);
    // The second close is refused without asking again; the sleep's five frames pass.
    EXPECT_EQ(printed.Get(), (std::vector<std::string>{"asked at frame 5", "quit at frame 11, asked 1"}));
    EXPECT_EQ(GameEngine::Get(), nullptr) << "shut down";
}

TEST_F(GameEngineTest, AQuitWhileTheScriptStateIsAboutToRestartIsAskedOfTheNextState) {
    // The state that answers: the override asks, the key Y finds the question.
    const std::string answers =
        "print('answering state at frame ' .. GetFrameNumber()) "
        "asking = false "
        "function AskQuit() asking = true print('Really quit? (frame ' .. GetFrameNumber() .. ')') end "
        "function OnYes() "
        "  print('Y at frame ' .. GetFrameNumber() .. (asking and ': quitting' or ': nothing was asked')) "
        "  if asking then EngineQuit() end "
        "end "
        "function OnNo() print('N at frame ' .. GetFrameNumber()) asking = false end "
        "function OnQ() print('Q at frame ' .. GetFrameNumber()) EngineQuit() end "
        "function OnL() LoadGame('s') end "
        // Mapped once: a second load of this state finds the mapper made.
        "if Create(ResourceGetGameDataHome() .. 'keys.imap') then "
        "  InputMapperAddEvent('keys.imap', 89, 0, 'OnYes') "
        "  InputMapperAddEvent('keys.imap', 78, 0, 'OnNo') "
        "  InputMapperAddEvent('keys.imap', 81, 0, 'OnQ') "
        "  InputMapperAddEvent('keys.imap', 76, 0, 'OnL') "
        "end "
        "InputMapperActivate('keys.imap') ";
    // A state the quit comes in, which a pending script or save is about to replace.
    const std::string going = "function AskQuit() print('asked in a state about to go') end ";
    // One that quits when asked.
    const std::string asksAndQuits = "function AskQuit() print('asked at frame ' .. GetFrameNumber()) EngineQuit() end ";
    const std::string untilFrame = "while GetFrameNumber() < 5 do Yield() end ";
    const std::string toTheMenu =
        "function AskQuit() print('to the menu at frame ' .. GetFrameNumber()) NewGame('menu.lua') end ";
    const std::string keys = "10 down y\n11 up y\n";
    // A state whose key L replaces it with answer.lua's: by `call`, or by loading a save
    // of answer.lua made at its second frame.
    const auto replacesOnL = [&going](const std::string& call) {
        return going +
               "Create(ResourceGetGameDataHome() .. 'load.imap') "
               "InputMapperAddEvent('load.imap', 76, 0, 'OnL') InputMapperActivate('load.imap') "
               "function OnL() " + call + " end "
               "ThreadStart(function() Yield() ScriptManagerSetCurrentScriptName('answer.lua') "
               "SaveGame('s', false) end)";
    };
    const std::string loadsOnL = replacesOnL("LoadGame('s')");
    // Asked in the state a key then replaces, then again in the state the key loads.
    const auto askedAgain = [](int frame) {
        const std::string at = std::to_string(frame);
        return std::vector<std::string>{"asked in a state about to go", "answering state at frame " + at,
                                        "Really quit? (frame " + at + ")", "Y at frame 11: quitting"};
    };
    // Asked once, in the state that answers, once it has started.
    const auto answered = [](int frame) {
        const std::string at = std::to_string(frame);
        return std::vector<std::string>{"answering state at frame " + at, "Really quit? (frame " + at + ")",
                                        "Y at frame 11: quitting"};
    };
    const struct {
        const char* what;
        std::string project;  // runs in the start-up state
        std::string boot;
        std::string schedule;
        std::vector<std::string> said;
    } cases[] = {
        // The start-up state is replaced by the boot script's in the first frame with time.
        {"closed in the first frame, the start-up state defines the override too", going, answers,
         "0 close\n" + keys, answered(2)},
        {"closed in the first frame, the boot script alone defines it", "", answers, "0 close\n" + keys, answered(2)},
        // The close reaches the loop after frame 5's scripts have asked for the load.
        {"closed as a script load is pending", "",
         going + "ThreadStart(function() " + untilFrame + "LoadScript('answer.lua') end)", "5 close\n" + keys,
         answered(6)},
        {"closed as a saved game's load is pending", "",
         going + "ThreadStart(function() Yield() ScriptManagerSetCurrentScriptName('answer.lua') "
                 "SaveGame('s', false) " + untilFrame + "LoadGame('s') end)",
         "5 close\n" + keys, answered(6)},
        {"closed as a new game is pending", "",
         going + "ThreadStart(function() " + untilFrame + "NewGame('answer.lua') end)", "5 close\n" + keys,
         answered(6)},
        // The key came with the close: its function's load, in the next frame's input
        // step, comes first, and the loaded state is asked; a close after the load too.
        {"closed in the frame a key asks for a saved game's load", "", loadsOnL, "5 down l\n5 close\n" + keys,
         answered(6)},
        {"closed after a key's load", "", loadsOnL, "5 down l\n8 close\n" + keys,
         {"answering state at frame 6", "Really quit? (frame 8)", "Y at frame 11: quitting"}},
        // The key comes in the frame after the close, the first press after the question:
        // the state asked goes with its question unanswered, and the player's quit is
        // asked again of the state that comes, in the frame that loads it.
        {"closed a frame before a key's saved game load", "", loadsOnL, "5 close\n6 down l\n" + keys, askedAgain(7)},
        {"closed a frame before a key's new game", "", replacesOnL("NewGame('answer.lua')"),
         "5 close\n6 down l\n" + keys, askedAgain(7)},
        {"closed a frame before a key's script load", "", replacesOnL("LoadScript('answer.lua')"),
         "5 close\n6 down l\n" + keys, askedAgain(7)},
        // Thrown away again by the first press after it: asked again of the next state.
        {"asked again, thrown away again by a key's load", "", loadsOnL,
         "5 close\n6 down l\n7 up l\n8 down l\n" + keys,
         {"asked in a state about to go", "answering state at frame 7", "Really quit? (frame 7)",
          "answering state at frame 9", "Really quit? (frame 9)", "Y at frame 11: quitting"}},
        // Once asked there, its "no" stands: a later close in that state is not asked.
        {"asked again, answered no, closed again", "", loadsOnL, "5 close\n6 down l\n8 down n\n9 close\n12 down q\n",
         {"asked in a state about to go", "answering state at frame 7", "Really quit? (frame 7)", "N at frame 9",
          "Q at frame 13"}},
        // A press that did not load answered the question: the loaded state is not asked
        // unbidden, but a later close is asked of it.
        {"answered by a key, a key's load, closed again", "", loadsOnL, "5 close\n6 down n\n8 down l\n9 close\n" + keys,
         {"asked in a state about to go", "answering state at frame 9", "Really quit? (frame 9)",
          "Y at frame 11: quitting"}},
        // A press whose function loads a frame later answered the question.
        {"a key's load a frame later, closed again", "", replacesOnL("ThreadStart(function() Yield() LoadGame('s') end)"),
         "5 close\n6 down l\n10 close\n11 down y\n",
         {"asked in a state about to go", "answering state at frame 8", "Really quit? (frame 10)",
          "Y at frame 12: quitting"}},
        // So is a state the game loads by itself after the question.
        {"a script's load after the question, closed again", "",
         going + "ThreadStart(function() while GetFrameNumber() < 7 do Yield() end LoadScript('answer.lua') end)",
         "5 close\n9 close\n" + keys,
         {"asked in a state about to go", "answering state at frame 8", "Really quit? (frame 9)",
          "Y at frame 11: quitting"}},
        // An override that answers by starting a new game has answered: the new game's
        // state is not asked again, though a key comes in the frame that starts it.
        {"an override that starts a new game", "", toTheMenu, "5 down x\n5 close\n",
         {"to the menu at frame 5", "menu at frame 6", "quit at frame 9"}},
        // The state that stays is asked, once the load has failed.
        {"closed as the load of a save that is not there is pending", "",
         asksAndQuits + "ThreadStart(function() " + untilFrame + "LoadGame('gone') end)", "5 close\n",
         {"asked at frame 6"}},
        // No frame with time comes to load it: the state there is asked at once, not
        // held by a close that would never come to anything.
        {"closed at time scale 0 as a script load is pending", "",
         asksAndQuits + "ThreadStart(function() " + untilFrame + "SetTimeScale(0) LoadScript('answer.lua') end)",
         "5 close\n", {"asked at frame 5"}},
    };
    mTemp.Write("game/Pack/answer.lua", answers);
    mTemp.Write("game/Pack/menu.lua", toTheMenu +
                                          "print('menu at frame ' .. GetFrameNumber()) "
                                          "ThreadStart(function() while GetFrameNumber() < 9 do Yield() end "
                                          "print('quit at frame ' .. GetFrameNumber()) EngineQuit() end)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mTemp.Write("game/Pack/project.lua", c.project);
        mTemp.Write("game/Pack/_boot.lua", c.boot);
        fs::remove(mGame / "Pack" / "keys.imap");
        fs::remove(mGame / "Pack" / "load.imap");
        WriteProp("Pack/Properties/Preferences", "prefs_project.prop",
                  {Key("Project Script", String("project.lua")), Key("Engine Quit Override", String("AskQuit"))});
        ASSERT_NO_FATAL_FAILURE(ScheduleInput(c.schedule));
        fs::current_path(mGame);
        PrintedLines printed;
        EXPECT_EQ(ExitCodeOf([] { GameEngine::Main(""); }), 0);
        EXPECT_EQ(printed.Get(), c.said);
    }
}

TEST_F(GameEngineTest, TheEntryNeedsARendererAndRecordsTheProgramPath) {
    mTemp.MakeFolder("game/Pack");
    fs::current_path(mGame);
    SetPlatformCanRenderOverride(0);
    EXPECT_EQ(GameEngine::WinMain(""), 0);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Please install Direct3D.\n");
    EXPECT_EQ(boxes[0].caption, "Velquist Games");
    EXPECT_EQ(boxes[0].style, MB_TASKMODAL);
    EXPECT_EQ(GameEngine::Get(), nullptr);

    SetPlatformCanRenderOverride(-1);
    GameEngine::SetExecutablePath(nullptr);
    // An unknown command: the loop without a window ends after one frame, a failure.
    EXPECT_EQ(ExitCodeOf([] { GameEngine::WinMain("Nothing"); }), 1);
    EXPECT_EQ(GameEngine::GetExecutablePath(), PlatformExecutablePath());
    EXPECT_NE(std::string(GameEngine::GetExecutablePath()), "");
}

TEST_F(GameEngineTest, TheDiscSearchMountsTheDiscOrEndsTheProgram) {
    WriteProp("Pack/Properties/Preferences", "prefs_disc.prop",
              {Key("ROM Runtime Load", true), Key("ROM Pack Subdirectory", String("Sub")),
               Key("ROM Error Title", String("Disc")), Key("ROM Error Message", String("Insert the disc"))});
    // Headless: no drives, so no disc can come.
    fs::current_path(mGame);
    EXPECT_EQ(ExitCodeOf([] { GameEngine::Init(""); }), 1);
    EXPECT_TRUE(Boxes().empty());
    GameEngine::Shutdown();

    // A drive without the folder: the box, until the player cancels.
    const std::vector<std::string> drives{mTemp.EnginePath() + "drive\\"};
    mTemp.MakeFolder("drive/Pack");
    SetPlatformDiscDriveRootsOverride(&drives);
    HeadlessMessageBoxes::Instance().QueueAnswer(IDOK);
    HeadlessMessageBoxes::Instance().QueueAnswer(IDCANCEL);
    fs::current_path(mGame);
    EXPECT_EQ(ExitCodeOf([] { GameEngine::Init(""); }), 1);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Disc");
    EXPECT_EQ(boxes[0].text, "Insert the disc");
    EXPECT_EQ(boxes[0].style, MB_TASKMODAL | MB_ICONQUESTION | MB_OKCANCEL);
    GameEngine::Shutdown();

    // The disc's "Pack\\Sub\\" is mounted in front with its archives' folder; a long
    // command line skips the search.
    mTemp.Write("drive/Pack/Sub/disc.txt", "disc");
    HeadlessMessageBoxes::Instance().Reset();
    Start("");
    EXPECT_TRUE(Boxes().empty());
    const auto& locations = GameEngine::Get()->GetResourceLocations();
    ASSERT_EQ(locations.size(), 3u);
    EXPECT_EQ(std::string(locations.back()->GetPath().c_str()), mTemp.EnginePath() + "drive\\Pack\\Sub\\");
    EXPECT_EQ(GameEngine::Get()->GetFileSystem()->GetFirstRoot(), locations.back());
    EXPECT_TRUE(GameEngine::Get()->GetFileSystem()->Exists(String("disc.txt")));
    GameEngine::SearchDiscForPack();
    EXPECT_EQ(GameEngine::Get()->GetResourceLocations().size(), 3u) << "a mounted disc is not mounted again";
    GameEngine::Shutdown();
    Start("Run");
    EXPECT_EQ(GameEngine::Get()->GetResourceLocations().size(), 2u);

    // A game whose script answers the missing disc ("ROM Error Override") gets no box,
    // and the search does not spin.
    fs::remove_all(mTemp.Path() / "drive" / "Pack" / "Sub");
    ASSERT_EQ(luaL_dostring(ScriptManager::GetState(), "function OnNoDisc() end"), 0);
    Prefs().SetKeyValue<String>(String("ROM Error Override"), String("OnNoDisc"), true);
    HeadlessMessageBoxes::Instance().Reset();
    GameEngine::SearchDiscForPack();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(GameEngine::Get()->GetResourceLocations().size(), 2u);
}

namespace {

TEST_F(GameEngineTest, AMediaVolumeNoticeToTheWindowSearchesTheDiscsAgain) {
    WriteProp("Pack/Properties/Preferences", "prefs_disc.prop",
              {Key("ROM Runtime Load", true), Key("ROM Pack Subdirectory", String("Sub"))});
    const std::vector<std::string> drives{mTemp.EnginePath() + "drive\\"};
    mTemp.Write("drive/Pack/Sub/disc.txt", "disc");
    SetPlatformDiscDriveRootsOverride(&drives);
    Start("Run"); // a command: no search at start-up, and the preference callbacks wait
    Prefs().SetKeyValue<bool>(String("ROM Runtime Load"), true, true);
    PropertySet::UpdateAll();
    const WindowHandle window = GameEngine::Get()->GetGameWindow().GetHandle();
    ASSERT_NE(window, 0u);
    const auto& locations = GameEngine::Get()->GetResourceLocations();
    ASSERT_EQ(locations.size(), 2u);
    struct Case {
        uint32_t type;
        uint16_t flags;
    };
    // Not a volume, a network volume, media together with another flag: no search.
    for (const Case c : {Case{5, kVolumeFlagMedia}, Case{kDeviceTypeVolume, 2}, Case{kDeviceTypeVolume, 3}}) {
        DeviceBroadcastVolume notice{{sizeof(DeviceBroadcastVolume), c.type, 0}, 1u << 3, c.flags};
        EXPECT_EQ(WindowSystem::Get().Send(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LParam(&notice)), 1);
        EXPECT_EQ(locations.size(), 2u) << c.type << " " << c.flags;
    }
    HeadlessInput::Get().Install([] {
        InputSchedule schedule;
        InputEvent disc;
        disc.kind = InputEvent::Kind::Disc;
        schedule.Add(disc);
        return schedule;
    }());
    WindowSystem::Get().FrameStart(0);
    WindowMessage m;
    while (WindowSystem::Get().Peek(m)) WindowSystem::Get().Dispatch(m);
    ASSERT_EQ(locations.size(), 3u);
    EXPECT_EQ(std::string(locations.back()->GetPath().c_str()), mTemp.EnginePath() + "drive\\Pack\\Sub\\");
}

} // namespace
