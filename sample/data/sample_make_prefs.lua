-- Makes the sample game's default preferences and its scene, run once by whoever
-- builds the game:
--     vqengine LoadScript sample_make_prefs.lua
-- in the game folder. The engine reads every "prefs_*" file of this folder at start-up.
-- The scene, "sample.scene", holds its scene agent, whose properties come from the
-- scene module ("module_scene.prop", which must be in the data already).
local name = "prefs_sample.prop"
local path = ResourceGetGameDataHome() .. "Properties\\Preferences\\" .. name

if not Create(path) then
    print("Could not create " .. path)
else
    PropertyCreate(name, "Sample Greeting", "class String")
    PropertySet(name, "Sample Greeting", "Hello from the sample game!")
    PropertyCreate(name, "Sample Run Count", "int")
    PropertySet(name, "Sample Run Count", 0)
    if Save(name) then
        print("Wrote " .. path)
    else
        print("Could not save " .. path)
    end
end

local scene = ResourceGetGameDataHome() .. "sample.scene"
SceneCreate(scene)
print("Wrote " .. scene)
EngineQuit()
