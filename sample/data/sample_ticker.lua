-- The sample game's ticker thread: a few ticks a tenth of a second apart, a screenshot
-- of the last frame (Pack/sample_shot.bmp, written when that frame is presented), then
-- the end.
function SampleTicker()
    for tick = 1, 3 do
        print("Tick " .. tick .. " at frame " .. GetFrameNumber())
        Sleep(0.1)
    end
    ScreenShot("sample_shot")
    print("Sample game: goodbye after " .. GetFrameNumber() .. " frames")
    EngineQuit()
end
