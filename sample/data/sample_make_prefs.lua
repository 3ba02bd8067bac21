-- Makes the sample game's default preferences, its scene and its dawn animation,
-- run once by whoever builds the game:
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

-- The dawn: the scene agent's "Ambient Color" (a key of the scene module) from
-- night blue to morning light in 0.12 s. AnimationCreate writes
-- the empty "Animations\sample_dawn.anm" of the game data; the keys go into the
-- animation in memory, which Save then writes over it.
local dawn = "sample_dawn"
if not AnimationCreate(dawn) then
    print("Could not create " .. dawn .. ".anm")
else
    AnimationAddPropertyKey(dawn, "Ambient Color", "Color", 0, "0,0,0.2,1", true)
    AnimationAddPropertyKey(dawn, "Ambient Color", "Color", 0.12, "1,0.8,0.6,1", true)
    AnimationFinalize(dawn)
    if Save(dawn .. ".anm") then
        print(string.format("Wrote %s.anm, %.2f s long", dawn, AnimationGetLength(dawn)))
    else
        print("Could not save " .. dawn .. ".anm")
    end
end
EngineQuit()
