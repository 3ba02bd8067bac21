// The "LuaPath" functions from Lua: walking and waiting on the L, replacing
// and stopping walks, and the queries, facing and use positions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "WalkingFixture.h"
#include "meta/MetaStream.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptCategories.h"

namespace {

// Calls the path functions as scripts do and compares what Lua sees with the state of the mover.
// Scripts leave their results in globals, which the test reads back afterwards; threads started
// from Lua set a global when they resume, and that shows in which call or frame a wait ended.
// Mistakes in arguments do not make a script fail: they arrive as reports on a channel such as
// "ScriptError", so tests clear the reports before the call and count them after it. The agents
// stand on the L unless a case gives them another floor, and scenes are closed between cases so
// that names can be used again.
class PathScriptTest : public WalkingFixture {
public:
    using ScriptFixture::Number;
    using ScriptFixture::Type;
    // Run gives an empty string when the script ran through. A mistake that is only reported, as
    // on "ScriptError", does not show here and has to be looked for with On.
    void Ok(const std::string& text) { EXPECT_EQ(Run(text), "") << text; }
    // Lua counts nil as false, so a global that was never set reads as false. The tests use this
    // to see that a waiting thread has not got past its wait. The pop keeps the Lua stack level.
    bool Bool(const char* global) {
        lua_getglobal(L, global);
        const bool value = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return value;
    }
    // A global that is not a table gives a default vector and no failure, so a call that returned
    // nothing shows up in the comparison that follows.
    Vector3 Vec(const char* global) {
        Vector3 v;
        lua_getglobal(L, global);
        if (lua_istable(L, -1)) ScriptManager::ToVector3(L, -1, v);
        lua_pop(L, 1);
        return v;
    }
    // The hero on the L, at (0.2, 0, 0.5).
    Agent& Hero() { return Walker("hero", mL, Vector3(0.2f, 0, 0.5f)); }
    // Frames until the hero's walk ends (at most 10 s).
    void WalkOut(Agent& agent) {
        // The bound keeps a walk that never completes from hanging the test. It is not reported
        // here, so callers check where the agent ended up.
        for (int i = 0; i < 500 && MoverOf(agent).IsPathing(); ++i) Frame();
    }
};

TEST_F(PathScriptTest, ToAndWaitArrivesFacingTheLastSegmentAndResumesTheFrameAfter) {
    Agent& hero = Hero();
    const Vector3 to(1.5f, 0, 1.8f);
    // The global "frame", noted as the thread resumes, is compared with the fixture's own frame
    // count below.
    Ok("th = ThreadStart(function() PathAgentToAndWait('hero', {x = 1.5, y = 0, z = 1.8}) woke = frame end)");
    // ThreadStart runs the function up to its first wait before it returns, so the thread already
    // sleeps and the path exists without a single frame.
    Ok("sleeping = ThreadIsSleeping(th)");
    EXPECT_TRUE(Bool("sleeping"));
    ASSERT_NE(MoverOf(hero).GetPath(), nullptr);
    // The last segment is read now, because the path may be gone once the walk has completed.
    const PathBase* last = MoverOf(hero).GetPath()->mSegments.mpTail;
    Vector3 lastDirection = last->GetEnd() - last->GetStart();
    // Agents turn about y only, so the height is dropped before the direction is brought to length
    // 1.
    lastDirection.y = 0;
    lastDirection = lastDirection * (1.0f / lastDirection.Length());
    int reached = 0;
    // "woke" stays nil until the thread has resumed; 500 frames are the limit if it never does.
    for (int i = 0; i < 500 && Type("woke") == LUA_TNIL; ++i) {
        Frame();
        // Keeps the first frame in which nothing remains. The path is tested for null since
        // completion may have released it.
        if (!reached && MoverOf(hero).GetPath() && MoverOf(hero).GetDistanceRemaining() <= 0.0f) reached = mFrames;
    }
    ASSERT_GT(reached, 0);
    // The walk completes one frame after the end is reached, and the waiter resumes within that
    // same frame.
    EXPECT_EQ(Number("woke"), reached + 1);
    EXPECT_TRUE(Near(hero.GetWorldPosition(), to));
    EXPECT_TRUE(Near(Facing(hero), lastDirection, 1e-3f));
    EXPECT_TRUE(On("ScriptError").empty());
}

TEST_F(PathScriptTest, ReplacingAndStoppingWakeTheWaiters) {
    Agent& hero = Hero();
    // An agent that never walks, for the waits further down that must not wait.
    Walker("idle", mL, Vector3(0.5f, 0, 0.5f));
    Ok("th = ThreadStart(function() PathAgentToAndWait('hero', {x = 1.5, y = 0, z = 0.5}) first = true end)");
    Frame();
    Frame();
    // The Ptr keeps the controller alive after the second walk has replaced it, so that its stop
    // count can still be read.
    Ptr<PlaybackController> first = MoverOf(hero).GetController();
    ASSERT_TRUE(first);
    const float before = MoverOf(hero).mDistanceAlongPath;
    EXPECT_GT(before, 0.0f);
    // The second walk: the first controller completes (its waiter wakes) before it returns.
    Ok("second = PathAgentTo('hero', {x = 1.5, y = 0, z = 1.8})  woke = first");
    // "woke" was copied from "first" in the same script, straight after PathAgentTo returned. It
    // is true only if the waiting thread ran inside that call.
    EXPECT_TRUE(Bool("woke"));
    EXPECT_EQ(first->GetStopCount(), 1u);
    EXPECT_EQ(Type("second"), LUA_TTABLE);
    EXPECT_NE(MoverOf(hero).GetController(), first);
    // Advanced at once along the new path.
    EXPECT_NEAR(MoverOf(hero).mDistanceAlongPath, kDt, 1e-6f);

    Ok("th2 = ThreadStart(function() PathAgentWait('hero') waited = true end)");
    Frame();
    // The global is still unset, which reads as false: the thread waits on the walk in progress.
    EXPECT_FALSE(Bool("waited"));
    Ok("PathAgentStop('hero')");
    // No frame passes between the stop and this check, so the waiter is resumed within
    // PathAgentStop.
    EXPECT_TRUE(Bool("waited"));
    Ok("pathing = PathAgentIsPathing('hero')");
    EXPECT_FALSE(Bool("pathing"));

    Ok("th3 = ThreadStart(function() PathAgentWait('idle') atOnce = true end)");
    // Without a walk there is nothing to wait on, so the thread runs to its end inside
    // ThreadStart.
    EXPECT_TRUE(Bool("atOnce"));
    // Nowhere to go: no wait.
    Ok("th4 = ThreadStart(function() PathAgentToAndWait('idle', {x = 0.5, y = 0, z = 0.5}) noWalk = true end)");
    // The target is where the agent stands, so the path has length 0 and no walk starts that could
    // be waited for.
    EXPECT_TRUE(Bool("noWalk"));
    EXPECT_TRUE(On("ScriptError").empty());
}

TEST_F(PathScriptTest, Queries) {
    Quaternion quarter;
    // Takes forward, +z, to +x. The use positions and facings below rely on it.
    quarter.SetAxisAngle(Vector3(0, 1, 0), float(M_PI / 2));
    struct Case {
        const char* what;
        std::function<void(PathScriptTest&)> run;
    };
    const Case cases[] = {
        {"disabling the area under the path blocks it while walking",
         [](PathScriptTest& t) {
             t.Hero();
             t.Ok("PathAgentTo('hero', {x = 1.5, y = 0, z = 1.8})");
             t.Frame();
             t.Ok("before = PathAgentIsBlocked('hero')");
             // The floor changes under a walk already in progress, so the answer must come from
             // the triangles as they are now and not as they were when the path was made.
             t.Ok("WalkBoxesDisableTri('l.wbox', 4)  after = PathAgentIsBlocked('hero')");
             EXPECT_FALSE(t.Bool("before"));
             EXPECT_TRUE(t.Bool("after"));
             // The cases share these walk boxes, so the triangle has to be enabled again or later
             // walks would meet a blocked floor.
             t.Ok("WalkBoxesEnableAll('l.wbox')");
         }},
        {"walk boxes that do not resolve block nothing",
         [](PathScriptTest& t) {
             Agent& hero = t.Hero();
             t.Ok("PathAgentTo('hero', {x = 1.5, y = 0, z = 1.8})");
             // Nothing is cached under this name. The walk keeps its path, but there are no
             // triangles left to ask about.
             hero.GetScene()->SetWalkBoxes(Handle<WalkBoxes>(String("missing.wbox")));
             t.Ok("blocked = PathAgentIsBlocked('hero')");
             EXPECT_FALSE(t.Bool("blocked"));
         }},
        {"a path that fell back does not reach its destination; one that did not does",
         [](PathScriptTest& t) {
             t.Hero();
             // The L ends at x = 2 and z = 2, so (3, 0, 3) lies off the floor and the path can
             // only lead to some other point.
             t.Ok("PathAgentTo('hero', {x = 3, y = 0, z = 3})  fell = PathAgentDoesPathReachDestination('hero')");
             t.Ok("PathAgentTo('hero', {x = 1.5, y = 0, z = 1.8})  reaches = PathAgentDoesPathReachDestination('hero')");
             EXPECT_FALSE(t.Bool("fell"));
             EXPECT_TRUE(t.Bool("reaches"));
         }},
        {"the distance remaining falls to 0",
         [](PathScriptTest& t) {
             Agent& hero = t.Hero();
             // Asked in the same script, before any frame has run, so it is the full length of the
             // path.
             t.Ok("PathAgentTo('hero', {x = 1.5, y = 0, z = 1.8})  d0 = PathAgentGetPathDistanceRemaining('hero')");
             t.Frame();
             t.Ok("d1 = PathAgentGetPathDistanceRemaining('hero')");
             EXPECT_NEAR(t.Number("d0"), MoverOf(hero).GetPath()->GetLength(), 1e-5);
             // One frame at 1 unit a second takes kDt off.
             EXPECT_NEAR(t.Number("d0") - t.Number("d1"), kDt, 1e-5);
             t.WalkOut(hero);
             t.Ok("d2 = PathAgentGetPathDistanceRemaining('hero')");
             // Asked after the walk has completed: the answer is a plain 0, without an error.
             EXPECT_EQ(t.Number("d2"), 0.0);
         }},
        {"the agent's own walk boxes come before its scene's",
         [](PathScriptTest& t) {
             t.Hero();
             t.Walker("strider", t.mL, {},
                      [&](PropertySet& own) {
                          // Only "strider" has the key. Its strip reaches x = 3.5, while the L of
                          // the scene ends at x = 2, so one position tells the two floors apart.
                          own.SetKeyValue<Handle<WalkBoxes>>(String("Walk Animator - Walk Boxes"), t.mStrip, true);
                      },
                      Vector3(0.5f, 0, 0.5f));
             t.Ok("own = WalkBoxesValidatePosition(PathAgentGetWalkBoxes('strider'), {x = 3.5, y = 0, z = 0.5})");
             t.Ok("scenes = WalkBoxesValidatePosition(PathAgentGetWalkBoxes('hero'), {x = 3.5, y = 0, z = 0.5})");
             t.Ok("none = PathAgentGetWalkBoxes('nobody')");
             EXPECT_TRUE(t.Bool("own"));
             EXPECT_FALSE(t.Bool("scenes"));
             // An agent that does not exist gives nil and not the walk boxes of some scene.
             EXPECT_EQ(t.Type("none"), LUA_TNIL);
         }},
        {"use positions: the used agent's own position without modules",
         [&](PathScriptTest& t) {
             t.Walker("user", t.mL, Vector3());
             t.Walker("usee", t.mL, {}, [](PropertySet&) {}, Vector3(1, 0, 1), quarter);
             t.Ok("at = PathAgentGetUsePosition('user', 'usee')");
             // Without the modules there is neither a radius nor a direction, so nothing is added
             // to the position.
             EXPECT_TRUE(Near(t.Vec("at"), Vector3(1, 0, 1)));
         }},
        {"use positions: both radii out along the used agent's turned use direction",
         [&](PathScriptTest& t) {
             t.Walker("user", t.mL, {t.mPathTo}, [](PropertySet&) {}, Vector3());
             t.Walker("usee", t.mL, {t.mPathTo},
                      [](PropertySet& own) {
                          own.SetKeyValue<float>(String("Walk Radius"), 0.25f, true);
                          // The length of 2 must not count: the direction is brought to length 1,
                          // or the result would be 1 + 0.75 * 2 = 2.5.
                          own.SetKeyValue<Vector3>(String("Use Direction"), Vector3(0, 0, 2), true);
                      },
                      Vector3(1, 0, 1), quarter);
             t.Ok("at = PathAgentGetUsePosition('user', 'usee')");
             // The user's radius of 0.5 from the module and the used agent's own 0.25 make 0.75.
             // Turned by the quarter, +z becomes +x, so x = 1 + 0.75.
             EXPECT_TRUE(Near(t.Vec("at"), Vector3(1.75f, 0, 1)));
         }},
        {"use positions: a zero use direction counts as forward",
         [&](PathScriptTest& t) {
             t.Walker("user", t.mL, {t.mPathTo}, [](PropertySet&) {}, Vector3());
             t.Walker("usee", t.mL, {t.mPathTo},
                      [](PropertySet& own) { own.SetKeyValue<Vector3>(String("Use Direction"), Vector3(), true); },
                      Vector3(1, 0, 1), quarter);
             t.Ok("at = PathAgentGetUsePosition('user', 'usee')");
             // Both radii are the module's 0.5, and forward turned by the quarter is +x: 1 + 0.5 +
             // 0.5 = 2. A zero vector brought to length 1 without this rule would have no
             // direction.
             EXPECT_TRUE(Near(t.Vec("at"), Vector3(2, 0, 1)));
         }},
        {"facing turns about y only, and not at all toward a point straight above",
         [&](PathScriptTest& t) {
             Agent& hero = t.Walker("hero", t.mL, {}, [](PropertySet&) {}, Vector3(1, 0, 1), quarter);
             t.Walker("other", t.mL, Vector3(1, 3, 0));
             // The target is one unit ahead in z and five up. Only the z part may turn the agent.
             t.Ok("PathAgentFacePos('hero', {x = 1, y = 5, z = 2})");
             EXPECT_TRUE(Near(Facing(hero), Vector3(0, 0, 1)));
             // The agent's up axis stays upright, so the height of the target has not tilted it.
             EXPECT_TRUE(Near(hero.GetWorldTransform().mRot * Vector3(0, 1, 0), Vector3(0, 1, 0)));
             t.Ok("PathAgentFaceAgent('hero', 'other')");
             EXPECT_TRUE(Near(Facing(hero), Vector3(0, 0, -1)));
             t.Ok("PathAgentFacePos('hero', {x = 1, y = 4, z = 1})");
             // The point shares the agent's x and z, which leaves no direction in the ground
             // plane, so the facing from the call before is kept.
             EXPECT_TRUE(Near(Facing(hero), Vector3(0, 0, -1)));
         }},
        {"matching takes the other's world placement, with and without a parent node",
         [&](PathScriptTest& t) {
             Agent& hero = t.Walker("hero", t.mL, Vector3(0.5f, 0, 0.5f));
             t.Walker("other", t.mL, {}, [](PropertySet&) {}, Vector3(1, 2, 3), quarter);
             Agent& carrier = t.Walker("carrier", t.mL, {}, [](PropertySet&) {}, Vector3(5, 0, 0), quarter);
             Agent& rider = t.Walker("rider", t.mL, Vector3());
             // The carrier is both moved and turned, so a world placement copied straight into the
             // rider's local one would come out wrong.
             NodeOf(rider).AttachTo(&NodeOf(carrier), true);
             t.Ok("PathAgentMatchAgent('hero', 'other')  PathAgentMatchAgent('rider', 'other')");
             for (Agent* agent : {&hero, &rider}) {
                 EXPECT_TRUE(Near(agent->GetWorldPosition(), Vector3(1, 2, 3))) << agent->GetName().c_str();
                 // The other agent is turned by the quarter, so it faces +x, and so must both
                 // agents that match it.
                 EXPECT_TRUE(Near(Facing(*agent), Vector3(1, 0, 0))) << agent->GetName().c_str();
             }
             // Matching moves the rider within its parent's space and must not detach it to do so.
             EXPECT_EQ(NodeOf(rider).GetParent(), &NodeOf(carrier));
         }},
        {"asking whether a new agent walks says no and leaves a mover",
         [](PathScriptTest& t) {
             Agent& hero = t.Hero();
             // With false, Of only looks and makes nothing, so this shows that a new agent has no
             // path mover yet.
             EXPECT_EQ(PathMover::Of(&hero, false), nullptr);
             t.Ok("pathing = PathAgentIsPathing('hero')");
             EXPECT_FALSE(t.Bool("pathing"));
             // The query itself creates the mover, so asking is not free of side effects.
             EXPECT_NE(PathMover::Of(&hero, false), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases take the fixture as an argument because the table is built before they run. A
        // failed ASSERT leaves only its own lambda.
        c.run(*this);
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
    }
}

// The triangle stitching a T-junction joins the floors on either side of it.
TEST_F(PathScriptTest, AWalkCrossesAStitchedTJunction) {
    auto* boxes = static_cast<WalkBoxes*>(GetMetaClassDescription<WalkBoxes>()->New());
    *boxes = StitchedT();
    // Cached under a name like any loaded resource, so that the agent's scene can refer to it by
    // handle.
    const Handle<WalkBoxes> floor(mCache->Create(String("t.wbox"), boxes, GetMetaClassDescription<WalkBoxes>()));
    Agent& hero = Walker("hero", floor, Vector3(1.5f, 0, 0.5f));
    // The start is on one of the two small quads and the target on the wide one beyond z = 1.
    // Their edges there run 1..2 and 0..2 and so do not match; only the triangle without area
    // shares an edge with each.
    Ok("walk = PathAgentTo('hero', {x = 1.8, y = 0, z = 1.8})");
    EXPECT_EQ(Type("walk"), LUA_TTABLE);
    WalkOut(hero);
    // Arriving at the exact target rules out a path that fell back to a nearer point on the first
    // side.
    EXPECT_TRUE(Near(hero.GetWorldPosition(), Vector3(1.8f, 0, 1.8f)));
}

TEST_F(PathScriptTest, WrongCountsGiveNothing) {
    Hero();
    // Too few arguments, none and too many are all covered.
    const char* calls[] = {"PathAgentTo('hero')", "PathAgentIsPathing()", "PathAgentGetUsePosition('hero')",
                           "PathAgentGetPathDistanceRemaining('hero', 1)", "PathAgentGetWalkBoxes()"};
    for (const char* call : calls) {
        Reports().clear();
        // select('#', ...) counts the values returned, which tells a call that gives nothing from
        // one that gives nil.
        Ok(std::string("n = select('#', ") + call + ")");
        EXPECT_EQ(Number("n"), 0) << call;
        EXPECT_EQ(On("ScriptError").size(), 1u) << call;
    }
    // The first call named the hero but no position; it must not have started a walk.
    EXPECT_FALSE(MoverOf(*FindAgent(String("hero"))).IsPathing());
}

// An agent that is not there, by name or by the table of one destroyed, is
// reported with what is wrong, not with the script's location alone.
TEST_F(PathScriptTest, AnAgentThatIsNotThereIsReportedWithWhatIsWrong) {
    Walker("doomed", mL, Vector3(0.5f, 0, 0.5f));
    // The table is fetched while the agent still exists, so that it outlives the agent it stands
    // for.
    Ok("gone = AgentFind('doomed')  AgentDestroy('doomed')");
    Scene::UpdateAll();  // where removals happen
    // A failing assert is an error of the script itself, which Ok would show. Without this check
    // the calls below might still find the agent.
    Ok("assert(not AgentExists('doomed'))");
    for (const char* call : {"PathAgentIsPathing('nobody')", "PhysicsGetMovingAgentPos('nobody')",
                             "PathAgentIsPathing(gone)", "PhysicsGetMovingAgentPos(gone)"}) {
        SCOPED_TRACE(call);
        Reports().clear();
        Ok(std::string("r = ") + call);
        // ASSERT and not EXPECT, because the first report is read on the next line.
        ASSERT_EQ(On("ScriptError").size(), 1u);
        const std::string text = On("ScriptError")[0].text;
        // The calls by name give the first text and those with the stale table the second. A
        // report that held only the script's location would contain neither.
        EXPECT_TRUE(text.find("no agent is named \"nobody\"") != std::string::npos ||
                    text.find("no longer exists") != std::string::npos)
            << text;
    }
}

TEST_F(PathScriptTest, TheCategoryHoldsTheSixteenFunctionsWithTheirTexts) {
    struct Text {
        const char* name;
        const char* prototype;
        const char* help;
    };
    const Text texts[] = {
        {"PathAgentTo", "controller PathAgentTo(agent,pos)",
         "Have an agent path (through the walk boxes) to the given position."},
        {"PathAgentToAndWait", "nil PathAgentToAndWait(agent,pos)",
         "Have an agent path (through the walk boxes) to the given position; wait until the agent has arrived."},
        {"PathAgentWait", "nil PathAgentWait(agent)", ""},
        {"PathAgentFacePos", "nil PathAgentFacePos(agent,pos)", ""},
        {"PathAgentFaceAgent", "nil PathAgentFaceAgent(agent,agent_to_face)", ""},
        {"PathAgentMatchAgent", "nil PathAgentMatchAgent(agent,agent_to_match)", ""},
        {"PathAgentFaceCamera", "nil PathAgentFaceCamera(agent)", ""},
        {"PathAgentIsPathing", "bool PathAgentIsPathing(agent)", "Is the agent pathing?"},
        {"PathAgentStop", "nil PathAgentStop(agent)", "Stop agent pathing."},
        {"PathAgentSetSpeedScale", "nil PathAgentSetSpeedScale(agent,scale)", "Set the agent's path mover scale."},
        {"PathAgentGetUsePosition", "Position PathAgentGetUsePosition(user_agent,usee_agent)", "Get the use position."},
        {"PathAgentSetMaxPathLength", "nil PathAgentSetMaxPathLength(agent,_length)",
         "Set the maxium distance an agent will path"},
        {"PathAgentGetWalkBoxes", "WalkBoxes PathAgentGetWalkBoxes(agent)", "Get the walk boxes that the given agent uses"},
        {"PathAgentDoesPathReachDestination", "bool PathAgentDoesPathReachDestination(agent)",
         "Does the path the agent is currently on reach the requested destination?"},
        {"PathAgentIsBlocked", "bool PathAgentIsBlocked(agent)", "Is the path that the agen is using currently blocked?"},
        {"PathAgentGetPathDistanceRemaining", "float PathAgentGetPathDistanceRemaining(agent)",
         "Get the distance left to travel on this path"},
    };
    // The functions form a linked list, walked here in step with the table, so their order is
    // checked along with their texts.
    LuaFunctionRegObject* record = LuaPathFunctions.mpHead;
    for (const Text& t : texts) {
        // Stops the test before a null record is read, should the list be shorter than the table.
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->mName, t.name);
        EXPECT_STREQ(record->mPrototype, t.prototype);
        // Compared letter by letter, so the help texts have to keep their exact spelling.
        EXPECT_STREQ(record->mHelp, t.help);
        EXPECT_STREQ(record->mCategory, "LuaPath");
        record = LuaFunctionList::Next(record);
    }
    // Null after the last text means that the category holds no further functions.
    EXPECT_EQ(record, nullptr);
}

// A name the cache holds as another class than a walk boxes key or argument wants
// ("box.prop", a property set) gives no walk boxes, on every way it comes: the
// agent walks on its scene's, and the one who named it is told (the script at its
// place, a file on GameData). A property set read as walk boxes crashed the walk.
TEST_F(PathScriptTest, AWalkBoxesNameOfAnotherClassGivesNoWalkBoxes) {
    const String key("Walk Animator - Walk Boxes");
    MakeSet("box.prop");
    // Named like walk boxes, cached as a property set: a key takes "box.prop" as this,
    // as a function's argument does.
    MakeSet("box.wbox");
    // An agent's property file whose walk boxes key names "box.prop".
    {
        // The handle inside claims the class of walk boxes for a name that the cache holds as a
        // property set, so the conflict only comes to light when the file is loaded.
        PropertySet fig;
        fig.SetKeyValue<Handle<WalkBoxes>>(
            key, Handle<WalkBoxes>(HandleObjectInfo::Create(String("box.prop"), GetMetaClassDescription<WalkBoxes>(), nullptr)),
            true);
        MetaStream out;
        ASSERT_TRUE(out.Open(mDir.Path("fig.prop"), MetaStream::eMode_Write));
        PerformSerialize(&fig, GetMetaClassDescription<PropertySet>(), out);
        // Closed before a script creates an agent from the file, so that it is complete on disk by
        // then.
        ASSERT_TRUE(out.Close());
    }
    // Each row names a wrong resource in its own way. The agent is the one that has to walk
    // afterwards, and the channel is where the single report is expected.
    const struct Case {
        const char* script;
        const char* agent;
        const char* channel;
        const char* told;  // the report begins or ends so
    } cases[] = {
        {"AgentSetProperty('hero', 'Walk Animator - Walk Boxes', 'box.prop')", "hero", "ScriptError",
         ":1: AgentSetProperty: the key \"Walk Animator - Walk Boxes\": \"box.wbox\""},
        {"AgentGetProperties('hero')['Walk Animator - Walk Boxes'] = 'box.prop'", "hero", "ScriptError",
         ":1: the key \"Walk Animator - Walk Boxes\": \"box.wbox\""},
        {"PropertySet(AgentGetProperties('hero'), 'Walk Animator - Walk Boxes', 'box.prop')", "hero", "ScriptError",
         ":1: PropertySet: the key \"Walk Animator - Walk Boxes\": \"box.wbox\""},
        {"WalkBoxesEnableAll('box')", "hero", "ScriptError", ":1: WalkBoxesEnableAll: \"box.wbox\""},
        {"SceneSetWalkBoxes(AgentGetScene('hero'), 'box')", "hero", "ScriptError", ":1: SceneSetWalkBoxes: \"box.wbox\""},
        {"AgentCreate('fig', 'fig.prop', {x = 0.2, y = 0, z = 0.5}, {x = 0, y = 0, z = 0}, AgentGetScene('hero'))",
         "fig", "GameData",
         "(named by \"fig.prop\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The hero starts with the key present but empty, so a handle found in it afterwards can
        // only have come from the script.
        Agent& hero = Walker("hero", mL, {}, [&](PropertySet& own) { own.SetKeyValue<Handle<WalkBoxes>>(key, Handle<WalkBoxes>(), true); },
                             Vector3(0.2f, 0, 0.5f));
        Reports().clear();
        // The script has to run through: the wrong name is reported and does not raise an error.
        ASSERT_EQ(Run(c.script), "");
        std::vector<Report> told = On(c.channel);
        // Exactly one report on the expected channel. On failure the first report of whatever
        // channel is shown, which helps when it went elsewhere.
        ASSERT_EQ(told.size(), 1u) << (Reports().empty() ? "" : Reports()[0].text);
        EXPECT_NE(told[0].text.find("is a resource of the class \"class PropertySet\", not \"class WalkBoxes\""),
                  std::string::npos) << told[0].text;
        const std::string& text = told[0].text;
        // A file's report closes with the name of the file, while a script's carries its location
        // and the offending name further in, so one is matched at the end and the other anywhere.
        EXPECT_TRUE(std::string(c.channel) == "GameData" ? text.ends_with(c.told) : text.find(c.told) != std::string::npos)
            << text;
        // For the last row this is "fig", made by the script itself, and not the hero opened
        // above.
        Agent* walker = FindAgent(String(c.agent)).Get();
        ASSERT_NE(walker, nullptr);
        Handle<WalkBoxes> own;
        PropertySet::Resolve(walker->GetProperties())->GetKeyValue<Handle<WalkBoxes>>(key, own, true);
        // The wrong object must not be reachable through the key, whichever way the name came in.
        EXPECT_EQ(own.GetHandleObjectPointer(), nullptr);
        // Compares the resource entry and not the contents, so the scene must still refer to the
        // very same walk boxes, even after the script that tried to replace them.
        EXPECT_EQ(walker->GetScene()->GetWalkBoxes().mpHandleObjectInfo, mL.mpHandleObjectInfo);
        // The walk goes on the scene's walk boxes.
        Reports().clear();
        ASSERT_EQ(Run(std::string("PathAgentTo('") + c.agent + "', {x = 1.5, y = 0, z = 1.8})"), "");
        ASSERT_NE(MoverOf(*walker).GetPath(), nullptr);
        // Walks to the end, because using a property set as walk boxes could fail during the walk
        // as well as when the path is made.
        WalkOut(*walker);
        EXPECT_TRUE(Near(walker->GetWorldPosition(), Vector3(1.5f, 0, 1.8f)));
        EXPECT_TRUE(On("ScriptError").empty());
        (void)hero;
        while (Scene* scene = Scene::GetFirstOpenScene()) scene->Close();
    }
}

} // namespace
