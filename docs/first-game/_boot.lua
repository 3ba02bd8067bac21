-- The first game's boot script: the engine runs it when started with no command.
-- The crate says its line, with its subtitle; a click on the floor sends it
-- there; the game saves, moves the crate away and loads the save, which starts
-- this script again with the crate where it was saved; then it quits.

-- A save keeps the runtime property sets: this one tells a load from a start.
local state = SaveLoadGetRuntimeProperties("first_state.prop")
local loaded = PropertyExists(state, "Saved")
print(loaded and "First game: loaded" or "First game: started")

local function Where(name)
    local at = AgentGetPos(name)
    return string.format("%.2f %.2f %.2f", at.x, at.y, at.z)
end

-- The subtitle callbacks: a line's subtitle shows in the text agent
-- first_subtitle, revealed as the line is spoken.
function FirstSubtitleCreate(id)
    local text = SubtitleGetText(id)
    AgentSetProperty("first_subtitle", "Text String", text)
    SubtitleBindDisplayAgent(id, "first_subtitle")
    print("Subtitle: " .. text)
    -- A picture of the scene once most of the line shows: Pack/first.bmp.
    ThreadStart(function()
        Sleep(1.5)
        ScreenShot("first")
    end)
end
function FirstSubtitleDestroy(id)
    AgentSetProperty("first_subtitle", "Text String", "")
    print("Subtitle gone")
end

-- A click on the floor: the crate walks to the clicked point on the walk boxes.
FirstWalked = false
function FirstClick()
    local target = WalkBoxesGetClickPos()
    if not target or FirstWalked then return end
    print(string.format("Walk to: %.2f %.2f %.2f", target.x, target.y, target.z))
    PathAgentToAndWait("first_crate", target)
    print("Arrived at: " .. Where("first_crate"))
    FirstWalked = true
end

-- The play: the line, then the walk, then a save, a move and the load.
function FirstPlay()
    ChorePlayAndWait("first_hello")
    print("Click on the floor")
    InputMapperActivate("first.imap")
    while not FirstWalked do
        Sleep(0.1)
    end
    PropertyCreate(state, "Saved", "int")
    PropertySet(state, "Saved", 1)
    print("Saved: " .. SaveGame("first", false))
    -- Moved away after the save: the load puts it back.
    AgentSetPos("first_crate", {x = 0, y = 0, z = -0.5})
    print("Moved to: " .. Where("first_crate"))
    LoadGame("first")
end

-- The scene opens at the next frame; then the engine calls FirstEnter.
function FirstEnter()
    CameraActivate("first_camera")
    SceneSetWalkBoxes("first", "first_floor.wbox")
    -- Opening a scene forgets the subtitle callbacks: they are named here.
    SubtitleSetCreateCallback("FirstSubtitleCreate")
    SubtitleSetDestroyCallback("FirstSubtitleDestroy")
    if loaded then
        print("The crate is at: " .. Where("first_crate"))
        EngineQuit()
    else
        ThreadStart(FirstPlay)
    end
end
SceneOpen("first", "FirstEnter")
