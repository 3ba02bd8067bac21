// Scenes opened and closed through the frame's scene step: the order agents
// are made in, referenced scenes, attachments, "OnSetupAgent", pending opens
// and adds, agent removal and the list of open scenes.
#include "SceneFixture.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

class SceneLifecycleTest : public SceneFixture {
protected:
    // Writes "ref.scene" (lamp, chair), "room.scene" (table, the scene agent,
    // its own lamp, a cup on the table, a transient ghost) and "other.scene" (rock).
    void WriteRoom() {
        Scene& ref = NewScene("ref.scene");
        Add(ref, "lamp", Vector3(9, 9, 9));
        Add(ref, "chair");
        Write(ref, "ref.scene");

        Scene& room = NewScene("room_made.scene");
        room.SetName(String("room.scene"));
        Add(room, "table", Vector3(1, 0, 0));
        Add(room, "room.scene");
        Add(room, "lamp", Vector3(2, 0, 0));
        Attach(Add(room, "cup", Vector3(0, 1, 0)), "TABLE", "table");
        room.AddAgentInfo(String("ghost"), Handle<PropertySet>(), Vector3(), Quaternion(), true);
        room.mReferencedScenes.Push(HandleLock<Scene>(Handle<Scene>(String("ref.scene"))));
        Write(room, "room.scene");

        Scene& other = NewScene("other_made.scene");
        other.SetName(String("other.scene"));
        Add(other, "rock");
        Write(other, "other.scene");
    }
    static bool Near(const Vector3& a, const Vector3& b) {
        return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
    }
};

TEST_F(SceneLifecycleTest, OpeningMakesTheSceneAgentFirstThenReferencedAgentsOnceThenAttaches) {
    WriteRoom();
    Scene::SetPendingOpen(String("room.scene"), String());
    EXPECT_EQ(AgentNames(), "");
    Scene::UpdateAll();
    Scene* room = Scene::FindOpenScene(String("ROOM.SCENE"));
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(AgentNames(), "room.scene lamp chair cup table");
    EXPECT_EQ(Names(*room), "cup table room.scene lamp chair");

    // The room's own lamp takes the referenced entry as a further parent.
    Scene::AgentInfo* lamp = room->FindAgentInfo(String("lamp"));
    Scene* ref = Load("ref.scene");
    ASSERT_NE(ref, nullptr);
    EXPECT_TRUE(lamp->mAgentSceneProps.HasParent(ref->FindAgentInfo(String("lamp"))->mAgentSceneProps.GetHandle(),
                                                 false));
    EXPECT_TRUE(lamp->mpAgent->mbFromReferencedScene);
    EXPECT_TRUE(Near(lamp->mpAgent->GetWorldPosition(), Vector3(2, 0, 0)));
    EXPECT_FALSE(ref->IsActive());

    Agent* table = FindAgent(String("table")).Get();
    Agent* cup = FindAgent(String("cup")).Get();
    ASSERT_TRUE(table && cup);
    EXPECT_EQ(cup->GetNode()->GetParent(), table->GetNode().Get());
    EXPECT_TRUE(Near(cup->GetWorldPosition(), Vector3(1, 1, 0)));
    EXPECT_EQ(FindAgent(String("ghost")).Get(), nullptr);

    // The runtime set is named from agent and scene and has the entry as its parent.
    Handle<PropertySet> runtime = room->GetAgentRuntimeProperties(String("table"));
    EXPECT_EQ(runtime.GetObjectName(), String("\"table:room.scene\" runtime properties"));
    EXPECT_TRUE(Of(runtime).HasParent(room->GetAgentSceneProps(String("table")), false));

    // Closing keeps the entries; opening again makes every agent anew.
    room->Close();
    EXPECT_EQ(Agent::GetCount(), 0);
    EXPECT_EQ(Scene::GetOpenSceneCount(), 0);
    room->Open();
    EXPECT_EQ(Agent::GetCount(), 5);
}

// Called by the test's OnSetupAgent: makes an agent and queues another's removal.
int SpawnAndDrop(lua_State* L) {
    if (Scene* room = Scene::FindOpenScene(String("room.scene"))) {
        room->CreateAgent(String("spawned"), Handle<PropertySet>(), Vector3(), Quaternion(), true);
        room->QueueAgentRemoval(FindAgent(String("chair")).Get());
    }
    lua_settop(L, 0);
    return 0;
}

TEST_F(SceneLifecycleTest, OnSetupAgentRunsOncePerAgentInTheNextUpdate) {
    WriteRoom();
    lua_register(L, "SpawnAndDrop", &SpawnAndDrop);
    ASSERT_EQ(Run("seen = 0  tables = 0\n"
                  "function OnSetupAgent(agent)\n"
                  "  if seen == 0 then SpawnAndDrop() end\n"
                  "  seen = seen + 1\n"
                  "  if agent.mProps then tables = tables + 1 end\n"
                  "end"),
              "");
    Scene::SetPendingOpen(String("room.scene"), String());
    Scene::UpdateAll();
    EXPECT_EQ(Number("seen"), 0);
    // The first call makes "spawned" and queues "chair": the walk goes on over
    // the five agents it started with (the chair too), and the removals of
    // the same update follow it.
    Scene::UpdateAll();
    EXPECT_EQ(Number("seen"), 5);
    EXPECT_EQ(Number("tables"), 5);
    EXPECT_EQ(FindAgent(String("chair")).Get(), nullptr);
    ASSERT_NE(FindAgent(String("spawned")).Get(), nullptr);
    // The agent made during the walk gets its call in the next update.
    Scene::UpdateAll();
    EXPECT_EQ(Number("seen"), 6);
    Scene::UpdateAll();
    EXPECT_EQ(Number("seen"), 6);
}

TEST_F(SceneLifecycleTest, OfTwoPendingOpensOnlyTheSecondRuns) {
    WriteRoom();
    Scene::SetPendingOpen(String("room.scene"), String("first = 1"));
    Scene::SetPendingOpen(String("other.scene"), String("second = 2"));
    Scene::UpdateAll();
    EXPECT_EQ(Scene::GetOpenSceneCount(), 1);
    EXPECT_TRUE(Scene::IsSceneOpen(String("other.scene")));
    EXPECT_EQ(AgentNames(), "rock");
    EXPECT_EQ(Type("first"), LUA_TNIL);
    EXPECT_EQ(Number("second"), 2);

    // A pending open of a scene that cannot be loaded resets nothing.
    Scene::SetPendingOpen(String("missing.scene"), String("third = 3"));
    Scene::UpdateAll();
    EXPECT_TRUE(Scene::IsSceneOpen(String("other.scene")));
    EXPECT_EQ(AgentNames(), "rock");
    EXPECT_EQ(Type("third"), LUA_TNIL);
    EXPECT_EQ(Number("second"), 2);

    // An open the entry text asks for waits for the next step instead of being dropped.
    Scene::SetPendingOpen(String("other.scene"), String("SceneOpen('room')"));
    Scene::UpdateAll();
    EXPECT_EQ(Scene::GetPendingOpen().mSceneName, String("room.scene"));
    Scene::UpdateAll();
    EXPECT_TRUE(Scene::IsSceneOpen(String("room.scene")));
    EXPECT_FALSE(Scene::IsSceneOpen(String("other.scene")));
}

TEST_F(SceneLifecycleTest, PendingAddsOpenWithoutResetAndIgnoreAFileQueuedTwice) {
    WriteRoom();
    Scene::SetPendingOpen(String("other.scene"), String());
    Scene::UpdateAll();
    Scene::AddPendingSceneAdd(String("room.scene"), String("added = (added or 0) + 1"));
    Scene::AddPendingSceneAdd(String("room.scene"), String("added = 100"));
    Scene::UpdateAll();
    EXPECT_EQ(Scene::GetOpenSceneCount(), 2);
    EXPECT_EQ(Number("added"), 1);
    // Queued again after the update; the scene is open already and its text runs all the same.
    Scene::AddPendingSceneAdd(String("room.scene"), String("added = added + 1"));
    Scene::UpdateAll();
    EXPECT_EQ(Number("added"), 2);
    EXPECT_EQ(Agent::GetCount(), 6);
}

TEST_F(SceneLifecycleTest, AnAgentQueuedTwiceLivesUntilTheUpdateAndItsChildrenKeepTheirPlace) {
    Scene& scene = NewScene("room.scene");
    Add(scene, "base", Vector3(10, 0, 0));
    Attach(Add(scene, "arm", Vector3(0, 2, 0)), "base", "base");
    Attach(Add(scene, "hand", Vector3(0, 0, 3)), "arm", "arm");
    Add(scene, "gone");
    scene.Open();
    Agent* arm = FindAgent(String("arm")).Get();
    Agent* hand = FindAgent(String("hand")).Get();
    Agent* base = FindAgent(String("base")).Get();
    ASSERT_TRUE(arm && hand && base);
    arm->GetNode()->SetLocalRotation(Quaternion(0, 0, 0.70710678f, 0.70710678f));
    const Vector3 handAt = hand->GetWorldPosition();

    scene.QueueAgentRemoval(arm);
    scene.QueueAgentRemoval(arm);
    // One queued and then destroyed before the update.
    Scene::AgentInfo* gone = scene.FindAgentInfo(String("gone"));
    scene.QueueAgentRemoval(gone->mpAgent.Get());
    Agent::Destroy(gone->mpAgent);
    EXPECT_EQ(FindAgent(String("arm")).Get(), arm);

    Scene::UpdateAll();
    EXPECT_EQ(FindAgent(String("arm")).Get(), nullptr);
    EXPECT_EQ(scene.FindAgentInfo(String("arm")), nullptr);
    EXPECT_EQ(hand->GetNode()->GetParent(), base->GetNode().Get());
    EXPECT_TRUE(Near(hand->GetWorldPosition(), handAt));
    EXPECT_EQ(Names(scene), "base hand gone");
    EXPECT_EQ(scene.FindAgentInfo(String("gone"))->mpAgent.Get(), nullptr);
}

// Agents made and destroyed under names never used again leave nothing in the
// cache: each emptied runtime set goes with its agent, at once when nothing else
// holds it, else once its holder lets go; until then its name still finds it.
TEST_F(SceneLifecycleTest, ARemovedAgentsEmptiedRuntimeSetLeavesTheCacheOnceNothingHoldsIt) {
    Scene& scene = NewScene("room.scene");
    scene.Open();
    auto make = [&](const std::string& name) {
        return scene.CreateAgent(String(name.c_str()), Handle<PropertySet>(), Vector3(), Quaternion(), true);
    };
    const int records = mCache->GetEntryCount();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 50; ++i) scene.QueueAgentRemoval(make("crate" + std::to_string(round * 50 + i)).Get());
        Scene::UpdateAll();
    }
    EXPECT_EQ(Agent::GetCount(), 0);
    EXPECT_EQ(mCache->GetEntryCount(), records);

    // One set held by the engine, one by a script.
    Agent* kept = make("kept").Get();
    Agent* scripted = make("scripted").Get();
    Handle<PropertySet> keptSet = scene.GetAgentRuntimeProperties(String("kept"));
    PropertySet* keptObject = PropertySet::Resolve(keptSet);
    String scriptedName;
    {
        const Handle<PropertySet> set = scene.GetAgentRuntimeProperties(String("scripted"));
        scriptedName = set.GetObjectName();
        ASSERT_GT(ScriptManager::PushHandle(L, set), 0);
        lua_setglobal(L, "held");
    }
    scene.QueueAgentRemoval(kept);
    scene.QueueAgentRemoval(scripted);
    Scene::UpdateAll();
    EXPECT_EQ(mCache->GetEntryCount(), records + 2);
    EXPECT_TRUE(mCache->Find(keptSet.GetObjectName()) == keptSet);
    EXPECT_EQ(Run("assert(held ~= nil)"), "");
    // A new agent of the name takes the same set up again.
    make("kept");
    EXPECT_EQ(PropertySet::Resolve(scene.GetAgentRuntimeProperties(String("kept"))), keptObject);
    scene.QueueAgentRemoval(FindAgent(String("kept")).Get());
    Scene::UpdateAll();
    EXPECT_EQ(PropertySet::Resolve(keptSet), keptObject);

    keptSet.Clear();
    EXPECT_EQ(Run("held = nil  collectgarbage()"), "");
    Scene::UpdateAll();
    EXPECT_EQ(mCache->GetEntryCount(), records);
    EXPECT_FALSE(mCache->Contains(scriptedName));
}

TEST_F(SceneLifecycleTest, OpenScenesAreOrderedByPriorityAndEqualsByOpeningOrder) {
    Scene& a = NewScene("a.scene");
    Scene& b = NewScene("b.scene");
    Scene& c = NewScene("c.scene");
    a.SetRenderPriority(5);
    b.SetRenderPriority(5);
    c.SetRenderPriority(-1);
    a.Open();
    b.Open();
    c.Open();
    auto order = [] {
        std::string names;
        for (Scene* s = Scene::GetFirstOpenScene(); s; s = Scene::GetNextOpenScene(s))
            names += std::string(s->GetName().c_str()) + " ";
        return names;
    };
    EXPECT_EQ(order(), "c.scene a.scene b.scene ");
    a.SetRenderPriority(5);
    EXPECT_EQ(order(), "c.scene b.scene a.scene ");
    EXPECT_EQ(Scene::GetBottomScene(), &c);
    c.SetHidden(true);
    EXPECT_EQ(Scene::GetBottomSceneName(), String("b.scene"));
    b.SetHidden(true);
    a.SetHidden(true);
    EXPECT_EQ(Scene::GetBottomScene(), nullptr);
    EXPECT_EQ(Scene::GetBottomSceneName(), String());
}

TEST_F(SceneLifecycleTest, ClosingRemovesTransientEntriesAndKeysThatEqualTheirParents) {
    Scene& scene = NewScene("room.scene");
    Add(scene, "door");
    scene.Open();
    Ptr<Agent> temp = scene.CreateAgent(String("temp"), Handle<PropertySet>(), Vector3(), Quaternion(), true);
    ASSERT_TRUE(temp);
    Handle<PropertySet> tempSet = scene.GetAgentRuntimeProperties(String("temp"));
    EXPECT_TRUE(uint32_t(Of(tempSet).mPropertyFlags.mFlags) & PropertySet::eDontSaveInSaveGames);
    Handle<PropertySet> doorSet = scene.GetAgentRuntimeProperties(String("door"));
    Of(doorSet).SetKeyValue<int>(String("Count"), 3, true);
    FindAgent(String("door"))->SetHidden(true);

    scene.Close();
    EXPECT_EQ(Names(scene), "door");
    bool visible = true;
    EXPECT_TRUE(Of(doorSet).GetKeyValue<bool>(String("Runtime: Visible"), visible, false));
    EXPECT_FALSE(visible);
    // Reopened, the door starts from the state it was closed in.
    scene.Open();
    EXPECT_TRUE(FindAgent(String("door"))->IsHidden());
    EXPECT_EQ(scene.GetAgentRuntimeProperties(String("door")), doorSet);
    FindAgent(String("door"))->SetHidden(false);
    scene.Close();
    // A key changed since the last dispatch goes at the next one.
    PropertySet::UpdateAll();
    EXPECT_FALSE(Of(doorSet).ExistKey(String("Runtime: Visible"), false));
    int count = 0;
    EXPECT_TRUE(Of(doorSet).GetKeyValue<int>(String("Count"), count, false));
}

TEST_F(SceneLifecycleTest, RestoringPutsTheStartStateBackAndShowsAnAgentWithoutStartVisibility) {
    Scene& scene = NewScene("room.scene");
    Add(scene, "door", Vector3(1, 2, 3));
    Add(scene, "window");
    scene.Open();
    Agent* door = FindAgent(String("door")).Get();
    door->GetNode()->SetLocalPosition(Vector3(7, 7, 7));
    door->SetHidden(true);
    scene.RestoreAgent(door, Scene::eTransform);
    EXPECT_TRUE(Near(door->GetWorldPosition(), Vector3(1, 2, 3)));
    EXPECT_TRUE(door->IsHidden());
    scene.RestoreAgent(door, Scene::eVisibility);
    EXPECT_FALSE(door->IsHidden());

    Agent* window = FindAgent(String("window")).Get();
    scene.FindAgentInfo(String("window"))->mAgentSceneProps.RemoveKey(String(SceneKeys::kStartVisibility));
    window->SetHidden(true);
    scene.RestoreAgent(window, Scene::eAll);
    EXPECT_FALSE(window->IsHidden());
}

// A purge by name leaves an open scene to its holders: scripts still reach it by
// its name, it goes when it closes, and a reopen reads the file afresh.
TEST_F(SceneLifecycleTest, AnOpenScenePurgedByNameStaysTheGamesSceneUntilItCloses) {
    WriteRoom();
    Scene::SetPendingOpen(String("room.scene"), String());
    Scene::UpdateAll();
    const std::string agents = AgentNames();
    Scene* open = Scene::FindOpenScene(String("room.scene"));
    ASSERT_NE(open, nullptr);
    Scene::AgentInfo* table = open->FindAgentInfo(String("table"));
    table->mpAgent->GetNode()->SetLocalPosition(Vector3(5, 0, 0));
    table->mAgentSceneProps.SetKeyValue<int>(String("Mark"), 7, true);

    ASSERT_EQ(Run("ResourcePurge('room.scene')"), "");
    EXPECT_FALSE(mCache->Contains(String("room.scene")));
    ASSERT_EQ(Run("name = AgentGetName(SceneGetSceneAgent('room'))  SceneHide('room', true)\n"
                  "mark = PropertyGet(SceneGetAgentSceneProps('room', 'table'), 'Mark')\n"
                  "SceneSetRenderPriority('room', 5)"),
              "");
    EXPECT_EQ(Text("name"), "room.scene");
    EXPECT_TRUE(open->IsHidden());
    EXPECT_EQ(Number("mark"), 7);
    int priority = 0;
    EXPECT_TRUE(PropertySet::Resolve(open->GetSceneAgent()->GetProperties())
                    ->GetKeyValue<int>(String("Scene Render Priority"), priority, false));
    EXPECT_EQ(priority, 5);
    EXPECT_EQ(Scene::FindOpenScene(String("room.scene")), open);
    EXPECT_TRUE(On("ScriptError").empty());

    // Reopened: the purged scene closes and goes, the file's comes up as written.
    Scene::SetPendingOpen(String("room.scene"), String());
    Scene::UpdateAll();
    EXPECT_EQ(Scene::GetOpenSceneCount(), 1);
    EXPECT_EQ(AgentNames(), agents);
    EXPECT_FALSE(Scene::FindOpenScene(String("room.scene"))->IsHidden());
    EXPECT_TRUE(Near(FindAgent(String("table"))->GetWorldPosition(), Vector3(1, 0, 0)));

    // Purged again and closed as a game ends.
    ASSERT_EQ(Run("ResourcePurge('room.scene')"), "");
    ResetSceneState();
    EXPECT_EQ(Scene::GetOpenSceneCount(), 0);
    EXPECT_EQ(Agent::GetCount(), 0);
}

// A scene added while it is open is not opened again, also once a purge took it
// out of the cache: reading its file afresh would put a second copy beside it,
// each of its agents twice under one name (one a script can neither find nor
// end). Its entry text runs, as for any open scene added.
TEST_F(SceneLifecycleTest, AnOpenScenePurgedByNameIsNotOpenedAgainByAnAdd) {
    WriteRoom();
    std::filesystem::copy_file(mDir.Native("room.scene"), mDir.Native("copy.scene"));
    struct Case {
        const char* opened;  // the file the scene was opened from
        const char* purged;
        const char* added;
    };
    const Case cases[] = {
        {"room.scene", "room.scene", "room"},
        {"room.scene", "ROOM.scene", "Room"},
        // A copy of the file keeps the room's stored name: its own file's name finds it.
        {"copy.scene", "copy.scene", "copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.opened) + ", " + c.added);
        Scene::SetPendingOpen(String(c.opened), String());
        Scene::UpdateAll();
        Scene* open = Scene::FindOpenScene(String(c.opened));
        ASSERT_NE(open, nullptr);
        const std::string agents = AgentNames();
        Reports().clear();

        ASSERT_EQ(Run((std::string("ResourcePurge('") + c.purged + "')  SceneAdd('" + c.added +
                       "', 'added = (added or 0) + 1')")
                          .c_str()),
                  "");
        EXPECT_FALSE(mCache->Contains(String(c.opened)));
        Scene::UpdateAll();
        EXPECT_EQ(Scene::GetOpenSceneCount(), 1);
        EXPECT_EQ(Scene::GetFirstOpenScene(), open);
        EXPECT_EQ(AgentNames(), agents);
        EXPECT_EQ(On("ScriptWarning").size(), 1u);
        EXPECT_TRUE(On("ScriptError").empty());
        EXPECT_EQ(Number("added"), 1);
        ASSERT_EQ(Run("added = nil"), "");

        // Closed as a game ends: the purged scene goes with its agents.
        ResetSceneState();
        EXPECT_EQ(Agent::GetCount(), 0);
    }
}

// A copy of a scene's file under another name keeps the scene name stored in
// it. A name finds the scene opened from the file of that name, also once a
// purge took it out of the cache, and never the copy by the original's name.
TEST_F(SceneLifecycleTest, AScenesNameIsThatOfItsFileNotTheOneStoredInIt) {
    WriteRoom();
    std::filesystem::copy_file(mDir.Native("room.scene"), mDir.Native("copy.scene"));
    Scene::SetPendingOpen(String("copy.scene"), String());
    Scene::UpdateAll();
    Scene* copy = Scene::FindOpenScene(String("copy.scene"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), String("room.scene"));
    EXPECT_EQ(Scene::FindOpenScene(String("room.scene")), nullptr);
    Add(*copy, "added");
    const char* lookups = "SceneHide(%s, true)  agent = SceneGetSceneAgent(%s)\n"
                          "names = ' ' .. table.concat(SceneGetAgentNames(%s), ' ') .. ' '";
    auto look = [&](const char* name) {
        char text[256];
        std::snprintf(text, sizeof text, lookups, name, name, name);
        return Run(text);
    };

    // By the stored name: the room's own file, loaded and not opened.
    ASSERT_EQ(look("'room'"), "");
    EXPECT_FALSE(copy->IsHidden());
    EXPECT_EQ(Type("agent"), LUA_TNIL);
    EXPECT_EQ(Text("names").find(" added "), std::string::npos) << Text("names");
    EXPECT_EQ(Scene::GetOpenSceneCount(), 1);

    // By its file's name after a purge: still the open copy.
    ASSERT_EQ(Run("ResourcePurge('copy.scene')"), "");
    Reports().clear();
    ASSERT_EQ(look("'copy'") + Run("name = AgentGetName(agent)"), "");
    EXPECT_TRUE(copy->IsHidden());
    EXPECT_EQ(Text("name"), "room.scene");
    EXPECT_NE(Text("names").find(" added "), std::string::npos) << Text("names");
    EXPECT_EQ(Scene::FindOpenScene(String("copy.scene")), copy);
    EXPECT_TRUE(On("ScriptError").empty());
}

TEST_F(SceneLifecycleTest, AnUnopenedSceneTakesItsAgentsWithItWhenTheCacheDropsIt) {
    Scene& scene = NewScene("never.scene");
    scene.CreateAgent(String("stray"), Handle<PropertySet>(), Vector3(), Quaternion(), false);
    EXPECT_EQ(Agent::GetCount(), 1);
    mHandles.clear();
    mCache->Shutdown();
    EXPECT_EQ(Agent::GetCount(), 0);
    EXPECT_EQ(FindAgent(String("stray")).Get(), nullptr);
}

}  // namespace

// Merging again meets every agent merged before: only a name another referenced scene
// took first is said, and on a channel that does not fail a headless run.
TEST_F(SceneLifecycleTest, AReferencedSceneAddedLaterSaysOnlyTheNamesAnotherSourceTookFirst) {
    WriteRoom();
    Scene& twin = NewScene("twin_made.scene");
    twin.SetName(String("twin.scene"));
    Add(twin, "chair");
    Add(twin, "stool");
    Write(twin, "twin.scene");
    Scene::SetPendingOpen(String("room.scene"), String());
    Scene::UpdateAll();
    Scene* room = Scene::FindOpenScene(String("room.scene"));
    ASSERT_NE(room, nullptr);
    std::vector<std::pair<std::string, std::string>> said;
    static std::vector<std::pair<std::string, std::string>>* sink;
    sink = &said;
    const ConsoleReportWatcher old = SetConsoleReportWatcher(
        [](int, const char* channel, const String& text) {
            if (channel && std::string(channel).rfind("Script", 0) == 0) sink->emplace_back(channel, text.c_str());
        });
    room->AddReferencedScene(Handle<Scene>(String("twin.scene")));
    SetConsoleReportWatcher(old);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].first, "ScriptWarning");
    EXPECT_EQ(said[0].second, "Agent \"chair\" of scene \"twin.scene\" exists already; the one made first is kept");
    EXPECT_NE(FindAgent(String("stool")).Get(), nullptr);
}

// An entry named what no agent can be named makes no agent however it reached the
// scene: from a referenced scene's file (said once, with that file, as it is read), or
// given by code (said as the scene opens). The other agents open as ever.
TEST_F(SceneLifecycleTest, AnEntryNamedWhatNoAgentCanBeNamedMakesNoAgentOnAnyWayIn) {
    Scene& ref = NewScene("ref_made.scene");
    ref.SetName(String("ref.scene"));
    Add(ref, "lamp");
    Add(ref, "a\nb");
    Write(ref, "ref.scene");
    Scene& room = NewScene("room_made.scene");
    room.SetName(String("room.scene"));
    Add(room, "table");
    room.mReferencedScenes.Push(HandleLock<Scene>(Handle<Scene>(String("ref.scene"))));
    Write(room, "room.scene");
    room.mReferencedScenes.Clear();
    Reports().clear();
    Scene::SetPendingOpen(String("room.scene"), String());
    Scene::UpdateAll();
    EXPECT_EQ(AgentNames(), "lamp table");
    ASSERT_EQ(On("GameData").size(), 1u);
    EXPECT_EQ(On("GameData")[0].text, "Scene file \"ref.scene\": its agent entry \"a\nb\" cannot name an agent: it "
                                      "holds a control byte; the entry is left out, no agent is made for it");

    Scene& made = NewScene("made.scene");
    Add(made, "rock");
    Add(made, "a\x01");
    Add(made, "");
    Reports().clear();
    made.Open();
    EXPECT_EQ(AgentNames(), "lamp table rock");
    std::vector<std::string> said;
    for (const Report& report : On("GameData")) said.push_back(report.text);
    EXPECT_EQ(said, (std::vector<std::string>{
                        "Scene \"made.scene\": the agent entry \"a\x01\" cannot name an agent: it holds a control "
                        "byte; no agent is made for it",
                        "Scene \"made.scene\": the agent entry \"\" cannot name an agent: it is empty; no agent is "
                        "made for it"}));
    // Nor does CreateAgent of such a name (AgentCreate refuses it before).
    EXPECT_EQ(made.CreateAgent(String("a\x01"), Handle<PropertySet>(), Vector3(), Quaternion(), true).Get(), nullptr);
    made.Close();
}
