-- The sample game for a window: the boot script's game, which stays on screen for
-- ten seconds after its screenshot (or until the window is closed):
--     VQ_PLATFORM=sdl vqengine LoadScript sample_window.lua
-- in the game folder.
SampleLingerSeconds = 10
dofile("_boot.lua")
