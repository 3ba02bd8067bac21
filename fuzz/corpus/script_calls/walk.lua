-- The figure walked on the floor's boxes, hidden on the way
SceneSetWalkBoxes("fuzz", "floor")
PathAgentTo("fig", {x = 1, y = 0, z = 1})
Frames(10)
AgentHide("fig", true)
Frames(3)
AgentHide("fig", false)
PathAgentStop("fig")
