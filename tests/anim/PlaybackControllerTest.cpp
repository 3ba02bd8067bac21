// Play clocks: the frame update (advance, completion, stop, deletion), time
// arithmetic, fades, parents, callbacks that change the lists they run from,
// script holds, resource locks, copies and reflection.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/PlaybackController.h"
#include "core/Console.h"
#include "core/Seams.h"
#include "meta/MetaOpDefaults.h"
#include "resource/HandleObjectInfo.h"
#include "resource/WeakPtr.h"

namespace {

using PC = PlaybackController;

// A function-local static, so the callbacks below can reach the log without a fixture pointer.
// SetUp empties it before a test, and tests empty it again between phases, so that an expected
// vector holds just the calls made since the last clear.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}
int& ReportCount() {
    static int count = 0;
    return count;
}
// The parameters exist to fit the console watcher's signature. Tests care about how many reports
// were made, not about their text.
void CountReport(int, const char*, const String&) { ++ReportCount(); }

// A callback target that logs what called it and may act on the controller.
struct Listener {
    // Put in front of each entry as it stands, so a tag needs its own trailing space ("1 " gives
    // "1 completed"). Left empty, the entries are the bare words that most expectations compare
    // with.
    std::string tag;
    void Completed(PC*) { Log().push_back(tag + "completed"); }
    void Stopped(PC*) { Log().push_back(tag + "stopped"); }
    // Reads the flag at the time of the call, so the entry also shows that the flag had already
    // changed when the play state callbacks ran.
    void PlayState(PC* c) { Log().push_back(tag + (c->HasFlags(PC::ePlaying) ? "playing" : "not playing")); }
};
using ListenerMethod = Method<Listener, PC>;

// A scene as the controllers see it: a weak slot and a time scale.
struct FakeScene {
    // Passed to controllers as a Scene* by reinterpret_cast, which works only while both seams
    // below are filled to cast it back. A test that uses one fills both seams and takes a weak
    // slot id before it calls SetScene.
    float timeScale = 1.0f;
    uint32_t id = 0;
};
float FakeSceneScale(Scene* s) { return reinterpret_cast<FakeScene*>(s)->timeScale; }
uint32_t FakeSceneId(Scene* s) { return reinterpret_cast<FakeScene*>(s)->id; }

class PlaybackControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        ReportCount() = 0;
        mOldWatcher = SetConsoleReportWatcher(&CountReport);
        // Controllers live in one global list that outlasts a test. The assertion ends the test
        // here if some are left over, because UpdateAll and StopAll would step them too and upset
        // the counts and the log.
        ASSERT_EQ(PC::GetCount(), 0);
    }
    void TearDown() override {
        // A child and its parent hold each other until the parent stops.
        for (auto& held : mHeld)
            if (held) held->SetParent(nullptr);
        // The order matters: parents are cut first, then the held references go, and only then can
        // the collection find every controller unreferenced. Clearing this list before cutting the
        // parents would leave linked pairs holding each other, and the count below would not reach
        // zero.
        mHeld.clear();
        PC::CollectUnreferenced();
        EXPECT_EQ(PC::GetCount(), 0);
        SetConsoleReportWatcher(mOldWatcher);
    }

    // A new held controller of that length, listened to by `listener` when given.
    PC* Make(float length, Listener* listener = nullptr) {
        // A new controller starts with no references, so without the Ptr stored next the first
        // update or collection would delete it. The raw pointer returned stays good until Release
        // or the clearing of mHeld is followed by an update or a collection.
        PC* c = new PC;
        mHeld.emplace_back(c);
        c->SetLength(length);
        if (listener) Listen(c, listener);
        return c;
    }
    static void Listen(PC* c, Listener* l) {
        c->AddCompletedCallback(ListenerMethod::Create(l, &Listener::Completed));
        c->AddStoppedCallback(ListenerMethod::Create(l, &Listener::Stopped));
        c->AddPlayStateCallback(ListenerMethod::Create(l, &Listener::PlayState));
    }
    // Empties the slot but keeps it in the vector, so the indexes of the other held controllers do
    // not shift; the walk order test relies on mHeld[3] and mHeld[4]. Dropping the reference does
    // not delete the controller, which waits for the next update or collection.
    void Release(PC* c) {
        for (auto& held : mHeld)
            if (held.Get() == c) held.Clear();
    }
    // Looks for the address in the global list and does not dereference the argument, so it may be
    // asked about a controller that has already been deleted.
    static bool Alive(PC* c) {
        for (PC* x = PC::GetFirst(); x; x = PC::GetNext(x))
            if (x == c) return true;
        return false;
    }

    std::vector<Ptr<PC>> mHeld;
    ConsoleReportWatcher mOldWatcher = nullptr;
};

struct EndCase {
    const char* name;
    uint32_t flags;
    std::vector<std::string> log;  // in the frame after the end
    bool playingAfter;
    bool pausedAfter;
};

TEST_F(PlaybackControllerTest, TheEndOfPlayCompletesInTheNextFrameAndTheFrameAfterDeletesTheUnreferencedController) {
    // With callbacks suppressed the completed and stopped callbacks are skipped but the play state
    // callback still runs. With an end pause the controller stays playing and paused at its end,
    // so neither "not playing" nor "stopped" is logged.
    const EndCase cases[] = {
        {"plain", 0, {"completed", "not playing", "stopped"}, false, false},
        {"end pause", PC::eEndPause, {"completed"}, true, true},
        {"callbacks suppressed", PC::eCallbacksSuppressed, {"not playing"}, false, false},
    };
    for (const EndCase& k : cases) {
        SCOPED_TRACE(k.name);
        Listener l;
        PC* c = Make(2.0f, &l);
        c->SetFlags(k.flags);
        // One step short of the end: 1.9 + 0.2 = 2.1 passes the length, and the time is held at
        // 2.0. The frame before that step leaves the time alone because Play marks the controller
        // as started in that frame.
        c->SetTime(1.9f);
        c->Play();
        Log().clear();
        PC::UpdateAll(0.2f);  // frame N: started, keeps its time
        EXPECT_FLOAT_EQ(c->mTime, 1.9f);
        EXPECT_FALSE(c->HasFlags(PC::eStartedThisFrame));
        PC::UpdateAll(0.2f);  // N+1: reaches the end
        EXPECT_FLOAT_EQ(c->mTime, 2.0f);
        EXPECT_TRUE(c->HasFlags(PC::eEndReached));
        EXPECT_TRUE(Log().empty());
        PC::UpdateAll(0.2f);  // N+2: completes
        EXPECT_EQ(Log(), k.log);
        EXPECT_EQ(c->IsPlaying(), k.playingAfter);
        EXPECT_EQ(c->HasFlags(PC::ePaused), k.pausedAfter);
        EXPECT_FALSE(c->HasFlags(PC::eEndReached));
        EXPECT_FLOAT_EQ(c->mTime, 2.0f);
        // The last reference goes here, yet the controller is still listed until the next update.
        // That holds for the end pause case too, where it is still playing: a play does not keep
        // an unreferenced controller alive.
        Release(c);
        EXPECT_TRUE(Alive(c));
        PC::UpdateAll(0.2f);  // N+3: nobody holds it
        EXPECT_FALSE(Alive(c));
    }
}

TEST_F(PlaybackControllerTest, TimeArithmetic) {
    struct Case {
        const char* name;
        float length;
        bool looping;
        float scale;
        float start;
        float advance;  // > 0: one advance; 0: SetTime(setTo)
        float setTo;
        float time;
        int loops;
        int reports;
    };
    // Worked through: 1.9 + 0.5 = 2.4 less one length is 0.4; 0.1 - 0.5 = -0.4 plus one length is
    // 1.6; 1.0 + 4.5 = 5.5 less two lengths is 1.5 with two loops. SetTime wraps by the same
    // arithmetic, 5 to 1.0, but leaves the loop count at 0. A time below zero wraps even without
    // the looping flag, while one beyond the end wraps only with it.
    const Case cases[] = {
        {"looping forward wraps", 2, true, 1, 1.9f, 0.5f, 0, 0.4f, 1, 0},
        {"looping backward wraps", 2, true, -1, 0.1f, 0.5f, 0, 1.6f, 1, 0},
        {"looping two lengths at once", 2, true, 1, 1.0f, 4.5f, 0, 1.5f, 2, 0},
        {"set beyond the end stops there", 2, false, 1, 0, 0, 5, 2.0f, 0, 0},
        {"set beyond the end of a loop wraps", 2, true, 1, 0, 0, 5, 1.0f, 0, 0},
        {"set before zero wraps", 2, false, 1, 0, 0, -0.5f, 1.5f, 0, 0},
        {"set before zero of a loop wraps", 2, true, 1, 0, 0, -0.5f, 1.5f, 0, 0},
        {"set on an empty loop is not finite", 0, true, 1, 0, 0, 5, 0.0f, 0, 1},
        {"not a number", 2, false, 1, 0, 0, NAN, 0.0f, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ReportCount() = 0;
        PC* c = Make(k.length);
        c->SetFlagsTo(PC::eLooping, k.looping);
        c->mTimeScale = k.scale;
        c->SetTime(k.start);
        if (k.advance > 0.0f) {
            // SetPlaying starts the clock without the held first frame that Play brings, so the
            // single Advance below moves the time at once.
            c->SetPlaying(true);
            c->Advance(k.advance);
        } else {
            c->SetTime(k.setTo);
        }
        EXPECT_NEAR(c->mTime, k.time, 1e-5f);
        EXPECT_EQ(c->mLoops, k.loops);
        EXPECT_EQ(ReportCount(), k.reports);
        EXPECT_FALSE(c->HasFlags(PC::eEndReached));
    }
}

TEST_F(PlaybackControllerTest, PlayRangeEndsStayApartAndHoldTheTime) {
    PC* c = Make(2.0f);
    c->SetTime(1.0f);
    // The two ends keep at least 0.05 between them. With the start at 0 an end of 0.02 is raised
    // to 0.05, and the time of 1.0, now outside the range, is pulled back to the new end.
    c->SetPlayRangeEnd(0.02f);
    EXPECT_FLOAT_EQ(c->GetPlayRangeEnd(), 0.05f);
    EXPECT_FLOAT_EQ(c->mTime, 0.05f);
    // Setting the length again puts the range end back at 2.0. The start asked for next, 1.98, is
    // therefore lowered to 2.0 - 0.05 = 1.95, and the time of 0.05 is pushed up to it.
    c->SetLength(2.0f);
    c->SetPlayRangeStart(1.98f);
    EXPECT_FLOAT_EQ(c->GetPlayRangeStart(), 1.95f);
    EXPECT_FLOAT_EQ(c->mTime, 1.95f);
    c->SetPlayRangeStart(-3.0f);
    EXPECT_FLOAT_EQ(c->GetPlayRangeStart(), 0.0f);

    // A looping range wraps inside itself.
    c->SetPlayRangeStart(0.5f);
    c->SetPlayRangeEnd(1.5f);
    c->SetFlags(PC::eLooping);
    c->SetTime(1.4f);
    c->SetPlaying(true);
    // 1.4 + 0.3 = 1.7 is 0.2 past the range end, so the time goes on from the range start: 0.5 +
    // 0.2 = 0.7. Wrapping by the whole length would leave 1.7 as it is and count no loop.
    c->Advance(0.3f);
    EXPECT_NEAR(c->mTime, 0.7f, 1e-5f);
    EXPECT_EQ(c->mLoops, 1);
}

TEST_F(PlaybackControllerTest, AHugeLoopingStepWrapsIntoTheRangeAtOnce) {
    // Stepping 1e9 down by one length at a time never moves the float.
    PC* c = Make(2.0f);
    c->SetFlags(PC::eLooping);
    c->SetPlaying(true);
    c->Advance(1.0e9f);
    EXPECT_GE(c->mTime, 0.0f);
    EXPECT_LE(c->mTime, 2.0f);
    // 1e9 over a length of 2 is about 500 million wraps. The bound is loose to leave room for
    // rounding, and the count still fits an int, unlike in the next test.
    EXPECT_GT(c->mLoops, 400000000);
    c->mTimeScale = -1.0f;
    c->Advance(1.0e9f);
    EXPECT_GE(c->mTime, 0.0f);
    EXPECT_LE(c->mTime, 2.0f);
}

// A scene scale of 1e30 wraps a loop by more than an int counts in every frame:
// the count stops at its largest, frame after frame, either way round, and a
// single wrap at that count keeps it there.
TEST_F(PlaybackControllerTest, TheLoopCountOfAVastSceneScaleStopsAtItsLargest) {
    FakeScene scene{1.0e30f, 0};
    // Take hands out the id that the filled SceneWeakId seam reports, so it has to be stored
    // before a controller is given the scene. The slot is released by hand at the end of the test,
    // since the scene is a local.
    scene.id = WeakSlotTableOf<Scene>::Get().Take(&scene);
    ScopedSeamFill<decltype(Seams::SceneTimeScale)> scale(Seams::SceneTimeScale, &FakeSceneScale);
    ScopedSeamFill<decltype(Seams::SceneWeakId)> ids(Seams::SceneWeakId, &FakeSceneId);
    for (const float direction : {1.0f, -1.0f}) {
        SCOPED_TRACE(direction);
        PC* c = Make(2.0f);
        c->SetScene(reinterpret_cast<Scene*>(&scene));
        c->SetFlags(PC::eLooping);
        c->mTimeScale = direction;
        c->SetTime(1.0f);
        c->SetPlaying(true);
        for (int frame = 0; frame < 3; ++frame) {
            // One step is 0.02 x 1e30 = 2e28, or about 1e28 lengths of 2, far more than an int
            // holds. Repeating the frame shows that adding to a count already at INT32_MAX does
            // not overflow.
            c->Advance(0.02f);
            EXPECT_EQ(c->mLoops, INT32_MAX);
            EXPECT_GE(c->mTime, 0.0f);
            EXPECT_LE(c->mTime, 2.0f);
        }
        // At a scale of 1 the next step wraps exactly once: 1.99 + 0.02 passes 2.0, and backwards
        // 0.01 - 0.02 passes 0. This checks the plain single wrap at the full count. The vast
        // scale is put back afterwards because both directions share the scene.
        scene.timeScale = 1.0f;
        c->SetTime(direction > 0 ? 1.99f : 0.01f);
        c->Advance(0.02f);
        EXPECT_EQ(c->mLoops, INT32_MAX);
        scene.timeScale = 1.0e30f;
    }
    WeakSlotTableOf<Scene>::Get().Release(scene.id);
}

TEST_F(PlaybackControllerTest, AnEndlessStepOfALoopBecomesZeroWithAReport) {
    PC* c = Make(2.0f);
    c->SetFlags(PC::eLooping);
    c->mTimeScale = INFINITY;
    c->SetPlaying(true);
    // An infinite step has no remainder to wrap to, so the time falls back to 0 with one report,
    // as it does for a time that is not a number.
    c->Advance(0.1f);
    EXPECT_EQ(c->mTime, 0.0f);
    EXPECT_EQ(ReportCount(), 1);
}

TEST_F(PlaybackControllerTest, FadeOutRunsInUnscaledFrameTimeAndCompletesTheFrameAfterItReachesZero) {
    FakeScene scene{0.5f, 0};
    scene.id = WeakSlotTableOf<Scene>::Get().Take(&scene);
    ScopedSeamFill<decltype(Seams::SceneTimeScale)> scale(Seams::SceneTimeScale, &FakeSceneScale);
    ScopedSeamFill<decltype(Seams::SceneWeakId)> ids(Seams::SceneWeakId, &FakeSceneId);

    Listener l;
    PC* c = Make(100.0f, &l);
    c->SetScene(reinterpret_cast<Scene*>(&scene));
    c->mTimeScale = 4.0f;
    c->Play();
    // Uses up the started frame before the fade begins, so that the fade and the time both move
    // from the first frame of the loop on.
    PC::UpdateAll(0.25f);
    // The fade takes 0.25 off the contribution per 0.25 s frame, untouched by the total time scale
    // of 4 x 0.5 = 2. Had it run in scaled time it would be over after two frames. Reaching zero
    // marks the end as reached although the time is only at 2 of 100.
    c->FadeOut(1.0f);
    EXPECT_TRUE(c->HasFlags(PC::eFadingOut | PC::eFadeRunning));
    Log().clear();
    for (int frame = 1; frame <= 4; ++frame) {
        PC::UpdateAll(0.25f);
        EXPECT_NEAR(c->mContribution, 1.0f - 0.25f * frame, 1e-5f) << frame;
        EXPECT_NEAR(c->mTime, 0.5f * frame, 1e-4f) << frame;  // 0.25 x 4 x 0.5
    }
    EXPECT_TRUE(c->HasFlags(PC::eEndReached));
    EXPECT_FALSE(c->HasFlags(PC::eFadingOut | PC::eFadeRunning));
    EXPECT_TRUE(Log().empty());
    PC::UpdateAll(0.25f);
    EXPECT_EQ(Log(), (std::vector<std::string>{"completed", "not playing", "stopped"}));
    EXPECT_FLOAT_EQ(c->GetTotalTimeScale(), 2.0f);

    // The controller refers to the scene weakly: with the slot released GetScene gives null, and
    // the total scale is just the controller's own 4.
    WeakSlotTableOf<Scene>::Get().Release(scene.id);
    EXPECT_EQ(c->GetScene(), nullptr);
    EXPECT_FLOAT_EQ(c->GetTotalTimeScale(), 4.0f);
}

TEST_F(PlaybackControllerTest, FadeOutWithoutTimeOrContributionStopsAtOnce) {
    for (float contribution : {1.0f, 0.0f}) {
        Listener l;
        PC* c = Make(2.0f, &l);
        c->mContribution = contribution;
        c->Play();
        Log().clear();
        // The two cases are a full contribution with a fade of 0 s, and a zero contribution with a
        // fade of 1 s. Neither has anything to fade, so the play stops inside this call, without
        // waiting for an update and without a completion.
        c->FadeOut(contribution > 0.0f ? 0.0f : 1.0f);
        EXPECT_FALSE(c->IsPlaying());
        EXPECT_EQ(Log(), (std::vector<std::string>{"not playing", "stopped"}));
    }
}

TEST_F(PlaybackControllerTest, FadeInStartsFromZeroAndEndsAtTheContributionItHad) {
    PC* c = Make(100.0f);
    c->mContribution = 0.8f;
    c->FadeIn(2.0f);
    EXPECT_TRUE(c->IsPlaying());
    EXPECT_EQ(c->mContribution, 0.0f);
    EXPECT_TRUE(c->HasFlags(PC::eFadingIn | PC::eFadeRunning));
    // The fade waits with the clock in the started frame. After that it rises by 0.8 / 2 s x 0.5 s
    // = 0.2 per frame.
    PC::UpdateAll(0.5f);  // the started frame
    for (int frame = 1; frame <= 3; ++frame) {
        PC::UpdateAll(0.5f);
        EXPECT_NEAR(c->mContribution, 0.2f * frame, 1e-5f);
    }
    // 2 s of frames, and one more where rounding leaves the sum a hair short.
    PC::UpdateAll(0.5f);
    if (c->HasFlags(PC::eFadeRunning)) PC::UpdateAll(0.5f);
    // Compared exactly on purpose: the fade has to finish on the stored contribution itself, not
    // on a sum of steps that may be slightly off.
    EXPECT_EQ(c->mContribution, 0.8f);
    EXPECT_FALSE(c->HasFlags(PC::eFadingIn | PC::eFadingOut | PC::eFadeRunning));
}

TEST_F(PlaybackControllerTest, UpdateAllOfZeroDeletesAChildAndTheParentItHeldInOneCall) {
    // Made with a plain new and not with Make, because a reference in mHeld would keep both alive.
    // The first walk meets the parent while the child still holds it; deleting the child then
    // frees the parent for the second.
    PC* parent = new PC;  // earlier in the list: needs the second walk
    PC* child = new PC;
    child->SetParent(parent);
    EXPECT_EQ(parent->mRefCount, 1);
    EXPECT_EQ(child->mRefCount, 1);  // the parent's stop callback targets it
    // The callback gone, nothing holds the child, which still holds its parent.
    EXPECT_TRUE(PC::RemoveCallback(parent->GetStoppedCallbacks(), child, &PC::OnParentStopped));
    EXPECT_EQ(child->mRefCount, 0);
    PC::UpdateAll(0.0f);
    EXPECT_EQ(PC::GetCount(), 0);
}

TEST_F(PlaybackControllerTest, UpdateAllOfZeroAdvancesNothingAndClearsNoFlag) {
    PC* c = Make(2.0f);
    c->Play();
    PC* ended = Make(2.0f);
    ended->SetPlaying(true);
    ended->SetFlags(PC::eEndReached);
    // A zero step still collects, as the test above shows, but both pending marks have to survive
    // it. Otherwise c would lose its held first frame, and ended would complete in a frame in
    // which no time passed.
    PC::UpdateAll(0.0f);
    EXPECT_TRUE(c->HasFlags(PC::eStartedThisFrame));
    EXPECT_TRUE(ended->HasFlags(PC::eEndReached));
    EXPECT_TRUE(ended->IsPlaying());
}

TEST_F(PlaybackControllerTest, AChildFollowsItsRootUntilTheParentStops) {
    PC* parent = Make(4.0f);
    PC* child = Make(2.0f);
    child->SetParent(parent);
    parent->mContribution = 0.5f;
    child->mContribution = 0.5f;
    parent->SetFlags(PC::eCallbacksSuppressed);
    parent->Play();
    EXPECT_TRUE(child->IsPlaying());
    EXPECT_TRUE(child->IsCallbacksSuppressed());
    EXPECT_FLOAT_EQ(child->GetTotalContribution(), 0.25f);
    EXPECT_EQ(child->GetTopController().Get(), parent);
    // Beyond the child's own length of 2, so the check on GetTime also shows that a followed time
    // is the parent's as it stands, not cut to the child's length.
    parent->mTime = 3.0f;
    child->SetFlags(PC::eFollowParentTime);
    EXPECT_FLOAT_EQ(child->GetTime(), 3.0f);

    // Suppressed callbacks would keep FireStopped from running the parent's stop callbacks, and it
    // is one of those, OnParentStopped on the child, that cuts the link. Afterwards each is held
    // by mHeld alone, and the child's contribution is its own 0.5 again.
    parent->ClearFlags(PC::eCallbacksSuppressed);
    parent->Stop();
    parent->FireStopped();
    EXPECT_FALSE(child->GetParent());
    EXPECT_EQ(parent->mRefCount, 1);
    EXPECT_EQ(child->mRefCount, 1);
    EXPECT_FALSE(child->IsPlaying());
    EXPECT_FLOAT_EQ(child->GetTotalContribution(), 0.5f);
}

TEST_F(PlaybackControllerTest, AChainsContributionIsEachTimesItsParentsTotal) {
    PC* root = Make(4.0f);
    PC* middle = Make(4.0f);
    PC* leaf = Make(4.0f);
    middle->SetParent(root);
    leaf->SetParent(middle);
    root->mContribution = 0.9f;
    middle->mContribution = 0.1f;
    leaf->mContribution = 0.1f;
    // Float products depend on their order; these three tell the two apart.
    const float fromTheRoot = 0.1f * (0.1f * 0.9f);
    // Guards the test's own numbers: if both orders of multiplication gave the same float, the
    // exact comparisons below would prove nothing. EXPECT_FLOAT_EQ would be too lenient here,
    // since it accepts values a few units apart in the last place.
    ASSERT_NE(fromTheRoot, (0.1f * 0.1f) * 0.9f);
    EXPECT_EQ(leaf->GetTotalContribution(), fromTheRoot);
    EXPECT_EQ(middle->GetTotalContribution(), 0.1f * 0.9f);
}

// Callbacks that change the list they are called from.
struct Meddler {
    PC* controller = nullptr;
    FunctionList* list = nullptr;
    // Has two uses: in Next it names whose callback is removed, and in StopEverything pointing it
    // at the object itself marks that the call has already been made, which ends the recursion
    // through StopAll.
    Meddler* victim = nullptr;
    std::string tag;
    void Self(PC*) {
        Log().push_back(tag);
        list->RemoveFirst([&](const FunctionBase& cb) { return cb.GetObject() == this; });
    }
    void Next(PC*) {
        Log().push_back(tag);
        list->RemoveFirst([&](const FunctionBase& cb) { return cb.GetObject() == victim; });
    }
    void Plain(PC*) { Log().push_back(tag); }
    void Collect(PC*) {
        Log().push_back(tag);
        PC::CollectUnreferenced();
    }
    void StopEverything(PC*) {
        Log().push_back(tag);
        // StopAll completes this controller again: once is enough.
        if (victim == this) return;
        victim = this;
        PC::StopAll();
    }
};
using MeddlerMethod = Method<Meddler, PC>;

TEST_F(PlaybackControllerTest, CallbacksRemovingThemselvesOrTheNextOneLeaveTheWalkIntact) {
    PC* c = Make(2.0f);
    FunctionList& list = c->GetCompletedCallbacks();
    Meddler a{c, &list, nullptr, "a"}, b{c, &list, nullptr, "b"}, d{c, &list, nullptr, "d"}, e{c, &list, nullptr, "e"};
    a.victim = &b;
    list.Add(MeddlerMethod::Create(&a, &Meddler::Next));  // removes b
    list.Add(MeddlerMethod::Create(&b, &Meddler::Plain));
    list.Add(MeddlerMethod::Create(&d, &Meddler::Self));
    list.Add(MeddlerMethod::Create(&e, &Meddler::Plain));
    // a removes b before the walk gets there, so b is not called, and d removes itself while it
    // runs without e being skipped. In the second run a finds no b to remove and d is gone, which
    // leaves a and e.
    c->End();
    EXPECT_EQ(Log(), (std::vector<std::string>{"a", "d", "e"}));
    Log().clear();
    c->End();
    EXPECT_EQ(Log(), (std::vector<std::string>{"a", "e"}));
    EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(PlaybackControllerTest, CollectingOrStoppingAllInsideTheFrameWalkLeavesTheDeletingToTheWalk) {
    for (bool stopAll : {false, true}) {
        SCOPED_TRACE(stopAll ? "StopAll" : "CollectUnreferenced");
        Log().clear();
        Meddler m{nullptr, nullptr, nullptr, "inside"};
        PC* first = Make(2.0f);
        first->AddCompletedCallback(
            MeddlerMethod::Create(&m, stopAll ? &Meddler::StopEverything : &Meddler::Collect));
        first->SetPlaying(true);
        // Setting the flag by hand makes the controller complete in the very next update, so the
        // meddling callback runs from inside the frame walk.
        first->SetFlags(PC::eEndReached);
        // If the nested collection freed this controller, the walk would go on from a dangling
        // pointer. It has to outlive the callback, and is deleted by the walk itself before
        // UpdateAll returns.
        PC* loose = new PC;  // unreferenced, right after: the walk's saved successor
        loose->SetPlaying(true);
        PC* last = Make(2.0f);
        PC::UpdateAll(0.1f);
        // Only the front is checked, because StopAll completes the first controller again and logs
        // a second "inside".
        EXPECT_EQ(Log().front(), "inside");
        EXPECT_FALSE(Alive(loose));
        EXPECT_TRUE(Alive(first));
        EXPECT_TRUE(Alive(last));
        mHeld.clear();
        PC::CollectUnreferenced();
        EXPECT_EQ(PC::GetCount(), 0);
    }
}

TEST_F(PlaybackControllerTest, StopAllCompletesAndStopsEveryControllerThenCollects) {
    Listener l1{"1 "}, l2{"2 "};
    PC* a = Make(2.0f, &l1);
    a->Play();
    Make(2.0f, &l2);
    new PC;  // unreferenced
    Log().clear();
    PC::StopAll();
    // The second controller was not playing, so it completes and stops but its play state does not
    // change, and no "2 not playing" appears. The unreferenced third one is collected, which
    // leaves two.
    EXPECT_EQ(Log(), (std::vector<std::string>{"1 completed", "1 not playing", "1 stopped", "2 completed",
                                               "2 stopped"}));
    EXPECT_EQ(PC::GetCount(), 2);
}

// Completes by logging its tag, and may make a controller that completes in
// its first frame (a chore starting another, say).
struct Spawner {
    std::string tag;
    std::vector<Ptr<PC>>* held = nullptr;
    Spawner* next = nullptr;
    void Completed(PC*) {
        Log().push_back(tag);
        if (next) Arm(*held, *next);
    }
    // Takes the held list by reference and may grow it from inside a completion callback, in the
    // middle of a walk. The vector may move its Ptr slots then, but the controllers stay where
    // they are, so the raw pointers remain good.
    static PC* Arm(std::vector<Ptr<PC>>& held, Spawner& s) {
        PC* c = new PC;
        held.emplace_back(c);
        c->SetLength(2.0f);
        c->SetFlags(PC::eEndReached);
        c->AddCompletedCallback(Method<Spawner, PC>::Create(&s, &Spawner::Completed));
        return c;
    }
};

TEST_F(PlaybackControllerTest, TheFrameWalksInCreationOrderAndWhatTheNewestMakesWaitsForTheNextFrame) {
    // Declared from last to first because a spawner points at the one it starts. The controllers
    // are made in the order a, b, c, d, e, which gives d slot 3 and e slot 4 of mHeld.
    Spawner e{"e", &mHeld}, d{"d", &mHeld, &e}, c{"c", &mHeld}, b{"b", &mHeld, &d}, a{"a", &mHeld};
    PC* pa = Spawner::Arm(mHeld, a);
    PC* pb = Spawner::Arm(mHeld, b);
    PC* pc = Spawner::Arm(mHeld, c);
    Release(pb);  // deleted by the walk right after its step
    // b makes d while c is still to come; d, the newest when stepped, makes e.
    PC::UpdateAll(0.1f);
    EXPECT_EQ(Log(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_FALSE(Alive(pb));
    PC::UpdateAll(0.1f);
    // Only e is new: the others gave up their end mark when they completed, so a second update
    // does not complete them again. New controllers join at the tail of the list, as the order
    // checked below shows.
    EXPECT_EQ(Log(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    std::vector<PC*> order;
    for (PC* x = PC::GetFirst(); x; x = PC::GetNext(x)) order.push_back(x);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], pa);
    EXPECT_EQ(order[1], pc);
    EXPECT_EQ(order[2], mHeld[3].Get());
    EXPECT_EQ(order[3], mHeld[4].Get());
    EXPECT_EQ(PC::GetCount(), 4);
}

TEST_F(PlaybackControllerTest, TheScriptHoldIsCountedAndItsLastReleaseStopsALoopingController) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool stops;
    };
    // The last release stops a play that would otherwise go on unattended, here one that loops or
    // is paused. One that plays once or is fading out will end by itself and is left alone, and
    // the keep and drift flags also exempt a looping one.
    const Case cases[] = {
        {"looping", PC::eLooping, true},
        {"paused", PC::ePaused, true},
        {"kept", PC::eLooping | PC::eKeepWhenUnheld, false},
        {"drifting", PC::eLooping | PC::eDrift, false},
        {"fading out", PC::eLooping | PC::eFadingOut, false},
        {"playing once", 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Listener l;
        PC* c = Make(2.0f, &l);
        c->SetPlaying(true);
        c->SetFlags(k.flags);
        c->OnScriptLock();
        c->OnScriptLock();
        EXPECT_TRUE(c->HasFlags(PC::eScriptHeld));
        // One reference is the fixture's and two are the script locks. OnScriptUnlock returns what
        // remains, so 2 after the first release and 1 after the second, and the held flag goes
        // with the last lock.
        EXPECT_EQ(c->mRefCount, 3);
        Log().clear();
        EXPECT_EQ(c->OnScriptUnlock(), 2);
        EXPECT_TRUE(c->HasFlags(PC::eScriptHeld));
        EXPECT_TRUE(c->IsPlaying());
        EXPECT_EQ(c->OnScriptUnlock(), 1);
        EXPECT_FALSE(c->HasFlags(PC::eScriptHeld));
        EXPECT_EQ(!c->IsPlaying(), k.stops);
        EXPECT_EQ(Log().size(), k.stops ? 2u : 0u);
    }
}

TEST_F(PlaybackControllerTest, ResourceLocksAreReleasedOnceWhetherUnlockedEarlyOrNot) {
    Ptr<HandleObjectInfo> record = HandleObjectInfo::Create("clip.anm", nullptr, nullptr);
    // Keeps the record in use for the whole test, and accounts for the handle count of 1 expected
    // at the end of each pass.
    HandleBase keep(record);
    for (bool unlockFirst : {false, true}) {
        PC* c = Make(2.0f);
        c->AddResource(record.Get());
        c->AddResource(record.Get());
        EXPECT_EQ(record->mLockCount, 2);
        if (unlockFirst) {
            c->UnlockResources();
            EXPECT_EQ(record->mLockCount, 0);
            // The same record is added again after an early unlock to show that the controller
            // forgot the first two locks: when it goes it must give back one, not three.
            c->AddResource(record.Get());
            EXPECT_EQ(record->mLockCount, 1);
        }
        Release(c);
        PC::CollectUnreferenced();
        EXPECT_EQ(record->mLockCount, 0);
        EXPECT_EQ(record->mHandleCount, 1);
    }
}

// One lock let go of ahead of the others (an owner done with its share early): that
// record alone is released, once, and the rest still go at the stop or with the
// controller, never a second time for the one released.
TEST_F(PlaybackControllerTest, OneResourceLockReleasedAheadIsNotReleasedAgain) {
    Ptr<HandleObjectInfo> voice = HandleObjectInfo::Create("line.vox", nullptr, nullptr);
    Ptr<HandleObjectInfo> face = HandleObjectInfo::Create("line.anm", nullptr, nullptr);
    HandleBase keepVoice(voice), keepFace(face);
    for (bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "stopped" : "collected");
        PC* c = Make(2.0f);
        c->AddResource(voice.Get());
        c->AddResource(face.Get());
        EXPECT_TRUE(c->UnlockResource(face.Get()));
        EXPECT_EQ(face->mLockCount, 0);
        EXPECT_EQ(voice->mLockCount, 1);
        EXPECT_FALSE(c->UnlockResource(face.Get())) << "a lock already let go of";
        EXPECT_FALSE(c->UnlockResource(nullptr));
        if (stopFirst) {
            c->FireStopped();
            EXPECT_EQ(voice->mLockCount, 0);
        }
        Release(c);
        PC::CollectUnreferenced();
        EXPECT_EQ(voice->mLockCount, 0);
        EXPECT_EQ(face->mLockCount, 0);
    }
}

// The locks stand for what is handed out from the resources: they last until
// the stop callbacks, in which the owners take it back, have run, not until
// the controller goes (which a script's hold puts off for as long as it likes).
TEST_F(PlaybackControllerTest, ResourceLocksLastUntilTheStopCallbacksHaveRun) {
    const auto playOut = [](PC*) {
        // Four frames are just enough for a length of 2: the first is the held start, the second
        // reaches 1.5, the third is held at 2.0, and the fourth completes and runs the stop
        // callbacks.
        for (int frame = 0; frame < 4; ++frame) PC::UpdateAll(1.5f);
    };
    const auto stop = [](PC* c) { c->Stop(); };
    const auto stopAndFire = [](PC* c) {
        c->Stop();
        c->FireStopped();
    };
    // The actions capture nothing, so they convert to plain function pointers. Stop by itself
    // leaves the lock in place; it is FireStopped that gives it back, and not while callbacks are
    // suppressed.
    const struct {
        const char* name;
        uint32_t flags;
        void (*action)(PC*);
        int locksAfter;
    } cases[] = {
        {"played to its end", 0, playOut, 0},
        {"paused at its end", PC::eEndPause, playOut, 1},
        {"looping", PC::eLooping, playOut, 1},
        {"stopped without callbacks", 0, stop, 1},
        {"stopped with callbacks", 0, stopAndFire, 0},
        {"stopped, callbacks suppressed", PC::eCallbacksSuppressed, stopAndFire, 1},
    };
    Ptr<HandleObjectInfo> record = HandleObjectInfo::Create("clip.anm", nullptr, nullptr);
    HandleBase keep(record);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        PC* c = Make(2.0f); // held, as by a script
        c->SetFlags(k.flags);
        c->AddResource(record.Get());
        c->Play();
        k.action(c);
        EXPECT_EQ(record->mLockCount, k.locksAfter);
        // Going, it gives back only what it still holds.
        Release(c);
        PC::CollectUnreferenced();
        EXPECT_EQ(record->mLockCount, 0);
    }
}

TEST_F(PlaybackControllerTest, TheClassDescriptionListsTheTenMembersNamesAndCopiesAsANewRoot) {
    MetaClassDescription* d = GetMetaClassDescription<PC>();
    std::vector<std::string> names;
    for (MetaMemberDescription* m = d->mpFirstMember; m; m = m->mpNextMember) names.push_back(m->mpName);
    EXPECT_EQ(names, (std::vector<std::string>{"mName", "mRefCount", "mLength", "mTime", "mTimeScale",
                                               "mContribution", "mFlags", "mLoops", "mGroup", "mPriority"}));

    PC* parent = Make(3.0f);
    PC* c = Make(2.0f);
    c->mName = "walk";
    c->SetParent(parent);
    c->mTime = 1.5f;
    c->SetFlags(PC::eLooping);
    // Gives the source callbacks to lose. Without them the check that the copy's completed list is
    // empty would pass even if the copy took them over.
    Listener l;
    Listen(c, &l);
    String name;
    PerformMetaOperation(c, d, nullptr, eMetaOpGetObjectName, nullptr, &name);
    EXPECT_EQ(std::string(name.c_str()), "Controller: walk");

    alignas(16) unsigned char storage[sizeof(PC)];
    // The copy constructor enters the copy in the global list although it lives in a local buffer,
    // hence the count of 3. Destroy has to run before the buffer goes out of scope, or the list
    // would keep a pointer into dead stack memory.
    d->CopyConstruct(storage, c);
    auto* copy = reinterpret_cast<PC*>(storage);
    EXPECT_EQ(std::string(copy->mName.c_str()), "walk");
    EXPECT_FLOAT_EQ(copy->mTime, 1.5f);
    EXPECT_TRUE(copy->HasFlags(PC::eLooping));
    EXPECT_FALSE(copy->GetParent());
    EXPECT_TRUE(copy->GetCompletedCallbacks().IsEmpty());
    EXPECT_EQ(PC::GetCount(), 3);
    copy->mRefCount = 0;
    PC::CollectUnreferenced();  // the copy's memory is not the update's to free
    EXPECT_TRUE(Alive(copy));
    d->Destroy(copy);
    EXPECT_EQ(PC::GetCount(), 2);
    // The fixture's reference and the one from c. The copy starts without a parent, so it neither
    // added one nor took one away.
    EXPECT_EQ(parent->mRefCount, 2);
}

TEST_F(PlaybackControllerTest, ATooShortPlayingControllerCompletesAndStopsInItsNextAdvance) {
    Listener l;
    PC* c = Make(0.00005f, &l);
    c->Play();
    PC::UpdateAll(0.1f);
    Log().clear();
    // The usual end takes two frames, one to reach it and one to complete. A length this small
    // completes and stops within the one advance, with a single report.
    PC::UpdateAll(0.1f);
    EXPECT_EQ(Log(), (std::vector<std::string>{"completed", "not playing", "stopped"}));
    EXPECT_EQ(ReportCount(), 1);
}

TEST_F(PlaybackControllerTest, PausedAndOwnerTimedControllersDoNotAdvance) {
    PC* paused = Make(2.0f);
    paused->Pause();
    PC* owned = Make(2.0f);
    owned->Play();
    owned->SetFlags(PC::eOwnerTimed);
    PC::UpdateAll(0.1f);
    PC::UpdateAll(0.1f);
    EXPECT_EQ(paused->mTime, 0.0f);
    EXPECT_TRUE(paused->IsPlaying());
    EXPECT_EQ(owned->mTime, 0.0f);
    // Play lifts the pause and brings a held first frame of its own, so two updates of 0.1 move
    // the time by 0.1 only. The pause had left the controller counted as playing all along.
    paused->Play();
    PC::UpdateAll(0.1f);
    PC::UpdateAll(0.1f);
    EXPECT_NEAR(paused->mTime, 0.1f, 1e-6f);
}

// A headless run asks whether a play ends by itself: a play that counts must end (or
// stop counting) within a minute of frames, and one that does not count must not end.
TEST_F(PlaybackControllerTest, APlayCountsAsEndingByItselfOnlyWhileTheFrameUpdateCanEndIt) {
    FakeScene scene{0.0f, 0};
    scene.id = WeakSlotTableOf<Scene>::Get().Take(&scene);
    ScopedSeamFill<decltype(Seams::SceneTimeScale)> scale(Seams::SceneTimeScale, &FakeSceneScale);
    ScopedSeamFill<decltype(Seams::SceneWeakId)> ids(Seams::SceneWeakId, &FakeSceneId);
    struct Case {
        const char* name;
        void (*setUp)(PC* c, PC* looping, Scene* frozen);
        bool counts; // two frames after the set-up
        bool ends;   // its completion callbacks run
        const char* why = "";  // why it does not count, as a report on a waiter says
    };
    // The looping fade-in counts while its fade runs, although the play goes on afterwards; that
    // is why counts and ends are separate columns. Playing backwards from 1.0 ends at time 0.
    const Case cases[] = {
        {"playing", [](PC* c, PC*, Scene*) { c->Play(); }, true, true},
        {"playing backwards", [](PC* c, PC*, Scene*) { c->mTimeScale = -1.0f, c->SetTime(1.0f), c->Play(); }, true, true},
        {"with end pause", [](PC* c, PC*, Scene*) { c->SetFlags(PC::eEndPause), c->Play(); }, true, true},
        {"not started", [](PC*, PC*, Scene*) {}, false, false, "does not play"},
        {"stopped", [](PC* c, PC*, Scene*) { c->Play(), c->Stop(); }, false, false, "does not play"},
        {"paused", [](PC* c, PC*, Scene*) { c->Play(), c->Pause(); }, false, false, "is paused"},
        {"looping", [](PC* c, PC*, Scene*) { c->SetFlags(PC::eLooping), c->Play(); }, false, false, "loops"},
        {"looping, fading out",
         [](PC* c, PC*, Scene*) { c->SetFlags(PC::eLooping), c->Play(), c->FadeOut(1.0f); }, true, true},
        // Its fade ends, not its play.
        {"looping, fading in",
         [](PC* c, PC*, Scene*) { c->SetFlags(PC::eLooping), c->Play(), c->FadeIn(1.0f); }, true, false},
        {"at time scale 0", [](PC* c, PC*, Scene*) { c->mTimeScale = 0.0f, c->Play(); }, false, false,
         "plays at time scale 0"},
        {"in a scene at time scale 0", [](PC* c, PC*, Scene* s) { c->SetScene(s), c->Play(); }, false, false,
         "plays at time scale 0"},
        {"timed by its owner", [](PC* c, PC*, Scene*) { c->Play(), c->SetFlags(PC::eOwnerTimed); }, false, false,
         "has its time set by its owner"},
        {"following a looping parent's time",
         [](PC* c, PC* looping, Scene*) { c->SetParent(looping), c->SetFlags(PC::eFollowParentTime), c->Play(); },
         false, false, "follows a play that does not end by itself"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Listener l;
        PC* looping = Make(2.0f);
        looping->SetFlags(PC::eLooping);
        looping->Play();
        PC* c = Make(2.0f, &l);
        k.setUp(c, looping, reinterpret_cast<Scene*>(&scene));
        PC::UpdateAll(0.02f);
        PC::UpdateAll(0.02f);
        EXPECT_EQ(c->CanEndByItself(), k.counts);
        if (!k.counts) {
            EXPECT_STREQ(c->WhyNoEndByItself(), k.why);
        }
        Log().clear();
        // 3000 frames of 0.02 s make one minute, ample for a length of 2 or a fade of 1 s. By then
        // nothing may count as ending by itself, neither the looping play nor the one paused at
        // its end.
        for (int frame = 0; frame < 3000; ++frame) PC::UpdateAll(0.02f);
        EXPECT_EQ(!Log().empty() && Log().front() == "completed", k.ends);
        EXPECT_FALSE(PC::AnyCanEndByItself(nullptr));
        // Cuts the link before the references go, since a linked child and parent would hold each
        // other and be carried into the next case, where the check over every controller would
        // include them.
        c->SetParent(nullptr);
        looping->Stop();
        c->Stop();
        Release(c);
        Release(looping);
        PC::CollectUnreferenced();
    }
    WeakSlotTableOf<Scene>::Get().Release(scene.id);
}

}  // namespace
