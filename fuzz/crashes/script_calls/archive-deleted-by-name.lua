-- The game's own archive deleted by name: the game's own act, put back, not a fault
FileDelete("fuzz.vqarch")
Frames(2)
AgentFind("hero")
