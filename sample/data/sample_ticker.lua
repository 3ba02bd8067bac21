-- The sample game's ticker thread: a few ticks a tenth of a second apart, while the
-- scene draws, a screenshot once the spoken line's subtitle shows (Pack/sample.bmp,
-- written when that frame is presented), then the end.
function SampleTicker()
    for tick = 1, 3 do
        print("Tick " .. tick .. " at frame " .. GetFrameNumber())
        Sleep(0.1)
    end
    -- A walk the scheduled click started ends before the picture.
    while SampleWalking do
        Sleep(0.02)
    end
    -- The picture shows the spoken line's subtitle, which its bound text reveals as
    -- the line goes on: most of it 1.2 s after the walk, before the line's 1.76 s end.
    while SampleSpeaking and not SampleSubtitleShowing do
        Sleep(0.02)
    end
    if SampleSubtitleShowing then
        Sleep(1.2)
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
