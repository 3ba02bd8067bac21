-- The first game's maker script, run once by make.sh from the game folder:
--     vqengine LoadScript first_make.lua
-- It writes into the game data (Pack/): the game's default preferences, the scene
-- and its agents' property files, the subtitle's font, the language database with
-- the crate's lines, the chore that speaks the first, the crate's walk cycle and
-- the input mapper of the click and the keys. The crate's mesh and the floor's
-- walk boxes are there already (first_make_crate), and so are the module files
-- (vqmodules) and the voices, so that the chore takes its line's length.
local home = ResourceGetGameDataHome()

-- A new property file in the game data (in its folder, when given), or nil
-- (reported). Scripts then name it by its file name alone.
local function NewProps(file, folder)
    if Create(home .. (folder or "") .. file) then return file end
    print("Could not create " .. file)
    return nil
end
local function Saved(file)
    if not Save(file) then print("Could not save " .. file) end
end

-- The game's default preferences: the engine reads every "prefs_*" file of
-- Properties/Preferences/ at start-up, under the player's own prefs.prop.
local prefs = NewProps("prefs_first.prop", "Properties\\Preferences\\")
if prefs then
    PropertyCreate(prefs, "Game Language Database", "class String")
    PropertySet(prefs, "Game Language Database", "english.langdb")
    -- Who speaks a line: its speaker's actor is the agent this map names
    -- (first_make_dialog writes it, and builds the dialog's chores with it).
    PropertyCreate(prefs, "Actor to Agent Map", "class String")
    PropertySet(prefs, "Actor to Agent Map", "first.aam")
    -- The four volume channels, at 1 so that every sound plays at the level it was
    -- recorded at; a channel the preferences leave out plays at 0.5 (voices at 1),
    -- and a sound's gain is its level squared: a quarter of its amplitude.
    for _, channel in ipairs({"Voice", "Sound", "Music", "Ambient"}) do
        PropertyCreate(prefs, "Volume " .. channel, "float")
        PropertySet(prefs, "Volume " .. channel, 1)
    end
    Saved(prefs)
end

-- The scene: its scene agent, then one agent a property file, each deriving from
-- its module's file, which gives the agent its camera, light, mesh or text.
SceneCreate(home .. "first.scene")
local function AddAgent(name, modules, keys, x, y, z)
    local props = NewProps(name .. ".prop")
    if not props then return end
    for _, module in ipairs(modules) do
        PropertyAddGlobal(props, module)
        if not PropertyHasGlobal(props, module) then print("No " .. module .. " in the data") end
    end
    for key, value in pairs(keys) do PropertySet(props, key, value) end
    Saved(props)
    SceneAddAgent("first", name, props)
    SceneSetAgentStartPosition("first", name, x, y, z)
end

-- The camera looks along +z, as every agent does unturned: on screen +y is up
-- and +x to the left.
AddAgent("first_camera", {"module_camera.prop"}, {}, 0, 0.8, -3)
-- A point light above the floor, in front and on the left; a light reaches only
-- "Light Max Distance" units (2 by default).
AddAgent("first_light", {"module_light.prop"}, {["Light Color"] = "1,0.95,0.85,1", ["Light Max Distance"] = 6},
         1.5, 1.5, -1.5)
-- The floor, drawn where the crate walks (first_make_crate made its mesh), so that a
-- player sees where to click.
AddAgent("first_floor", {"module_renderable.prop"}, {["D3D Mesh"] = "first_floor.d3dmesh"}, 0, 0, 0)
-- The crate: a mesh that walks its floor and says its line.
AddAgent("first_crate", {"module_renderable.prop", "module_walk_animator.prop", "module_path_to.prop"},
         {["D3D Mesh"] = "first_crate.d3dmesh", ["Walk Animation - Forward"] = "first_walk.anm"}, 1, 0, 0)
-- The line's subtitle, low in the view: empty until a line shows. Text does not
-- wrap unless "Text Width" is set: 4 wraps it at 400 pixels of an 800 x 600 view.
AddAgent("first_subtitle", {"module_text.prop"},
         {["Text Font"] = "DejaVu_Sans_14.font", ["Text Color"] = "1,1,1,1", ["Text Width"] = 4}, 0, 0.35, -1.5)
-- The dialog's choices, high in the view, in yellow: empty until choices show.
AddAgent("first_choices", {"module_text.prop"},
         {["Text Font"] = "DejaVu_Sans_14.font", ["Text Color"] = "1,1,0.4,1", ["Text Width"] = 4}, 0, 1.25, -1.5)

-- The scene agent's ambient light is black by default: sides the light does not
-- reach would be black too.
PropertySet(SceneGetAgentSceneProps("first", "first.scene"), "Ambient Color", "0.3,0.3,0.35,1")
Saved("first.scene")

-- The subtitle's font, drawn from the system's DejaVu Sans into Fonts/.
FontCreate("DejaVu Sans", 14)

-- The crate's line: line 1 of the english database, with a director's comment in
-- "[ ]" that no one sees. Its voice is Localized/english/1.vox (make.sh makes it).
if LanguageCreateDatabase("english") then
    LanguageDatabaseAdd("english", "[cheerful] Hello! I am a crate, and I can walk.", nil, nil)
    -- The dialog's lines (first_make_dialog makes the dialog): the crate's
    -- question (2), the two choices as shown (3, 5) and the crate's answers (4, 6).
    LanguageDatabaseAdd("english", "[curious] Where to now? Shall I stay here, or go back?", nil, nil)
    LanguageDatabaseAdd("english", "Stay here", nil, nil)
    LanguageDatabaseAdd("english", "[cheerful] Then here I stay.", nil, nil)
    LanguageDatabaseAdd("english", "Go back", nil, nil)
    LanguageDatabaseAdd("english", "[cheerful] Back I go, then.", nil, nil)
    Saved("english.langdb")
    print("Line 1: " .. LanguageGetTextFromID("english", 1))
    -- Made the current language: a line then is as long as its voice, which
    -- make.sh made before this script, and the chore below takes that length.
    LanguageSetDatabase("english.langdb")
end

-- The chore that speaks it: line 1 ("1.langres") on the crate's track.
if Create(home .. "first_hello.chore") then
    ChoreAddAgent("first_hello.chore", "first_crate")
    local track = ChoreAddResource("first_hello.chore", "first_crate", "1.langres")
    ChoreAddBlock("first_hello.chore", track, 0, 0)
    ChoreSetLength("first_hello.chore", -1)
    Saved("first_hello.chore")
end

-- The crate's walk cycle: its "relativeNode" goes 1 unit forward a second, the
-- pace the crate walks at. AnimationCreate makes Animations/first_walk.anm.
if AnimationCreate("first_walk") then
    AnimationAddPositionKey("first_walk", "relativeNode", 0, 0, 0, 0)
    AnimationAddPositionKey("first_walk", "relativeNode", 1, 0, 0, 1)
    AnimationFinalize("first_walk")
    Saved("first_walk.anm")
end

-- The click: the left mouse button (768) released (1) calls FirstClick.
if Create(home .. "first.imap") then
    InputMapperAddEvent("first.imap", 768, 1, "FirstClick")
    -- The keys 1 (code 49) and 2 (50) released answer the dialog's choices.
    InputMapperAddEvent("first.imap", 49, 1, "FirstKey1")
    InputMapperAddEvent("first.imap", 50, 1, "FirstKey2")
    Saved("first.imap")
end
EngineQuit()
