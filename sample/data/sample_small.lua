-- The sample game drawn small, for its golden picture: the boot script's game in a
-- 320 x 240 window, which the third frame brings (the size stays in the game
-- folder's prefs.prop afterwards):
--     vqengine LoadScript sample_small.lua
-- in the game folder.
if not PropertyExists("prefs.prop", "Window Size") then
    PropertyCreate("prefs.prop", "Window Size", "class Vector2")
end
PropertySet("prefs.prop", "Window Size", {x = 320, y = 240})
-- Halfway through the intro movie, its picture (Pack/sample_intro.bmp).
ThreadStart(function()
    Sleep(1.0)
    ScreenShot("sample_intro")
end)
-- No one answers the cube's dialog here: the game goes on without it.
SampleDialogSkipped = true
dofile("_boot.lua")
