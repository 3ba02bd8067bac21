#!/usr/bin/env bash
# Saves a game cannot continue, and scripts that are not there, as the player's
# engine meets them, read from its standard error. The game asks for files that
# are no save (empty, a bare header, zeros, a preference file renamed), a save
# with a byte after its end, a save of another game whose script this game
# lacks and one whose script it has but not its scene: each is refused with a
# report and the game plays on. A save naming an agent its scene lacks loads,
# with the agent reported. A missing script, to dofile, NewGame or the command
# line, is "not found".
# Usage: saverefusals.sh <vqengine binary> <vqmodules binary>
set -uo pipefail
source "$(dirname "$0")/fixture-game.sh"
# run <frames before the window closes> <engine arguments>: a run that idles ends there.
run() {
    printf '%s close\n' "$1" >"$work/close.txt"
    shift
    (cd "$game" && VQ_INPUT_SCHEDULE="$work/close.txt" timeout 300 "$engine" "$@" >/dev/null 2>"$work/err")
}

# The maker: "room" (a table) as a file; then, only in memory, a butler added to
# the room, and an "attic" with a trunk; saves of the game in phase 9 with the room
# open ("mine") and with both open ("foreign"), and a save of the same world
# naming a script no game here has.
cat >"$game/Pack/make.lua" <<'LUA'
local home = ResourceGetGameDataHome()
local thing = "thing.prop"
if not (Create(home .. thing) and Save(thing)) then print("could not make " .. thing) end
SceneCreate(home .. "room.scene")
SceneAddAgent("room", "table", thing)
print("made: " .. tostring(Save("room.scene")))
SceneAddAgent("room", "butler", thing)
SceneCreate(home .. "attic.scene")
SceneAddAgent("attic", "trunk", thing)
local state = SaveLoadGetRuntimeProperties("e2e_state.prop")
PropertyCreate(state, "Phase", "int")
PropertySet(state, "Phase", 9)
SceneOpen("room", "")
ThreadStart(function()
    for _ = 1, 3 do Yield() end
    ScriptManagerSetCurrentScriptName("_boot.lua")
    SaveGame("mine", false)
    SceneAdd("attic", "")
    for _ = 1, 3 do Yield() end
    SaveGame("foreign", false)
    ScriptManagerSetCurrentScriptName("other_resume.lua")
    SaveGame("other", false)
    EngineQuit()
end)
LUA

cat >"$game/Pack/_boot.lua" <<'LUA'
local state = SaveLoadGetRuntimeProperties("e2e_state.prop")
local phase = PropertyGet(state, "Phase")
print("started in phase " .. tostring(phase))
local function Frames(n) for _ = 1, n do Yield() end end
if phase == nil then
    local ok, message = pcall(dofile, "nothere.lua")
    print("dofile: " .. tostring(message))
    ThreadStart(function()
        for _, name in ipairs({"empty", "header", "zeros", "settings", "longer", "other"}) do
            LoadGame(name)
            Frames(2)
            print("still playing after " .. name)
        end
        LoadGame("foreign")
        Frames(2)
        print("the foreign save was not loaded")
        LoadGame("mine")
    end)
else
    NewGame("gone_new.lua")
end
LUA

run 600 LoadScript make.lua; code=$?
check "maker: exit code 0" '[ "$code" = 0 ]'
check "maker: the room written" 'grep -q "ScriptOutput: made: true" "$work/err"'
check "maker: the saves written" '[ -s "$game/mine.save" ] && [ -s "$game/foreign.save" ] && [ -s "$game/other.save" ]'
# The attic's file (made empty with the scene) leaves with the other game.
find "$game" -name attic.scene -delete
: >"$game/empty.save"
printf 'NIBM\0\0\0\0' >"$game/header.save"
{ printf 'NIBM'; head -c 60 /dev/zero; } >"$game/zeros.save"
cp "$game/prefs.prop" "$game/settings.save"
{ cat "$game/foreign.save"; printf '\0'; } >"$game/longer.save"

run 200; code=$?
cp "$work/err" "$work/play.txt"
out() { grep -o 'ScriptOutput: .*' "$work/play.txt" | sed 's/^ScriptOutput: //'; }
# The loaded save's NewGame names a script that is not there: the state is empty, and
# the headless run ends.
check "play: exit code 1 (NewGame's script is missing)" '[ "$code" = 1 ] &&
    grep -q "The script \"gone_new.lua\" failed: the headless run ends with exit code 1" "$work/play.txt"'
for name in empty header zeros settings longer; do
    check "play: $name.save is reported damaged" "grep -q '$name.save\" is damaged' \"\$work/play.txt\""
done
check "play: the other game's save is refused for its script" \
    'grep -q "other.save\" continues with the script \"other_resume.lua\", which this game does not have" "$work/play.txt"'
for name in empty header zeros settings longer other; do
    check "play: the game goes on after $name" "out | has -x 'still playing after $name'"
done
check "play: the scene the game lacks is reported" \
    'grep -q "foreign.save\" holds agents of the scene \"attic.scene\", which this game does not have" "$work/play.txt"'
check "play: the agent its scene lacks is reported" \
    'grep -q "foreign.save\" holds the agent \"butler\" of the scene \"room.scene\", which that scene does not have" "$work/play.txt"'
check "play: each agent of the scene the game lacks is reported" \
    'grep -q "foreign.save\" holds the agent \"trunk\" of the scene \"attic.scene\", which this game does not have" "$work/play.txt"'
check "play: no agent the game has is reported" '! grep -q "\"table\"" "$work/play.txt"'
check "play: the save of a scene the game lacks is refused, with the place of the load" \
    'grep -q "_boot.lua:[0-9]*: Save game: \".*foreign.save\" holds scenes this game does not have: this game cannot continue it; nothing was loaded, the game goes on." "$work/play.txt"'
check "play: the game goes on after the foreign save" 'out | has -x "the foreign save was not loaded"'
check "play: the save of its own scenes loads" 'out | has -x "started in phase 9"'
check "play: missing scripts are not found" \
    'out | has "^dofile: cannot read nothere.lua: not found$" && grep -q "cannot read gone_new.lua: not found" "$work/play.txt"'
check "play: no reason is \"Success\"" '! grep -q ": Success" "$work/play.txt"'

run 5 LoadScript gone.lua; code=$?
check "missing script: exit code 1 (the command line's script failed)" '[ "$code" = 1 ]'
check "missing script: not found" 'grep -q "cannot read gone.lua: not found" "$work/err" && ! grep -q ": Success" "$work/err"'
if [ "$fails" != 0 ]; then
    echo "--- the play run's standard error, without the cache's and renderer's lines:"
    grep -v '^\(Cache\|Render\|Console: Not built\)' "$work/play.txt" | tail -60
fi
[ "$fails" = 0 ] && echo "all save refusal checks passed"
exit "$fails"
