-- The sample game's boot script: the engine runs it when started with no command.
-- The greeting and the run count are preferences: their defaults come from
-- "prefs_sample.prop" (written by sample_make_prefs.lua), and the count the game
-- changes is written back into the player's own "prefs.prop" when the engine ends.

-- The intro movie first (sample_intro.mkv, 2 s, packed by sample.sh make): MoviePlay
-- waits in a thread of its own, and this script runs again from there once the movie
-- has ended, to open the game.
if not SampleIntroPlayed then
    SampleIntroPlayed = true
    ThreadStart(function()
        MoviePlay("sample_intro.mkv")
        dofile("_boot.lua")
    end)
    return
end

local prefs = "prefs.prop"

print(PropertyGet(prefs, "Sample Greeting"))
local runs = PropertyGet(prefs, "Sample Run Count") + 1
PropertySet(prefs, "Sample Run Count", runs)
print("Run count: " .. runs)

-- The language the preference "Game Language Database" chose at start-up, and the
-- game's line 1 in it without its director's comment.
local language = LanguageGetCurLanguage()
print(language .. ": " .. LanguageGetTextFromID(language, 1))

-- The word puzzle's list (sample_words.dict: cat, ox, Tiger, bananas, of which
-- only the 3- to 6-letter words count): the longest listed word in a text.
DictionaryLoad("sample_words.dict")
print("Word in the tigers: " .. tostring(DictionaryMatchSubString("the tigers", 3)))

-- The spoken line's subtitle, shown in the scene's "sample_subtitle" while it lasts;
-- SampleEnter names these callbacks (opening a scene forgets them). The ticker waits
-- for the subtitle to show before its screenshot.
SampleSubtitleShowing = false
function SampleSubtitleBegin()
    print("Subtitles begin")
end
function SampleSubtitleCreate(id)
    local text = SubtitleGetText(id)
    AgentSetProperty("sample_subtitle", "Text String", text)
    SubtitleBindDisplayAgent(id, "sample_subtitle")
    SampleSubtitleShowing = true
    print("Subtitle: " .. text)
    if text == SampleFigureLine then SampleFigureSpeaks() end
    -- The dialog's first line, most of it revealed, in a screenshot of its own.
    if SampleDialogID and SampleGreeting and not SampleDialogShot then
        SampleDialogShot = true
        ThreadStart(function()
            Sleep(1.0)
            ScreenShot("sample_dialog")
        end)
    end
end
function SampleSubtitleDestroy(id)
    SampleFigureSpeaking = false
    AgentSetProperty("sample_subtitle", "Text String", "")
    SampleSubtitleShowing = false
    print("Subtitle gone")
end
function SampleSubtitleEnd()
    print("Subtitles end")
end

-- The chime now; once the scene shows and the chime is over, the spoken line
-- (sample_hello.chore: line 1 on the cube, its voice and its subtitle), which the
-- ticker lets end before it quits.
local chime = AudioPlay("sample_chime")
print("Chime at frame " .. GetFrameNumber())
SampleSpeaking = true
function SampleSpeak()
    ControllerWait(chime)
    print("Line at frame " .. GetFrameNumber())
    ChorePlayAndWait("sample_hello")
    SampleHelloOver = true
    SampleMorning()
    SampleDialog()
    SampleSpeaking = false
end

-- The cube's dialog ("Dialog Resource" and "Dialog Name", keys of module_dialog.prop
-- on the cube), run once the scene's chores are over: the keys 1 and 2
-- (sample_dialog.imap) answer its choices, which the caption shows. Its first line
-- goes into the screenshot "sample_dialog".
SampleDialogID = nil
SampleDialogShot = false
function SampleDialog()
    if SampleDialogSkipped then return end
    local resource = AgentGetProperty("sample_cube", "Dialog Resource")
    local name = AgentGetProperty("sample_cube", "Dialog Name")
    DialogUISetDlgBeginCallback("SampleDialogBegin")
    DialogUISetNewChoiceCallback("SampleDialogChoices")
    DialogUISetDlgEndCallback("SampleDialogEnd")
    -- The cube's hop back lands first, so that nothing moves while it speaks, and
    -- the figure's last foot step, heard as it arrives, is over before it speaks.
    while SampleHopping or SampleFigureWalking do
        Sleep(0.02)
    end
    Sleep(0.2)
    -- The figure first muses to itself: the solo item "musing" of the same file.
    DialogRunAndWait(resource, "musing")
    InputMapperActivate("sample_dialog.imap")
    SampleGreeting = true
    DialogRunAndWait(resource, name)
    InputMapperDeactivate("sample_dialog.imap")
end
function SampleDialogBegin(id)
    SampleDialogID = id
    print("Dialog begins")
end
function SampleDialogChoices(id)
    local shown = {}
    for choice = 1, DialogGetNumChoices(id) do
        shown[choice] = choice .. ": " .. DialogGetChoiceDispText(id, choice)
    end
    AgentSetProperty("sample_caption", "Text String", table.concat(shown, "  "))
    print("Choices: " .. table.concat(shown, " | ") .. " at frame " .. GetFrameNumber())
end
function SampleDialogEnd(id)
    AgentSetProperty("sample_caption", "Text String", "")
    SampleDialogID = nil
    print("Dialog ends")
end
local function SampleChoose(choice)
    if SampleDialogID and DialogSelectChoice(SampleDialogID, choice) then
        AgentSetProperty("sample_caption", "Text String", "")
        print("Chose " .. choice)
    end
end
function SampleChoose1() SampleChoose(1) end
function SampleChoose2() SampleChoose(2) end

-- The morning (sample_morning.chore, made by the maker script): the dawn once more,
-- played to its end.
function SampleMorning()
    local morning = ChorePlay("sample_morning")
    print(string.format("Morning: %.2f s, its controller %.2f s", ChoreGetLength("sample_morning"),
                        ControllerGetLength(morning)))
    ControllerWait(morning)
end

-- The figure (sample_figure, made by sample_make_figure): its walk animator keeps its
-- idles playing while it stands. It stands a moment (the screenshot
-- "sample_figure_idle"), walks to the cube on its walk cycle, its steps heard (the
-- screenshot "sample_figure_walk" halfway) once the hello is over, and stops beside
-- it. The dialog waits for it.
SampleFigureWalking = true
local figureTarget = {x = 0.95, y = -0.5, z = 0.1}

-- The angle between two vectors, in degrees.
local function Degrees(a, b)
    local dot = a.x * b.x + a.y * b.y + a.z * b.z
    local size = math.sqrt((a.x * a.x + a.y * a.y + a.z * a.z) * (b.x * b.x + b.y * b.y + b.z * b.z))
    return math.deg(math.acos(math.max(-1, math.min(1, dot / size))))
end
local function Minus(a, b)
    return {x = a.x - b.x, y = a.y - b.y, z = a.z - b.z}
end
-- From the figure's bones as the engine placed them this frame: how far (about the
-- vertical) its head looks from the cube, and how far its jaw is open (the jaw-to-chin
-- line against the head-to-nose line, level at rest).
function SampleFigureBones()
    local head = AgentGetWorldPos("sample_figure", "head")
    local look = Minus(AgentGetWorldPos("sample_figure", "nose"), head)
    local toward = Minus(AgentGetWorldPos("sample_cube"), head)
    look.y, toward.y = 0, 0
    local mouth = Minus(AgentGetWorldPos("sample_figure", "chin"), AgentGetWorldPos("sample_figure", "jaw"))
    local face = Minus(AgentGetWorldPos("sample_figure", "nose"), head)
    return Degrees(look, toward), Degrees(mouth, face)
end
function SampleFigureReport(when)
    local look, jaw = SampleFigureBones()
    print(string.format("Figure %s: head %.1f degrees from the cube, jaw %.1f degrees open", when, look, jaw))
end
-- How high its feet stand above its origin (the floor under it).
function SampleFigureFeet(when)
    local floor = AgentGetWorldPos("sample_figure").y
    print(string.format("Figure's feet %s: %.3f %.3f above its origin", when,
                        AgentGetWorldPos("sample_figure", "foot_l").y - floor,
                        AgentGetWorldPos("sample_figure", "foot_r").y - floor))
end

-- The figure's line in the dialog (line 8), as its subtitle shows it: while it is
-- spoken, its jaw follows the voice (the line's lip-sync animation) and its head turns
-- to the cube (the greeting's auto-acted look-at); a screenshot of it speaking
-- ("sample_figure_speaking"), how far the jaw opened at most, and the jaw after it.
SampleFigureLine = LanguageGetTextFromID(language, 8):gsub("%b{}", ""):gsub("^%s+", "")
SampleFigureSpeaking = false
function SampleFigureSpeaks()
    SampleFigureSpeaking = true
    ThreadStart(function()
        local most, shot = 0, false
        local began = GetFrameNumber()
        while SampleFigureSpeaking do
            local _, jaw = SampleFigureBones()
            most = math.max(most, jaw)
            if not shot and GetFrameNumber() - began >= 40 then
                shot = true
                ScreenShot("sample_figure_speaking")
                SampleFigureReport("speaking")
            end
            Sleep(0.02)
        end
        print(string.format("Figure's jaw opened up to %.1f degrees while it spoke", most))
        Sleep(0.3)
        SampleFigureReport("after speaking")
    end)
end

-- What the figure's acting does, printed as it happens, watched frame by frame from
-- its bones and keys: the style idle its chores switch it to, its gestures (the wave
-- raises the right hand over the head, the shrug the shoulders, the bow tips the back
-- forward),
-- and the scene's camera, which the auto-acted greeting cuts.
function SampleFigureWatch()
    local idle, camera = "", AgentGetName(SceneGetCamera("sample"))
    local acting = {}
    local gestures = {
        wave = function(at) return at("hand_r").y > at("head").y end,
        shrug = function(at) return at("arm_l").y - at("spine").y > 0.375 end,
        bow = function() return AgentGetRot("sample_figure", "spine").x > 5 end,
    }
    local function at(bone) return AgentGetWorldPos("sample_figure", bone) end
    while true do
        local now = AgentGetProperty("sample_figure", "Style Idle") or ""
        if now ~= idle then
            idle = now
            print("Figure's style idle: " .. (now == "" and "none" or now))
        end
        now = AgentGetName(SceneGetCamera("sample"))
        if now ~= camera then
            camera = now
            print("Camera: " .. now)
        end
        for name, test in pairs(gestures) do
            local doing = test(at)
            if doing and not acting[name] then print("Figure gestures: " .. name) end
            acting[name] = doing
        end
        Sleep(0.02)
    end
end

function SampleFigureWalk()
    Sleep(0.3)
    ScreenShot("sample_figure_idle")
    SampleFigureReport("standing")
    SampleFigureFeet("standing")
    -- Its "Style Guide" names the guide as the style module finds it, "<name>.style".
    print("Figure's style guide: " .. tostring(AgentGetProperty("sample_figure", "Style Guide")))
    -- Its steps are heard alone: it sets off once the hello is over.
    while not SampleHelloOver do
        Sleep(0.02)
    end
    local start = AgentGetPos("sample_figure")
    print(string.format("Figure walks to: %.2f %.2f %.2f", figureTarget.x, figureTarget.y, figureTarget.z))
    PathAgentTo("sample_figure", figureTarget)
    Sleep(0.1)
    local length = PathAgentGetPathDistanceRemaining("sample_figure")
    while PathAgentGetPathDistanceRemaining("sample_figure") > length / 2 do
        Sleep(0.02)
    end
    ScreenShot("sample_figure_walk")
    SampleFigureReport("walking")
    PathAgentWait("sample_figure")
    local at = AgentGetPos("sample_figure")
    print(string.format("Figure arrived: %.2f %.2f %.2f, %.2f walked", at.x, at.y, at.z,
                        math.sqrt((at.x - start.x) ^ 2 + (at.z - start.z) ^ 2)))
    -- It turns part of the way to the cube (25 degrees short); its looks turn its head
    -- the rest of the way while it talks with the cube.
    local cube = AgentGetPos("sample_cube")
    local dx, dz, short = cube.x - at.x, cube.z - at.z, math.rad(25)
    PathAgentFacePos("sample_figure", {x = at.x + dx * math.cos(short) - dz * math.sin(short), y = at.y,
                                       z = at.z + dx * math.sin(short) + dz * math.cos(short)})
    SampleFigureWalking = false
    -- Once the walk cycle has faded out, the idle has the legs standing again.
    Sleep(0.5)
    SampleFigureFeet("after its walk")
end

-- The scene opens at the next frame's scene step, which then runs SampleEnter();
-- the step after it calls OnSetupAgent for each agent the open made.
function SampleEnter()
    local names = SceneGetAgentNames("sample")
    print("Entered the scene: " .. table.concat(names, ", "))
    -- The floor's walk boxes: right of the cube as the player sees it, and over the missing quad.
    print("On the floor: " .. tostring(WalkBoxesValidatePosition("sample_floor.wbox", {x = -2.5, y = -0.5, z = -1.5})))
    print("Over the gap: " .. tostring(WalkBoxesValidatePosition("sample_floor.wbox", {x = 2.5, y = -0.5, z = 1.5})))
    -- The view: the scene's camera, looking along +z at the cube.
    CameraActivate("sample_camera")
    -- Where the cube walks, and where a click lands: the scene agent holds them only
    -- once the scene is open.
    SceneSetWalkBoxes("sample", "sample_floor.wbox")
    InputMapperActivate("sample_floor.imap")
    SubtitleSetBeginSequenceCallback("SampleSubtitleBegin")
    SubtitleSetCreateCallback("SampleSubtitleCreate")
    SubtitleSetDestroyCallback("SampleSubtitleDestroy")
    SubtitleSetEndSequenceCallback("SampleSubtitleEnd")
    ThreadStart(SampleSpeak)
    ThreadStart(SampleFigureWalk)
    ThreadStart(SampleFigureWatch)
end

-- The key the dawn writes, read from the scene agent's own property set.
local function Ambient()
    local c = AgentGetProperty(SceneGetSceneAgent("sample"), "Ambient Color")
    return string.format("%.2f %.2f %.2f", c.r, c.g, c.b)
end

-- The caption's text, which the show changes.
local function Caption()
    return AgentGetProperty("sample_caption", "Text String")
end

-- The caption set from the script once the show has had its say: its text with
-- the run count, a colour and its box.
local function SampleCaption()
    TextSet("sample_caption", "The sample game's cube, run " .. runs)
    TextSetColor("sample_caption", {r = 0.6, g = 1, b = 0.6, a = 1})
    TextEnableBackground("sample_caption", true)
    print("Caption: " .. TextGetNumPages("sample_caption") .. " page, " .. TextGetHeight("sample_caption") .. " high at frame "
          .. GetFrameNumber())
end

-- Plays the show (sample_show.chore: the dawn on the scene agent, the cube's
-- texture turning, the caption's new text) and waits for its end, while a
-- second thread prints the key on the way; the show's caption stays long enough
-- to be read before the script sets its own.
local SampleShowCaptionSeconds = 2.5
function SampleDawn()
    ThreadStart(function()
        for step = 1, 3 do
            print("Ambient: " .. Ambient())
            Sleep(0.04)
        end
    end)
    print("Before the show: ambient " .. Ambient() .. ", caption: " .. Caption())
    ChorePlayAndWait("sample_show")
    print("Dawn over, ambient: " .. Ambient() .. ", caption: " .. Caption() .. " at frame " .. GetFrameNumber())
    Sleep(SampleShowCaptionSeconds)
    SampleCaption()
end

function OnSetupAgent(agent)
    if agent == SceneGetSceneAgent("sample") then
        print("Set up the scene agent")
        ThreadStart(SampleDawn)
    else
        print("Set up " .. AgentGetName(agent))
    end
end

-- A click on the floor sends the cube there (the input mapper sample_floor.imap
-- calls this); the ticker waits for its arrival. Once the ticker's screenshot has
-- the cube at the click, a physics move hops it back to where it started, and the
-- ticker waits for that too before it quits.
SampleWalking = false
SampleHopping = false
SampleShotTaken = false
function OnFloorClick()
    local target = WalkBoxesGetClickPos()
    if not target then return end
    print(string.format("Walk to: %.3f %.3f %.3f", target.x, target.y, target.z))
    SampleWalking = true
    ThreadStart(function()
        local start = AgentGetPos("sample_cube")
        PathAgentToAndWait("sample_cube", target)
        local at = AgentGetPos("sample_cube")
        print(string.format("Arrived at: %.3f %.3f %.3f", at.x, at.y, at.z))
        -- Both flags in one go, so the ticker never sees neither.
        SampleHopping = true
        SampleWalking = false
        while not SampleShotTaken do
            Sleep(0.02)
        end
        PhysicsMoveAgentToByTime("sample_cube", start, 0.8, true, true)
    end)
end

-- The physics moves' done callback: the hop back has landed.
function SampleHopped(name)
    local at = AgentGetPos(name)
    print(string.format("Hopped back: %s at %.3f %.3f %.3f", name, at.x, at.y, at.z))
    SampleHopping = false
end
PhysicsSetDoneMovingCallback("SampleHopped")

SceneOpen("sample", "SampleEnter")

-- The ticker ships enciphered (sample_ticker.lenc); the engine reads that form.
dofile("sample_ticker.lua")
ThreadStart(SampleTicker)
