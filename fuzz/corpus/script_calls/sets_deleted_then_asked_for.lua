-- Property sets of the game deleted, then asked for by a load (their agents made without them); the way back puts the files back, and the new game's figure and a box made from its set have them again
FileDelete("figure.prop")
FileDelete("box.prop")
SaveLoad("slot")
AgentCreate("late", "box.prop")
