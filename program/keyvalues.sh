#!/usr/bin/env bash
# Mistakes a game maker makes through a key or a name, each played as a small game's
# boot script: a key given a value its type does not take, a vector text that is not
# three numbers, a property set's table given for an agent in the boot script (no
# thread), a walk's speed scale of 0 or below, a joint that is not there, a resource
# given for a container, a number for a thread, an agent
# that shows no text for a subtitle, a folder in a copy's name, an animation key's name
# without the extension that says which kind it is. Each ends with exit code 1
# and a report that says what to fix; the same game given sound values ends with 0.
# States a sound game may meet are said and the run goes on: nil for a thread (a thread
# variable not set yet), a boolean key's text that is none of its forms (read as
# false), a copy of a save never written.
# Usage: keyvalues.sh <vqengine binary> <vqmodules binary>
set -uo pipefail
source "$(dirname "$0")/fixture-game.sh"

# The game: a sign (a text agent), a figure (a walking one) and a crate whose set has a
# number key "Reach".
mkdir -p "$game/Pack/Animations"
cat >"$game/Pack/make.lua" <<'LUA'
local home = ResourceGetGameDataHome()
Create(home .. "sign.prop") PropertyAddGlobal("sign.prop", "module_text.prop") Save("sign.prop")
Create(home .. "figure.prop") PropertyAddGlobal("figure.prop", "module_walk_animator.prop") Save("figure.prop")
Create(home .. "crate.prop") PropertyCreate("crate.prop", "Reach", "float") PropertySet("crate.prop", "Reach", 2)
Save("crate.prop")
AnimationCreate("ferry_walk") AnimationFinalize("ferry_walk") Save("ferry_walk.anm")
SceneCreate(home .. "dock.scene")
SceneAddAgent("dock", "subtitle", "sign.prop")
SceneAddAgent("dock", "fig", "figure.prop")
SceneAddAgent("dock", "crate", "crate.prop")
Save("dock.scene")
EngineQuit()
LUA
(cd "$game" && timeout 300 "$engine" LoadScript make.lua </dev/null >/dev/null 2>"$work/err"); code=$?
check "the game made: exit code 0" '[ "$code" = 0 ]'
[ "$code" = 0 ] || cat "$work/err"

# play <mistake>: the boot script opens the dock, then, once the scene is open, the
# line given; the run's standard error in $work/err, its exit code in $code.
play() {
    printf 'SceneOpen("dock", "")\nThreadStart(function()\n    Yield() Yield()\n%s\n    EngineQuit()\nend)\n' "$1" \
        >"$game/Pack/_boot.lua"
    (cd "$game" && timeout 300 "$engine" </dev/null >/dev/null 2>"$work/err"); code=$?
}

# Each case: what it is | the line | a part of what is said.
while IFS='|' read -r what line said; do
    play "$line"
    check "$what: exit code 1" '[ "$code" = 1 ]'
    check "$what: said ($said)" 'grep -F "ScriptError: _boot.lua:4: " "$work/err" | has -F "$said"'
done <<'CASES'
a boolean for a text key|AgentSetProperty("subtitle", "Text String", true)|AgentSetProperty: the value for the key "Text String" of the "subtitle:dock.scene" runtime properties is a boolean; a text is taken; the key keeps its value
a number for an animation key|AgentSetProperty("fig", "Walk Animation - Forward", 7)|is a number; an animation or a chore (its name or table) is taken; the key keeps its value
a word for a number key|AgentSetProperty("crate", "Reach", "far")|is "far", a text that reads as no number; a number is taken; the key keeps its value
a decimal comma for a number key|PropertySet("crate.prop", "Reach", "1,5")|PropertySet: the value for the key "Reach" of the property set "crate.prop" is "1,5", a text that reads as no number
a unit after a number|Load("crate.prop").Reach = "7 m"|the value for the key "Reach" of the property set "crate.prop" is "7 m", a text that reads as no number
a vector parted by blanks|AgentSetPos("fig", "1 0 1")|AgentSetPos: argument 2 is "1 0 1", a text that reads as no vector; a vector is taken (three numbers: "1,2,3")
a vector short of a number|AgentSetPos("fig", "1,2")|AgentSetPos: argument 2 is "1,2", a text that reads as no vector
a walk's speed scale below 0|PathAgentSetSpeedScale("fig", -1)|PathAgentSetSpeedScale: the speed scale -1 is not above 0: a walk at it never arrives; nothing is changed
a walk's speed scale of 0|PathAgentSetSpeedScale("fig", 0)|PathAgentSetSpeedScale: the speed scale 0 is not above 0
a joint that is not there|AgentAttachToNode("subtitle", "fig", "hnad")|AgentAttachToNode: the agent "fig" has no joint or node named "hnad"; nothing is attached
a resource for a container|ContainerGetNumElements(Load("crate.prop"))|ContainerGetNumElements: argument 1 is the resource "crate.prop"; a container (a container key's value, or a container resource) is taken
a number for a thread|ThreadKill(7)|ThreadKill: argument 1 is a number; a thread (the table ThreadStart or GetCurrentThread gives) is taken
an agent that shows no text for a subtitle|SubtitleBindDisplayAgent(1, "fig")|SubtitleBindDisplayAgent: the agent "fig" shows no text (its properties lack "module_text.prop"); the subtitle is shown by no agent
a folder in a copy's name|FileCopy("crate.prop", "newdir/w1.prop")|FileCopy: "newdir/w1.prop" names a folder; a file's bare name is taken ("w1.prop")
an animation key's name without its extension|AgentSetProperty("fig", "Walk Animation - Forward", "ferry_walk")|"ferry_walk" is not the name of an animation (".anm") or a chore (".chore") (it has no extension, which says which of them it is)
CASES

# A property set's table for an agent, in the boot script itself, where no thread runs.
printf 'SceneOpen("dock", "")\nlocal name = AgentGetName(Load("crate.prop"))\nEngineQuit()\n' >"$game/Pack/_boot.lua"
(cd "$game" && timeout 300 "$engine" </dev/null >/dev/null 2>"$work/err"); code=$?
check "a set for an agent, outside a thread: exit code 1" '[ "$code" = 1 ]'
check "a set for an agent, outside a thread: said" \
    'has -F "ScriptError: _boot.lua:2: AgentGetName: argument 1 is the resource \"crate.prop\", not an agent" "$work/err"'

# The same keys and calls given what they take: a text that reads as a number, a number
# for a text, a vector of three numbers, a speed scale above 0, a joint that is there, a
# name without its extension for a key of one kind of resource.
play '    AgentSetProperty("subtitle", "Text String", 5)
    assert(AgentGetProperty("subtitle", "Text String") == "5")
    PropertySet("crate.prop", "Reach", " 2.5") assert(PropertyGet("crate.prop", "Reach") == 2.5)
    Load("crate.prop").Reach = 3 assert(PropertyGet("crate.prop", "Reach") == 3)
    AgentSetProperty("fig", "Walk Animation - Forward", "ferry_walk.anm")
    AgentSetPos("fig", " 1, 0,1") local p = AgentGetPos("fig") assert(p.x == 1 and p.y == 0 and p.z == 1)
    PathAgentSetSpeedScale("fig", 0.5)
    AgentAttachToNode("subtitle", "fig", "fig") assert(AgentGetParent("subtitle") == AgentFind("fig"))
    PropertyCreate("crate.prop", "Cycle", "class Handle<class Animation>") PropertySet("crate.prop", "Cycle", "ferry_walk")
    assert(ResourceGetName(PropertyGet("crate.prop", "Cycle")) == "ferry_walk.anm")'
check "sound values: exit code 0" '[ "$code" = 0 ]'
check "sound values: nothing said" '! has "ScriptError" "$work/err"'
[ "$code" = 0 ] || cat "$work/err"

# Said on the channels that do not fail the run, and the game plays on to its quit.
play '    ThreadWake(sleeper)
    ThreadSleep(sleeper)
    ThreadKill(sleeper)
    PropertyCreate("crate.prop", "Open", "bool") PropertySet("crate.prop", "Open", "yes")
    assert(PropertyGet("crate.prop", "Open") == false)
    FileCopy("slot1.save", "slot1.bak")'
check "states met on purpose: exit code 0" '[ "$code" = 0 ]'
check "states met on purpose: no ScriptError" '! has "ScriptError" "$work/err"'
while IFS= read -r line; do
    check "said: $line" 'has -xF "$line" "$work/err"'
done <<'SAID'
ScriptWarning: _boot.lua:4: ThreadWake: argument 1 is nil, which names no thread; nothing is woken
ScriptWarning: _boot.lua:5: ThreadSleep: argument 1 is nil, which names no thread; nothing is put to sleep
ScriptWarning: _boot.lua:6: ThreadKill: argument 1 is nil, which names no thread; nothing is killed
ScriptWarning: _boot.lua:7: PropertySet: the value for the key "Open" of the property set "crate.prop" is "yes", none of a boolean's text forms ("true", "1", "T"..., "false", "0", "F"...); it is read as false
MissingFile: _boot.lua:9: FileCopy: "slot1.save" was not found in the game's folders; nothing is copied
SAID
[ "$code" = 0 ] || cat "$work/err"

[ "$fails" = 0 ] && echo "each mistake through a key or a name is said, and the game fails"
exit "$fails"
