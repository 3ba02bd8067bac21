#!/usr/bin/env bash
# vqengine end to end: its usage, a game folder without "Pack", one with it and the
# user's file, scripts that fail (at boot and later), an unknown command, missing files
# a script names, a boot script that quits, a window closed by injected input, and the
# SDL backend without a display.
# Usage: test.sh <vqengine binary>
set -uo pipefail
engine=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fails=$((fails + 1)); fi; }
export VQ_PLATFORM=headless
unset VQ_INPUT_SCHEDULE
# The window closes at frame 5, for the runs whose scripts do not quit.
printf '# close the game window\n5 close\n' >"$work/close.txt"

mkdir -p "$work/nodata"
# --help and -h: the usage (the engine commands, the settings, the game folder), exit code
# 0, and no game started: nothing written.
for help in --help -h; do
    (cd "$work/nodata" && "$engine" "$help" >"$work/out" 2>"$work/err"); code=$?
    check "$help: exit code 0" '[ "$code" = 0 ]'
    check "$help: the usage" 'grep -q "^usage: " "$work/out" && grep -q "LoadScript <script>" "$work/out" &&
        grep -q "SetLanguageDatabase <name>" "$work/out" && grep -q "VQ_PLATFORM" "$work/out" && grep -q "Pack/" "$work/out"'
    check "$help: no game started" '[ ! -s "$work/err" ] && [ -z "$(ls -A "$work/nodata")" ]'
done
(cd "$work/nodata" && "$engine" >/dev/null 2>"$work/err"); code=$?
check "no game data: exit code 1" '[ "$code" = 1 ]'
check "no game data: the boxes, the folder looked in" 'grep -q "Could not load game data!" "$work/err" &&
    grep -qF "It was looked for in \"$(cd "$work/nodata" && pwd -P)/Pack/\"." "$work/err" &&
    grep -q "Unfortunately, this error cannot be recovered." "$work/err"'
check "no game data: nothing written" '[ -z "$(ls -A "$work/nodata")" ]'

mkdir -p "$work/game/Pack"
(cd "$work/game" && VQ_INPUT_SCHEDULE="$work/close.txt" "$engine" Run "with blanks" >/dev/null 2>"$work/err"); code=$?
check "a game: exit code 0" '[ "$code" = 0 ]'
check "a game: the user file is made" '[ -s "$work/game/prefs.prop" ]'
before=$(tail -c +5 "$work/game/prefs.prop" | cksum)
(cd "$work/game" && VQ_INPUT_SCHEDULE="$work/close.txt" "$engine" Run >/dev/null 2>&1); code=$?
check "again: exit code 0, the same preferences (the tag may differ)" '[ "$code" = 0 ] && [ "$(tail -c +5 "$work/game/prefs.prop" | cksum)" = "$before" ]'

# Any script error that ends a script ends a headless run with exit code 1 after its
# report, which reaches standard error with no setting made; so do an empty script name
# and an unknown command word. The timeout only stops a hang.
# failed <what> <subject> [engine arguments]: runs the engine in the game folder; the end
# names its subject ('The script "_boot.lua"').
failed() {
    local what=$1 subject=$2
    shift 2
    (cd "$work/game" && env -u VQ_PLATFORM -u VQ_DEBUG_OUTPUT -u VQ_INPUT_SCHEDULE timeout 120 "$engine" "$@" \
        >/dev/null 2>"$work/err"); code=$?
    check "$what: exit code 1" '[ "$code" = 1 ]'
    check "$what: the end reported" 'grep -qF "ScriptError: $subject failed: the headless run ends with exit code 1" "$work/err"'
}
printf 'print("booting")\nSceneAddAgnet("room", "hero", "hero.prop")\n' >"$work/game/Pack/_boot.lua"
failed "misspelt function" 'The script "_boot.lua"'
check "misspelt function: the call and the print reported" 'grep -q "ScriptError: _boot.lua:2: attempt to call global .SceneAddAgnet." "$work/err" &&
    grep -q "^ScriptOutput: booting$" "$work/err"'
printf 'x = = 1\n' >"$work/game/Pack/_boot.lua"
failed "syntax error" 'The script "_boot.lua"'
check "syntax error: where" 'grep -q "ScriptError: _boot.lua:1:" "$work/err"'
rm "$work/game/Pack/_boot.lua"
failed "missing boot script" 'The script "_boot.lua"'
check "missing boot script: not found" 'grep -q "ScriptError: cannot read _boot.lua: not found" "$work/err"'
failed "missing script of LoadScript" 'The script "gone.lua"' LoadScript gone.lua
check "missing script of LoadScript: not found" 'grep -q "ScriptError: cannot read gone.lua: not found" "$work/err"'
failed "empty script name" 'LoadScript ""' LoadScript ""
check "empty script name: said so" 'grep -q "ScriptError: LoadScript: the script.s name is empty; nothing is loaded" "$work/err"'
failed "unknown command" 'The engine command "Lodscript"' Lodscript game.lua
check "unknown command: reported" 'grep -q "ScriptError: Unknown engine command \"Lodscript\" (the commands are Run, LoadScript, SetLanguageDatabase)" "$work/err"'
# Errors later in the run: in a thread, in a script a script loads, in a callback's
# thread. Each case: what, the boot script, the subject of the end, the cause reported.
printf 'print("loaded")\nerror("bad")\n' >"$work/game/Pack/bad.lua"
while IFS='|' read -r what boot subject cause; do
    printf '%b' "$boot" >"$work/game/Pack/_boot.lua"
    failed "$what" "$subject"
    check "$what: the cause" 'grep -qF "$cause" "$work/err"'
done <<'CASES'
thread error|print("boot")\nThreadStart(function()\n  Yield()\n  error("boom")\nend)\n|The script thread "ThreadStart at _boot.lua:2"|ScriptError: ThreadStart at _boot.lua:2: _boot.lua:4: boom
LoadScript of a missing script|ThreadStart(function() Yield() LoadScript("gone.lua") end)\n|The script "gone.lua"|ScriptError: _boot.lua:1: LoadScript: cannot read gone.lua: not found
LoadScript of a failing script|print("boot")\nLoadScript("bad.lua")\n|The script "bad.lua"|ScriptError: bad.lua:2: bad
NewGame of an empty name|NewGame("")\n|NewGame ""|ScriptError: _boot.lua:1: NewGame: the script's name is empty
NewGame of an empty name in a finalizer|collectgarbage("setpause", 0) collectgarbage("setstepmul", 1000000) collectgarbage()\ngetmetatable(newproxy(true)).__gc = function()\n  NewGame("")\nend\nfor i = 1, 5000 do local t = {} end\n|NewGame ""|ScriptError: _boot.lua:3: NewGame: the script's name is empty
LoadScript of a name with a NUL|LoadScript("_boot\\0.lua")\n|LoadScript "_boot\x00.lua"|ScriptError: _boot.lua:1: LoadScript: the script's name "_boot\x00.lua" holds a NUL byte; nothing is loaded
callback text that fails|DoString("error([[in a callback]])")\n|The script thread "error([[in a callback]])"|in a callback
CASES
# What a script throws is named, whatever it is; a callback's thread is named after the
# function the engine called.
while IFS='|' read -r what boot subject cause; do
    printf '%b' "$boot" >"$work/game/Pack/_boot.lua"
    failed "$what" "$subject"
    check "$what: the cause" 'grep -qF "$cause" "$work/err"'
done <<'CASES'
error(nil)|ThreadStart(function() error(nil) end)\n|The script thread "ThreadStart at _boot.lua:1"|ScriptError: ThreadStart at _boot.lua:1: (error object is a nil value)
error of a table|error({code = 5})\n|The script "_boot.lua"|ScriptError: (error object is a table value)
error of a described table|error(setmetatable({}, {__tostring = function() return "a described fault" end}))\n|The script "_boot.lua"|ScriptError: a described fault
key callback|function OnKey() error("in the key callback") end\nPropertyAddKeyCallback("prefs.prop", "Windowed", "OnKey")\nPropertySet("prefs.prop", "Windowed", true)\n|The script thread "OnKey"|ScriptError: OnKey: _boot.lua:1: in the key callback
CASES
# A scene the game opens that cannot be read: its file reported with the place of the
# request (the open comes a frame later), then the run ends.
while IFS='|' read -r what boot place function; do
    printf '%b' "$boot" >"$work/game/Pack/_boot.lua"
    failed "$what" "$function at $place"
    check "$what: the file and the request's place" \
        'grep -q "^MissingFile: $place: \"no_such_scene.scene\" was not found" "$work/err" &&
         grep -qF "ScriptError: $place: $function: the scene \"no_such_scene.scene\" could not be opened" "$work/err"'
done <<'CASES'
SceneOpen of a missing scene|print("boot")\nSceneOpen("no_such_scene", "Enter")\n|_boot.lua:2|SceneOpen
SceneAdd of a missing scene in a thread|ThreadStart(function()\n  Yield()\n  SceneAdd("no_such_scene.scene")\nend)\n|_boot.lua:3|SceneAdd
CASES
# A ScriptError that lets the game play on still ends the run with exit code 1, said once
# at the end; the game plays to its own quit.
printf 'ContainerGetNumElements(5)\nThreadStart(function() Sleep(0.1) print("played on") EngineQuit() end)\n' \
    >"$work/game/Pack/_boot.lua"
(cd "$work/game" && env -u VQ_DEBUG_OUTPUT timeout 120 "$engine" >/dev/null 2>"$work/err"); code=$?
check "a refused call: exit code 1 after the game's own quit" '[ "$code" = 1 ] && grep -q "^ScriptOutput: played on$" "$work/err" &&
    grep -q "^ScriptError: 1 report on ScriptError in this run: the headless run ends with exit code 1$" "$work/err"'
# A state a sound game meets on purpose (an agent probed for that is not there) is said on
# ScriptWarning, by default, and does not fail the run.
printf 'if not AgentFind("guard") then print("no guard") end\nThreadStart(function() Sleep(0.1) EngineQuit() end)\n' \
    >"$work/game/Pack/_boot.lua"
(cd "$work/game" && env -u VQ_DEBUG_OUTPUT timeout 120 "$engine" >/dev/null 2>"$work/err"); code=$?
check "a probe that finds nothing: exit code 0, said on ScriptWarning" '[ "$code" = 0 ] &&
    grep -q "^ScriptWarning: @\?_boot.lua:1: AgentFind: no agent is named \"guard\"; nil is returned$" "$work/err" &&
    grep -q "^ScriptOutput: no guard$" "$work/err" && ! grep -q "^ScriptError" "$work/err"'
# A headless game that nothing can move on any more ends with exit code 1, saying why and
# naming a thread left waiting, the line it waits at and what for; one that only waits (a
# sleep, input still to come) is left to play. Each case: what, the boot script, the
# schedule ('' for none), the exit code, the end of the stall's report ('' for any).
stalled="ScriptError: Nothing in the game can act any more"
while IFS='|' read -r what boot schedule expected waiter; do
    printf '%b' "$boot" >"$work/game/Pack/_boot.lua"
    printf '%b' "$schedule" >"$work/schedule.txt"
    (cd "$work/game" && env -u VQ_DEBUG_OUTPUT VQ_INPUT_SCHEDULE="$work/schedule.txt" timeout 120 "$engine" \
        >/dev/null 2>"$work/err"); code=$?
    check "$what: exit code $expected" '[ "$code" = "$expected" ]'
    if [ "$expected" = 1 ]; then
        check "$what: said why" 'grep -q "^$stalled" "$work/err" && [ "$(grep -c "^ScriptError" "$work/err")" = 1 ]'
        check "$what: the report ends \"$waiter\"" 'grep "^$stalled" "$work/err" | grep -qF "never called EngineQuit$waiter"'
    else
        check "$what: no stall reported" '! grep -q "$stalled" "$work/err"'
    fi
done <<'CASES'
a boot script that only prints|print("nothing more")\n||1|: the headless run ends with exit code 1
a thread asleep till a wake no one gives|ThreadStart(function() ThreadSleep(GetCurrentThread()) end)\n||1|; the script thread "ThreadStart at _boot.lua:1" waits for a wake nothing is left to give (a ThreadWake, a movie's end): the headless run ends with exit code 1
a thread asleep, yielded, till a wake no one gives|ThreadStart(function()\n  ThreadSleep(GetCurrentThread())\n  Yield()\nend)\n||1|; the script thread "ThreadStart at _boot.lua:1" waits at _boot.lua:3 for a wake
a game whose scheduled input ran out|print("waits for keys")\n|3 down a\n3 up a\n|1|: the headless
a sleep longer than the grace|ThreadStart(function() Sleep(3) EngineQuit() end)\n||0|
input still to come|print("waits for the close")\n|200 close\n|0|
a timed sleep at time scale 0|ThreadStart(function() Sleep(1) EngineQuit() end)\nSetTimeScale(0)\n||1|; the script thread "ThreadStart at _boot.lua:1" waits at _boot.lua:1 in a Sleep, which time scale 0 holds: the headless
time scale 0 until a scheduled key no mapper takes|SetTimeScale(0)\n|300 down a\n|1|; 1 scheduled input is still to come, but no input mapper was ever activated (InputMapperActivate): the headless
time scale 0 then 1 again|ThreadStart(function() Sleep(1) EngineQuit() end)\nSetTimeScale(0)\nSetTimeScale(1)\n||0
a thread that yields, then quits|ThreadStart(function() for i = 1, 200 do Yield() end EngineQuit() end)\n||0
CASES
# A game that can act for ever (it polls) ends with exit code 1 once it has run
# VQ_HEADLESS_CEILING seconds of game time past its last scheduled input, saying what
# still acts; 0 turns the ceiling off, a malformed value is reported and the default
# (600) used, and a schedule's close still ends the run with 0. The second thread
# prints "late" at 5 s. Each case: what, the ceiling, the schedule, the exit code, a
# line the console holds, a line it must not hold.
printf 'ThreadStart(function() while true do Sleep(0.1) end end)\nThreadStart(function() Sleep(5) print("late") end)\n' \
    >"$work/game/Pack/_boot.lua"
while IFS='|' read -r what limit schedule expected holds lacks; do
    printf '%b' "$schedule" >"$work/schedule.txt"
    (cd "$work/game" && env -u VQ_DEBUG_OUTPUT VQ_HEADLESS_CEILING="$limit" VQ_INPUT_SCHEDULE="$work/schedule.txt" \
        timeout 120 "$engine" >/dev/null 2>"$work/err"); code=$?
    check "$what: exit code $expected" '[ "$code" = "$expected" ]'
    check "$what: says \"$holds\", not \"$lacks\"" 'grep -qF "$holds" "$work/err" && ! grep -qF "$lacks" "$work/err"'
done <<'CASES'
a polling game, ceiling 2 s|2||1|ScriptError: The game is still running after 2 s of game time: the script thread "ThreadStart at _boot.lua:1" sleeps for a time at _boot.lua:1 (the ceiling VQ_HEADLESS_CEILING, counted from the last scheduled input): the headless run ends with exit code 1|late
the ceiling counts from the last input, at 4 s|2|200 down a\n201 up a\n|1|ScriptOutput: late|Nothing in the game
ceiling 0: off, the close ends the run|0|400 close\n|0|ScriptOutput: late|The game is still running after
a malformed ceiling: reported, the default used|2x|400 close\n|0|VQ_HEADLESS_CEILING: "2x" is not a number of seconds from 0 to 1e+06; using 600|The game is still running after
a negative ceiling: reported|-1|400 close\n|0|VQ_HEADLESS_CEILING: "-1" is not a number|The game is still running after
a hexadecimal ceiling: reported|0x10|400 close\n|0|VQ_HEADLESS_CEILING: "0x10" is not a number|The game is still running after
CASES
# VQ_DEBUG_OUTPUT=0 silences the reports; the run ends all the same.
printf 'x = = 1\n' >"$work/game/Pack/_boot.lua"
for args in "" "Lodscript game.lua"; do
    # shellcheck disable=SC2086
    (cd "$work/game" && VQ_DEBUG_OUTPUT=0 timeout 120 "$engine" $args >/dev/null 2>"$work/err"); code=$?
    check "VQ_DEBUG_OUTPUT=0 ($args): exit code 1, nothing reported" '[ "$code" = 1 ] && [ ! -s "$work/err" ]'
done
# In a window (SDL's dummy driver) a failed thread is reported and the game goes on to its quit.
printf 'ThreadStart(function() error("boom") end)\nThreadStart(function() Sleep(0.1) EngineQuit() end)\n' >"$work/game/Pack/_boot.lua"
(cd "$work/game" && VQ_PLATFORM=sdl SDL_VIDEODRIVER=dummy VQ_DEBUG_OUTPUT=1 timeout 120 "$engine" >/dev/null 2>"$work/err"); code=$?
check "window: a failed thread, exit code 0 after the game quits" '[ "$code" = 0 ] && grep -q "boom" "$work/err" &&
    ! grep -q "the headless run ends" "$work/err"'

# A file a script names that is missing is reported by default, with the script and line,
# whether the script runs in the main state or in a thread; the run goes on.
cat >"$work/game/Pack/_boot.lua" <<'LUA'
ChorePlay("nowhere.chore")
ThreadStart(function()
    Yield()
    AudioPlay("nowhere.aud")
    EngineQuit()
end)
LUA
(cd "$work/game" && env -u VQ_DEBUG_OUTPUT timeout 120 "$engine" >/dev/null 2>"$work/err"); code=$?
check "missing files: exit code 0" '[ "$code" = 0 ]'
check "missing files: the chore and the sound named with the script and line" \
    'grep -q "^MissingFile: _boot.lua:1: \"nowhere.chore\" was not found" "$work/err" &&
     grep -q "^MissingFile: _boot.lua:4: \"nowhere.aud\" was not found" "$work/err"'

# A name holding a NUL or a line end can name no file: a mistake said at the call, on its
# one line, every byte shown, and the run fails.
printf 'AudioPlay("a\\0b.aud")\nChorePlay("x\\nGameData: y.chore")\nEngineQuit()\n' >"$work/game/Pack/_boot.lua"
(cd "$work/game" && env -u VQ_DEBUG_OUTPUT timeout 120 "$engine" >/dev/null 2>"$work/err"); code=$?
check "hostile names: exit code 1, each report one line" '[ "$code" = 1 ] && [ "$(wc -l <"$work/err")" = 3 ] &&
    grep -qF "ScriptError: _boot.lua:1: AudioPlay: argument 1: \"a\x00b.aud\" holds a NUL byte" "$work/err" &&
    grep -qF "ScriptError: _boot.lua:2: ChorePlay: argument 1: \"x\x0aGameData: y.chore\" holds a control byte" "$work/err"'

# The boot script runs from the first frame with time and ends the game itself.
cat >"$work/game/Pack/_boot.lua" <<'LUA'
print("boot at frame " .. GetFrameNumber())
ThreadStart(function()
    Sleep(0.1)
    print("quit at frame " .. GetFrameNumber())
    EngineQuit()
end)
LUA
(cd "$work/game" && VQ_DEBUG_OUTPUT=1 "$engine" >/dev/null 2>"$work/err"); code=$?
check "boot script: exit code 0" '[ "$code" = 0 ]'
check "boot script: it ran and quit" 'grep -q "ScriptOutput: boot at frame 2" "$work/err" && grep -q "ScriptOutput: quit at frame 6" "$work/err"'

# A boot script that never quits: the injected close ends the run.
printf 'ThreadStart(function() while true do Yield() end end)\n' >"$work/game/Pack/_boot.lua"
(cd "$work/game" && VQ_INPUT_SCHEDULE="$work/close.txt" "$engine" >/dev/null 2>&1); code=$?
check "closed window: exit code 0" '[ "$code" = 0 ]'

# A malformed schedule line is reported and skipped; the close still comes.
printf '3 jump\n5 close\n' >"$work/bad.txt"
(cd "$work/game" && VQ_INPUT_SCHEDULE="$work/bad.txt" "$engine" >/dev/null 2>"$work/err"); code=$?
check "bad schedule line: exit code 0 and a report" '[ "$code" = 0 ] && grep -q "VQ_INPUT_SCHEDULE" "$work/err"'

# Every report is one line headed by its channel, whatever its text holds: a NUL, line
# ends and other control bytes shown escaped, a text of another code page as UTF-8, a huge
# text whole; a script's own backslashes kept, a path the engine reports with '/'. A save
# that cannot be written fails the run, naming the script's line; the name is returned
# all the same. A thread that throws a NUL still has its end said on a line of its own.
mkdir -p "$work/lines/Pack" "$work/lines/blocked.save"
cat >"$work/lines/Pack/_boot.lua" <<'LUA'
print("x\0y") print("next line")
print("C:\\games\\mk8", "tab\there\127")
print("caf\233") print("caf\195\169")
local all = "" for i = 1, 31 do all = all .. string.char(i) end print(all)
print(string.rep("w", 1000000))
local ok, thrown = pcall(error, "thrown\0hidden\nline", 0) print(thrown)
print(pcall(AgentFind))
print(SaveGame("blocked", false))
AgentGetName("no\0body")
ThreadStart(function() error("bad\0byte") end)
LUA
(cd "$work/lines" && env -u VQ_DEBUG_OUTPUT -u VQ_INPUT_SCHEDULE timeout 120 "$engine" >/dev/null 2>"$work/err"); code=$?
{
    printf '%s\n' 'ScriptOutput: x\x00y' 'ScriptOutput: next line' 'ScriptOutput: C:\games\mk8' \
        'ScriptOutput: tab\x09here\x7f' 'ScriptOutput: café' 'ScriptOutput: café' \
        'ScriptOutput: \x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f'
    printf 'ScriptOutput: %s\n' "$(head -c 1000000 /dev/zero | tr '\0' w)"
    printf '%s\n' 'ScriptOutput: thrown\x00hidden\x0aline' 'ScriptError: _boot.lua:7: AgentFind: wrong number of arguments' \
        "GameData: Could not write \"$(cd "$work/lines" && pwd -P)/blocked.save\": the finished file could not take its place: Is a directory" \
        "ScriptError: _boot.lua:8: Save game: could not write \"$(cd "$work/lines" && pwd -P)/blocked.save\"; nothing was saved." \
        'ScriptOutput: blocked.save' 'ScriptError: _boot.lua:9: AgentGetName: argument 1: no agent is named "no\x00body"' \
        'ScriptError: ThreadStart at _boot.lua:10: _boot.lua:10: bad\x00byte' \
        'ScriptError: The script thread "ThreadStart at _boot.lua:10" failed: the headless run ends with exit code 1'
} >"$work/expected"
check "one line a report: exit code 1" '[ "$code" = 1 ]'
check "one line a report: each report whole on its line" 'diff <(grep -v "^ScriptError: [0-9]* reports\? on" "$work/err") "$work/expected" >&2'

# A movie that is no movie: its file said on MissingFile, the box it shows on a line of its
# own headed "MessageBox", its text there too; every line headed so. The run goes on.
printf 'no movie' >"$work/lines/Pack/hello.chore"
printf 'ThreadStart(function() MoviePlay("hello.chore") EngineQuit() end)\n' >"$work/lines/Pack/_boot.lua"
(cd "$work/lines" && env -u VQ_DEBUG_OUTPUT -u VQ_INPUT_SCHEDULE timeout 120 "$engine" >/dev/null 2>"$work/err"); code=$?
check "a movie that is no movie: exit code 0" '[ "$code" = 0 ]'
check "a movie that is no movie: said, the box on one line" 'grep -qxF "MissingFile: _boot.lua:1: \"hello.chore\" is not a movie (a Bink or Matroska file with a picture); nothing plays" "$work/err" &&
    grep -q "^MessageBox: \"Bink Error\" (style 0x10, answered 1): .*hello.chore: " "$work/err"'
check "a movie that is no movie: every line headed by its channel" '! grep -v "^[A-Za-z]*: " "$work/err" >&2'

# The SDL backend under SDL's dummy video driver: windows no one sees, boxes logged and
# answered as headless.
printf 'EngineQuit()\n' >"$work/game/Pack/_boot.lua" # no input comes there: the script ends the game
(cd "$work/game" && VQ_PLATFORM=sdl SDL_VIDEODRIVER=dummy "$engine" >/dev/null 2>"$work/err"); code=$?
check "sdl, dummy driver: a game ends with exit code 0" '[ "$code" = 0 ]'
(cd "$work/nodata" && VQ_PLATFORM=sdl SDL_VIDEODRIVER=dummy "$engine" >/dev/null 2>"$work/err"); code=$?
check "sdl, dummy driver: no game data: exit code 1" '[ "$code" = 1 ]'
check "sdl, dummy driver: the box is logged and answered" 'grep -q "no display for the box" "$work/err" && grep -q "Could not load game data!" "$work/err"'

# The SDL backend with no display to open: reported on standard error, and the game runs
# headless, its injected input arriving (the schedule's close ends a game that never quits).
printf 'ThreadStart(function() while true do Yield() end end)\n' >"$work/game/Pack/_boot.lua"
(cd "$work/game" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER VQ_PLATFORM=sdl \
    VQ_INPUT_SCHEDULE="$work/close.txt" timeout 120 "$engine" >/dev/null 2>"$work/err"); code=$?
check "sdl, no display: exit code 0 (the injected close arrived)" '[ "$code" = 0 ]'
check "sdl, no display: the fallback to headless reported" 'grep -q "using \"headless\"" "$work/err"'

[ "$fails" = 0 ] && echo "all vqengine checks passed"
exit "$fails"
