// A game's Lua error met where the engine itself calls into Lua: a finalizer (`__gc` of a
// `newproxy(true)`) that raises as the engine's work collects it, a raising `_G.__index`
// (strict globals) in force there, and the game's values the engine reads or calls (a
// thrown object's `__tostring`, a read table's `__index`). At each place the error is said on
// "ScriptError" with its text (so a headless run ends with 1), and the game goes on:
// nothing ends the process in silence.
#include "HeroGame.h"

#include "resource/ObjCache.h"

#include <functional>
#include <string>

namespace {

// What every row's game defines (again after a new game, a load or a quit).
constexpr const char* kPrelude = R"(
    function Bomb(text)
        local u = newproxy(true)
        getmetatable(u).__gc = function() error(text or "the finalizer failed") end
    end
    function Strict()
        setmetatable(_G, {__index = function(t, k) error("undeclared global " .. tostring(k), 2) end})
    end
    -- Every collection step a full cycle: the garbage of a call just ended is finalized at
    -- the next step (Lua takes one as any call from the engine returns).
    function Eager() collectgarbage("setpause", 0) collectgarbage("setstepmul", 1000000) collectgarbage() end
    function Calm() collectgarbage("setpause", 200) collectgarbage("setstepmul", 200) end
)";

class LuaErrorPlacesTest : public HeroGameFixture {
protected:
    void TearDown() override {
        ObjCache::SetLoadingCallEveryLoad(false);
        ObjCache::SetLoadingCall(String());
        HeroGameFixture::TearDown();
    }
    // The scene open again with the prelude defined, as after the fixture's set-up.
    void Reopen() {
        if (!GameEngine::Get()) ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(Run("setmetatable(_G, nil) function play() end SceneOpen('play')"), "");
        Frames(2);
        ASSERT_EQ(Run(kPrelude), "");
    }
};

struct Row {
    const char* place;
    const char* arm;                 // run on the main state just before the place
    std::function<void()> reach;     // what makes the engine reach the place
    const char* says;                // on "ScriptError" ("": nothing is said)
    const char* after;               // run after it: holds when the game went on
};

TEST_F(LuaErrorPlacesTest, AFinalizersOrAMetamethodsErrorIsSaidAtEachPlaceAndTheGameGoesOn) {
    mTemp.Write("game/Pack/second.lua", "second = 'ran'");
    mTemp.Write("game/Pack/st_boot.lua", "function play() end SceneOpen('play') booted = 'yes'");
    mTemp.Write("game/Pack/st_system.lua", "system = 'ran'");
    // A script that takes away the engine's start-up function and makes its globals strict.
    mTemp.Write("game/Pack/strict_start.lua",
                "vqSetErrorOnGlobalCreation = nil\n"
                "ThreadStart(function() Yield() started = 'ran' end)\n"
                "setmetatable(_G, {__index = function(t, k) error('undeclared global ' .. tostring(k), 2) end})\n");
    mTemp.Write("game/Pack/bomb_start.lua",
                "ThreadStart(function() Yield() started = 'ran' end)\n"
                "collectgarbage('setpause', 0) collectgarbage('setstepmul', 1000000) collectgarbage()\n"
                "do local u = newproxy(true) getmetatable(u).__gc = function() error('the start finalizer failed') end end\n");
    mTemp.Write("game/Pack/alert_start.lua",
                "ThreadStart(function() Yield() started = 'ran' end)\n"
                "_ALERT = nil\n"
                "setmetatable(_G, {__index = function(t, k) error('undeclared global ' .. tostring(k), 2) end})\n"
                "error('the start failed')\n");
    const auto frames = [](int n) { return [n] { Frames(n); }; };
    const auto loads = [] {
        ObjCache::SetLoadingCallEveryLoad(true);
        ASSERT_EQ(Run("ResourceSetLoadingCall('Loading()') ResourcePurge('glow.anm') Load('glow.anm') "
                      "ResourceSetLoadingCall('')"),
                  "");
        ObjCache::SetLoadingCallEveryLoad(false);
    };
    const Row rows[] = {
        {"scene entry, finalizer", "function Entry() Bomb() entered = 'yes' end SceneOpen('play', 'Entry()')",
         frames(3), "the finalizer failed", "assert(entered == 'yes' and AgentExists('hero'))"},
        {"scene entry, strict globals",
         "function Entry() entered = 'yes' Strict() local x = missing end SceneOpen('play', 'Entry()')", frames(3),
         "undeclared global missing", "setmetatable(_G, nil) assert(entered == 'yes' and AgentExists('hero'))"},
        {"loading call, finalizer", "function Loading() Bomb() loading = 'yes' end", loads, "the finalizer failed",
         "assert(loading == 'yes' and Load('glow.anm'))"},
        {"loading call, strict globals", "function Loading() loading = 'yes' Strict() local x = missing end", loads,
         "undeclared global missing", "setmetatable(_G, nil) assert(loading == 'yes' and Load('glow.anm'))"},
        {"key dispatch, finalizer",
         "function Handle(k, v) heard = v Bomb() end function OnK(k, v) Handle(k, v) end "
         "local s = SaveLoadGetRuntimeProperties('keys.prop') PropertyCreate(s, 'K', 'float') "
         "PropertyAddKeyCallback(s, 'K', OnK) PropertySet(s, 'K', 1) Eager()",
         frames(2), "the finalizer failed",
         "Calm()"},
        {"key dispatch, strict globals",
         "function Handle(k, v) heard = v Strict() local x = missing end "
         "PropertySet(SaveLoadGetRuntimeProperties('keys.prop'), 'K', 3)",
         frames(2), "undeclared global missing", "setmetatable(_G, nil) assert(heard == 3)"},
        {"NewGame, finalizer", "Bomb() NewGame('second.lua')", frames(3), "the finalizer failed",
         "assert(second == 'ran')"},
        {"NewGame, strict globals", "Strict() NewGame('second.lua')", frames(3), "", "assert(second == 'ran')"},
        {"LoadGame, finalizer",
         "ScriptManagerSetCurrentScriptName('st_boot.lua') assert(SaveGame('slot', false)) Bomb() LoadGame('slot')",
         frames(5), "the finalizer failed", "assert(booted == 'yes' and AgentExists('hero'))"},
        {"LoadGame, strict globals", "Strict() LoadGame('slot')", frames(5), "",
         "assert(booted == 'yes' and AgentExists('hero'))"},
        {"script start, strict globals", "LoadScript('strict_start.lua')", frames(3),
         "The start of the script \"strict_start.lua\": undeclared global vqSetErrorOnGlobalCreation",
         "setmetatable(_G, nil) assert(started == 'ran')"},
        {"script start, finalizer", "LoadScript('bomb_start.lua')", frames(3), "the start finalizer failed",
         "assert(started == 'ran')"},
        // Each scene open runs the system file through the engine's own global function.
        {"the system file at a scene open, its function taken away, strict globals",
         "PropertyCreate('prefs.prop', 'LUA System File', 'class String') "
         "PropertySet('prefs.prop', 'LUA System File', 'st_system.lua') vqDoSystemFile = nil Strict() "
         "SceneOpen('play')",
         frames(3), "The script \"st_system.lua\": undeclared global vqDoSystemFile",
         "setmetatable(_G, nil) PropertySet('prefs.prop', 'LUA System File', '') assert(AgentExists('hero'))"},
        // The engine's own reads of the game's globals and values, each through the game's
        // metamethods: a strict script's globals raise where a global the engine reads is gone.
        {"a key callback's function looked up, strict globals",
         "Strict() PropertyAddKeyCallback(SaveLoadGetRuntimeProperties('keys.prop'), 'K', 'Undeclared')", frames(1),
         "undeclared global Undeclared", "setmetatable(_G, nil)"},
        {"a callback's thread started with coroutine gone, strict globals",
         "function OnC() called = true end local s = SaveLoadGetRuntimeProperties('keys.prop') "
         "PropertyCreate(s, 'C', 'float') PropertyAddKeyCallback(s, 'C', OnC) PropertySet(s, 'C', 1) "
         "CO = coroutine coroutine = nil Strict()",
         frames(2), "undeclared global coroutine", "setmetatable(_G, nil) coroutine = CO assert(not called)"},
        {"a scene's entry text with loadstring gone, strict globals",
         "function Enter() entered = true end LS = loadstring loadstring = nil Strict() SceneOpen('play', 'Enter()')",
         frames(3), "The script text \"return Enter()\": undeclared global loadstring",
         "setmetatable(_G, nil) loadstring = LS assert(not entered and AgentExists('hero'))"},
        {"a thread's error whose __tostring raises",
         "ThreadStart(function() Yield() error(setmetatable({}, {__tostring = function() error('no text') end})) end)",
         frames(2),
         "(error object is a table value; its __tostring failed: [string \"ThreadStart(function() Yield() "
         "error(setmet...\"]:1: no text)",
         ""},
        {"a value an engine function reads whose __index raises",
         "pcall(AgentSetPos, 'hero', setmetatable({}, {__index = function() error('index raised', 0) end}))",
         frames(1), "index raised", "assert(AgentExists('hero'))"},
        {"a script that takes _ALERT away, makes its globals strict and fails", "LoadScript('alert_start.lua')",
         frames(3), "_ALERT: undeclared global _ALERT", "setmetatable(_G, nil) assert(started == 'ran')"},
        {"quit, finalizer", "Bomb()",
         [] { GameEngine::Shutdown(); }, "the finalizer failed", nullptr},
        {"quit, strict globals", "Strict()", [] { GameEngine::Shutdown(); }, "", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.place);
        ASSERT_NO_FATAL_FAILURE(Reopen());
        Reports().clear();
        const int errorsBefore = GetScriptErrorReportCount();
        ASSERT_EQ(Run(row.arm), "");
        row.reach();
        const std::string errors = On("ScriptError");
        if (*row.says) {
            EXPECT_NE(errors.find(row.says), std::string::npos) << errors;
            EXPECT_GT(GetScriptErrorReportCount(), errorsBefore) << "the headless run ends with 1";
        } else {
            EXPECT_EQ(errors, "");
        }
        if (row.after) {
            ASSERT_NE(ScriptManager::GetState(), nullptr);
            EXPECT_EQ(Run(row.after), "") << errors;
            Frames(1);
            ASSERT_EQ(Run("setmetatable(_G, nil) collectgarbage('setpause', 200) collectgarbage('setstepmul', 200)"), "");
        } else {
            EXPECT_EQ(ScriptManager::GetState(), nullptr) << "the shutdown completes";
        }
    }
}

}  // namespace
