// Save games over real scenes: a game saved with a scene open, loaded through
// the frame's load step, then rebuilt by opening the scenes again; each
// scene's open gives its agents their saved transforms and runtime values.
#include "SceneFixture.h"

#include <filesystem>
#include <optional>
#include <set>

#include "meta/MetaSerialize.h"
#include "resource/FileSysBase.h"
#include "resource/ModulePropertySets.h"
#include "scene/SaveGame.h"

namespace {

class SaveGameSceneTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        FileSysBase* files = FileSysBase::Get();
        files->SetSpecialDirectory(FileSysBase::kProjectFolder,
                                   files->GetSpecialDirectory(FileSysBase::kGameDataHome));
        ScriptManager::SetCurrentScriptName(String("chapter1.lua"));
        mDir.WriteFile("chapter1.lua", "");
    }
    void TearDown() override {
        ScriptManager::SetPendingScript(String(), false);
        ScriptManager::SetCurrentScriptName(String());
        GetLoadedSaveGame() = SaveGame();
        SceneFixture::TearDown();
    }
    // "room.scene" (a table and a cup on it) and "hall.scene" (a chair).
    void WriteScenes() {
        Scene& room = NewScene("room_made.scene");
        room.SetName(String("room.scene"));
        Add(room, "table", Vector3(1, 0, 0));
        Attach(Add(room, "cup", Vector3(0, 1, 0)), "table", "table");
        Write(room, "room.scene");
        Scene& hall = NewScene("hall_made.scene");
        hall.SetName(String("hall.scene"));
        Add(hall, "chair", Vector3(0, 0, 5));
        Write(hall, "hall.scene");
    }
    // `orig` (its scene agent and a lamp at x = 1) and `copy`, a byte copy of its file.
    void WriteSceneAndCopy(const char* orig, const char* copy) {
        Scene& made = NewScene((std::string(orig) + ".made").c_str());
        made.SetName(String(orig));
        Add(made, orig);
        Add(made, "lamp", Vector3(1, 0, 0));
        Write(made, orig);
        mDir.WriteFile(copy, mDir.ReadFile(orig));
    }
    static Agent& Named(const char* name) {
        Agent* agent = FindAgent(String(name)).Get();
        EXPECT_NE(agent, nullptr) << name;
        return *agent;
    }
    // The agent `name` of the open scene `scene` (agents of two scenes may share a name).
    static Agent* AgentIn(const char* scene, const char* name) {
        Scene* open = Scene::FindOpenScene(String(scene));
        Scene::AgentInfo* info = open ? open->FindAgentInfo(String(name)) : nullptr;
        return info ? info->mpAgent.Get() : nullptr;
    }
    static Vector3 WorldOf(const char* scene, const char* name) {
        Agent* agent = AgentIn(scene, name);
        EXPECT_NE(agent, nullptr) << scene << ": " << name;
        return agent ? agent->GetWorldPosition() : Vector3(-1, -1, -1);
    }
    static void Open(const char* scene) {
        Scene::SetPendingOpen(String(scene), String());
        Scene::UpdateAll();
    }
    static void AddScene(const char* scene) {
        Scene::AddPendingSceneAdd(String(scene), String());
        Scene::UpdateAll();
    }
    static void Save(const char* name) {
        PropertySet::UpdateAll(); // the frame's dispatch: a save runs in a later script call
        SaveGameWrite(String(name), false);
    }
    // The frame's load step, then the script host started again as the script step would.
    void Load(const char* name) {
        LoadGameRequest(String(name));
        ProcessPendingLoadGame();
        ScriptManager::Initialize();
        L = ScriptManager::GetState();
    }
    // A save made by hand (one of an older build, or of another game), with
    // the sets its runtime names list, in its order.
    void WriteSave(const char* name, SaveGame& save, const std::vector<PropertySet*>& sets = {}) {
        MetaStream out;
        ASSERT_TRUE(out.Open(mDir.Path(name), MetaStream::eMode_Write)) << name;
        PerformSerialize(&save, GetMetaClassDescription<SaveGame>(), out);
        for (PropertySet* set : sets) PerformSerialize(set, GetMetaClassDescription<PropertySet>(), out);
        ASSERT_TRUE(out.Close()) << name;
    }
    // Whether the agent's runtime properties hold "Polished" = true.
    static bool Polished(Agent* agent) {
        bool polished = false;
        PropertySet* props = agent ? PropertySet::Resolve(agent->GetProperties()) : nullptr;
        return props && props->GetKeyValue<bool>(String("Polished"), polished, true) && polished;
    }
    static void Polish(Agent* agent) {
        PropertySet::Resolve(agent->GetProperties())->SetKeyValue(String("Polished"), true, true);
    }
    static std::string ProjectFolder() {
        const String folder = FileSysBase::Get()->GetSpecialDirectoryPath(FileSysBase::kProjectFolder);
        return std::string(folder.c_str(), folder.size());
    }
    // Replaces in the file `name` the text `from` (there once) with `to`, of its length:
    // bytes no writer stores (a zero byte inside a name), as a fault or a hand leaves them.
    void ReplaceInFile(const std::string& name, const std::string& from, const std::string& to) {
        const std::string bytes = mDir.ReadFile(name);
        const uint32_t tag = ReadU32At(bytes, 0);
        std::string section = SectionOf(bytes);
        const size_t at = section.find(from);
        ASSERT_NE(at, std::string::npos) << name;
        ASSERT_EQ(section.find(from, at + 1), std::string::npos) << name;
        ASSERT_EQ(from.size(), to.size());
        section.replace(at, from.size(), to);
        mDir.WriteFile(name, MakeFile(tag, section, tag == MetaStream::kTagScrambled ? kSmallBlocks : kLargeBlocks));
    }
    SaveGame ReadBack(const char* name) {
        MetaStream in;
        SaveGame save;
        EXPECT_TRUE(in.Open(mDir.Path(name), MetaStream::eMode_Read)) << name;
        EXPECT_TRUE(ReadSaveGame(in, save)) << name;
        return save;
    }
};

TEST_F(SaveGameSceneTest, ALoadedGameGetsItsTransformsBackAsItsScenesOpen) {
    WriteScenes();
    Scene::SetPendingOpen(String("room.scene"), String());
    Scene::UpdateAll();
    Scene::AddPendingSceneAdd(String("hall.scene"), String());
    Scene::UpdateAll();
    ASSERT_EQ(AgentNames(), "cup table chair");
    Named("table").GetNode()->SetLocalPosition(Vector3(3, 0, 0));
    Named("chair").GetNode()->SetLocalPosition(Vector3(0, 0, 8));
    PropertySet::Resolve(Named("table").GetProperties())->SetKeyValue(String("Polished"), true, true);
    PropertySet::UpdateAll();
    SaveGameWrite(String("slot"), true);

    LoadGameRequest(String("slot"));
    ProcessPendingLoadGame();
    EXPECT_EQ(Agent::GetCount(), 0) << "the load closed every scene";
    EXPECT_EQ(ScriptManager::GetPendingScript(), String("chapter1.lua"));
    ScriptManager::Initialize(); // the script step would restart the host with that script

    // The saved script opens the room first: only its agents exist yet.
    Scene::SetPendingOpen(String("room.scene"), String());
    Scene::UpdateAll();
    EXPECT_EQ(Named("table").GetNode()->mLocal.mTrans, Vector3(3, 0, 0));
    EXPECT_EQ(Named("cup").GetNode()->GetParent(), Named("table").GetNode().Get());
    EXPECT_EQ(Named("cup").GetWorldPosition(), Vector3(3, 1, 0));
    bool polished = false;
    EXPECT_TRUE(PropertySet::Resolve(Named("table").GetProperties())
                    ->GetKeyValue<bool>(String("Polished"), polished, true) &&
                polished);

    // The hall's chair comes with a later scene and gets its transform then.
    Scene::AddPendingSceneAdd(String("hall.scene"), String());
    Scene::UpdateAll();
    EXPECT_EQ(Named("chair").GetNode()->mLocal.mTrans, Vector3(0, 0, 8));
}

// A text holding a zero byte, in a runtime value or in the script's name, is saved as
// a load reads it: the save loads (it was taken for a damaged one), the text cut there.
TEST_F(SaveGameSceneTest, ASaveHoldingATextWithAZeroByteLoads) {
    struct Case {
        std::string nick, script;
    };
    const Case cases[] = {{std::string("Ann\0e", 5), "chapter1.lua"},
                          {"Ann", std::string("chapter1.lua\0old", 16)},
                          {std::string("Ann\0", 4), std::string("chapter1.lua\0", 13)}};
    for (const Case& c : cases) {
        WriteScenes();
        Open("room.scene");
        Named("table").GetNode()->SetLocalPosition(Vector3(3, 0, 0));
        PropertySet::Resolve(Named("table").GetProperties())
            ->SetKeyValue(String("Nick"), String(c.nick.data(), c.nick.size()), true);
        ScriptManager::SetCurrentScriptName(String(c.script.data(), c.script.size()));
        Save("slot");

        Reports().clear();
        Load("slot");
        for (const Report& report : Reports()) EXPECT_EQ(report.text.find("Save game: "), std::string::npos) << report.text;
        EXPECT_EQ(ScriptManager::GetPendingScript(), String("chapter1.lua"));
        Open("room.scene");
        EXPECT_EQ(Named("table").GetNode()->mLocal.mTrans, Vector3(3, 0, 0));
        String nick;
        EXPECT_TRUE(PropertySet::Resolve(Named("table").GetProperties())->GetKeyValue<String>(String("Nick"), nick, true));
        EXPECT_EQ(std::string(nick.c_str(), nick.size()), "Ann");
        ScriptManager::SetCurrentScriptName(String("chapter1.lua"));
        GetLoadedSaveGame() = SaveGame();
    }
}

TEST_F(SaveGameSceneTest, ExcludedScenesAndTransientAgentsStayOutOfSaves) {
    Scene& room = NewScene("room.scene");
    Add(room, "table");
    room.AddAgentInfo(String("ghost"), Handle<PropertySet>(), Vector3(), Quaternion(), true);
    room.SetFlags(Scene::eExcludeFromSaveGames);
    Write(room, "room.scene");
    Scene& hall = NewScene("hall.scene");
    Add(hall, "chair");
    Write(hall, "hall.scene");
    Scene::SetPendingOpen(String("room.scene"), String());
    Scene::AddPendingSceneAdd(String("hall.scene"), String());
    Scene::UpdateAll();
    PropertySet::Resolve(Named("table").GetProperties())->SetKeyValue(String("Polished"), true, true);
    PropertySet::Resolve(Named("chair").GetProperties())->SetKeyValue(String("Sat On"), true, true);
    PropertySet::UpdateAll();
    SaveGameWrite(String("slot"), false);

    MetaStream in;
    ASSERT_TRUE(in.Open(String("slot.save"), MetaStream::eMode_Read));
    SaveGame save;
    ASSERT_TRUE(ReadSaveGame(in, save));
    ASSERT_EQ(save.mAgentInfo.GetSize(), 2);
    EXPECT_TRUE(save.mAgentInfo[0].IsHeading());
    EXPECT_EQ(save.mAgentInfo[0].mAttachedToAgent, String("hall.scene"));
    EXPECT_EQ(save.mAgentInfo[1].mAgentName, String("chair"));
    EXPECT_EQ(save.mRuntimePropNames, (Set<String>{String("\"chair:hall.scene\" runtime properties")}));
}

TEST_F(SaveGameSceneTest, ASaveThatCannotBeReadLeavesTheGameRunning) {
    WriteScenes();
    Open("room.scene");
    Named("table").GetNode()->SetLocalPosition(Vector3(3, 0, 0));
    Save("slot");
    const std::string whole = mDir.ReadFile("slot.save");
    mDir.WriteFile("cut.save", whole.substr(0, whole.size() / 2));
    mDir.WriteFile("junk.save", "no save at all");
    // A save of another game, whose script this game does not have.
    ScriptManager::SetCurrentScriptName(String("other_resume.lua"));
    Save("other");
    ScriptManager::SetCurrentScriptName(String("chapter1.lua"));
    ASSERT_EQ(Run("ticks = 0 ThreadStart(function() while true do ticks = ticks + 1 Yield() end end)"), "");
    PropertySet::Resolve(Named("table").GetProperties())->SetKeyValue(String("Polished"), true, true);

    // Each said once on a channel a headless run shows and goes on past: a save that is
    // not there as a missing file, the others as the player's or game's data.
    const std::pair<const char*, const char*> loads[] = {
        {"never_saved", "MissingFile"}, {"cut", "GameData"}, {"junk", "GameData"}, {"other", "GameData"}};
    for (const auto& [name, channel] : loads) {
        const double ticks = Number("ticks");
        Reports().clear();
        LoadGameRequest(String(name));
        ProcessPendingLoadGame();
        std::vector<Report> said;
        for (const Report& report : Reports())
            if (report.text.rfind("Save game: ", 0) == 0) said.push_back(report);
        ASSERT_EQ(said.size(), 1u) << name;
        EXPECT_EQ(said[0].channel, channel) << name;
        EXPECT_NE(said[0].text.find(std::string(name) + ".save"), std::string::npos) << said[0].text;
        if (std::string(name) == "other")
            EXPECT_NE(said[0].text.find("\"other_resume.lua\""), std::string::npos) << said[0].text;
        ASSERT_EQ(ScriptManager::GetState(), L) << name << ": the script host runs on";
        EXPECT_EQ(Scene::GetOpenSceneCount(), 1) << name;
        EXPECT_EQ(AgentNames(), "cup table") << name;
        EXPECT_EQ(Named("table").GetNode()->mLocal.mTrans, Vector3(3, 0, 0)) << name;
        bool polished = false;
        EXPECT_TRUE(PropertySet::Resolve(Named("table").GetProperties())
                        ->GetKeyValue<bool>(String("Polished"), polished, false) &&
                    polished)
            << name << ": the runtime sets keep their values";
        EXPECT_EQ(ScriptManager::GetPendingScript(), String()) << name;
        ScriptManager::Update();
        EXPECT_EQ(Number("ticks"), ticks + 1) << name << ": its threads go on";
    }
}

// Each name a save holds that this game lacks is said, on the console and on standard
// error. A save holding a scene this game lacks (another game's, whose script this game
// has too) is refused before anything is torn down; one whose scenes this game has
// loads, and an agent one of them lacks loses only its place.
TEST_F(SaveGameSceneTest, TheScenesAndAgentsASaveNamesThatThisGameLacksAreReported) {
    WriteScenes();
    Open("room.scene");
    ASSERT_EQ(Run("ticks = 0 ThreadStart(function() while true do ticks = ticks + 1 Yield() end end)"), "");
    // A heading (a scene) where no place is given.
    struct Entry {
        const char* name;
        std::optional<float> x;
    };
    const struct {
        const char* save;
        std::vector<Entry> entries;
        std::set<std::string> lacked;
        bool loads;
    } cases[] = {
        {"agents", {{"room.scene", {}}, {"table", 3.f}, {"butler", 4.f}}, {"\"butler\""}, true},
        {"other",
         {{"room.scene", {}}, {"table", 6.f}, {"butler", 4.f}, {"castle.scene", {}}, {"knight", 5.f}},
         {"\"butler\"", "\"castle.scene\"", "\"knight\""},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.save);
        SaveGame other;
        other.mLuaDoFile = "chapter1.lua";
        for (const Entry& entry : c.entries) {
            if (!entry.x) {
                *other.mAgentInfo.AddElement() = SaveGame::AgentInfo::Heading(String(entry.name));
                continue;
            }
            SaveGame::AgentInfo& info = *other.mAgentInfo.AddElement();
            info.mAgentName = entry.name;
            info.mPosition = Vector3(*entry.x, 0, 0);
        }
        WriteSave((std::string(c.save) + ".save").c_str(), other);
        Named("table").GetNode()->SetLocalPosition(Vector3(1, 0, 0));
        const double ticks = Number("ticks");
        Reports().clear();
        testing::internal::CaptureStderr();
        LoadGameRequest(String(c.save));
        ProcessPendingLoadGame();
        const std::string errors = testing::internal::GetCapturedStderr();
        std::set<std::string> lacking, onStderr;
        for (const Report& report : On("GameData"))
            for (const char* name : {"\"table\"", "\"butler\"", "\"castle.scene\"", "\"knight\""})
                if (report.text.find(std::string("agent ") + name) != std::string::npos ||
                    report.text.find(std::string("scene ") + name + ", which") != std::string::npos)
                    lacking.insert(name);
        for (const char* name : {"\"table\"", "\"butler\"", "\"castle.scene\"", "\"knight\""})
            if (errors.find(name) != std::string::npos) onStderr.insert(name);
        EXPECT_EQ(lacking, c.lacked);
        EXPECT_EQ(onStderr, c.lacked);
        const std::string refusal = "holds scenes this game does not have: this game cannot continue it; nothing was "
                                    "loaded, the game goes on.";
        EXPECT_EQ(errors.find(refusal) != std::string::npos, !c.loads) << errors;
        if (c.loads) {
            // What this game has is loaded.
            EXPECT_EQ(ScriptManager::GetPendingScript(), String("chapter1.lua"));
            ScriptManager::SetPendingScript(String(), false);
            ScriptManager::Initialize();
            L = ScriptManager::GetState();
            Open("room.scene");
            EXPECT_EQ(Named("table").GetNode()->mLocal.mTrans, Vector3(3, 0, 0));
            ASSERT_EQ(Run("ticks = 0 ThreadStart(function() while true do ticks = ticks + 1 Yield() end end)"), "");
        } else {
            // The game goes on as it was: its scene, its agents' places, its threads.
            EXPECT_EQ(ScriptManager::GetPendingScript(), String());
            ASSERT_EQ(ScriptManager::GetState(), L);
            EXPECT_EQ(Scene::GetOpenSceneCount(), 1);
            EXPECT_EQ(Named("table").GetNode()->mLocal.mTrans, Vector3(1, 0, 0));
            ScriptManager::Update();
            EXPECT_EQ(Number("ticks"), ticks + 1);
        }
    }
}

TEST_F(SaveGameSceneTest, AnAgentDetachedInPlayComesBackDetachedWhereItWas) {
    WriteScenes(); // the room's file puts the cup on the table
    Open("room.scene");
    Node* cup = Named("cup").GetNode().Get();
    cup->Detach(true);
    cup->SetLocalPosition(Vector3(5, 0, 0));
    Save("slot");

    Load("slot");
    Open("room.scene");
    EXPECT_EQ(Named("cup").GetNode()->GetParent(), nullptr);
    EXPECT_EQ(Named("cup").GetWorldPosition(), Vector3(5, 0, 0));
}

TEST_F(SaveGameSceneTest, SavedTransformsGoToTheAgentOfTheirOwnScene) {
    Scene& room = NewScene("room.scene");
    Add(room, "door", Vector3(1, 0, 0));
    Write(room, "room.scene");
    Scene& hall = NewScene("hall.scene");
    Add(hall, "door", Vector3(0, 0, 2));
    Add(hall, "chair", Vector3(0, 0, 5));
    Write(hall, "hall.scene");

    // With only the room open, its door moves; the hall, opened after the load,
    // keeps its own door where its file puts it.
    Open("room.scene");
    AgentIn("room.scene", "door")->GetNode()->SetLocalPosition(Vector3(7, 0, 0));
    Save("room_only");
    Load("room_only");
    Open("hall.scene");
    EXPECT_EQ(WorldOf("hall.scene", "door"), Vector3(0, 0, 2));
    AddScene("room.scene");
    EXPECT_EQ(WorldOf("room.scene", "door"), Vector3(7, 0, 0));

    // Both open, each door moved: each comes back to its own place.
    AgentIn("hall.scene", "door")->GetNode()->SetLocalPosition(Vector3(0, 0, 8));
    Save("both");
    Load("both");
    Open("hall.scene");
    AddScene("room.scene");
    EXPECT_EQ(WorldOf("hall.scene", "door"), Vector3(0, 0, 8));
    EXPECT_EQ(WorldOf("room.scene", "door"), Vector3(7, 0, 0));

    // A save of the form before scenes were told apart still loads, by name.
    SaveGame old;
    old.mLuaDoFile = "chapter1.lua";
    SaveGame::AgentInfo& chair = *old.mAgentInfo.AddElement();
    chair.mAgentName = "chair";
    chair.mPosition = Vector3(0, 0, 9);
    WriteSave("old.save", old);
    Load("old");
    Open("hall.scene");
    EXPECT_EQ(WorldOf("hall.scene", "chair"), Vector3(0, 0, 9));
}

// "copy.scene" is a byte copy of "orig.scene": both hold the name "orig.scene",
// and so do their scene agents. Each scene's saved places go to the scene
// opened from the file the save names, in whatever order the scenes open; an
// older save, which names scenes by the name inside them, reaches a copy open
// without its original.
TEST_F(SaveGameSceneTest, SavedPlacesGoToTheSceneOfTheFileTheyWereSavedFrom) {
    WriteSceneAndCopy("orig.scene", "copy.scene");
    // Each scene's lamp to x, its scene agent to z = x.
    auto move = [](const char* scene, float x) {
        AgentIn(scene, "lamp")->GetNode()->SetLocalPosition(Vector3(x, 0, 0));
        AgentIn(scene, "orig.scene")->GetNode()->SetLocalPosition(Vector3(0, 0, x));
    };

    Open("orig.scene");
    AddScene("copy.scene");
    move("orig.scene", 2);
    move("copy.scene", 3);
    Save("both");
    Open("orig.scene");
    move("orig.scene", 5);
    Save("orig_alone");
    // A save of before: its heading holds the name inside the scene.
    SaveGame old;
    old.mLuaDoFile = "chapter1.lua";
    *old.mAgentInfo.AddElement() = SaveGame::AgentInfo::Heading(String("orig.scene"), false);
    for (const char* name : {"orig.scene", "lamp"}) {
        SaveGame::AgentInfo& entry = *old.mAgentInfo.AddElement();
        entry.mAgentName = name;
        entry.mPosition = String(name) == String("lamp") ? Vector3(6, 0, 0) : Vector3(0, 0, 6);
    }
    WriteSave("old.save", old);

    const SaveGame both = ReadBack("both.save");
    std::vector<std::string> headings;
    for (const SaveGame::AgentInfo& entry : both.mAgentInfo)
        if (entry.IsHeading()) headings.push_back(entry.mAttachedToAgent.c_str());
    EXPECT_EQ(headings, (std::vector<std::string>{"orig.scene", "copy.scene"}));

    // Where each scene's lamp and scene agent stand after the load and the opens
    // (0: the scene is not open; 1: where its file puts it).
    const struct {
        const char* save;
        std::vector<const char*> opens;
        float orig, copy;
    } cases[] = {
        {"both", {"orig.scene", "copy.scene"}, 2, 3},
        {"both", {"copy.scene", "orig.scene"}, 2, 3},
        {"orig_alone", {"copy.scene", "orig.scene"}, 5, 1},
        {"old", {"copy.scene"}, 0, 6},
        {"old", {"orig.scene", "copy.scene"}, 6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.save) + ", first opened: " + c.opens[0]);
        Load(c.save);
        Open(c.opens[0]);
        for (size_t i = 1; i < c.opens.size(); ++i) AddScene(c.opens[i]);
        for (auto [scene, x] : {std::pair<const char*, float>{"orig.scene", c.orig}, {"copy.scene", c.copy}}) {
            if (x == 0) continue;
            EXPECT_EQ(WorldOf(scene, "lamp"), Vector3(x, 0, 0)) << scene;
            EXPECT_EQ(WorldOf(scene, "orig.scene"), Vector3(0, 0, x == 1 ? 0 : x)) << scene;
        }
    }
}

// A scene whose file holds another name is saved by its file name, and a save
// whose scene file the game no longer has finds the scene by the name stored
// inside it: "attic.scene" holds "draft.scene" (no file of the game's), and
// "orig.scene" is renamed "renamed.scene" after the save (a later version of
// the game), as is "den.scene", a copy of "sketch.scene" (whose heading gives
// both names). The load reports nothing lacking and restores the agent's place
// and runtime values; an older save, naming the scene by the name inside, finds
// it by that name alike.
TEST_F(SaveGameSceneTest, ASceneIsSavedByItsFileNameAndFoundByTheNameInsideIt) {
    const struct {
        const char* stored;
        const char* savedFrom;
        const char* openedAs;
    } cases[] = {{"draft.scene", "attic.scene", "attic.scene"},
                 {"orig.scene", "orig.scene", "renamed.scene"},
                 // A byte copy of "sketch.scene", renamed since: found by the name inside.
                 {"sketch.scene", "den.scene", "study.scene"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.openedAs);
        Scene& made = NewScene((std::string(c.savedFrom) + ".made").c_str());
        made.SetName(String(c.stored));
        Add(made, "trunk", Vector3(1, 0, 0));
        Write(made, c.savedFrom);
        Open(c.savedFrom);
        AgentIn(c.savedFrom, "trunk")->GetNode()->SetLocalPosition(Vector3(4, 0, 0));
        Polish(AgentIn(c.savedFrom, "trunk"));
        Save("slot");
        SaveGame old = ReadBack("slot.save");
        ASSERT_EQ(old.mAgentInfo.GetSize(), 2);
        EXPECT_TRUE(old.mAgentInfo[0].IsHeadingByFile());
        old.mAgentInfo[0] = SaveGame::AgentInfo::Heading(String(c.stored), false);
        old.mRuntimePropNames.clear();
        WriteSave("old.save", old);
        if (std::string(c.savedFrom) != c.openedAs) {
            Load("slot"); // the game of before is gone
            mDir.WriteFile(c.openedAs, mDir.ReadFile(c.savedFrom));
            std::filesystem::remove(mDir.Native(c.savedFrom));
        }

        for (const char* save : {"slot", "old"}) {
            SCOPED_TRACE(save);
            testing::internal::CaptureStderr();
            Load(save);
            const std::string errors = testing::internal::GetCapturedStderr();
            EXPECT_EQ(errors, "");
            Open(c.openedAs);
            EXPECT_EQ(WorldOf(c.openedAs, "trunk"), Vector3(4, 0, 0));
            if (std::string(save) == "slot") EXPECT_TRUE(Polished(AgentIn(c.openedAs, "trunk")));
        }
        ResetSceneState();
        ForgetLoadedSaveGame();
    }
}

// "probe_copy.scene" is a byte copy of "probe_orig.scene". Open together, in
// either order, each keeps a runtime state of its own: hiding the original's
// scene agent leaves the copy's shown, and a save gives each its own back. An
// older save, whose sets are named after the name inside the scenes, still
// gives its values: to the scene read from the file of that name, and to a copy
// open without it.
TEST_F(SaveGameSceneTest, AByteCopyOfASceneKeepsARuntimeStateOfItsOwn) {
    WriteSceneAndCopy("probe_orig.scene", "probe_copy.scene");
    auto sceneAgent = [](const char* scene) { return AgentIn(scene, "probe_orig.scene"); };
    const std::pair<const char*, const char*> orders[] = {{"probe_orig.scene", "probe_copy.scene"},
                                                          {"probe_copy.scene", "probe_orig.scene"}};
    for (auto [first, second] : orders) {
        SCOPED_TRACE(std::string("first opened: ") + first);
        Open(first);
        AddScene(second);
        sceneAgent("probe_orig.scene")->SetHidden(true);
        Polish(AgentIn("probe_copy.scene", "lamp"));
        PropertySet::UpdateAll();
        EXPECT_FALSE(sceneAgent("probe_copy.scene")->IsHidden());
        EXPECT_FALSE(Polished(AgentIn("probe_orig.scene", "lamp")));
        Save("both");
        for (auto [again, also] : orders) {
            Load("both");
            Open(again);
            AddScene(also);
            EXPECT_TRUE(sceneAgent("probe_orig.scene")->IsHidden()) << again;
            EXPECT_FALSE(sceneAgent("probe_copy.scene")->IsHidden()) << again;
            EXPECT_FALSE(Polished(AgentIn("probe_orig.scene", "lamp"))) << again;
            EXPECT_TRUE(Polished(AgentIn("probe_copy.scene", "lamp"))) << again;
        }
        Load("both"); // every scene closed
    }

    SaveGame old;
    old.mLuaDoFile = "chapter1.lua";
    *old.mAgentInfo.AddElement() = SaveGame::AgentInfo::Heading(String("probe_orig.scene"), false);
    const String setName("\"lamp:probe_orig.scene\" Runtime Properties");
    old.mRuntimePropNames.insert(setName);
    PropertySet polished;
    polished.SetKeyValue(String("Polished"), true, true);
    WriteSave("old.save", old, {&polished});
    const struct {
        std::vector<const char*> opens;
        bool orig, copy;
    } cases[] = {{{"probe_copy.scene"}, false, true}, {{"probe_orig.scene", "probe_copy.scene"}, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("old, first opened: ") + c.opens[0]);
        Load("old");
        Open(c.opens[0]);
        for (size_t i = 1; i < c.opens.size(); ++i) AddScene(c.opens[i]);
        if (c.orig) EXPECT_TRUE(Polished(AgentIn("probe_orig.scene", "lamp")));
        EXPECT_EQ(Polished(AgentIn("probe_copy.scene", "lamp")), c.copy);
    }
}

// An older save names a scene by the name inside it, which a copy shares: the
// name is taken for a file name first. The lamp, saved on a figure a script
// makes in the original, goes onto it from the original's lamp, though the
// copy's was made first.
TEST_F(SaveGameSceneTest, AnOlderSavesSceneNameIsTakenForAFileNameFirst) {
    WriteSceneAndCopy("orig.scene", "copy.scene");
    SaveGame old;
    old.mLuaDoFile = "chapter1.lua";
    *old.mAgentInfo.AddElement() = SaveGame::AgentInfo::Heading(String("orig.scene"), false);
    SaveGame::AgentInfo& lamp = *old.mAgentInfo.AddElement();
    lamp.mAgentName = "lamp";
    lamp.mPosition = Vector3(6, 0, 0);
    lamp.mbAttached = true;
    lamp.mAttachedToAgent = "figure";
    WriteSave("old.save", old);

    Load("old");
    Open("copy.scene");
    AddScene("orig.scene");
    Scene::FindOpenScene(String("orig.scene"))
        ->CreateAgent(String("figure"), Handle<PropertySet>(), Vector3(0, 0, 3), Quaternion(), true);
    EXPECT_EQ(WorldOf("orig.scene", "lamp"), Vector3(6, 0, 3));
    EXPECT_EQ(WorldOf("copy.scene", "lamp"), Vector3(1, 0, 0));
}

// A save made in the frame a scene's agent was destroyed and made again under
// its name holds neither: the doomed one's place is not the new one's, and the
// new one is a script's. A save a frame later holds the same.
TEST_F(SaveGameSceneTest, ASaveHoldsNoAgentWhoseNameWentToANewOne) {
    WriteScenes();
    Open("room.scene");
    Scene* room = Scene::FindOpenScene(String("room.scene"));
    Named("table").GetNode()->SetLocalPosition(Vector3(3, 0, 0));
    room->QueueAgentRemoval(&Named("table"));
    room->CreateAgent(String("table"), Handle<PropertySet>(), Vector3(7, 0, 0), Quaternion(), true);
    Save("slot");
    for (const SaveGame::AgentInfo& entry : ReadBack("slot.save").mAgentInfo)
        EXPECT_NE(entry.mAgentName, String("table"));
    Scene::UpdateAll();
    EXPECT_EQ(WorldOf("room.scene", "table"), Vector3(7, 0, 0));
    Load("slot");
    Open("room.scene");
    EXPECT_EQ(WorldOf("room.scene", "table"), Vector3(1, 0, 0));
}

// A save made after a load, before the script has opened every scene again,
// keeps the saved places of the agents not made yet, and only once the live
// agents' own; a new game keeps nothing of the save loaded before it.
TEST_F(SaveGameSceneTest, ASaveMadeAfterALoadKeepsThePlacesStillToBeApplied) {
    WriteScenes();
    Open("room.scene");
    AddScene("hall.scene");
    Named("table").GetNode()->SetLocalPosition(Vector3(3, 0, 0));
    Named("chair").GetNode()->SetLocalPosition(Vector3(0, 0, 8));
    Save("slot");

    Load("slot");
    Open("room.scene");
    Named("table").GetNode()->SetLocalPosition(Vector3(4, 0, 0));
    Save("room_again");
    Load("room_again");
    Open("room.scene");
    AddScene("hall.scene");
    EXPECT_EQ(WorldOf("room.scene", "table"), Vector3(4, 0, 0));
    EXPECT_EQ(WorldOf("hall.scene", "chair"), Vector3(0, 0, 8));
    Named("chair").GetNode()->SetLocalPosition(Vector3(0, 0, 9));
    Save("both_again");
    std::vector<float> chairs;
    for (const SaveGame::AgentInfo& entry : ReadBack("both_again.save").mAgentInfo)
        if (entry.mAgentName == String("chair")) chairs.push_back(entry.mPosition.z);
    EXPECT_EQ(chairs, std::vector<float>{9});

    Load("slot");
    Open("room.scene");
    ScriptManager::SetPendingScript(String("chapter1.lua"), true); // NewGame("chapter1.lua")
    ScriptManager::Update();
    L = ScriptManager::GetState();
    AddScene("hall.scene");
    EXPECT_EQ(WorldOf("hall.scene", "chair"), Vector3(0, 0, 5));
}

TEST_F(SaveGameSceneTest, ASceneItsFileExcludesKeepsItsSceneAgentOutOfSaves) {
    Handle<PropertySet> module = MakeSet("module_scene.prop");
    LoadModuleHandles();
    Scene& room = NewScene("room.scene");
    room.AddAgentInfoDefault(String("room.scene"), module);
    room.FindAgentInfo(String("room.scene"))
        ->mAgentSceneProps.SetKeyValue<bool>(String("Exclude From Save Games"), true, true);
    Add(room, "table");
    Write(room, "room.scene");
    Open("room.scene");
    ASSERT_TRUE(room.GetFlags() & Scene::eExcludeFromSaveGames);
    PropertySet::Resolve(Named("room.scene").GetProperties())
        ->SetKeyValue<Color>(String("Ambient Color"), Color(1, 0, 0, 1), true);
    PropertySet::Resolve(Named("table").GetProperties())->SetKeyValue(String("Polished"), true, true);
    Save("slot");
    const SaveGame save = ReadBack("slot.save");
    EXPECT_EQ(save.mAgentInfo.GetSize(), 0);
    EXPECT_TRUE(save.mRuntimePropNames.empty());
    ReleaseModuleHandles();
}

// An agent entry of a scene file or of a save (damaged, or edited by hand) named what no
// agent can be named: empty, or holding a control byte, which name lookups, the console
// and a shadow's name would cut or mangle. It makes no agent and is said once, on
// "GameData", with the file; the scene's other agents open, and the rest of the save
// loads, as ever. A zero byte ends a stored text: a name holding one is read as the text
// before it (an agent of that name, unless that is empty).
TEST_F(SaveGameSceneTest, AnEntryNamedWhatNoAgentCanBeNamedMakesNoAgentAndIsReported) {
    struct Case {
        std::string stored;
        const char* refusal;  // null: an agent has the name as read
    };
    const Case cases[] = {
        {"a\nb", "holds a control byte"},
        {"a\x01", "holds a control byte"},
        {"\x01", "holds a control byte"},
        {"\x1f", "holds a control byte"},
        {"\x7f", "holds a control byte"},
        {"door\x7f", "holds a control byte"},
        {"\t", "holds a control byte"},
        {"", "is empty"},
        {std::string("\0b", 2), "is empty"},
        {std::string("a\0b", 3), nullptr},
        {std::string(300, 'n'), nullptr},
        {"caf\xc3\xa9 \x80\xff", nullptr},
    };
    int row = 0;
    for (const Case& c : cases) {
        const std::string read = c.stored.substr(0, c.stored.find('\0'));
        const std::string shown = testing::PrintToString(c.stored);
        SCOPED_TRACE(shown);
        const std::string file = "room" + std::to_string(++row) + ".scene";
        // A name with a zero byte is stored by hand: the writers stop at one.
        const bool byHand = c.stored.find('\0') != std::string::npos;
        const std::string placeholder(c.stored.size(), '#');
        {
            Scene& made = NewScene((file + ".made").c_str());
            made.SetName(String(file.c_str()));
            Add(made, "door", Vector3(1, 0, 0));
            Add(made, (byHand ? placeholder : c.stored).c_str());
            Add(made, "lamp", Vector3(0, 0, 2));
            Write(made, file.c_str());
        }
        if (byHand) ASSERT_NO_FATAL_FAILURE(ReplaceInFile(file, placeholder, c.stored));
        const std::string told = "Scene file \"" + file + "\": its agent entry \"" + read +
                                 "\" cannot name an agent: it " + (c.refusal ? c.refusal : "") +
                                 "; the entry is left out, no agent is made for it";
        const std::string agents = "door" + (c.refusal ? std::string() : " " + read) + " lamp";
        const auto toldOnGameData = [&](const std::vector<std::string>& expected) {
            std::vector<std::string> said;
            for (const Report& report : On("GameData")) said.push_back(report.text);
            EXPECT_EQ(said, expected);
        };

        // The scene file.
        Reports().clear();
        Open(file.c_str());
        EXPECT_EQ(AgentNames(), agents);
        Set<String> entries;
        Scene::FindOpenScene(String(file.c_str()))->GetAgentNames(entries);
        EXPECT_EQ(entries.size(), c.refusal ? 2u : 3u);
        toldOnGameData(c.refusal ? std::vector<std::string>{told} : std::vector<std::string>{});
        if (!c.refusal) {
            ASSERT_NE(AgentIn(file.c_str(), read.c_str()), nullptr);
            EXPECT_EQ(std::string(AgentIn(file.c_str(), read.c_str())->GetName().c_str()), read);
        }

        // A save of the scene: it loads, and the scene's file is read (and said) anew.
        AgentIn(file.c_str(), "door")->GetNode()->SetLocalPosition(Vector3(3, 0, 0));
        Save("slot");
        Reports().clear();
        Load("slot");
        Open(file.c_str());
        EXPECT_EQ(AgentNames(), agents);
        EXPECT_EQ(WorldOf(file.c_str(), "door"), Vector3(3, 0, 0));
        toldOnGameData(c.refusal ? std::vector<std::string>{told} : std::vector<std::string>{});

        // A save holding an entry of the name, by hand: the rest of it loads.
        SaveGame hand;
        hand.mLuaDoFile = "chapter1.lua";
        *hand.mAgentInfo.AddElement() = SaveGame::AgentInfo::Heading(String(file.c_str()));
        SaveGame::AgentInfo& door = *hand.mAgentInfo.AddElement();
        door.mAgentName = "door";
        door.mPosition = Vector3(5, 0, 0);
        SaveGame::AgentInfo& named = *hand.mAgentInfo.AddElement();
        named.mAgentName = String((byHand ? placeholder : c.stored).c_str(), c.stored.size());
        named.mPosition = Vector3(7, 0, 0);
        WriteSave("hand.save", hand);
        if (byHand) ASSERT_NO_FATAL_FAILURE(ReplaceInFile("hand.save", placeholder, c.stored));
        Reports().clear();
        Load("hand");
        Open(file.c_str());
        EXPECT_EQ(AgentNames(), agents);
        EXPECT_EQ(WorldOf(file.c_str(), "door"), Vector3(5, 0, 0));
        if (c.refusal)
            toldOnGameData({"Save game: \"" + ProjectFolder() + "hand.save" +
                                "\" holds the agent entry \"" + read + "\", which cannot name an agent: it " +
                                c.refusal + "; the entry is passed by.",
                            told});
        else
            EXPECT_EQ(WorldOf(file.c_str(), read.c_str()), Vector3(7, 0, 0));
        // Nothing of it is carried into the next save.
        Save("again");
        const SaveGame again = ReadBack("again.save");
        for (const SaveGame::AgentInfo& entry : again.mAgentInfo)
            EXPECT_TRUE(entry.IsHeading() || Agent::NameFault(entry.mAgentName) == nullptr)
                << testing::PrintToString(std::string(entry.mAgentName.c_str(), entry.mAgentName.size()));
        GetLoadedSaveGame() = SaveGame();
    }
}

}  // namespace
