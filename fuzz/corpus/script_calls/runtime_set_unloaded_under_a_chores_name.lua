-- A runtime property set asked for under a chore's name (in other letters' case), then unloaded: the way back takes it out of the cache, and the chore is read as a chore again
-- ordinary: `Unload` of a resource in use
SaveLoadGetRuntimeProperties("Wave.Chore")
Unload("wave.chore")
Frames(1)
