// The message loop and the frame loop of the application object.
#include "app/AssertionReport.h"
#include "app/GameEngine.h"
#include "app/GameWindow.h"
#include "app/GameWindow_GameMode.h"
#include "app/InputMapper.h"
#include "app/PerfCounter.h"
#include "anim/PlaybackController.h"
#include "platform/InputSchedule.h"
#include "platform/movie/MovieFile.h"
#include "core/Console.h"
#include "core/Periodic.h"
#include "core/FrameClock.h"
#include "core/HighResClock.h"
#include "core/WorkWatch.h"
#include "core/Seams.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogManager.h"
#include "media/AudioChannels.h"
#include "media/AudioSound.h"
#include "media/VoiceSound.h"
#include "movement/PathMover.h"
#include "platform/FileChangeCount.h"
#include "platform/PlatformClock.h"
#include "platform/DebugOutput.h"
#include "platform/PlatformMouse.h"
#include "platform/audio/AudioDevice.h"
#include "resource/PropertySet.h"
#include "scene/Rollover.h"
#include "scene/SaveGame.h"
#include "scene/Scene.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptThreads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>


namespace {

// What the loop last told the system about its cursor.
bool gSystemCursorShown = true;
// The quit override has had its chance, in the script state of this generation:
// once a state, as a state that said no is not asked again.
bool gQuitOverrideRun = false;
uint64_t gQuitAskedGeneration = 0;
// The question the state asked waits for the player: no key or click has been
// handed out since it was asked.
bool gQuitAskedPending = false;
// A quit that came while the script state was about to be replaced: asked of
// the next state once it runs.
bool gQuitHeld = false;
// The quit posted again is the held one: the input that held it has been handed out.
bool gQuitReposted = false;

// Bit 30 of a key-down's lParam: the key was already down (an auto-repeat).
constexpr LParam kKeyWasDown = LParam(1) << 30;
// The override's call text is formatted into a buffer of this size.
constexpr size_t kOverrideCallSize = 1024;
// The quit override in the report of a name that holds no function.
constexpr const char* kQuitOverrideKind = "the quit override";

// The next frame with time replaces the script state: a pending script, or a
// saved game's load, which restarts it with the save's script.
bool StateRestartPending() { return !ScriptManager::GetPendingScript().empty() || !GetPendingLoadGame().empty(); }

// Keys and clicks that came before the quit wait for the next frame's input step: what
// they ask for comes first, as they came first (a key whose function loads a saved game
// replaces the state the quit would otherwise be asked of, and its question with it).
bool InputWaitsForTheInputStep() {
    return InputMapper::GetEventQueue().GetSize() > 0 &&
           InputMapper::GetActiveCount() + InputMapper::GetJoiningCount() > 0;
}

// A key, button or wheel press waits for the next frame's input step (the mouse
// moving or passing over things answers nothing).
bool PressWaitsForTheInputStep() {
    const DCArray<InputMapper::RawEvent>& queue = InputMapper::GetEventQueue();
    for (int i = 0; i < queue.GetSize(); ++i)
        if (queue[i].mType == InputMapper::eEvent_Begin && queue[i].mKey != eInputCode_MouseMove &&
            queue[i].mKey != eInputCode_MouseRollover)
            return true;
    return false;
}

// After a frame. The first press the player makes after the question answers it,
// unless that press replaced the state asked (a key that loads a saved game or
// starts a new game): the question went with the state unanswered, and the player's
// quit is held for the state that replaced it, asked once it runs. A state the game
// replaces by itself (no press) took its question as its answer.
void CheckAskedStateReplaced(bool pressHanded) {
    const bool replaced = gQuitAskedGeneration != ScriptManager::GetStateGeneration();
    if (!gQuitAskedPending || !(pressHanded || replaced)) return;
    gQuitAskedPending = false;
    if (replaced && pressHanded && !GameEngine::IsQuitAllowed()) gQuitHeld = true;
}

void TellSystemCursor(bool show) {
    PlatformMouse& mouse = PlatformMouse::Get();
    if (show) {
        while (mouse.ShowCursor(true) < 0) {
        }
    } else {
        while (mouse.ShowCursor(false) > 0) {
        }
    }
}

bool WantSystemCursor() {
    const GameWindow* window = GameWindow::Get();
    if (!window || !window->mbActive) return true;
    const Vector2 at = GameWindow::GetNormalizedCursorPosition();
    if (at.x < 0 || at.x > 1 || at.y < 0 || at.y > 1) return true;
    return window->mbMouseOutside;
}

// The third frame: the wanted windowed state, the device made again, the splash screens.
void ThirdFrameSteps() {
    PropertySet* prefs = PropertySet::Resolve(GameEngine::Prefs());
    if (!prefs) return;
    bool windowed = true;
    prefs->GetKeyValue<bool>(String("Windowed"), windowed, true);
    GameWindow::ApplyWindowedRequest(windowed);
    if (const GameWindow* window = GameWindow::Get()) Seams::CreateRenderDevice(window->GetHandle());
    Seams::ShowSplashScreens();
}

// The frame's steps, each named to the work watch: what a frame that never ends was doing.
void FrameSteps(float frameTime) {
    using WorkWatch::Doing;
    {
        Doing("the plays, sounds and voices");
        Seams::PlaybackControllerUpdateAll(frameTime);
        VoiceSound::UpdateAll();
        AudioSound::UpdateAll();
        if (AudioDevice* device = GetAudioDevice()) device->Step();
        Doing("the property sets' key callbacks");
        PropertySet::UpdateAll();
        Doing("the scenes (their opens, entry functions and agent removals)");
        Seams::SceneUpdateAll();
        Doing("the input mappings");
        Seams::InputMapperUpdateAll();
        Doing("the property sets' key callbacks");
        PropertySet::UpdateAll();
        Doing("a saved game's load");
        Seams::ProcessPendingLoadGame();
    }
    Doing("the script threads");
    ScriptManager::Update();
    Doing("the property sets' key callbacks");
    PropertySet::UpdateAll();
    Doing("the dialogs");
    Seams::DialogManagerUpdate();
    Doing("the property sets' key callbacks");
    PropertySet::UpdateAll();
    Doing("the chores and animations");
    Seams::ChoreInstUpdateAll();
    Seams::AnimationManagerUpdateAll(-2);
    Doing("the property sets' key callbacks");
    PropertySet::UpdateAll();
    Doing("the cameras, movers and triggers");
    Seams::NavCamUpdateAll();
    Seams::MoverUpdateAll(frameTime);
    Seams::TriggerUpdateAll();
    Doing("the per-frame work (physics, walks, subtitles, timed text, the dialog interface)");
    Periodic::UpdateAll();
    Seams::WalkAnimatorUpdateAll(frameTime);
    Doing("the animations");
    Seams::AnimationManagerUpdateAll(1);
    Doing("the property sets' key callbacks");
    PropertySet::UpdateAll();
    Doing("the render");
    Seams::ResetRenderStats();
    if (gbRenderEnabled) {
        if (gCameraChangedLevel > 0)
            --gCameraChangedLevel;
        else
            Seams::RenderFrame();
    }
    if (gpObjCache) gpObjCache->ClearCreatedFlag();
}

// ---- what can still act in a headless game

// How long a headless game may be unable to act, by its clock, before its run ends: a
// request made this frame (a scene opened, a dialog staged) is carried out by then.
constexpr uint32_t kStallGraceMs = 1000;
// The clock reading from which nothing could act; not set while something can.
bool gIdle = false;
uint32_t gIdleSinceMs = 0;
// The clock reading of the frame the last scheduled input came in (or the loop's first
// frame): the ceiling counts from there.
bool gCeilingMarked = false;
uint32_t gCeilingFromMs = 0;

constexpr double kDefaultCeilingSeconds = 600.0;
constexpr double kDefaultFrameLimitSeconds = 60.0;
// Far below the clock's wrap (49 days of milliseconds).
constexpr double kMostSettingSeconds = 1.0e6;
// What a piece of work that overran the limit is given to end before the process ends: its
// game code stops at once where it can be stopped; the rest of its work is the engine's.
constexpr double kGraceSeconds = 5.0;

// A setting of seconds from 0 to kMostSettingSeconds: unset or empty gives `fallback`; a
// malformed value is reported and `fallback` used.
double SecondsSetting(const char* setting, double fallback) {
    const char* text = std::getenv(setting);
    if (!text || !*text) return fallback;
    // Decimal only: no blanks, no hexadecimal, no "inf" or "nan".
    const bool decimal =
        std::strspn(text, "0123456789.eE+-") == std::strlen(text) && text[0] != 'e' && text[0] != 'E';
    const char* end = nullptr;
    const double value = decimal ? StringToDouble(text, &end) : -1.0;
    if (decimal && end != text && !*end && value >= 0.0 && value <= kMostSettingSeconds) return value;
    std::fprintf(stderr, "%s: \"", setting);
    WriteEscaped(stderr, text);
    std::fprintf(stderr, "\" is not a number of seconds from 0 to %g; using %g\n", kMostSettingSeconds, fallback);
    return fallback;
}

// The ceiling's seconds of game time, read once: 0 turns the ceiling off.
double CeilingSeconds() {
    static const double seconds = SecondsSetting(GameEngine::kHeadlessCeilingSetting, kDefaultCeilingSeconds);
    return seconds;
}

// The frame limit's seconds of wall-clock time, read once: 0 turns the watch off.
double FrameLimitSeconds() {
    static const double seconds = SecondsSetting(GameEngine::kHeadlessFrameLimitSetting, kDefaultFrameLimitSeconds);
    return seconds;
}

// Whether input still scheduled can reach the game: a close, a focus change or a disc
// always can; a key or the mouse only through an input mapper, active or joining, or,
// for the mouse, a rollover callback. A scene opened over another deactivates every
// mapper: a game that activated its mapper once is deaf from its first room change.
bool ScheduledInputCanReachTheGame() {
    return HeadlessInput::Get().HasWindowEventAfter(gFrameNumber) ||
           InputMapper::GetActiveCount() + InputMapper::GetJoiningCount() > 0 ||
           !Rollover::GetRolledOnCallback().empty() || !Rollover::GetRolledOffCallback().empty();
}

// Whether anything can still call a script or change what a script waits for. The
// loop's own part: input to come, a movie playing, and the time scale (at 0 no frame
// step runs, so nothing but input could move the game on); every subsystem answers
// for the rest.
bool CanAnythingAct(String* what) {
    const bool inputToCome = HeadlessInput::Get().HasInputAfter(gFrameNumber) && ScheduledInputCanReachTheGame();
    if (gTimeScale > 0.0f) {
        if (GameEngine* engine = GameEngine::Get())
            if (GameWindow_GameMode* mode = engine->GetGameWindow().GetGameMode())
                if (GameWindow_MovieMode* movies = mode->GetMovieMode())
                    // One paused by the window's lost focus waits for the focus, which is input.
                    if (MovieFile* movie = movies->GetPlayback().GetMovie(); movie && !movie->IsPaused()) {
                        if (what) *what = String("a movie plays");
                        return true;
                    }
        if (Seams::SomethingCanAct(inputToCome, what)) return true;
    }
    if (inputToCome && what) *what = String("input is still scheduled");
    return inputToCome;
}

// A thread the stalled game left waiting, what it waits for and why that never comes,
// with the line it waits at: where a game maker looks.
String WaiterText(ScriptObject* thread) {
    String text("the script thread \"");
    text.append(thread->mName).append("\" waits");
    const String place = ScriptManager::GetThreadPlace(thread);
    if (!place.empty()) text.append(" at ").append(place);
    if (thread->mState == ScriptObject::eStateRunnable) {
        // Only time scale 0 leaves a thread due to run in a game that can no longer act.
        text.append(" for its next slice, which time scale 0 holds");
    } else if (thread->mbTimed) {
        text.append(" in a Sleep, which time scale 0 holds");
    } else if (PlaybackController* controller = thread->mpController) {
        // A walk by the agent and where it goes, not by its clock's inner name: that
        // clock loops until the walk arrives, which says nothing of why it does not.
        const PathMover* walk = PathMover::OfController(controller);
        if (walk)
            text.append(" for ").append(walk->WalkText()).append(", which ");
        else
            text.append(" for the play \"").append(controller->mName).append("\", which ");
        // At time scale 0 nothing moves: what nothing else holds (a walk under way, a
        // chore on its way to its end) waits for the scale. A walk's clock loops until
        // the walk arrives, paused or not: it says nothing of why the walk does not.
        const char* why = controller->WhyNoEndByItself();
        if (walk) why = walk->WhyItDoesNotMove() ? walk->WhyItDoesNotMove() : "plays at time scale 0";
        text.append(gTimeScale == 0.0f && std::strcmp(why, "plays at time scale 0") == 0
                        ? "time scale 0 holds: nothing moves"
                        : why);
    } else if (thread->mDialogWait != -1) {
        text.append(" for the dialog run ").append(std::to_string(thread->mDialogWait).c_str());
        if (DialogInstance* run = DialogManager::FindIfMade(thread->mDialogWait))
            text.append(", which ").append(run->WhyItWaits());
    } else {
        text.append(" for a wake nothing is left to give (a ThreadWake, a movie's end)");
    }
    return text;
}

// Which waiters the report names first: the cause a game maker must mend before what
// follows from it. A dialog waits for a choice (input), a play, a walk, a Sleep or a
// thread's next slice for something that does not move (or for time scale 0); a thread that waits for a bare wake waits for another
// thread, most often one of those.
int WaiterRank(const ScriptObject& thread) {
    if (thread.mState == ScriptObject::eStateRunnable || thread.mbTimed || thread.mpController) return 1;
    return thread.mDialogWait != -1 ? 0 : 2;
}

// The threads the stalled game left waiting (asleep, or due to run and held by time scale
// 0), a few by name, those whose wait is a cause
// first (then in start order), the rest counted. Empty when none waits.
String WaitersText() {
    constexpr size_t kMostNamed = 4;
    std::vector<ScriptObject*> waiters;
    for (ScriptObject* t = ScriptManager::GetThreadList().mpHead; t; t = LinkedList<ScriptObject>::Next(t))
        // A runnable one with no script code on its stack has ended (noted at the slice time
        // scale 0 holds): nothing holds it.
        if (t->mState == ScriptObject::eStateSleeping ||
            (t->mState == ScriptObject::eStateRunnable && !ScriptManager::GetThreadPlace(t).empty()))
            waiters.push_back(t);
    std::stable_sort(waiters.begin(), waiters.end(),
                     [](const ScriptObject* a, const ScriptObject* b) { return WaiterRank(*a) < WaiterRank(*b); });
    String text;
    for (size_t i = 0; i < waiters.size() && i < kMostNamed; ++i) {
        if (i) text.append("; ");
        text.append(WaiterText(waiters[i]));
    }
    if (waiters.size() > kMostNamed) {
        const size_t more = waiters.size() - kMostNamed;
        text.append("; and ").append(std::to_string(more).c_str()).append(more == 1 ? " more script thread waits"
                                                                                   : " more script threads wait");
    }
    return text;
}

// The keys and mouse input still scheduled that nothing can take, how many, and since
// when no input mapper is active: a maker looking for a dropped schedule finds the
// room change that deactivated the mapper. Empty when no input is left to come.
String UnmappedInputText() {
    const size_t left = HeadlessInput::Get().CountInputAfter(gFrameNumber);
    if (left == 0) return String();
    String text(std::to_string(left).c_str());
    text.append(left == 1 ? " scheduled input is" : " scheduled inputs are").append(" still to come, but ");
    const int since = InputMapper::GetNoneActiveSince();
    const Scene::OpenOver& open = Scene::GetLastOpenOver();
    if (since < 0) return text.append("no input mapper was ever activated (InputMapperActivate)");
    text.append("no input mapper is active since frame ").append(std::to_string(since).c_str());
    if (open.mFrame != since) return text;
    text.append(", when the scene \"").append(open.mSceneName).append("\" opened");
    if (!open.mPlace.empty()) text.append(" (SceneOpen at ").append(open.mPlace).append(")");
    return text.append(" over an open scene, which deactivates every input mapper: activate one again in the "
                       "scene's entry function");
}

String SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return String(text);
}

}  // namespace

bool GameEngine::CheckStalled() {
    if (!IsHeadlessRun() || IsRunEndRequested()) return false;
    const uint32_t now = PlatformClock::Get().NowMs();
    // Input arriving this frame or later keeps the ceiling's mark moving.
    if (!gCeilingMarked || HeadlessInput::Get().HasInputAfter(gFrameNumber - 1)) {
        gCeilingMarked = true;
        gCeilingFromMs = now;
    }
    if (CanAnythingAct(nullptr)) {
        gIdle = false;
        const double ceiling = CeilingSeconds();
        if (ceiling <= 0.0 || double(ClockElapsedMs(now, gCeilingFromMs)) < ceiling * 1000.0) return false;
        String what;
        CanAnythingAct(&what);
        EndHeadlessRun(String("The game is still running after ")
                           .append(SecondsText(ceiling))
                           .append(" s of game time: ")
                           .append(what)
                           .append(" (the ceiling ")
                           .append(kHeadlessCeilingSetting)
                           .append(", counted from the last scheduled input): the headless run ends with exit code 1"));
        return true;
    }
    if (!gIdle) {
        gIdle = true;
        gIdleSinceMs = now;
    }
    if (ClockElapsedMs(now, gIdleSinceMs) < kStallGraceMs) return false;
    const String unmapped = UnmappedInputText();
    String text("Nothing in the game can act any more (no script thread runs or sleeps for a time, nothing "
                "plays, walks or moves on to an end, no dialog goes on, ");
    text.append(unmapped.empty() ? "no input is left to come" : "no input mapper takes the input still to come")
        .append(") and it never called EngineQuit");
    if (!unmapped.empty()) text.append("; ").append(unmapped);
    const String waiters = WaitersText();
    if (!waiters.empty()) text.append("; ").append(waiters);
    // A quit the override was asked and never let through: most often its question waits
    // for a key the run never gives.
    if (gQuitOverrideRun && gQuitAskedGeneration == ScriptManager::GetStateGeneration() && !IsQuitAllowed())
        text.append("; the player's quit waits: the quit override \"")
            .append(GetQuitOverrideFunction())
            .append("\" (the preference \"Engine Quit Override\") was called for it, and no script answered its "
                    "question with EngineQuit");
    EndHeadlessRun(text.append(": the headless run ends with exit code 1"));
    return true;
}

void GameEngine::StartFrameWatch() {
    const double limit = FrameLimitSeconds();
    if (!IsHeadlessRun() || limit <= 0.0) return;
    WorkWatch::Start(limit, kGraceSeconds, kHeadlessFrameLimitSetting, IsConsoleReportShown("ScriptError"));
}

bool GameEngine::CheckFrameLimit() {
    const String overrun = WorkWatch::TakeOverrun();
    if (overrun.empty() || !IsHeadlessRun()) return false;
    EndHeadlessRun(String(overrun).append(": the headless run ends with exit code 1"));
    return true;
}

void GameEngine::InitMessageLoop() {
    GameEngine* engine = spEngine;
    if (!engine || engine->mMessageLoop.mbInitialised) return;
    // The platform needs no timer resolution, COM or window toolkit set up.
    engine->mMessageLoop.mbInitialised = true;
    engine->mMessageLoop.mbShutDown = false;
}

void GameEngine::ShutdownMessageLoop() {
    GameEngine* engine = spEngine;
    if (!engine || engine->mMessageLoop.mbShutDown) return;
    SetAssertionReportEnabled(false);
    engine->mMessageLoop.mbInitialised = false;
    engine->mMessageLoop.mbShutDown = true;
}

int GameEngine::MessageLoop() {
    GameEngine* engine = spEngine;
    if (!engine) return 1;
    WindowSystem& windows = WindowSystem::Get();
    engine->mMessageLoop.mbQuitAccepted = false;
    // A restarted engine's idle time and ceiling start afresh.
    gIdle = false;
    gCeilingMarked = false;
    gQuitHeld = false;
    gQuitReposted = false;
    gQuitAskedPending = false;
    InputMapper::ForgetNoneActiveSince();
    Scene::ForgetLastOpenOver();
    do {
        const bool press = PressWaitsForTheInputStep();
        if (!Loop() || IsRestartRequested() || CheckFrameLimit() || IsRunEndRequested() || CheckStalled())
            windows.PostQuit(1);
        CheckAskedStateReplaced(press && gFrameTime > 0.0f);
        // The state a held quit waited for runs now: it is asked as a new quit.
        if (gQuitHeld && !StateRestartPending()) {
            gQuitHeld = false;
            gQuitReposted = true;
            windows.PostQuit(1);
        }
        const bool showCursor = WantSystemCursor();
        if (showCursor != gSystemCursorShown) ShowCursor(showCursor);
        const GameWindow* window = GameWindow::Get();
        if ((window && window->mbActive) || GameWindow::IsApplicationActive())
            PlatformClock::Get().SleepMs(0);
        else
            windows.Wait();
        PumpMessages();
    } while (!engine->mMessageLoop.mbQuitAccepted);
    return 1;
}

void GameEngine::PumpMessages() {
    WindowSystem& windows = WindowSystem::Get();
    WindowMessage message;
    while (windows.Peek(message)) {
        if ((message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) && (message.lParam & kKeyWasDown))
            continue;
        windows.Translate(message);
        windows.Dispatch(message);
        if (message.message == WM_QUIT) {
            if (spEngine) spEngine->mMessageLoop.mbQuitAccepted = OnQuitMessage();
            return;
        }
    }
}

bool GameEngine::OnQuitMessage() {
    // Nothing is left to play: the quit override is not asked.
    if (IsRunEndRequested()) return true;
    const bool reposted = gQuitReposted;
    gQuitReposted = false;
    if (!IsQuitAllowed() && !(gQuitOverrideRun && gQuitAskedGeneration == ScriptManager::GetStateGeneration())) {
        // The state that would be asked is about to be replaced (the boot script
        // has not run yet, in the first frame, or a script or saved game's load is
        // pending), or may be by the input that came before the quit: what the
        // override starts there, and the question it asks, would be lost with it,
        // and every later quit refused. The quit waits for the next frame with
        // time, whose state answers it; the window stays. Held for input once only:
        // a player moving the mouse brings new input every frame.
        // Without a window or at time scale 0 no such frame comes: asked at once.
        if ((StateRestartPending() || (!reposted && InputWaitsForTheInputStep())) && GameWindow::Get() &&
            gTimeScale > 0.0f) {
            gQuitHeld = true;
            return false;
        }
        const String name = GetQuitOverrideFunction();
        if (ScriptManager::CallbackIsDue(kQuitOverrideKind, name,
                                         String("the preference \"Engine Quit Override\" (the player's quit ends the "
                                                "game without it)")) &&
            name.size() + 3 <= kOverrideCallSize) {
            ScriptManager::DoString(name + "()");
            gQuitAskedGeneration = ScriptManager::GetStateGeneration();
            // An override that answers by loading or restarting has answered.
            gQuitAskedPending = !StateRestartPending();
        } else {
            // The name holds no function now (a typo, or one the boot script's state
            // lacks): nothing would answer this quit nor allow a later one, so the
            // player's quit goes through rather than being lost, said once.
            gQuitOverrideRun = true;
            return true;
        }
    }
    gQuitOverrideRun = true;
    // Without a window no frame time passes, so no script could allow the quit
    // later: once the override has had its chance, the quit goes through.
    if (!IsQuitAllowed() && !GameWindow::Get()) return true;
    return IsQuitAllowed();
}

bool GameEngine::ShowCursor(bool show) {
    gSystemCursorShown = show;
    TellSystemCursor(show);
    return gSystemCursorShown;
}

namespace {

// The frame's wait and its time. The minimum duration of a frame is 1/50 s
// (1/30 s in notebook mode) while a game window exists, else 0; the wait sleeps
// in steps of at least 1 ms.
void UpdateFrameTiming() {
    ++gFrameNumber;
    // What another program changed on disk is looked at again from each frame on.
    CountFileChange();
    float minimum = 0.0f;
    if (GameWindow::Get()) minimum = GameEngine::GetKeptPreferences().mbNotebookMode ? 1.0f / 30.0f : 1.0f / 50.0f;

    PlatformClock& clock = PlatformClock::Get();
    const uint32_t last = GetLastFrameClockReading();
    float elapsed = float(ClockElapsedMs(clock.NowMs(), last)) * 0.001f;
    while (elapsed < minimum) {
        const int wait = int(std::trunc((minimum - elapsed) * 1000.0f)) - 10;
        clock.SleepMs(uint32_t(std::max(wait, 1)));
        elapsed = float(ClockElapsedMs(clock.NowMs(), last)) * 0.001f;
    }
    RecordFrameTime(elapsed, clock.NowMs());
}

}  // namespace

bool GameEngine::Loop() {
    static PerfCounter counter(String("GameEngine::Loop"));
    GetSecondsPerCycle();
    UpdateFrameTiming();
    WorkWatch::Begin("the frame", gFrameNumber);
    WorkWatch::Doing("the frame's start (its input, the cache's memory check)");
    // Injected input scheduled for this frame arrives now.
    {
        WindowSystem::Get().FrameStart(gFrameNumber);
        if (gFrameNumber == 3) ThirdFrameSteps();
        if (gpObjCache) {
            gpObjCache->ReleaseLoadsHeld();
            gpObjCache->CheckMemoryCeiling();
        }
    }
    if (gFrameTime > 0.0f) FrameSteps(gFrameTime);
    // Until the next frame begins.
    WorkWatch::Doing("the window's messages (a quit, the game's quit override)");
    counter.Stop();
    const GameWindow* window = GameWindow::Get();
    return window && window->HasWindow() && WindowSystem::Get().IsVisible(window->GetHandle());
}

void GameEngine::SetTimeScale(float scale) {
    if (scale > 0.0f && scale < 10.0f)
        gTimeScale = scale;
    else if (scale >= 10.0f)
        gTimeScale = 10.0f;
    else
        gTimeScale = 0.0f; // 0, negative or not a number
    gbResetFrameTimes = true;
}

bool GameEngine::IsSystemCursorShown() { return gSystemCursorShown; }

void GameEngine::ResetLoopState() {
    gSystemCursorShown = true;
    gQuitOverrideRun = false;
    gQuitAskedGeneration = 0;
    gQuitAskedPending = false;
    gQuitHeld = false;
    gQuitReposted = false;
    gIdle = false;
    gCeilingMarked = false;
    InputMapper::ForgetNoneActiveSince();
    Scene::ForgetLastOpenOver();
}
