-- The script name given a NUL, then a save and its load: the save was taken for a damaged one
ScriptManagerSetCurrentScriptName("fuzz.lua\000.x")
SaveLoad(1)
-- A runtime text holding a NUL, saved and loaded
PropertyCreate(props, "Nick", "class String")
PropertySet(props, "Nick", "a\000b")
SaveLoad(1)
