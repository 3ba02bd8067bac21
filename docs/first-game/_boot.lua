-- The first game's boot script: the engine runs it when started with no command.
-- The crate says its line, with its subtitle; a click on the floor sends it
-- there; the crate asks where to go next and the key 1 or 2 answers; the game
-- saves, moves the crate away and loads the save, which starts this script
-- again with the crate where it was saved; then it quits.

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
    -- A picture of the scene once most of the first line shows: Pack/first.bmp.
    if not FirstShot then
        FirstShot = true
        ThreadStart(function()
            Sleep(1.5)
            ScreenShot("first")
        end)
    end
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

-- The dialog's choices, shown in the text agent first_choices; the run's id
-- is kept for the keys, which answer them.
function FirstChoices(dialog)
    FirstDialog = dialog
    local shown = {}
    for choice = 1, DialogGetNumChoices(dialog) do
        shown[choice] = choice .. ": " .. DialogGetChoiceDispText(dialog, choice)
    end
    local text = table.concat(shown, "   ")
    AgentSetProperty("first_choices", "Text String", text)
    print("Choices: " .. text)
    -- A picture of the choices: Pack/first_choices.bmp.
    ThreadStart(function()
        Sleep(0.5)
        ScreenShot("first_choices")
    end)
end
-- A key answers while the choices show; DialogSelectChoice is false otherwise.
function FirstAnswer(choice)
    if FirstDialog and DialogSelectChoice(FirstDialog, choice) then
        AgentSetProperty("first_choices", "Text String", "")
        print("Chose " .. choice)
    end
end
function FirstKey1() FirstAnswer(1) end
function FirstKey2() FirstAnswer(2) end

-- The play: the line, then the walk, the dialog, a save, a move and the load.
function FirstPlay()
    -- The chore is as long as its line, whose voice make.sh made before the chore.
    print(string.format("Chore: %.2f s, its line: %.2f s", ChoreGetLength("first_hello"), GetVoiceLength("1.vox")))
    ChorePlayAndWait("first_hello")
    print("Click on the floor")
    InputMapperActivate("first.imap")
    while not FirstWalked do
        Sleep(0.1)
    end
    -- The dialog offers its choice "back" only once the crate has walked.
    local logic = GameLogicGet()
    PropertyCreate(logic, "crate walked", "bool")
    PropertySet(logic, "crate walked", true)
    DialogRunAndWait("first.dlg", "first_talk")
    print("Dialog over")
    -- Fetched where it is used: a table kept from before a scene change names nothing.
    local state = SaveLoadGetRuntimeProperties("first_state.prop")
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
    DialogUISetNewChoiceCallback("FirstChoices")
    if loaded then
        print("The crate is at: " .. Where("first_crate"))
        EngineQuit()
    else
        ThreadStart(FirstPlay)
    end
end
SceneOpen("first", "FirstEnter")
