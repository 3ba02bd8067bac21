// The "LuaPlaybackController" functions, run from Lua on controllers the test
// makes and the scripts find with ControllerFind.
#include <string>
#include <vector>

#include "anim/PlaybackController.h"
#include "core/FrameClock.h"
#include "resource/WeakPtr.h"
#include "script/ScriptCategories.h"
#include "script/ScriptObjectFixture.h"
#include "script/ScriptThreads.h"

namespace {

using PC = PlaybackController;

// A scene as the controllers see it: a weak slot named by its address.
struct FakeScene {
    uint32_t id = 0;
};
FakeScene gScene;
uint32_t FakeSceneId(Scene* s) { return reinterpret_cast<FakeScene*>(s)->id; }
// Resolves the script string "s" to the fake scene and everything else, nil included, to null.
// That gives the scene test one argument that resolves and one that does not.
Scene* FakeToScene(lua_State* L, int index) {
    return lua_isstring(L, index) && std::string(lua_tostring(L, index)) == "s"
               ? reinterpret_cast<Scene*>(&gScene)
               : nullptr;
}

class PlaybackControllerScriptTest : public ScriptObjectFixture {
protected:
    void SetUp() override {
        ScriptObjectFixture::SetUp();
        gFrameTime = 0.1f;
    }
    // The order matters. Closing the Lua state drops the holds of the script tables, clearing the
    // parents breaks the reference cycles, and only then can dropping the test's own references
    // leave the controllers unreferenced for collection. The count of 0 would reveal a hold that
    // some test left behind.
    void TearDown() override {
        ScriptObjectFixture::TearDown();  // closing the state releases the scripts' holds
        // A child and its parent hold each other until the parent stops.
        for (auto& held : mHeld)
            if (held) held->SetParent(nullptr);
        mHeld.clear();
        PC::CollectUnreferenced();
        EXPECT_EQ(PC::GetCount(), 0);
        gFrameTime = 0.0f;
    }

    // The new controller gets its first reference from mHeld, so a reference count of 1 in the
    // tests means that only the test still holds it. The returned plain pointer is valid as long
    // as that entry exists.
    PC* Make(const char* name, float length = 2.0f) {
        PC* c = new PC;
        mHeld.emplace_back(c);
        c->mName = name;
        c->SetLength(length);
        return c;
    }
    // Run returns only the error text, so the result travels through the Lua global "truth". The
    // value is popped again to leave the stack as it was.
    bool Truth(const std::string& expression) {
        EXPECT_EQ(Run("truth = " + expression), "");
        lua_getglobal(L, "truth");
        bool value = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return value;
    }
    // One engine frame as far as these functions care: clocks, then threads.
    static void Frame(float seconds = 0.1f) {
        PC::UpdateAll(seconds);
        ScriptManager::Update();
    }

    // In order of creation, so the last entry is the newest controller; the test of ControllerFind
    // relies on this when it pops one.
    std::vector<Ptr<PC>> mHeld;
};

// Walks the registration list from its head and compares all the names at once, so a missing,
// extra or moved function fails the test.
TEST_F(PlaybackControllerScriptTest, TheCategoryHoldsItsTwentyEightFunctionsInOrder) {
    std::vector<std::string> names;
    for (LuaFunctionRegObject* r = LuaPlaybackControllerFunctions.mpHead; r; r = LuaFunctionList::Next(r)) {
        names.push_back(r->mName);
        EXPECT_STREQ(r->mCategory, "LuaPlaybackController");
    }
    const std::vector<std::string> expected{
        "ControllerPlay", "ControllerPause", "ControllerStop", "ControllerWait", "ControllerFadeIn",
        "ControllerFadeOut", "ControllerFadeTo", "ControllerKill", "ControllerGetLength", "ControllerSetLength",
        "ControllerIsPlaying", "ControllerIsPaused", "ControllerSetVolume", "ControllerSetLooping",
        "ControllerSetEndPause", "ControllerGetTime", "ControllerSetTime", "ControllerSetTimePercent",
        "ControllerGetContribution", "ControllerSetContribution", "ControllerDisableTimeSync", "ControllerSetMusic",
        "ControllerSetAmbient", "ControllerSetName", "ControllerFind", "ControllerDrift", "ControllerSetPriority",
        "ControllerSetScene"};
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(Truth("type(ControllerSetScene) == 'function'"));
}

TEST_F(PlaybackControllerScriptTest, AWrongCountIsReportedAndDoesNothing) {
    PC* c = Make("c");
    // Each of the three calls has a wrong number of arguments and is reported once. The getter
    // then returns no value at all, not nil, which is why select counts 0.
    ASSERT_EQ(Run("c = ControllerFind('c')  ControllerPlay(c, 1)  ControllerFadeTo(c, 1)  n = select('#', "
                  "ControllerGetTime(c, 2))"),
              "");
    EXPECT_FALSE(c->IsPlaying());
    EXPECT_EQ(c->mContribution, 1.0f);
    EXPECT_EQ(Number("n"), 0);
    EXPECT_EQ(On("ScriptError").size(), 3u);
}

// A nil controller is accepted silently: the length is nil, time and contribution are 0, and the
// questions give false. A value that is not nil but names no controller gives the same kind of
// result and is also reported, first for the string and then for the property set.
TEST_F(PlaybackControllerScriptTest, WithoutAControllerEachFunctionGivesItsNeutralResult) {
    ASSERT_EQ(Run("len = ControllerGetLength(nil)  t = ControllerGetTime(nil)  k = ControllerGetContribution(nil)\n"
                  "playing = ControllerIsPlaying(nil)  paused = ControllerIsPaused(nil)\n"
                  "ControllerSetName(nil, 'a')  found = ControllerFind('nobody')"),
              "");
    EXPECT_EQ(Type("len"), LUA_TNIL);
    EXPECT_EQ(Number("t"), 0);
    EXPECT_EQ(Number("k"), 0);
    EXPECT_TRUE(Truth("playing == false and paused == false and found == nil"));
    EXPECT_TRUE(On("ScriptError").empty());
    ASSERT_EQ(Run("len = ControllerGetLength('x')"), "");
    EXPECT_EQ(Type("len"), LUA_TNIL);
    EXPECT_EQ(On("ScriptError").size(), 1u);

    // A resource of another class is reported too.
    Handle<PropertySet> props = MakeSet("props.prop");
    // PushHandle leaves the script object on the Lua stack, and lua_setglobal takes it off again.
    ASSERT_GT(ScriptManager::PushHandle(L, props), 0);
    lua_setglobal(L, "props");
    ASSERT_EQ(Run("playing = ControllerIsPlaying(props)"), "");
    EXPECT_TRUE(Truth("playing == false"));
    EXPECT_EQ(On("ScriptError").size(), 2u);
}

TEST_F(PlaybackControllerScriptTest, SettersStoreWhatTheirArgumentsSay) {
    PC* parent = Make("parent");
    PC* c = Make("c");
    c->SetParent(parent);
    parent->mContribution = 0.5f;
    // Lua counts 0, the empty string and an empty table as true, so each of these arguments
    // switches its flag on. The priority 2.9 is cut to 2.
    ASSERT_EQ(Run("c = ControllerFind('c')\n"
                  "ControllerSetLooping(c, 0)  looped = 1\n"
                  "ControllerSetEndPause(c, '')  ControllerSetMusic(c, true)  ControllerSetAmbient(c, 1)\n"
                  "ControllerDisableTimeSync(c, {})  ControllerDrift(c, 'yes')\n"
                  "ControllerSetPriority(c, 2.9)  p1 = 1"),
              "");
    const uint32_t bits = PC::eLooping | PC::eEndPause | PC::eMusicChannel | PC::eAmbientChannel |
                          PC::eTimeSyncOff | PC::eDrift;
    EXPECT_EQ(c->Bits() & bits, bits);
    // The flags go to the named controller alone and not up to its parent.
    EXPECT_EQ(parent->Bits() & bits, 0u);
    EXPECT_EQ(c->mPriority, 2);
    struct Case {
        const char* script;
        int priority;
    };
    // No finite number changes nothing (and is said).
    for (const Case& k : {Case{"ControllerSetPriority(c, -1.5)", -1}, Case{"ControllerSetPriority(c, 0/0)", -1},
                          Case{"ControllerSetPriority(c, 1e30)", 2147483647}}) {
        ASSERT_EQ(Run(k.script), "");
        EXPECT_EQ(c->mPriority, k.priority) << k.script;
    }
    EXPECT_EQ(On("ScriptError").size(), 1u) << "the priority NaN";
    ASSERT_EQ(Run("ControllerSetLooping(c, nil) ControllerSetEndPause(c, false)"), "");
    EXPECT_FALSE(c->HasFlags(PC::eLooping | PC::eEndPause));

    // A quarter of length 4 is time 1, and the numeric string '3.5' is accepted as a time. The
    // volume 5 is stored unchanged as the controller's own contribution, while the getter
    // multiplies it by the parent's 0.5 and gives 2.5. The number 12 becomes the name "12".
    ASSERT_EQ(Run("ControllerSetLength(c, 4)  ControllerSetTimePercent(c, 0.25)  t1 = ControllerGetTime(c)\n"
                  "ControllerSetTime(c, '3.5')  t2 = ControllerGetTime(c)  len = ControllerGetLength(c)\n"
                  "ControllerSetVolume(c, 5)  k = ControllerGetContribution(c)\n"
                  "ControllerSetName(c, 12)"),
              "");
    EXPECT_EQ(Number("t1"), 1.0);
    EXPECT_EQ(Number("t2"), 3.5);
    EXPECT_EQ(Number("len"), 4.0);
    EXPECT_EQ(c->mContribution, 5.0f);
    EXPECT_EQ(Number("k"), 2.5);
    EXPECT_EQ(std::string(c->mName.c_str()), "12");

    // FadeTo starts from the parent-scaled contribution; no time sets it at once.
    c->mContribution = 1.0f;
    // The second argument is the fade time and the third the target, so this sets 0.25 at once.
    // The next fade then starts from 0.25 * 0.5 = 0.125, and that start value is written to the
    // controller straight away.
    ASSERT_EQ(Run("ControllerFadeTo(c, 0, 0.25)"), "");
    EXPECT_EQ(c->mContribution, 0.25f);
    ASSERT_EQ(Run("ControllerFadeTo(c, 2, 1)"), "");
    EXPECT_EQ(c->mContribution, 0.125f);
    EXPECT_TRUE(c->HasFlags(PC::eFadeRunning));
    EXPECT_EQ(On("ScriptError").size(), 1u) << "only the priority NaN";
}

// Times, lengths and contributions come back equal to the literals a script
// set them from, so scripts can compare them with those literals.
TEST_F(PlaybackControllerScriptTest, NumbersComeBackEqualToTheLiteralsTheyWereSetFrom) {
    Make("c");
    // A float holding 0.7 and widened to a double is about 0.69999999, which differs from the
    // literal in a Lua built with double numbers, so the getters cannot just widen what is stored.
    // The length goes back to 2 before the time is set, so that each time lies inside the clock.
    // Mismatches are collected in a string so that one failure names every literal concerned.
    ASSERT_EQ(Run("c = ControllerFind('c')  misses = ''\n"
                  "for _, x in ipairs({0.7, 0.1, 2.5e-2, 1e-3}) do\n"
                  "  ControllerSetLength(c, x)  local len = ControllerGetLength(c)\n"
                  "  ControllerSetLength(c, 2)  ControllerSetTime(c, x)  local t = ControllerGetTime(c)\n"
                  "  ControllerSetContribution(c, x)  local k = ControllerGetContribution(c)\n"
                  "  if not (len == x and t == x and k == x) then misses = misses .. x .. ' ' end\n"
                  "end"),
              "");
    EXPECT_EQ(Text("misses"), "");
}

TEST_F(PlaybackControllerScriptTest, SetSceneTakesAResolvedSceneAndKeepsTheOldOneOtherwise) {
    // Gives the fake scene an id in the weak slot table, through which the controller can find it
    // again. The id is released at the end of the test.
    gScene.id = WeakSlotTableOf<Scene>::Get().Take(&gScene);
    ScopedSeamFill<decltype(Seams::SceneWeakId)> ids(Seams::SceneWeakId, &FakeSceneId);
    ScopedSeamFill<decltype(Seams::ScriptToScene)> scenes(Seams::ScriptToScene, &FakeToScene);
    PC* c = Make("c");
    // The nil in the second call resolves to null, which leaves the scene set by the first call in
    // place.
    ASSERT_EQ(Run("c = ControllerFind('c')  ControllerSetScene(c, 's')  ControllerSetScene(c, nil)"), "");
    EXPECT_EQ(c->GetScene(), reinterpret_cast<Scene*>(&gScene));
    WeakSlotTableOf<Scene>::Get().Release(gScene.id);
}

TEST_F(PlaybackControllerScriptTest, FindGivesTheNewestOfANameThenTheOlderOnceTheNewerIsGone) {
    PC* older = Make("walk");
    PC* newer = Make("walk");
    // Both controllers are called "walk", and the length set through the script reaches the newer
    // one. The lookup respects case, so 'Walk' finds nothing.
    ASSERT_EQ(Run("a = ControllerFind('walk')  ControllerSetLength(a, 7)  b = ControllerFind('Walk')"), "");
    EXPECT_EQ(newer->mLength, 7.0f);
    EXPECT_EQ(older->mLength, 2.0f);
    EXPECT_EQ(Type("b"), LUA_TNIL);
    // The script's table has to be collected first, because it holds a reference to the newer
    // controller. With the count at 1, popping mHeld drops the last reference and the collection
    // can remove it; the pointer newer must not be used after that.
    ASSERT_EQ(Run("a = nil collectgarbage()"), "");
    EXPECT_EQ(newer->mRefCount, 1);
    mHeld.pop_back();
    PC::CollectUnreferenced();
    ASSERT_EQ(Run("a = ControllerFind('walk')  ControllerSetLength(a, 9)"), "");
    EXPECT_EQ(older->mLength, 9.0f);

    // The empty name finds the newest unnamed one.
    PC* unnamed = Make("");
    ASSERT_EQ(Run("e = ControllerFind(nil)  ControllerSetLength(e, 3)"), "");
    EXPECT_EQ(unnamed->mLength, 3.0f);
}

TEST_F(PlaybackControllerScriptTest, IsPlayingCountsPausedAndJustStartedControllers) {
    PC* parent = Make("parent");
    PC* c = Make("c");
    // Pausing a stopped controller makes the script see it as both playing and paused. Stopping
    // clears both.
    ASSERT_EQ(Run("c = ControllerFind('c')  ControllerPause(c)"), "");
    EXPECT_TRUE(Truth("ControllerIsPlaying(c) and ControllerIsPaused(c)"));
    ASSERT_EQ(Run("ControllerStop(c)"), "");
    EXPECT_TRUE(Truth("not ControllerIsPlaying(c) and not ControllerIsPaused(c)"));

    c->SetParent(parent);
    ASSERT_EQ(Run("ControllerPlay(c)"), "");
    // The C++ question follows the parent chain to its root, which is stopped. The script question
    // also counts a controller that was started since the last update, and that ends with the next
    // frame. Pausing the parent makes the child count as paused.
    EXPECT_FALSE(c->IsPlaying());  // the stopped root decides
    EXPECT_TRUE(Truth("ControllerIsPlaying(c)"));
    Frame();
    EXPECT_TRUE(Truth("not ControllerIsPlaying(c)"));
    parent->Pause();
    EXPECT_TRUE(Truth("ControllerIsPaused(c)"));
}

TEST_F(PlaybackControllerScriptTest, WaitResumesTheThreadWhenTheCompletionCallbacksRun) {
    PC* c = Make("c");
    // At 1.95 of length 2, a single step of 0.1 passes the end.
    c->SetTime(1.95f);
    // ThreadStart runs the function at once up to its first wait, so the thread is already asleep
    // when Run returns.
    ASSERT_EQ(Run("woke = false\n"
                  "t = ThreadStart(function() local c = ControllerFind('c') ControllerPlay(c) ControllerWait(c) "
                  "woke = true end)"),
              "");
    EXPECT_TRUE(Truth("ThreadIsSleeping(t)"));
    EXPECT_EQ(c->mRefCount, 3);  // the test, the table, the waiting thread
    Frame();                     // the started frame
    Frame();                     // reaches the end
    EXPECT_TRUE(c->HasFlags(PC::eEndReached));
    EXPECT_TRUE(Truth("not woke"));
    // Calls only the clock update and not the thread update, so waking here shows that the
    // completion callback itself resumes the thread.
    PC::UpdateAll(0.1f);  // completion: the thread resumes inside it
    EXPECT_TRUE(Truth("woke"));
    EXPECT_TRUE(c->GetCompletedCallbacks().IsEmpty());
    EXPECT_TRUE(On("ScriptError").empty());

    // A stopped controller does not make the thread wait.
    ASSERT_EQ(Run("after = false  ThreadStart(function() ControllerWait(ControllerFind('c')) after = true end)"), "");
    EXPECT_TRUE(Truth("after"));
}

TEST_F(PlaybackControllerScriptTest, WaitOnALoopingControllerEndsOnlyWithKill) {
    PC* c = Make("loop");
    c->SetFlags(PC::eLooping);
    c->Play();
    ASSERT_EQ(Run("lc = ControllerFind('loop')\n"
                  "woke = false  t = ThreadStart(function() ControllerWait(lc) woke = true end)"),
              "");
    // Forty frames of 0.1 make 4 seconds on a clock of length 2, enough to loop at least once
    // without completing the wait.
    for (int i = 0; i < 40; ++i) Frame(0.1f);
    EXPECT_GT(c->mLoops, 0);
    EXPECT_TRUE(Truth("not woke and ThreadIsSleeping(t)"));
    // Kill runs the completion that looping withholds, so the thread wakes, and it takes away the
    // script's hold. The table lc still exists, yet the reference count is back to the test's own
    // 1.
    ASSERT_EQ(Run("ControllerKill(lc)"), "");
    EXPECT_TRUE(Truth("woke"));
    EXPECT_FALSE(c->IsPlaying());
    EXPECT_FALSE(c->HasFlags(PC::eScriptHeld));
    EXPECT_EQ(c->mRefCount, 1);
    // The killed table no longer names the controller.
    ASSERT_EQ(Run("ControllerPlay(lc) len = ControllerGetLength(lc)"), "");
    EXPECT_FALSE(c->IsPlaying());
    EXPECT_EQ(Type("len"), LUA_TNIL);
}

// A wait where the thread cannot yield (under pcall) is said, and leaves neither a
// sleeping thread nor a hold or wake callback on the clock; the pcall returns normally.
TEST_F(PlaybackControllerScriptTest, AWaitThatCannotYieldLeavesTheThreadRunningAndTheClockUnwaited) {
    PC* c = Make("loop");
    c->SetFlags(PC::eLooping);
    c->Play();
    ASSERT_EQ(Run("lc = ControllerFind('loop')  n = 0\n"
                  "t = ThreadStart(function() ok, message = pcall(ControllerWait, lc)\n"
                  "  while true do n = n + 1 Yield() end end)"),
              "");
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(Truth("ok and message == nil"));
    ASSERT_EQ(On("ScriptError").size(), 1u);
    EXPECT_NE(On("ScriptError")[0].text.find(":2: ControllerWait: cannot wait inside pcall, which a script thread "
                                             "cannot yield across; nothing is waited for"),
              std::string::npos)
        << On("ScriptError")[0].text;
    // The thread counts once when it is started and once in each of the three frames, which makes
    // 4. A thread left asleep by the failed wait would have stayed at 0.
    EXPECT_TRUE(Truth("n == 4 and not ThreadIsSleeping(t)"));
    EXPECT_EQ(c->mRefCount, 2);  // the test, the table
    EXPECT_TRUE(c->GetCompletedCallbacks().IsEmpty());
    // The thread loops without end and has to be killed by hand.
    ASSERT_EQ(Run("ThreadKill(t)  ControllerKill(lc)"), "");
    Frame();
}

// Woken by the completion, the thread goes on once the clock has stopped too, so a
// loop waiting while the clock plays ends with the play, woken once: it never waits
// again on a clock that nothing will complete. (The script caps its wakes so a
// runaway walk ends.)
TEST_F(PlaybackControllerScriptTest, WaitingAgainOnTheClockThatWokeTheThreadWakesItOncePerCompletion) {
    PC* c = Make("c");
    c->SetTime(1.95f);
    ASSERT_EQ(Run("wakes = 0  done = false\n"
                  "t = ThreadStart(function() local c = ControllerFind('c') ControllerPlay(c)\n"
                  "  while ControllerIsPlaying(c) and wakes < 50 do ControllerWait(c) wakes = wakes + 1 end\n"
                  "  done = true end)"),
              "");
    Frame();  // the started frame
    Frame();  // reaches the end
    EXPECT_EQ(Number("wakes"), 0);
    // By the time the thread tests ControllerIsPlaying again the clock has stopped, so the loop
    // ends after one wake. If it went on before the stop, it would see a playing clock and wait on
    // it a second time.
    Frame();  // completes, then stops; then the thread goes on
    EXPECT_EQ(Number("wakes"), 1);
    EXPECT_FALSE(c->IsPlaying());
    EXPECT_TRUE(Truth("done and not ThreadIsSleeping(t)"));
    EXPECT_TRUE(c->GetCompletedCallbacks().IsEmpty());
    EXPECT_TRUE(On("ScriptError").empty());
}

// A timed sleep cut short by a wake leaves nothing behind: the thread's next,
// untimed wait lasts until its own end.
TEST_F(PlaybackControllerScriptTest, AThreadWokenEarlyFromSleepWaitsItsNextUntimedWaitOut) {
    struct Case {
        const char* name;
        const char* wait;
    };
    // Two ways to wait without a time limit. ThreadSleep only marks the current thread as
    // sleeping, so that case needs the Yield to actually give up control.
    for (const Case& k : {Case{"ControllerWait", "ControllerWait(ControllerFind('c'))"},
                          Case{"ThreadSleep", "ThreadSleep(GetCurrentThread()) Yield()"}}) {
        SCOPED_TRACE(k.name);
        PC* c = Make("c");
        c->Play();
        ASSERT_EQ(Run(std::string("woke = false\n"
                                  "t = ThreadStart(function() Sleep(10) ") +
                      k.wait + " woke = true end)\n"
                               "ThreadWake(t)"),
                  "");
        // Five frames move the clock by at most 0.5 of its length 2, so it cannot complete and
        // nothing may wake the thread during them.
        for (int i = 0; i < 5; ++i) Frame();
        EXPECT_TRUE(c->IsPlaying());
        EXPECT_TRUE(Truth("not woke and ThreadIsSleeping(t)"));
        ASSERT_EQ(Run("ThreadKill(t)"), "");
        Frame();
        c->Stop();
        // Renamed so that the next case, which creates another "c", is the only one found under
        // that name. The other tests with several cases do the same.
        c->mName = "done";
    }
}

// Killing runs the completion callbacks once and the stop callbacks once,
// whether or not letting go of the script's hold already stopped the clock.
TEST_F(PlaybackControllerScriptTest, KillRunsTheStopCallbacksOnce) {
    // Static, because the callbacks are lambdas turned into plain function pointers and so cannot
    // capture anything. Each case sets both counters back to 0.
    static int completions = 0, stops = 0;
    struct Case {
        const char* name;
        uint32_t flags;
        bool play;
    };
    // The stopped case has never played, and still a kill runs both kinds of callback once.
    for (const Case& k : {Case{"looping", PC::eLooping, true}, Case{"paused", PC::ePaused, true},
                          Case{"playing", 0, true}, Case{"stopped", 0, false}}) {
        SCOPED_TRACE(k.name);
        completions = stops = 0;
        PC* c = Make("k");
        if (k.play) c->Play();
        // The flags go on after Play, so the paused case is a started clock that is then paused.
        c->SetFlags(k.flags);
        c->AddCompletedCallback(Function<PC>::Create(+[](PC*) { ++completions; }));
        c->AddStoppedCallback(Function<PC>::Create(+[](PC*) { ++stops; }));
        ASSERT_EQ(Run("ControllerKill(ControllerFind('k'))"), "");
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(stops, 1);
        EXPECT_FALSE(c->IsPlaying());
        c->mName = "done";
    }
}

// The main chunk is not a script thread and cannot be suspended. The call is reported and returns,
// and it must leave no completion callback behind that would later try to wake a thread.
TEST_F(PlaybackControllerScriptTest, WaitOutsideAScriptThreadIsReportedAndReturnsAtOnce) {
    PC* c = Make("c");
    c->Play();
    ASSERT_EQ(Run("ControllerWait(ControllerFind('c'))  went_on = true"), "");
    EXPECT_TRUE(Truth("went_on"));
    EXPECT_EQ(On("ScriptError").size(), 1u);
    EXPECT_TRUE(c->GetCompletedCallbacks().IsEmpty());
}

TEST_F(PlaybackControllerScriptTest, CollectingTheLastTableOfALoopingControllerStopsItUnlessKept) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool stops;
    };
    for (const Case& k : {Case{"looping", PC::eLooping, true}, Case{"kept", PC::eLooping | PC::eKeepWhenUnheld, false},
                          Case{"drifting", PC::eLooping | PC::eDrift, false}}) {
        SCOPED_TRACE(k.name);
        PC* c = Make("l");
        c->SetFlags(k.flags);
        c->Play();
        // Each lookup makes its own table with its own hold, so the count is 2.
        ASSERT_EQ(Run("one = ControllerFind('l')  two = ControllerFind('l')"), "");
        EXPECT_EQ(c->GetScriptHoldCount(), 2);
        // One table is left, so the clock keeps running and stays marked as held by the script.
        ASSERT_EQ(Run("one = nil collectgarbage()"), "");
        EXPECT_TRUE(c->IsPlaying());
        EXPECT_TRUE(c->HasFlags(PC::eScriptHeld));
        // With the last table gone the mark is cleared in all three cases, but only the plain
        // looping clock stops. Either eKeepWhenUnheld or eDrift is enough to let it play on.
        ASSERT_EQ(Run("two = nil collectgarbage()"), "");
        EXPECT_EQ(!c->IsPlaying(), k.stops);
        EXPECT_FALSE(c->HasFlags(PC::eScriptHeld));
        EXPECT_EQ(c->mRefCount, 1);
        c->mName = "done";
    }
}

}  // namespace
