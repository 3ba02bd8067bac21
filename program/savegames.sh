#!/usr/bin/env bash
# Save games end to end: a game of two scenes made by an engine run, then played
# headless from its boot script, which saves while it loads, saves again after
# moving, detaching and attaching agents (a door of the same name in each scene),
# asks for a missing and a damaged save (the game must go on), loads its save
# (not the one of the same name the game data ships) and the one made while it
# loaded. Everything is read from the console.
# Usage: savegames.sh <vqengine binary> <vqmodules binary>
set -uo pipefail
source "$(dirname "$0")/fixture-game.sh"
# A run that goes wrong is ended by its window closing rather than by the test's timeout.
printf '600 close\n' >"$work/close.txt"
run() { (cd "$game" && VQ_INPUT_SCHEDULE="$work/close.txt" timeout 300 "$engine" "$@" >/dev/null 2>"$work/err"); }

# The maker: "room" (a table, a cup its file puts on the table, a lamp, a door)
# and "hall" (a door and a chair), each with its scene agent, and a save of the
# name the player will use, which the game data then ships.
cat >"$game/Pack/make.lua" <<'LUA'
local home = ResourceGetGameDataHome()
local thing = "thing.prop"
if not (Create(home .. thing) and Save(thing)) then print("could not make " .. thing) end
local function MakeScene(name, agents)
    SceneCreate(home .. name .. ".scene")
    for _, a in ipairs(agents) do
        SceneAddAgent(name, a[1], thing)
        SceneSetAgentStartPosition(name, a[1], a[2], a[3], a[4])
    end
end
MakeScene("room", {{"table", 1, 0, 0}, {"cup", 0, 1, 0}, {"lamp", 0, 2, 0}, {"door", 1, 0, 5}})
local cup = SceneGetAgentSceneProps("room.scene", "cup")
PropertySet(cup, "Scene: Attached", true)
PropertySet(cup, "Scene: Attach Agent", "table")
PropertySet(cup, "Scene: Attach Node", "table")
MakeScene("hall", {{"door", 0, 0, 2}, {"chair", 0, 0, 5}})
print("made: " .. tostring(Save("room.scene")) .. " " .. tostring(Save("hall.scene")))
ScriptManagerSetCurrentScriptName("decoy.lua")
SaveGame("slot", false)
EngineQuit()
LUA
cat >"$game/Pack/decoy.lua" <<'LUA'
print("the game data's save was loaded")
EngineQuit()
LUA

# The game. Its phase is a runtime property, so each save carries it.
cat >"$game/Pack/_boot.lua" <<'LUA'
local state = SaveLoadGetRuntimeProperties("e2e_state.prop")
local phase = PropertyGet(state, "Phase")
print("started " .. ScriptManagerGetCurrentScriptName() .. " in phase " .. tostring(phase))

local function Frames(n) for _ = 1, n do Yield() end end
local function Fmt(v) return string.format("%.1f %.1f %.1f", v.x, v.y, v.z) end

-- Each scene's agents by "scene/agent": agents of two scenes share a name.
agents = {}
function OnSetupAgent(agent)
    local scene = AgentGetName(SceneGetSceneAgent(AgentGetScene(agent)))
    agents[scene .. "/" .. AgentGetName(agent)] = agent
end
local order = {"room.scene/table", "room.scene/cup", "room.scene/lamp", "room.scene/door",
               "hall.scene/door", "hall.scene/chair"}
local function Report(tag)
    for _, key in ipairs(order) do
        local agent = agents[key]
        local parent = AgentGetParent(agent)
        print(tag .. " " .. key .. " at " .. Fmt(AgentGetWorldPos(agent)) .. " on " ..
              (parent and AgentGetName(parent) or "nothing"))
    end
end

if phase == nil then
    PropertyCreate(state, "Phase", "int")
    PropertySet(state, "Phase", 1)
    print("boot save: " .. SaveGame("boot", false))
    SceneOpen("room", "")
    SceneAdd("hall", "")
    ThreadStart(function()
        Frames(3)
        Report("opened")
        AgentSetWorldPos(agents["room.scene/table"], {x = 3, y = 0, z = 0})
        AgentDetach(agents["room.scene/cup"])
        AgentSetWorldPos(agents["room.scene/cup"], {x = 5, y = 0, z = 0})
        AgentAttach(agents["room.scene/lamp"], agents["room.scene/table"])
        AgentSetWorldPos(agents["room.scene/door"], {x = 7, y = 0, z = 0})
        AgentSetWorldPos(agents["hall.scene/door"], {x = 0, y = 0, z = 8})
        PropertySet(state, "Phase", 2)
        Report("saved")
        SaveGame("slot", false)
        for _, name in ipairs({"missing", "damaged"}) do
            LoadGame(name)
            Frames(2)
            print("still playing after loading " .. name)
        end
        LoadGame("slot")
        Frames(2)
        print("the load left the game running")
    end)
elseif phase == 2 then
    -- The hall opens first: its door must not take the room's door's place.
    SceneOpen("hall", "")
    SceneAdd("room", "")
    ThreadStart(function()
        Frames(3)
        Report("loaded")
        LoadGame("boot")
    end)
else
    print("phase " .. tostring(phase) .. ", open scenes: " .. tostring(SceneGetBottomScene() ~= nil))
    EngineQuit()
end
LUA

run LoadScript make.lua; code=$?
check "maker: exit code 0" '[ "$code" = 0 ]'
check "maker: both scenes written" 'grep -q "ScriptOutput: made: true true" "$work/err"'
check "maker: the save to ship" '[ -s "$game/slot.save" ]'
mv "$game/slot.save" "$game/Pack/slot.save"
printf 'not a save' >"$game/damaged.save"

run; code=$?
cp "$work/err" "$work/play.txt"
out() { grep -o 'ScriptOutput: .*' "$work/play.txt" | sed 's/^ScriptOutput: //'; }
check "play: exit code 0" '[ "$code" = 0 ]'
check "play: the boot script saved while it loaded" 'out | has -x "boot save: boot.save"'
check "play: the scenes opened as their files say" \
    'out | has -x "opened room.scene/cup at 1.0 1.0 0.0 on table" && out | has -x "opened hall.scene/door at 0.0 0.0 2.0 on nothing"'
check "play: a missing save leaves the game running" 'out | has -x "still playing after loading missing"'
check "play: a damaged save leaves the game running" 'out | has -x "still playing after loading damaged"'
check "play: both are reported" 'grep -q "missing.save" "$work/play.txt" && grep -q "damaged.save\" is damaged" "$work/play.txt"'
check "play: the player's save is loaded, not the game data's" '! out | has "the game data.s save was loaded"'
check "play: the load tears the game down" '! out | has "the load left the game running"'
check "play: the saved script starts again in the saved phase" 'out | has -x "started _boot.lua in phase 2"'
saved=$(out | sed -n 's/^saved //p')
loaded=$(out | sed -n 's/^loaded //p')
check "play: six agents reported after the load" '[ "$(printf "%s\n" "$loaded" | grep -c .)" = 6 ]'
check "play: every agent back where it was saved, on what it was on" '[ "$saved" = "$loaded" ]'
check "play: the detached cup stays off the table" 'printf "%s\n" "$loaded" | has -x "room.scene/cup at 5.0 0.0 0.0 on nothing"'
check "play: the lamp stays on the table" 'printf "%s\n" "$loaded" | has "^room.scene/lamp at .* on table$"'
check "play: each door in its own scene" \
    'printf "%s\n" "$loaded" | has -x "room.scene/door at 7.0 0.0 0.0 on nothing" && printf "%s\n" "$loaded" | has -x "hall.scene/door at 0.0 0.0 8.0 on nothing"'
check "play: the save made while loading starts the boot script" 'out | has -x "started _boot.lua in phase 1"'
check "play: which quits" 'out | has -x "phase 1, open scenes: false"'
if [ "$fails" != 0 ]; then
    echo "--- the play run's script output:"
    out
fi
[ "$fails" = 0 ] && echo "all save game checks passed"
exit "$fails"
