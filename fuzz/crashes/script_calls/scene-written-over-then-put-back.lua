-- The game's scene file written over with a property set and read by a load (it fails); the way back deletes the loose copy, so the archive's scene answers again: the new game opens it
FileCopy("box.prop", "fuzz.scene")
SaveLoad("slot")
