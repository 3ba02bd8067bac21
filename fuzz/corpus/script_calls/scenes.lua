-- The second scene added, its hero found, the first hidden and opened again
SceneAdd("other")
Frames(2)
AgentFind("hero")
SceneHide("fuzz", true)
SceneOpen("fuzz")
Frames(2)
SceneGetAgentNames("other")
