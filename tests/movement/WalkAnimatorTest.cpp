// The walk animator: idles that keep playing, a walk cycle faded in and timed
// to the agent's real movement, the shadow agent, the look-at node, and the
// module's default file.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MovementFixture.h"
#include "core/Random.h"
#include "core/Seams.h"
#include "movement/WalkAnimator.h"
#include "support/ModuleFilesFolder.h"

namespace {

// Builds an entry from a name alone. The tests pass names of animations that the fixture has made
// beforehand.
AnimOrChore Entry(const char* name) {
    AnimOrChore entry;
    entry.SetName(String(name));
    return entry;
}

// "hero" walks with "walk.anm" (1 s, "relativeNode" z 1.2) and idles "idle.anm" (2 s).
class WalkAnimatorTest : public MovementFixture {
public:
    void SetUp() override {
        // The base fixture comes first, and the animations are made before any agent opens, since
        // the agents' entries refer to them by name.
        MovementFixture::SetUp();
        // A root travel of 1.2 over a length of 1 s gives the cycle a natural speed of 1.2 a
        // second. The tests divide the agent's speed by this to get the playback rate.
        RootValue(MakeAnimation("walk.anm", 1.0f), "relativeNode", Vector3(0, 0, 1.2f));
        MakeAnimation("idle.anm", 2.0f);
        MakeAnimation("idle2.anm", 2.0f);
    }
    // Opens the walking agent with both animations and the scale range set. The caller's keys are
    // applied last, so a test can replace any of these.
    Agent& Hero(std::function<void(PropertySet&)> keys = {}) {
        return OpenAgent("hero", {mWalk}, [&](PropertySet& own) {
            own.SetKeyValue<AnimOrChore>(String("Walk Animation - Forward"), Entry("walk.anm"), true);
            own.SetKeyValue<AnimOrChore>(String("Walk Animation - Idle"), Entry("idle.anm"), true);
            own.SetKeyValue<TRange<float>>(String("Idle Scale Range"), TRange<float>(0.85f, 1.15f), true);
            if (keys) keys(own);
        });
    }
    // Moves the agent by `step` in its own frame, then runs the frame step.
    static void Frame(Agent& agent, const Vector3& step, float dt) {
        // The step is turned by the node's rotation before it is added, so z is forward for the
        // agent. The position has to change before UpdateAll(), which measures the movement since
        // the last update and divides it by dt.
        Node& node = NodeOf(agent);
        node.SetLocalPosition(node.mLocal.mTrans + node.mLocal.mRot * step);
        WalkAnimator::UpdateAll(dt);
    }
    // Requires an agent that has both the animator and a walk cycle, as both pointers are followed
    // unchecked.
    static PlaybackController& Cycle(Agent& agent) { return *WalkAnimator::Of(&agent)->mpForwardController; }
};

TEST_F(WalkAnimatorTest, TheWalkCycleFollowsTheMovement) {
    // The cases share the fixture but not their agents: each opens its own hero, and the scenes
    // are closed after it.
    struct Case {
        const char* what;
        std::function<void(WalkAnimatorTest&)> run;
    };
    const Case cases[] = {
        {"built: not playing, weight 0; moved at 1.2 a second it runs at 1.0x and weighs 1 after 0.1 s",
         [](WalkAnimatorTest& t) {
             Agent& hero = t.Hero();
             PlaybackController& cycle = Cycle(hero);
             EXPECT_FALSE(cycle.IsPlaying());
             EXPECT_EQ(cycle.mContribution, 0.0f);
             EXPECT_EQ(cycle.mPriority, -599);
             // A step of 0.024 in 0.02 s is 1.2 a second, a rate of 1.0, so the cycle gains 0.02 s
             // per frame. The weight gains 0.02 / 0.1 = 0.2 per frame and is full after five.
             for (int i = 1; i <= 5; ++i) {
                 Frame(hero, Vector3(0, 0, 0.024f), 0.02f);
                 EXPECT_TRUE(cycle.IsPlaying() && cycle.IsRootPaused()) << i;
                 EXPECT_NEAR(cycle.GetTime(), 0.02f * i, 1e-5f) << i;
             }
             EXPECT_NEAR(cycle.mContribution, 1.0f, 1e-6f);
             // Standing: it fades over 0.1 s, then is rewound and stopped.
             for (float weight : {0.8f, 0.6f, 0.4f, 0.2f}) {
                 Frame(hero, Vector3(), 0.02f);
                 EXPECT_NEAR(cycle.mContribution, weight, 1e-5f);
             }
             Frame(hero, Vector3(), 0.02f);
             EXPECT_LE(cycle.mContribution, 1e-5f);
             // Taking 0.2 away five times in floats may leave a tiny rest above zero, which one
             // further frame clears. Without this the exact comparison below could fail by
             // rounding.
             if (cycle.mContribution > 0.0f) Frame(hero, Vector3(), 0.02f);  // a rounding's remainder
             EXPECT_EQ(cycle.mContribution, 0.0f);
             // Stopping takes a frame of its own: the frame that brings the weight to 0 leaves the
             // cycle playing, and the next one rewinds and stops it.
             Frame(hero, Vector3(), 0.02f);
             EXPECT_FALSE(cycle.IsPlaying());
             EXPECT_EQ(cycle.GetTime(), 0.0f);
         }},
        {"without blending: 1, then 0, then stopped",
         [](WalkAnimatorTest& t) {
             Agent& hero = t.Hero([](PropertySet& own) {
                 own.SetKeyValue<bool>(String("Walk Animation - Blend Animations"), false, true);
             });
             PlaybackController& cycle = Cycle(hero);
             // With blending off the weight jumps to 1 in the first moving frame, where blending
             // would have given 0.2.
             Frame(hero, Vector3(0, 0, 0.024f), 0.02f);
             EXPECT_EQ(cycle.mContribution, 1.0f);
             Frame(hero, Vector3(), 0.02f);
             EXPECT_EQ(cycle.mContribution, 0.0f);
             // As with blending, the frame that sets the weight to 0 does not yet stop the cycle;
             // that happens in the following one.
             EXPECT_TRUE(cycle.IsPlaying());
             Frame(hero, Vector3(), 0.02f);
             EXPECT_FALSE(cycle.IsPlaying());
             EXPECT_EQ(cycle.GetTime(), 0.0f);
         }},
        {"a speed of exactly 0.0001 stands; just above it walks",
         [](WalkAnimatorTest& t) {
             Agent& hero = t.Hero();
             PlaybackController& cycle = Cycle(hero);
             // A step of 0.0001 over a whole second gives exactly the threshold speed, so the
             // comparison must be a strict one for the agent to count as standing.
             Frame(hero, Vector3(0, 0, 0.0001f), 1.0f);
             EXPECT_FALSE(cycle.IsPlaying());
             EXPECT_EQ(cycle.mContribution, 0.0f);
             // Here 0.0002 in 0.05 s makes 0.004 a second, which counts as walking. The weight is
             // 0.05 / 0.1 = 0.5 after the one frame.
             Frame(hero, Vector3(0, 0, 0.0002f), 0.05f);
             EXPECT_TRUE(cycle.IsPlaying());
             EXPECT_NEAR(cycle.mContribution, 0.5f, 1e-6f);
         }},
        {"a ratio of exactly 0.001 advances by the frame time; backwards runs it backwards",
         [](WalkAnimatorTest& t) {
             Agent& hero = t.Hero();
             PlaybackController& cycle = Cycle(hero);
             // The speed whose ratio to the cycle's 1.2 is 0.001 in floats.
             float speed = 0.001f * 1.2f;
             while (speed / 1.2f > 0.001f) speed = std::nextafter(speed, 0.0f);
             while (speed / 1.2f < 0.001f) speed = std::nextafter(speed, 1.0f);
             // The test means nothing unless the quotient is exactly the limit, so the search
             // above is confirmed before it is used.
             ASSERT_EQ(speed / 1.2f, 0.001f);
             // At this ratio the cycle advances by the full 0.25 s and not by 0.25 * 0.001. The
             // frame time is a power of two, so multiplying and dividing by it keeps the speed
             // exact and the result can be compared without a tolerance.
             Frame(hero, Vector3(0, 0, speed * 0.25f), 0.25f);
             EXPECT_EQ(cycle.GetTime(), 0.25f);
             // Moving back at 1.2 a second gives a rate of -1, so the cycle goes from 0.25 s back
             // to 0.125 s.
             Frame(hero, Vector3(0, 0, -1.2f * 0.125f), 0.125f);
             EXPECT_NEAR(cycle.GetTime(), 0.125f, 1e-5f);
         }},
        {"a resync stops it at 0 even after a big move in that frame",
         [](WalkAnimatorTest& t) {
             Agent& hero = t.Hero();
             PlaybackController& cycle = Cycle(hero);
             for (int i = 0; i < 5; ++i) Frame(hero, Vector3(0, 0, 0.024f), 0.02f);
             ASSERT_GT(cycle.GetTime(), 0.0f);
             // The request is acted on by the next update. The step of 10 in that frame would be
             // 500 a second if it were measured as walking.
             Seams::WalkAnimatorRequestResync(&hero);
             Frame(hero, Vector3(0, 0, 10.0f), 0.02f);
             EXPECT_FALSE(cycle.IsPlaying());
             EXPECT_EQ(cycle.GetTime(), 0.0f);
             // The request is used up, and the previous position is set to where the agent stands
             // now. If it kept the old one, the jump would be measured as movement one frame
             // later.
             EXPECT_FALSE(WalkAnimator::Of(&hero)->mbResyncRequested);
             EXPECT_EQ(WalkAnimator::Of(&hero)->mPrevPos, hero.GetWorldPosition());
         }},
        {"hiding and showing stop and play the idle and leave the cycle alone",
         [](WalkAnimatorTest& t) {
             Agent& hero = t.Hero();
             PlaybackController& cycle = Cycle(hero);
             PlaybackController& idle = *WalkAnimator::Of(&hero)->mpIdleController;
             EXPECT_TRUE(idle.IsPlaying());
             // One walking frame gives the cycle a time, flags and a weight of 0.2 that differ
             // from a fresh cycle's, so a change made by hiding would show.
             Frame(hero, Vector3(0, 0, 0.024f), 0.02f);
             const float time = cycle.GetTime();
             // All the flags are compared at once, which also catches a cycle that was stopped and
             // started again in between.
             const uint32_t flags = cycle.Bits();
             hero.SetHidden(true);
             EXPECT_FALSE(idle.IsPlaying());
             hero.SetHidden(false);
             EXPECT_TRUE(idle.IsPlaying());
             EXPECT_EQ(cycle.GetTime(), time);
             EXPECT_EQ(cycle.Bits(), flags);
             EXPECT_NEAR(cycle.mContribution, 0.2f, 1e-6f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scenes are closed after each case, so the next one can open a "hero" again and no
        // earlier agent takes part in its updates.
        c.run(*this);
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
    }
}

TEST_F(WalkAnimatorTest, AnEntryOfThePlayingIdlesNameKeepsItsController) {
    Agent& hero = Hero();
    WalkAnimator& animator = *WalkAnimator::Of(&hero);
    // The plain pointer serves to tell one controller from another and to look at the old one
    // after it is replaced. PlaybackController::CollectUnreferenced() must therefore not run
    // before the last check.
    PlaybackController* idle = animator.mpIdleController.Get();
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->mPriority, -1000);
    EXPECT_STREQ(idle->mName.c_str(), "idle.anm");
    // The scale is drawn at random when an idle is set, so an unchanged value shows that asking
    // for the same name did not draw again.
    const float scale = idle->mTimeScale;
    animator.SetIdleAnimation(Entry("idle.anm"));
    EXPECT_EQ(animator.mpIdleController.Get(), idle);
    EXPECT_EQ(idle->mTimeScale, scale);
    animator.SetIdleAnimation(Entry("idle2.anm"));
    EXPECT_NE(animator.mpIdleController.Get(), idle);
    EXPECT_FALSE(idle->IsPlaying()) << "the old idle is stopped";
}

TEST_F(WalkAnimatorTest, IdleDrawsStayInTheirRangesAndRepeatWithTheSeed) {
    Agent& hero = Hero();
    WalkAnimator& animator = *WalkAnimator::Of(&hero);
    auto draws = [&] {
        // Seeding inside the function makes both runs start from the same point in the random
        // sequence.
        EngineSeedRand(92);
        std::vector<std::pair<float, float>> values;
        for (int i = 0; i < 1000; ++i) {
            // The two names take turns because setting the playing name again keeps its controller
            // and draws nothing. The first is "idle2.anm" and the last "idle.anm", the one that
            // Hero() also starts with, so the second run begins from the same idle as the first.
            animator.SetIdleAnimation(Entry(i % 2 ? "idle.anm" : "idle2.anm"));
            const PlaybackController& idle = *animator.mpIdleController;
            values.emplace_back(idle.mTimeScale, idle.mTime);
            // A replaced idle is left behind with every pass. Collecting once in a hundred passes
            // keeps the unused controllers from piling up.
            if (i % 100 == 0) PlaybackController::CollectUnreferenced();
        }
        return values;
    };
    const auto first = draws();
    for (const auto& [scale, start] : first) {
        ASSERT_GE(scale, 0.85f);
        ASSERT_LE(scale, 1.15f);
        ASSERT_GE(start, 0.0f);
        // The start time is drawn within the animation, which is 2 s long for both idles.
        ASSERT_LE(start, 2.0f);
    }
    // The floats are compared exactly: the same seed has to give the same scales and start times
    // in the same order.
    EXPECT_EQ(draws(), first);
    // Min equal to max: speed 1 from the start.
    animator.SetIdleScaleRange(TRange<float>(1.0f, 1.0f));
    // After the draws "idle.anm" is playing, so this name makes a new controller under the new
    // range. With equal ends there is no variation, and the start time is 0 as well.
    animator.SetIdleAnimation(Entry("idle2.anm"));
    EXPECT_EQ(animator.mpIdleController->mTimeScale, 1.0f);
    EXPECT_EQ(animator.mpIdleController->mTime, 0.0f);
}

TEST_F(WalkAnimatorTest, TheShadowIsMadeOncePerSceneJustAboveTheAgent) {
    Handle<PropertySet> shadowProps = MakeSet("shadow.prop");
    // The agent stands away from the origin, so the shadow's world position shows that it is
    // placed relative to the agent.
    Agent& hero = OpenAgent(
        "hero", {mWalk},
        [&](PropertySet& own) { own.SetKeyValue<Handle<PropertySet>>(String("Shadow Properties"), shadowProps, true); },
        Vector3(1, 0, 2));
    // The shadow's name is made from the agent's name and "_shadow".
    Ptr<Agent> shadow = FindAgent(String("hero_shadow"));
    ASSERT_TRUE(shadow);
    EXPECT_EQ(WalkAnimator::Of(&hero)->mpShadowAgent.Get(), shadow.Get());
    EXPECT_EQ(shadow->GetNode()->GetParent(), hero.GetNode().Get());
    // Being a child of the agent's node, the shadow takes over x = 1 and z = 2, and its own offset
    // lifts it to y = 0.001.
    EXPECT_EQ(shadow->GetWorldPosition(), Vector3(1, 0.001f, 2));
    const int agents = Agent::GetCount();
    // Setting the same properties again finds the shadow that the animator already holds, so the
    // number of agents stays as it was.
    WalkAnimator::Of(&hero)->SetShadowProperties(shadowProps);
    EXPECT_EQ(Agent::GetCount(), agents);
    EXPECT_EQ(WalkAnimator::Of(&hero)->mpShadowAgent.Get(), shadow.Get());
    hero.SetHidden(true);
    EXPECT_TRUE(shadow->IsHidden());
}

TEST_F(WalkAnimatorTest, AfterItsShadowIsDestroyedHidingAndShowingTouchOnlyTheAgent) {
    Handle<PropertySet> shadowProps = MakeSet("shadow.prop");
    Agent& hero = Hero([&](PropertySet& own) {
        own.SetKeyValue<Handle<PropertySet>>(String("Shadow Properties"), shadowProps, true);
    });
    ASSERT_TRUE(FindAgent(String("hero_shadow")));
    // The script destroys the shadow behind the animator's back. The animator's reference must
    // then read as null instead of pointing at memory that another agent may take over.
    ASSERT_EQ(Run("AgentDestroy('hero_shadow')"), "");
    Scene::UpdateAll();
    Scene::UpdateAll();
    ASSERT_FALSE(FindAgent(String("hero_shadow")));
    EXPECT_EQ(WalkAnimator::Of(&hero)->mpShadowAgent.Get(), nullptr);
    // Agents made meanwhile may take the freed agent's memory and its weak
    // slot: 65,534 come and go on the slot, after which the next agent would get
    // the shadow's own id back if the slot's generation wrapped. They stay as
    // they are.
    WeakSlotTable& slots = WeakSlotTableOf<Agent>::Get();
    // The table gets nothing but this variable's address; no agent is made in the loop.
    int passing = 0;
    for (int i = 0; i < 65534; ++i) slots.Release(slots.Take(&passing));
    // This agent is the one that would be hidden along with the hero if the old reference came to
    // life again.
    Agent& other = OpenAgent("other");
    EXPECT_EQ(WalkAnimator::Of(&hero)->mpShadowAgent.Get(), nullptr);
    PlaybackController& idle = *WalkAnimator::Of(&hero)->mpIdleController;
    for (const char* hide : {"true", "false", "true", "false"}) {
        SCOPED_TRACE(hide);
        ASSERT_EQ(Run(std::string("AgentHide('hero', ") + hide + ")"), "");
        // The first letter of the Lua literal tells what was asked for: 't' means hidden with the
        // idle stopped, 'f' means shown with the idle playing. Going round twice shows that the
        // lost shadow does no harm on repeated changes either.
        EXPECT_EQ(hero.IsHidden(), hide[0] == 't');
        EXPECT_EQ(idle.IsPlaying(), hide[0] == 'f');
        EXPECT_FALSE(other.IsHidden());
    }
}

// A script's agent that carries the shadow's name stays the script's.
TEST_F(WalkAnimatorTest, AnAgentAScriptMadeUnderTheShadowsNameIsNotTakenOver) {
    Handle<PropertySet> shadowProps = MakeSet("shadow.prop");
    Agent& hero = Hero();
    // The hero is moved away from where the script places its agent, so a shadow that had been
    // taken over and hung under the hero would stand in another place than (5, 0, 5).
    hero.GetNode()->SetLocalPosition(Vector3(1, 0, 2));
    ASSERT_EQ(Run("AgentCreate('hero_shadow', 'shadow.prop', {x = 5, y = 0, z = 5})"), "");
    Ptr<Agent> stranger = FindAgent(String("hero_shadow"));
    ASSERT_TRUE(stranger);
    // Counted after the script made its agent, so the comparison below shows whether setting the
    // shadow properties added one.
    const int agents = Agent::GetCount();
    Reports().clear();
    WalkAnimator::Of(&hero)->SetShadowProperties(shadowProps);
    // A state a game can meet: said, and the run goes on.
    EXPECT_TRUE(On("ScriptError").empty());
    // The name clash is reported once, as a warning. The animator ends up without a shadow, as the
    // null reference below shows.
    ASSERT_EQ(On("ScriptWarning").size(), 1u);
    EXPECT_EQ(On("ScriptWarning")[0].text, "Agent \"hero_shadow\" exists already; it is not made the shadow of \"hero\"");
    EXPECT_EQ(Agent::GetCount(), agents);
    EXPECT_EQ(WalkAnimator::Of(&hero)->mpShadowAgent.Get(), nullptr);
    // Four things could betray a takeover: a parent, a moved position, a changed start position in
    // the scene's entry, and being hidden with the hero.
    EXPECT_EQ(stranger->GetNode()->GetParent(), nullptr);
    EXPECT_EQ(stranger->GetWorldPosition(), Vector3(5, 0, 5));
    Vector3 start;
    EXPECT_TRUE(PropertySet::Resolve(hero.GetScene()->GetAgentSceneProps(String("hero_shadow")))
                    ->GetKeyValue<Vector3>(SceneKeys::kStartPosition, start, false));
    EXPECT_EQ(start, Vector3(5, 0, 5)) << "its entry is the script's";
    hero.SetHidden(true);
    EXPECT_FALSE(stranger->IsHidden());
}

// A script's calls act in the order it made them: hanging a figure's shadow
// somewhere, or taking it off, after the figure's "Shadow Properties" was set
// stands against the figure's acting on that set at the next dispatch; a set
// made after the script's call hangs the shadow under the figure again. Each
// slice is one script turn, a dispatch of the changed keys after it.
TEST_F(WalkAnimatorTest, AScriptsPlacementOfTheShadowAfterItsSetStands) {
    Handle<PropertySet> shade = MakeSet("shade.prop"), shade2 = MakeSet("shade2.prop");
    Handle<PropertySet> figure = MakeSet("figure.prop");
    // With the walk module as its parent, the set gives every agent made from it an animator, and
    // through the key below a shadow.
    Of(figure).AddParent(mWalk);
    Of(figure).SetKeyValue<Handle<PropertySet>>(String("Shadow Properties"), shade, true);
    // Opens the scene that the scripts work in, and is also the agent on which one row hangs the
    // shadow.
    OpenAgent("post");
    // Sets the value that the figure already has through its class set. The trailing space lets
    // further calls be joined on behind it.
    const char* set = "AgentSetProperty(F, 'Shadow Properties', 'shade.prop') ";
    const struct {
        const char* mName;
        std::vector<std::string> mSlices;
        const char* mHangsOn;  // the figure ("F"), "post", or nothing
    } rows[] = {
        {"a detach alone", {"AgentDetach(S)"}, ""},
        {"the set it names already, then a detach", {std::string(set) + "AgentDetach(S)"}, ""},
        {"another set, then a detach", {"AgentSetProperty(F, 'Shadow Properties', 'shade2.prop') AgentDetach(S)"}, ""},
        {"the figure's class set changed, then a detach",
         {"PropertySet('figure.prop', 'Shadow Properties', 'shade.prop') AgentDetach(S)"}, ""},
        {"a set, then an attach to another agent", {std::string(set) + "AgentAttach(S, 'post')"}, "post"},
        {"a detach, then a set", {"AgentDetach(S) " + std::string(set)}, "F"},
        {"a set, a detach, a set again", {std::string(set) + "AgentDetach(S) " + set}, "F"},
        {"a set, a detach, the key marked changed",
         {std::string(set) + "AgentDetach(S) PropertySetModified(AgentGetProperties(F), 'Shadow Properties')"}, "F"},
        {"a detach, a set in the next turn", {"AgentDetach(S)", set}, "F"},
        {"a set and a detach, a set in the next turn", {std::string(set) + "AgentDetach(S)", set}, "F"},
    };
    int made = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mName);
        // Earlier figures stay in the scene while the rows run, so each row numbers its own.
        const std::string name = "fig" + std::to_string(made++);
        ASSERT_EQ(Run("AgentCreate('" + name + "', 'figure.prop')"), "");
        // The keys set by the creation are dispatched first. Otherwise they would mix with the
        // row's first script turn and blur which change came last.
        PropertySet::UpdateAll();
        Ptr<Agent> fig = FindAgent(String(name.c_str())), shadow = FindAgent(String((name + "_shadow").c_str()));
        ASSERT_TRUE(fig && shadow);
        ASSERT_EQ(shadow->GetNode()->GetParent(), fig->GetNode().Get());
        for (const std::string& slice : row.mSlices) {
            // Lua locals end with their chunk, so the two names are declared again for each slice.
            ASSERT_EQ(Run("local F, S = '" + name + "', '" + name + "_shadow' " + slice), "");
            // The second dispatch would show a late reaction, for instance a shadow hung back
            // after the first one had left it alone.
            PropertySet::UpdateAll();
            PropertySet::UpdateAll();
        }
        const std::string on = row.mHangsOn;
        // An empty name stands for a shadow with no parent at all, so null is expected.
        Node* expected = on.empty() ? nullptr : FindAgent(String(on == "F" ? name.c_str() : on.c_str()))->GetNode().Get();
        EXPECT_EQ(shadow->GetNode()->GetParent(), expected);
        // Wherever it hangs, the shadow remains the figure's: detaching changes the parent and not
        // the animator's reference.
        EXPECT_EQ(WalkAnimator::Of(fig.Get())->mpShadowAgent.Get(), shadow.Get());
    }
}

// A figure's shadow is its own by identity, not by name: it goes with its
// figure, follows a rename, and is used again under whatever name it has.
TEST_F(WalkAnimatorTest, AFiguresShadowIsItsOwnByIdentity) {
    Handle<PropertySet> shadowProps = MakeSet("shadow.prop");
    Handle<PropertySet> figure = MakeSet("figure.prop");
    Of(figure).AddParent(mWalk);
    Of(figure).SetKeyValue<Handle<PropertySet>>(String("Shadow Properties"), shadowProps, true);
    // Gives a plain pointer, or null when no agent has the name, so that agents can be compared by
    // identity.
    auto agent = [](const char* name) { return FindAgent(String(name)).Get(); };
    // Reads the shadow through the animator and not by its name, which is the difference that
    // these cases are about. Null means no animator or no shadow.
    auto shadowOf = [&](const char* name) -> Agent* {
        WalkAnimator* animator = WalkAnimator::Of(agent(name));
        return animator ? animator->mpShadowAgent.Get() : nullptr;
    };
    // Creates a figure through a script and checks that its shadow hangs under it at once. A
    // failing ASSERT leaves just this function; the case that called it carries on.
    auto make = [&](const char* name) {
        ASSERT_EQ(Run(std::string("AgentCreate('") + name + "', 'figure.prop')"), "");
        ASSERT_NE(shadowOf(name), nullptr) << name;
        EXPECT_EQ(shadowOf(name)->GetNode()->GetParent(), agent(name)->GetNode().Get()) << name;
    };
    // "Shadow Properties" set again: the shadow `shadow` is used again, no agent made.
    auto usedAgain = [&](const char* name, Agent* shadow) {
        // Uses both the number of agents and the pointer, since a shadow that was replaced by a
        // new one would keep the number right once the old one is gone.
        const int agents = Agent::GetCount();
        WalkAnimator::Of(agent(name))->SetShadowProperties(shadowProps);
        EXPECT_EQ(Agent::GetCount(), agents);
        EXPECT_EQ(shadowOf(name), shadow);
    };
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"destroyed, its shadow goes with it; made again under its name, it has a shadow of its own",
         [&] {
             make("fig2");
             const int agents = Agent::GetCount();
             ASSERT_EQ(Run("AgentDestroy('fig2')"), "");
             Scene::UpdateAll();
             // Two agents go, the figure and the shadow it owned, although the script named just
             // the figure.
             EXPECT_EQ(Agent::GetCount(), agents - 2);
             EXPECT_EQ(agent("fig2_shadow"), nullptr);
             // Both names are free again, so the second figure gets a shadow without a clash.
             make("fig2");
         }},
        {"destroyed and made again in one frame: the new figure has a shadow of its own, the old one's goes with it",
         [&] {
             make("fig");
             Agent* old = shadowOf("fig");
             const int agents = Agent::GetCount();
             // The destruction is carried out by Scene::UpdateAll(), so for the rest of this
             // script the old pair is still alive beside the new one. That also makes the pointers
             // comparable: the new shadow cannot have been given the old one's memory.
             ASSERT_EQ(Run("AgentDestroy('fig')  AgentCreate('fig', 'figure.prop')"), "");
             Agent* fresh = shadowOf("fig");
             ASSERT_NE(fresh, nullptr);
             EXPECT_NE(fresh, old);
             // While both exist, the name must lead to the new shadow and not to the one on its
             // way out.
             EXPECT_EQ(agent("fig_shadow"), fresh);
             Scene::UpdateAll();
             // Two were added by the script and two removed by the update, so the number is back
             // where it was. The new figure's shadow must not be among those removed, though it
             // has the old one's name.
             EXPECT_EQ(Agent::GetCount(), agents);
             EXPECT_EQ(shadowOf("fig"), fresh);
             EXPECT_EQ(agent("fig_shadow"), fresh);
             EXPECT_EQ(fresh->GetNode()->GetParent(), agent("fig")->GetNode().Get());
         }},
        {"renamed, its shadow follows, is used again and hides with it; the old name makes a figure of its own",
         [&] {
             make("fig");
             Agent* shadow = shadowOf("fig");
             ASSERT_EQ(Run("AgentSetName('fig', 'knight')"), "");
             EXPECT_EQ(agent("knight_shadow"), shadow);
             EXPECT_EQ(agent("fig_shadow"), nullptr);
             EXPECT_NE(shadow->GetScene()->FindAgentInfoOf(shadow), nullptr);
             // The entry found through the agent and the one found through the new name must be
             // the same, so the scene's record has been renamed along with the agent.
             EXPECT_EQ(shadow->GetScene()->FindAgentInfoOf(shadow),
                       shadow->GetScene()->FindAgentInfo(String("knight_shadow")));
             // The new name has its own shadow name, and setting the properties again must still
             // find the old shadow and not make a second.
             usedAgain("knight", shadow);
             make("fig");
             Agent* other = shadowOf("fig");
             ASSERT_NE(other, nullptr);
             EXPECT_NE(other, shadow);
             // Agents of their own, not sharing the renamed ones' properties.
             EXPECT_NE(agent("fig")->GetProperties().mpHandleObjectInfo,
                       agent("knight")->GetProperties().mpHandleObjectInfo);
             EXPECT_NE(other->GetProperties().mpHandleObjectInfo, shadow->GetProperties().mpHandleObjectInfo);
             EXPECT_EQ(agent("fig_shadow"), other);
             // The two pairs are hidden and shown in turn, so after each call both shadows are
             // compared with their own figures. At the end "fig" is hidden and "knight" is not.
             for (const char* hide : {"AgentHide('knight', true)", "AgentHide('fig', true)", "AgentHide('knight', false)"}) {
                 ASSERT_EQ(Run(hide), "");
                 EXPECT_EQ(shadow->IsHidden(), agent("knight")->IsHidden()) << hide;
                 EXPECT_EQ(other->IsHidden(), agent("fig")->IsHidden()) << hide;
             }
             EXPECT_TRUE(other->IsHidden());
             EXPECT_FALSE(shadow->IsHidden());
         }},
        {"renamed to its shadow's name, the shadow steps aside",
         [&] {
             make("fig");
             Agent* shadow = shadowOf("fig");
             // The figure wants a name that its own shadow holds. The shadow moves on to the name
             // derived from the new one, "fig_shadow_shadow", and no two agents share a name.
             ASSERT_EQ(Run("AgentSetName('fig', 'fig_shadow')"), "");
             EXPECT_NE(WalkAnimator::Of(agent("fig_shadow")), nullptr);
             EXPECT_EQ(agent("fig_shadow_shadow"), shadow);
             EXPECT_EQ(shadowOf("fig_shadow"), shadow);
         }},
        {"its shadow renamed by a script is still its own: used again, renamed with it",
         [&] {
             make("fig");
             Agent* shadow = shadowOf("fig");
             // The script's name for the shadow lasts until the figure itself is renamed; then the
             // shadow gets the name derived from the figure's again.
             ASSERT_EQ(Run("AgentSetName('fig_shadow', 'shade')"), "");
             usedAgain("fig", shadow);
             ASSERT_EQ(Run("AgentSetName('fig', 'knight')"), "");
             EXPECT_EQ(agent("knight_shadow"), shadow);
         }},
        {"its shadow destroyed by a script and asked for again in the same turn stays; after the step, a new one",
         [&] {
             make("fig");
             Agent* shadow = shadowOf("fig");
             ASSERT_EQ(Run("AgentDestroy('fig_shadow')"), "");
             // The destruction is still pending here, so asking for a shadow takes it back and the
             // same agent lives on through the update.
             WalkAnimator::Of(agent("fig"))->SetShadowProperties(shadowProps);
             Scene::UpdateAll();
             EXPECT_EQ(agent("fig_shadow"), shadow);
             EXPECT_EQ(shadowOf("fig"), shadow);
             ASSERT_EQ(Run("AgentDestroy('fig_shadow')"), "");
             // This time the update comes before the request, so the agent is really gone, the
             // reference reads null, and a new shadow has to be made.
             Scene::UpdateAll();
             EXPECT_EQ(shadowOf("fig"), nullptr);
             WalkAnimator::Of(agent("fig"))->SetShadowProperties(shadowProps);
             EXPECT_NE(shadowOf("fig"), nullptr);
             EXPECT_EQ(agent("fig_shadow"), shadowOf("fig"));
         }},
        {"its scene closed and opened again after a rename: one shadow, under the new name",
         [&] {
             Agent& hero = Hero([&](PropertySet& own) {
                 own.SetKeyValue<Handle<PropertySet>>(String("Shadow Properties"), shadowProps, true);
             });
             // The scene is kept by pointer, because it is closed and then opened again below.
             Scene* scene = hero.GetScene().Get();
             ASSERT_EQ(Run("AgentSetName('hero', 'knight')"), "");
             scene->Close();
             // The other scene stays open, so its agent is the one name left. The figure and its
             // shadow have both gone with their scene.
             EXPECT_EQ(AgentNames(), "stage");
             scene->Open();
             // The scene opens from its entries. The figure must come back under the name it was
             // given at run time, and its shadow must appear once, without a leftover
             // "hero_shadow".
             EXPECT_EQ(AgentNames(), "stage knight knight_shadow");
             EXPECT_EQ(shadowOf("knight"), agent("knight_shadow"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scenes are closed after each case, so the next needs this one opened again before
        // its scripts can create agents.
        OpenAgent("stage");
        Reports().clear();
        c.run();
        // The text after the check is put together only when the check fails, and then the list
        // has a first element to show.
        EXPECT_TRUE(On("ScriptError").empty()) << On("ScriptError")[0].text;
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
    }
}

// A shadow made from a walking figure's set is a figure too and makes a shadow of
// its own: a chain of sets that leads back to a set in it stops there, said once,
// where it made shadows of shadows until the stack ran out.
TEST_F(WalkAnimatorTest, AShadowChainThatLeadsBackToItsSetStops) {
    const String key("Shadow Properties");
    struct Case {
        const char* what;
        // The figure's set, then the sets its shadows are made from: each but the
        // last a walking set naming the next.
        std::vector<const char*> chain;
        // The names of the agents expected in order. Each name has one "_shadow" more than the one
        // it was made from, so the row shows how far the chain got.
        const char* agents;
        bool said;
    };
    // In the second row the figure's shadow comes from a2 and that one's shadow from b2, which
    // names a2 again. As a2 is already in the chain, nothing further is made. In the third row c3
    // has no walk module, so the chain ends by itself after three shadows.
    const Case cases[] = {
        {"a set naming itself", {"figure1.prop", "a1.prop", "a1.prop"}, "stage fig fig_shadow", true},
        {"two sets naming each other",
         {"figure2.prop", "a2.prop", "b2.prop", "a2.prop"},
         "stage fig fig_shadow fig_shadow_shadow",
         true},
        {"a chain that ends in a set without a walk: made whole",
         {"figure3.prop", "a3.prop", "b3.prop", "c3.prop"},
         "stage fig fig_shadow fig_shadow_shadow fig_shadow_shadow_shadow",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A chain can name a set twice, so the sets are kept by name and made once; the repeated
        // name then leads back to the very same set.
        std::map<std::string, Handle<PropertySet>> sets;
        for (const char* name : c.chain)
            if (!sets.count(name)) sets[name] = MakeSet(name);
        // Links each set to the next. The last name gets neither the walk module nor a key from
        // its last place, so it is a walking set only if it also stands earlier in the chain.
        for (size_t i = 0; i + 1 < c.chain.size(); ++i) {
            Of(sets[c.chain[i]]).AddParent(mWalk);
            Of(sets[c.chain[i]]).SetKeyValue<Handle<PropertySet>>(key, sets[c.chain[i + 1]], true);
        }
        OpenAgent("stage");
        Reports().clear();
        ASSERT_EQ(Run(std::string("AgentCreate('fig', '") + c.chain[0] + "')"), "");
        EXPECT_EQ(AgentNames(), c.agents);
        // The report comes once for the whole chain, although several animators were set up on the
        // way.
        ASSERT_EQ(On("ScriptError").size(), c.said ? 1u : 0u);
        if (c.said)
            EXPECT_EQ(On("ScriptError")[0].text,
                      std::string("test:1: \"") + c.chain.back() + "\" makes shadows of shadows without end; \"" +
                          (c.chain.size() == 3 ? "fig_shadow" : "fig_shadow_shadow") + "\" gets none");
        // The first shadow's set set again to name itself, dispatched as a frame
        // does: the shadows made from it make none of their own.
        Of(sets[c.chain[1]]).SetKeyValue<Handle<PropertySet>>(key, sets[c.chain[1]], true);
        // The set now names itself, also in the row whose chain had an end. Agents already made
        // stay and none is added, so the same names are expected in every row.
        PropertySet::UpdateAll();
        EXPECT_EQ(AgentNames(), c.agents);
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
        // A set holding a handle of itself would outlive the test's cache.
        for (auto& [name, set] : sets) Of(set).SetKeyValue<Handle<PropertySet>>(key, Handle<PropertySet>(), true);
    }
}

// A figure's shadow destroyed by a script, whose name a new agent then took in the
// same frame, is on its way out: "Shadow Properties" set again does not keep it
// (nor give it the new agent's entry), and the new agent stays the script's.
TEST_F(WalkAnimatorTest, AShadowWhoseNameANewAgentTookIsNotKept) {
    Handle<PropertySet> shadowProps = MakeSet("shadow.prop");
    Handle<PropertySet> figure = MakeSet("figure.prop");
    Of(figure).AddParent(mWalk);
    Of(figure).SetKeyValue<Handle<PropertySet>>(String("Shadow Properties"), shadowProps, true);
    OpenAgent("stage");
    ASSERT_EQ(Run("AgentCreate('fig', 'figure.prop')"), "");
    Agent* fig = FindAgent(String("fig")).Get();
    // Kept as a plain pointer so that the shadow on its way out can be told from the new agent
    // that takes its name.
    Agent* old = WalkAnimator::Of(fig)->mpShadowAgent.Get();
    ASSERT_NE(old, nullptr);
    // Counts the stage, the figure and its shadow. The script below adds one agent and the update
    // removes one, so the number must come out the same.
    const int agents = Agent::GetCount();
    // Both calls are in one script, so the old shadow is still alive, waiting for its destruction,
    // when the new agent takes over the name.
    ASSERT_EQ(Run("AgentDestroy('fig_shadow')  AgentCreate('fig_shadow', 'shadow.prop', {x = 5, y = 0, z = 5})"), "");
    Agent* stranger = FindAgent(String("fig_shadow")).Get();
    ASSERT_NE(stranger, old);
    Reports().clear();
    // Neither of the usual ways is open: the old shadow cannot be kept, since its name now belongs
    // to another agent, and a new one cannot be made under that name. The figure is left without a
    // shadow.
    WalkAnimator::Of(fig)->SetShadowProperties(shadowProps);
    Scene::UpdateAll();
    EXPECT_EQ(Agent::GetCount(), agents) << "the old shadow went, the new agent stays";
    EXPECT_EQ(FindAgent(String("fig_shadow")).Get(), stranger);
    // The figure lets go of the old shadow and does not pick up the new agent in its place.
    EXPECT_EQ(WalkAnimator::Of(fig)->mpShadowAgent.Get(), nullptr);
    EXPECT_EQ(stranger->GetNode()->GetParent(), nullptr);
    EXPECT_EQ(stranger->GetWorldPosition(), Vector3(5, 0, 5));
    Vector3 start;
    EXPECT_TRUE(PropertySet::Resolve(fig->GetScene()->GetAgentSceneProps(String("fig_shadow")))
                    ->GetKeyValue<Vector3>(SceneKeys::kStartPosition, start, false));
    EXPECT_EQ(start, Vector3(5, 0, 5)) << "its entry is the script's";
    int told = 0;
    for (const Report& report : Reports())
        told += report.text.find("exists already; it is not made the shadow of \"fig\"") != std::string::npos;
    EXPECT_EQ(told, 1);
}

// A rename that would give two agents one name is refused, the figure's and
// its shadow's alike: each would find the other's scene entry. So is one to a
// name no agent can have.
TEST_F(WalkAnimatorTest, ARenameOntoANameInUseIsRefused) {
    Handle<PropertySet> shadowProps = MakeSet("shadow.prop");
    Handle<PropertySet> figure = MakeSet("figure.prop");
    Of(figure).AddParent(mWalk);
    Of(figure).SetKeyValue<Handle<PropertySet>>(String("Shadow Properties"), shadowProps, true);
    OpenAgent("stage");
    // The other agents come from a set without the walk module and have no shadows. "x_shadow" is
    // there to block the name that the hero's shadow would need if the hero became "x".
    ASSERT_EQ(Run("AgentCreate('hero', 'figure.prop')  AgentCreate('other', 'shadow.prop')\n"
                  "AgentCreate('x_shadow', 'shadow.prop')"),
              "");
    const std::string names = AgentNames();
    ASSERT_EQ(names, "stage hero hero_shadow other x_shadow");
    // Names are compared without regard to letter case, so 'OTHER' and 'X_Shadow' clash too. The
    // rename to 'x' fails because of the shadow, not the figure. In the last call Lua reads \1 as
    // the character with code 1, which a name may not hold.
    for (const char* call : {"AgentSetName('hero', 'other')", "AgentSetName('hero', 'OTHER')",
                             "AgentSetName('hero', 'x')", "AgentSetName('other', 'hero_shadow')",
                             "AgentSetName('hero_shadow', 'Hero')", "AgentSetName('other', 'X_Shadow')",
                             "AgentSetName('hero', 'stage')", "AgentSetName('hero', '..\\1')"}) {
        Reports().clear();
        ASSERT_EQ(Run(call), "") << call;
        EXPECT_EQ(On("ScriptError").size(), 1u) << call;
        // A refusal must leave nothing half done: if the figure were renamed before its shadow's
        // name was checked, the list would differ after the 'x' call.
        EXPECT_EQ(AgentNames(), names) << call;
    }
    // Its own name in other letters, and odd names, are free.
    Reports().clear();
    // The clash check has to leave out the agent itself, or changing only the case of its name
    // would be refused. The second rename finds the agent by the name just given, and the shadow
    // follows to ".._shadow".
    ASSERT_EQ(Run("AgentSetName('hero', 'HERO')  AgentSetName('HERO', '..')"), "");
    EXPECT_TRUE(On("ScriptError").empty());
    EXPECT_EQ(AgentNames(), "stage .. .._shadow other x_shadow");
}

TEST_F(WalkAnimatorTest, TheLookAtNodeSitsUnderASkeleton) {
    auto* skeleton = new Skeleton;
    // One bone without a parent is enough for the agent to have a skeleton.
    skeleton->AddEntry(String("hips"), String(), Vector3(0, 1, 0), Quaternion());
    mSkeleton = Handle<Skeleton>(mCache->Create(String("hero.skl"), skeleton, GetMetaClassDescription<Skeleton>()));
    // The skeleton is prepared before the agent that uses it is opened.
    mSkeleton->Prepare();
    // The agent needs the skeleton module as well as the walk module, since the look-at node
    // depends on a skeleton being there. The node's name is not set here and comes from the walk
    // module's default.
    Agent& hero = OpenAgent("hero", {mSkeletonModule, mWalk}, [&](PropertySet& own) {
        own.SetKeyValue<Handle<Skeleton>>(String("Skeleton File"), mSkeleton, true);
        own.SetKeyValue<Vector3>(String("Look-at Target Node Position"), Vector3(0, 1.5f, 0), true);
    });
    Ptr<Node> look = hero.FindNode(String("LookHere"));
    ASSERT_TRUE(look);
    // The node hangs on the agent's own node and not on the "hips" bone, so the position is
    // relative to the agent.
    EXPECT_EQ(look->GetParent(), hero.GetNode().Get());
    EXPECT_EQ(look->mLocal.mTrans, Vector3(0, 1.5f, 0));
    // Without a skeleton no node is made.
    Agent& plain = OpenAgent("plain", {mWalk}, [&](PropertySet& own) {
        own.SetKeyValue<Vector3>(String("Look-at Target Node Position"), Vector3(0, 1.5f, 0), true);
    });
    // The position key is set just as above, so the missing skeleton is what makes the difference.
    EXPECT_FALSE(plain.FindNode(String("LookHere")));
}

TEST_F(WalkAnimatorTest, TheModuleFileReadsBackWithItsThirteenKeys) {
    // The folder is set up before the module sets are built, and the file is then read back from
    // it.
    ModuleFilesFolder folder;
    BuildModulePropertySets();
    PropertySet set;
    ASSERT_TRUE(folder.Read("module_walk_animator.prop", set));
    Set<String> names;
    set.GetKeyNames(names, false);
    // The number covers all the keys in the file; five of them are also read back by value below.
    EXPECT_EQ(names.size(), 13u);
    String lookAt;
    Vector3 position;
    // The starting values of 0 and false differ from the expected 12.5 and true, so a read that
    // left its variable alone would show.
    float dampen = 0;
    TRange<float> range;
    bool blend = false;
    EXPECT_TRUE(set.GetKeyValue<String>(String("Look-at Target Node Name"), lookAt, false));
    EXPECT_TRUE(set.GetKeyValue<Vector3>(String("Look-at Target Node Position"), position, false));
    EXPECT_TRUE(set.GetKeyValue<float>(String("Turn Dampen"), dampen, false));
    EXPECT_TRUE(set.GetKeyValue<TRange<float>>(String("Idle Scale Range"), range, false));
    EXPECT_TRUE(set.GetKeyValue<bool>(String("Walk Animation - Blend Animations"), blend, false));
    EXPECT_STREQ(lookAt.c_str(), "LookHere");
    EXPECT_EQ(position, Vector3(0, 1.5f, 0));
    EXPECT_EQ(dampen, 12.5f);
    EXPECT_EQ(range.min, 0.85f);
    EXPECT_EQ(range.max, 1.15f);
    EXPECT_TRUE(blend);
}

} // namespace
