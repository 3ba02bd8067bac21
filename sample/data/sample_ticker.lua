-- The sample game's one thread: a few ticks a tenth of a second apart, then the end.
function SampleTicker()
    for tick = 1, 3 do
        print("Tick " .. tick .. " at frame " .. GetFrameNumber())
        Sleep(0.1)
    end
    print("Sample game: goodbye after " .. GetFrameNumber() .. " frames")
    EngineQuit()
end
