-- A quit asked for in the middle of a sequence
ChorePlay("wave")
EngineQuit()
AgentDestroy("hero")
