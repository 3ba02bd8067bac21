-- A figure made from a set file whose handles name resources of the other's class (its walk boxes a property set, its shadow's properties walk boxes), walked and made again
AgentCreate("crossed", "crossed.prop")
Frames(1)
SceneSetWalkBoxes("fuzz", "floor")
PathAgentTo("crossed", {x = 1, y = 0, z = 1})
Frames(3)
Remake("crossed", 0)
