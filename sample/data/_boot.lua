-- The sample game's boot script: the engine runs it when started with no command.
-- The greeting and the run count are preferences: their defaults come from
-- "prefs_sample.prop" (written by sample_make_prefs.lua), and the count the game
-- changes is written back into the player's own "prefs.prop" when the engine ends.
local prefs = "prefs.prop"

print(PropertyGet(prefs, "Sample Greeting"))
local runs = PropertyGet(prefs, "Sample Run Count") + 1
PropertySet(prefs, "Sample Run Count", runs)
print("Run count: " .. runs)

-- The scene opens at the next frame's scene step, which then runs SampleEnter();
-- the step after it calls OnSetupAgent for each agent the open made.
function SampleEnter()
    local names = SceneGetAgentNames("sample")
    print("Entered the scene: " .. table.concat(names, ", "))
end

function OnSetupAgent(agent)
    if agent == SceneGetSceneAgent("sample") then
        print("Set up the scene agent")
    else
        print("Set up an agent")
    end
end

SceneOpen("sample", "SampleEnter")

-- The ticker ships enciphered (sample_ticker.lenc); the engine reads that form.
dofile("sample_ticker.lua")
ThreadStart(SampleTicker)
