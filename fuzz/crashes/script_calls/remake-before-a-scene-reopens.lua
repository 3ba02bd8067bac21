-- The open scene asked to open again, then the figure remade before it does: the reopened scene holds no agent a script made
SceneOpen("fuzz")
Remake("fig", 0)
Frames(2)
