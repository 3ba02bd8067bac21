-- Makes the sample game's default preferences, its scene and its dawn animation,
-- run once by whoever builds the game:
--     vqengine LoadScript sample_make_prefs.lua
-- in the game folder. The engine reads every "prefs_*" file of this folder at start-up.
-- The scene, "sample.scene", holds its scene agent, whose properties come from the
-- scene module ("module_scene.prop", which must be in the data already), a camera,
-- a point light, the textured cube and its caption.
local name = "prefs_sample.prop"
local path = ResourceGetGameDataHome() .. "Properties\\Preferences\\" .. name

if not Create(path) then
    print("Could not create " .. path)
else
    PropertyCreate(name, "Sample Greeting", "class String")
    PropertySet(name, "Sample Greeting", "Hello from the sample game!")
    PropertyCreate(name, "Sample Run Count", "int")
    PropertySet(name, "Sample Run Count", 0)
    PropertyCreate(name, "Game Language Database", "class String")
    PropertySet(name, "Game Language Database", "english.langdb")
    -- The dialog's speakers and the scene's agents (sample.aam, made by
    -- sample_make_dialog): the speaker "Cube" is sample_cube.
    PropertyCreate(name, "Actor to Agent Map", "class String")
    PropertySet(name, "Actor to Agent Map", "sample.aam")
    -- The four volume channels at 1: every sound plays at the level it was recorded
    -- at. Left out, all but the voices play at 0.5, a quarter of their amplitude.
    for _, channel in ipairs({"Voice", "Sound", "Music", "Ambient"}) do
        PropertyCreate(name, "Volume " .. channel, "float")
        PropertySet(name, "Volume " .. channel, 1)
    end
    if Save(name) then
        print("Wrote " .. path)
    else
        print("Could not save " .. path)
    end
end

local scene = ResourceGetGameDataHome() .. "sample.scene"
SceneCreate(scene)

-- The scene's other agents. Each takes its keys from a property file of its own
-- whose parent is its module's file, so the module gives the agent its object
-- (camera, light, mesh) when the scene opens. The cube, "sample_cube.d3dmesh",
-- and its texture are made by the sample's program sample_make_cube.
local function AgentProps(file, module)
    local path = ResourceGetGameDataHome() .. file
    if not Create(path) then
        print("Could not create " .. path)
        return nil
    end
    PropertyAddGlobal(file, module)
    if not PropertyHasGlobal(file, module) then
        print("No " .. module .. " in the data: " .. file .. " has no module")
    end
    return file
end

local function AddAgent(name, props, x, y, z)
    if props and Save(props) then
        SceneAddAgent("sample", name, props)
        SceneSetAgentStartPosition("sample", name, x, y, z)
    else
        print("Could not save " .. name .. ".prop")
    end
end

AddAgent("sample_camera", AgentProps("sample_camera.prop", "module_camera.prop"), 0, 0, -3.2)

local light = AgentProps("sample_light.prop", "module_light.prop")
if light then
    PropertySet(light, "Light Color", "1,0.95,0.85,1")
    PropertySet(light, "Light Max Distance", 6)
end
AddAgent("sample_light", light, 1.2, 1.5, -1.8)

local cube = AgentProps("sample_cube.prop", "module_renderable.prop")
if cube then PropertySet(cube, "D3D Mesh", "sample_cube.d3dmesh") end
-- The cube walks: its walk cycle, sample_walk.anm (made below), sets its pace.
if cube then
    PropertyAddGlobal(cube, "module_walk_animator.prop")
    PropertyAddGlobal(cube, "module_path_to.prop")
    PropertySet(cube, "Walk Animation - Forward", "sample_walk.anm")
end
-- The cube holds the dialog the boot script runs: "greeting" of sample.dlg, made by
-- sample_make_dialog.
if cube then
    PropertyAddGlobal(cube, "module_dialog.prop")
    if not PropertyHasGlobal(cube, "module_dialog.prop") then
        print("No module_dialog.prop in the data: sample_cube.prop has no dialog")
    end
    PropertySet(cube, "Dialog Resource", "sample.dlg")
    PropertySet(cube, "Dialog Name", "greeting")
end
-- It acts as "Cube" (sample.aam) in its style guide, Cube.style (sample_make_dialog):
-- its lines' acting commands ("{nod}") and the dialog's chores key its style.
if cube then
    PropertyAddGlobal(cube, "module_style.prop")
    if not PropertyHasGlobal(cube, "module_style.prop") then
        print("No module_style.prop in the data: sample_cube.prop has no style")
    end
end
-- Its origin is its foot, on the floor.
AddAgent("sample_cube", cube, 0, -0.5, 0)
-- The ground the cube and the figure stand on, drawn where the floor's walk boxes are
-- ("sample_ground.d3dmesh", made by sample_make_cube): its origin at the floor's height.
local ground = AgentProps("sample_ground.prop", "module_renderable.prop")
if ground then PropertySet(ground, "D3D Mesh", "sample_ground.d3dmesh") end
AddAgent("sample_ground", ground, 0, -0.5, 0)
-- Turned a little about y, then tilted about x, so that three faces show.
local function Turn(x, y, z, degrees)
    local half = math.rad(degrees) / 2
    return {x = x * math.sin(half), y = y * math.sin(half), z = z * math.sin(half), w = math.cos(half)}
end
local function Product(a, b)
    return {x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z}
end
local q = Product(Turn(1, 0, 0, -25), Turn(0, 1, 0, 35))
SceneSetAgentStartQuaternion("sample", "sample_cube", q.x, q.y, q.z, q.w)

-- The second actor, a jointed figure (sample_make_figure writes its mesh, skeleton and
-- animations): drawn skinned on its skeleton, it idles, walks on the floor's boxes on
-- its walk cycle with a shadow under it and a step sound at each foot fall, acts in
-- its style guide's idles and gestures, and speaks as "Figure" (sample.aam).
local figure = AgentProps("sample_figure.prop", "module_renderable.prop")
if figure then
    for _, module in ipairs({"module_skeleton.prop", "module_walk_animator.prop", "module_path_to.prop",
                             "module_footsteps.prop", "module_style.prop"}) do
        PropertyAddGlobal(figure, module)
        if not PropertyHasGlobal(figure, module) then
            print("No " .. module .. " in the data: sample_figure.prop lacks it")
        end
    end
    PropertySet(figure, "D3D Mesh", "sample_figure.d3dmesh")
    PropertySet(figure, "Skeleton File", "sample_figure.skl")
    PropertySet(figure, "Walk Animation - Idle", "sample_figure_idle.anm")
    PropertySet(figure, "Walk Animation - Idle Face", "sample_figure_face.anm")
    PropertySet(figure, "Walk Animation - Eyes", "sample_figure_eyes.anm")
    PropertySet(figure, "Walk Animation - Forward", "sample_figure_walk.anm")
    PropertySet(figure, "Walk Animator - Walk Boxes", "sample_floor.wbox")
    PropertySet(figure, "Actor Name", "Figure")
    -- The guide by its name: the style module adds ".style" (Figure.style).
    PropertySet(figure, "Style Guide", "Figure")
    -- A foot under 0.1 above the floor has come down; it steps again once it has
    -- risen over 0.16 (the walk cycle lifts it higher mid-swing).
    PropertySet(figure, "Footsteps - Min Height", 0.1)
    PropertySet(figure, "Footsteps - Max Height", 0.16)
    PropertySet(figure, "Footsteps - Volume Adjust", 1)
    -- Its feet and its step sound, lists no script function fills, sample_make_figure
    -- sets afterwards.
    -- Its shadow: a dark square on the floor, an agent of its own the walk animator makes.
    local shadow = AgentProps("sample_figure_shadow.prop", "module_renderable.prop")
    if shadow then
        PropertySet(shadow, "D3D Mesh", "sample_figure_shadow.d3dmesh")
        if Save(shadow) then PropertySet(figure, "Shadow Properties", shadow) end
    end
end
-- It starts at the back, on the camera's left, turned to where it will walk: to the
-- cube's side (the boot script sends it there).
AddAgent("sample_figure", figure, 1.9, -0.5, 1.8)
local toward = Turn(0, 1, 0, math.deg(math.atan2(0.95 - 1.9, 0.1 - 1.8)))
SceneSetAgentStartQuaternion("sample", "sample_figure", toward.x, toward.y, toward.z, toward.w)

-- A second camera, on the left (as the first camera sees it) and in front, turned to the figure's place beside the
-- cube: the dialog's auto-acted greeting cuts to it while the figure speaks.
AddAgent("sample_camera_figure", AgentProps("sample_camera_figure.prop", "module_camera.prop"), 3.05, 0.3, -2.05)
local look = Product(Turn(0, 1, 0, -49.6), Turn(1, 0, 0, 2.7))
SceneSetAgentStartQuaternion("sample", "sample_camera_figure", look.x, look.y, look.z, look.w)

-- The caption under the cube, in a font made from the system's DejaVu Sans
-- ("Fonts\DejaVu_Sans_14.font", which must find a "Fonts" folder in the data).
FontCreate("DejaVu Sans", 14)
-- A text agent under the cube in that font, its text and colour given.
local function TextAgent(name, text, color, y)
    local props = AgentProps(name .. ".prop", "module_text.prop")
    if props then
        PropertySet(props, "Text Font", "DejaVu_Sans_14.font")
        PropertySet(props, "Text String", text)
        PropertySet(props, "Text Color", color)
    end
    AddAgent(name, props, 0, y, 0)
end
TextAgent("sample_caption", "The sample game's cube", "1,0.9,0.7,1", -1.05)
-- Under the caption, the spoken line's subtitle: empty until the boot script's
-- subtitle callbacks fill it.
TextAgent("sample_subtitle", "", "1,1,1,1", -1.2)

if Save("sample.scene") then
    print("Wrote " .. scene .. ": " .. table.concat(SceneGetAgentNames("sample"), ", "))
else
    print("Could not save " .. scene)
end

-- The dawn: the scene agent's "Ambient Color" (a key of the scene module) from
-- night blue to a dim morning in 0.12 s (the light does the rest). AnimationCreate
-- writes the empty "Animations\sample_dawn.anm" of the game data; the keys go into
-- the animation in memory, which Save then writes over it.
local dawn = "sample_dawn"
if not AnimationCreate(dawn) then
    print("Could not create " .. dawn .. ".anm")
else
    AnimationAddPropertyKey(dawn, "Ambient Color", "Color", 0, "0,0,0.2,1", true)
    AnimationAddPropertyKey(dawn, "Ambient Color", "Color", 0.12, "0.35,0.3,0.3,1", true)
    AnimationFinalize(dawn)
    if Save(dawn .. ".anm") then
        print(string.format("Wrote %s.anm, %.2f s long", dawn, AnimationGetLength(dawn)))
    else
        print("Could not save " .. dawn .. ".anm")
    end
end

-- The morning: a second chore, built here with the chore editing functions, in which
-- the scene agent plays the dawn once more (without fades); the boot script plays it
-- once the spoken line is over, after the screenshot.
local morning = "sample_morning.chore"
if not Create(ResourceGetGameDataHome() .. morning) then
    print("Could not create " .. morning)
else
    ChoreAddAgent(morning, "sample.scene")
    local track = ChoreAddResource(morning, "sample.scene", dawn .. ".anm")
    ChoreAddBlock(morning, track, 0, 0)
    ChoreSetResourcePriority(morning, track, 10)
    ChoreSetLength(morning, -1)
    if Save(morning) then
        print(string.format("Wrote %s, %.2f s long", morning, ChoreGetLength(morning)))
    else
        print("Could not save " .. morning)
    end
end

-- The game's lines in two languages: "english.langdb" and "french.langdb" in the game
-- data, each holding line 1 with its director's comment. The line's voice is found
-- by its id in the language's folder, "Localized\english\" or "Localized\french\".
-- Lines 2 to 7 are the dialog's (sample_make_dialog gives them their speaker): the
-- greeting's two, the two choices as shown, the goodbye and the light's line. Lines 8
-- and on are the figure's, each with its acting command (a class of its style guide,
-- whose gestures the dialog's chores place) and a director's comment.
-- The fonts draw Windows-1252 text: the lines' accented letters are written in it, as
-- byte escapes ("\224" is "à"), for this file itself is UTF-8.
local lines = {
    english = {"[calm] Hello from the sample game.", "[warm] Welcome to the cube's dialog.",
               "{nod} Press 1 or 2 to answer.", "Tell me about the light.", "Goodbye!",
               "Goodbye, then.", "The lamp shines from the upper left.",
               "{cheerful} [waving] Hello, cube! I walked all the way here.",
               "{puzzled} [shrugging] Is it always this quiet here?",
               "{polite} [to itself] A cube that talks. Well, well."},
    french = {"[calme] Bonjour de la part du jeu d'exemple.", "[chaleureux] Bienvenue dans le dialogue du cube.",
              "{nod} Appuie sur 1 ou 2 pour choisir.", "Parle-moi de la lampe.", "Au revoir !",
              "Au revoir, alors.", "La lampe brille en haut, sur la gauche.",
              "{cheerful} [en saluant] Salut, le cube ! Je suis venu \224 pied.",
              "{puzzled} [haussant les \233paules] C'est toujours aussi calme ici ?",
              "{polite} [pour lui-m\234me] Un cube qui parle. Tiens, tiens."},
}
-- The lines spoken aloud (the others are choices as shown): sample.sh makes their
-- voices, and their lip-sync from them, from what this prints.
local voiced = {1, 2, 3, 6, 7, 8, 9, 10}
for _, language in ipairs({"english", "french"}) do
    local database = language .. ".langdb"
    if not LanguageCreateDatabase(language) then
        print("Could not create " .. database)
    else
        for _, line in ipairs(lines[language]) do
            LanguageDatabaseAdd(language, line, nil, nil)
        end
        for _, id in ipairs(voiced) do
            local said = lines[language][id]:gsub("%b[]", ""):gsub("%b{}", ""):gsub("^%s+", ""):gsub("%s+", " ")
            print("Voice " .. id .. " " .. language .. ": " .. said)
        end
        if Save(database) then
            print("Wrote " .. database .. ", line 1: " .. LanguageGetTextFromID(language, 1, false))
        else
            print("Could not save " .. database)
        end
    end
end

-- The hello: a chore in which the cube speaks line 1 ("1.langres"), in whichever
-- language is current when it plays: its voice, and its text to the subtitle callbacks.
-- A language is made current first: the line's block then lasts as long as its voice,
-- and lines are never built or played with no language database.
LanguageSetDatabase("english.langdb")
local hello = "sample_hello.chore"
if not Create(ResourceGetGameDataHome() .. hello) then
    print("Could not create " .. hello)
else
    ChoreAddAgent(hello, "sample_cube")
    local track = ChoreAddResource(hello, "sample_cube", "1.langres")
    ChoreAddBlock(hello, track, 0, 0)
    ChoreSetLength(hello, -1)
    if Save(hello) then
        print(string.format("Wrote %s, %.2f s long", hello, ChoreGetLength(hello)))
    else
        print("Could not save " .. hello)
    end
end

-- The cube's walk cycle: a loop whose "relativeNode" moves 1.2 units a second.
if AnimationCreate("sample_walk") then
    AnimationAddPositionKey("sample_walk", "relativeNode", 0, 0, 0, 0)
    AnimationAddPositionKey("sample_walk", "relativeNode", 1, 0, 0, 1.2)
    AnimationFinalize("sample_walk")
    if not Save("sample_walk.anm") then print("Could not save sample_walk.anm") end
end

-- The floor's input: the left button's release sends the cube to the clicked place.
local mapper = ResourceGetGameDataHome() .. "sample_floor.imap"
if Create(mapper) then
    InputMapperAddEvent("sample_floor.imap", 768, 1, "OnFloorClick")
    if not Save("sample_floor.imap") then print("Could not save sample_floor.imap") end
else
    print("Could not create " .. mapper)
end

-- The dialog's keys: 1 and 2 pick the first or second of the choices shown.
local keys = ResourceGetGameDataHome() .. "sample_dialog.imap"
if Create(keys) then
    InputMapperAddEvent("sample_dialog.imap", 49, 0, "SampleChoose1")
    InputMapperAddEvent("sample_dialog.imap", 50, 0, "SampleChoose2")
    if not Save("sample_dialog.imap") then print("Could not save sample_dialog.imap") end
else
    print("Could not create " .. keys)
end
EngineQuit()
