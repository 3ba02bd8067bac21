// The frame loop and the message loop on the headless platform: frame timing on
// the virtual clock, the order of a frame's steps, Periodic objects, the message
// pump and the quit handling.
#include "app/AssertionReport.h"
#include "app/GameEngine.h"
#include "app/GameWindow.h"
#include "core/Periodic.h"
#include "app/StartupTypes.h"
#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreInst.h"
#include "core/Console.h"
#include "core/FrameClock.h"
#include "core/Seams.h"
#include "media/AudioChannels.h"
#include "media/VoiceSound.h"
#include "movement/Physics.h"
#include "platform/audio/AudioDevice.h"
#include "meta/MetaOpIntrinsics.h"
#include "meta/MetaSerialize.h"
#include "resource/ObjCache.h"
#include "resource/PropertySet.h"
#include "script/ScriptExecution.h"
#include "script/ScriptManager.h"
#include "support/HeadlessPlatform.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A function-local static, so the watcher, the tickers and the seam lambdas all append to one list
// without capturing anything. It outlives each test, which is why SetUp clears it.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// The channel is tested for null before it becomes a std::string, which may not be built from a
// null pointer. Text on channels other than ScriptOutput is dropped, so engine reports cannot
// disturb the expected order of entries.
void RecordScriptOutput(int, const char* channel, const String& text) {
    if (channel && std::string(channel) == "ScriptOutput") Log().emplace_back(text.c_str(), text.size());
}

class FrameLoopTest : public HeadlessPlatform {
protected:
    // The loop keeps its state in globals such as gFrameNumber and gTotalTime, so each test resets
    // them here and again in TearDown. Without that, the first frame of a test would not be frame
    // 1 with a time of 0.
    void SetUp() override {
        HeadlessPlatform::SetUp();
        // The physics manager is the engine's for the whole process, made by the first
        // start-up (a running game's test before this one): made here too, so that the
        // frame's list starts alike whatever ran before.
        Physics::Manager::Get();
        ResetFrameClock();
        GameEngine::ResetLoopState();
        GameEngine::SetQuitAllowed(true);
        Log().clear();
        // The previous watcher is kept so that TearDown can put it back. Otherwise reports after
        // the test would still go to this file's log.
        mOldWatcher = SetConsoleReportWatcher(&RecordScriptOutput);
    }
    // The watcher goes back first, so whatever the script shutdown prints is no longer recorded.
    // The window is destroyed while the headless platform is still up, and the base class tears
    // down last.
    void TearDown() override {
        SetConsoleReportWatcher(mOldWatcher);
        ScriptManager::Shutdown();
        mWindow.Destroy();
        ResetFrameClock();
        GameEngine::ResetLoopState();
        GameEngine::SetQuitAllowed(true);
        HeadlessPlatform::TearDown();
    }

    // The fatal assertion leaves only this helper, not the test that called it. With the window
    // shown, Loop keeps a minimum frame duration and returns true.
    void OpenWindow() {
        ASSERT_TRUE(mWindow.Create(0, PlatformRect{30, 30, 830, 630}, "Game Window"));
        WindowSystem::Get().Show(mWindow.GetHandle(), SW_SHOWNORMAL);
    }
    // Moves the virtual clock without really waiting, so a test names the exact time its next
    // frame will measure.
    static void Sleep(uint32_t ms) { HeadlessClock::Instance().SleepMs(ms); }

    GameWindow mWindow;
    ConsoleReportWatcher mOldWatcher = nullptr;
};

// Logs its name at each update; may delete itself or another object then.
struct Ticker final : Periodic {
    explicit Ticker(std::string name) : mName(std::move(name)) {}
    // The name is logged before anything is deleted. Deleting this comes last because no member
    // may be touched after it, so a ticker with mDeleteSelf set must come from new.
    void Update() override {
        Log().push_back(mName);
        if (mDeleteOther) {
            // The member is cleared before the delete, so a later update cannot delete the same
            // object twice.
            Periodic* other = mDeleteOther;
            mDeleteOther = nullptr;
            delete other;
        }
        if (mDeleteSelf) delete this;
    }
    std::string mName;
    bool mDeleteSelf = false;
    Periodic* mDeleteOther = nullptr;
};

}  // namespace

TEST_F(FrameLoopTest, FrameTimesAreClampedScaledAndAveraged) {
    // No window: no minimum duration, the clock moves only when told.
    GameEngine::Loop();
    EXPECT_EQ(gFrameNumber, 1);
    EXPECT_EQ(gFrameTime, 0.0f) << "the first frame measures from the clock's origin";
    struct Case {
        uint32_t elapsedMs;
        float scale;
        float frameTime;
    };
    // Real time is cut to 0.2 s before it is scaled: 500 ms at scale 10 gives 0.2 * 10 = 2.0, not
    // 5.0. A gap of exactly 1000 ms still counts as 0.2 s, while 1001 ms counts as no time at all.
    const Case cases[] = {
        {500, 1, 0.2f}, {1500, 1, 0.0f}, {1000, 1, 0.2f}, {1001, 1, 0.0f}, {20, 1, 0.02f}, {200, 1, 0.2f},
        {40, 0.5f, 0.02f}, {40, 2, 0.08f}, {500, 10, 2.0f}, {20, 0, 0.0f},
    };
    float total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsedMs);
        // The global is written directly because GameEngine::SetTimeScale would also request a
        // restart of the frame time history.
        gTimeScale = c.scale;
        Sleep(c.elapsedMs);
        GameEngine::Loop();
        EXPECT_FLOAT_EQ(gFrameTime, c.frameTime);
        // The total adds up scaled times, so the frames of 1500 ms and 1001 ms and the one at
        // scale 0 leave it unchanged.
        total += c.frameTime;
        EXPECT_FLOAT_EQ(gTotalTime, total);
    }
}

TEST_F(FrameLoopTest, TheHistoryRestartsAfterATimeScaleChange) {
    GameEngine::Loop();
    // The first positive frame clears the history (requested at start).
    Sleep(100);
    GameEngine::Loop();
    // The 100 ms of this frame are not averaged, since the frame that clears the history adds no
    // entry. The next two, of 100 and 200 ms, give (0.1 + 0.2) / 2 = 0.15.
    EXPECT_EQ(gAverageFrameTime, 0.0f);
    Sleep(100);
    GameEngine::Loop();
    Sleep(200);
    GameEngine::Loop();
    EXPECT_FLOAT_EQ(gAverageFrameTime, 0.15f);
    // The scale is already 1 here: the call itself requests the restart, not a change of value.
    GameEngine::SetTimeScale(1.0f);
    Sleep(20);
    GameEngine::Loop();
    EXPECT_FLOAT_EQ(gAverageFrameTime, 0.15f) << "the reset frame leaves the average";
    Sleep(20);
    GameEngine::Loop();
    // The history now holds this frame alone, so the 0.1 and 0.2 from before the restart are gone.
    EXPECT_FLOAT_EQ(gAverageFrameTime, 0.02f);
    // The last 64 of these 70 frames are i = 6 to 69: 58 of 0.02 s and 6 of 0.04 s. Their sum is
    // 1.16 + 0.24 = 1.40, and 1.40 / 64 = 0.021875.
    for (int i = 0; i < 70; ++i) {
        Sleep(i < 64 ? 20 : 40);
        GameEngine::Loop();
    }
    // 64 entries, by frame number: the last six frames replaced six of 0.02.
    EXPECT_NEAR(gAverageFrameTime, (58 * 0.02f + 6 * 0.04f) / 64, 1e-6);
}

TEST_F(FrameLoopTest, TimeScaleSetterClampsAndRequestsAReset) {
    // NaN fails every comparison, so a plain clamp could let it through; the setter has to turn it
    // into 0, as it does a negative scale.
    const std::pair<float, float> cases[] = {{2.5f, 2.5f}, {10, 10}, {11, 10}, {1000, 10}, {0, 0}, {-1, 0},
                                             {std::nanf(""), 0}, {9.99f, 9.99f}};
    for (const auto& [in, out] : cases) {
        // Cleared for each case, so the check below shows that this very call set it.
        gbResetFrameTimes = false;
        GameEngine::SetTimeScale(in);
        EXPECT_FLOAT_EQ(gTimeScale, out) << in;
        EXPECT_TRUE(gbResetFrameTimes);
    }
}

TEST_F(FrameLoopTest, AWindowMakesTheFrameLastAtLeastAFiftiethOfASecond) {
    OpenWindow();
    const uint32_t start = HeadlessClock::Instance().NowMs();
    EXPECT_TRUE(GameEngine::Loop()) << "the window is visible";
    EXPECT_EQ(gFrameTime, 0.0f);
    EXPECT_EQ(HeadlessClock::Instance().NowMs(), start) << "the first frame waits for nothing";
    // Nothing sleeps in this test: the loop itself moves the virtual clock on by the 20 ms that
    // the frame lacks.
    GameEngine::Loop();
    EXPECT_FLOAT_EQ(gFrameTime, 0.02f);
    EXPECT_EQ(HeadlessClock::Instance().NowMs(), start + 20);
    WindowSystem::Get().Show(mWindow.GetHandle(), SW_HIDE);
    EXPECT_FALSE(GameEngine::Loop()) << "a hidden window ends the loop";
    mWindow.Destroy();
    EXPECT_FALSE(GameEngine::Loop());
}

// The sound step follows the clock rather than the scaled frame time. A frame of 20 ms at 44,100
// Hz is 882 sample times, and the capture holds two values for each.
TEST_F(FrameLoopTest, EachFrameWithTimeMixesTheSoundOfItsClockTime) {
    OpenWindow();
    ASSERT_TRUE(InitAudioDevice(mWindow.GetHandle()));
    AudioDevice& device = *GetAudioDevice();
    device.SetCapture(true);
    std::unique_ptr<AudioBuffer> tone(device.CreateBuffer(1, 44100, 2000));
    tone->Play(true);
    GameEngine::Loop();
    EXPECT_TRUE(device.GetCapture().empty()) << "the first frame's time is 0";
    GameEngine::Loop();
    GameEngine::Loop();
    EXPECT_EQ(device.GetCapture().size(), 2u * 2 * 882) << "two frames of 20 ms";
    // The paused frame still takes 20 ms of clock time but mixes nothing. The frame after it mixes
    // 40 ms, which brings the capture from two frames' worth to four.
    GameEngine::SetTimeScale(0);
    GameEngine::Loop();
    EXPECT_EQ(device.GetCapture().size(), 2u * 2 * 882) << "no step without time";
    GameEngine::SetTimeScale(1);
    GameEngine::Loop();
    EXPECT_EQ(device.GetCapture().size(), 2u * 4 * 882) << "the next step mixes the time it missed";
    // The buffer came from the device, so it is destroyed before the device is released.
    tone.reset();
    ReleaseDirectSound();
}

TEST_F(FrameLoopTest, TheVoicesFollowTheClocksUpdatedThatFrameAndAreMixedInIt) {
    DescribeStartupTypes();
    ObjCache cache;
    OpenWindow();
    ASSERT_TRUE(InitAudioDevice(mWindow.GetHandle()));
    // A line of silence (no packets): only its buffer's state and cursor tell.
    Handle<VoiceData> data(String("frame.vox"));
    auto* line = new VoiceData;
    line->mMode = 1;
    // At 16,000 samples a second, 320 samples last 20 ms, the length of one frame with a window
    // open.
    line->mPacketSamples = 320;
    line->mSampleRate = 16000;
    line->mLength = 1.0f;
    data.GetHandleObjectInfo()->SetObject(line);
    Ptr<PlaybackController> controller(new PlaybackController);
    controller->SetLength(1.0f);
    {
        // The inner scope ends the voice, and with it the use of its buffer, before the controller
        // is dropped and the device released.
        VoiceSound voice;
        voice.SetVoiceData(data);
        voice.SetController(controller);
        ASSERT_NE(voice.GetBuffer(), nullptr);
        // The clocks' step starts the controller: the voice step after it starts the
        // buffer, and the sound step after that mixes it in the same frame.
        static PlaybackController* starting;
        // Static, as the lambda below captures nothing and must still reach the voice.
        static VoiceSound* watched;
        static bool playingBefore;
        starting = controller.Get();
        watched = &voice;
        // Starts as true, so the later check for false also proves that the clocks' step ran.
        playingBefore = true;
        ScopedSeamFill clocks(Seams::PlaybackControllerUpdateAll, [](float) {
            playingBefore = watched->IsBufferPlaying();
            if (starting) starting->Play();
            // Cleared after the first call, so the controller is started once however many frames
            // follow.
            starting = nullptr;
        });
        GameEngine::Loop();
        EXPECT_FALSE(voice.IsBufferPlaying()) << "the first frame's time is 0";
        GameEngine::Loop();
        EXPECT_FALSE(playingBefore);
        EXPECT_TRUE(voice.IsBufferPlaying());
        // About 20 ms at 16,000 Hz (the mixer's fixed-point step falls a sample short).
        EXPECT_NEAR(double(voice.GetBuffer()->GetCurrentPosition()), 2.0 * 320, 4.0) << "mixed in that frame";
    }
    // The test lets go of its controller and its voice data before the cache shuts down.
    controller->Stop();
    controller = Ptr<PlaybackController>();
    data = Handle<VoiceData>();
    ReleaseDirectSound();
    cache.Shutdown();
}

TEST_F(FrameLoopTest, AFrameRunsItsStepsInOrderOnlyWithAPositiveTime) {
    RegisterIntrinsicSerialize();
    RegisterIntrinsicEquivalence();
    RegisterIntrinsicConvertFrom();
    ObjCache cache;
    OpenWindow();
    // Every property-set dispatch reports a key changed since the last one.
    static PropertySet* changes;
    PropertySet set;
    // The seam lambdas capture nothing, so they reach the set through this static pointer.
    changes = &set;
    set.AddKeyCallback<int>(String("k"), +[](int) { Log().push_back("dispatch"); });
    static int changeCount = 0;
// Each step logs its name and sets the key to a new number, so the next dispatch has a change to
// report. Changes made by several steps before one dispatch give a single entry: 16 to 20 and the
// second AnimationManager call share one. The auto... parameter lets one lambda fit seams with
// different arguments.
#define STEP(seam, name) ScopedSeamFill seam##Fill(Seams::seam, [](auto...) { Log().push_back(name); changes->SetKeyValue<int>(String("k"), ++changeCount, true); })
    STEP(PlaybackControllerUpdateAll, "1 PlaybackController");
    STEP(SceneUpdateAll, "5 Scene");
    STEP(InputMapperUpdateAll, "6 InputMapper");
    STEP(ProcessPendingLoadGame, "8 LoadGame");
    STEP(DialogManagerUpdate, "11 Dialog");
    STEP(ChoreInstUpdateAll, "13 Chore");
    // Written out instead of using STEP because the step runs twice a frame, and its argument, -2
    // or 1, tells the two calls apart.
    ScopedSeamFill animation(Seams::AnimationManagerUpdateAll, [](int argument) {
        Log().push_back("AnimationManager " + std::to_string(argument));
        changes->SetKeyValue<int>(String("k"), ++changeCount, true);
    });
    STEP(NavCamUpdateAll, "16 NavCam");
    STEP(MoverUpdateAll, "17 Mover");
    STEP(TriggerUpdateAll, "18 Trigger");
    STEP(WalkAnimatorUpdateAll, "20 WalkAnimator");
    STEP(ResetRenderStats, "23 ResetRenderStats");
    ScopedSeamFill render(Seams::RenderFrame, [] {
        Log().push_back("24 RenderFrame");
        // Set during the render, nearly the last step, so finding it false after the frame shows
        // that the loop clears it later still.
        gpObjCache->mbObjectCreated = true;
    });
#undef STEP
    ScriptManager::Initialize();
    // The thread yields before each print, so starting it logs nothing and each resume adds one
    // line.
    ScriptManager::DoString(String("ThreadStart(function() while true do Yield() print('9 script') end end)"));
    // Both live on the stack, so neither may be told to delete itself. The one made later is
    // updated first.
    Ticker older("19 older"), newer("19 newer");

    GameEngine::Loop();
    EXPECT_TRUE(Log().empty()) << "the first frame's time is 0";
    GameEngine::Loop();
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "1 PlaybackController", "dispatch", "5 Scene",
                         "6 InputMapper", "dispatch", "8 LoadGame", "9 script", "dispatch", "11 Dialog", "dispatch",
                         "13 Chore", "AnimationManager -2", "dispatch", "16 NavCam", "17 Mover", "18 Trigger",
                         "19 newer", "19 older", "20 WalkAnimator", "AnimationManager 1", "dispatch",
                         "23 ResetRenderStats", "24 RenderFrame"}));
    EXPECT_FALSE(cache.mbObjectCreated) << "the cache's per-frame mark comes last";

    // A camera change skips renders; a time scale of 0 runs no step at all.
    gCameraChangedLevel = 2;
    // The level falls by one with each undrawn frame: i = 0 and i = 1 end without a render, and i
    // = 2 finds it at 0 and draws.
    for (int i = 0; i < 3; ++i) {
        Log().clear();
        GameEngine::Loop();
        EXPECT_EQ(Log().back() == "24 RenderFrame", i == 2) << i;
    }
    EXPECT_EQ(gCameraChangedLevel, 0);
    GameEngine::SetTimeScale(0);
    Log().clear();
    const int frame = gFrameNumber;
    GameEngine::Loop();
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(gFrameNumber, frame + 1) << "the timing goes on";
    cache.Shutdown();
}

TEST_F(FrameLoopTest, TheMemoryCheckRunsEveryFrameEvenWithoutTime) {
    ObjCache cache;
    // With both limits at 0 the check purges on each of the three frames, which makes it
    // countable.
    cache.SetMemoryLimits(0.0f, 0.0f);
    static int purges;
    purges = 0;
    // The purge leaves the console's channel cleared: seen through a report's channel.
    GameEngine::SetTimeScale(0);
    ConsoleBase console;
    ConsoleBase::SetGlobal(&console);
    for (int i = 0; i < 3; ++i) {
        // Set again before every frame, so a null channel afterwards can only come from that
        // frame's purge.
        console.SetChannel("marker");
        Sleep(20);
        GameEngine::Loop();
        if (console.GetChannel() == nullptr) ++purges;
    }
    // The global pointer is reset before the local console it points to goes out of scope.
    ConsoleBase::SetGlobal(nullptr);
    EXPECT_EQ(purges, 3);
    cache.Shutdown();
}

TEST_F(FrameLoopTest, PeriodicObjectsUpdateNewestFirstAndMayDeleteThemselvesOrOthers) {
    ASSERT_EQ(Periodic::GetList().mCount, 1) << "the physics manager only";
    auto* oldest = new Ticker("oldest");
    auto* middle = new Ticker("middle");
    auto* newest = new Ticker("newest");
    EXPECT_EQ(Periodic::GetList().mCount, 4);
    newest->mDeleteSelf = true;
    // In one update newest deletes middle and then itself. The walk must still reach oldest, so it
    // cannot rely on a next pointer taken before the update.
    newest->mDeleteOther = middle; // the successor of the object being updated
    Periodic::UpdateAll();
    EXPECT_EQ(Log(), (std::vector<std::string>{"newest", "oldest"}));
    // The physics manager and oldest remain.
    EXPECT_EQ(Periodic::GetList().mCount, 2);
    Log().clear();
    oldest->mDeleteSelf = true;
    Periodic::UpdateAll();
    EXPECT_EQ(Log(), (std::vector<std::string>{"oldest"}));
    EXPECT_EQ(Periodic::GetList().mCount, 1);
}

namespace {
// Key messages are recorded as message:key and reported as handled; others return false. For
// example, "256:65" is WM_KEYDOWN for 'A'.
struct Recorder final : WindowMessageHandler {
    bool HandleWindowMessage(WindowHandle, uint32_t message, WParam wParam, LParam, MessageResult& result) override {
        if (message == WM_KEYDOWN || message == WM_KEYUP) seen.push_back(std::to_string(message) + ":" + std::to_string(wParam));
        result = 0;
        return message == WM_KEYDOWN || message == WM_KEYUP;
    }
    std::vector<std::string> seen;
};
TEST_F(FrameLoopTest, AChoreStoppingWithARenderDelayOfThreeLeavesThreeFramesUndrawn) {
    RegisterIntrinsicSerialize();
    RegisterIntrinsicEquivalence();
    RegisterIntrinsicConvertFrom();
    ObjCache cache;
    OpenWindow();
    static int draws;
    draws = 0;
    ScopedSeamFill render(Seams::RenderFrame, [] { ++draws; });
    // A chore of no agents, a few frames long, held by the cache as chores are.
    auto* chore = new Chore;
    // About five frames of 20 ms, so the chore ends well within the 14 frames watched below.
    chore->mLength = 0.1f;
    chore->mRenderDelay = 3;
    Handle<Chore> held(cache.Create(String("cut.chore"), chore, GetMetaClassDescription<Chore>()));
    Ptr<PlaybackController> controller(new PlaybackController);
    chore->Play(100, nullptr, controller.Get());
    controller->Play();
    // Starts at 0, so no leftover camera change can skip a render and be taken for the chore's
    // delay.
    gCameraChangedLevel = 0;

    // Per frame from the first with time: drawn or not, and whether the chore had stopped.
    std::vector<bool> drawn, stopped;
    GameEngine::Loop();
    for (int frame = 0; frame < 14; ++frame) {
        const int before = draws;
        GameEngine::Loop();
        drawn.push_back(draws > before);
        // An empty list of chore instances marks the stop, so the test need not know in advance
        // which frame it falls in.
        stopped.push_back(ChoreInst::GetList().mCount == 0);
    }
    const auto stop = std::find(stopped.begin(), stopped.end(), true);
    ASSERT_NE(stop, stopped.end()) << "the chore ends within the frames";
    const size_t first = size_t(stop - stopped.begin());
    // Leaves room for the three undrawn frames and at least one drawn after them. A stop in frame
    // 5, for instance, means 5, 6 and 7 are undrawn and 8 is drawn again.
    ASSERT_LE(first + 4, drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i)
        EXPECT_EQ(drawn[i], i < first || i >= first + 3) << "frame " << i << ", the chore stopped in " << first;
    // The controller is dropped and collected first, then the handle on the chore, so the test
    // holds neither when the cache shuts down.
    controller.Clear();
    PlaybackController::CollectUnreferenced();
    held.Clear();
    cache.Shutdown();
}

}  // namespace

TEST_F(FrameLoopTest, ThePumpDropsAutoRepeatsAndStopsAtTheQuit) {
    Recorder recorder;
    WindowSystem& windows = WindowSystem::Get();
    WindowCreateInfo info;
    const WindowHandle window = windows.Create(info, &recorder);
    ASSERT_NE(window, 0u);
    // Bit 30 of a key message says the key was already down. A WM_KEYDOWN with it is an
    // auto-repeat and is dropped, but a WM_KEYUP normally carries it and must get through.
    const LParam repeat = LParam(1) << 30;
    windows.Post(window, WM_KEYDOWN, 'A', 1);
    windows.Post(window, WM_KEYDOWN, 'A', repeat | 1);
    windows.Post(window, WM_KEYUP, 'A', repeat | (LParam(1) << 31));
    // The quit keeps its place in the queue: the pump handles what was posted before it and leaves
    // the 'B' posted after it.
    windows.PostQuit(1);
    windows.Post(window, WM_KEYDOWN, 'B', 1);
    GameEngine::PumpMessages();
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"256:65", "257:65"}));
    EXPECT_EQ(windows.QueuedCount(), 1u) << "the message behind the quit stays";
    windows.Destroy(window);
}


TEST_F(FrameLoopTest, ScriptsReadTheClockSetTheScaleAndQuit) {
    ScriptManager::Initialize();
    GameEngine::Loop();
    Sleep(40);
    GameEngine::Loop();
    // Gives "none" unless the script returns exactly one value, so a call that returns nothing
    // cannot be mistaken for one that returns an empty text.
    auto eval = [](const char* text) {
        const DCArray<String> results = ScriptManager::DoString(String(text));
        return results.GetSize() == 1 ? std::string(results[0].c_str()) : std::string("none");
    };
    EXPECT_EQ(eval("GetFrameNumber()"), "2");
    EXPECT_EQ(eval("math.floor(GetFrameTime() * 1000 + 0.5)"), "40");
    EXPECT_EQ(eval("math.floor(GetTotalTime() * 1000 + 0.5)"), "40");
    EXPECT_EQ(eval("GetAverageFrameTime()"), "0") << "the first positive frame cleared the history";
    EXPECT_EQ(eval("GetFrameNumber(1)"), "none") << "a wrong count gives nothing";
    // Below 0 pauses (a game pauses with -1), 10 or more is 10, infinities too; NaN and
    // a text of no number (both reported) pause as 0 does.
    const std::pair<const char*, float> scales[] = {{"2.5", 2.5f}, {"11", 10},    {"-1", 0},   {"'3'", 3},
                                                    {"'many'", 0}, {"1/0", 10},   {"0/0", 0},  {"'1e9'", 10},
                                                    {"-1/0", 0},   {"'nan'", 0}, {"-0.5", 0}, {"3", 3}};
    // The scale carries over from one case to the next. The last case sets 3, the value the call
    // without arguments below must leave alone.
    for (const auto& [argument, scale] : scales) {
        eval((std::string("SetTimeScale(") + argument + ")").c_str());
        EXPECT_FLOAT_EQ(gTimeScale, scale) << argument;
    }
    eval("SetTimeScale()");
    EXPECT_FLOAT_EQ(gTimeScale, 3) << "a wrong count changes nothing";
    // Quitting is forbidden first, so the check after EngineQuit proves that the script call
    // itself allowed it again.
    GameEngine::SetQuitAllowed(false);
    eval("EngineQuit()");
    EXPECT_TRUE(GameEngine::IsQuitAllowed());
    WindowMessage quit;
    ASSERT_TRUE(WindowSystem::Get().Peek(quit));
    EXPECT_EQ(quit.message, WM_QUIT);
    EXPECT_EQ(quit.wParam, 1u);
}
