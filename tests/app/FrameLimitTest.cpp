// A headless run always ends, even when a piece of its work never does: past the wall-clock
// limit VQ_HEADLESS_FRAME_LIMIT the game's Lua is stopped at its place and the run ends with
// exit code 1; where nothing can be stopped the process ends a grace later, said. Each case
// is a whole run of the program (GameEngine::Main) in a process of its own, judged by what a
// game maker sees: its exit code and its standard error.
#include "app/GameEngine.h"
#include "resource/ObjCache.h"
#include "support/HeadlessPlatform.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

struct Case {
    const char* what;
    const char* limit;  // VQ_HEADLESS_FRAME_LIMIT: above what a sound piece takes on a busy machine
    const char* boot;   // _boot.lua
    int exitCode;
    const char* says;   // a regular expression standard error matches
    const char* lacks = "";  // a text it must not hold
};

class FrameLimitTest : public HeadlessPlatform {
protected:
    void SetUp() override {
        HeadlessPlatform::SetUp();
        GameEngine::ResetLoopState();
        mTemp.MakeFolder("game/Pack");
    }
    void TearDown() override {
        unsetenv(GameEngine::kHeadlessFrameLimitSetting);
        HeadlessPlatform::TearDown();
    }
    // Plays each case's game in a process of its own.
    template <size_t N>
    void ExpectRuns(const Case (&cases)[N]) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            mTemp.Write("game/Pack/_boot.lua", c.boot);
            setenv(GameEngine::kHeadlessFrameLimitSetting, c.limit, 1);
            const testing::Matcher<const std::string&> said =
                *c.lacks ? testing::Matcher<const std::string&>(
                               testing::AllOf(testing::ContainsRegex(c.says), testing::Not(testing::HasSubstr(c.lacks))))
                         : testing::ContainsRegex(c.says);
            EXPECT_EXIT(Play(), testing::ExitedWithCode(c.exitCode), said);
        }
    }
    // The run of the boot script, ended as the program ends: a test's exit hook throws.
    [[noreturn]] void Play() {
        std::filesystem::current_path(mTemp.Path() / "game");
        int code = -1;
        try {
            GameEngine::Main("");
        } catch (const ProcessExited& exit) {
            code = exit.code;
        }
        std::fflush(stderr);
        _exit(code);
    }
    TempFolder mTemp;
};
// Its own suite: its cases run beside the others'.
class FrameLimitGraceTest : public FrameLimitTest {};
class FrameLimitLibraryLoopTest : public FrameLimitTest {};

// What a limit of 3 s says, in a regular expression.
#define OVER_THE_LIMIT "has run for more than 3 s of wall-clock time \\(the time limit VQ_HEADLESS_FRAME_LIMIT\\)"
// The stop of a thread's code at `line`, in a regular expression.
#define STOPPED_AT(line) \
    "ScriptError: ThreadStart at _boot.lua:[0-9]+: (_boot.lua:[0-9]+: )?_boot.lua:" line ": the frame [0-9]+ " \
    OVER_THE_LIMIT "; the script is stopped here\n"

TEST_F(FrameLimitTest, TheGamesLuaIsStoppedAtItsPlaceAndTheRunEnds) {
    const Case cases[] = {
        // Each turn calls a Lua function, which restarts the loop guard's count.
        {"a script thread's loop", "3",
         "ThreadStart(function()\n"
         "    local n = 0 local function f() end while true do n = n + 1; f() end\n"
         "end)\n",
         1,
         "ScriptError: ThreadStart at _boot.lua:1: _boot.lua:2: the frame [0-9]+ " OVER_THE_LIMIT
         "; the script is stopped here\n"
         ".*ScriptError: The script thread \"ThreadStart at _boot.lua:1\" failed: the headless run ends with exit code 1"},
        // The stop caught by the game's pcall comes again at the loop's next step: before
        // the print.
        {"the boot script's loop that catches the stop", "3",
         "print('booted')\n"
         "local function f() end while true do if not pcall(function() while true do f() end end) then print('caught') end end\n",
         1,
         "ScriptError: _boot.lua:2: the frame [0-9]+ " OVER_THE_LIMIT
         "; the script is stopped here\n"
         ".*ScriptError: The script \"_boot.lua\" failed: the headless run ends with exit code 1",
         "caught"},
        // Caught by the boot script's own pcall, the stop comes again at the script's next
        // step, past the pcall: said with the place it was caught at, the loop's.
        {"the boot script's pcall that catches the stop", "3",
         "local function f() end\n"
         "local ok = pcall(function()\n"
         "    while true do f() end\n"
         "end)\n"
         "print('after')\n",
         1,
         "ScriptError: _boot.lua:5: the frame [0-9]+ " OVER_THE_LIMIT
         "; the stop at _boot.lua:3 was caught by the game's code, and the script is stopped here\n"
         ".*ScriptError: The script \"_boot.lua\" failed: the headless run ends with exit code 1",
         "ScriptOutput: after"},
        // After the stop, the engine's own text (the reset of the open scene as the run ends,
        // "return InputMapperDeactivateAll()") is no line of the game's: nothing said of it.
        {"a stop with a scene open", "3",
         "SceneCreate(ResourceGetGameDataHome() .. 'room.scene') function room() end SceneOpen('room')\n"
         "ThreadStart(function()\n"
         "    Yield() Yield() local function f() end while true do f() end\n"
         "end)\n",
         1,
         "ScriptError: ThreadStart at _boot.lua:2: _boot.lua:3: the frame [0-9]+ " OVER_THE_LIMIT
         "; the script is stopped here\n"
         "ScriptError: The script thread \"ThreadStart at _boot.lua:2\" failed: the headless run ends with exit code "
         "1\n$"},
        // A loop in a script text of the game's is stopped at its line in the text.
        {"a script text's loop", "3",
         "ThreadStart(function() Yield() DoString('local function f() end while true do f() end') end)\n", 1,
         "ScriptError: local function f\\(\\) end while true do f\\(\\) end: \\[string \"local function f[^]]*\\]:1: "
         "the frame [0-9]+ " OVER_THE_LIMIT "; the script is stopped here\n"},
        // The limit is a frame's: frames of 0.8 s each (the wall clock's; os.time() is a float
        // that moves by 128 s), four seconds in all, under a limit of three. 0 turns the watch
        // off.
        {"frames under the limit", "3",
         "ThreadStart(function()\n"
         "    local function f() end\n"
         "    for i = 1, 5 do PerfReset() while PerfElapsed() < 0.8 do f() end Yield() end\n"
         "    print('played on') EngineQuit()\n"
         "end)\n",
         0, "ScriptOutput: played on\n$"},
        {"no limit", "0",
         "ThreadStart(function()\n"
         "    local function f() end PerfReset() while PerfElapsed() < 2 do f() end\n"
         "    print('played on') EngineQuit()\n"
         "end)\n",
         0, "ScriptOutput: played on\n$"},
        // A finalizer is the game's code too, run with the loop guard on: one the engine's
        // collection step runs, and one the quit's close runs.
        {"a loop in a finalizer at the collection step", "3",
         "function Spin() end\n"
         "ThreadStart(function()\n"
         "    collectgarbage('setpause', 1) collectgarbage('setstepmul', 100000) collectgarbage()\n"
         "    do local u = newproxy(true) getmetatable(u).__gc = function() print('finalizing') while true do Spin() end end end\n"
         "    for i = 1, 20 do local t = {} for j = 1, 100 do t[j] = {} end Spin() Yield() end\n"
         "    EngineQuit()\n"
         "end)\n",
         1,
         "ScriptOutput: finalizing\n"
         "ScriptError: The garbage collection: _boot.lua:4: the frame [0-9]+ " OVER_THE_LIMIT
         "; the script is stopped here\n"},
        {"a loop in a finalizer at the quit's close", "3",
         "function Spin() end\n"
         "KEEP = newproxy(true) getmetatable(KEEP).__gc = function() print('finalizing') while true do Spin() end end\n"
         "ThreadStart(function() Yield() EngineQuit() end)\n",
         1,
         "ScriptOutput: finalizing\n"
         "ScriptError: A finalizer run as the game's scripts close: _boot.lua:2: the shutdown " OVER_THE_LIMIT
         "; the script is stopped here\n"
         "ScriptError: The shutdown ran for more than 3 s of wall-clock time \\(the time limit "
         "VQ_HEADLESS_FRAME_LIMIT\\); the game's script was stopped at _boot.lua:2: the headless run ends with exit "
         "code 1\n$"},
        {"a malformed limit", "2x", "print('played on') EngineQuit()\n", 0,
         "VQ_HEADLESS_FRAME_LIMIT: \"2x\" is not a number of seconds from 0 to 1e\\+06; using 60\n"
         "ScriptOutput: played on\n$"},
    };
    ExpectRuns(cases);
}

// Loops whose calls restart the loop guard's count every turn (tail calls, a Lua iterator, a
// metamethod) are stopped at their own line too, in a thread or the game's own coroutine.
TEST_F(FrameLimitTest, EveryLoopOfTheGamesLuaIsStoppedAtItsLine) {
    const Case cases[] = {
        {"a chain of tail calls", "3",
         "ThreadStart(function()\n"
         "    local function a(n) return a(n + 1) end a(0)\n"
         "end)\n",
         1, STOPPED_AT("2"), "cannot be stopped"},
        {"a state machine of tail calls", "3",
         "ThreadStart(function()\n"
         "    local s1, s2 function s1(n) return s2(n + 1) end function s2(n) return s1(n + 1) end s1(0)\n"
         "end)\n",
         1, STOPPED_AT("2"), "cannot be stopped"},
        {"a generic for over a Lua iterator, in the game's coroutine", "3",
         "ThreadStart(function()\n"
         "    coroutine.wrap(function()\n"
         "        for _ in function() return 1 end do end\n"
         "    end)()\n"
         "end)\n",
         1, STOPPED_AT("3"), "cannot be stopped"},
        {"a loop through an __index metamethod", "3",
         "local MT = setmetatable({}, {__index = function(_, k) return 1 end})\n"
         "ThreadStart(function()\n"
         "    while true do local x = MT.y end\n"
         "end)\n",
         1, STOPPED_AT("3"), "cannot be stopped"},
        // A hook on every instruction looks at every one; the stop still waits for the loop's own.
        {"a loop through an __index metamethod, under the game's count hook", "3",
         "local MT = setmetatable({}, {__index = function(_, k) return 1 end})\n"
         "ThreadStart(function() debug.sethook(function() end, '', 1)\n"
         "    while true do local x = MT.y end\n"
         "end)\n",
         1, STOPPED_AT("3"), "cannot be stopped"},
    };
    ExpectRuns(cases);
}

// A loop inside Lua's library over a short function of the game's never returns into the
// game's Lua code: it is stopped in that function all the same, and the run ends with its
// shutdown (nothing is left that cannot be stopped).
TEST_F(FrameLimitLibraryLoopTest, ALibraryLoopOverAShortFunctionIsStoppedInIt) {
    const Case cases[] = {
        {"string.gsub", "3",
         "ThreadStart(function() local s = string.rep('a', 1000000)\n"
         "    while true do string.gsub(s, 'a', function()\n"
         "    end)\n"
         "    local x = 1 end\n"
         "end)\n",
         1, STOPPED_AT("3"), "cannot be stopped"},
        {"table.foreachi", "3",
         "ThreadStart(function()\n"
         "    table.foreachi({n = 2^30}, function(i) end)\n"
         "end)\n",
         1, STOPPED_AT("2"), "cannot be stopped"},
        {"table.foreach", "3",
         "ThreadStart(function() local t = {} for i = 1, 20000 do t[i] = i end\n"
         "    while true do table.foreach(t, function()\n"
         "    end)\n"
         "    local x = 1 end\n"
         "end)\n",
         1, STOPPED_AT("3"), "cannot be stopped"},
        {"table.sort", "3",
         "ThreadStart(function()\n"
         "    table.sort({n = 2^27}, function() end)\n"
         "end)\n",
         1, STOPPED_AT("2"), "cannot be stopped"},
        {"table.foreachi in the boot script", "3", "print('booted')\ntable.foreachi({n = 2^30}, function(i) end)\n", 1,
         "ScriptError: _boot.lua:2: the frame [0-9]+ " OVER_THE_LIMIT
         "; the script is stopped here\n"
         ".*ScriptError: The script \"_boot.lua\" failed: the headless run ends with exit code 1",
         "cannot be stopped"},
    };
    ExpectRuns(cases);
}

// A loading call run at every load, stopped in the game's function, is run again by the
// load's next file in the same frame: stopped in that function again (said once a frame),
// not at the text the engine made of it ("return LC()"), which the game never wrote.
TEST_F(FrameLimitTest, ALoadingCallStoppedAndRunAgainIsSaidOnce) {
    ObjCache::SetLoadingCallEveryLoad(true);
    const Case cases[] = {
        {"a loading call stopped, run again", "3",
         "local home = ResourceGetGameDataHome()\n"
         "Create(home .. 'base.prop') Save('base.prop')\n"
         "Create(home .. 'box.prop') PropertyAddGlobal('box.prop', 'base.prop') Save('box.prop')\n"
         "ResourcePurge('box.prop') ResourcePurge('base.prop')\n"
         "function LC() local function f() end while true do f() end end\n"
         "ResourceSetLoadingCall('LC()')\n"
         "ThreadStart(function() Yield() Load('box.prop') end)\n",
         1, "ScriptError: LC\\(\\): _boot.lua:5: the frame [0-9]+ " OVER_THE_LIMIT "; the script is stopped here\n",
         "[string"},
    };
    ExpectRuns(cases);
    ObjCache::SetLoadingCallEveryLoad(false);
}

// Where nothing can be stopped, the process ends a grace after the limit, said.
TEST_F(FrameLimitGraceTest, WhatCannotBeStoppedEndsTheProcessAGraceLater) {
    const Case cases[] = {
        // Lua runs a hook function with the hooks off: nothing stops a loop there that calls a
        // function each turn (the loop guard stops one that calls none); what it printed is out.
        {"a loop in the game's debug.sethook function", "3",
         "ThreadStart(function()\n"
         "    print('hooking') debug.sethook(function() local function f() end while true do f() end end, 'c')\n"
         "    print('hooked')\n"
         "end)\n",
         1,
         "ScriptOutput: hooking\n"
         "ScriptError: The frame [0-9]+ " OVER_THE_LIMIT
         " in the game's debug.sethook function, which cannot be stopped: the process ends 5 s after the limit, "
         "without its shutdown \\(the preferences are not written back\\): the headless run ends with exit code 1\n$"},
    };
    ExpectRuns(cases);
}

}  // namespace
