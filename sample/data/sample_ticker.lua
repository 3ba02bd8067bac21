-- The sample game's ticker thread: a few ticks a tenth of a second apart, while the
-- scene draws, a screenshot of the last frame (Pack/sample.bmp, written when that frame
-- is presented), then the end.
function SampleTicker()
    for tick = 1, 3 do
        print("Tick " .. tick .. " at frame " .. GetFrameNumber())
        Sleep(0.1)
    end
    -- A walk the scheduled click started ends before the picture.
    while SampleWalking do
        Sleep(0.02)
    end
    ScreenShot("sample")
    SampleShotTaken = true
    -- Set by sample_window.lua, so that a window shows the scene for a while.
    if SampleLingerSeconds then
        Sleep(SampleLingerSeconds)
    end
    -- The boot script's spoken line, and the cube's hop back after the walk, end first.
    while SampleSpeaking or SampleHopping do
        Sleep(0.02)
    end
    print("Sample game: goodbye after " .. GetFrameNumber() .. " frames")
    EngineQuit()
end
