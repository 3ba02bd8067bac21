// The "LuaScene" functions as scripts call them, ScriptManager::ToScene, and
// the scene module binding the scene agent's keys to its scene.
#include "SceneFixture.h"

#include <filesystem>
#include <set>

#include "core/FrameClock.h"
#include "movement/WalkBoxes.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ModulePropertySets.h"
#include "scene/Camera.h"
#include "scene/CameraLayer.h"
#include "scene/SceneInstData.h"
#include "support/TempFolder.h"

namespace {

class SceneScriptTest : public SceneFixture {
protected:
    // The pending open is static state that outlives a test, so it is emptied here as well as in
    // TearDown.
    void SetUp() override {
        SceneFixture::SetUp();
        mModule = MakeSet("module_scene.prop");
        LoadModuleHandles();
        Scene::SetPendingOpen(String(), String());
    }
    // The pending open is emptied before UpdateAll, so a request that a test left behind is not
    // carried out here; UpdateAll then only has queued adds to work off. The module handles and
    // mModule are let go before the base fixture tears down what it set up.
    void TearDown() override {
        Scene::SetPendingOpen(String(), String());
        Scene::UpdateAll();
        ReleaseModuleHandles();
        mModule.Clear();
        SceneFixture::TearDown();
    }
    // A scene whose scene agent has the scene module, with plain agents `others`.
    Scene& ModuleScene(const char* name, std::initializer_list<const char*> others = {}) {
        // The scene agent's entry carries the scene's own name and has the module set as its
        // parent. It is added ahead of `others`, so at open the scene agent is made before the
        // plain agents.
        Scene& scene = NewScene(name);
        scene.AddAgentInfoDefault(String(name), mModule);
        for (const char* other : others) Add(scene, other);
        return scene;
    }
    // Needs an open scene: the scene agent, and with it these properties, comes into being when
    // the scene opens. Writing here changes the live agent, not its entry in the scene.
    PropertySet& SceneAgentProps(Scene& scene) { return Of(scene.GetSceneAgent()->GetProperties()); }
    // The agent must exist already, so the scene has to be open. mpAgent is set before the camera
    // is attached to the agent's node, under the empty name.
    static Camera* GiveCamera(const char* agent) {
        auto* camera = static_cast<Camera*>(GetMetaClassDescription<Camera>()->New());
        camera->mpAgent = FindAgent(String(agent));
        return FindAgent(String(agent))->GetNode()->AddObjData(camera, String());
    }
    // Gives false for nil and for values of other types too, so a test that expects false also
    // checks the global's type. The pop leaves the Lua stack as it was.
    bool Bool(const char* global) {
        lua_getglobal(L, global);
        const bool value = lua_isboolean(L, -1) && lua_toboolean(L, -1);
        lua_pop(L, 1);
        return value;
    }
    // Puts the script table of a live agent into a global, so that a script can pass the agent
    // itself instead of its name.
    void SetAgentGlobal(const char* global, const char* agent) {
        SetGlobalTable(global, GetScriptObjectForAgent(FindAgent(String(agent)).Get()));
    }

    Handle<PropertySet> mModule;
};

TEST_F(SceneScriptTest, OpenAndAddRecordTheFileAndTheEntryText) {
    struct Case {
        const char* call;
        const char* file;
        const char* entry;
    };
    // The name loses its extension and gets ".scene", and without a second argument the entry is
    // the bare name with "()". The doubled escapes reach Lua as one backslash: Scenes\room.xyz
    // gives the file Scenes\room.scene and the entry Scenes\room(). A given entry gets "()" only
    // if it has no parentheses: Start becomes Start(), Start(1) stays, and the number 7 becomes
    // 7().
    for (const Case& c : {Case{"SceneOpen('room')", "room.scene", "room()"},
                          Case{"SceneOpen('Scenes\\\\room.xyz')", "Scenes\\room.scene", "Scenes\\room()"},
                          Case{"SceneOpen('room.scene', 'Start')", "room.scene", "Start()"},
                          Case{"SceneOpen('room', 'Start(1)')", "room.scene", "Start(1)"},
                          Case{"SceneOpen('room', nil)", "room.scene", ""},
                          // An empty name calls nothing, rather than running "()".
                          Case{"SceneOpen('room', '')", "room.scene", ""},
                          Case{"SceneOpen('room', 7)", "room.scene", "7()"}}) {
        ASSERT_EQ(Run(c.call), "") << c.call;
        // There is one pending open, not a queue: each call replaces what the case before it
        // recorded.
        EXPECT_EQ(Scene::GetPendingOpen().mSceneName, String(c.file)) << c.call;
        EXPECT_EQ(Scene::GetPendingOpen().mEntryText, String(c.entry)) << c.call;
    }
    // Adds do queue up, but once per scene: the second add of room is dropped and the first one's
    // entry stays, so three calls leave two requests. Here Start is recorded without the "()" that
    // SceneOpen would append.
    ASSERT_EQ(Run("SceneAdd('room', 'Start')  SceneAdd('room', 'Other')  SceneAdd('hall')"), "");
    const DCArray<Scene::AddSceneInfo>& adds = Scene::GetPendingAdds();
    ASSERT_EQ(adds.GetSize(), 2);
    EXPECT_EQ(adds[0].mSceneName, String("room.scene"));
    EXPECT_EQ(adds[0].mEntryText, String("Start"));
    EXPECT_EQ(adds[1].mEntryText, String("hall()"));
    // The queue is emptied by the update, although this test has made neither of the two scenes.
    Scene::UpdateAll();
    EXPECT_EQ(Scene::GetPendingAdds().GetSize(), 0);
}

TEST_F(SceneScriptTest, SceneFindTakesNamesNumbersScenesAndAnyAgent) {
    // A number is taken as its text, so SceneFind(5) looks for "5.scene".
    NewScene("5.scene");
    Scene& room = NewScene("room.scene");
    Add(room, "door");
    // The agent "door" exists only once its scene is open, and its script table is needed for the
    // lookup by agent.
    room.Open();
    SetAgentGlobal("door", "door");
    // A table of an agent leads to the agent's scene, but the string 'door' is read as a scene
    // name and finds nothing. Not finding a scene is no error: the calls here give nil and leave
    // the ScriptError channel empty.
    ASSERT_EQ(Run("five = SceneFind(5)  same = five == SceneFind('5.scene')\n"
                  "room = SceneFind('room.xyz')  byAgent = SceneFind(door) == room\n"
                  "byObject = SceneFind(room) == room  byAgentName = SceneFind('door')\n"
                  "hidden = SceneIsHidden(room)  missing = SceneIsHidden('nowhere')"),
              "");
    EXPECT_EQ(Type("five"), LUA_TTABLE);
    EXPECT_EQ(Type("room"), LUA_TTABLE);
    for (const char* global : {"same", "byAgent", "byObject"}) EXPECT_TRUE(Bool(global)) << global;
    EXPECT_EQ(Type("byAgentName"), LUA_TNIL);
    EXPECT_EQ(Type("hidden"), LUA_TBOOLEAN);
    EXPECT_FALSE(Bool("hidden"));
    EXPECT_EQ(Type("missing"), LUA_TNIL);
    EXPECT_TRUE(On("ScriptError").empty());

    // A resource of another class is reported and gives nil.
    Handle<PropertySet> props = MakeSet("door.prop");
    SetGlobalTable("props", ScriptManager::GetScriptObjectForHandle(props));
    ASSERT_EQ(Run("found = SceneFind(props)"), "");
    EXPECT_EQ(Type("found"), LUA_TNIL);
    EXPECT_EQ(On("ScriptError").size(), 1u);
}

// A scene that is not open ends when its resource is unloaded, also while a
// script holds its table: the table names nothing then.
TEST_F(SceneScriptTest, AKeptTableOfAnUnloadedSceneNamesNothing) {
    // The scene is never opened, so nothing but its resource keeps it alive, and UnloadAll can end
    // it.
    NewScene("attic.scene");
    ASSERT_EQ(Run("kept = SceneFind('attic')  assert(SceneIsHidden(kept) == false)"), "");
    mCache->UnloadAll();
    Reports().clear();
    for (const char* call : {"result = SceneIsHidden(kept)", "SceneHide(kept, true)", "result = SceneGetCamera(kept)"}) {
        SCOPED_TRACE(call);
        // `result` is set to nil before each call because SceneHide assigns nothing. The errors
        // are compared with the count before the call, so those of earlier rounds do not hide a
        // silent one.
        const size_t before = On("ScriptError").size();
        ASSERT_EQ(Run(std::string("result = nil  ") + call), "");
        EXPECT_EQ(Type("result"), LUA_TNIL);
        EXPECT_GT(On("ScriptError").size(), before);
    }
}

TEST_F(SceneScriptTest, HideNamesAndEntryEdits) {
    Scene& room = NewScene("room.scene");
    Add(room, "b");
    Add(room, "a");
    // Entries whose names differ only in case come from files, never from adding.
    auto* upper = new Scene::AgentInfo;
    // The entry is appended to the list by hand, which goes round the check on names and leaves
    // "B" beside "b".
    upper->mAgentName = "B";
    room.mAgentList.AddTail(upper);
    // The entries were added as b, a, B but come back as B, a, b: sorted by byte, with 'B' (66)
    // before 'a' (97) and 'b' (98).
    ASSERT_EQ(Run("names = SceneGetAgentNames('room')  n = table.getn(names)\n"
                  "first, second, third = names[1], names[2], names[3]\n"
                  "none = SceneGetAgentNames('nowhere')"),
              "");
    EXPECT_EQ(Number("n"), 3);
    EXPECT_EQ(Text("first") + Text("second") + Text("third"), "Bab");
    EXPECT_EQ(Type("none"), LUA_TNIL);

    Reports().clear();
    // Without its second argument SceneHide does not fall back to a value: it reports one error
    // and leaves the scene as it was.
    ASSERT_EQ(Run("SceneHide('room')"), "");
    EXPECT_FALSE(room.IsHidden());
    EXPECT_EQ(On("ScriptError").size(), 1u);
    ASSERT_EQ(Run("SceneHide('room', true)"), "");
    EXPECT_TRUE(room.IsHidden());

    // 'A' reaches the entry "a", as agent names are matched without regard to case. A name with no
    // entry, such as 'nobody', does not stop the script.
    ASSERT_EQ(Run("SceneSetAgentStartPosition('room', 'A', 1, 2, 3)\n"
                  "SceneSetAgentStartQuaternion('room', 'b', 0, 0, 2, 0)\n"
                  "SceneSetAgentStartPosition('room', 'nobody', 1, 2, 3)"),
              "");
    Vector3 at;
    EXPECT_TRUE(room.FindAgentInfo(String("a"))->mAgentSceneProps.GetKeyValue<Vector3>(SceneKeys::kStartPosition, at,
                                                                                      false));
    EXPECT_EQ(at, Vector3(1, 2, 3));
    Quaternion rotation;
    room.FindAgentInfo(String("b"))->mAgentSceneProps.GetKeyValue<Quaternion>(SceneKeys::kStartRotation, rotation,
                                                                              false);
    // The rotation is stored as given: its length is 2, and it is not normalized on the way in.
    EXPECT_EQ(rotation, Quaternion(0, 0, 2, 0));

    Handle<PropertySet> lamp = MakeSet("lamp.prop");
    // An agent is added only if its property set exists, so 'ghost' gets no entry at all.
    // SceneGetAgentSceneProps takes the scene by name: handed the table from SceneFind, it gives
    // nil even for 'lamp', which does have an entry.
    ASSERT_EQ(Run("SceneAddAgent('room', 'lamp', 'lamp')  SceneAddAgent('room', 'ghost', 'nothing')\n"
                  "props = SceneGetAgentSceneProps('room', 'lamp')\n"
                  "noProps = SceneGetAgentSceneProps('room', 'ghost')\n"
                  "fromObject = SceneGetAgentSceneProps(SceneFind('room'), 'lamp')"),
              "");
    ASSERT_NE(room.FindAgentInfo(String("lamp")), nullptr);
    EXPECT_TRUE(room.FindAgentInfo(String("lamp"))->mAgentSceneProps.HasParent(lamp, false));
    EXPECT_EQ(room.FindAgentInfo(String("ghost")), nullptr);
    EXPECT_EQ(Type("props"), LUA_TTABLE);
    EXPECT_EQ(Type("noProps"), LUA_TNIL);
    EXPECT_EQ(Type("fromObject"), LUA_TNIL);
}

TEST_F(SceneScriptTest, CaptureTypesOtherThanOneAndTwoCaptureEverything) {
    struct Case {
        const char* type;
        bool visibility;
    };
    // The type is cut to an integer, so 1.9 counts as 1 and captures the position alone; 2
    // captures the visibility alone. No type, or another number such as 3, captures both.
    for (const Case& c : {Case{"", true}, Case{", 3", true}, Case{", 1.9", false}, Case{", 2", true}}) {
        // The number in the name keeps the scenes of the rounds apart.
        Scene& room = NewScene((std::string("room") + std::to_string(mHandles.size()) + ".scene").c_str());
        Scene::AgentInfo* door = Add(room, "door");
        room.Open();
        Agent* agent = FindAgent(String("door")).Get();
        // The live agent is moved and hidden while its entry still holds the old state, so what
        // the entry shows afterwards can only come from the capture.
        agent->GetNode()->SetLocalPosition(Vector3(4, 5, 6));
        agent->SetHidden(true);
        SetAgentGlobal("door", "door");
        ASSERT_EQ(Run(std::string("SceneCaptureAgentInfo(door, door") + c.type + ")"), "") << c.type;
        Vector3 at;
        door->mAgentSceneProps.GetKeyValue<Vector3>(SceneKeys::kStartPosition, at, false);
        // Both sides are truth values: the position must have arrived for each type but 2, and
        // must not have arrived for 2.
        EXPECT_EQ(at == Vector3(4, 5, 6), std::string(c.type) != ", 2") << c.type;
        // The default of true stands for an entry without the key. A captured hidden agent reads
        // false, which the negation turns into true; for 1.9 nothing is written, so the default
        // makes the left side false.
        EXPECT_EQ(!door->GetBool(SceneKeys::kStartVisibility, true), c.visibility) << c.type;
        // Each round names its agent "door". Closing the scene ends this one, so that the next
        // round's lookup finds its own.
        room.Close();
    }
}

TEST_F(SceneScriptTest, SceneCreateWritesAFileWithTheSceneAgentsEntry) {
    Handle<PropertySet> mine = MakeSet("my.prop");
    // The paths go in as globals rather than as text in the script, where Lua would read their
    // backslashes as escapes.
    lua_pushstring(L, mDir.Path("new.scene").c_str());
    lua_setglobal(L, "newPath");
    lua_pushstring(L, mDir.Path("mine.scene").c_str());
    lua_setglobal(L, "minePath");
    lua_pushstring(L, mDir.Path("unnamed.scene").c_str());
    lua_setglobal(L, "unnamedPath");
    // Given, nil names no set (the text of nil is the empty name): the entry has none.
    ASSERT_EQ(Run("SceneCreate(newPath)  SceneCreate(minePath, 'my.prop')  SceneCreate(unnamedPath, nil)"), "");
    struct Case {
        const char* file;
        // The set that the scene agent's entry must have as a parent. Null means that it has
        // neither of the two sets: an explicit nil differs from leaving the argument out, which
        // gives the module set.
        const Handle<PropertySet>* parent;
    };
    for (const Case& c : {Case{"new.scene", &mModule}, Case{"mine.scene", &mine}, Case{"unnamed.scene", nullptr}}) {
        // The file is read into a separate object instead of being looked up by name, so the
        // checks see what was written to disk. The test owns this object and deletes it at the end
        // of the round.
        auto* back = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        MetaStream in;
        ASSERT_TRUE(in.Open(mDir.Path(c.file), MetaStream::eMode_Read)) << c.file;
        PerformSerialize(back, GetMetaClassDescription<Scene>(), in);
        // The scene is named after the file alone, without the folders of the full path it was
        // created with.
        EXPECT_EQ(back->GetName(), String(c.file));
        EXPECT_EQ(Names(*back), c.file);
        auto& props = back->FindAgentInfo(String(c.file))->mAgentSceneProps;
        if (c.parent)
            EXPECT_TRUE(props.HasParent(*c.parent, false)) << c.file;
        else
            EXPECT_FALSE(props.HasParent(mModule, false) || props.HasParent(mine, false)) << c.file;
        GetMetaClassDescription<Scene>()->Delete(back);
    }
    EXPECT_FALSE(On("FileSystem").empty());
}

// A name that is no full path lies in the game's data folder: the file is
// written there at once, and the scene of that name opens. A name leading out
// of the data folder, or into a folder it does not hold, one taken by another
// scene's file, or one that can name no file writes nothing and says why.
TEST_F(SceneScriptTest, SceneCreateWritesIntoTheGameDataFolder) {
    struct Case {
        const char* name;
        const char* file;  // below the data folder; null: refused
        // A piece of the expected message, null where the name is accepted. Its wording also
        // decides which channel the message must come on.
        const char* why;
    } const cases[] = {
        {"sc_a", "sc_a.scene", nullptr},
        {"sc_b.scene", "sc_b.scene", nullptr},
        {"Pack/sc_c.scene", "sc_c.scene", nullptr},
        {"Meta\\\\sc_d.txt", "Meta/sc_d.scene", nullptr},
        {"../sc_e", nullptr, "leads out of the game's data folder"},
        {"Meta/../../sc_f", nullptr, "leads out of the game's data folder"},
        {"Nowhere/sc_g", nullptr, "holds no folder"},
        {"Meta/", nullptr, "no file name"},
        // A new scene only: a name whose scene is open (each made above is), or
        // whose file is in a sub-folder of the data folder. Said as a state a game
        // may meet (see below).
        {"sc_a", nullptr, "SceneCreate: \"sc_a.scene\" exists already; it is kept"},
        {"Pack/sc_d", nullptr, "SceneCreate: \"sc_d.scene\" exists already; it is kept"},
        {"sc_kept", nullptr, "SceneCreate: \"sc_kept.scene\" exists already; it is kept"},
        // Names that can name no file.
        {"sc_h\\0.x", nullptr, "holds a NUL byte"},
        {".", nullptr, "has no name before its extension"},
        {"..", nullptr, "has no name before its extension"},
        {"odd\\nname", nullptr, "holds a control byte"},
    };
    // Written before the cases run, so that "sc_kept" meets a file in a sub-folder whose scene is
    // not open. Its text is compared at the end to show that it was not overwritten.
    mDir.WriteFile("Meta/sc_kept.scene", "kept");
    // The order of the cases matters: the second "sc_a" and "Pack/sc_d" are refused because
    // earlier rounds made and opened scenes of those names.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reports().clear();
        ASSERT_EQ(Run(std::string("SceneCreate('") + c.name + "')"), "");
        const std::string errors = On("ScriptError").empty() ? "" : On("ScriptError")[0].text;
        if (!c.file) {
            // A name taken is no mistake: on the channel that fails no run.
            const bool kept = std::string(c.why).find("exists already") != std::string::npos;
            const std::string warnings = On("ScriptWarning").empty() ? "" : On("ScriptWarning")[0].text;
            // The message must be on the channel that fits its kind, and the other one must be
            // empty: a name already taken gives a warning, a bad name an error.
            const std::string& said = kept ? warnings : errors;
            EXPECT_NE(said.find(c.why), std::string::npos) << said;
            EXPECT_EQ(kept ? errors : warnings, "");
            EXPECT_TRUE(On("FileSystem").empty());
            continue;
        }
        EXPECT_EQ(errors, "");
        ASSERT_TRUE(std::filesystem::exists(mDir.Native(c.file)));
        ASSERT_FALSE(On("FileSystem").empty());
        EXPECT_NE(On("FileSystem")[0].text.find(std::filesystem::path(c.file).filename().string()), std::string::npos);
        // The name is passed on just as SceneCreate got it, so adding has to resolve it to the
        // same scene: 'Meta\sc_d.txt' opens "sc_d.scene". The nil entry keeps a script from being
        // run, and the add takes effect in UpdateAll.
        ASSERT_EQ(Run(std::string("SceneAdd('") + c.name + "', nil)"), "");
        Scene::UpdateAll();
        const String scene(std::filesystem::path(c.file).filename().string().c_str());
        Scene* opened = Scene::FindOpenScene(scene);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(Names(*opened), scene.c_str());
        EXPECT_NE(opened->GetSceneAgent().Get(), nullptr);
        EXPECT_TRUE(On("ScriptError").empty());
    }
    // Nothing else was written, in the data folder or beside it, nor left behind.
    auto listing = [](const std::filesystem::path& folder) {
        std::set<std::string> names;
        // The iterator does not go into sub-folders, so "Meta" appears as one name and is listed
        // by itself below. The set makes the comparison independent of the order on disk.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    };
    EXPECT_EQ(listing(mDir.Native("")), (std::set<std::string>{"Meta", "sc_a.scene", "sc_b.scene", "sc_c.scene"}));
    EXPECT_EQ(listing(mDir.Native("Meta")), (std::set<std::string>{"sc_d.scene", "sc_kept.scene"}));
    EXPECT_EQ(mDir.ReadFile("Meta/sc_kept.scene"), "kept");
    // The path ends in a separator, so the first parent_path only strips that and the second one
    // goes up. The data folder itself is called "Pack", which is why "Pack/sc_c.scene" landed
    // directly in it. Finding nothing beside it shows that the names leading out wrote no file.
    EXPECT_EQ(listing(mDir.Native("").parent_path().parent_path()), std::set<std::string>{"Pack"});
}

TEST_F(SceneScriptTest, ActiveCameraPicksTheLayerByNameOrTheBaseLayer) {
    Scene& room = ModuleScene("room.scene", {"cam1", "cam2"});
    // At open the cameras' agents come after the scene agent: nothing changes.
    room.FindAgentInfo(String("room.scene"))->mAgentSceneProps.SetKeyValue<String>(String("Active Camera"),
                                                                                   String("cam1"), true);
    room.Open();
    EXPECT_EQ(room.GetViewCamera(), nullptr);
    // Cameras are attached only now, as the agents they belong to were made by the open.
    Camera* cam1 = GiveCamera("cam1");
    Camera* cam2 = GiveCamera("cam2");
    PropertySet& keys = SceneAgentProps(room);
    // Writing the key only marks a change; the module hears of it in UpdateAll, so both steps are
    // needed before a check.
    auto set = [&](const char* value) {
        keys.SetKeyValue<String>(String("Active Camera"), String(value), true);
        PropertySet::UpdateAll();
    };
    set("L:cam1");
    // No layer "L" exists yet, so the part before the colon finds nothing and the camera goes to
    // the base layer. Once the layer has been added, "L:cam2" goes to it and the base layer keeps
    // cam1.
    EXPECT_EQ(room.GetViewCamera(), cam1);
    CameraLayer* layer = room.AddCameraLayer(String("L"));
    set("L:cam2");
    EXPECT_EQ(layer->GetTopCamera(), cam2);
    EXPECT_EQ(room.GetCurrentCameraLayer()->GetTopCamera(), cam1);
    set("");
    // An empty value leaves the layer's camera alone, whereas a name without an agent, set next,
    // takes the camera away.
    EXPECT_EQ(room.GetCurrentCameraLayer()->GetTopCamera(), cam1);
    set("nobody");
    EXPECT_EQ(room.GetCurrentCameraLayer()->GetTopCamera(), nullptr);
    // The base layer has no camera now, but L still has cam2, so the scene still gives one. Only
    // after L is cleared too is the result nil.
    ASSERT_EQ(Run("camera = SceneGetCamera('room')"), "");
    EXPECT_EQ(Type("camera"), LUA_TTABLE);
    layer->SetCamera(nullptr);
    ASSERT_EQ(Run("noCamera = SceneGetCamera('room')  agent = SceneGetSceneAgent('room')"), "");
    EXPECT_EQ(Type("noCamera"), LUA_TNIL);
    EXPECT_EQ(Type("agent"), LUA_TTABLE);
}

TEST_F(SceneScriptTest, TheSceneAgentsKeysDriveItsSceneButNotAReferencingOne) {
    Scene& a = ModuleScene("a.scene");
    Scene& b = ModuleScene("b.scene");
    a.Open();
    b.Open();
    // A scene table is not taken in place of a name here. Had the 9 reached a, it would stand
    // behind b after the update, since lower priorities come first.
    ASSERT_EQ(Run("SceneSetRenderPriority(SceneFind('a'), 9)"), "");
    PropertySet::UpdateAll();
    EXPECT_EQ(Scene::GetFirstOpenScene(), &a);
    // The call writes the scene agent's key, so the order of the open scenes changes only with the
    // next UpdateAll. The 5.7 arrives as 5, which puts a behind b at 0.
    ASSERT_EQ(Run("SceneSetRenderPriority('a', 5.7)"), "");
    EXPECT_EQ(Scene::GetFirstOpenScene(), &a);
    PropertySet::UpdateAll();
    EXPECT_EQ(Scene::GetFirstOpenScene(), &b);
    EXPECT_EQ(a.GetRenderPriority(), 5);

    PropertySet& keys = SceneAgentProps(b);
    keys.SetKeyValue<float>(String("Scene Time Scale"), 0.5f, true);
    keys.SetKeyValue<bool>(String("Exclude From Save Games"), true, true);
    keys.SetKeyValue<Color>(String("Ambient Color"), Color(1, 0, 0, 1), true);
    PropertySet::UpdateAll();
    EXPECT_EQ(b.mTimeScale, 0.5f);
    // The whole flag word is compared, so no other flag may have been set along with this one.
    EXPECT_EQ(b.GetFlags(), uint32_t(Scene::eExcludeFromSaveGames));
    EXPECT_EQ(b.GetAmbientColor(), Color(1, 0, 0, 1));

    // "ref.scene"'s scene agent, taken over by "hall.scene", drives neither.
    Scene& ref = ModuleScene("ref.scene");
    // The value differs from the default of 1, so a module that acted on either scene would show
    // up as a time scale of 0.25.
    ref.FindAgentInfo(String("ref.scene"))->mAgentSceneProps.SetKeyValue<float>(String("Scene Time Scale"), 0.25f, true);
    Scene& hall = ModuleScene("hall.scene");
    // The reference has to be in place before the open, which is when hall takes over the agents
    // of ref.
    hall.mReferencedScenes.Push(HandleLock<Scene>(Handle<Scene>(String("ref.scene"))));
    hall.Open();
    ASSERT_NE(FindAgent(String("ref.scene")).Get(), nullptr);
    EXPECT_TRUE(FindAgent(String("ref.scene"))->mbFromReferencedScene);
    EXPECT_EQ(hall.mTimeScale, 1.0f);
    EXPECT_EQ(ref.mTimeScale, 1.0f);
    EXPECT_EQ(FindAgent(String("ref.scene"))->GetNode()->GetObjData<SceneInstData>(String(), false), nullptr);
    // The index defaults to 0. There is one reference, so 1 lies past the end and -1 before the
    // start, and both give nil.
    ASSERT_EQ(Run("same = SceneGetReferencedScene('hall') == SceneFind('ref')\n"
                  "past = SceneGetReferencedScene('hall', 1)  before = SceneGetReferencedScene('hall', -1)"),
              "");
    EXPECT_TRUE(Bool("same"));
    EXPECT_EQ(Type("past"), LUA_TNIL);
    EXPECT_EQ(Type("before"), LUA_TNIL);
    // Closing unbinds the keys with the scene agent.
    b.Close();
    keys.SetKeyValue<float>(String("Scene Time Scale"), 2.0f, true);
}

TEST_F(SceneScriptTest, WalkBoxesAreNamedButDoNotLoadYet) {
    Scene& room = ModuleScene("room.scene");
    room.Open();
    mDir.WriteFile("floor.wbox", "not yet a walk-box file");
    ASSERT_EQ(Run("SceneSetWalkBoxes('room', 'floor')"), "");
    PropertySet::UpdateAll();
    EXPECT_FALSE(SceneAgentProps(room).ExistKey(String("Walk Boxes"), false));
    EXPECT_EQ(room.GetWalkBoxes().mpHandleObjectInfo, Handle<WalkBoxes>().mpHandleObjectInfo);
}

TEST_F(SceneScriptTest, TheModuleFileHoldsTheSixKeysWithTheirDefaults) {
    TempFolder temp;
    temp.MakeFolder("Data/Properties/Modules");
    FileSysBase files;
    DirectoryWin32 data(String((temp.EnginePath() + "Data\\").c_str()), true);
    files.AddRoot(&data, true);
    // WriteModuleProperties writes below the directory registered under this name, into
    // Properties\Modules, which was made above.
    files.SetSpecialDirectory(FileSysBase::kGameDataHome, &data);
    Scene::WriteModuleProperties();
    // `data` is declared after `files` and so is destroyed first; taking the root out keeps
    // `files` from holding a pointer to it.
    files.RemoveRoot(&data);

    PropertySet written;
    MetaStream in;
    ASSERT_TRUE(in.OpenPath(String((temp.EnginePath() + "Data\\Properties\\Modules\\module_scene.prop").c_str())));
    PerformSerialize(&written, GetMetaClassDescription<PropertySet>(), in);
    Color ambient;
    // This and the next values start out different from the expected defaults, so a read that
    // leaves its variable untouched fails the check.
    String camera("x");
    Handle<WalkBoxes> walkBoxes;
    int priority = 7;
    bool exclude = true;
    float scale = 0;
    EXPECT_TRUE(written.GetKeyValue<Color>(String("Ambient Color"), ambient, false));
    EXPECT_EQ(ambient, Color(0, 0, 0, 1));
    EXPECT_TRUE(written.GetKeyValue<String>(String("Active Camera"), camera, false));
    EXPECT_TRUE(camera.empty());
    EXPECT_TRUE(written.GetKeyValue<Handle<WalkBoxes>>(String("Walk Boxes"), walkBoxes, false));
    EXPECT_TRUE(written.GetKeyValue<int>(String("Scene Render Priority"), priority, false));
    EXPECT_EQ(priority, 0);
    EXPECT_TRUE(written.GetKeyValue<bool>(String("Exclude From Save Games"), exclude, false));
    EXPECT_FALSE(exclude);
    EXPECT_TRUE(written.GetKeyValue<float>(String("Scene Time Scale"), scale, false));
    EXPECT_EQ(scale, 1.0f);
}

}  // namespace
