-- Values of the wrong type, numbers at their edges
AgentSetPos(plain, nan)
AgentGetPos(gone)
ControllerKill(plain)
AgentSetProperty("hero", "Glow", inf)
ChoreSetLength("wave", -1e300)
AgentHide(props, 0)
Frames(1)
