// Agents through a save and its load, as a script sees them on a running engine:
// an agent the game renamed comes back under its name, where it was, with its
// state, in the same run and in a new one; a save this game cannot continue is
// refused with the place of the LoadGame call and the game goes on; what a
// load had still to place does not outlive the engine; and a new game leaves the
// agents of a scene still open hearing their keys.
#include "RunningGameFixture.h"

#include "resource/ModulePropertySets.h"

namespace {

class SavedAgentsTest : public RunningGameFixture {
protected:
    // room.scene: "door" and "lamp" (door.prop, a key "Opened") and the figure "fig"
    // with its shadow (shade.prop; dark.prop, a key "Dark", is another shadow's set);
    // cellar.scene: "barrel". resume.lua opens the room again.
    void MakeGame() {
        const char* const maker = R"(
            local home = ResourceGetGameDataHome()
            Create(home .. "door.prop") PropertyCreate("door.prop", "Opened", "bool")
            PropertySet("door.prop", "Opened", false) Save("door.prop")
            Create(home .. "shade.prop") Save("shade.prop")
            Create(home .. "fig.prop") PropertyAddGlobal("fig.prop", "module_walk_animator.prop")
            PropertySet("fig.prop", "Shadow Properties", "shade.prop") Save("fig.prop")
            Create(home .. "dark.prop") PropertyCreate("dark.prop", "Dark", "bool")
            PropertySet("dark.prop", "Dark", true) Save("dark.prop")
            SceneCreate(home .. "room.scene")
            SceneAddAgent("room", "door", "door.prop") SceneAddAgent("room", "lamp", "door.prop")
            SceneAddAgent("room", "fig", "fig.prop") Save("room.scene")
            SceneCreate(home .. "cellar.scene") SceneAddAgent("cellar", "barrel", "door.prop") Save("cellar.scene")
        )";
        mTemp.MakeFolder("game/Pack/Properties");
        mTemp.MakeFolder("game/Pack/Properties/Modules");
        Put("resume.lua", "function room() end SceneOpen('room')");
        Put("cellar.lua", "function cellar() end SceneOpen('cellar')");
        ASSERT_NO_FATAL_FAILURE(Start());
        BuildModulePropertySets();
        ASSERT_EQ(Run(maker), "");
        GameEngine::Shutdown();
    }
    void Put(const std::string& name, const std::string& bytes) const { mTemp.Write("game/Pack/" + name, bytes); }
    // A new run of the game, in the room.
    void StartInRoom() {
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(Run("function room() end ScriptManagerSetCurrentScriptName('resume.lua') SceneOpen('room')"), "");
        Frames(2);
    }
    // Each agent as `names` lists them: "<name>:<x>:<Opened>" or "<name>:gone".
    static std::string Seen(const std::vector<std::string>& names) {
        std::string seen;
        for (const std::string& name : names) {
            const std::string quoted = "'" + name + "'";
            EXPECT_EQ(Run("seen = AgentExists(" + quoted + ") and (AgentGetPos(" + quoted + ").x .. ':' .. " +
                          "tostring(AgentGetProperty(" + quoted + ", 'Opened'))) or 'gone'"),
                      "");
            seen += (seen.empty() ? "" : " ") + name + ":" + Global("seen");
        }
        return seen;
    }
    static std::string Said(const char* channel) { return On(channel); }
};

// Renamed, moved and changed, then saved; moved again and loaded: in the same run
// and in a new one, and once more through a save made after that load.
TEST_F(SavedAgentsTest, ARenamedAgentComesBackUnderItsNameWhereItWasWithItsState) {
    ASSERT_NO_FATAL_FAILURE(MakeGame());
    struct Case {
        const char* what;
        const char* play;  // run in the room before the save
        std::vector<std::string> names;
        const char* seen;  // after each load
    };
    const Case cases[] = {
        {"renamed",
         "AgentSetName('door', 'gate') AgentSetPos('gate', {x = 3, y = 0, z = 0})\n"
         "AgentSetProperty('gate', 'Opened', true)",
         {"gate", "door", "lamp"}, "gate:3:true door:gone lamp:0:false"},
        {"renamed in letter case only", "AgentSetName('door', 'DOOR') AgentSetPos('DOOR', {x = 2, y = 0, z = 0})",
         {"DOOR", "lamp"}, "DOOR:2:false lamp:0:false"},
        {"two that swapped their names",
         "AgentSetName('door', 'spare') AgentSetName('lamp', 'door') AgentSetName('spare', 'lamp')\n"
         "AgentSetPos('lamp', {x = 3, y = 0, z = 0}) AgentSetProperty('lamp', 'Opened', true)\n"
         "AgentSetPos('door', {x = 4, y = 0, z = 0})",
         {"lamp", "door", "spare"}, "lamp:3:true door:4:false spare:gone"},
        {"renamed twice, onto a name its scene no longer has",
         "AgentSetName('lamp', 'torch') AgentSetName('door', 'lamp') AgentSetName('lamp', 'gate')\n"
         "AgentSetPos('gate', {x = 5, y = 0, z = 0})",
         {"gate", "torch", "door", "lamp"}, "gate:5:false torch:0:false door:gone lamp:gone"},
        {"a figure, with its shadow", "AgentSetName('fig', 'hero') AgentSetPos('hero', {x = 6, y = 0, z = 0})",
         {"hero", "hero_shadow", "fig", "fig_shadow"}, "hero:6:nil hero_shadow:0:nil fig:gone fig_shadow:gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartInRoom());
        Reports().clear();
        ASSERT_EQ(Run(c.play), "");
        ASSERT_EQ(Run("SaveGame('slot')"), "");
        Frames(1);
        ASSERT_EQ(Seen(c.names), c.seen) << "as saved";
        ASSERT_EQ(Run("for _, name in ipairs(SceneGetAgentNames('room')) do\n"
                      "  AgentSetPos(name, {x = 9, y = 0, z = 0}) end\n"
                      "LoadGame('slot')"),
                  "");
        Frames(3);
        EXPECT_EQ(Seen(c.names), c.seen) << "loaded in the same run";
        EXPECT_EQ(Said("ScriptError"), "");
        EXPECT_EQ(Said("GameData"), "");
        GameEngine::Shutdown();
        // A new run loads the save and saves again; a third loads that save.
        for (const char* save : {"slot", "again"}) {
            ASSERT_NO_FATAL_FAILURE(Start());
            ASSERT_EQ(Run(std::string("LoadGame('") + save + "')"), "");
            Frames(3);
            EXPECT_EQ(Seen(c.names), c.seen) << save << " loaded in a new run";
            ASSERT_EQ(Run("SaveGame('again')"), "");
            Frames(1);
            GameEngine::Shutdown();
        }
        EXPECT_EQ(Said("ScriptError"), "");
        EXPECT_EQ(Said("GameData"), "");
    }
}

// A save made in the frame an agent is destroyed (its removal queued for the next
// frame) holds what a save one frame later holds: nothing of that agent. Loaded, in
// the same run and in a new one, both give the same game and say nothing.
TEST_F(SavedAgentsTest, ASaveInTheFrameOfADestroyHoldsWhatASaveAFrameLaterHolds) {
    ASSERT_NO_FATAL_FAILURE(MakeGame());
    const std::vector<std::string> names = {"lamp", "door", "guard"};
    const struct {
        const char* what;
        const char* destroy;  // in the frame of the save, or the frame before it
        const char* seen;     // once destroyed, before the save's load
    } cases[] = {
        // A scene's agent and one a script made, each changed, then destroyed.
        {"destroyed", "AgentDestroy('lamp') AgentDestroy('guard')", "lamp:gone door:3:false guard:gone"},
        // Destroyed and made again under the same name in one frame: the new one is saved.
        {"made again", "AgentDestroy('lamp') AgentCreate('lamp', 'door.prop') AgentDestroy('guard')\n"
                       "AgentCreate('guard', 'door.prop') AgentSetPos('guard', {x = 2, y = 0, z = 0})",
         "lamp:0:false door:3:false guard:2:false"},
    };
    for (const auto& c : cases) {
        std::string seen[2][2];  // [save in the destroy's frame, a frame later][same run, new run]
        for (int later = 0; later < 2; ++later) {
            SCOPED_TRACE(std::string(c.what) + (later ? ", saved a frame later" : ", saved in the destroy's frame"));
            ASSERT_NO_FATAL_FAILURE(StartInRoom());
            Reports().clear();
            ASSERT_EQ(Run("AgentCreate('guard', 'door.prop') AgentSetProperty('lamp', 'Opened', true)\n"
                          "AgentSetProperty('guard', 'Opened', true) AgentSetPos('door', {x = 3, y = 0, z = 0})"),
                      "");
            Frames(1);
            ASSERT_EQ(Run(c.destroy), "");
            if (later) Frames(1);
            ASSERT_EQ(Run("SaveGame('slot')"), "");
            Frames(1);
            ASSERT_EQ(Seen(names), c.seen);
            ASSERT_EQ(Run("AgentSetPos('door', {x = 9, y = 0, z = 0}) LoadGame('slot')"), "");
            Frames(3);
            seen[later][0] = Seen(names);
            GameEngine::Shutdown();
            ASSERT_NO_FATAL_FAILURE(Start());
            ASSERT_EQ(Run("LoadGame('slot')"), "");
            Frames(3);
            seen[later][1] = Seen(names);
            GameEngine::Shutdown();
            EXPECT_EQ(Said("GameData"), "");
            EXPECT_EQ(Said("ScriptError"), "");
        }
        EXPECT_EQ(seen[0][0], seen[1][0]) << c.what << ", loaded in the same run";
        EXPECT_EQ(seen[0][1], seen[1][1]) << c.what << ", loaded in a new run";
    }
}

// A save another game made, whose script this game has too, is refused before
// anything is torn down: what it lacks and the refusal said on GameData with the
// place of the LoadGame call; the game plays on in its scene, its thread running,
// and the run does not fail.
TEST_F(SavedAgentsTest, ASaveOfAnotherGameIsRefusedWithThePlaceOfTheLoadAndTheGameGoesOn) {
    ASSERT_NO_FATAL_FAILURE(MakeGame());
    // The other game: its own scene, under the script name this game has.
    ASSERT_NO_FATAL_FAILURE(StartInRoom());
    ASSERT_EQ(Run("SceneCreate(ResourceGetGameDataHome() .. 'tower.scene') SceneAddAgent('tower', 'bell', 'door.prop')"
                  "  Save('tower.scene')  SceneAdd('tower')"),
              "");
    Frames(2);
    ASSERT_EQ(Run("SaveGame('theirs')"), "");
    Frames(1);
    GameEngine::Shutdown();
    std::filesystem::remove(Native("tower.scene"));

    ASSERT_NO_FATAL_FAILURE(StartInRoom());
    Put("calls.lua", "AgentSetPos('door', {x = 2, y = 0, z = 0})\n"
                     "ThreadStart(function() while true do ticks = (ticks or 0) + 1 Yield() end end)\n"
                     "LoadGame('theirs')\n");
    Reports().clear();
    ASSERT_EQ(Run("LoadScript('calls.lua')"), "");
    Frames(4);
    const std::string save = "calls.lua:3: Save game: \"" + mGame.string() + "\\theirs.save\" holds ";
    EXPECT_EQ(Said("GameData"),
              save + "agents of the scene \"tower.scene\", which this game does not have.\n" + save +
                  "the agent \"tower.scene\" of the scene \"tower.scene\", which this game does not have.\n" + save +
                  "the agent \"bell\" of the scene \"tower.scene\", which this game does not have.\n" + save +
                  "scenes this game does not have: this game cannot continue it; nothing was loaded, the game goes "
                  "on.\n");
    EXPECT_EQ(Said("ScriptError"), "");
    EXPECT_EQ(Seen({"door", "lamp"}), "door:2:false lamp:0:false");
    const std::string ticks = Global("ticks");
    Frames(2);
    EXPECT_NE(Global("ticks"), ticks) << "its thread runs on";
}

// The runtime state emptied while the room stays open (a new game, one whose script
// fails, the script's own clear) or the room opened again by a load: the figure still
// hears its keys. Its "Shadow Properties" set again gives its shadow, under it, the
// new set; its shadow destroyed, the key set once more makes it a new one. A key
// callback the script added before goes: one added after and removed by its name is
// removed, and calls nothing.
TEST_F(SavedAgentsTest, AfterANewGameAFigureStillTakesItsShadowFromTheSetItIsGiven) {
    ASSERT_NO_FATAL_FAILURE(MakeGame());
    Put("fresh.lua", "fresh = true");
    Put("broken.lua", "fresh = (");
    const struct {
        const char* what;
        const char* start;
        bool fails;  // its script reports an error
    } cases[] = {
        {"a new game", "NewGame('fresh.lua')", false},
        {"a new game whose script fails", "NewGame('broken.lua')", true},
        {"the runtime properties cleared", "SaveLoadClearRuntimeProperties()", false},
        {"a save loaded", "LoadGame('slot')", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartInRoom());
        ASSERT_EQ(Run("heard = 0 function Heard() heard = heard + 1 end\n"
                      "PropertyAddKeyCallback(AgentGetProperties('fig'), 'Shadow Properties', 'Heard')\n"
                      "AgentSetProperty('fig', 'Shadow Properties', 'dark.prop') SaveGame('slot')"),
                  "");
        Frames(1);
        ASSERT_EQ(Run("AgentSetProperty('fig', 'Shadow Properties', 'shade.prop')"), "");
        Frames(1);
        Reports().clear();
        ASSERT_EQ(Run(c.start), "");
        Frames(3);
        ASSERT_EQ(Run("heard = 0 function Heard() heard = heard + 1 end\n"
                      "PropertyAddKeyCallback(AgentGetProperties('fig'), 'Shadow Properties', 'Heard')\n"
                      "PropertyRemoveKeyCallback(AgentGetProperties('fig'), 'Shadow Properties', 'Heard')\n"
                      "AgentSetProperty('fig', 'Shadow Properties', 'dark.prop')"),
                  "");
        Frames(1);
        EXPECT_EQ(Global("heard"), "0") << "a key callback removed by its name";
        ASSERT_EQ(Run("dark = tostring(AgentGetProperty('fig_shadow', 'Dark'))\n"
                      "under = AgentGetName(AgentGetParent('fig_shadow'))"),
                  "");
        EXPECT_EQ(Global("dark") + " under " + Global("under"), "true under fig");
        ASSERT_EQ(Run("AgentDestroy('fig_shadow')"), "");
        Frames(1);
        ASSERT_EQ(Run("AgentSetProperty('fig', 'Shadow Properties', 'shade.prop')"), "");
        Frames(1);
        ASSERT_EQ(Run("made = AgentExists('fig_shadow') and AgentGetName(AgentGetParent('fig_shadow'))\n"
                      "dark = made and tostring(AgentGetProperty('fig_shadow', 'Dark'))"),
                  "");
        EXPECT_EQ(Global("made") + " " + Global("dark"), "fig nil") << "the shadow made again";
        if (!c.fails) EXPECT_EQ(Said("ScriptError"), "");
        GameEngine::Shutdown();
    }
}

// A load whose saved script does not open a scene leaves that scene's entries waiting;
// the engine shut down and started again in the process, a save of the new game holds
// none of them, and its load says nothing.
TEST_F(SavedAgentsTest, WhatALoadHadStillToPlaceDoesNotOutliveTheEngine) {
    ASSERT_NO_FATAL_FAILURE(MakeGame());
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Run("function cellar() end ScriptManagerSetCurrentScriptName('cellar.lua') SceneOpen('cellar')"), "");
    Frames(2);
    ASSERT_EQ(Run("SaveGame('cellar')  ScriptManagerSetCurrentScriptName('resume.lua')"), "");
    Frames(1);
    // Loaded under a script that opens only the room: the barrel waits.
    Put("cellar.lua", "function room() end SceneOpen('room')");
    ASSERT_EQ(Run("LoadGame('cellar')"), "");
    Frames(3);
    GameEngine::Shutdown();
    std::filesystem::remove(Native("cellar.scene"));

    ASSERT_NO_FATAL_FAILURE(StartInRoom());
    Reports().clear();
    ASSERT_EQ(Run("AgentSetPos('door', {x = 3, y = 0, z = 0})  SaveGame('room')"), "");
    Frames(1);
    ASSERT_EQ(Run("AgentSetPos('door', {x = 5, y = 0, z = 0})  LoadGame('room')"), "");
    Frames(3);
    EXPECT_EQ(Seen({"door"}), "door:3:false");
    EXPECT_EQ(Said("GameData"), "");
    EXPECT_EQ(Said("ScriptError"), "");
}

}  // namespace
